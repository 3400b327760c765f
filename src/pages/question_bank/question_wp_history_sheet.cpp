/*
 * Builds a bottom sheet that lists a question's past submissions and lets the user copy, reuse or
 * delete them. The state object holds the loading flag, the error and the items; its changed
 * signal leads to rebuildList(), which discards the list's widgets and draws the view that fits.
 * Rows report outwards through message() and picked(), while a deletion passes a confirmation
 * before it reaches the state. The constructor makes its connections before it starts the fetch,
 * and a changed window size makes the state start over.
 */
#include "pages/question_bank/question_wp_history_sheet.h"

#include "pages/question_bank/question_bank_confirm_dialog.h"
#include "services/question_bank/question_submission_flows.h"
#include "services/question_bank/question_wp_history_state.h"
#include "services/question_bank/writeup_publication.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

QuestionWpHistorySheet::QuestionWpHistorySheet(QWidget *host, const ZeltoQuestion &question)
    : QuestionBankOverlay(host, Placement::bottom)
{
    setObjectName(QStringLiteral("wpHistorySheet"));
    // Parented to the sheet, so the state is destroyed with it.
    m_state = new QuestionWpHistoryState(question.id, this);

    panelLayout()->addWidget(StyleHelper::title(QStringLiteral("历史 WP · ") + question.id, panel(), 1.2));
    QLabel *note = StyleHelper::wrappedLabel(QStringLiteral("以下为远端存储的历史提交记录，可复制或填回当前提交框。"), panel());
    StyleHelper::setMuted(note);
    panelLayout()->addWidget(note);

    auto *scroll = new QScrollArea(panel());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it. Rows are added to m_listColumn, never to the scroll area itself.
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("wpHistoryList"));
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(8);
    scroll->setWidget(m_list);
    panelLayout()->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("关闭"), panel());
    close->setObjectName(QStringLiteral("wpHistoryClose"));
    bottom->addWidget(close);
    panelLayout()->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &QuestionBankOverlay::closeOverlay);
    connect(m_state, &QuestionWpHistoryState::changed, this, &QuestionWpHistorySheet::rebuildList);
    // A delete can fail after the user has closed the sheet; its message is then dropped.
    connect(m_state, &QuestionWpHistoryState::deleteFailed, this, [this](const QString &text) {
        if (!isClosed())
            emit message(text);
    });
    // Noted before the overlay opens, so that windowMetricsChanged() has a size to compare with
    // and ignores notifications that leave the window as it was.
    if (parentWidget())
        m_windowSize = parentWidget()->size();
    // Gives the sheet a content for the state as it stands before it opens. The fetch comes last,
    // when the list and the connections that redraw it are in place.
    rebuildList();
    openOverlay();
    m_state->fetchItems();
}

void QuestionWpHistorySheet::windowMetricsChanged()
{
    // The list belongs to one build of the sheet's content.
    if (parentWidget() && parentWidget()->size() != m_windowSize) {
        // Stored before the restart, so a second notification with the same size does not start
        // over again.
        m_windowSize = parentWidget()->size();
        m_state->startOver();
    }
}

// The first two tones have fixed colours that are the same in every scheme. Other states take the
// scheme's muted text colour, or its normal one when the muted colour is not set.
QColor QuestionWpHistorySheet::_submissionStateColor(const ColorScheme &scheme, const QString &state)
{
    switch (QuestionSubmissionFlows::submissionStateTone(state)) {
    case QuestionSubmissionFlows::StateTone::correct:
        return QColor(0xFF12A463u);
    case QuestionSubmissionFlows::StateTone::incorrect:
        return QColor(0xFFEA2E49u);
    case QuestionSubmissionFlows::StateTone::other:
        break;
    }
    return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

void QuestionWpHistorySheet::rebuildList()
{
    // takeAt() gives up only the layout item, so the widget has to be deleted as well or it would
    // stay visible in m_list. The closing stretch has no widget; deleting its null pointer does
    // nothing.
    while (QLayoutItem *item = m_listColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The order of the checks sets what wins: loading hides an error or rows that are still held,
    // and an error hides the items. The empty text therefore appears only when nothing is loading
    // and nothing failed.
    if (m_state->loading()) {
        auto *spinner = new AppLoadingIndicator(24.0, m_list);
        spinner->setObjectName(QStringLiteral("wpHistoryLoading"));
        m_listColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (m_state->error()) {
        QLabel *error = StyleHelper::wrappedLabel(QuestionSubmissionFlows::listFailureMessage(*m_state->error()), m_list);
        error->setObjectName(QStringLiteral("wpHistoryError"));
        error->setAlignment(Qt::AlignCenter);
        StyleHelper::setTextColor(error, StyleHelper::scheme().error);
        m_listColumn->addWidget(error);
    } else if (m_state->items().isEmpty()) {
        QLabel *empty = StyleHelper::plainLabel(QStringLiteral("暂无历史提交"), m_list);
        empty->setObjectName(QStringLiteral("wpHistoryEmpty"));
        StyleHelper::setMuted(empty);
        m_listColumn->addWidget(empty, 0, Qt::AlignHCenter);
    } else {
        for (const ZeltoQuestionRuntimeSubmission &item : m_state->items())
            m_listColumn->addWidget(buildRow(item, m_list));
    }
    // Takes the spare height, so that a short list stays at the top. The next rebuild removes it
    // with the rest.
    m_listColumn->addStretch(1);
}

QWidget *QuestionWpHistorySheet::buildRow(const ZeltoQuestionRuntimeSubmission &item, QWidget *parent)
{
    QFrame *row = StyleHelper::surfaceCard(QStringLiteral("wpHistoryRow"), parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    QLabel *time = StyleHelper::plainLabel(QuestionSubmissionFlows::_formatSubmissionTime(item.createdAt), row);
    time->setObjectName(QStringLiteral("wpHistoryTime"));
    top->addWidget(time);
    const QColor color = _submissionStateColor(StyleHelper::scheme(), item.validationState);
    QLabel *chip = StyleHelper::plainLabel(QuestionSubmissionFlows::_submissionStateLabel(item.validationState), row);
    chip->setObjectName(QStringLiteral("wpHistoryState"));
    // The chip's background is its text colour at 12 % opacity, so the two match for each state.
    QColor fill = color;
    fill.setAlphaF(0.12f);
    // %1 stands in the sheet twice, and arg() fills both places with the text colour; %2 takes the
    // fill. The selector uses the object name set above, so the two must change together.
    chip->setStyleSheet(QStringLiteral("QLabel#wpHistoryState { color: %1; background: %2; border: 1px solid %1;"
                                       " border-radius: 8px; padding: 1px 8px; }")
                            .arg(StyleHelper::css(color), StyleHelper::css(fill)));
    top->addWidget(chip);
    top->addStretch(1);
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("wpHistoryDelete"));
    remove->setIcon(QApplication::style()->standardIcon(QStyle::SP_TrashIcon));
    remove->setToolTip(QStringLiteral("删除"));
    top->addWidget(remove);
    column->addLayout(top);

    // For display only: the buttons below work with the full wpMarkdown.
    QLabel *excerpt = StyleHelper::wrappedLabel(WriteupPublication::_buildWriteupExcerpt(item.wpMarkdown, 180), row);
    excerpt->setObjectName(QStringLiteral("wpHistoryExcerpt"));
    column->addWidget(excerpt);

    auto *buttons = new QHBoxLayout;
    auto *copyWp = new QPushButton(QStringLiteral("复制 WP"), row);
    copyWp->setObjectName(QStringLiteral("wpHistoryCopyWp"));
    auto *copyFlag = new QPushButton(QStringLiteral("复制 Flag"), row);
    copyFlag->setObjectName(QStringLiteral("wpHistoryCopyFlag"));
    auto *fill_ = new QPushButton(QStringLiteral("填入当前提交"), row);
    fill_->setObjectName(QStringLiteral("wpHistoryFill"));
    buttons->addWidget(copyWp);
    buttons->addWidget(copyFlag);
    buttons->addWidget(fill_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The handlers keep their own copy, since `item` refers to an entry of the state's list, which
    // may be replaced before a button is pressed.
    const ZeltoQuestionRuntimeSubmission copy = item;
    connect(copyWp, &QPushButton::clicked, this, [this, copy] {
        QApplication::clipboard()->setText(copy.wpMarkdown);
        emit message(QStringLiteral("WP 已复制到剪贴板"));
    });
    connect(copyFlag, &QPushButton::clicked, this, [this, copy] {
        QApplication::clipboard()->setText(copy.flag);
        emit message(QStringLiteral("Flag 已复制到剪贴板"));
    });
    connect(fill_, &QPushButton::clicked, this, [this, copy] {
        // The draft is complete before the sheet closes, and picked() follows the closing, so the
        // receiver fills its fields after closeOverlay() has run.
        const QuestionSubmissionDraft draft{copy.flag, copy.wpMarkdown};
        closeOverlay();
        emit picked(draft);
    });
    connect(remove, &QToolButton::clicked, this, [this, id = item.id] { confirmDelete(id); });
    return row;
}

// Only the id is carried through the dialog. A "no" changes nothing; a delete that fails comes
// back through deleteFailed.
void QuestionWpHistorySheet::confirmDelete(const QString &submissionId)
{
    auto *confirm = new QuestionBankConfirmDialog(this, QStringLiteral("删除记录"),
                                                  QStringLiteral("确定删除这条历史提交记录？此操作不可撤销。"),
                                                  QStringLiteral("删除"));
    // The answer arrives later, when the sheet may be closed or destroyed; in both cases it is
    // ignored.
    QPointer<QuestionWpHistorySheet> self(this);
    connect(confirm, &QuestionBankConfirmDialog::answered, this, [self, submissionId](bool yes) {
        if (yes && self && !self->isClosed())
            self->m_state->deleteSubmission(submissionId);
    });
}

} // namespace zl
