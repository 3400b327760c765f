#include "widgets/common/markdown_view.h"

#include "platform/detached_task.h"
#include "platform/markdown_source.h"
#include "widgets/common/markdown_import.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/theme/style_helper.h"

#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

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

// Keys the view gives its images: the document never holds an address, so
// nothing in it can reach a file, a resource or the network.
QString imageKey(quint64 generation, int index)
{
    return QStringLiteral("zldk-md-image:%1/%2").arg(generation).arg(index);
}

QImage placeholderImage()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

bool hasLongRun(const QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.size() < MarkdownView::kLongRun)
            continue;
        int run = 0;
        for (const QChar c : text) {
            run = c.isSpace() ? 0 : run + 1;
            if (run >= MarkdownView::kLongRun)
                return true;
        }
    }
    return false;
}

} // namespace

QStringList MarkdownView::importPieces(const QString &source, int pieceLength)
{
    return markdownsource::importPieces(source, pieceLength);
}

void MarkdownView::importMarkdown(QTextDocument *document, const QString &source)
{
    importMarkdown(document, source, kImportPieceLength);
}

void MarkdownView::importMarkdown(QTextDocument *document, const QString &source, int pieceLength)
{
    markdownimport::importInPieces(document, source, pieceLength);
}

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

QString MarkdownView::renderedSource(const QString &markdown, int maxLength)
{
    return markdownsource::bounded(markdown, maxLength, kMaxInlineMarks);
}

void MarkdownView::setMarkdownText(const QString &markdown)
{
    if (markdown == m_markdown && !document()->isEmpty())
        return;
    m_markdown = markdown;
    ++m_generation;
    m_images.clear();
    m_loadedImages = 0;
    m_placedWidth = -1;
    // Filled while no layout is attached: a document that lays itself out
    // after every piece the importer adds takes minutes for a long text.
    auto *filled = new InertDocument(this);
    filled->setUndoRedoEnabled(false);
    filled->setDefaultFont(font());
    importMarkdown(filled, renderedSource(markdown, m_maxRendered));
    prepareDocument(filled);
    // The wrap mode goes in before the view lays the document out: each
    // change of it, or of the text width, lays the whole text out again.
    const QTextOption::WrapMode wrap =
        hasLongRun(filled) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    QTextOption option = filled->defaultTextOption();
    option.setWrapMode(wrap);
    filled->setDefaultTextOption(option);
    QTextDocument *previous = document();
    setDocument(filled);
    if (previous && previous->parent() == this)
        previous->deleteLater();
    if (wordWrapMode() != wrap)
        setWordWrapMode(wrap);
    fitHeight();
    fetchImages();
}

void MarkdownView::prepareDocument(QTextDocument *document)
{
    QTextCursor cursor(document);
    const QImage placeholder = placeholderImage();
    const QColor codeGround = StyleHelper::scheme().surfaceContainerHighest;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QList<std::pair<int, int>> images;   // position, length
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                images.push_back({fragment.position(), fragment.length()});
        }
        const QTextBlockFormat blockFormat = block.blockFormat();
        if (blockFormat.hasProperty(QTextFormat::BlockCodeFence)) {
            // Code on a tinted ground, as the theme draws code elsewhere.
            cursor.setPosition(block.position());
            QTextBlockFormat format;
            format.setBackground(codeGround);
            cursor.mergeBlockFormat(format);
        } else if (m_lineHeight > 0 && images.isEmpty() && blockFormat.headingLevel() == 0) {
            // Paragraph text only: a proportional height would stretch an image's line.
            cursor.setPosition(block.position());
            QTextBlockFormat format;
            format.setLineHeight(m_lineHeight, QTextBlockFormat::ProportionalHeight);
            cursor.mergeBlockFormat(format);
        }
        for (const auto &[position, length] : images) {
            for (int i = 0; i < length; ++i) {
                cursor.setPosition(position + i);
                cursor.setPosition(position + i + 1, QTextCursor::KeepAnchor);
                QTextImageFormat format = cursor.charFormat().toImageFormat();
                ShownImage shown;
                shown.position = position + i;
                shown.key = imageKey(m_generation, int(m_images.size()));
                shown.address = format.name();
                format.setName(shown.key);
                format.clearProperty(QTextFormat::ImageWidth);
                format.clearProperty(QTextFormat::ImageHeight);
                cursor.setCharFormat(format);
                document->addResource(QTextDocument::ImageResource, QUrl(shown.key), placeholder);
                m_images.push_back(shown);
            }
        }
    }
}

void MarkdownView::setImageFetcher(ImageFetcher *fetcher)
{
    m_fetcher = fetcher;
}

QStringList MarkdownView::imageAddresses() const
{
    QStringList out;
    for (const ShownImage &image : m_images)
        out << image.address;
    return out;
}

void MarkdownView::fetchImages()
{
    if (!m_fetcher)
        return;
    int started = 0;
    for (int i = 0; i < m_images.size() && started < kMaxFetchedImages; ++i) {
        if (!ImageFetcher::acceptedAddress(m_images.at(i).address))
            continue;
        ++started;
        const auto load = [](QPointer<MarkdownView> view, QPointer<ImageFetcher> fetcher, quint64 generation,
                             int index, QString address) -> QCoro::Task<> {
            if (!fetcher)
                co_return;
            // Decoded no larger than a wide column needs.
            QCoro::Task<QImage> fetching = fetcher->fetch(address, QSize(kImageWidth, 4 * kImageWidth));
            const QImage image = co_await std::move(fetching);
            if (!view || view->m_generation != generation || image.isNull() || index >= view->m_images.size())
                co_return;
            ShownImage &shown = view->m_images[index];
            shown.natural = image.size();
            view->document()->addResource(QTextDocument::ImageResource, QUrl(shown.key), image);
            ++view->m_loadedImages;
            view->placeImage(shown);
            view->fitHeight();
            emit view->imageLoaded();
        };
        runDetached(load(QPointer<MarkdownView>(this), m_fetcher, m_generation, i, m_images.at(i).address),
                    QStringLiteral("MarkdownView.image"));
    }
}

int MarkdownView::columnWidth() const
{
    const qreal margin = document()->documentMargin();
    return std::max(16, int(viewport()->width() - 2 * margin - 2));
}

void MarkdownView::placeImage(const ShownImage &image)
{
    if (image.natural.isEmpty())
        return;
    const int column = columnWidth();
    const int width = std::min(image.natural.width(), column);
    const qreal height = qreal(image.natural.height()) * width / image.natural.width();
    QTextCursor cursor(document());
    cursor.setPosition(image.position);
    cursor.setPosition(image.position + 1, QTextCursor::KeepAnchor);
    QTextImageFormat format = cursor.charFormat().toImageFormat();
    if (!format.isValid() || format.name() != image.key)
        return;
    format.setWidth(width);
    format.setHeight(height);
    cursor.setCharFormat(format);
}

void MarkdownView::placeImages()
{
    const int column = columnWidth();
    if (column == m_placedWidth)
        return;
    m_placedWidth = column;
    for (const ShownImage &image : std::as_const(m_images))
        placeImage(image);
}

void MarkdownView::setMaxContentHeight(int height)
{
    m_maxHeight = height;
    fitHeight();
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (m_loadedImages > 0)
        placeImages();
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
        const int width = qMax(50, viewport()->width());
        if (document()->textWidth() != width)
            document()->setTextWidth(width);
        content = int(document()->size().height()) + 2 * frameWidth() + 4;
    }
    setFixedHeight(m_maxHeight > 0 ? std::min(content, m_maxHeight) : content);
    m_fitting = false;
}

} // namespace zl
