#pragma once

#include <QImage>
#include <QProgressBar>

namespace zl {

// A busy progress bar three pixels high. The style moves stripes across a
// busy bar and repaints it for that about 50 times a second, but inside a
// bar this thin they do not show (in one two pixels high they do): the bar
// is drawn by the style once per size and look, kept (and shared with the
// bars of the same look: every thread page shows two), and its animation
// let go of.
class ThinProgressBar : public QProgressBar {
    Q_OBJECT
public:
    static constexpr int kHeight = 3;

    explicit ThinProgressBar(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Everything the picture shows.
    QString look() const;

    QImage m_picture;
    QString m_drawn;
};

} // namespace zl
