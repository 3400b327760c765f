#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace zl {

// The desktop's menu handle: a small tab at the right edge with a chevron;
// a tap opens the right panel. It fades in and out and takes no pointer
// input while hidden.
class MenuHandle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 22;
    static constexpr int kHeight = 64;
    static constexpr int kFadeMs = 180;

    explicit MenuHandle(QWidget *parent = nullptr);

    void setShown(bool shown);
    bool shown() const { return m_shown; }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_shown = true;
    double m_opacity = 1.0;
    QVariantAnimation *m_fade;
};

} // namespace zl
