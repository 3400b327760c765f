#include "services/profile/profile_page_state.h"

#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/core/profile_check_in_store.h"

#include <QPointer>

#include <utility>

namespace zl {

ProfilePageState::ProfilePageState(std::optional<AuthState> initialAuth,
                                   std::optional<ProfileAccountData> initialProfile, QObject *parent)
    : QObject(parent), m_auth(std::move(initialAuth).value_or(AuthState{})), m_profile(std::move(initialProfile))
{
}

QCoro::Task<> ProfilePageState::start()
{
    QCoro::Task<> checkIn = _loadCheckIn();
    QCoro::Task<> auth = _loadAuth();
    co_await std::move(checkIn);
    co_await std::move(auth);
}

QCoro::Task<> ProfilePageState::_loadCheckIn()
{
    QPointer<ProfilePageState> self(this);
    const ProfileCheckInStore checkIns;
    ProfileCheckInState state = co_await checkIns.load();
    if (!self)
        co_return;
    m_checkIn = std::move(state);
    emit changed();
}

QCoro::Task<> ProfilePageState::_loadAuth()
{
    QPointer<ProfilePageState> self(this);
    const AuthStore store;
    AuthState stored = co_await store.load();
    if (!self)
        co_return;
    m_auth = std::move(stored);
    emit changed();
}

QCoro::Task<> ProfilePageState::_openHistory()
{
    QPointer<ProfilePageState> self(this);
    const HistoryStore store;
    QList<HistoryEntry> entries = co_await store.load();
    if (!self)
        co_return;
    m_historyEntries = std::move(entries);
    m_favoriteEntries.clear();
    m_sheet = Sheet::history;
    ++m_sheetGeneration;
    emit changed();
}

QCoro::Task<> ProfilePageState::_openFavorites()
{
    QPointer<ProfilePageState> self(this);
    const BlogFavoriteStore store;
    QList<BlogFavoriteEntry> entries = co_await store.loadEntries();
    if (!self)
        co_return;
    m_favoriteEntries = std::move(entries);
    m_historyEntries.clear();
    m_sheet = Sheet::favorites;
    ++m_sheetGeneration;
    emit changed();
}

void ProfilePageState::closeSheet()
{
    if (m_sheet == Sheet::none)
        return;
    m_sheet = Sheet::none;
    emit changed();
}

std::optional<HistoryEntry> ProfilePageState::chooseHistoryRow(int row)
{
    if (m_sheet != Sheet::history || row < 0 || row >= m_historyEntries.size())
        return std::nullopt;
    HistoryEntry entry = m_historyEntries.at(row);
    closeSheet();
    return entry;
}

std::optional<QString> ProfilePageState::chooseFavoriteRow(int row)
{
    if (m_sheet != Sheet::favorites || row < 0 || row >= m_favoriteEntries.size())
        return std::nullopt;
    QString articleId = m_favoriteEntries.at(row).id;
    closeSheet();
    return articleId;
}

QString ProfilePageState::_historyLabel(HistoryKind kind)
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

} // namespace zl
