#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/asset_bundle.h"
#include "platform/json.h"
#include "platform/text.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/startup/app_root_sequence.h"
#include "services/startup/bootstrap_preload_store.h"
#include "services/startup/first_launch_auth_gate_model.h"
#include "shell/main_shell.h"
#include "widgets/common/app_icon_cache.h"
#include "startup/app_root.h"
#include "startup/first_launch_auth_gate.h"
#include "startup/launch_splash.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

using Mode = FirstLaunchAuthGateModel::Mode;

const QList<double> kSignedOutTrace{0.12, 0.22, 0.38, 0.70, 0.78, 0.86, 1.0};

void storeIntroDone(bool done)
{
    AppConfig config;
    config.firstLaunchAuthIntroDone = done;
    test::waitFor(AppConfigStore().save(config));
}

bool introDone()
{
    return test::waitFor(AppConfigStore().load()).firstLaunchAuthIntroDone;
}

AuthState storedSignIn()
{
    return test::waitFor(AuthStore().load());
}

// Sign-in and registration posts that reached either host.
QList<test::RecordedRequest> authPosts()
{
    QList<test::RecordedRequest> out;
    for (const QString &host : {QStringLiteral("api"), QStringLiteral("second")}) {
        for (const auto &r : FakePlatform::instance().requests(host)) {
            if (r.method == QLatin1String("POST")
                && (r.path.contains(QLatin1String("login")) || r.path.contains(QLatin1String("register"))))
                out << r;
        }
    }
    return out;
}

// The shell stand-in: remembers what it was built with and every press it got.
struct ShellLog {
    struct Built {
        int generation = -1;
        AppRoot::ShellFields fields;
    };
    QList<Built> built;
    QMap<int, AppRoot::ShellFields> latest;
    QMap<int, int> presses;
};

class StandInShell : public QWidget {
public:
    StandInShell(int generation, std::shared_ptr<ShellLog> log)
        : m_generation(generation)
        , m_log(std::move(log))
    {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background: #336699;"));
    }

    int generation() const { return m_generation; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++m_log->presses[m_generation];
        event->accept();
    }

private:
    int m_generation;
    std::shared_ptr<ShellLog> m_log;
};

std::unique_ptr<AppRoot> makeRoot(const std::shared_ptr<ShellLog> &log, AppRootSequence::Options options = {})
{
    auto root = std::make_unique<AppRoot>(
        [](const QString &) {},
        [log](int generation, const AppRoot::ShellFields &fields) -> QWidget * {
            log->built.append({generation, fields});
            log->latest[generation] = fields;
            return new StandInShell(generation, log);
        },
        [log](QWidget *shell, const AppRoot::ShellFields &fields) {
            log->latest[static_cast<StandInShell *>(shell)->generation()] = fields;
        },
        options);
    root->resize(1280, 800);
    return root;
}

// A real press and release at `pos` of the window, routed by the toolkit to
// whatever widget lies there.
void clickWindow(QWidget *window, QPoint pos)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, pos);
}

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The splash's rules.
    void splashPercentage_data();
    void splashPercentage();
    void splashLayoutBreakpoints();
    void iconPixelsMatchThePackedIcon();
    void splashFirstFrameLooksLikeTheNext_data();
    void splashFirstFrameLooksLikeTheNext();
    void splashFramesMadeAsideLookLikeOnesPaintedHere();

    // The gate's view (its form and the start-up sequence are tested headless).
    void gateCardFollowsTheMode();
    void gateDiscPullOnlyOnNarrowWindows();
    void gateGeometryRules();

    // The root with its three layers.
    void rootSignInReplacesTheShell();
    void rootLaterOnlyHidesTheGate();
    void rootKeepsPointerAwayFromTheShell();
    void rootBuildsTheMainShell();

private:
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestStartUp::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestStartUp::init()
{
    FakePlatform::instance().reset();
    BootstrapPreloadStore::instance().clear();
    m_data = std::make_unique<ScopedDataDir>();
}

void TestStartUp::cleanup()
{
    BootstrapPreloadStore::instance().clear();
    m_data.reset();
}

// ---- splash ----------------------------------------------------------------

void TestStartUp::splashPercentage_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("percent");

    QTest::newRow("at creation") << 0.06 << "6%";
    QTest::newRow("done") << 1.0 << "100%";
    QTest::newRow("half a percent rounds up") << 0.125 << "13%";
    QTest::newRow("below zero is clamped") << -0.4 << "0%";
    QTest::newRow("above one is clamped") << 1.7 << "100%";
}

void TestStartUp::splashPercentage()
{
    QFETCH(double, progress);
    QFETCH(QString, percent);
    LaunchSplash splash;
    splash.setProgress(progress);
    QCOMPARE(splash.percentText(), percent);
    QCOMPARE(splash.statusText(), QStringLiteral("正在加载安全工作区"));
    splash.setReady(true);
    QCOMPARE(splash.statusText(), QStringLiteral("准备完成，即将进入"));
}

void TestStartUp::splashLayoutBreakpoints()
{
    // The disc: 0.86 of the width below 720, 0.62 from 720 on, capped at
    // 0.82 of the height and at 620.
    QCOMPARE(LaunchSplash::discDiameter(QSizeF(719, 900)), 0.86 * 719);
    QCOMPARE(LaunchSplash::discDiameter(QSizeF(720, 900)), 0.62 * 720);
    QCOMPARE(LaunchSplash::discDiameter(QSizeF(1600, 500)), 0.82 * 500);
    QCOMPARE(LaunchSplash::discDiameter(QSizeF(2400, 1400)), 620.0);
    QCOMPARE(LaunchSplash::discDiameter(QSizeF(200, 900)), 220.0);
    // The card moves to the upper left from 860 on.
    QCOMPARE(LaunchSplash::cardAlignment(859), QPointF(0, -0.62));
    QCOMPARE(LaunchSplash::cardAlignment(860), QPointF(-0.58, -0.18));
}

void TestStartUp::iconPixelsMatchThePackedIcon()
{
    // The splash and the window icon draw pixels decoded at build time; they
    // must be the packed icon's, word for word (a stale or mis-ordered
    // generated file shows here).
    QImage packed;
    QVERIFY(packed.loadFromData(assets::read(QStringLiteral("assets/icon.png")), "PNG"));
    packed = packed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(AppIconCache::warm());
    const QImage icon = AppIconCache::icon();
    QCOMPARE(icon.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(icon.size(), packed.size());
    QVERIFY(icon == packed);
}

namespace {

// A splash whose clock stands still, so that two frames can be compared.
class StillSplash : public LaunchSplash {
protected:
    qint64 clockMs() const override { return 1234; }
};

} // namespace

void TestStartUp::splashFirstFrameLooksLikeTheNext_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    // Where the splash lies in the window's image.
    QTest::addColumn<QPoint>("offset");

    QTest::newRow("desktop, opaque window") << QSize(1280, 800) << QImage::Format_RGB32 << QPoint();
    QTest::newRow("desktop, window with alpha")
        << QSize(1280, 800) << QImage::Format_ARGB32_Premultiplied << QPoint();
    QTest::newRow("narrow") << QSize(800, 900) << QImage::Format_RGB32 << QPoint();
    QTest::newRow("inside a larger window")
        << QSize(800, 600) << QImage::Format_RGB32 << QPoint(37, 21);
    QTest::newRow("16-bit window") << QSize(800, 600) << QImage::Format_RGB16 << QPoint(5, 3);
}

void TestStartUp::splashFirstFrameLooksLikeTheNext()
{
    // The first frame is painted in parts on two threads; it must look
    // exactly like a frame painted in one go at the same moment (the
    // record's label included, which the worker makes).
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QFETCH(QPoint, offset);
    StillSplash splash;
    splash.setProgress(0.38);
    splash.resize(size);
    QSignalSpy first(&splash, &LaunchSplash::firstFramePainted);
    // The window's image is larger than the splash: nothing may land outside it.
    const QSize window = size + QSize(2 * offset.x(), 2 * offset.y());
    QImage frames[2];
    for (QImage &frame : frames) {
        frame = QImage(window, format);
        frame.fill(Qt::magenta);
        splash.render(&frame, offset);
    }
    QCOMPARE(first.count(), 1);
    int differing = 0;
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x)
            differing += frames[0].pixel(x, y) != frames[1].pixel(x, y);
    }
    QCOMPARE(differing, 0);
    const QRect shown = QRect(offset, size);
    QImage blank(window, format);
    blank.fill(Qt::magenta);
    const QRgb untouched = blank.pixel(0, 0);
    if (!offset.isNull())
        QCOMPARE(frames[0].pixel(shown.topLeft() - QPoint(1, 1)), untouched);
    QVERIFY(frames[0].pixel(shown.center()) != untouched);
}

void TestStartUp::splashFramesMadeAsideLookLikeOnesPaintedHere()
{
    // While the splash animates, its backdrop and record are painted on a
    // worker; what reaches the window is what this thread would paint.
    StillSplash shown;
    shown.setProgress(0.38);
    shown.resize(800, 600);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    QTRY_VERIFY(shown.entered());
    QTRY_VERIFY(shown._hasMadeLayers());
    QTest::qWait(100);
    const QImage screen = shown.screen()->grabWindow(shown.winId()).toImage();

    StillSplash here;   // never shown: every frame is painted here
    here.setProgress(0.38);
    here.resize(800, 600);
    QImage frames[2];
    for (QImage &frame : frames) {
        frame = QImage(here.size(), screen.format());
        here.render(&frame);
    }
    QCOMPARE(screen.size(), frames[1].size());
    QCOMPARE(screen, frames[1]);
}

// ---- gate view -------------------------------------------------------------

void TestStartUp::gateCardFollowsTheMode()
{
    FirstLaunchAuthGate gate;
    gate.resize(1280, 800);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    QTRY_VERIFY(gate.card()->height() > 0);
    QTest::qWait(FirstLaunchAuthGate::kIntroMs);
    const int registerHeight = gate.card()->height();
    QVERIFY(gate.confirmField()->isVisible());
    QVERIFY(gate.findChild<QWidget *>(QStringLiteral("auth_form_register")));

    QTest::keyClicks(gate.usernameField(), QStringLiteral("demo"));
    QTest::keyClicks(gate.passwordField(), QStringLiteral("pw"));
    gate.modeLink()->click();
    QVERIFY(gate.findChild<QWidget *>(QStringLiteral("auth_form_login")));
    QVERIFY(!gate.confirmField()->isVisible());
    // The card shrinks to the shorter form, which keeps what was typed.
    QTRY_VERIFY(gate.card()->height() < registerHeight - 40);
    QTest::qWait(400);
    const int loginHeight = gate.card()->height();
    QCOMPARE(gate.usernameField()->text(), QStringLiteral("demo"));
    QCOMPARE(gate.passwordField()->text(), QStringLiteral("pw"));
    QCOMPARE(gate.mainButton()->text(), QStringLiteral("登录并进入"));
    QCOMPARE(gate.modeLink()->text(), QStringLiteral("没有账号？注册"));
    // Every control of the shorter form lies inside the card.
    QVERIFY(gate.laterButton()->geometry().bottom() < loginHeight);

    // Enter in the last field submits; the refusal shows under the fields.
    QTest::keyClick(gate.passwordField(), Qt::Key_Return);
    QTRY_VERIFY(!gate.model()->busy() && gate.model()->message().has_value());
    QVERIFY(gate.messageLabel()->isVisible());
    QCOMPARE(gate.messageLabel()->text(), QStringLiteral("请求失败(401): 用户名或密码错误"));
    QVERIFY(gate.mainButton()->isEnabled());
    // Typing clears it.
    QTest::keyClick(gate.usernameField(), Qt::Key_Backspace);
    QVERIFY(!gate.messageLabel()->isVisible());
}

void TestStartUp::gateDiscPullOnlyOnNarrowWindows()
{
    for (const int width : {800, 1280}) {
        FirstLaunchAuthGate gate;
        gate.resize(width, 900);
        gate.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gate));
        QTest::qWait(FirstLaunchAuthGate::kIntroMs + 50);
        // A point on the disc, away from the card.
        const auto disc = FirstLaunchAuthGate::endGeometry(gate.size());
        const QPointF start = width < 900 ? QPointF(disc.centre.x(), 40) : QPointF(40, disc.centre.y());
        auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
            QMouseEvent e(type, pos, gate.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(&gate, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        double last = 0;
        for (int step = 1; step <= 12; ++step) {
            send(QEvent::MouseMove, start + QPointF(0, 20 * step), Qt::LeftButton);
            QVERIFY(gate.pull() >= last);   // grows, ever more stiffly
            last = gate.pull();
        }
        if (width < 900) {
            QVERIFY(gate.pull() > 20);
            QVERIFY(gate.pull() <= FirstLaunchAuthGate::kMaxPull);
        } else {
            QCOMPARE(gate.pull(), 0.0);
        }
        send(QEvent::MouseButtonRelease, start + QPointF(0, 240), Qt::NoButton);
        QTRY_COMPARE(gate.pull(), 0.0);
    }
}

void TestStartUp::gateGeometryRules()
{
    // The pull stiffens as it grows and stops at 36; upwards it gives way quickly.
    QCOMPARE(FirstLaunchAuthGate::pullAfterDrag(0, 10), 5.0);
    QCOMPARE(FirstLaunchAuthGate::pullAfterDrag(18, 10), 18 + 10 * (0.5 * 0.34 + 0.16));
    QCOMPARE(FirstLaunchAuthGate::pullAfterDrag(35, 50), 36.0);
    QCOMPARE(FirstLaunchAuthGate::pullAfterDrag(10, -4), 10 - 4 * 0.85);
    QCOMPARE(FirstLaunchAuthGate::pullAfterDrag(2, -10), 0.0);

    // The disc starts where the splash's disc was and settles at the left
    // (wide) or hangs from the top (narrow).
    const auto start = FirstLaunchAuthGate::startGeometry(QSizeF(1280, 800));
    QCOMPARE(start.centre, LaunchSplash::discGroupRect(QSizeF(1280, 800)).center());
    const auto wide = FirstLaunchAuthGate::endGeometry(QSizeF(1280, 800));
    QCOMPARE(wide.centre, QPointF(-0.14 * 1280, 400));
    QCOMPARE(wide.diameter, 0.92 * 1280);
    QCOMPARE(wide.ring, wide.diameter + 34);
    const auto narrow = FirstLaunchAuthGate::endGeometry(QSizeF(800, 900));
    QCOMPARE(narrow.centre, QPointF(400, -0.16 * 900));
    QCOMPARE(narrow.diameter, 1.36 * 800);
    QCOMPARE(narrow.ring, narrow.diameter + 24);

    QCOMPARE(FirstLaunchAuthGate::cardWidth(800), 430.0);
    QCOMPARE(FirstLaunchAuthGate::cardWidth(300), 280.0);
    QCOMPARE(FirstLaunchAuthGate::cardWidth(899), 430.0);
    QCOMPARE(FirstLaunchAuthGate::cardWidth(900), 520.0);
    QCOMPARE(FirstLaunchAuthGate::cardAlignment(1280, 1.0), QPointF(0.56, 0.04));
    QCOMPARE(FirstLaunchAuthGate::cardAlignment(800, 0.0), QPointF(0, 0.5));
    QCOMPARE(FirstLaunchAuthGate::cardAlignment(800, 1.0), QPointF(0, 0.14));
}

// ---- root ------------------------------------------------------------------

void TestStartUp::rootSignInReplacesTheShell()
{
    // Snapshots read while an earlier sign-in was stored wait in the store;
    // the start-up hands them on signed out, and the gate's sign-in too.
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-earlier"), QStringLiteral("earlier")}));
    const auto storedHome = test::waitFor(BootstrapPreloadStore::instance().preloadHome());
    const auto storedQuestions = test::waitFor(BootstrapPreloadStore::instance().preloadQuestionBank());
    QVERIFY(storedHome && storedQuestions);
    QVERIFY(!storedQuestions->questions.isEmpty());
    test::waitFor(AuthStore().clear());

    auto log = std::make_shared<ShellLog>();
    auto root = makeRoot(log);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    // The splash paints first; the shell is built beneath it on the next turn.
    QTRY_COMPARE(log->built.size(), 1);
    QCOMPARE(log->built.first().generation, 0);
    QVERIFY(root->splash());

    QTRY_VERIFY_WITH_TIMEOUT(root->gate() != nullptr, 30000);
    QPointer<FirstLaunchAuthGate> gate = root->gate();
    QVERIFY(!gate->model()->message().has_value());
    QTRY_VERIFY(root->splash() == nullptr);
    QCOMPARE(log->latest[0].homePreload, storedHome);
    QCOMPARE(log->latest[0].questionBankPreload, storedQuestions);

    gate->modeLink()->click();
    QTest::keyClicks(gate->usernameField(), QStringLiteral("demo"));
    QTest::keyClicks(gate->passwordField(), QStringLiteral("demo123456"));
    QTest::keyClick(gate->passwordField(), Qt::Key_Return);

    QTRY_VERIFY_WITH_TIMEOUT(root->gate() == nullptr, 20000);
    QCOMPARE(log->built.size(), 2);
    QCOMPARE(log->built.last().generation, 1);
    QCOMPARE(root->shownShellGeneration(), 1);
    QCOMPARE(root->sequence()->shellGeneration(), 1);
    const AppRoot::ShellFields &fields = log->built.last().fields;
    QVERIFY(fields.auth && fields.auth->isLoggedIn());
    QCOMPARE(fields.auth->username.value_or(QString()), QStringLiteral("demo"));
    QVERIFY(fields.profile);
    QCOMPARE(fields.profile->displayName, QStringLiteral("Demo 学员"));
    // The same snapshots reach the new shell; the store lets them go.
    QCOMPARE(fields.homePreload, storedHome);
    QCOMPARE(fields.questionBankPreload, storedQuestions);
    QVERIFY(!BootstrapPreloadStore::instance().homeSnapshot());
    QVERIFY(introDone());
    QCOMPARE(storedSignIn().token, fields.auth->token);
    // The gate went with its passwords.
    QTRY_VERIFY(gate.isNull());
}

void TestStartUp::rootLaterOnlyHidesTheGate()
{
    auto log = std::make_shared<ShellLog>();
    auto root = makeRoot(log);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QTRY_VERIFY_WITH_TIMEOUT(root->gate() != nullptr, 30000);
    root->gate()->laterButton()->click();
    QTRY_VERIFY(root->gate() == nullptr);
    QVERIFY(introDone());
    QCOMPARE(log->built.size(), 1);
    QCOMPARE(root->sequence()->shellGeneration(), 0);
    QVERIFY(!QFile::exists(m_data->filePath(QStringLiteral("auth.json"))));
    QVERIFY(authPosts().isEmpty());
}

void TestStartUp::rootKeepsPointerAwayFromTheShell()
{
    // The account fetch after the sign-in takes a while; the gate stays in
    // place meanwhile.
    FakePlatform::instance().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                                    Json{{"delay_ms", 1500}});
    auto log = std::make_shared<ShellLog>();
    auto root = makeRoot(log);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    const QPoint middle(root->width() / 2, root->height() / 2);
    const QPoint corner(20, root->height() - 20);

    // Under the splash.
    QVERIFY(root->splash());
    clickWindow(root.get(), middle);
    clickWindow(root.get(), corner);
    QCOMPARE(log->presses.value(0), 0);

    QTRY_VERIFY_WITH_TIMEOUT(root->gate() != nullptr, 30000);
    QTRY_VERIFY(root->splash() == nullptr);
    // Under the gate, beside its card.
    clickWindow(root.get(), corner);
    QCOMPARE(log->presses.value(0), 0);

    FirstLaunchAuthGate *gate = root->gate();
    gate->modeLink()->click();
    QTest::keyClicks(gate->usernameField(), QStringLiteral("demo"));
    QTest::keyClicks(gate->passwordField(), QStringLiteral("demo123456"));
    gate->mainButton()->click();
    QTRY_VERIFY(gate->model()->closing());
    // Faded out and waiting for the account: still nothing gets through.
    QTest::qWait(FirstLaunchAuthGateModel::kCloseFadeMs + 100);
    QVERIFY(root->gate());
    clickWindow(root.get(), middle);
    clickWindow(root.get(), corner);
    QCOMPARE(log->presses.value(0), 0);
    QCOMPARE(log->presses.value(1), 0);

    QTRY_VERIFY_WITH_TIMEOUT(root->gate() == nullptr, 20000);
    clickWindow(root.get(), middle);
    QTRY_COMPARE(log->presses.value(1), 1);
    QCOMPARE(log->presses.value(0), 0);
}

void TestStartUp::rootBuildsTheMainShell()
{
    storeIntroDone(true);
    QStringList themeModes;
    AppRoot root([&themeModes](const QString &mode) { themeModes << mode; });
    root.resize(1280, 800);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QTRY_VERIFY(root.shell());
    auto *shell = qobject_cast<MainShell *>(root.shell());
    QVERIFY(shell);
    QVERIFY(root.splash());
    QTRY_VERIFY_WITH_TIMEOUT(root.splash() == nullptr, 30000);
    QVERIFY(!root.gate());
    QCOMPARE(root.shell(), shell);
    // Built a step a turn beneath the splash, it is whole once the splash leaves.
    QVERIFY(shell->chatPage());
    QVERIFY(!shell->buildNextStep());
    // The shell got what the sequence found, and the root's theme handler.
    const auto &fields = shell->controller()->fields();
    QVERIFY(fields.auth.has_value());
    QVERIFY(!fields.auth->isLoggedIn());
    QVERIFY(fields.onThemeModeChanged);
    fields.onThemeModeChanged(QStringLiteral("dark"));
    QCOMPARE(themeModes.last(), QStringLiteral("dark"));
}

ZLDK_TEST_MAIN(TestStartUp)
#include "test_start_up.moc"
