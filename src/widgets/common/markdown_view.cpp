#include "widgets/common/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>

namespace zl {

namespace {

// A document that never fetches what its text points at.
class InertDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

MarkdownView::MarkdownView(QWidget *parent) : QTextEdit(parent)
{
    setDocument(new InertDocument(this));
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    // Selectable for copying; a link is only text.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
}

void MarkdownView::setMarkdownText(const QString &markdown)
{
    if (markdown == m_markdown && !document()->isEmpty())
        return;
    m_markdown = markdown;
    document()->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                      | QTextDocument::MarkdownNoHTML));
    fitHeight();
}

void MarkdownView::setMaxContentHeight(int height)
{
    m_maxHeight = height;
    fitHeight();
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void MarkdownView::fitHeight()
{
    if (m_fitting)
        return;
    m_fitting = true;
    document()->setTextWidth(viewport()->width());
    const int content = int(document()->size().height()) + 2 * frameWidth() + 4;
    setFixedHeight(m_maxHeight > 0 ? std::min(content, m_maxHeight) : content);
    m_fitting = false;
}

} // namespace zl
