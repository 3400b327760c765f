#pragma once

#include <QPixmap>
#include <QProgressBar>

namespace zl {

// A busy progress bar three pixels high. The style moves stripes across a
// busy bar and repaints it for that about 50 times a second, but inside a
// bar this thin they do not show (in one two pixels high they do): the bar
// is drawn by the style once per size and look, kept, and its animation let
// go of.
class ThinProgressBar : public QProgressBar {
    Q_OBJECT
public:
    static constexpr int kHeight = 3;

    explicit ThinProgressBar(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look {
        QSize size;
        qreal ratio = 0;
        qint64 palette = 0;
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        bool enabled = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    QPixmap m_picture;
    Look m_drawn;
};

} // namespace zl
