/*
 * Draws one page of forum threads from a state object that it owns as a child. The constructor
 * builds the lasting parts: the bar, a pager host and a scrolling list. redraw() then empties and
 * refills the last two each time the state emits changed. Buttons, pager and cards start detached
 * coroutines on the state and wait for nothing, so their results come back through that same
 * signal.
 */
#include "pages/community/forum/forum_more_page.h"

#include "pages/community/forum/forum_views.h"
#include "pages/community/home/home_views.h"
#include "platform/detached_task.h"
#include "services/community/forum_more_page_state.h"
#include "services/community/home_rules.h"
#include "widgets/common/app_loading_view.h"
#include "widgets/common/error_state.h"
#include "widgets/common/page_bar.h"
#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

namespace {

QToolButton *barButton(const QString &name, const QString &glyph, const QString &tip)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ForumMorePage::ForumMorePage(ForumMoreRequest request, QWidget *parent)
    : RoutePage(parent), m_state(new ForumMorePageState(std::move(request), this))
{
    setObjectName(QStringLiteral("forumMorePage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const PageBar bar = pageBar(this, QStringLiteral("论坛区 · 查看更多"), QStringLiteral("forumMoreBack"));
    QHBoxLayout *barLayout = bar.row;
    // The request argument has been moved into the state by now, so it is read back from there.
    const ForumMoreRequest &req = m_state->request();
    // An admin without a moderation callback gets no button. This is settled once at construction;
    // redraw() does not look at it again.
    if (req.isAdmin && req.onModerate) {
        QToolButton *moderate = barButton(QStringLiteral("forumMoreModerate"), forumviews::kGavelIcon,
                                          QStringLiteral("审核"));
        connect(moderate, &QToolButton::clicked, this,
                [this] { runDetached(m_state->moderate(), QStringLiteral("ForumMorePage.moderate")); });
        barLayout->addWidget(moderate);
    }
    m_create = barButton(QStringLiteral("forumMoreCreate"), forumviews::kPostAddIcon, QStringLiteral("发帖"));
    connect(m_create, &QToolButton::clicked, this,
            [this] { runDetached(m_state->createThread(), QStringLiteral("ForumMorePage.create")); });
    barLayout->addWidget(m_create);
    QToolButton *refresh = barButton(QStringLiteral("forumMoreRefresh"), forumviews::kRefreshIcon,
                                     QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this,
            [this] { runDetached(m_state->_refresh(), QStringLiteral("ForumMorePage.refresh")); });
    barLayout->addWidget(refresh);
    layout->addWidget(bar.widget);

    auto *pagerHost = new QWidget;
    m_pager = new QVBoxLayout(pagerHost);
    m_pager->setContentsMargins(16, 8, 16, 0);
    m_pager->setSpacing(8);
    layout->addWidget(pagerHost);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("forumMoreScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(16, 8, 16, 96);
    m_list->setSpacing(8);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // The signal is connected and a first redraw done before start(), so changes made during the
    // start are not missed and the page is not blank until the first one arrives.
    connect(m_state, &ForumMorePageState::changed, this, &ForumMorePage::redraw);
    redraw();
    runDetached(m_state->start(), QStringLiteral("ForumMorePage.start"));
}

// Picks one of four forms: error, loading, empty page or cards. Data already held stays on screen
// during a refresh, because the loading view appears only when there is none. A retry after a
// failed first load shows the loading view, since the error form requires that nothing is loading.
void ForumMorePage::redraw()
{
    m_create->setEnabled(!m_state->creating());
    m_create->setToolTip(m_state->creating() ? QStringLiteral("发布中...") : QStringLiteral("发帖"));
    // Both parts are emptied before the cases are told apart, so the early returns for error and
    // loading leave no old pager above them.
    clearLayout(m_pager);
    clearLayout(m_list);
    const HomeSection<ZeltoForumThreadPage> &section = m_state->content();
    if (section.failed && !section.loading) {
        // The retry callback is handed to another widget, so it reaches the page through a guarded
        // pointer instead of a bare this.
        const QPointer<ForumMorePage> self(this);
        m_list->addWidget(new ErrorState([self] {
            if (self)
                runDetached(self->m_state->_refresh(), QStringLiteral("ForumMorePage.retry"));
        }));
        m_list->addStretch(1);
        return;
    }
    if (!section.data) {
        m_list->addWidget(new AppLoadingView(QStringLiteral("正在加载更多帖子...")));
        m_list->addStretch(1);
        return;
    }
    const ZeltoForumThreadPage &page = *section.data;
    std::function<void()> previous;
    std::function<void()> next;
    // Targets are counted from the number answerPage gives, while the test for a previous page
    // uses the raw value. If both are 3, the buttons lead to pages 2 and 4.
    const int number = home::answerPage(page.page);
    // On the first page this stays an empty function, as next does when the answer reports no
    // further page. pagerRow receives them as they are.
    if (page.page >= 2)
        previous = [this, number] {
            runDetached(m_state->_changePage(number - 1), QStringLiteral("ForumMorePage.page"));
        };
    if (page.hasNext)
        next = [this, number] { runDetached(m_state->_changePage(number + 1), QStringLiteral("ForumMorePage.page")); };
    m_pager->addWidget(homeviews::pagerRow(forum::morePagerText(page.page, page.pageSize, page.total), previous, next));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    m_pager->addWidget(divider);

    if (page.items.isEmpty()) {
        // One stretch above and one below the label keep it in the vertical middle of the list
        // area.
        m_list->addStretch(1);
        QLabel *none = StyleHelper::plainLabel(QStringLiteral("暂无帖子"));
        none->setObjectName(QStringLiteral("forumMoreEmpty"));
        m_list->addWidget(none, 0, Qt::AlignHCenter);
        m_list->addStretch(1);
        return;
    }
    for (const ZeltoForumThread &thread : page.items) {
        // The closure copies the thread, because the page it comes from can be replaced by a later
        // load while the card is still on screen.
        m_list->addWidget(forumviews::threadCard(thread, true, [this, thread] {
            runDetached(m_state->openThread(thread), QStringLiteral("ForumMorePage.open"));
        }));
    }
    // Takes up the spare height, so a short page keeps its cards at the top instead of spreading
    // them.
    m_list->addStretch(1);
}

} // namespace zl
