#include "scoped_data_dir.h"
#include "test_support.h"

#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/core/profile_check_in_store.h"
#include "services/profile/profile_page_state.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::ScopedDataDir;

namespace {

using Sheet = ProfilePageState::Sheet;

AuthState signedIn(const QString &user)
{
    return AuthState{QStringLiteral("tok-") + user, user};
}

ZeltoArticle article(const QString &id, const QString &title)
{
    ZeltoArticle a;
    a.id = id;
    a.title = title;
    return a;
}

QStringList titles(const QList<HistoryEntry> &entries)
{
    QStringList out;
    for (const HistoryEntry &e : entries)
        out << e.title;
    return out;
}

} // namespace

class TestProfilePageState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedSignInReplacesTheHandedOne_data();
    void storedSignInReplacesTheHandedOne();
    void damagedFilesReadAsEmpty();
    void sheetsReadTheirStoreOnEachOpening();
    void chosenRowClosesTheSheet();

private:
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestProfilePageState::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
}

void TestProfilePageState::init()
{
    m_data = std::make_unique<ScopedDataDir>();
}

void TestProfilePageState::cleanup()
{
    m_data.reset();
}

void TestProfilePageState::storedSignInReplacesTheHandedOne_data()
{
    QTest::addColumn<std::optional<AuthState>>("handed");
    QTest::addColumn<std::optional<AuthState>>("stored");   // none: no file
    QTest::addColumn<bool>("signedInBefore");
    QTest::addColumn<QString>("userAfter");

    QTest::newRow("nothing handed, nothing stored") << std::optional<AuthState>() << std::optional<AuthState>()
                                                    << false << "";
    QTest::newRow("handed, signed out since") << std::optional(signedIn("bob")) << std::optional<AuthState>()
                                              << true << "";
    QTest::newRow("another user stored") << std::optional(signedIn("bob")) << std::optional(signedIn("alice"))
                                         << true << "alice";
}

void TestProfilePageState::storedSignInReplacesTheHandedOne()
{
    QFETCH(std::optional<AuthState>, handed);
    QFETCH(std::optional<AuthState>, stored);
    QFETCH(bool, signedInBefore);
    QFETCH(QString, userAfter);

    if (stored)
        QCoro::waitFor(AuthStore().save(*stored));
    QCoro::waitFor(ProfileCheckInStore().checkInToday());
    ProfileAccountData account;
    account.displayName = QStringLiteral("Bob");
    account.username = QStringLiteral("bob");
    ProfilePageState state(handed, account);
    QCOMPARE(state.auth().isLoggedIn(), signedInBefore);
    QVERIFY(!state.checkIn());
    QSignalSpy changed(&state, &ProfilePageState::changed);

    QCoro::waitFor(state.start());

    QCOMPARE(state.auth().isLoggedIn(), !userAfter.isEmpty());
    QCOMPARE(state.auth().username.value_or(QString()), userAfter);
    // The account handed over stays; the state does not fetch one.
    QCOMPARE(state.profile(), std::optional(account));
    QCOMPARE(state.checkIn()->totalDays(), 1);
    QCOMPARE(changed.size(), 2);
}

void TestProfilePageState::damagedFilesReadAsEmpty()
{
    QCoro::waitFor(HistoryStore().record(HistoryKind::blog, "T", "S", "t-1"));
    QCoro::waitFor(BlogFavoriteStore().toggle(article("a-1", "A")));
    for (const char *name : {"auth.json", "checkin.json", "history.json", "blog_favorites.json"}) {
        QFile file(m_data->filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{not json");
    }
    ProfilePageState state(signedIn("bob"), std::nullopt);

    QCoro::waitFor(state.start());
    QVERIFY(!state.auth().isLoggedIn());
    QCOMPARE(state.checkIn()->totalDays(), 0);

    QCoro::waitFor(state._openHistory());
    QCOMPARE(state.sheet(), Sheet::history);
    QVERIFY(state.historyEntries().isEmpty());
    QCoro::waitFor(state._openFavorites());
    QCOMPARE(state.sheet(), Sheet::favorites);
    QVERIFY(state.favoriteEntries().isEmpty());
}

void TestProfilePageState::sheetsReadTheirStoreOnEachOpening()
{
    const HistoryStore history;
    QCoro::waitFor(history.record(HistoryKind::blog, "第一", "", "t-1"));
    QCoro::waitFor(BlogFavoriteStore().toggle(article("a-1", "收藏")));
    ProfilePageState state(std::nullopt, std::nullopt);
    QCOMPARE(state.sheet(), Sheet::none);

    QCoro::waitFor(state._openHistory());
    const quint64 first = state.sheetGeneration();
    QCOMPARE(titles(state.historyEntries()), QStringList({"第一"}));

    QCoro::waitFor(history.record(HistoryKind::question, "第二", "Web", "t-2"));
    QCoro::waitFor(state._openHistory());
    QVERIFY(state.sheetGeneration() > first);
    QCOMPARE(titles(state.historyEntries()), QStringList({"第二", "第一"}));

    // One sheet at a time: the other one's rows go.
    QCoro::waitFor(state._openFavorites());
    QCOMPARE(state.sheet(), Sheet::favorites);
    QVERIFY(state.historyEntries().isEmpty());
    QCOMPARE(state.favoriteEntries().first().title, QStringLiteral("收藏"));

    QSignalSpy changed(&state, &ProfilePageState::changed);
    state.closeSheet();
    state.closeSheet();
    QCOMPARE(state.sheet(), Sheet::none);
    QCOMPARE(changed.size(), 1);
}

void TestProfilePageState::chosenRowClosesTheSheet()
{
    QCoro::waitFor(HistoryStore().record(HistoryKind::project, "动态一", "", "p-1"));
    QCoro::waitFor(BlogFavoriteStore().toggle(article(" a-1 ", "收藏")));
    ProfilePageState state(std::nullopt, std::nullopt);

    // Nothing is chosen from a closed sheet, from the other sheet or out of range.
    QVERIFY(!state.chooseHistoryRow(0));
    QCoro::waitFor(state._openHistory());
    QVERIFY(!state.chooseFavoriteRow(0));
    QVERIFY(!state.chooseHistoryRow(1));
    QVERIFY(!state.chooseHistoryRow(-1));
    QCOMPARE(state.sheet(), Sheet::history);

    const std::optional<HistoryEntry> entry = state.chooseHistoryRow(0);
    QVERIFY(entry);
    QCOMPARE(entry->targetId, QStringLiteral("p-1"));
    QCOMPARE(entry->kind, HistoryKind::project);
    QCOMPARE(state.sheet(), Sheet::none);

    QCoro::waitFor(state._openFavorites());
    // The saved id as stored.
    QCOMPARE(state.chooseFavoriteRow(0), std::optional<QString>(state.favoriteEntries().first().id));
    QCOMPARE(state.sheet(), Sheet::none);
}

ZLDK_TEST_GUILESS_MAIN(TestProfilePageState)
#include "test_profile_page_state.moc"
