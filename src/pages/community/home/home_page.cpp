#include "pages/community/home/home_page.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/core/history_store.h"
#include "services/core/pub_api_executor.h"
#include "widgets/common/error_state.h"
#include "widgets/common/page_widgets.h"
#include "widgets/theme/scroll_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace zl {

namespace {

constexpr int kDesktopColumnWidth = 1200;
constexpr int kNarrowColumnWidth = 960;

struct BaseContent {
    ZeltoHero hero;
    ZeltoAbout about;
    ZeltoPubList<ZeltoProjectUpdate> projects;
};

using pages::plainLabel;

QFrame *card(const QString &title, QVBoxLayout **body)
{
    QFrame *frame = pages::surfaceCard(QStringLiteral("homeCard"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(8);
    if (!title.isEmpty())
        layout->addWidget(plainLabel(title, 1.15, QFont::DemiBold));
    auto *inner = new QVBoxLayout;
    inner->setSpacing(6);
    layout->addLayout(inner);
    *body = inner;
    return frame;
}

void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// Each open is recorded on its own; a failed write does not stop the opening.
QCoro::Task<> recordVisit(HistoryKind kind, QString title, QString subtitle, QString targetId)
{
    const HistoryStore store;
    QCoro::Task<> pending = store.record(kind, std::move(title), std::move(subtitle), std::move(targetId));
    co_await std::move(pending);
}

} // namespace

MyHomePage::MyHomePage(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("page-home"));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    row->addStretch(1);
    row->addWidget(m_column, 100);
    row->addStretch(1);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(16, 24, 16, 96);
    column->setSpacing(16);

    QVBoxLayout *heroBody = nullptr;
    column->addWidget(card(QString(), &heroBody));
    m_heroTitle = plainLabel(QStringLiteral("主页"), 2.0, QFont::Bold);
    m_heroSubtitle = plainLabel(QString(), 1.1);
    heroBody->addWidget(m_heroTitle);
    heroBody->addWidget(m_heroSubtitle);

    QVBoxLayout *aboutBody = nullptr;
    column->addWidget(card(QStringLiteral("关于"), &aboutBody));
    m_aboutText = plainLabel(QString());
    aboutBody->addWidget(m_aboutText);

    column->addWidget(card(QStringLiteral("项目动态"), &m_projects));
    column->addWidget(card(QStringLiteral("博客"), &m_blog));
    column->addWidget(card(QStringLiteral("论坛"), &m_forum));
    column->addStretch(1);
    m_scroll->setWidget(content);

    attachScroll(m_fields.scrollController);

    // The detail view of an opened article or project lies over the page.
    m_detail = new QFrame(this);
    m_detail->setObjectName(QStringLiteral("homeDetail"));
    m_detail->setAutoFillBackground(true);
    auto *detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(32, 24, 32, 96);
    detailLayout->setSpacing(12);
    auto *back = new QPushButton(QStringLiteral("返回"));
    back->setObjectName(QStringLiteral("homeDetailBack"));
    detailLayout->addWidget(back, 0, Qt::AlignLeft);
    m_detailTitle = plainLabel(QString(), 1.6, QFont::DemiBold);
    m_detailMeta = plainLabel(QString());
    m_detailMeta->setForegroundRole(QPalette::PlaceholderText);
    m_detailBody = plainLabel(QString());
    detailLayout->addWidget(m_detailTitle);
    detailLayout->addWidget(m_detailMeta);
    detailLayout->addWidget(m_detailBody);
    detailLayout->addStretch(1);
    m_detail->hide();
    connect(back, &QPushButton::clicked, this, &MyHomePage::closeDetail);

    if (const auto &snapshot = m_fields.preload) {
        m_startedFromPreload = true;
        showBase(snapshot->hero, snapshot->about, snapshot->projects.items);
        showBlog(snapshot->blogPosts.items);
        showForum(snapshot->forumThreads);
    } else {
        reloadAll();
    }
    applyLayout();
}

MyHomePage::~MyHomePage()
{
    attachScroll(nullptr);
}

void MyHomePage::attachScroll(ScrollController *controller)
{
    if (controller == m_attachedScroll)
        return;
    if (m_attachedScroll)
        m_attachedScroll->detach(m_scroll);
    m_attachedScroll = controller;
    if (controller)
        controller->attach(m_scroll);
}

void MyHomePage::setFields(Fields fields)
{
    const bool fallbackChanged = fields.allowLocalFallback != m_fields.allowLocalFallback;
    const bool serialChanged = fields.searchSerial != m_fields.searchSerial;
    attachScroll(fields.scrollController);
    m_fields = std::move(fields);
    applyLayout();
    if (fallbackChanged)
        reloadAll();
    // Before the first frame the pending check will see the latest request.
    if (serialChanged && m_firstFrameDone)
        handleOpenRequest();
}

bool MyHomePage::usesMobileLayout() const
{
    return m_fields.forceMobileHome || window()->width() < kMobileBreakpoint;
}

void MyHomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameDone)
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_firstFrameDone)
            return;
        m_firstFrameDone = true;
        handleOpenRequest();
    });
}

void MyHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    m_detail->setGeometry(rect());
    applyLayout();
}

void MyHomePage::applyLayout()
{
    const int limit = usesMobileLayout() ? QWIDGETSIZE_MAX
                      : m_fields.narrowDesktopContent ? kNarrowColumnWidth
                                                      : kDesktopColumnWidth;
    m_column->setMaximumWidth(limit);
}

void MyHomePage::reloadAll()
{
    const quint64 generation = ++m_loadGeneration;
    const bool allow = m_fields.allowLocalFallback;
    const QPointer<MyHomePage> self(this);
    runDetached(loadBase(self, generation, allow), QStringLiteral("MyHomePage.loadBase"));
    runDetached(loadBlog(self, generation, allow), QStringLiteral("MyHomePage.loadBlog"));
    runDetached(loadForum(self, generation, allow), QStringLiteral("MyHomePage.loadForum"));
}

QCoro::Task<> MyHomePage::loadBase(QPointer<MyHomePage> self, quint64 generation, bool allowLocalFallback)
{
    try {
        BaseContent base = co_await PubApiExecutor::runWithOptionalLocalFallback(
            [](ZeltoPubApi &api) -> QCoro::Task<BaseContent> {
                BaseContent c;
                c.hero = co_await api.getHero();
                c.about = co_await api.getAbout();
                c.projects = co_await api.listProjectUpdates(1, 6);
                co_return c;
            },
            allowLocalFallback);
        if (self && self->m_loadGeneration == generation)
            self->showBase(base.hero, base.about, base.projects.items);
    } catch (...) {
        if (self && self->m_loadGeneration == generation)
            self->showSectionFailure(self->m_projects);
    }
}

QCoro::Task<> MyHomePage::loadBlog(QPointer<MyHomePage> self, quint64 generation, bool allowLocalFallback)
{
    try {
        auto posts = co_await PubApiExecutor::runWithOptionalLocalFallback(
            [](ZeltoPubApi &api) { return api.listBlogPosts(1, 6); }, allowLocalFallback);
        if (self && self->m_loadGeneration == generation)
            self->showBlog(posts.items);
    } catch (...) {
        if (self && self->m_loadGeneration == generation)
            self->showSectionFailure(self->m_blog);
    }
}

QCoro::Task<> MyHomePage::loadForum(QPointer<MyHomePage> self, quint64 generation, bool allowLocalFallback)
{
    try {
        auto threads = co_await PubApiExecutor::runWithOptionalLocalFallback(
            [](ZeltoPubApi &api) { return api.listForumThreads(1, 6, QStringLiteral("latest_reply")); },
            allowLocalFallback);
        if (self && self->m_loadGeneration == generation)
            self->showForum(threads);
    } catch (...) {
        if (self && self->m_loadGeneration == generation)
            self->showSectionFailure(self->m_forum);
    }
}

void MyHomePage::showBase(const ZeltoHero &hero, const ZeltoAbout &about, const QList<ZeltoProjectUpdate> &projects)
{
    if (!trimText(hero.title).isEmpty())
        m_heroTitle->setText(hero.title);
    m_heroSubtitle->setText(hero.subtitle);
    m_aboutText->setText(about.mission);
    clearLayout(m_projects);
    for (const ZeltoProjectUpdate &project : projects) {
        auto *line = plainLabel(project.status.isEmpty() ? project.title
                                                         : project.title + QStringLiteral(" · ") + project.status);
        m_projects->addWidget(line);
    }
    if (projects.isEmpty())
        m_projects->addWidget(plainLabel(QStringLiteral("暂无项目动态")));
}

void MyHomePage::showBlog(const QList<ZeltoArticle> &posts)
{
    clearLayout(m_blog);
    for (const ZeltoArticle &post : posts)
        m_blog->addWidget(plainLabel(post.title));
    if (posts.isEmpty())
        m_blog->addWidget(plainLabel(QStringLiteral("暂无文章")));
}

void MyHomePage::showForum(const ZeltoForumThreadPage &threads)
{
    clearLayout(m_forum);
    for (const ZeltoForumThread &thread : threads.items)
        m_forum->addWidget(plainLabel(thread.title));
    if (threads.items.isEmpty())
        m_forum->addWidget(plainLabel(QStringLiteral("暂无帖子")));
}

void MyHomePage::showSectionFailure(QVBoxLayout *section)
{
    clearLayout(section);
    section->addWidget(new ErrorState([self = QPointer<MyHomePage>(this)] {
        if (self)
            self->reloadAll();
    }));
}

void MyHomePage::handleOpenRequest()
{
    if (m_handledSearchSerial == m_fields.searchSerial)
        return;
    m_handledSearchSerial = m_fields.searchSerial;
    const QString articleId = trimText(m_fields.articleId.value_or(QString()));
    const QString projectId = trimText(m_fields.projectId.value_or(QString()));
    if (articleId.isEmpty() && projectId.isEmpty())
        return;
    // After the current frame; the shell clears its pending ids before the
    // item is fetched, so a rebuild in between cannot take the request again.
    QTimer::singleShot(0, this, [this, articleId, projectId] {
        if (m_fields.onSearchOpenConsumed)
            m_fields.onSearchOpenConsumed();
        if (!articleId.isEmpty())
            openArticleById(articleId);
        else
            openProjectById(projectId);
    });
}

void MyHomePage::openArticleById(const QString &id)
{
    runDetached(fetchArticle(QPointer<MyHomePage>(this), id, m_fields.allowLocalFallback),
                QStringLiteral("MyHomePage.openArticleById"));
}

void MyHomePage::openProjectById(const QString &id)
{
    runDetached(fetchProject(QPointer<MyHomePage>(this), id, m_fields.allowLocalFallback),
                QStringLiteral("MyHomePage.openProjectById"));
}

QCoro::Task<> MyHomePage::fetchArticle(QPointer<MyHomePage> self, QString id, bool allowLocalFallback)
{
    try {
        // Built in statements of their own: GCC 12 copies the temporaries of
        // a co_await expression into the frame bitwise, which would share the
        // captured text without counting it.
        PubApiTask<ZeltoArticle> read = [id](ZeltoPubApi &api) { return api.getBlogPostById(id); };
        QCoro::Task<ZeltoArticle> pending = PubApiExecutor::runWithOptionalLocalFallback(std::move(read),
                                                                                         allowLocalFallback);
        ZeltoArticle article = co_await std::move(pending);
        if (self)
            self->showArticleDetail(article);
    } catch (...) {
        // An item that cannot be fetched opens nothing and reports nothing.
    }
}

QCoro::Task<> MyHomePage::fetchProject(QPointer<MyHomePage> self, QString id, bool allowLocalFallback)
{
    try {
        PubApiTask<ZeltoProjectUpdate> read = [id](ZeltoPubApi &api) { return api.getProjectById(id); };
        QCoro::Task<ZeltoProjectUpdate> pending = PubApiExecutor::runWithOptionalLocalFallback(std::move(read),
                                                                                               allowLocalFallback);
        ZeltoProjectUpdate project = co_await std::move(pending);
        if (self)
            self->showProjectDetail(project);
    } catch (...) {
    }
}

void MyHomePage::showArticleDetail(const ZeltoArticle &article)
{
    runDetached(recordVisit(HistoryKind::blog, article.title, article.author, article.id),
                QStringLiteral("MyHomePage.recordArticleVisit"));
    m_openProjectId.clear();
    m_openArticleId = article.id;
    showDetail(article.title, article.author, article.excerpt);
    emit articleOpened(article.id);
}

void MyHomePage::showProjectDetail(const ZeltoProjectUpdate &project)
{
    runDetached(recordVisit(HistoryKind::project, project.title, project.status, project.id),
                QStringLiteral("MyHomePage.recordProjectVisit"));
    m_openArticleId.clear();
    m_openProjectId = project.id;
    showDetail(project.title, project.status, project.summary);
    emit projectOpened(project.id);
}

void MyHomePage::showDetail(const QString &title, const QString &meta, const QString &body)
{
    m_detailTitle->setText(title);
    m_detailMeta->setText(meta);
    m_detailBody->setText(body);
    m_detail->setGeometry(rect());
    m_detail->show();
    m_detail->raise();
}

void MyHomePage::closeDetail()
{
    m_detail->hide();
    m_openArticleId.clear();
    m_openProjectId.clear();
}

} // namespace zl
