/*
 * Stacks the chips, a framed upper area and a framed command area, and keeps the upper frame at a
 * height computed from the panel's size and the split preset. sync, resizing and showing all lead
 * to updateUpperHeight, which remembers its last target and either sets the height or animates to
 * it. The command area takes whatever height is left.
 */
#include "pages/workspace/workspace_main_panel.h"

#include "pages/workspace/workspace_layout.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/theme/style_helper.h"

#include <QEasingCurve>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zl {

namespace {

QWidget *framed(QWidget *content, const QString &name, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(StyleHelper::frameCss(name));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
    // A widget that was hidden explicitly stays hidden inside a layout, so it is shown by hand.
    content->show();
    return frame;
}

} // namespace

WorkspaceMainPanel::WorkspaceMainPanel(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *chips,
                                       QWidget *upperArea, QWidget *shellArea, QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("workspace-main-mode"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(chips);
    chips->show();
    m_upperFrame = framed(upperArea, QStringLiteral("workspace-upper-frame"), this);
    column->addWidget(m_upperFrame);
    m_shellFrame = framed(shellArea, QStringLiteral("workspace-shell-frame"), this);
    column->addWidget(m_shellFrame, 1);

    m_animation->setDuration(kHeightAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_upperFrame->setFixedHeight(value.toInt()); });
}

int WorkspaceMainPanel::targetUpperHeight() const
{
    const double ratio = workspaceSplitPresetInfo(m_state->_splitPreset).ratio;
    return qRound(WorkspaceLayout::upperAreaHeight(width(), height(), ratio));
}

void WorkspaceMainPanel::sync()
{
    // A hidden panel takes its new height at once, as nobody would see the movement.
    updateUpperHeight(isVisible());
}

void WorkspaceMainPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizing follows the window at once; only a preset change animates.
    updateUpperHeight(false);
}

void WorkspaceMainPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateUpperHeight(false);
}

void WorkspaceMainPanel::updateUpperHeight(bool animate)
{
    const int target = targetUpperHeight();
    // Repeated calls with the same target leave a running animation alone. The initial -1 matches
    // no computed height, so the first call gets through.
    if (target == m_target)
        return;
    m_target = target;
    // A running animation would go on writing its own heights over the one set below.
    m_animation->stop();
    if (!animate) {
        m_upperFrame->setFixedHeight(target);
        return;
    }
    // Starts from the height on screen, so a preset changed halfway through continues from there
    // without a jump.
    m_animation->setStartValue(m_upperFrame->height());
    m_animation->setEndValue(target);
    m_animation->start();
}

} // namespace zl
