#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>

namespace zl {

// One line of plain text in a rounded box (1 px border, radius 10, padding
// 2 px by 8 px), laid out and placed as a label with that box as its style
// sheet would be. It draws from a picture made once per text, look and
// size: a style-sheet label parsed and matched its rules when built and drew
// its border arc by arc, and shaped its text, on every paint (a page of such
// pills inside a fade drew them all each frame).
class PillLabel : public QLabel {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor text;
        QColor border;
    };

    PillLabel(const QString &text, const Look &look, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void drawPicture(QPainter &painter) const;

    Look m_look;
    QImage m_picture;
    QString m_pictureText;   // the text m_picture shows
    // Layouts ask for the size over and over; measuring shapes the text.
    mutable QSize m_hint;
    mutable QString m_hintText;   // the text m_hint measures
};

} // namespace zl
