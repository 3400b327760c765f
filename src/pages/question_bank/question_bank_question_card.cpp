/*
 * Builds a card from a question record, keeps its own copy of that record, and updates two status
 * labels in place afterwards. The constructor lays out the static parts and ends with setMarks,
 * the same method later updates go through, so the first and later states share one code path. The
 * static text functions turn data into wording and touch no widget. A click leaves as
 * openRequested without an argument; question() tells a receiver which record the card holds.
 */
#include "pages/question_bank/question_bank_question_card.h"

#include "pages/question_bank/question_bank_difficulty_pill.h"
#include "pages/question_bank/question_bank_meta_pill.h"
#include "widgets/common/flow_layout.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

QuestionBankQuestionCard::QuestionBankQuestionCard(const ZeltoQuestion &question, bool done,
                                                   const std::optional<ZeltoQuestionRuntimeItem> &runtimeItem,
                                                   QWidget *parent)
    : SurfaceFrame(16, parent), m_question(question)
{
    setObjectName(QStringLiteral("qbQuestionCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    QLabel *title = StyleHelper::plainLabel(question.title, this);
    title->setWordWrap(true);
    StyleHelper::scaleFont(title, 1.12, QFont::Bold);
    top->addWidget(title, 1, Qt::AlignTop);
    top->addWidget(new QuestionBankDifficultyPill(question.difficulty, this), 0, Qt::AlignTop);
    column->addLayout(top);

    // The pills get a container of their own because the flow layout needs a widget to manage
    // inside the column.
    auto *pills = new QWidget(this);
    auto *flow = new FlowLayout(pills, 6, 6);
    for (const QString &text : metaTexts(question))
        flow->addWidget(new QuestionBankMetaPill(text, pills));
    // Height depends on width here: the narrower the card, the more rows the pills can wrap onto.
    // The policy declares this for the container.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    pills->setSizePolicy(policy);
    column->addWidget(pills);
    // Takes up spare height, so the bottom row stays at the lower edge when the card is stretched
    // beyond its content.
    column->addStretch(1);

    auto *bottom = new QHBoxLayout;
    auto *marks = new QVBoxLayout;
    marks->setSpacing(2);
    // Both labels start empty and get their text and colour from setMarks, so they must exist
    // before it is called.
    m_done = StyleHelper::plainLabel(QString(), this);
    m_environment = StyleHelper::plainLabel(QString(), this);
    StyleHelper::scaleFont(m_environment, 0.9);
    marks->addWidget(m_done);
    marks->addWidget(m_environment);
    bottom->addLayout(marks);
    bottom->addStretch(1);
    m_open = new QPushButton(QStringLiteral("查看题目"), this);
    m_open->setCursor(Qt::PointingHandCursor);
    bottom->addWidget(m_open, 0, Qt::AlignBottom);
    column->addLayout(bottom);

    connect(m_open, &QPushButton::clicked, this, &QuestionBankQuestionCard::openRequested);
    setMarks(done, runtimeItem);
}

void QuestionBankQuestionCard::setMarks(bool done, const std::optional<ZeltoQuestionRuntimeItem> &runtimeItem)
{
    // Every notification of the controller reaches every card: skip the unchanged.
    const QString environment = environmentText(runtimeItem);
    // Comparing the text instead of the item is enough because the colour below follows the same
    // three cases. A status going from "stopped" to "failed" changes neither, so it is skipped.
    // m_marked is false on the first call, which therefore writes the labels in any case.
    if (m_marked && done == m_shownDone && environment == m_shownEnvironment)
        return;
    m_marked = true;
    m_shownDone = done;
    m_shownEnvironment = environment;
    m_done->setText(doneText(done));
    if (done)
        StyleHelper::setTextColor(m_done, StyleHelper::green());
    else
        StyleHelper::setMuted(m_done);

    m_environment->setText(environment);
    if (!runtimeItem)
        StyleHelper::setMuted(m_environment);
    else if (runtimeItem->status == QLatin1String("running"))
        StyleHelper::setTextColor(m_environment, StyleHelper::green());
    else
        StyleHelper::setTextColor(m_environment, StyleHelper::red());
}

QString QuestionBankQuestionCard::doneText(bool done)
{
    return done ? QStringLiteral("已完成") : QStringLiteral("待训练");
}

QString QuestionBankQuestionCard::environmentText(const std::optional<ZeltoQuestionRuntimeItem> &runtimeItem)
{
    if (!runtimeItem)
        return QStringLiteral("环境未就绪");
    // The comparison is case-sensitive: "Running" or an empty status counts as stopped.
    return runtimeItem->status == QLatin1String("running") ? QStringLiteral("环境运行中")
                                                           : QStringLiteral("环境已停止");
}

QStringList QuestionBankQuestionCard::metaTexts(const ZeltoQuestion &question)
{
    // Id "q7", track "web", 100 points and two tags give five pills, the third reading "100 pts".
    QStringList texts{question.id, question.track, QString::number(question.points) + QStringLiteral(" pts")};
    texts += question.tags;
    return texts;
}

} // namespace zl
