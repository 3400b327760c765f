/*
 * Shows a paged list of blog posts as a view over a state object that holds the query, the topic
 * and the loaded section. The constructor builds the bar, the scroll area and the search field
 * once, connects the state's changed signal to redraw and starts the first load. User actions run
 * as detached coroutines on the state, and the page shows their outcome when the state signals a
 * change. redraw then empties the body and rebuilds it as an error, a loading view or the chips,
 * pager and cards.
 */
#include "pages/community/blog/blog_more_page.h"

#include "pages/community/home/home_views.h"
#include "platform/detached_task.h"
#include "services/community/home_rules.h"
#include "services/community/blog_more_page_state.h"
#include "widgets/common/app_loading_view.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/error_state.h"
#include "widgets/common/page_bar.h"
#include "widgets/common/tap_frame.h"
#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

BlogMorePage::BlogMorePage(BlogMoreRequest request, QWidget *parent)
    : RoutePage(parent), m_state(new BlogMorePageState(std::move(request), this))
{
    setObjectName(QStringLiteral("blogMorePage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const PageBar bar = pageBar(this, QStringLiteral("博客系统 · 查看更多"), QStringLiteral("blogMoreBack"));
    QHBoxLayout *barLayout = bar.row;
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("blogMoreRefresh"));
    refresh->setText(QStringLiteral("\u21bb"));
    refresh->setToolTip(QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this,
            [this] { runDetached(m_state->_refresh(), QStringLiteral("BlogMorePage.refresh")); });
    barLayout->addWidget(refresh);
    layout->addWidget(bar.widget);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("blogMoreScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The 96 at the bottom lets the last card scroll well clear of the lower edge.
    column->setContentsMargins(16, 8, 16, 96);
    column->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("blogMoreSearch"));
    m_search->setPlaceholderText(QStringLiteral("输入关键词后回车搜索博客"));
    // Set before the first redraw, which compares it with the state's query and so finds nothing
    // to write.
    m_fieldQuery = m_state->query();
    m_search->setText(m_fieldQuery);
    m_search->hide();
    // Typing alone leaves the state untouched; a search starts on Return, with the text as it
    // stands in the field.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        runDetached(m_state->_submitQuery(m_search->text()), QStringLiteral("BlogMorePage.search"));
    });
    column->addWidget(m_search);
    // The body is a layout of its own, so that redraw can empty it without removing the search
    // field above it.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    column->addLayout(m_body, 1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // The order counts: the signal is connected before start() runs, so a change signalled at once
    // is not missed, and the direct redraw gives the page a body before any signal comes.
    connect(m_state, &BlogMorePageState::changed, this, &BlogMorePage::redraw);
    redraw();
    runDetached(m_state->start(), QStringLiteral("BlogMorePage.start"));
}

void BlogMorePage::redraw()
{
    // The field takes a new search text (trimmed) when one was taken;
    // otherwise it keeps what is typed. Everything else is redrawn.
    if (m_state->query() != m_fieldQuery) {
        m_fieldQuery = m_state->query();
        // setText does not emit returnPressed, so writing the query back starts no new search.
        m_search->setText(m_fieldQuery);
    }
    // The old widgets go first; otherwise each redraw would add another copy below the last one.
    clearLayout(m_body);
    const HomeSection<BlogMorePageState::BlogContent> &section = m_state->content();
    // The field needs loaded data and no settled failure. With older data and a failed load it is
    // hidden, and it comes back as soon as a retry sets loading.
    m_search->setVisible(section.data && !(section.failed && !section.loading));
    // A settled failure wins over older data, so the error takes the place of the list. While a
    // retry is loading, the code falls through to the old list, or to the loading view if there is
    // none.
    if (section.failed && !section.loading) {
        // The retry callback is stored in another widget, so it holds a guarded pointer and does
        // nothing once the page is gone.
        const QPointer<BlogMorePage> self(this);
        m_body->addWidget(new ErrorState([self] {
            if (self)
                runDetached(self->m_state->_refresh(), QStringLiteral("BlogMorePage.retry"));
        }));
        return;
    }
    if (!section.data) {
        m_body->addWidget(new AppLoadingView(QStringLiteral("正在加载更多博客...")));
        m_body->addStretch(1);
        return;
    }
    // This refers to data inside the state and is good for this pass alone; the handlers below
    // outlive the pass and therefore copy the ids and articles they need.
    const BlogMorePageState::BlogContent &data = *section.data;

    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(40);
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    // Builds a click handler for one topic id. An empty id means no topic filter, which is what
    // the first chip passes.
    const auto select = [this](const QString &id) {
        return [this, id] { runDetached(m_state->_setTopicId(id), QStringLiteral("BlogMorePage.topic")); };
    };
    chipRow->addWidget(homeviews::filterChip(QStringLiteral("全部"), m_state->topicId().isEmpty(), select(QString())));
    // The isEmpty test keeps a topic with an empty id from being marked together with the first
    // chip.
    for (const ZeltoTopic &topic : data.topics.items)
        chipRow->addWidget(homeviews::filterChip(
            topic.name, !m_state->topicId().isEmpty() && topic.id == m_state->topicId(), select(topic.id)));
    chipRow->addStretch(1);
    chipScroll->setWidget(chips);
    m_body->addWidget(chipScroll);

    const ZeltoPubMeta meta = data.posts.meta;
    // Each handler stays empty when there is no page in its direction: on page 1 for previous,
    // without hasNext for next.
    std::function<void()> previous;
    std::function<void()> next;
    // The steps count from the page the answer reports. If this gives 3, the handlers ask for 2
    // and 4.
    const int page = home::answerPage(meta.page);
    if (meta.page >= 2)
        previous = [this, page] { runDetached(m_state->_changePage(page - 1), QStringLiteral("BlogMorePage.page")); };
    if (meta.hasNext)
        next = [this, page] { runDetached(m_state->_changePage(page + 1), QStringLiteral("BlogMorePage.page")); };
    m_body->addWidget(homeviews::pagerRow(BlogMorePageState::pagerText(meta), previous, next));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    m_body->addWidget(divider);

    // There is no return here: the chips and pager are already in place, so the user can still
    // leave an empty topic or page.
    if (data.posts.items.isEmpty()) {
        QLabel *none = StyleHelper::plainLabel(QStringLiteral("暂无文章"));
        none->setObjectName(QStringLiteral("blogMoreEmpty"));
        m_body->addWidget(none, 0, Qt::AlignHCenter);
    }
    for (const ZeltoArticle &article : data.posts.items) {
        auto *card = new TapFrame;
        card->setObjectName(QStringLiteral("blogMoreRow"));
        card->setStyleSheet(StyleHelper::frameCss(QStringLiteral("blogMoreRow"), 12));
        card->setCursor(Qt::PointingHandCursor);
        // The article is copied, so a tap opens the one that was drawn even if the section has
        // been replaced since.
        card->onTap = [this, article] {
            runDetached(m_state->openArticle(article), QStringLiteral("BlogMorePage.open"));
        };
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 14, 10);
        row->addWidget(StyleHelper::plainLabel(homeviews::kArticleIcon));
        auto *texts = new QVBoxLayout;
        auto *title = new ElidedLabel(article.title, 1);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        texts->addWidget(title);
        auto *excerpt = new ElidedLabel(article.excerpt, 2);
        StyleHelper::setMuted(excerpt);
        texts->addWidget(excerpt);
        // Inside the loop this label hides the pager's meta of the same name. Author A with 5
        // minutes reads "A · 5 分钟 · " followed by publishedAt as it came.
        auto *meta = new ElidedLabel(article.author + QStringLiteral(" · ") + QString::number(article.readTimeMin)
                                         + QStringLiteral(" 分钟 · ") + article.publishedAt,
                                     1);
        QFont small = meta->font();
        small.setPixelSize(12);
        meta->setFont(small);
        texts->addWidget(meta);
        row->addLayout(texts, 1);
        row->addWidget(StyleHelper::plainLabel(QStringLiteral("\u203a")));
        m_body->addWidget(card);
    }
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    m_body->addStretch(1);
}

} // namespace zl
