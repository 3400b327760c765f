#pragma once

#include "api/pub/content/zelto_article.h"
#include "widgets/common/route_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zl {

class BlogEditorPageState;
class ImageFetcher;
class MarkdownView;
class SnackBar;

// "编辑文章": the fields of one post, the content with its preview, and
// "保存". Draws BlogEditorPageState; finishes with true after a save.
class BlogEditorPage : public RoutePage {
    Q_OBJECT
public:
    BlogEditorPage(ZeltoArticle article, bool allowLocalFallback, bool narrowDesktopContent,
                   QWidget *parent = nullptr);

    BlogEditorPageState *state() const { return m_state; }
    MarkdownView *previewView() const { return m_preview; }
    QPlainTextEdit *contentField() const { return m_content; }
    // The form column's width limit of the last layout; 0 when it takes the full width.
    int columnLimit() const { return m_limit; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void applyColumn();
    QLineEdit *field(const QString &label, const QString &objectName, QString BlogEditorPageState::*value);

    BlogEditorPageState *m_state;
    ImageFetcher *m_images;
    SnackBar *m_snackBar;
    QVBoxLayout *m_form = nullptr;
    QWidget *m_column = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_topicLabel = nullptr;
    QComboBox *m_topic = nullptr;
    QPushButton *m_editTab = nullptr;
    QPushButton *m_previewTab = nullptr;
    QLabel *m_contentLabel = nullptr;
    QPlainTextEdit *m_content = nullptr;
    QWidget *m_previewBox = nullptr;
    MarkdownView *m_preview = nullptr;
    int m_topicsShown = -1;
    int m_limit = -1;
};

} // namespace zl
