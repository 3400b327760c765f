#include "pages/question_bank/question_bank_switcher.h"

#include "widgets/common/fade_effect.h"
#include "widgets/theme/style_helper.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace zl {

// The veil: the page's surface laid thinly over the arriving body. One
// fill, so it fades by its own colour's alpha: drawn through a fade, it
// cleared, filled and blended a copy of the whole body every frame.
class QuestionBankSwitcher::Veil : public QWidget {
public:
    explicit Veil(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpacity(double opacity)
    {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor color = StyleHelper::surface();
        color.setAlphaF(float(0.55 * m_opacity));
        painter.fillRect(rect(), color);
    }

private:
    double m_opacity = 1.0;
};

QuestionBankSwitcher::QuestionBankSwitcher(Transition transition, QWidget *parent)
    : QWidget(parent), m_transition(transition)
{
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(m_transition.durationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, &QuestionBankSwitcher::finishTransition);
    if (m_transition.veil) {
        m_veil = new Veil(this);
        m_veil->hide();
    }
}

bool QuestionBankSwitcher::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void QuestionBankSwitcher::setCurrent(const QString &key, QWidget *widget)
{
    const bool animate = key != m_key;
    m_animation->stop();
    if (m_current && m_current != widget) {
        m_current->hide();
        m_current->deleteLater();
    }
    m_key = key;
    m_current = widget;
    if (!widget)
        return;
    widget->setParent(this);
    widget->setGeometry(rect());
    widget->show();
    if (m_veil)
        m_veil->raise();
    if (animate && m_transition.durationMs > 0) {
        widget->setGraphicsEffect(new FadeEffect(widget));
        applyProgress(0.0);
        m_animation->start();
    } else {
        finishTransition();
    }
}

void QuestionBankSwitcher::applyProgress(double progress)
{
    m_progress = progress;
    if (!m_current)
        return;
    const QPoint shift(int(m_transition.offset.x() * width() * (1.0 - progress)),
                       int(m_transition.offset.y() * height() * (1.0 - progress)));
    m_current->setGeometry(rect());
    // The slide moves the fade's drawing: a widget that moves is marked
    // changed, and its fade would draw it anew every frame.
    if (auto *opacity = qobject_cast<FadeEffect *>(m_current->graphicsEffect())) {
        opacity->setOpacity(progress);
        opacity->setShift(shift);
    }
    if (m_veil) {
        m_veil->setGeometry(rect());
        m_veil->setVisible(progress < 1.0);
        m_veil->setOpacity(1.0 - progress);
    }
}

void QuestionBankSwitcher::finishTransition()
{
    m_progress = 1.0;
    if (m_current) {
        // Without the effect the content draws directly again, sharp and fast.
        m_current->setGraphicsEffect(nullptr);
        m_current->setGeometry(rect());
    }
    if (m_veil)
        m_veil->hide();
}

void QuestionBankSwitcher::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyProgress(m_progress);
}

} // namespace zl
