#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

namespace zl {

// Watches the lines the workspace writes to its terminal and keeps the
// latest complete HTML document among them with its tag outline. Nothing
// here renders the document: the preview shows the outline and an excerpt
// of the source as plain text.
class HtmlPreviewCapture {
public:
    static constexpr int kBufferLimit = 280000;
    static constexpr int kOutlineLimit = 260;
    static constexpr int kExcerptLimit = 2200;
    static constexpr QSize kHoverBox{430, 320};

    // Adds one written line; true when the latest document changed.
    bool capture(const QString &line);

    const QString &buffer() const { return m_buffer; }
    const QString &document() const { return m_document; }
    const QStringList &outline() const { return m_outline; }

    static QString stripAnsi(const QString &text);
    // The latest complete document in `text`, empty when there is none (or
    // when the latest opening has no end yet).
    static QString extractLatestHtmlDocument(const QString &text);
    static QStringList buildOutline(const QString &document);
    static QString formatTagLabel(const QString &tag, const QString &name);
    // The source as the full preview shows it.
    static QString sourceExcerpt(const QString &document);
    // Top-left corner of the floating box for a pointer at `pointer`.
    static QPoint hoverBoxPosition(QPoint pointer, QSize window);

private:
    QString m_buffer;
    QString m_document;
    QStringList m_outline;
};

} // namespace zl
