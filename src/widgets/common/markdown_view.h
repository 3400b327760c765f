#pragma once

#include <QTextEdit>

namespace zl {

// Markdown from users or the platform, drawn read-only: raw HTML stays text,
// the document loads no resource of any kind (no file:, qrc: or network
// image) and links are not followed. Grows with its text up to a height,
// then scrolls.
class MarkdownView : public QTextEdit {
    Q_OBJECT
public:
    // Texts at least this long are not measured: they take the full height.
    static constexpr int kMeasuredLength = 20000;
    // Only this much of a text is rendered.
    static constexpr int kMaxRenderedLength = 40000;

    explicit MarkdownView(QWidget *parent = nullptr);

    void setMarkdownText(const QString &markdown);
    const QString &markdownText() const { return m_markdown; }
    // 0: no limit.
    void setMaxContentHeight(int height);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    QString m_markdown;
    int m_maxHeight = 360;
    bool m_fitting = false;
};

} // namespace zl
