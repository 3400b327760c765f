#include "pages/community/home/home_page.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/community/my_home_page_state.h"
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

    m_state = new MyHomePageState(m_fields.allowLocalFallback, m_fields.preload, this);
    connect(m_state, &MyHomePageState::changed, this, &MyHomePage::refresh);
    connect(m_state, &MyHomePageState::articleOpened, this, &MyHomePage::articleOpened);
    connect(m_state, &MyHomePageState::projectOpened, this, &MyHomePage::projectOpened);
    connect(back, &QPushButton::clicked, m_state, &MyHomePageState::closeDetail);
    runDetached(m_state->start(), QStringLiteral("MyHomePage.start"));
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
    const bool serialChanged = fields.searchSerial != m_fields.searchSerial;
    attachScroll(fields.scrollController);
    m_fields = std::move(fields);
    applyLayout();
    runDetached(m_state->updateConfig(m_fields.allowLocalFallback), QStringLiteral("MyHomePage.updateConfig"));
    // Before the first frame the pending check will see the latest request.
    if (serialChanged && m_firstFrameDone)
        handleOpenRequest();
}

bool MyHomePage::startedFromPreload() const
{
    return m_state->startedFromPreload();
}

QString MyHomePage::openArticleId() const
{
    return m_state->openArticle() ? m_state->openArticle()->id : QString();
}

QString MyHomePage::openProjectId() const
{
    return m_state->openProject() ? m_state->openProject()->id : QString();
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

void MyHomePage::retry()
{
    runDetached(m_state->reloadAll(), QStringLiteral("MyHomePage.reloadAll"));
}

void MyHomePage::refresh()
{
    const MyHomePageState &state = *m_state;
    std::optional<QStringList> projects;
    if (const auto &base = state.base()) {
        // A blank title keeps the one shown before.
        if (!trimText(base->hero.title).isEmpty())
            m_heroTitle->setText(base->hero.title);
        m_heroSubtitle->setText(base->hero.subtitle);
        m_aboutText->setText(base->about.mission);
        projects.emplace();
        for (const ZeltoProjectUpdate &project : base->projects.items)
            projects->append(project.status.isEmpty() ? project.title
                                                      : project.title + QStringLiteral(" · ") + project.status);
    }
    std::optional<QStringList> posts;
    if (const auto &blog = state.blog()) {
        posts.emplace();
        for (const ZeltoArticle &post : blog->posts.items)
            posts->append(post.title);
    }
    std::optional<QStringList> threads;
    if (const auto &forum = state.forum()) {
        threads.emplace();
        for (const ZeltoForumThread &thread : forum->threads.items)
            threads->append(thread.title);
    }
    showSection(m_projects, state.baseFailed(), projects, QStringLiteral("暂无项目动态"));
    showSection(m_blog, state.blogFailed(), posts, QStringLiteral("暂无文章"));
    showSection(m_forum, state.forumFailed(), threads, QStringLiteral("暂无帖子"));
    showDetail();
}

// A failed load shows the retry in the section; before the first data the
// section stays as it is.
void MyHomePage::showSection(QVBoxLayout *section, bool failed, const std::optional<QStringList> &lines,
                             const QString &emptyText)
{
    if (!failed && !lines)
        return;
    clearLayout(section);
    if (failed) {
        section->addWidget(new ErrorState([self = QPointer<MyHomePage>(this)] {
            if (self)
                self->retry();
        }));
        return;
    }
    for (const QString &line : *lines)
        section->addWidget(plainLabel(line));
    if (lines->isEmpty())
        section->addWidget(plainLabel(emptyText));
}

void MyHomePage::handleOpenRequest()
{
    const std::optional<MyHomePageState::OpenRequest> request =
        m_state->takeOpenRequest(m_fields.searchSerial, m_fields.articleId, m_fields.projectId);
    if (!request)
        return;
    // After the current frame; the shell clears its pending ids before the
    // item is fetched, so a rebuild in between cannot take the request again.
    QTimer::singleShot(0, this, [this, request = *request] {
        if (m_fields.onSearchOpenConsumed)
            m_fields.onSearchOpenConsumed();
        runDetached(m_state->open(request), QStringLiteral("MyHomePage.open"));
    });
}

void MyHomePage::showDetail()
{
    QString title;
    QString meta;
    QString body;
    if (const auto &article = m_state->openArticle()) {
        title = article->title;
        meta = article->author;
        body = article->excerpt;
    } else if (const auto &project = m_state->openProject()) {
        title = project->title;
        meta = project->status;
        body = project->summary;
    } else {
        m_detail->hide();
        return;
    }
    m_detailTitle->setText(title);
    m_detailMeta->setText(meta);
    m_detailBody->setText(body);
    m_detail->setGeometry(rect());
    m_detail->show();
    m_detail->raise();
}

} // namespace zl
