#pragma once

#include "services/search/search_request_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace zl {

class SearchHitRow;

// The search field of the desktop bar: it searches at every committed edit
// (never an input method's composing text) and shows the best hits in a list
// that opens above it. It navigates nowhere itself: the chosen hit goes to
// `onSelected`.
class DesktopGlobalSearchField : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        SearchRequestModel::SearchFunction onSearch{};
        std::function<void(const SearchHit &)> onSelected{};
    };

    static constexpr int kShownHits = 8;
    static constexpr int kListMaxWidth = 440;
    static constexpr int kListMaxHeight = 320;
    static constexpr int kRowHeight = 40;

    explicit DesktopGlobalSearchField(Fields fields, QWidget *parent = nullptr);
    ~DesktopGlobalSearchField() override;

    QLineEdit *lineEdit() const { return m_edit; }
    const QList<SearchHit> &hits() const { return m_model->hits(); }
    SearchRequestModel *model() const { return m_model; }
    // The list above the field; shown while it has hits and the field focus.
    QWidget *optionList() const { return m_list; }
    bool listOpen() const;
    int highlighted() const { return m_highlighted; }
    bool isComposing() const { return m_composing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onEdited(const QString &text);
    void refreshHits(const QString &text);
    void onFocusChanged(bool focused);
    void select(const SearchHit &hit);
    void submit();
    void moveHighlight(int step);
    void redrawList();
    void placeList();

    Fields m_fields;
    SearchRequestModel *m_model;
    QLineEdit *m_edit;
    QPointer<QWidget> m_list;
    QVBoxLayout *m_listRows = nullptr;
    QList<SearchHitRow *> m_rows;   // hit i in row i, drawn bottom-up
    QString m_listCss;
    int m_highlighted = 0;
    bool m_composing = false;
};

} // namespace zl
