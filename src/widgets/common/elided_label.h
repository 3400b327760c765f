#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

namespace zl {

// Plain text on at most `maxLines` lines, the last one cut with an ellipsis.
// Never interprets the text (no rich text, no links, no images); a very long
// text is cut before it is laid out, so 100000 characters cost no more than
// a page of them.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = QString(), int maxLines = 1, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    void setAlignment(Qt::Alignment alignment);
    // Line height as a multiple of the font's line spacing.
    void setLineHeight(double factor);
    // Off (the default): line breaks in the text read as spaces. On: they
    // start a new line, and a text cut after a break still ends in "…".
    void setKeepsLineBreaks(bool keeps);
    // The text as drawn at the current width, line by line.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Laid out once per width and font: layouts ask for the height at a few
    // widths over and over, and every frame of a fade draws the label again.
    QStringList layoutLines(int width) const;
    QStringList computeLines(int width) const;
    void forgetLines();
    int lineStep() const;

    struct LaidOut {
        int width = -1;
        QFont font;
        QStringList lines;
    };

    QString m_text;
    int m_maxLines;
    double m_lineHeight = 1.0;
    bool m_keepsLineBreaks = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    mutable LaidOut m_laidOut[2];
    mutable int m_nextLaidOut = 0;
};

} // namespace zl
