/*
 * Runs the configuration, sign-in, history, favourites and check-in stores against JSON files on
 * disk, and the in-memory error log beside them. Before each test, init() makes a fresh temporary
 * folder and points the environment variables into it, so files left by one test cannot reach the
 * next. A typical test writes raw bytes, runs a store's coroutine to its end with QCoro::waitFor,
 * then checks both the returned value and the bytes left on disk. Functions ending in _data fill
 * the table whose rows are fed one by one to the test of the same name. SignInScope,
 * ErrorLogService and the Qt message handler are shared by the whole process, so a test that uses
 * them has to start from a known state or put it back.
 */
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/timestamps.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/error_log_service.h"
#include "services/core/history_store.h"
#include "services/core/profile_check_in_store.h"
#include "services/core/sign_in_scope.h"
#include "test_support.h"

#include <vector>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QThread>

#include <ctime>
#include <memory>

using namespace zl;

// Test data columns store their values by meta type, which is how an AppConfig can sit in a table
// row. The macro specialises a Qt template and so has to stand outside the unnamed namespace, with
// the qualified type name.
Q_DECLARE_METATYPE(zl::AppConfig)
Q_DECLARE_METATYPE(zl::HistoryKind)

namespace {

// Creates missing parent folders first, because QFile does not, and replaces the former content. A
// file that cannot be opened is skipped without a message; the test then notices through its own
// checks.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests that care about the
// difference ask QFileInfo::exists() instead.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

Json readJson(const QString &path)
{
    return json::parse(readBytes(path));
}

// Keys come in iteration order. The lists they are compared with are not alphabetical, so such a
// comparison fixes the order of keys in the file as well as their names.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Fills contentMd too, although favorites must not store it: the key list checked in
// favoriteToggle() has no entry for it.
ZeltoArticle article(const QString &id, const QString &title = QStringLiteral("标题"))
{
    ZeltoArticle a;
    a.id = id;
    a.title = title;
    a.excerpt = QStringLiteral("摘要");
    a.contentMd = QStringLiteral("# not kept");
    a.author = QStringLiteral("作者");
    a.topicId = QStringLiteral("web");
    a.coverImage = QStringLiteral("https://img/c.png");
    a.readTimeMin = 7;
    a.link = QStringLiteral("https://blog/a");
    return a;
}

// QCoro::waitFor never returns when the task fails; this one hands the failure back.
struct Outcome {
    // Null when the task ended without throwing.
    std::exception_ptr failure;
};

// Wraps the task in a second coroutine that catches whatever it throws, so the coroutine given to
// waitFor() ends normally in both cases. The failure then travels as an ordinary result.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    // The task is passed as a parameter and not captured, so the coroutine's own frame owns it
    // while it is suspended.
    auto catching = [](QCoro::Task<T> t) -> QCoro::Task<Outcome> {
        try {
            co_await std::move(t);
        } catch (...) {
            // current_exception() keeps the exception object alive after the catch block ends, so
            // the caller can rethrow it later.
            co_return Outcome{std::current_exception()};
        }
        co_return Outcome{};
    };
    return QCoro::waitFor(catching(std::move(task))).failure;
}

// Rethrows the stored exception so that the catch clauses can sort it by type. Classes derived
// from E match as well; no failure at all and a failure of another type both give false.
template <typename E>
bool failsWith(const std::exception_ptr &error)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so the case of no failure has to
        // be stepped over.
        if (error)
            std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
    }
    return false;
}

// Collects the type of each message that reaches earlierHandler(). Nothing empties it, so
// errorLogChannels() can count from zero as long as it runs once per process.
QList<QtMsgType> g_earlierHandlerSaw;
void earlierHandler(QtMsgType type, const QMessageLogContext &, const QString &)
{
    g_earlierHandlerSaw << type;
}

// A message is dropped from the log when it holds both this file name and the sentence below.
// errorLogChannels() also sends each one alone, and those two must be kept.
const char kKeyboardFile[] = "raw_keyboard.cpp";
const char kKeyboardSentence[] = "Attempted to send a key down event when no keys are in keysPressed";

} // namespace

// Qt Test finds the private slots through the meta-object. It calls initTestCase() once, and
// init() again before each test function and each row of a data table.
class StoresTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    // init() sets these two paths but does not create the folders, so a test starts with no store
    // files at all until it or a store writes one.
    QString m_data;
    QString m_home;
    // The handler that was active before errorLogChannels() put its own in place, kept so that it
    // can be restored.
    QtMessageHandler m_testHandler = nullptr;

    QString dataFile(const QString &name) const { return m_data + "/" + name; }
    // Follows m_home, so it matches what the store looks up only while HOME has the value set by
    // init().
    QString legacyConfig() const { return m_home + "/.config/zldk/config.json"; }

private slots:
    void initTestCase()
    {
        // Eight hours east of UTC, so local dates differ from UTC ones.
        qputenv("TZ", "ZLT-8");
        // POSIX counts the offset westwards, so -8 in TZ means UTC+8. The C library may have read
        // the zone already; tzset() makes it read the variable again.
        tzset();
    }

    void init()
    {
        // Assigning a new folder destroys the previous QTemporaryDir, which deletes that test's
        // files.
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_data = m_tmp->path() + "/data";
        m_home = m_tmp->path() + "/home";
        qputenv("ZLDK_DATA_DIR", m_data.toUtf8());
        qputenv("HOME", m_home.toUtf8());
        // Single tests set these two variables: configLegacyHomeChoice() the first,
        // authSealedWithAnotherKey() the second. Left in place they would change where later tests
        // look for the legacy file and the key.
        qunsetenv("USERPROFILE");
        qunsetenv("ZLDK_KEY_DIR");
        // The log is one instance for the whole process, and the log tests compare exact entry
        // counts, so leftovers have to go.
        ErrorLogService::instance().clear();
    }

    // ---- configuration -------------------------------------------------

    void configWithoutFiles()
    {
        // With neither a per-user nor a legacy file, load() gives the defaults and does not write
        // them out.
        const AppConfig c = QCoro::waitFor(AppConfigStore().load());
        QVERIFY(c == AppConfig{});
        // The two defaults are spelled out here because a comparison with AppConfig{} would still
        // pass if the defaults themselves were changed.
        QVERIFY(c.disableLoadFailureUseLocal);
        QCOMPARE(c.themeMode, QStringLiteral("system"));
        QVERIFY(!QFileInfo::exists(dataFile("config.json")));
    }

    // A null counts as an absent key. Beyond that the fields differ: an unusable theme_mode falls
    // back to its default, while a wrong type in the other fields tried here is an error for the
    // whole object.
    void configFromJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<AppConfig>("expected");
        QTest::newRow("empty") << QByteArray("{}") << false << AppConfig{};
        QTest::newRow("nulls") << QByteArray(R"({"force_mobile_home":null,"theme_mode":null,"default_launch_page":null})")
                               << false << AppConfig{};
        QTest::newRow("theme trimmed") << QByteArray(R"({"theme_mode":" dark\u3000"})") << false
                                       << AppConfig{.themeMode = "dark"};
        // Theme names are matched with their case, so "Dark" is unknown and the default stays.
        QTest::newRow("theme case") << QByteArray(R"({"theme_mode":"Dark"})") << false << AppConfig{};
        QTest::newRow("theme number") << QByteArray(R"({"theme_mode":3})") << false << AppConfig{};
        // True is translated into the frame mode "fixed_1920x1080"; false leaves the default mode.
        // When desktop_test_frame_mode is present as well, its value is the one used.
        QTest::newRow("16:9 true") << QByteArray(R"({"force_desktop_aspect_16_9":true})") << false
                                   << AppConfig{.desktopTestFrameMode = "fixed_1920x1080"};
        QTest::newRow("16:9 false") << QByteArray(R"({"force_desktop_aspect_16_9":false})") << false << AppConfig{};
        QTest::newRow("frame mode wins over 16:9")
            << QByteArray(R"({"desktop_test_frame_mode":"ratio_21_9","force_desktop_aspect_16_9":true})") << false
            << AppConfig{.desktopTestFrameMode = "ratio_21_9"};
        // No trimming and no check against known values here, unlike theme_mode: " chat " keeps
        // its blanks and "weird" is accepted.
        QTest::newRow("texts kept as is")
            << QByteArray(R"({"default_launch_page":" chat ","desktop_test_frame_mode":"weird"})") << false
            << AppConfig{.desktopTestFrameMode = "weird", .defaultLaunchPage = " chat "};
        // U+FEFF is not a space to QChar::isSpace(), so QString::trimmed() would leave it at the
        // end. The expected URL requires a wider notion of blank.
        QTest::newRow("url trimmed") << QByteArray("{\"competition_special_url\":\"  https://c.example/x \\ufeff\"}")
                                     << false << AppConfig{.competitionSpecialUrl = "https://c.example/x"};
        QTest::newRow("unknown keys") << QByteArray(R"({"x":[1],"global_demo_mode":true})") << false
                                      << AppConfig{.globalDemoMode = true};
        // Nothing is converted between types: the text "true" is not taken for a bool, nor a
        // number for a text.
        QTest::newRow("string for bool") << QByteArray(R"({"global_demo_mode":"true"})") << true << AppConfig{};
        QTest::newRow("number for text") << QByteArray(R"({"default_launch_page":1})") << true << AppConfig{};
        QTest::newRow("16:9 string") << QByteArray(R"({"force_desktop_aspect_16_9":"yes"})") << true << AppConfig{};
    }
    void configFromJson()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fails);
        QFETCH(AppConfig, expected);
        const Json j = json::parse(text);
        // For these rows the expected column is only a filler, so the test leaves before comparing
        // it.
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, AppConfig::fromJson(j));
            return;
        }
        QVERIFY(AppConfig::fromJson(j) == expected);
    }

    // What the per-user file holds decides whether the legacy copy is looked at.
    void configPerUserVersusLegacy_data()
    {
        QTest::addColumn<QByteArray>("perUser");
        QTest::addColumn<bool>("legacyMoved");
        QTest::addColumn<AppConfig>("expected");
        const AppConfig fromLegacy{.globalDemoMode = true};
        // An empty array in this column stands for no file at all, since the test writes the
        // per-user file only when there are bytes to write.
        QTest::newRow("missing") << QByteArray() << true << fromLegacy;
        // Valid JSON that holds no settings object, [] or null, is treated like a missing file and
        // gives way to the legacy copy. An empty object does count as a configuration and keeps
        // the legacy copy out.
        QTest::newRow("empty array") << QByteArray("[]") << true << fromLegacy;
        QTest::newRow("null") << QByteArray("null") << true << fromLegacy;
        QTest::newRow("empty object") << QByteArray("{}") << false << AppConfig{};
        QTest::newRow("valid") << QByteArray(R"({"force_mobile_home":true})") << false
                               << AppConfig{.forceMobileHome = true};
        // One bad field discards the whole file: force_mobile_home is valid and true, yet the
        // result is the plain defaults. The legacy copy is still not consulted, because a per-user
        // file exists.
        QTest::newRow("one wrong type") << QByteArray(R"({"force_mobile_home":true,"global_demo_mode":"x"})")
                                        << false << AppConfig{};
        QTest::newRow("invalid json") << QByteArray("{\"a\":") << false << AppConfig{};
        // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it, so the text cannot
        // be decoded.
        QTest::newRow("invalid utf-8") << QByteArray("{\"theme_mode\":\"\xc3\"}") << false << AppConfig{};
    }
    void configPerUserVersusLegacy()
    {
        QFETCH(QByteArray, perUser);
        QFETCH(bool, legacyMoved);
        QFETCH(AppConfig, expected);
        const QByteArray legacyText = R"({"global_demo_mode":true})";
        writeBytes(legacyConfig(), legacyText);
        if (!perUser.isEmpty())
            writeBytes(dataFile("config.json"), perUser);

        QVERIFY(QCoro::waitFor(AppConfigStore().load()) == expected);
        // The legacy file is moved, not copied: once its content has been taken over it must be
        // gone, and in the other rows it must still be there.
        QCOMPARE(QFileInfo::exists(legacyConfig()), !legacyMoved);
        // After a move the new file has to hold the same settings. Otherwise the per-user file
        // must be unchanged byte for byte, even when it is damaged, so that loading never destroys
        // what a user might still repair.
        if (legacyMoved)
            QVERIFY(AppConfig::fromJson(readJson(dataFile("config.json"))) == expected);
        else
            QCOMPARE(readBytes(dataFile("config.json")), perUser);
    }

    // The legacy value is translated during the move, so the new file carries
    // desktop_test_frame_mode and no longer has force_desktop_aspect_16_9. The list below also
    // shows that the move writes out keys the legacy file never had.
    void configLegacy16by9Migration()
    {
        writeBytes(legacyConfig(), R"({"force_desktop_aspect_16_9": true})");
        const AppConfig c = QCoro::waitFor(AppConfigStore().load());
        QCOMPARE(c.desktopTestFrameMode, QStringLiteral("fixed_1920x1080"));
        QVERIFY(!QFileInfo::exists(legacyConfig()));
        const Json written = readJson(dataFile("config.json"));
        QCOMPARE(keysOf(written),
                 (QStringList{"force_mobile_question_bank", "force_mobile_home", "disable_load_failure_use_local",
                              "enable_error_log_entry", "narrow_desktop_content", "desktop_test_frame_mode",
                              "default_launch_page", "theme_mode", "first_launch_auth_intro_done",
                              "auto_publish_public_writeup", "competition_special_url", "global_demo_mode"}));
        QCOMPARE(written["desktop_test_frame_mode"].get<std::string>(), std::string("fixed_1920x1080"));
        // The next load reads the new file.
        QVERIFY(QCoro::waitFor(AppConfigStore().load()) == c);
    }

    // The legacy folder is looked for under HOME, then USERPROFILE, then the current folder. The
    // last applies when neither variable is set.
    void configLegacyHomeChoice_data()
    {
        QTest::addColumn<bool>("homeSet");
        QTest::addColumn<bool>("profileSet");
        QTest::addColumn<QString>("where");   // folder that holds .config/zldk
        QTest::newRow("HOME first") << true << true << "home";
        QTest::newRow("USERPROFILE") << false << true << "profile";
        QTest::newRow("current folder") << false << false << "cwd";
    }
    // Each of the three candidate folders gets a legacy file whose URL is the folder's own name,
    // so the loaded value tells which copy was read. For the first row, "home" comes back although
    // "profile" has a file too.
    void configLegacyHomeChoice()
    {
        QFETCH(bool, homeSet);
        QFETCH(bool, profileSet);
        QFETCH(QString, where);
        const QString root = m_tmp->path();
        for (const QString &d : {QStringLiteral("home"), QStringLiteral("profile"), QStringLiteral("cwd")})
            writeBytes(root + "/" + d + "/.config/zldk/config.json",
                       QStringLiteral(R"({"competition_special_url":"%1"})").arg(d).toUtf8());
        if (homeSet)
            qputenv("HOME", QByteArray(root.toUtf8() + "/home"));
        else
            qunsetenv("HOME");
        // No else branch is needed, as init() has already unset USERPROFILE.
        if (profileSet)
            qputenv("USERPROFILE", QByteArray(root.toUtf8() + "/profile"));
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(root + "/cwd");

        const AppConfig c = QCoro::waitFor(AppConfigStore().load());
        // The working folder is put back before the checks, because a failing check returns at
        // once and would leave the process inside a folder that the next init() deletes.
        QDir::setCurrent(oldCwd);
        qputenv("HOME", m_home.toUtf8());
        QCOMPARE(c.competitionSpecialUrl, where);
        QVERIFY(!QFileInfo::exists(root + "/" + where + "/.config/zldk/config.json"));
    }

    // The flag disableLoadFailureUseLocal is saved as false because its default is true: if save()
    // or load() forgot it, the default would come back and the comparison would fail.
    void configSaveLoadRoundTrip()
    {
        const AppConfig c{.forceMobileQuestionBank = true,
                          .forceMobileHome = true,
                          .disableLoadFailureUseLocal = false,
                          .enableErrorLogEntry = true,
                          .narrowDesktopContent = true,
                          .desktopTestFrameMode = "ratio_16_10",
                          .defaultLaunchPage = "profile",
                          .themeMode = "light",
                          .firstLaunchAuthIntroDone = true,
                          .autoPublishPublicWriteup = true,
                          .competitionSpecialUrl = "https://比赛.example/页",
                          .globalDemoMode = true};
        QCoro::waitFor(AppConfigStore().save(c));
        QVERIFY(QCoro::waitFor(AppConfigStore().load()) == c);
        QVERIFY(readBytes(dataFile("config.json")).contains("\"https://比赛.example/页\""));

        // The argument sets firstLaunchAuthIntroDone. Switching it off and on again must give back
        // an equal object, which shows that copyWith() carries the other fields over.
        const AppConfig flipped = c.copyWith(false);
        QVERIFY(!flipped.firstLaunchAuthIntroDone);
        QVERIFY(flipped.copyWith(true) == c);
    }

    // A regular file stands where a parent folder would be needed, so creating the data folder
    // fails whatever rights the user running the test has.
    void configSaveFailureReachesCaller()
    {
        writeBytes(m_tmp->path() + "/blocker", "file");
        qputenv("ZLDK_DATA_DIR", QByteArray(m_tmp->path().toUtf8() + "/blocker/data"));
        QVERIFY(failsWith<PlainError>(failureOf(AppConfigStore().save(AppConfig{}))));
        // The legacy copy stays where it is when the move fails.
        writeBytes(legacyConfig(), R"({"global_demo_mode":true})");
        // Here load() does not pass the write failure on, and it returns the defaults instead of
        // the legacy values it could not move.
        QVERIFY(QCoro::waitFor(AppConfigStore().load()) == AppConfig{});
        QVERIFY(QFileInfo::exists(legacyConfig()));
    }

    // ---- sign-in -------------------------------------------------------

    void authSealedRoundTrip()
    {
        QVERIFY(!QCoro::waitFor(AuthStore().load()).isLoggedIn());
        // The blanks around the token are deliberate: they must survive sealing and reading
        // unchanged, since the loaded state is compared as a whole.
        const AuthState s{.token = QStringLiteral(" tok-Secret-123 "), .username = QStringLiteral("张三")};
        QCoro::waitFor(AuthStore().save(s));
        QVERIFY(QCoro::waitFor(AuthStore().load()) == s);

        // On disk the token appears only as the string token_sealed_v1, neither as readable text
        // nor under the key "token". The username stays readable.
        const QByteArray raw = readBytes(dataFile("auth.json"));
        QVERIFY(!raw.contains("tok-Secret-123"));
        const Json j = json::parse(raw);
        QVERIFY(!j.contains("token"));
        QCOMPARE(j["username"].get<std::string>(), std::string("张三"));
        QVERIFY(j["token_sealed_v1"].is_string());

        // Saving a state without a token has to drop the sealed field. If the old one stayed, the
        // next load() would sign the former user in again.
        QCoro::waitFor(AuthStore().save(AuthState{.username = QStringLiteral("u")}));
        QVERIFY(!json::parse(readBytes(dataFile("auth.json"))).contains("token_sealed_v1"));
        QVERIFY(QCoro::waitFor(AuthStore().load()) == AuthState{.username = QStringLiteral("u")});
    }

    // A token stored as plain text is still accepted, blanks included, but the same load() seals
    // it and rewrites the file. The plain text is gone from auth.json before any later save().
    void authPlainLegacyRewrittenAtOnce()
    {
        writeBytes(dataFile("auth.json"), R"({"token": "  plain-tok  ", "username": "li"})");
        const AuthState s = QCoro::waitFor(AuthStore().load());
        QCOMPARE(s.token, std::optional<QString>("  plain-tok  "));
        QCOMPARE(s.username, std::optional<QString>("li"));
        QVERIFY(s.isLoggedIn());

        const QByteArray raw = readBytes(dataFile("auth.json"));
        QVERIFY(!raw.contains("plain-tok"));
        QVERIFY(!json::parse(raw).contains("token"));
        QVERIFY(QCoro::waitFor(AuthStore().load()) == s);
    }

    // Seals a token with one key, switches to a second key folder, then puts the first file back,
    // so the store has a working key that does not fit the file.
    void authSealedWithAnotherKey()
    {
        QCoro::waitFor(AuthStore().save(AuthState{.token = QStringLiteral("t1"), .username = QStringLiteral("u")}));
        const QByteArray before = readBytes(dataFile("auth.json"));
        qputenv("ZLDK_KEY_DIR", QByteArray(m_tmp->path().toUtf8() + "/other-keys"));
        QCoro::waitFor(AuthStore().save(AuthState{.token = QStringLiteral("t2")}));   // makes the other key
        writeBytes(dataFile("auth.json"), before);

        const AuthState s = QCoro::waitFor(AuthStore().load());
        // The username could be read without a key, yet it is dropped too: a token that cannot be
        // opened makes the whole state signed out.
        QVERIFY(s == AuthState{});
        // Keeping the bytes means the sign-in can still be opened if the first key is in use
        // again.
        QCOMPARE(readBytes(dataFile("auth.json")), before);   // left as it is
    }

    // Each row must read as signed out and leave the file alone. That includes the row with a good
    // plain token and a numeric username, where neither the token is used nor the file rewritten
    // in sealed form.
    void authDamagedReadsSignedOut_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("token number") << QByteArray(R"({"token":5,"username":"u"})");
        QTest::newRow("username number") << QByteArray(R"({"token":"t","username":5})");
        QTest::newRow("array") << QByteArray(R"([{"token":"t"}])");
        QTest::newRow("invalid json") << QByteArray(R"({"token":"t")");
        QTest::newRow("sealed not base64") << QByteArray(R"({"token_sealed_v1":"***"})");
        QTest::newRow("sealed garbage") << QByteArray(R"({"token_sealed_v1":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})");
        QTest::newRow("sealed number") << QByteArray(R"({"token_sealed_v1":12})");
    }
    void authDamagedReadsSignedOut()
    {
        QFETCH(QByteArray, content);
        writeBytes(dataFile("auth.json"), content);
        QVERIFY(QCoro::waitFor(AuthStore().load()) == AuthState{});
        QCOMPARE(readBytes(dataFile("auth.json")), content);
    }

    // A token counts when something is left after trimming, and trimming here includes U+FEFF and
    // U+3000. So " t " is signed in, while a token of mere blanks equals no token.
    void authIsLoggedIn_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>("") << false;
        QTest::newRow("blanks") << std::optional<QString>(" \t\n") << false;
        QTest::newRow("bom and ideographic") << std::optional<QString>(QString(QChar(0xFEFF)) + QChar(0x3000)) << false;
        QTest::newRow("token") << std::optional<QString>(" t ") << true;
    }
    void authIsLoggedIn()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(bool, loggedIn);
        QCOMPARE((AuthState{.token = token}.isLoggedIn()), loggedIn);
    }

    void authClear()
    {
        QCoro::waitFor(AuthStore().clear());   // no file: nothing happens
        QCoro::waitFor(AuthStore().save(AuthState{.token = QStringLiteral("t")}));
        QCoro::waitFor(AuthStore().clear());
        // Signing out deletes the file instead of writing an empty state.
        QVERIFY(!QFileInfo::exists(dataFile("auth.json")));
        QVERIFY(!QCoro::waitFor(AuthStore().load()).isLoggedIn());
    }

    // Every read and change of the stored sign-in reaches the one notice,
    // once per change of user, whoever makes it.
    void authChangesAreAnnounced()
    {
        // The scope is shared by the process and may still hold the user of an earlier test.
        // Clearing before the listener is connected gives a signed-out start that is not counted
        // in seen.
        QCoro::waitFor(AuthStore().clear());
        SignInScope &scope = SignInScope::instance();
        QStringList seen;
        // Serves as the context of the connection. It is declared after seen, so it is destroyed
        // first, and the connection ends before the list that the lambda refers to.
        QObject guard;
        QObject::connect(&scope, &SignInScope::changed, &guard,
                         [&](const QString &, const QString &now) { seen << (now.isEmpty() ? "out" : "in"); });

        const AuthState alice{QStringLiteral("tok-scope-a"), QStringLiteral("alice")};
        QCoro::waitFor(AuthStore().save(alice));
        const QString aliceKey = scope.userKey();
        QCoro::waitFor(AuthStore().save(alice));            // the same sign-in again: no change
        QCoro::waitFor(AuthStore().load());
        // A token that differs only in surrounding blanks is the same sign-in, so no notice goes
        // out.
        QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral(" tok-scope-a\n"), QStringLiteral("alice")}));
        QCOMPARE(seen, QStringList{"in"});
        // The username is unchanged but the token is new, and that alone makes another user key
        // and a notice.
        QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-scope-b"), QStringLiteral("alice")}));
        QVERIFY(scope.userKey() != aliceKey);
        QCoro::waitFor(AuthStore().clear());
        QVERIFY(scope.userKey().isEmpty());
        QCoro::waitFor(AuthStore().save(alice));
        // The same sign-in gets the same key after signing out, so data filed under the key can be
        // found again.
        QCOMPARE(scope.userKey(), aliceKey);
        // Another folder holding no sign-in reads as signed out.
        QFile::remove(dataFile("auth.json"));
        QCoro::waitFor(AuthStore().load());
        // In order: alice signs in, the second token replaces hers, clear() signs out, alice
        // returns, and the load after the file was removed signs out. The repeated saves and the
        // load in between add nothing.
        QCOMPARE(seen, (QStringList{"in", "in", "out", "in", "out"}));
        // The key is no form of the token.
        QVERIFY(!aliceKey.contains(QStringLiteral("tok-scope")));
    }

    // ---- history -------------------------------------------------------

    void historyRecordAndDeduplicate()
    {
        // Starts at 10:00:00.250 and moves on by three seconds in all, which gives the
        // 10:00:03.250Z expected for the newest entry.
        ManualClock clock(QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0, 250), Qt::UTC));
        const HistoryStore store(clock);
        QCoro::waitFor(store.record(HistoryKind::question, " 题目一 ", " Web ", " q1 "));
        clock.advanceMs(1000);
        QCoro::waitFor(store.record(HistoryKind::project, "项目", "进行中", "x1"));
        clock.advanceMs(1000);
        // Same target as the project entry but another kind, so both must stay: entries are told
        // apart by kind and target together.
        QCoro::waitFor(store.record(HistoryKind::blog, "文章", "作者", "x1"));
        clock.advanceMs(1000);
        // Equals the first record once its blanks are trimmed. The old entry is replaced and the
        // new one goes to the front, leaving three entries and not four.
        QCoro::waitFor(store.record(HistoryKind::question, "题目一", "Web", "q1"));

        const auto entries = QCoro::waitFor(store.load());
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].kind, HistoryKind::question);
        QCOMPARE(entries[0].targetId, QStringLiteral("q1"));
        QCOMPARE(entries[0].title, QStringLiteral("题目一"));
        // The id is the time of the record in microseconds, here the clock's milliseconds times
        // 1000.
        QCOMPARE(entries[0].id, QString::number(clock.nowMs() * 1000));
        QCOMPARE(entries[0].createdAt, QStringLiteral("2026-05-01T10:00:03.250Z"));
        QCOMPARE(entries[1].kind, HistoryKind::blog);
        QCOMPARE(entries[2].kind, HistoryKind::project);

        const Json file = readJson(dataFile("history.json"));
        QVERIFY(file.is_array());
        QCOMPARE(keysOf(file[0]), (QStringList{"id", "kind", "title", "subtitle", "target_id", "created_at"}));
        QCOMPARE(file[1]["kind"].get<std::string>(), std::string("blog"));
        // Kinds are written with their exact spelling, capital B included. Reading depends on it:
        // "questionbank" would come back as chat.
        QCoro::waitFor(store.record(HistoryKind::questionBank, "题库界面", "题库与练习", "question_bank"));
        QCOMPARE(readJson(dataFile("history.json"))[0]["kind"].get<std::string>(), std::string("questionBank"));
    }

    // Records asked for back to back, none awaited (as tab switches do):
    // each reads and rewrites the file, and none is lost or reordered.
    void historyRecordsAskedTogetherAreAllKept()
    {
        ManualClock clock;
        const HistoryStore store(clock);
        // Holds the tasks so that they stay alive while nobody awaits them.
        std::vector<QCoro::Task<>> asked;
        for (int i = 0; i < 40; ++i) {
            clock.advanceMs(1);
            asked.push_back(store.record(HistoryKind::question, "q", "", QString::number(i)));
        }
        // load() is asked for last, before any record has been awaited, and must still see all 40.
        // Requests therefore have to take effect in the order they were made.
        const auto entries = QCoro::waitFor(store.load());
        QCOMPARE(entries.size(), 40);
        // Newest comes first: index 0 holds target 39 and index 39 holds target 0.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(entries[i].targetId, QString::number(39 - i));
        for (QCoro::Task<> &task : asked)
            QCoro::waitFor(std::move(task));
    }

    // A title or target that is blank after trimming makes record() do nothing; the history file
    // is not even created. U+3000 and U+FEFF count as blanks here too.
    void historyBlankTitleOrTarget_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("target");
        QTest::newRow("blank title") << QString(" \u3000 ") << QString("t");
        QTest::newRow("blank target") << QString("title") << QString(QChar(0xFEFF));
    }
    void historyBlankTitleOrTarget()
    {
        QFETCH(QString, title);
        QFETCH(QString, target);
        QCoro::waitFor(HistoryStore().record(HistoryKind::chat, title, "s", target));
        QVERIFY(!QFileInfo::exists(dataFile("history.json")));
    }

    // Records 201 distinct targets, 0 to 200. The limit is 200, so target 0, the oldest, falls out
    // and the list runs from 200 down to 1.
    void historyCap()
    {
        ManualClock clock;
        const HistoryStore store(clock);
        for (int i = 0; i < 201; ++i) {
            clock.advanceMs(1);
            QCoro::waitFor(store.record(HistoryKind::question, "q", "", QString::number(i)));
        }
        const auto entries = QCoro::waitFor(store.load());
        QCOMPARE(entries.size(), 200);
        QCOMPARE(entries.first().targetId, QStringLiteral("200"));
        QCOMPARE(entries.last().targetId, QStringLiteral("1"));
        // The limit holds for the file itself, not just for the list that load() returns.
        QCOMPARE(readJson(dataFile("history.json")).size(), size_t(200));
    }

    void historyReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");   // kind:target of each entry
        // Names are compared with their case, and an unknown or missing kind becomes chat. So
        // "Blog" and "questionbank" are kept as chat entries and not dropped.
        QTest::newRow("kinds by exact name")
            << QByteArray(R"([{"id":"1","kind":"Blog","target_id":"a"},{"id":"2","kind":"questionbank","target_id":"b"},
                             {"id":"3","target_id":"c"},{"id":"4","kind":"question","target_id":"d"}])")
            << QStringList{"chat:a", "chat:b", "chat:c", "question:d"};
        // Items that are no objects, and objects whose id is blank or missing, are skipped one by
        // one. A null title is accepted as absent.
        QTest::newRow("blank ids and non-objects dropped")
            << QByteArray(R"([{"id":" ","kind":"blog","target_id":"a"},7,null,{"kind":"blog","target_id":"b"},
                             {"id":"5","kind":"project","target_id":"c","title":null}])")
            << QStringList{"project:c"};
        // A field of the wrong type is treated more strictly than a missing one: the number in the
        // second title empties the whole list, the valid first entry included.
        QTest::newRow("wrong type anywhere") << QByteArray(R"([{"id":"1","target_id":"a"},{"id":"2","title":3}])")
                                             << QStringList{};
        QTest::newRow("object at top") << QByteArray(R"({"id":"1"})") << QStringList{};
        QTest::newRow("invalid json") << QByteArray("[{") << QStringList{};
    }
    void historyReading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        writeBytes(dataFile("history.json"), content);
        QStringList got;
        for (const HistoryEntry &e : QCoro::waitFor(HistoryStore().load()))
            got << historyKindName(e.kind) + ":" + e.targetId;
        QCOMPARE(got, expected);
    }

    // A file that cannot be read counts as an empty history, so the next record() writes a new
    // file with its single entry, and the damaged content is gone.
    void historyDamagedFileIsReplacedByNextRecord()
    {
        writeBytes(dataFile("history.json"), R"([{"id":"1","title":5}])");
        QCoro::waitFor(HistoryStore().record(HistoryKind::chat, "对话界面", "聊天工作区", "chat"));
        const Json file = readJson(dataFile("history.json"));
        QCOMPARE(file.size(), size_t(1));
        QCOMPARE(file[0]["target_id"].get<std::string>(), std::string("chat"));
    }

    // ---- favourites ----------------------------------------------------

    void favoriteToggle()
    {
        const BlogFavoriteStore store;
        // toggle() returns the new state: true when the article was added, false when it was
        // removed.
        QVERIFY(QCoro::waitFor(store.toggle(article("a1"))));
        const Json file = readJson(dataFile("blog_favorites.json"));
        QCOMPARE(keysOf(file[0]), (QStringList{"id", "title", "excerpt", "author", "topic_id", "read_time_min",
                                               "link", "cover_image", "saved_at"}));
        QCOMPARE(file[0]["read_time_min"].get<int>(), 7);
        QVERIFY(QCoro::waitFor(store.isFavorite("a1")));
        QVERIFY(!QCoro::waitFor(store.toggle(article("a1"))));
        QVERIFY(!QCoro::waitFor(store.isFavorite("a1")));
        // Removing the last favorite leaves an empty array in the file; the file is not deleted.
        QVERIFY(readJson(dataFile("blog_favorites.json")) == Json::array());

        // A blank id is refused. The result is false, the same as after a removal, so the list is
        // checked as well.
        QVERIFY(!QCoro::waitFor(store.toggle(article(" \t "))));
        QVERIFY(QCoro::waitFor(store.loadIds()).isEmpty());
    }

    // Ids are trimmed when saved, when looked up and when removed, so any spelling that differs in
    // outer blanks reaches the same entry.
    void favoriteIdWithBlanksStaysReachable()
    {
        const BlogFavoriteStore store;
        QVERIFY(QCoro::waitFor(store.toggle(article("  a2 "))));
        QCOMPARE(QCoro::waitFor(store.loadIds()), QStringList{"a2"});
        QVERIFY(QCoro::waitFor(store.isFavorite(" a2\u3000")));
        QVERIFY(!QCoro::waitFor(store.toggle(article(" a2"))));   // the same article, removed again
        QVERIFY(QCoro::waitFor(store.loadIds()).isEmpty());

        QVERIFY(QCoro::waitFor(store.toggle(article("a3 "))));
        QCoro::waitFor(store.removeById(" a3"));
        QVERIFY(QCoro::waitFor(store.loadIds()).isEmpty());

        // Written so by hand or by another program.
        writeBytes(dataFile("blog_favorites.json"), R"([{"id":" a4 ","title":"t"}])");
        // Here the blanks are in the file itself, so the stored id must be trimmed on reading as
        // well as the one asked for.
        QVERIFY(QCoro::waitFor(store.isFavorite("a4")));
        QCoro::waitFor(store.removeById("a4"));
        QVERIFY(QCoro::waitFor(store.loadIds()).isEmpty());
    }

    void favoriteEntriesNewestFirst()
    {
        ManualClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        const BlogFavoriteStore store(clock);
        QCoro::waitFor(store.toggle(article("old", "旧")));
        clock.advanceMs(1500);
        QCoro::waitFor(store.toggle(article("new", "新")));
        QCOMPARE(QCoro::waitFor(store.loadIds()), (QStringList{"old", "new"}));   // file order: oldest first
        // loadEntries() puts the latest saved time first, the reverse of the file order that
        // loadIds() keeps. The second save is 1500 ms after 03:04:05, hence 03:04:06.500Z.
        const auto entries = QCoro::waitFor(store.loadEntries());
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].id, QStringLiteral("new"));
        QCOMPARE(entries[0].savedAt, QStringLiteral("2026-01-02T03:04:06.500Z"));
        QCOMPARE(entries[1].id, QStringLiteral("old"));
    }

    void favoriteReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("titles");
        // The second "a" does not add a place but overwrites the first one's value: the order
        // stays a, b, and the title of a changes from 1 to 3.
        QTest::newRow("repeat keeps first place, last value")
            << QByteArray(R"([{"id":"a","title":"1"},{"id":"b","title":"2"},{"id":"a","title":"3"}])")
            << QStringList{"a", "b"} << QStringList{"3", "2"};
        QTest::newRow("blank ids and non-objects skipped")
            << QByteArray(R"([{"id":"","title":"x"},"a",{"title":"y"},{"id":"c","read_time_min":null}])")
            << QStringList{"c"} << QStringList{""};
        // Repeats are found after trimming: " a\t" and "a" are one id, so the later title 2 wins.
        // "b " has no title and gets an empty one.
        QTest::newRow("stored id with blanks read trimmed")
            << QByteArray(R"([{"id":" a\t","title":"1"},{"id":"a","title":"2"},{"id":"b "}])")
            << QStringList{"a", "b"} << QStringList{"2", ""};
        // 1.5 is not rounded or cut to an integer; it makes the whole file read as empty.
        QTest::newRow("fraction for integer")
            << QByteArray(R"([{"id":"a","read_time_min":1.5}])") << QStringList{} << QStringList{};
        QTest::newRow("object at top") << QByteArray(R"({"id":"a"})") << QStringList{} << QStringList{};
    }
    void favoriteReading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, titles);
        writeBytes(dataFile("blog_favorites.json"), content);
        QCOMPARE(QCoro::waitFor(BlogFavoriteStore().loadIds()), ids);
        QStringList gotTitles;
        for (const auto &e : QCoro::waitFor(BlogFavoriteStore().loadEntries()))
            gotTitles << e.title;
        // These rows carry no saved_at, so the order by time says nothing here. Both lists are
        // sorted and only the titles are compared.
        gotTitles.sort();
        titles.sort();
        QCOMPARE(gotTitles, titles);
    }

    void favoriteRemoveWritesOnlyWhenRemoved()
    {
        // The blanks inside the brackets are there so that a rewrite by the store would show.
        // Removing an unknown or a blank id must leave these bytes as they are.
        const QByteArray content = R"([ {"id":"a","title":"t"} ])";
        writeBytes(dataFile("blog_favorites.json"), content);
        QCoro::waitFor(BlogFavoriteStore().removeById("zzz"));
        QCoro::waitFor(BlogFavoriteStore().removeById("  "));
        QCOMPARE(readBytes(dataFile("blog_favorites.json")), content);
        QCoro::waitFor(BlogFavoriteStore().removeById("a"));
        QVERIFY(readJson(dataFile("blog_favorites.json")) == Json::array());
    }

    // ---- check-in ------------------------------------------------------

    void checkInToday()
    {
        // 00:00:30 local time on 7 March, still 6 March in UTC.
        ManualClock clock(QDateTime(QDate(2026, 3, 6), QTime(16, 0, 30), Qt::UTC));
        const ProfileCheckInStore store(clock);
        // The days are out of order, one lies after today, and last_check_in_date is missing, so
        // one check-in has to sort, insert and add the field.
        writeBytes(dataFile("checkin.json"), R"({"days":["2026-03-09","2026-03-01"]})");

        const auto state = QCoro::waitFor(store.checkInToday());
        QCOMPARE(state.days, (QStringList{"2026-03-01", "2026-03-07", "2026-03-09"}));
        // The last check-in is the day it was made, not the latest day in the list, which is 9
        // March.
        QCOMPARE(state.lastCheckInDate, QStringLiteral("2026-03-07"));
        QCOMPARE(state.totalDays(), 3);
        QVERIFY(state.hasCheckedIn("2026-03-07"));
        // Days are compared as text, so only the zero-padded form is found.
        QVERIFY(!state.hasCheckedIn("2026-3-7"));
        const QByteArray written = readBytes(dataFile("checkin.json"));
        // Fixes the exact layout of the file: two blanks of indent, days before the last date, and
        // no line break at the end.
        QCOMPARE(written, QByteArray("{\n  \"days\": [\n    \"2026-03-01\",\n    \"2026-03-07\",\n    \"2026-03-09\"\n"
                                     "  ],\n  \"last_check_in_date\": \"2026-03-07\"\n}"));

        // Again on the same local day: the same state, nothing written.
        const QByteArray handEdited = R"({"days":["2026-03-07"],  "last_check_in_date":"2026-03-07"})";
        writeBytes(dataFile("checkin.json"), handEdited);
        // One hour later it is 01:00:30 on the same local day, so this check-in must find today
        // already in the list. The double blank in handEdited would not survive a rewrite.
        clock.advanceMs(3600 * 1000);
        const auto again = QCoro::waitFor(store.checkInToday());
        QCOMPARE(again.days, QStringList{"2026-03-07"});
        QCOMPARE(readBytes(dataFile("checkin.json")), handEdited);
    }

    void checkInReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("last");
        // Null and empty days are skipped, repeats are merged and the rest is sorted, so five
        // items become two days.
        QTest::newRow("repeats, order, nulls, empties")
            << QByteArray(R"({"days":["2026-03-07",null,"2026-03-07","","2026-03-01"],"last_check_in_date":"2026-03-07"})")
            << QStringList{"2026-03-01", "2026-03-07"} << "2026-03-07";
        QTest::newRow("numbers as text") << QByteArray(R"({"days":[20260301,"2026-03-02"]})")
                                         << QStringList{"2026-03-02", "20260301"} << "";   // by text: "-" sorts before "0"
        QTest::newRow("days not a list") << QByteArray(R"({"days":"2026-03-01","last_check_in_date":null})")
                                         << QStringList{} << "";
        // The day list is valid, but the number in last_check_in_date makes the whole file count
        // as empty.
        QTest::newRow("last of wrong type") << QByteArray(R"({"days":["2026-03-01"],"last_check_in_date":1})")
                                            << QStringList{} << "";
        QTest::newRow("array at top") << QByteArray(R"(["2026-03-01"])") << QStringList{} << "";
        QTest::newRow("invalid") << QByteArray("{") << QStringList{} << "";
    }
    void checkInReading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, days);
        QFETCH(QString, last);
        writeBytes(dataFile("checkin.json"), content);
        const auto state = QCoro::waitFor(ProfileCheckInStore().load());
        QCOMPARE(state.days, days);
        QCOMPARE(state.lastCheckInDate, last);
        // The total is taken from the cleaned list, so repeats and skipped items in the file do
        // not raise it.
        QCOMPARE(state.totalDays(), int(days.size()));
    }

    // ---- error log -----------------------------------------------------

    void errorLogCapAndOrder()
    {
        auto &log = ErrorLogService::instance();
        // A reference to the service's own list, not a copy, so the later checks see each add()
        // and clear() without asking again.
        const auto &view = log.entries();
        // Runs 201 times, one more than the log holds: e0 is pushed out, e200 comes first and e1
        // last.
        for (int i = 0; i <= 200; ++i)
            log.add(QStringLiteral("e%1").arg(i), "test");
        QCOMPARE(view.size(), 200);
        QCOMPARE(view.first().message, QStringLiteral("e200"));
        QCOMPARE(view.last().message, QStringLiteral("e1"));
        log.clear();
        QVERIFY(view.isEmpty());   // a live view
        // This overload takes an exception and builds the message from it; a StateError gets the
        // prefix "Bad state: ".
        log.add(std::make_exception_ptr(StateError("boom")), "src", QStringLiteral("at f()"));
        QCOMPARE(view.size(), 1);
        QCOMPARE(view.first().message, QStringLiteral("Bad state: boom"));
        QCOMPARE(view.first().stack, std::optional<QString>("at f()"));
    }

    // Covers a bearer token after a colon, one after an equals sign, and a token in a URL query.
    // The entry is checked as stored, so secrets have to be removed on add(), in the stack as well
    // as in the message.
    void errorLogRedactsSecrets()
    {
        auto &log = ErrorLogService::instance();
        log.add("request failed: Authorization: Bearer eyJ.secret.sig url=/v1/pty?token=abc123", "src",
                QStringLiteral("headers Authorization=Bearer eyJ.secret.sig"));
        const ErrorLogEntry &e = log.entries().first();
        QVERIFY(!e.message.contains("eyJ.secret.sig"));
        QVERIFY(!e.message.contains("abc123"));
        QVERIFY(!e.stack->contains("eyJ.secret.sig"));
    }

    void errorLogDisplayText_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<std::optional<QString>>("stack");
        QTest::addColumn<QString>("expected");
        // The time is counted in microseconds. When they end on a whole millisecond three decimals
        // are shown; with 456 more, the fraction becomes .123456.
        const qint64 t = 1'767'225'600'123'000;   // 2026-01-01T00:00:00.123Z, 08:00 local
        QTest::newRow("no stack") << t << std::optional<QString>() << "[2026-01-01T08:00:00.123][S] boom";
        // A stack made up of blanks is left out like a missing one. A stack with any text is added
        // unchanged after a line break, its own outer blanks included.
        QTest::newRow("blank stack") << t + 456 << std::optional<QString>(" \n\t\n ")
                                     << "[2026-01-01T08:00:00.123456][S] boom";
        QTest::newRow("stack untrimmed") << t << std::optional<QString>("  #0 main\n")
                                         << "[2026-01-01T08:00:00.123][S] boom\n  #0 main\n";
    }
    void errorLogDisplayText()
    {
        QFETCH(qint64, micros);
        QFETCH(std::optional<QString>, stack);
        QFETCH(QString, expected);
        const ErrorLogEntry e{micros, "S", "boom", stack};
        QCOMPARE(e.toDisplayText(), expected);
    }

    // Messages from three sources must reach the log: Qt's message handler, errors reported around
    // event delivery, and failures of detached tasks. The keyboard message is filtered out on the
    // way.
    void errorLogChannels()
    {
        auto &log = ErrorLogService::instance();
        // The test's own handler goes in first, so that installGlobalErrorLogging() finds it as
        // the earlier handler and passes messages on to it.
        m_testHandler = qInstallMessageHandler(earlierHandler);
        // A failing check returns from the middle of this test, so the handler is restored by a
        // scope guard and not by a last line.
        const auto restore = qScopeGuard([this] { qInstallMessageHandler(m_testHandler); });
        installGlobalErrorLogging();
        installGlobalErrorLogging();   // a second call must not chain to itself

        const QString keyboard = QStringLiteral("'package/%1': Failed assertion: %2").arg(kKeyboardFile, kKeyboardSentence);
        qCritical().noquote() << keyboard;
        QCOMPARE(log.entries().size(), 0);
        QCOMPARE(g_earlierHandlerSaw.size(), 0);   // dropped before the earlier handler too

        qCritical().noquote() << QStringLiteral("%1 only the file").arg(kKeyboardFile);
        qCritical().noquote() << kKeyboardSentence;
        qWarning("a warning is not an error");
        // Of the three messages, the two critical ones are logged, newest first. The warning is
        // not logged but still reaches the earlier handler, as the list below shows.
        QCOMPARE(log.entries().size(), 2);
        QCOMPARE(log.entries()[0].message, QString(kKeyboardSentence));
        QCOMPARE(log.entries()[0].source, errorlog::kMessageHandlerSource);
        QCOMPARE(g_earlierHandlerSaw, (QList<QtMsgType>{QtCriticalMsg, QtCriticalMsg, QtWarningMsg}));

        // An exception caught around event delivery takes the same channel.
        reportFrameworkError(std::make_exception_ptr(PlainError("事件处理失败")));
        QCOMPARE(log.entries().size(), 3);
        QCOMPARE(log.entries()[0].message, QStringLiteral("Exception: 事件处理失败"));
        QCOMPARE(log.entries()[0].source, errorlog::kMessageHandlerSource);
        QCOMPARE(log.entries()[0].stack, std::nullopt);
        log.clear();

        // Failures of detached tasks.
        reportUncaught("task", std::make_exception_ptr(StateError("lost")));
        // The filter looks at the text of uncaught exceptions too, so this one leaves no entry.
        reportUncaught("task", std::make_exception_ptr(PlainError(keyboard)));
        runDetached([]() -> QCoro::Task<> {
            throw PlainError("失败了");
            // Never reached, but the lambda needs it to be a coroutine. Without it the throw would
            // leave the lambda directly, before runDetached() had a task to watch.
            co_return;
        }());
        // Three failures were reported and two are logged: "lost" and then the detached one, which
        // is therefore first.
        QCOMPARE(log.entries().size(), 2);
        QCOMPARE(log.entries()[0].message, QStringLiteral("Exception: 失败了"));
        QCOMPARE(log.entries()[1].message, QStringLiteral("Bad state: lost"));
        QCOMPARE(log.entries()[1].source, errorlog::kDispatcherSource);
        QVERIFY(errorlog::kDispatcherSource != errorlog::kMessageHandlerSource);

        // Qt may report from its own threads; the entry arrives on this one.
        std::unique_ptr<QThread> worker(QThread::create([] { qCritical("from a worker"); }));
        worker->start();
        worker->wait();
        // wait() blocks this thread without handling events, so the entry may still be queued.
        // QTRY_COMPARE runs the event loop until it arrives or the time is up.
        QTRY_COMPARE(log.entries().size(), 3);
        QCOMPARE(log.entries()[0].message, QStringLiteral("from a worker"));
    }
};

// The .moc file is included below because a class with Q_OBJECT is defined in this .cpp; without
// it the meta-object that lists the test slots would be missing at link time.
ZLDK_TEST_GUILESS_MAIN(StoresTest)
#include "test_stores.moc"
