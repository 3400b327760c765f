#include "pages/profile/profile_page.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/profile/profile_page_state.h"
#include "widgets/common/page_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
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
    , m_state(new ProfilePageState(m_fields.initialAuth, m_fields.initialProfile, this))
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
    connect(close, &QPushButton::clicked, m_state, &ProfilePageState::closeSheet);
    connect(m_sheetList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { onSheetRowActivated(m_sheetList->row(item)); });

    connect(m_state, &ProfilePageState::changed, this, &ProfilePage::refresh);
    refresh();
    runDetached(m_state->start(), QStringLiteral("ProfilePage.start"));
}

const AuthState &ProfilePage::auth() const
{
    return m_state->auth();
}

const std::optional<ProfileAccountData> &ProfilePage::profile() const
{
    return m_state->profile();
}

void ProfilePage::setFields(Fields fields)
{
    m_fields = std::move(fields);
}

void ProfilePage::refresh()
{
    showIdentity();
    if (const auto &checkIn = m_state->checkIn())
        m_checkIn->setText(QStringLiteral("已签到 %1 天").arg(checkIn->totalDays()));
    showSheet();
}

void ProfilePage::showIdentity()
{
    const AuthState &auth = m_state->auth();
    const std::optional<ProfileAccountData> &profile = m_state->profile();
    if (!auth.isLoggedIn()) {
        m_name->setText(QStringLiteral("未登录"));
        m_account->clear();
        return;
    }
    QString name = profile ? trimText(profile->displayName) : QString();
    if (name.isEmpty())
        name = profile ? trimText(profile->username) : QString();
    if (name.isEmpty())
        name = trimText(auth.username.value_or(QString()));
    m_name->setText(name.isEmpty() ? QStringLiteral("已登录") : name);
    m_account->setText(profile ? profile->email : QString());
}

void ProfilePage::openHistory()
{
    runDetached(m_state->_openHistory(), QStringLiteral("ProfilePage.openHistory"));
}

void ProfilePage::openFavorites()
{
    runDetached(m_state->_openFavorites(), QStringLiteral("ProfilePage.openFavorites"));
}

bool ProfilePage::sheetOpen() const
{
    return m_state->sheet() != ProfilePageState::Sheet::none;
}

void ProfilePage::showSheet()
{
    if (m_state->sheet() == ProfilePageState::Sheet::none) {
        m_sheet->hide();
        return;
    }
    // The list is drawn once per opening; other changes keep its position.
    if (m_state->sheetGeneration() == m_drawnSheetGeneration)
        return;
    m_drawnSheetGeneration = m_state->sheetGeneration();

    QStringList rows;
    if (m_state->sheet() == ProfilePageState::Sheet::history) {
        for (const HistoryEntry &entry : m_state->historyEntries()) {
            const QString label = ProfilePageState::_historyLabel(entry.kind);
            rows.append(entry.title + QLatin1Char('\n')
                        + (entry.subtitle.isEmpty() ? label : label + QStringLiteral(" · ") + entry.subtitle));
        }
        m_sheetTitle->setText(QStringLiteral("历史记录"));
        m_sheetEmpty->setText(QStringLiteral("暂无历史记录"));
    } else {
        for (const BlogFavoriteEntry &entry : m_state->favoriteEntries())
            rows.append(entry.author.isEmpty() ? entry.title : entry.title + QLatin1Char('\n') + entry.author);
        m_sheetTitle->setText(QStringLiteral("我的收藏"));
        m_sheetEmpty->setText(QStringLiteral("暂无收藏的博客"));
    }
    m_sheetList->clear();
    m_sheetList->addItems(rows);
    m_sheetEmpty->setVisible(rows.isEmpty());
    m_sheetList->setVisible(!rows.isEmpty());
    m_sheet->setGeometry(rect());
    m_sheet->show();
    m_sheet->raise();
}

void ProfilePage::onSheetRowActivated(int row)
{
    // The list closes first; the shell may then replace this page.
    if (const std::optional<HistoryEntry> entry = m_state->chooseHistoryRow(row)) {
        if (m_fields.onOpenHistoryEntry)
            m_fields.onOpenHistoryEntry(*entry);
    } else if (const std::optional<QString> articleId = m_state->chooseFavoriteRow(row)) {
        if (m_fields.onOpenFavoriteArticle)
            m_fields.onOpenFavoriteArticle(*articleId);
    }
}

void ProfilePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_sheet->setGeometry(rect());
}

} // namespace zl
