#pragma once

#include <QLabel>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace zl {

// A short message floating at the bottom of its parent for a few seconds.
class QuestionBankToast : public QLabel {
    Q_OBJECT
public:
    explicit QuestionBankToast(QWidget *parent);

    void showMessage(const QString &text, int visibleMs = 2600);
    // Keeps the toast above the bottom space of the page.
    void setBottomOffset(int offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    QTimer *m_hideTimer = nullptr;
    int m_bottomOffset = 0;
};

} // namespace zl
