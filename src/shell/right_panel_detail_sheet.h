#pragma once

#include "services/search/search_request_model.h"
#include "widgets/common/modal_layer.h"

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QVariantAnimation;

namespace zl {

// The right panel: a sheet over the whole window, along its right edge, with
// a search box and its full result list beside a column of icons for the
// four tabs and the settings. Every choice closes the panel first and then
// goes to the shell through the callbacks.
class RightPanelDetailSheet : public ModalLayer {
    Q_OBJECT
public:
    struct Fields {
        int selectedTab = 0;
        std::function<void(int)> onSelectTab{};
        std::function<void()> onOpenSettings{};
        SearchRequestModel::SearchFunction onSearch{};
        std::function<void(const SearchHit &)> onSelectHit{};
    };

    // The sheet slides in from the right edge; the searching row grows and
    // shrinks.
    static constexpr int kSlideMs = 220;
    static constexpr int kStatusMs = 140;

    // Covers `window` and runs the opening search.
    RightPanelDetailSheet(Fields fields, QWidget *window);

    static int sheetWidth(int windowWidth);

    SearchRequestModel *model() const { return m_model; }
    QLineEdit *searchBox() const { return m_box; }
    QWidget *sheet() const { return m_sheet; }

    // Closes the panel (it deletes itself once it is gone).
    void close();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void redraw();
    void place();
    void showStatus(bool shown);

    Fields m_fields;
    SearchRequestModel *m_model;
    QWidget *m_sheet;
    QLineEdit *m_box;
    // A clip around the row, so the row keeps its size while it grows.
    QWidget *m_status;
    QWidget *m_statusRow;
    QLabel *m_statusText;
    QWidget *m_spinner;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QVariantAnimation *m_slide;
    QVariantAnimation *m_statusSize;
    // How far the sheet has slid in, 0 to 1.
    double m_slideProgress = 0;
    bool m_statusShown = false;
    bool m_closing = false;
};

} // namespace zl
