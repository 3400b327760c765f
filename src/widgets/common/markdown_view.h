#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>

namespace zl {

class ImageFetcher;

// Markdown from users or the platform, drawn read-only: raw HTML stays text,
// the document loads no resource of any kind (no file:, qrc: or network
// image) and links are not followed. With an image fetcher, images named by
// https or data addresses come through it, scaled to the column; every other
// image takes no room. Grows with its text up to a height, then
// scrolls (or, with no limit, is as tall as its text).
//
// A text the importer would take in one piece and that lays out quickly is
// shown when setMarkdownText returns. A longer one, or one of many lines, is
// imported on a worker, piece by piece (a piece of many blocks, such as
// thousands of code lines, cut again between blocks), and each piece is
// appended and laid out on the drawing thread a few at a time per turn of
// the event loop, so the view grows with its text; importing() holds until
// the last piece is in, then importFinished() is emitted. The document is
// the same as one imported at once.
class MarkdownView : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(bool importing READ importing)
public:
    // Texts at least this long are not measured when a height limit is set:
    // they take the full height.
    static constexpr int kMeasuredLength = 20000;
    // Only this much of a text is rendered unless set otherwise.
    static constexpr int kMaxRenderedLength = 40000;
    // The importer's time grows with the square of the inline marks of one
    // paragraph: a paragraph (or line) with more than this many is shown as
    // code, its text unchanged.
    static constexpr int kMaxInlineMarks = 400;
    // A run of this many characters without a blank lets lines break anywhere:
    // breaking only at blanks lays such a run out in quadratic time.
    static constexpr int kLongRun = 2000;
    // At most this many images of one text are fetched.
    static constexpr int kMaxFetchedImages = 100;
    // Images are decoded at most this wide.
    static constexpr int kImageWidth = 1600;
    // A long text is imported in pieces of at least this many characters:
    // the importer's time grows with the square of a text's tables. A text
    // that lays out longer than this many characters would (counting its
    // lines, markdownimport::layoutWeight) is imported on a worker.
    static constexpr int kImportPieceLength = 16384;
    // A text imported on a worker comes in pieces of at least this many
    // characters (or of this layout weight, for a piece cut between its
    // blocks): the least one turn of the event loop appends and lays out.
    static constexpr int kFramePieceLength = 1024;
    // One turn appends as many pieces as should take this many milliseconds.
    static constexpr int kFrameBudgetMs = 5;

    explicit MarkdownView(QWidget *parent = nullptr);
    ~MarkdownView() override;

    void setMarkdownText(const QString &markdown);
    const QString &markdownText() const { return m_markdown; }
    // 0: no limit.
    void setMaxContentHeight(int height);
    void setMaxRenderedLength(int length) { m_maxRendered = length; }
    // Set before the text; the fetcher must outlive the view or be a QObject
    // that may go first (it is held weakly).
    void setImageFetcher(ImageFetcher *fetcher);
    // Paragraph line height in percent; 0 keeps the font's.
    void setLineHeight(int percent) { m_lineHeight = percent; }
    // Off: every text is imported and laid out before setMarkdownText
    // returns, for a caller that needs the whole document at once.
    void setImportInFrames(bool on) { m_inFrames = on; }
    // A long text's pieces are still coming in.
    bool importing() const { return m_importing; }
    // Takes `height` until the next text shows its first piece: the room a
    // list gave a text stays while the text is imported, rather than
    // shrinking to the empty view's height.
    void holdHeight(int height);

    // What the importer is given for `markdown`: its start up to `maxLength`
    // (with a closing note when cut), each paragraph with too many inline
    // marks fenced as code.
    static QString renderedSource(const QString &markdown, int maxLength);
    // The pieces importMarkdown() cuts `source` into (markdownsource::importPieces).
    static QStringList importPieces(const QString &source, int pieceLength);
    // Fills `document` from `source` as one setMarkdown would, piece by piece
    // (pieces of at least `pieceLength` characters; kImportPieceLength when not given).
    static void importMarkdown(class QTextDocument *document, const QString &source);
    static void importMarkdown(class QTextDocument *document, const QString &source, int pieceLength);

    // The images of the shown text: their addresses as written, and how many
    // have arrived.
    QStringList imageAddresses() const;
    int loadedImageCount() const { return m_loadedImages; }

signals:
    void imageLoaded();
    // The last piece of a text imported in frames is in the document.
    void importFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ShownImage {
        int position = 0;
        QString key;
        QString address;
        QSize natural;   // empty until it arrived
    };

    struct Piece;

    void fitHeight();
    // Tints code, sets the line height and gives images their keys, from the
    // `firstIndex`th image of the text on; touches no layout or font.
    static QList<ShownImage> prepareDocument(class QTextDocument *document, quint64 generation, int firstIndex,
                                             int lineHeight, const QColor &codeGround);
    // `text` imported as it is, or first bounded to `boundTo` characters (renderedSource).
    void startImport(const QString &text, std::optional<int> boundTo);
    void takePiece(std::shared_ptr<Piece> piece);
    void appendPending();
    void appendPiece(class QTextCursor &cursor, Piece &piece);
    void cancelImport();
    void showDocument(class QTextDocument *filled, bool longRun);
    // Fetches the images from the `from`th on, up to kMaxFetchedImages in all.
    void fetchImages(int from = 0);
    void placeImage(const ShownImage &image);
    void placeImages();
    int columnWidth() const;

    QString m_markdown;
    int m_maxHeight = 360;
    int m_maxRendered = kMaxRenderedLength;
    int m_lineHeight = 0;
    int m_heldHeight = 0;
    bool m_fitting = false;
    QPointer<ImageFetcher> m_fetcher;
    QList<ShownImage> m_images;
    quint64 m_generation = 0;
    int m_loadedImages = 0;
    int m_placedWidth = -1;
    int m_fetchedImages = 0;
    bool m_inFrames = true;
    bool m_importing = false;
    // Set when the import in flight is no longer wanted; its worker stops.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::deque<std::shared_ptr<Piece>> m_pending;
    // How much one turn appends (in layout weight), from what appending took lately.
    // The first turns are small: the view's first growth past its scroll
    // area's height brings the scroll bar in, and a narrower column lays
    // all the text so far out again.
    int m_charactersPerTurn = kFramePieceLength;
    QTimer m_appendTimer;
};

} // namespace zl
