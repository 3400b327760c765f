#include "pages/profile/profile_page.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/core/profile_check_in_store.h"
#include "widgets/common/page_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace zl {

namespace {

using pages::plainLabel;

QFrame *card()
{
    return pages::surfaceCard(QStringLiteral("profileCard"));
}

} // namespace

ProfilePage::ProfilePage(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_auth(m_fields.initialAuth.value_or(AuthState{}))
    , m_profile(m_fields.initialProfile)
{
    setObjectName(QStringLiteral("page-profile"));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto *columnWidget = new QWidget;
    columnWidget->setMaximumWidth(720);
    row->addStretch(1);
    row->addWidget(columnWidget, 100);
    row->addStretch(1);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(16, 24, 16, 96);
    column->setSpacing(16);

    QFrame *header = card();
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 16, 20, 16);
    m_name = plainLabel(QString(), 1.5, QFont::DemiBold);
    m_account = plainLabel(QString());
    m_account->setForegroundRole(QPalette::PlaceholderText);
    m_checkIn = plainLabel(QString());
    headerLayout->addWidget(m_name);
    headerLayout->addWidget(m_account);
    headerLayout->addWidget(m_checkIn);
    column->addWidget(header);

    QFrame *menu = card();
    auto *menuLayout = new QVBoxLayout(menu);
    menuLayout->setContentsMargins(8, 8, 8, 8);
    menuLayout->setSpacing(0);
    const auto addEntry = [&](const QString &label, const QString &name, auto action) {
        auto *button = new QPushButton(label);
        button->setObjectName(name);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 12px;"));
        connect(button, &QPushButton::clicked, this, action);
        menuLayout->addWidget(button);
    };
    addEntry(QStringLiteral("历史记录"), QStringLiteral("profileHistory"), &ProfilePage::openHistory);
    addEntry(QStringLiteral("收藏"), QStringLiteral("profileFavorites"), &ProfilePage::openFavorites);
    addEntry(QStringLiteral("设置"), QStringLiteral("profileSettings"), [this] {
        if (m_fields.onOpenSettings)
            m_fields.onOpenSettings();
    });
    column->addWidget(menu);
    column->addStretch(1);
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The history and favourites lists lie over the page while open.
    m_sheet = new QFrame(this);
    m_sheet->setObjectName(QStringLiteral("profileSheet"));
    m_sheet->setAutoFillBackground(true);
    auto *sheetLayout = new QVBoxLayout(m_sheet);
    sheetLayout->setContentsMargins(24, 20, 24, 96);
    auto *sheetHeader = new QHBoxLayout;
    m_sheetTitle = plainLabel(QString(), 1.3, QFont::DemiBold);
    auto *close = new QPushButton(QStringLiteral("关闭"));
    sheetHeader->addWidget(m_sheetTitle, 1);
    sheetHeader->addWidget(close);
    sheetLayout->addLayout(sheetHeader);
    m_sheetEmpty = plainLabel(QString());
    m_sheetEmpty->setAlignment(Qt::AlignCenter);
    sheetLayout->addWidget(m_sheetEmpty, 1);
    m_sheetList = new QListWidget;
    m_sheetList->setFrameShape(QFrame::NoFrame);
    sheetLayout->addWidget(m_sheetList, 1);
    m_sheet->hide();
    connect(close, &QPushButton::clicked, this, &ProfilePage::closeSheet);
    connect(m_sheetList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { onSheetRowActivated(m_sheetList->row(item)); });

    showIdentity();

    const QPointer<ProfilePage> self(this);
    runDetached(loadCheckIn(self), QStringLiteral("ProfilePage.loadCheckIn"));
    runDetached(loadStoredAuth(self), QStringLiteral("ProfilePage.loadStoredAuth"));
}

QCoro::Task<> ProfilePage::loadCheckIn(QPointer<ProfilePage> self)
{
    const ProfileCheckInStore checkIns;
    const ProfileCheckInState state = co_await checkIns.load();
    if (self)
        self->m_checkIn->setText(QStringLiteral("已签到 %1 天").arg(state.totalDays()));
}

QCoro::Task<> ProfilePage::loadStoredAuth(QPointer<ProfilePage> self)
{
    const AuthStore store;
    const AuthState stored = co_await store.load();
    if (!self)
        co_return;
    self->m_auth = stored;
    self->showIdentity();
}

void ProfilePage::setFields(Fields fields)
{
    m_fields = std::move(fields);
}

void ProfilePage::showIdentity()
{
    if (!m_auth.isLoggedIn()) {
        m_name->setText(QStringLiteral("未登录"));
        m_account->clear();
        return;
    }
    QString name = m_profile ? trimText(m_profile->displayName) : QString();
    if (name.isEmpty())
        name = m_profile ? trimText(m_profile->username) : QString();
    if (name.isEmpty())
        name = trimText(m_auth.username.value_or(QString()));
    m_name->setText(name.isEmpty() ? QStringLiteral("已登录") : name);
    m_account->setText(m_profile ? m_profile->email : QString());
}

void ProfilePage::openHistory()
{
    runDetached(loadHistory(QPointer<ProfilePage>(this)), QStringLiteral("ProfilePage.openHistory"));
}

void ProfilePage::openFavorites()
{
    runDetached(loadFavorites(QPointer<ProfilePage>(this)), QStringLiteral("ProfilePage.openFavorites"));
}

QCoro::Task<> ProfilePage::loadHistory(QPointer<ProfilePage> self)
{
    const HistoryStore store;
    const QList<HistoryEntry> entries = co_await store.load();
    if (self)
        self->showHistorySheet(entries);
}

QCoro::Task<> ProfilePage::loadFavorites(QPointer<ProfilePage> self)
{
    const BlogFavoriteStore store;
    const QList<BlogFavoriteEntry> entries = co_await store.loadEntries();
    if (self)
        self->showFavoritesSheet(entries);
}

bool ProfilePage::sheetOpen() const
{
    return m_sheetKind != SheetKind::none;
}

QString ProfilePage::historyLabel(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::blog:
        return QStringLiteral("博客");
    case HistoryKind::project:
        return QStringLiteral("动态");
    case HistoryKind::chat:
        return QStringLiteral("对话");
    case HistoryKind::questionBank:
        return QStringLiteral("题库");
    case HistoryKind::question:
        return QStringLiteral("题目");
    }
    return QString();
}

void ProfilePage::showHistorySheet(const QList<HistoryEntry> &entries)
{
    QStringList rows;
    for (const HistoryEntry &entry : entries) {
        const QString label = historyLabel(entry.kind);
        rows.append(entry.title + QLatin1Char('\n')
                    + (entry.subtitle.isEmpty() ? label : label + QStringLiteral(" · ") + entry.subtitle));
    }
    m_historyRows = entries;
    m_favoriteRows.clear();
    m_sheetKind = SheetKind::history;
    showSheet(QStringLiteral("历史记录"), QStringLiteral("暂无历史记录"), rows);
}

void ProfilePage::showFavoritesSheet(const QList<BlogFavoriteEntry> &entries)
{
    QStringList rows;
    for (const BlogFavoriteEntry &entry : entries)
        rows.append(entry.author.isEmpty() ? entry.title : entry.title + QLatin1Char('\n') + entry.author);
    m_favoriteRows = entries;
    m_historyRows.clear();
    m_sheetKind = SheetKind::favorites;
    showSheet(QStringLiteral("我的收藏"), QStringLiteral("暂无收藏的博客"), rows);
}

void ProfilePage::showSheet(const QString &title, const QString &emptyText, const QStringList &rows)
{
    m_sheetTitle->setText(title);
    m_sheetEmpty->setText(emptyText);
    m_sheetList->clear();
    m_sheetList->addItems(rows);
    m_sheetEmpty->setVisible(rows.isEmpty());
    m_sheetList->setVisible(!rows.isEmpty());
    m_sheet->setGeometry(rect());
    m_sheet->show();
    m_sheet->raise();
}

void ProfilePage::closeSheet()
{
    m_sheet->hide();
    m_sheetKind = SheetKind::none;
}

void ProfilePage::onSheetRowActivated(int row)
{
    // The list closes first; the shell may then replace this page.
    if (m_sheetKind == SheetKind::history && row >= 0 && row < m_historyRows.size()) {
        const HistoryEntry entry = m_historyRows.at(row);
        closeSheet();
        if (m_fields.onOpenHistoryEntry)
            m_fields.onOpenHistoryEntry(entry);
    } else if (m_sheetKind == SheetKind::favorites && row >= 0 && row < m_favoriteRows.size()) {
        const QString articleId = m_favoriteRows.at(row).id;
        closeSheet();
        if (m_fields.onOpenFavoriteArticle)
            m_fields.onOpenFavoriteArticle(articleId);
    }
}

void ProfilePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_sheet->setGeometry(rect());
}

} // namespace zl
