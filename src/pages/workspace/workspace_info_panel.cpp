/*
 * Builds one scrolling column of question details, flag lists and buttons over a shared workspace
 * state, and copies that state into the widgets on request. The constructor lays everything out
 * once and ends with a first sync; after that, whoever changes the state has to call sync for the
 * change to show. Clicks go the other way, straight to the state. The review result is not copied
 * into fixed widgets like the rest: its panel is deleted and built again.
 */
#include "pages/workspace/workspace_info_panel.h"

#include "pages/workspace/workspace_flag_rows.h"
#include "pages/workspace/workspace_review_panel.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/common/flow_layout.h"
#include "widgets/theme/style_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

WorkspaceInfoPanel::WorkspaceInfoPanel(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QScrollArea(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("workspace-info-panel"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(StyleHelper::frameCss(objectName()));

    // Created without a parent, since setWidget at the end hands it to the scroll area.
    // QScrollArea needs the layout to be in place before that call.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("workspace-info-content"));
    content->setStyleSheet(QStringLiteral("#workspace-info-content { background: transparent; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    // The question is read only here. sync leaves the title and description alone, so a question
    // changed later would need a new panel.
    const ZeltoQuestion &question = m_state->question();
    QLabel *title = StyleHelper::title(question.title, content, 1.2);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);
    QLabel *description = StyleHelper::wrappedLabel(question.description, content);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StyleHelper::setMuted(description);
    description->setVisible(!question.description.isEmpty());
    column->addWidget(description);

    m_meta = StyleHelper::wrappedLabel(QString(), content);
    m_meta->setObjectName(QStringLiteral("workspace-meta-lines"));
    m_meta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_meta);

    column->addSpacing(4);
    column->addWidget(StyleHelper::title(QStringLiteral("计划状态"), content, 1.0));
    auto *plan = new QWidget(content);
    auto *planFlow = new FlowLayout(plan, 6, 6);
    planFlow->setNarrowsWideItems(false);
    for (const char16_t *step : {u"信息收集", u"漏洞验证", u"提权与拿 Flag", u"整理 WP"})
        planFlow->addWidget(StyleHelper::chip(QString::fromUtf16(step), false, plan));
    column->addWidget(plan);
    QLabel *cooldown = StyleHelper::wrappedLabel(QStringLiteral("Flag 识别冷却：1200ms（先疑似比对，再手动确认）"), content);
    StyleHelper::setMuted(cooldown);
    column->addWidget(cooldown);

    m_flagRows = new QWidget(content);
    m_flagRows->setObjectName(QStringLiteral("workspace-flag-rows"));
    (new QVBoxLayout(m_flagRows))->setContentsMargins(0, 0, 0, 0);
    m_flagLists = new WorkspaceFlagRows(m_state, m_flagRows);
    m_flagRows->layout()->addWidget(m_flagLists);
    column->addWidget(m_flagRows);

    m_review = new QPushButton(content);
    connect(m_review, &QPushButton::clicked, this, [this] { m_state->_runAiWorkspaceReview(); });
    column->addWidget(m_review);
    m_reviewMessage = StyleHelper::wrappedLabel(QString(), content);
    column->addWidget(m_reviewMessage);
    m_reviewResult = new QWidget(content);
    m_reviewResult->setObjectName(QStringLiteral("workspace-review-result"));
    (new QVBoxLayout(m_reviewResult))->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_reviewResult);

    m_reopen = new QPushButton(QStringLiteral("重连会话"), content);
    connect(m_reopen, &QPushButton::clicked, this, [this] {
        runDetached(m_state->_openSession(), QStringLiteral("workspace session reopen"));
    });
    column->addWidget(m_reopen);
    column->addStretch(1);
    setWidget(content);
    // This has to come last: sync writes through widget pointers that have no default value in the
    // class.
    sync();
}

QString WorkspaceInfoPanel::_metaLine(const QString &label, const QString &value)
{
    return label + QStringLiteral(": ") + value;
}

// Four lines always appear: environment, status, session and target address. The other four appear
// only when the state has something for them, so the list holds four to eight entries.
QStringList WorkspaceInfoPanel::metaLines(const QuestionSolvingWorkspaceState &state)
{
    const ZeltoQuestionRuntimeItem &live = state._liveRuntime;
    QStringList lines;
    // The resource id stands in for an empty name: no name and the id "r7" give "环境: r7".
    lines << _metaLine(QStringLiteral("环境"), live.resourceName.isEmpty() ? live.resourceId : live.resourceName)
          << _metaLine(QStringLiteral("状态"), live.status) << _metaLine(QStringLiteral("会话"), state._sessionStatus);
    if (!state._sessionDetail.isEmpty())
        lines << _metaLine(QStringLiteral("详情"), state._sessionDetail);
    if (!isBlank(state._topology))
        lines << _metaLine(QStringLiteral("拓扑"), state._topology);
    lines << _metaLine(QStringLiteral("靶机IP"), isBlank(state._targetIp)
                                                    ? QStringLiteral("未提供（等待环境上报虚拟网络IP）")
                                                    : state._targetIp);
    if (!isBlank(state._targetNetwork))
        lines << _metaLine(QStringLiteral("网络"), state._targetNetwork);
    if (!isBlank(state._accessHint))
        lines << _metaLine(QStringLiteral("提示"), state._accessHint);
    return lines;
}

void WorkspaceInfoPanel::sync()
{
    m_meta->setText(metaLines(*m_state).join(QLatin1Char('\n')));
    m_flagLists->sync();
    m_review->setText(m_state->_reviewRunning ? QStringLiteral("AI 评定中...")
                                              : QStringLiteral("解题完毕 · AI 成绩评定"));
    m_review->setEnabled(!m_state->_reviewRunning);
    m_reviewMessage->setText(m_state->_reviewMessage);
    m_reviewMessage->setVisible(!isBlank(m_state->_reviewMessage));
    syncReviewResult();
    m_reopen->setVisible(m_state->_sessionOpenFailed);
}

// Rebuilds in two cases: a review has ended since the last call, or having a result no longer
// matches having a panel. The second case draws a result that is there on the first call and
// removes the panel of one that was cleared. A result that replaces another is noticed only by the
// end of its run, so sync must also be called while the review is running.
void WorkspaceInfoPanel::syncReviewResult()
{
    // Built again only when a review has ended: a result of thousands of
    // lines is not redrawn on every change of the workspace.
    const bool hasResult = m_state->_reviewResult.has_value();
    const bool ended = m_reviewWasRunning && !m_state->_reviewRunning;
    // Stored before the early return; otherwise calls made during a review would not record it,
    // and its end would go unseen.
    m_reviewWasRunning = m_state->_reviewRunning;
    if (!ended && hasResult == (m_reviewPanel != nullptr))
        return;
    // Deleting the widget also takes it out of the slot's layout. The pointer is a plain one and
    // must be cleared, or a later call would take the dead panel for a live one.
    delete m_reviewPanel;
    m_reviewPanel = nullptr;
    if (hasResult) {
        m_reviewPanel = new WorkspaceReviewPanel(StyleHelper::scheme(), *m_state->_reviewResult, m_reviewResult);
        m_reviewResult->layout()->addWidget(m_reviewPanel);
    }
}

} // namespace zl
