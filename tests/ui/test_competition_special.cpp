#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "web_view_script.h"

#include "pages/community/competition/competition_special_entry_card.h"
#include "pages/community/competition/competition_special_web_view_page.h"
#include "services/community/competition_special_web_view_page_state.h"
#include "services/core/manual_time_source.h"
#include "widgets/common/snack_bar.h"
#include "widgets/web/web_backend.h"
#include "widgets/web/web_module.h"
#include "widgets/web/web_surface.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;
using zl::test::clickElement;
using zl::test::runScript;

class TestCompetitionSpecial : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void entryCardHighlightsOnlyInDemoMode_data();
    void entryCardHighlightsOnlyInDemoMode();
    void exitButtonHidesAndLetsClicksThrough();
    void standInPage();

private:
    std::unique_ptr<CompetitionSpecialWebViewPage> makePage(bool demo, int width = 1440, int height = 900);
    static QUrl competitionUrl()
    {
        return QUrl(FakePlatform::instance().baseUrl(QStringLiteral("web")) + QStringLiteral("competition/special"));
    }

    std::unique_ptr<ScopedDataDir> m_data;
    std::unique_ptr<ManualTimeSource> m_timers;
};

void TestCompetitionSpecial::initTestCase()
{
    test::prepareWebViewTest();
}

void TestCompetitionSpecial::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    m_timers = std::make_unique<ManualTimeSource>();
}

std::unique_ptr<CompetitionSpecialWebViewPage> TestCompetitionSpecial::makePage(bool demo, int width, int height)
{
    auto page = std::make_unique<CompetitionSpecialWebViewPage>(competitionUrl(), demo, *m_timers);
    page->resize(width, height);
    page->show();
    return page;
}

void TestCompetitionSpecial::entryCardHighlightsOnlyInDemoMode_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("plain") << false << "赛事专属导航与实时内容聚合入口";
    QTest::newRow("demo") << true << "演示模式：互动强化中";
}

void TestCompetitionSpecial::entryCardHighlightsOnlyInDemoMode()
{
    QFETCH(bool, demo);
    QFETCH(QString, subtitle);
    int opened = 0;
    CompetitionSpecialEntryCard card(demo, [&] { ++opened; });
    card.resize(600, 80);
    card.show();
    QCOMPARE(card.titleLabel()->text(), QStringLiteral("比赛专题"));
    QCOMPARE(card.subtitleLabel()->text(), subtitle);

    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(&card, &enter);
    QVERIFY(card.hovered());
    QCOMPARE(card.highlighted(), demo);
    QTest::qWait(CompetitionSpecialEntryCard::kDemoAnimationMs + 150);
    QCOMPARE(card.highlightProgress(), demo ? 1.0 : 0.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&card, &leave);
    QVERIFY(!card.hovered());
    QTest::qWait(CompetitionSpecialEntryCard::kDemoAnimationMs + 150);
    QCOMPARE(card.highlightProgress(), 0.0);

    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(opened, 1);
    // The room below the card is not the card.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(30, card.height() - 3));
    QCOMPARE(opened, 1);
}

// Hidden, the exit button is not what a click at its place reaches; shown,
// it closes the page. Outside demo mode no hint shows.
void TestCompetitionSpecial::exitButtonHidesAndLetsClicksThrough()
{
    auto page = makePage(false);
    QToolButton *exit = page->exitButton();
    QCOMPARE(exit->toolTip(), QStringLiteral("退出专题"));
    QCOMPARE(exit->iconSize(), QSize(17, 17));
    QCOMPARE(exit->pos(), QPoint(8, 8));
    const QPoint spot = exit->geometry().center();
    QCOMPARE(page->childAt(spot), exit);
    QVERIFY(!page->state()->_demoHintVisible);
    QVERIFY(!page->demoHint()->isVisible());

    m_timers->advanceMs(CompetitionSpecialWebViewPageState::kExitHideMs);
    QVERIFY(!page->state()->_exitVisible);
    QVERIFY(page->childAt(spot) != exit);
    QCOMPARE(exit->focusPolicy(), Qt::NoFocus);
    QSignalSpy finished(page.get(), &RoutePage::finished);
    QTest::mouseClick(page.get(), Qt::LeftButton, {}, spot);
    QVERIFY(finished.isEmpty());

    page->state()->_onUserInteraction();
    QCOMPARE(page->childAt(spot), exit);
    QTest::mouseClick(exit, Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
}

// The stand-in's competition page: the hint goes at the first pointer move
// over the web view's render child (which still gets the move), an https
// pop-up loads in the same view and counts as an interaction, mail and
// custom-scheme links are stopped and named, the qrc: frame never loads.
void TestCompetitionSpecial::standInPage()
{
    if (!test::webViewsTrustStandIn())
        QSKIP("no certificate store for the stand-in (certutil of libnss3-tools makes it)");
    WebBackend *web = WebModule::instance().backend();
    QVERIFY(web);
    QSignalSpy frames(web, &WebBackend::frameCancelled);
    const int windows = int(QApplication::topLevelWidgets().size());
    auto page = makePage(true);
    WebSurface *view = page->webView();
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("比赛专题 · 首页")), 20000);
    QVERIFY(page->state()->_demoHintVisible);
    QVERIFY(page->demoHint()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 10000);
    QCOMPARE(frames.first().first().toUrl().scheme(), QStringLiteral("qrc"));
    // The about:blank frame was filled by the page's script.
    QTRY_COMPARE_WITH_TIMEOUT(runScript(view, QStringLiteral("document.getElementById('blank-frame')"
                                                             ".contentDocument.body.innerText"))
                                  .toString(),
                              QStringLiteral("空白框架已填充"), 10000);

    // The first move over the render child hides the hint.
    QWidget *render = test::renderWidget(view);
    QVERIFY(render);
    QTest::mouseMove(render, QPoint(400, 300));
    // On an X display the move arrives through the window system, later.
    QTRY_VERIFY(!page->state()->_demoHintVisible);

    // Clicks on the render child still reach the page (the filter takes
    // nothing). Mail and custom schemes: stopped, named, the page stays.
    clickElement(view, QStringLiteral("mail"));
    QTRY_COMPARE_WITH_TIMEOUT(page->snackBar()->text(), QStringLiteral("仅支持 http/https，已拦截: mailto"), 10000);
    clickElement(view, QStringLiteral("custom"));
    QTRY_COMPARE_WITH_TIMEOUT(page->snackBar()->text(), QStringLiteral("仅支持 http/https，已拦截: zldk-lab"), 10000);
    QVERIFY(view->title().contains(QStringLiteral("首页")));

    // A script's pop-up while the exit button is hidden: loads here and
    // brings the button back.
    m_timers->advanceMs(CompetitionSpecialWebViewPageState::kDemoExitHideMs);
    QVERIFY(!page->state()->_exitVisible);
    runScript(view, QStringLiteral("window.open('%1')")
                        .arg(FakePlatform::instance().baseUrl(QStringLiteral("web")) +
                             QStringLiteral("competition/special/second")));
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("赛程")), 15000);
    QVERIFY(page->state()->_exitVisible);
    QCOMPARE(page->webView(), view);
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windows + 1);

    // Back home, then the target="_blank" link: the same view again.
    clickElement(view, QStringLiteral("home"));
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("首页")), 10000);
    clickElement(view, QStringLiteral("blank"));
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("赛程")), 15000);
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windows + 1);
}

ZLDK_TEST_MAIN(TestCompetitionSpecial)
#include "test_competition_special.moc"
