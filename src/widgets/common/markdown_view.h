#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextEdit>

namespace zl {

class ImageFetcher;

// Markdown from users or the platform, drawn read-only: raw HTML stays text,
// the document loads no resource of any kind (no file:, qrc: or network
// image) and links are not followed. With an image fetcher, images named by
// https or data addresses come through it, scaled to the column; every other
// image takes no room. Grows with its text up to a height, then
// scrolls (or, with no limit, is as tall as its text).
class MarkdownView : public QTextEdit {
    Q_OBJECT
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
    // the importer's time grows with the square of a text's tables.
    static constexpr int kImportPieceLength = 16384;

    explicit MarkdownView(QWidget *parent = nullptr);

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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ShownImage {
        int position = 0;
        QString key;
        QString address;
        QSize natural;   // empty until it arrived
    };

    void fitHeight();
    void prepareDocument(class QTextDocument *document);
    void fetchImages();
    void placeImage(const ShownImage &image);
    void placeImages();
    int columnWidth() const;

    QString m_markdown;
    int m_maxHeight = 360;
    int m_maxRendered = kMaxRenderedLength;
    int m_lineHeight = 0;
    bool m_fitting = false;
    QPointer<ImageFetcher> m_fetcher;
    QList<ShownImage> m_images;
    quint64 m_generation = 0;
    int m_loadedImages = 0;
    int m_placedWidth = -1;
};

} // namespace zl
