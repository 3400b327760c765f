#include "widgets/common/markdown_view.h"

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
}

void MarkdownView::setMarkdownText(const QString &markdown)
{
    if (markdown == m_markdown && !document()->isEmpty())
        return;
    m_markdown = markdown;
    // Filled while no layout is attached: a document that lays itself out
    // after every piece the importer adds takes minutes for a long text.
    auto *filled = new InertDocument(this);
    filled->setDefaultFont(font());
    // The importer slows down with the square of a paragraph's length; the
    // preview shows the start of a very long text only (nothing is dropped
    // from the text itself).
    QString shown = markdown;
    if (shown.size() > kMaxRenderedLength) {
        qsizetype cut = kMaxRenderedLength;
        if (shown.at(cut - 1).isHighSurrogate())
            --cut;
        shown = shown.left(cut) + QStringLiteral("\n\n……（预览仅显示前 %1 个字符）").arg(kMaxRenderedLength);
    }
    filled->setMarkdown(shown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                  | QTextDocument::MarkdownNoHTML));
    QTextDocument *previous = document();
    setDocument(filled);
    if (previous && previous->parent() == this)
        previous->deleteLater();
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
    // Measuring lays the whole document out: a long text simply takes the
    // full height and scrolls, without that cost on every resize.
    int content = m_maxHeight;
    if (m_maxHeight <= 0 || m_markdown.size() < kMeasuredLength) {
        document()->setTextWidth(qMax(50, viewport()->width()));
        content = int(document()->size().height()) + 2 * frameWidth() + 4;
    }
    setFixedHeight(m_maxHeight > 0 ? std::min(content, m_maxHeight) : content);
    m_fitting = false;
}

} // namespace zl
