#pragma once

#include <QLabel>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace zl {

// The application's one floating notice: a short message at the bottom of its
// host, in the theme's inverse colours, that fades in, stays for a while and
// fades out. It takes no pointer input and no focus. While a dialog is open
// over its host's window, the dialog shows the message instead.
class SnackBar : public QLabel {
    Q_OBJECT
public:
    // How long a message stays unless its action says otherwise; failures of
    // user actions always stay this long.
    static constexpr int kVisibleMs = 4000;
    static constexpr int kFadeMs = 180;

    explicit SnackBar(QWidget *host);

    void showMessage(const QString &text, int visibleMs = kVisibleMs);
    // How long the last message stays before it fades out.
    int visibleMs() const;
    // Keeps the notice above a band at the bottom of the host.
    void setBottomOffset(int offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fadeTo(double opacity);
    void place();

    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    QTimer *m_hideTimer = nullptr;
    int m_bottomOffset = 0;
};

} // namespace zl
