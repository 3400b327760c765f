#include "widgets/common/markdown_view.h"

#include "platform/detached_task.h"
#include "platform/markdown_source.h"
#include "platform/worker_future.h"
#include "widgets/common/markdown_import.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/theme/style_helper.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <iterator>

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

// The import's own: a few long texts at a time, apart from the image decoders.
QThreadPool *importPool()
{
    static SizedPool pool(2);
    return &pool;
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
    m_appendTimer.setSingleShot(true);
    m_appendTimer.setInterval(0);
    connect(&m_appendTimer, &QTimer::timeout, this, &MarkdownView::appendPending);
    setDocument(new InertDocument(this));
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    // Selectable for copying; a link is only text.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A text imported in frames grows at its end and the view's height with
    // it: only what is new is drawn, not the whole view at every turn. A new
    // width lays the text out again, which draws it all.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
}

MarkdownView::~MarkdownView()
{
    if (m_cancel)
        m_cancel->store(true);
}

QString MarkdownView::renderedSource(const QString &markdown, int maxLength)
{
    return markdownsource::bounded(markdown, maxLength, kMaxInlineMarks);
}

void MarkdownView::setMarkdownText(const QString &markdown)
{
    if (markdown == m_markdown && (m_importing || !document()->isEmpty()))
        return;
    m_markdown = markdown;
    ++m_generation;
    cancelImport();
    m_images.clear();
    m_loadedImages = 0;
    m_fetchedImages = 0;
    m_placedWidth = -1;
    // A text this long goes to the worker whatever its shape (bounding only
    // adds to it, and cuts it no shorter than the rendered length): it is
    // bounded there too.
    if (m_inFrames && markdown.size() > kImportPieceLength
        && (m_maxRendered <= 0 || m_maxRendered > 2 * kImportPieceLength)) {
        startImport(markdown, m_maxRendered);
        return;
    }
    const QString source = renderedSource(markdown, m_maxRendered);
    if (m_inFrames
        && (markdownimport::layoutWeight(source) > kImportPieceLength || importPieces(source, kImportPieceLength).size() > 1)) {
        startImport(source, std::nullopt);
        return;
    }
    // Filled while no layout is attached: a document that lays itself out
    // after every piece the importer adds takes minutes for a long text.
    auto *filled = new InertDocument(this);
    filled->setUndoRedoEnabled(false);
    filled->setDefaultFont(font());
    importMarkdown(filled, source);
    m_images = prepareDocument(filled, m_generation, 0, m_lineHeight, StyleHelper::scheme().surfaceContainerHighest);
    showDocument(filled, hasLongRun(filled));
    fitHeight();
    fetchImages();
}

void MarkdownView::showDocument(QTextDocument *filled, bool longRun)
{
    // The wrap mode goes in before the view lays the document out: each
    // change of it, or of the text width, lays the whole text out again.
    const QTextOption::WrapMode wrap = longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    QTextOption option = filled->defaultTextOption();
    option.setWrapMode(wrap);
    filled->setDefaultTextOption(option);
    // A document lays itself out whole the moment a view takes it, at its
    // own page size (unbounded), and again once the view sets its width; an
    // empty page size skips the first: one layout, at the view's width.
    filled->setPageSize(QSizeF(0, 0));
    m_heldHeight = 0;
    QTextDocument *previous = document();
    setDocument(filled);
    if (previous && previous->parent() == this)
        previous->deleteLater();
    if (wordWrapMode() != wrap)
        setWordWrapMode(wrap);
}

// One piece of a text imported on a worker, prepared: the first is the
// document to show, every other is appended to it; its images with
// positions in the piece.
struct MarkdownView::Piece {
    quint64 generation = 0;
    bool first = false;
    bool last = false;
    bool longRun = false;
    int length = 0;   // what it costs to lay out (markdownimport::layoutWeight)
    std::unique_ptr<QTextDocument> document;
    QList<ShownImage> images;
};

void MarkdownView::startImport(const QString &text, std::optional<int> boundTo)
{
    m_importing = true;
    m_charactersPerTurn = kFramePieceLength;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const QPointer<MarkdownView> view(this);
    const quint64 generation = m_generation;
    const QFont font = this->font();
    const int lineHeight = m_lineHeight;
    const QColor codeGround = StyleHelper::scheme().surfaceContainerHighest;
    QThread *home = thread();
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    // Only documents with no layout are touched there: the importer and the
    // preparation fill in text and formats; fonts are resolved and text is
    // laid out on the drawing thread, once a piece is in the shown document.
    importPool()->start([view, generation, font, lineHeight, codeGround, home, cancel, text, boundTo] {
        const QString source = boundTo ? renderedSource(text, *boundTo) : text;
        const QStringList pieces = importPieces(source, kFramePieceLength);
        const auto make = [font] {
            std::unique_ptr<QTextDocument> document = std::make_unique<InertDocument>();
            document->setUndoRedoEnabled(false);
            document->setDefaultFont(font);
            return document;
        };
        int images = 0;
        bool first = true;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (cancel->load())
                return;
            std::unique_ptr<QTextDocument> imported = make();
            markdownimport::importPiece(imported.get(), pieces.at(i));
            // A piece that lays out long (thousands of code lines) goes in
            // by parts, a few a turn, as pieces do.
            std::vector<std::unique_ptr<QTextDocument>> rest =
                markdownimport::cutDocument(imported.get(), kFramePieceLength, make);
            std::vector<std::unique_ptr<QTextDocument>> parts;
            parts.push_back(std::move(imported));
            std::move(rest.begin(), rest.end(), std::back_inserter(parts));
            for (std::size_t j = 0; j < parts.size(); ++j) {
                std::unique_ptr<QTextDocument> document = std::move(parts[j]);
                auto piece = std::make_shared<Piece>();
                piece->generation = generation;
                piece->first = first;
                piece->last = i + 1 == pieces.size() && j + 1 == parts.size();
                first = false;
                piece->images = prepareDocument(document.get(), generation, images, lineHeight, codeGround);
                images += int(piece->images.size());
                piece->longRun = hasLongRun(document.get());
                piece->length = markdownimport::layoutWeight(*document);
                QCoreApplication *app = QCoreApplication::instance();
                if (cancel->load() || !app)
                    return;
                // The drawing thread's from here on: the first is shown, every
                // other copied in (which makes the objects its lists need).
                document->moveToThread(home);
                piece->document = std::move(document);
                QMetaObject::invokeMethod(
                    app,
                    [view, piece] {
                        if (view)
                            view->takePiece(piece);
                    },
                    Qt::QueuedConnection);
            }
        }
    });
}

void MarkdownView::cancelImport()
{
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    m_pending.clear();
    m_appendTimer.stop();
    m_importing = false;
}

void MarkdownView::takePiece(std::shared_ptr<Piece> piece)
{
    if (piece->generation != m_generation || !m_importing)
        return;
    m_pending.push_back(std::move(piece));
    if (!m_appendTimer.isActive())
        m_appendTimer.start();
}

void MarkdownView::appendPending()
{
    QElapsedTimer spent;
    spent.start();
    const int firstNew = int(m_images.size());
    bool finished = false;
    if (m_pending.front()->first) {
        const std::shared_ptr<Piece> piece = m_pending.front();
        m_pending.pop_front();
        QTextDocument *filled = piece->document.release();
        filled->setParent(this);
        m_images = piece->images;
        showDocument(filled, piece->longRun);
        finished = piece->last;
    } else {
        QTextDocument *shown = document();
        QAbstractTextDocumentLayout *layout = shown->documentLayout();
        // What is appended lays out below what was there, which stays as it
        // was; but the layout asks for the whole view to be drawn again each
        // time a table comes in. It is kept quiet over the edit, and only
        // what is new is asked for after it.
        const qreal newFrom = layout->blockBoundingRect(shown->lastBlock()).top();
        const QTextOption::WrapMode wrap = shown->defaultTextOption().wrapMode();
        int taken = 0;
        {
            const QSignalBlocker quiet(layout);
            QTextCursor cursor(shown);
            cursor.movePosition(QTextCursor::End);
            // One edit a turn: the document looks its frames up again over its
            // whole length, and lays the new text out, once per edit.
            cursor.beginEditBlock();
            while (!m_pending.empty() && (taken == 0 || taken + m_pending.front()->length <= m_charactersPerTurn)) {
                const std::shared_ptr<Piece> piece = m_pending.front();
                m_pending.pop_front();
                appendPiece(cursor, *piece);
                taken += piece->length;
                finished = piece->last;
            }
            cursor.endEditBlock();
        }
        if (shown->defaultTextOption().wrapMode() != wrap) {
            viewport()->update();
        } else {
            const int from = int(std::floor(newFrom)) - verticalScrollBar()->value();
            viewport()->update(QRect(0, from, viewport()->width(), std::max(0, viewport()->height() - from)));
        }
        emit layout->documentSizeChanged(layout->documentSize());
        // Aims the next turn at the budget, from what this one took; grows
        // slowly, as what a character costs grows with the document.
        const double ms = std::max(0.1, double(spent.nsecsElapsed()) / 1e6);
        const double aimed = std::min(taken * kFrameBudgetMs / ms, 1.5 * m_charactersPerTurn);
        m_charactersPerTurn = int(std::clamp(0.5 * m_charactersPerTurn + 0.5 * aimed, double(kFramePieceLength),
                                             16.0 * kFramePieceLength));
    }
    fetchImages(firstNew);
    fitHeight();
    if (!m_pending.empty())
        m_appendTimer.start();
    if (finished) {
        m_importing = false;
        m_cancel.reset();
        emit importFinished();
    }
}

void MarkdownView::appendPiece(QTextCursor &cursor, Piece &piece)
{
    QTextDocument *shown = cursor.document();
    if (piece.longRun && shown->defaultTextOption().wrapMode() != QTextOption::WrapAnywhere) {
        // Rare (a run of kLongRun characters after the first piece): the
        // text so far is laid out again at the other wrap.
        QTextOption option = shown->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAnywhere);
        shown->setDefaultTextOption(option);
        setWordWrapMode(QTextOption::WrapAnywhere);
    }
    // In place before the text that names them is laid out.
    const QImage placeholder = placeholderImage();
    for (const ShownImage &image : std::as_const(piece.images))
        shown->addResource(QTextDocument::ImageResource, QUrl(image.key), placeholder);
    const int start = markdownimport::appendPart(cursor, markdownimport::takePart(*piece.document));
    for (ShownImage image : std::as_const(piece.images)) {
        image.position += start;
        m_images.push_back(image);
    }
    piece.document.reset();
}

QList<MarkdownView::ShownImage> MarkdownView::prepareDocument(QTextDocument *document, quint64 generation,
                                                             int firstIndex, int lineHeight, const QColor &codeGround)
{
    QList<ShownImage> shownImages;
    QTextCursor cursor(document);
    const QImage placeholder = placeholderImage();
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
        } else if (lineHeight > 0 && images.isEmpty() && blockFormat.headingLevel() == 0) {
            // Paragraph text only: a proportional height would stretch an image's line.
            cursor.setPosition(block.position());
            QTextBlockFormat format;
            format.setLineHeight(lineHeight, QTextBlockFormat::ProportionalHeight);
            cursor.mergeBlockFormat(format);
        }
        for (const auto &[position, length] : images) {
            for (int i = 0; i < length; ++i) {
                cursor.setPosition(position + i);
                cursor.setPosition(position + i + 1, QTextCursor::KeepAnchor);
                QTextImageFormat format = cursor.charFormat().toImageFormat();
                ShownImage shown;
                shown.position = position + i;
                shown.key = imageKey(generation, firstIndex + int(shownImages.size()));
                shown.address = format.name();
                format.setName(shown.key);
                format.clearProperty(QTextFormat::ImageWidth);
                format.clearProperty(QTextFormat::ImageHeight);
                cursor.setCharFormat(format);
                document->addResource(QTextDocument::ImageResource, QUrl(shown.key), placeholder);
                shownImages.push_back(shown);
            }
        }
    }
    return shownImages;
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

void MarkdownView::fetchImages(int from)
{
    if (!m_fetcher)
        return;
    for (int i = from; i < m_images.size() && m_fetchedImages < kMaxFetchedImages; ++i) {
        if (!ImageFetcher::acceptedAddress(m_images.at(i).address))
            continue;
        ++m_fetchedImages;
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
    // As tall as its text, the view never scrolls itself; a bar shown while
    // an append outgrows the old height would narrow the text and lay all of
    // it out twice (for the bar, then again once the height fits).
    setVerticalScrollBarPolicy(height > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    fitHeight();
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (m_loadedImages > 0)
        placeImages();
    fitHeight();
}

void MarkdownView::holdHeight(int height)
{
    m_heldHeight = std::max(0, height);
    fitHeight();
}

void MarkdownView::fitHeight()
{
    if (m_fitting)
        return;
    if (m_heldHeight > 0) {
        setFixedHeight(m_heldHeight);
        return;
    }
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
