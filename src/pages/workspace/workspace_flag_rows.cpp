/*
 * Shows the suspected and confirmed flags of the shared state as two lists of rows. sync first
 * brings the rows of a list into the wanted order, then writes notes, sources and counts, so a row
 * survives changes elsewhere in its list. The row buttons call the state, or copy the flag and
 * emit a notice; the rows themselves change only in sync.
 */
#include "pages/workspace/workspace_flag_rows.h"

#include "pages/workspace/workspace_flag_row.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QVBoxLayout>

namespace zl {

namespace {

// Puts the rows of `wanted` in order into `list`, reusing the rows already
// there; rows no longer wanted go.
template<typename Make>
void arrangeRows(QVBoxLayout *list, QHash<QString, WorkspaceFlagRow *> &rows, QStringList &order,
                 const QStringList &wanted, Make make)
{
    // With the same flags in the same order no row is made or moved; sync still refreshes their
    // notes and sources afterwards.
    if (order == wanted)
        return;
    // take moves each wanted row out of rows, so what is left there is no longer wanted. Going
    // from A, B, C to C, A, D keeps C and A, makes D and drops B. The flags in wanted must differ:
    // a repeated one would get a second row and push the first out of the hash.
    QHash<QString, WorkspaceFlagRow *> kept;
    for (const QString &flag : wanted) {
        WorkspaceFlagRow *row = rows.take(flag);
        if (!row)
            row = make(flag);
        kept.insert(flag, row);
    }
    // A row may go from inside its own button's click: it is deleted later.
    for (WorkspaceFlagRow *gone : std::as_const(rows)) {
        list->removeWidget(gone);
        // Out of the layout but alive until the event loop deletes it, so it must not stay
        // visible.
        gone->hide();
        gone->deleteLater();
    }
    rows = kept;
    for (int i = 0; i < wanted.size(); ++i) {
        WorkspaceFlagRow *row = rows.value(wanted.at(i));
        // removeWidget does nothing for a new row. The places below i are final by now, so
        // inserting at i pushes back only rows still to be placed.
        list->removeWidget(row);
        list->insertWidget(i, row);
    }
    order = wanted;
}

} // namespace

WorkspaceFlagRows::WorkspaceFlagRows(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("workspace-flag-lists"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_suspectedHeading = StyleHelper::title(QString(), this, 1.0);
    column->addWidget(m_suspectedHeading);
    m_suspectedList = new QVBoxLayout;
    m_suspectedList->setSpacing(6);
    column->addLayout(m_suspectedList);
    m_hidden = StyleHelper::wrappedLabel(QString(), this);
    StyleHelper::setMuted(m_hidden);
    column->addWidget(m_hidden);
    m_confirmedHeading = StyleHelper::title(QString(), this, 1.0);
    column->addWidget(m_confirmedHeading);
    m_confirmedList = new QVBoxLayout;
    m_confirmedList->setSpacing(6);
    column->addLayout(m_confirmedList);
    sync();
}

WorkspaceFlagRows::~WorkspaceFlagRows() = default;

void WorkspaceFlagRows::copyFlag(const QString &flag)
{
    QApplication::clipboard()->setText(flag);
    emit notice(QStringLiteral("已复制 Flag: ") + flag);
}

void WorkspaceFlagRows::sync()
{
    const QList<FlagSuspect> &suspected = m_state->_suspectedFlags();
    const QStringList &confirmed = m_state->_confirmedFlags();
    // The likeliest first; the cap hides only the least likely.
    const QList<FlagSuspect> ranked = m_state->flagScanner().rankedSuspects(kMaxSuspectedRows);
    const int shown = int(ranked.size());

    QStringList wanted;
    wanted.reserve(shown);
    for (const FlagSuspect &s : ranked)
        wanted << s.flag;
    arrangeRows(m_suspectedList, m_suspectedRows, m_suspectedOrder, wanted, [this](const QString &flag) {
        // The actions hold their own share of the state. Copying goes through this widget instead,
        // because it also emits the notice.
        auto state = m_state;
        const QList<WorkspaceFlagRow::Action> actions{
            {QStringLiteral("复制疑似 Flag"), QStringLiteral("edit-copy"), QString(),
             [this, flag] { copyFlag(flag); }},
            {QStringLiteral("确认"), QStringLiteral("dialog-ok-apply"), QStringLiteral("✓"),
             [state, flag] { state->_confirmSuspectedFlag(flag); }},
            {QStringLiteral("忽略"), QStringLiteral("dialog-cancel"), QStringLiteral("✕"),
             [state, flag] { state->_ignoreSuspectedFlag(flag); }},
        };
        return new WorkspaceFlagRow(flag, actions, this);
    });
    for (const FlagSuspect &s : ranked) {
        // arrangeRows has just seen to it that every ranked flag has a row, so the lookup finds
        // one.
        WorkspaceFlagRow *row = m_suspectedRows.value(s.flag);
        row->setNote(s.note, s.matched);
        row->setSource(s.source);
    }
    m_suspectedHeading->setText(QStringLiteral("疑似 Flag（已比对） ") + QString::number(suspected.size())
                                + QStringLiteral(" 个"));
    m_suspectedHeading->setVisible(!suspected.isEmpty());
    // If 57 suspects gave 50 rows, the heading would say 57 and this label 7.
    const qsizetype hidden = suspected.size() - shown;
    m_hidden->setText(QStringLiteral("另有 ") + QString::number(hidden) + QStringLiteral(" 个未显示"));
    m_hidden->setVisible(hidden > 0);

    // Confirmed flags are not ranked or capped: they keep the state's order, and all of them get a
    // row.
    arrangeRows(m_confirmedList, m_confirmedRows, m_confirmedOrder, confirmed, [this](const QString &flag) {
        auto state = m_state;
        const QList<WorkspaceFlagRow::Action> actions{
            {QStringLiteral("复制 Flag"), QStringLiteral("edit-copy"), QString(),
             [this, flag] { copyFlag(flag); }},
            {QStringLiteral("插入到 WP"), QStringLiteral("insert-text"), QStringLiteral("↧"),
             [state, flag] { state->_insertFlagIntoWp(flag); }},
        };
        return new WorkspaceFlagRow(flag, actions, this);
    });
    const QHash<QString, QString> &sources = m_state->flagScanner().sources();
    for (const QString &flag : confirmed) {
        WorkspaceFlagRow *row = m_confirmedRows.value(flag);
        // The empty note hides the label; a confirmed row tells only its source.
        row->setNote(QString(), false);
        // A flag with no recorded source is passed on as "unknown", so its chip is still set.
        row->setSource(sources.value(flag, QStringLiteral("unknown")));
    }
    m_confirmedHeading->setText(QStringLiteral("已确认 Flag ") + QString::number(confirmed.size())
                                + QStringLiteral(" 个"));
    m_confirmedHeading->setVisible(!confirmed.isEmpty());
}

} // namespace zl
