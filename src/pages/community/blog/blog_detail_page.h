#pragma once

#include "api/pub/content/zelto_article.h"
#include "widgets/common/route_page.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zl {

class BlogDetailPageState;
class ElidedLabel;
class ImageFetcher;
class MarkdownView;
class SnackBar;

// "博客详情": one post in full with its Markdown, link and actions. Draws
// BlogDetailPageState and forwards actions; finishes with true only after a
// deletion. `windowNotice` shows over the page below once this one went.
class BlogDetailPage : public RoutePage {
    Q_OBJECT
public:
    // Posts this long are rendered only up to here.
    static constexpr int kMaxRenderedLength = 400000;
    // An excerpt is a line or two; a hostile one stops here.
    static constexpr int kExcerptMaxLines = 200;

    BlogDetailPage(ZeltoArticle article, bool allowLocalFallback, bool narrowDesktopContent,
                   std::function<void(const QString &)> windowNotice = {}, QWidget *parent = nullptr);

    // "删除文章": true for "删除", false for "取消", none when dismissed.
    static QCoro::Task<std::optional<bool>> askDelete(QPointer<QWidget> host);

    BlogDetailPageState *state() const { return m_state; }
    MarkdownView *markdownView() const { return m_markdown; }
    ElidedLabel *excerptLabel() const { return m_excerpt; }
    QScrollArea *scrollArea() const { return m_scroll; }
    int sideInset() const { return m_inset; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void applyInsets();

    BlogDetailPageState *m_state;
    ImageFetcher *m_images;
    SnackBar *m_snackBar;
    QProgressBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_pills = nullptr;
    ElidedLabel *m_excerpt = nullptr;
    QWidget *m_divider = nullptr;
    MarkdownView *m_markdown = nullptr;
    QLabel *m_link = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_favorite = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
    QString m_shownPills;
    int m_inset = 16;
};

} // namespace zl
