#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace zl {

// The HTML preview's content: the outline of the captured document and, in
// the full form, an excerpt of its source, both as plain text. The captured
// document is never rendered.
class HtmlPreviewBody : public QWidget {
    Q_OBJECT
public:
    explicit HtmlPreviewBody(bool compact, QWidget *parent = nullptr);

    void setContent(const QStringList &outline, const QString &document);
    QPlainTextEdit *outlineView() const { return m_outline; }
    // None in the compact form.
    QPlainTextEdit *sourceView() const { return m_source; }

private:
    QPlainTextEdit *m_outline;
    QPlainTextEdit *m_source = nullptr;
};

} // namespace zl
