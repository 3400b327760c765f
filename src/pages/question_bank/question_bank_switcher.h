#pragma once

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace zl {

// Shows one child at a time, filling the switcher. A child under a new key
// arrives with a fade and a short slide (and optionally under a light veil
// that fades with it and lets the pointer through); the old one goes at once.
class QuestionBankSwitcher : public QWidget {
    Q_OBJECT
public:
    struct Transition {
        int durationMs = 320;
        QPointF offset{0.0, 0.035};   // start offset as a fraction of the switcher's size
        bool veil = false;
    };

    explicit QuestionBankSwitcher(Transition transition, QWidget *parent = nullptr);

    // Takes the widget over. The same key again swaps without a transition.
    void setCurrent(const QString &key, QWidget *widget);
    QWidget *current() const { return m_current; }
    QString currentKey() const { return m_key; }
    bool isAnimating() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyProgress(double progress);
    void finishTransition();

    Transition m_transition;
    QString m_key;
    QPointer<QWidget> m_current;
    class Veil;
    Veil *m_veil = nullptr;
    QVariantAnimation *m_animation = nullptr;
    double m_progress = 1.0;
};

} // namespace zl
