/*
 * Lists the blog topics with a delete button per row, over a state object that does the loading
 * and deleting. The page hands the state two callbacks, one that asks a yes-or-no question and one
 * that shows a notice, so the state can talk to the user without handling widgets. Both are set
 * before the first load starts. The state's changed signal leads to redraw, which rebuilds the
 * body for the current status. The side insets are worked out apart from that, so resizing the
 * page does not rebuild the rows.
 */
#include "pages/community/blog/topic_manage_page.h"

#include "platform/detached_task.h"
#include "services/community/home_rules.h"
#include "services/community/topic_manage_page_state.h"
#include "widgets/common/dialog_run.h"
#include "widgets/common/app_loading_view.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/error_state.h"
#include "widgets/common/page_bar.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zl {

TopicManagePage::TopicManagePage(bool narrowDesktopContent, QWidget *parent)
    : RoutePage(parent), m_state(new TopicManagePageState(this)), m_narrowDesktopContent(narrowDesktopContent),
      m_snackBar(new SnackBar(this))
{
    setObjectName(QStringLiteral("topicManagePage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const PageBar bar = pageBar(this, QStringLiteral("标签管理"), QStringLiteral("topicManageBack"));
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("topicManageRefresh"));
    refresh->setToolButtonStyle(Qt::ToolButtonTextOnly);
    refresh->setText(QStringLiteral("\u21bb 刷新"));
    // The refresh button, the first load and the retry after a failure go through the same load().
    connect(refresh, &QToolButton::clicked, this,
            [this] { runDetached(m_state->load(), QStringLiteral("TopicManagePage.refresh")); });
    bar.row->addWidget(refresh);
    layout->addWidget(bar.widget);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("topicManageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    // The body is the content widget's own layout, so its margins serve as the insets that
    // applyInsets sets.
    m_body = new QVBoxLayout(content);
    m_body->setSpacing(8);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    // The page may not have its final width yet; resizeEvent works the insets out again when it
    // does.
    applyInsets();

    const QPointer<TopicManagePage> self(this);
    // The state keeps this callback, so it holds the page by a guarded pointer. With the page gone
    // it answers false, the same as a cancelled question.
    m_state->setConfirm([self](const QString &title, const QString &text) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        QCoro::Task<bool> asking = confirm(self, title, text);
        co_return co_await std::move(asking);
    });
    // Guarded as well: a task that ends after the snack bar has been deleted drops its message.
    const QPointer<SnackBar> notice(m_snackBar);
    m_state->setNotice([notice](const QString &text) {
        if (notice)
            notice->showMessage(text);
    });
    // Connected before the load starts, so that its changes reach redraw; the direct call fills
    // the page until then.
    connect(m_state, &TopicManagePageState::changed, this, &TopicManagePage::redraw);
    redraw();
    runDetached(m_state->load(), QStringLiteral("TopicManagePage.load"));
}

// title and text are references and are read only before the await. Keep it so: the caller's
// strings may be gone when the coroutine resumes.
QCoro::Task<bool> TopicManagePage::confirm(QWidget *host, const QString &title, const QString &text)
{
    QPointer<QDialog> dialog = new QDialog(host ? host->window() : nullptr);
    dialog->setObjectName(QStringLiteral("topicDeleteConfirm"));
    PlainText::setWindowTitle(dialog, title);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(StyleHelper::title(title));
    layout->addWidget(StyleHelper::wrappedLabel(text));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("topicDeleteCancel"));
    auto *remove = new QPushButton(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("topicDeleteConfirmButton"));
    // Return in the dialog therefore means delete.
    remove->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(remove);
    layout->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::Task<int> showing = runDialog(dialog, OutsidePress::cancels);
    // The answer comes from the awaited value and not from the dialog, which need not exist any
    // more by now.
    const int result = co_await std::move(showing);
    // A dismissal (Escape, a click outside, the window's close) is "取消".
    co_return result == QDialog::Accepted;
}

void TopicManagePage::resizeEvent(QResizeEvent *event)
{
    RoutePage::resizeEvent(event);
    applyInsets();
}

void TopicManagePage::applyInsets()
{
    // The narrow rule: the body a 1080 column at the top centre from a 1100
    // window on; the list keeps its own insets of 14 inside it.
    const int column = home::narrowContentActive(m_narrowDesktopContent, width())
                           ? std::min(width(), home::kNarrowColumn)
                           : width();
    // The right margin is what remains, so an odd pixel goes to the right and the column keeps its
    // exact width. At 1301 with a column of 1080, left is 110 and the margins are 124 and 125.
    // Without the narrow rule the column is the full width, left is 0 and both margins are 14.
    const int left = (width() - column) / 2;
    m_body->setContentsMargins(left + 14, 14, width() - column - left + 14, 14);
}

// Draws the page anew from the state. Loading and failure return early, so the topics are read
// only in the list status, and a reload that sets loading takes the rows away until it ends.
void TopicManagePage::redraw()
{
    clearLayout(m_body);
    switch (m_state->status()) {
    case TopicManagePageState::Status::loading:
        m_body->addWidget(new AppLoadingView(QStringLiteral("正在加载标签..."), QMargins(16, 16, 16, 16)));
        m_body->addStretch(1);
        return;
    case TopicManagePageState::Status::failed: {
        // The retry needs nothing but the state, so that is what it guards; after the state is
        // deleted a click does nothing.
        const QPointer<TopicManagePageState> state(m_state);
        m_body->addWidget(new ErrorState([state] {
            if (state)
                runDetached(state->load(), QStringLiteral("TopicManagePage.retry"));
        }));
        m_body->addStretch(1);
        return;
    }
    case TopicManagePageState::Status::list:
        break;
    }
    if (m_state->topics().isEmpty()) {
        QLabel *empty = StyleHelper::plainLabel(QStringLiteral("暂无标签"));
        empty->setObjectName(QStringLiteral("topicManageEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        // Equal stretches above and below keep the note in the middle of the page.
        m_body->addStretch(1);
        m_body->addWidget(empty);
        m_body->addStretch(1);
        return;
    }
    for (const ZeltoTopic &topic : m_state->topics()) {
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("topicManageRow"));
        // The rows share one object name; this property tells them apart.
        row->setProperty("topicId", topic.id);
        const QColor fill = StyleHelper::isDark() ? StyleHelper::surface() : QColor(0xF8, 0xFA, 0xFD);
        // The selector names the row. A bare QFrame rule would also put the border around the
        // labels inside, since QLabel is a QFrame.
        row->setStyleSheet(QStringLiteral("QFrame#topicManageRow { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(StyleHelper::css(fill), StyleHelper::css(StyleHelper::border())));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 10, 10, 10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A topic named Qt with id 3 reads "Qt (3)", so topics of the same name can be told apart.
        auto *title = new ElidedLabel(topic.name + QStringLiteral(" (") + topic.id + u')', 1);
        title->setObjectName(QStringLiteral("topicManageRowTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        texts->addWidget(title);
        auto *subtitle = new ElidedLabel(TopicManagePageState::subtitle(topic), 1);
        subtitle->setObjectName(QStringLiteral("topicManageRowSubtitle"));
        StyleHelper::setMuted(subtitle);
        texts->addWidget(subtitle);
        rowLayout->addLayout(texts, 1);
        // Asked by id, so a deletion under way disables its own row and leaves the other buttons
        // usable.
        const bool deleting = m_state->deleting(topic.id);
        auto *remove = new QPushButton(deleting ? QStringLiteral("删除中") : QStringLiteral("\u2715 删除"));
        remove->setObjectName(QStringLiteral("topicManageDelete"));
        remove->setEnabled(!deleting);
        const QPointer<TopicManagePageState> state(m_state);
        // The topic is copied, because the list it came from may be replaced before the click. The
        // question is asked by way of the confirm callback, not here.
        connect(remove, &QPushButton::clicked, this, [state, topic] {
            if (state)
                runDetached(state->deleteTopic(topic), QStringLiteral("TopicManagePage.delete"));
        });
        rowLayout->addWidget(remove);
        m_body->addWidget(row);
    }
    // Keeps a short list at the top of the page.
    m_body->addStretch(1);
}

} // namespace zl
