/*
 * Qt Test cases for the community home page and the parts around it: the full blog list, the
 * article detail page, the article editor and the image fetcher. A test either scripts answers on
 * the FakePlatform singleton or hands the page a ready HomePreloadSnapshot, then watches view
 * keys, object names and laid-out geometry. The singleton and the signed-in data directory are
 * shared state, which init() renews before each test function and each data row. Loads and
 * animations end on later turns of the event loop, so checks on them use the QTRY macros or
 * waitFor; a plain QVERIFY or QCOMPARE states what must hold at that very moment.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/community/blog/blog_detail_page.h"
#include "pages/community/blog/blog_editor_page.h"
#include "pages/community/blog/blog_more_page.h"
#include "pages/community/home/article_section.h"
#include "pages/community/home/hero_section.h"
#include "pages/community/home/home_page.h"
#include "pages/community/home/home_page_navigator.h"
#include "platform/json.h"
#include "services/community/article_hover_state.h"
#include "services/community/blog_more_page_state.h"
#include "services/community/my_home_page_state.h"
#include "services/core/auth_store.h"
#include "widgets/common/delayed_loading.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/image_fetcher.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// The answer scripted for a read that must fail: status 500 with a JSON error body. Tests call
// FakePlatform's reset() before they click a retry, so that the second request is not met by it
// again.
Json failure()
{
    return Json{{"status", 500}, {"body", {{"error", "boom"}}}};
}

// Overrides allowLocalFallback whatever the caller passed, so a scripted failure is not covered up
// by local content. The width picks the layout under test; the height stays 900. The page comes
// back shown but not necessarily loaded, so callers wait for the view they need. It has no parent,
// and the returned pointer is its owner.
std::unique_ptr<MyHomePage> showHome(int width, MyHomePage::Fields fields = {})
{
    fields.allowLocalFallback = false;
    auto page = std::make_unique<MyHomePage>(std::move(fields));
    page->resize(width, 900);
    page->show();
    return page;
}

// findChildren searches the whole tree and returns hidden buttons too, so a text found here proves
// that the button exists, not that it can be seen.
QStringList texts(QWidget *root)
{
    QStringList out;
    for (const QPushButton *b : root->findChildren<QPushButton *>())
        out << b->text();
    return out;
}

// The title is built from the id, so "p1" gives "标题 p1" and two posts can be told apart on screen.
// Fields not set here keep their defaults.
ZeltoArticle post(const QString &id)
{
    ZeltoArticle a;
    a.id = id;
    a.title = QStringLiteral("标题 ") + id;
    a.author = QStringLiteral("作者");
    return a;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the rows
// for the slot of the same name, which then runs once per row; initTestCase, init and cleanup are
// hooks, not tests.
class TestHomePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void viewKeys_data();
    void viewKeys();
    void sectionFailureViews();
    void failedReloadShowsItsRetryLine_data();
    void failedReloadShowsItsRetryLine();
    void formFollowsWindowAndForce();
    void compactHeaderAndHero_data();
    void compactHeaderAndHero();
    void desktopBlockStartsUnderTheHero();
    void heroGroundFollowsItsSizeAndForm();
    void typedSearchSurvivesReload();
    void previewAndFavoriteMarks();
    void narrowListHasNoPreview();
    void fullListSearchKeepsFocusAndTrims();
    void detailExcerptAndEditorContentLabel();
    void previewStaysThroughUpdates();
    void submitButtonFollowsUpdates();
    void hostileTextIsShownLiterallyAndCut();
    void imageAddresses_data();
    void imageAddresses();
    void hostileImagesGiveNothing_data();
    void hostileImagesGiveNothing();

private:
    // Lives as long as the test object, so the path put into the environment stays valid for the
    // whole run; the directory is removed with it.
    QTemporaryDir m_keyDir;
    // Held from init() to cleanup(), so each test function and each data row gets its own.
    std::unique_ptr<ScopedDataDir> m_data;
};

// Runs once, before the first init(). The variable is set ahead of everything else, so whatever
// reads it later in this process finds the temporary directory.
void TestHomePage::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

// The order matters: the platform forgets the previous test's scripts, the new data directory
// comes into being, and then the sign-in is saved, so that it is stored within this test's scope.
// The save is awaited, because a page made before it ended could start without the token.
void TestHomePage::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    zl::test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-alice"), QStringLiteral("alice")}));
}

// The pages are locals of the test functions and are gone by now, even after a failed check, which
// returns early. Dropping the old directory here also keeps two scopes from overlapping: assigning
// in init() alone would build the new one before destroying the old one.
void TestHomePage::cleanup()
{
    m_data.reset();
}

// An empty firstKey means that the first view is not looked at: without a delay there is no
// dependable moment at which to see it.
void TestHomePage::viewKeys_data()
{
    QTest::addColumn<QString>("failPath");   // empty: none
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("lastKey");
    QTest::newRow("data") << QString() << 0 << QString() << "home-data-1";
    // Delaying the hero by 800 ms holds the base load open long enough for the empty shell and the
    // loading overlay to be observed.
    QTest::newRow("slow: the empty shell under the overlay first") << QString() << 800 << "home-empty-shell"
                                                                   << "home-data-1";
    QTest::newRow("failed base") << "/v1/projects" << 0 << QString() << "home-error";
}

// The scripts are in place before the page is made, so that its very first requests meet them.
void TestHomePage::viewKeys()
{
    QFETCH(QString, failPath);
    QFETCH(int, delayMs);
    QFETCH(QString, firstKey);
    QFETCH(QString, lastKey);
    if (!failPath.isEmpty())
        FakePlatform::instance().script("api", "GET", failPath, failure());
    if (delayMs > 0)
        FakePlatform::instance().script("api", "GET", "/v1/home/hero", Json{{"delay_ms", delayMs}});
    auto page = showHome(1440);
    // The key is compared at once, before the event loop has run again, so it is the view the page
    // starts with. The overlay may come later and is waited for.
    if (!firstKey.isEmpty()) {
        QCOMPARE(page->viewKey(), firstKey);
        QTRY_VERIFY(page->loadingFrame()->overlayVisible());
    }
    QTRY_COMPARE_WITH_TIMEOUT(page->viewKey(), lastKey, 5000);
    // The widget inside the scroll area carries the key as a property. Comparing it as well shows
    // that the content on screen was really swapped, not just the page's own answer.
    QCOMPARE(page->scrollArea()->widget()->property("viewKey").toString(), lastKey);
    if (lastKey == "home-error") {
        // The retry reloads the base: hero, about and projects again.
        FakePlatform::instance().reset();
        // Takes the first button found in the error view, so the retry has to remain the first one
        // there.
        auto *retry = page->scrollArea()->widget()->findChild<QPushButton *>();
        QVERIFY(retry);
        retry->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->viewKey(), QStringLiteral("home-data-1"), 5000);
    }
}

// Topics and forum fail while the base reads succeed, so the page must still reach its data view
// and report the failures section by section. The failed topics read alone raises both blogFailure
// and topicFailure; the posts read is not scripted to fail.
void TestHomePage::sectionFailureViews()
{
    FakePlatform::instance().script("api", "GET", "/v1/blog/topics", failure());
    FakePlatform::instance().script("api", "GET", "/api/forum/threads", failure());
    auto page = showHome(1440);
    QTRY_COMPARE_WITH_TIMEOUT(page->viewKey(), QStringLiteral("home-data-1"), 5000);
    QTRY_VERIFY(page->findChild<QWidget *>("blogFailure"));
    QTRY_VERIFY(page->findChild<QWidget *>("forumFailure"));
    QVERIFY(page->findChild<QWidget *>("topicFailure"));
    const QStringList buttons = texts(page.get());
    QVERIFY(buttons.contains(QStringLiteral("博客加载失败，点击重试")));
    QVERIFY(buttons.contains(QStringLiteral("论坛加载失败，点击重试")));
    QVERIFY(buttons.contains(QStringLiteral("分类加载失败，点击重试")));

    FakePlatform::instance().reset();
    // Each retry line is its own button, named after its section; this click concerns the blog
    // alone.
    page->findChild<QPushButton *>("blogFailureRetry")->click();
    QTRY_VERIFY(page->articleSection());
    // The old line may be deleted or merely hidden at this point; either one counts as gone.
    QVERIFY(!page->findChild<QWidget *>("blogFailure") || !page->findChild<QWidget *>("blogFailure")->isVisible());
    // The platform would answer the forum now, but its retry was not clicked, so its failure line
    // must stay.
    QVERIFY(page->findChild<QWidget *>("forumFailure"));
}

// The first name in "failures" is the line the test waits for and whose retry it clicks. The 1440
// row expects a failure line for the topics too, the 800 row just the one for the blog.
void TestHomePage::failedReloadShowsItsRetryLine_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("action");   // "topic", "search", "forumNext"
    QTest::addColumn<QString>("path");     // the read that answers 500
    QTest::addColumn<QStringList>("failures");
    QTest::newRow("desktop topic chip") << 1440 << "topic" << "/v1/blog/posts"
                                        << QStringList{"blogFailure", "topicFailure"};
    QTest::newRow("mobile search") << 800 << "search" << "/v1/blog/posts" << QStringList{"blogFailure"};
    QTest::newRow("forum next page") << 1440 << "forumNext" << "/api/forum/threads" << QStringList{"forumFailure"};
}

// A reload that fails after data was shown: the retry line takes the place of
// the kept rows, and its retry asks for what failed again.
void TestHomePage::failedReloadShowsItsRetryLine()
{
    QFETCH(int, width);
    QFETCH(QString, action);
    QFETCH(QString, path);
    QFETCH(QStringList, failures);

    // Preloaded data puts rows on screen before anything can fail, which makes the scripted 500
    // hit a reload and not the first load.
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    snapshot->blogPosts.items = {post("p1"), post("p2")};
    snapshot->blogPosts.meta = ZeltoPubMeta{1, 6, 2, false};
    snapshot->blogTopics.items = {ZeltoTopic{.id = "web", .name = "Web"}};
    for (int i = 0; i < 6; ++i) {
        ZeltoForumThread t;
        t.id = QStringLiteral("t%1").arg(i);
        t.title = t.id;
        snapshot->forumThreads.items << t;
    }
    // 30 threads at 6 a page make 5 pages, so the pager must read "第 1 / 5 页", and hasNext gives
    // the test a next page to go to.
    snapshot->forumThreads.page = 1;
    snapshot->forumThreads.pageSize = 6;
    snapshot->forumThreads.total = 30;
    snapshot->forumThreads.hasNext = true;
    MyHomePage::Fields fields;
    fields.preload = snapshot;
    auto page = showHome(width, fields);
    QTRY_VERIFY(page->articleSection() && page->articleSection()->isVisible());
    QWidget *forumSlot = page->findChild<QWidget *>("forumSlot");
    QTRY_VERIFY(forumSlot->findChild<QLabel *>("pagerText"));
    QCOMPARE(forumSlot->findChild<QLabel *>("pagerText")->text(), QStringLiteral("第 1 / 5 页"));

    // Scripted after the preloaded rows are visible, so the action below is what runs into the
    // failure.
    FakePlatform::instance().script("api", "GET", path, failure());
    if (action == "topic") {
        // The chip is found by its text, which is the name of the preloaded topic. If no chip
        // matched, nothing would be clicked and the wait for the failure line would time out.
        for (QPushButton *chip : page->articleSection()->findChildren<QPushButton *>("filterChip"))
            if (chip->text() == "Web")
                chip->click();
    } else if (action == "search") {
        QLineEdit *field = page->articleSection()->searchField();
        QTest::keyClicks(field, QStringLiteral("sql"));
        QTest::keyClick(field, Qt::Key_Return);
    } else {
        forumSlot->findChild<QPushButton *>("pagerNext")->click();
    }
    const QString first = failures.first();
    QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget *>(first) && page->findChild<QWidget *>(first)->isVisible(),
                             5000);
    // Only the first line was waited for. The others are checked without waiting, so all of them
    // have to appear in the same update.
    for (const QString &name : failures)
        QVERIFY2(page->findChild<QWidget *>(name) && page->findChild<QWidget *>(name)->isVisible(), qPrintable(name));
    if (action == "forumNext") {
        // No pager is left showing the page the state moved away from.
        QVERIFY(!forumSlot->findChild<QLabel *>("pagerText") || !forumSlot->findChild<QLabel *>("pagerText")->isVisible());
    } else {
        // The section is hidden, not deleted: the same accessor is used again after the retry to
        // see it come back.
        QVERIFY(!page->articleSection()->isVisible());
    }

    // The retry line asks for the same page and filters again.
    FakePlatform::instance().reset();
    // The button's object name is the failure line's name plus "Retry", for example
    // "blogFailureRetry".
    page->findChild<QPushButton *>(first + "Retry")->click();
    if (action == "forumNext") {
        QTRY_VERIFY_WITH_TIMEOUT(forumSlot->findChild<QLabel *>("pagerText"), 5000);
        // The state had already moved to page 2 when the read failed. A retry that fell back to
        // page 1 would also bring a pager back, so the recorded query is checked too.
        const auto requests = FakePlatform::instance().requests("api");
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const auto &r) {
            return r.path == u"/api/forum/threads" && r.rawQuery.contains("page=2");
        }));
        QTRY_VERIFY(!page->findChild<QWidget *>("forumFailure"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(page->articleSection()->isVisible(), 5000);
        // The search box must still hold what was sent: "sql" after the search, nothing after the
        // topic chip.
        QCOMPARE(page->articleSection()->searchField()->text(), action == "search" ? "sql" : "");
        // Being hidden is not enough here. findChild has to come back empty, which may take
        // further turns of the event loop, hence the QTRY form.
        for (const QString &name : failures)
            QTRY_VERIFY2(!page->findChild<QWidget *>(name), qPrintable(name));
    }
}

// The widths sit on both sides of the limit: 1023 is the mobile form, 1024 the desktop one.
void TestHomePage::formFollowsWindowAndForce()
{
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    snapshot->projects.items = {ZeltoProjectUpdate{.id = "a", .title = "甲"}, ZeltoProjectUpdate{.id = "b"}};
    MyHomePage::Fields fields;
    fields.preload = snapshot;
    auto page = showHome(1023, fields);
    QVERIFY(page->usesMobileLayout());
    QTRY_VERIFY(page->findChild<QWidget *>("homeMobileBody"));
    // Two projects, four placeholders.
    QWidget *projects = page->findChild<QWidget *>("projectSection");
    QCOMPARE(projects->findChildren<QWidget *>("projectRow").size(), 2);
    QCOMPARE(projects->findChildren<QWidget *>("homePlaceholder").size(), 4);

    page->resize(1024, 900);
    // The answer changes within the resize itself, while the body is rebuilt later and has to be
    // waited for.
    QVERIFY(!page->usesMobileLayout());
    QTRY_VERIFY(page->findChild<QWidget *>("homeDesktopBody"));
    // A change of form does not count as new data, so the number in the key stays at 1.
    QCOMPARE(page->viewKey(), QStringLiteral("home-data-1"));

    // Forced: the mobile form at any width, without a request.
    MyHomePage::Fields forced = page->fields();
    forced.forceMobileHome = true;
    // The window is still 1024 wide, which gave the desktop form a moment ago, so the mobile body
    // can only come from the flag.
    page->setFields(forced);
    QVERIFY(page->usesMobileLayout());
    QTRY_VERIFY(page->findChild<QWidget *>("homeMobileBody"));
    // Covers the whole test: neither the preloaded start, nor the resize, nor the new fields may
    // have asked the api for anything.
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());
}

// All three widths are below 1024 and thus use the mobile form. 700 and 760 share the compact
// measures and 800 has the roomier ones, so the switch lies above 760 and no higher than 800.
void TestHomePage::compactHeaderAndHero_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("titleSize");
    QTest::addColumn<int>("titleGap");    // title to subtitle
    QTest::addColumn<int>("belowHeader");
    QTest::addColumn<QList<int>>("heroGaps");   // after title, subtitle, tagline
    QTest::addColumn<int>("heroBottom");        // inset + last gap
    QTest::addColumn<int>("pillSpacing");
    // The bottom distance is written as a sum to keep its two parts visible: 16 + 18 = 34 in the
    // compact rows, 24 + 56 = 80 at 800.
    QTest::newRow("700: compact") << 700 << 19 << 4 << 10 << QList<int>{6, 10, 10} << 16 + 18 << 8;
    QTest::newRow("760: compact") << 760 << 19 << 4 << 10 << QList<int>{6, 10, 10} << 16 + 18 << 8;
    QTest::newRow("800") << 800 << 22 << 6 << 12 << QList<int>{8, 14, 16} << 24 + 56 << 12;
}

// Measured from where things are laid out, not from the values set.
void TestHomePage::compactHeaderAndHero()
{
    QFETCH(int, width);
    QFETCH(int, titleSize);
    QFETCH(int, titleGap);
    QFETCH(int, belowHeader);
    QFETCH(QList<int>, heroGaps);
    QFETCH(int, heroBottom);
    QFETCH(int, pillSpacing);

    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    snapshot->hero.title = QStringLiteral("标题");
    snapshot->hero.subtitle = QStringLiteral("副标题");
    snapshot->hero.tagline = QStringLiteral("标语");
    snapshot->hero.highlights = {ZeltoHighlight{"甲", "1"}, ZeltoHighlight{"乙", "2"}};
    MyHomePage::Fields fields;
    fields.preload = snapshot;
    auto page = showHome(width, fields);
    QTRY_VERIFY(page->findChild<QWidget *>("homeMobileBody"));
    QTRY_VERIFY(page->findChild<QWidget *>("projectSection") && page->findChild<QWidget *>("projectSection")->isVisible());

    QWidget *projects = page->findChild<QWidget *>("projectSection");
    QWidget *header = projects->findChild<QWidget *>("sectionHeader");
    auto *title = header->findChild<QWidget *>("sectionTitle");
    auto *subtitle = header->findChild<QWidget *>("sectionSubtitle");
    QTRY_COMPARE(title->font().pixelSize(), titleSize);
    // QRect::bottom() is top + height - 1, so the free pixels between two widgets are the next top
    // minus the previous bottom minus 1. A title at y 0 and 28 high has bottom 27; with the
    // subtitle at 32 the gap is 32 - 27 - 1 = 4.
    QTRY_COMPARE(subtitle->geometry().top() - title->geometry().bottom() - 1, titleGap);
    QCOMPARE(header->height() - subtitle->geometry().bottom() - 1, belowHeader);
    // Every heading of the page, in the same form.
    for (QWidget *t : page->findChildren<QWidget *>("sectionTitle"))
        QCOMPARE(t->font().pixelSize(), titleSize);

    auto *hero = page->findChild<HeroSection *>();
    QVERIFY(hero);
    // A missing label gives an empty rectangle, so the lookup itself never follows a null pointer.
    // geometry() is relative to the parent widget, so the distances mean something only while
    // these labels and the pills are placed directly in the hero.
    const auto box = [hero](const char *name) {
        QWidget *w = hero->findChild<QWidget *>(name);
        return w ? w->geometry() : QRect();
    };
    QWidget *pills = nullptr;
    // There can be more than one pill row under this name; the visible one is the one to measure.
    for (QWidget *w : hero->findChildren<QWidget *>("heroPills"))
        if (w->isVisible())
            pills = w;
    QVERIFY(pills);
    QTRY_COMPARE(box("heroSubtitle").top() - box("heroTitle").bottom() - 1, heroGaps[0]);
    QCOMPARE(box("heroTagline").top() - box("heroSubtitle").bottom() - 1, heroGaps[1]);
    QCOMPARE(pills->geometry().top() - box("heroTagline").bottom() - 1, heroGaps[2]);
    QCOMPARE(hero->height() - pills->geometry().bottom() - 1, heroBottom);
    const QList<QWidget *> both = pills->findChildren<QWidget *>("heroPill");
    QCOMPARE(both.size(), 2);
    // Relies on the children being listed from left to right, in the order of the highlights.
    // right() is inclusive like bottom(), hence the - 1.
    QCOMPARE(both[1]->geometry().left() - both[0]->geometry().right() - 1, pillSpacing);
}

void TestHomePage::desktopBlockStartsUnderTheHero()
{
    // Left empty on purpose: the position of the block must not depend on there being any content.
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    MyHomePage::Fields fields;
    fields.preload = snapshot;
    auto page = showHome(1440, fields);
    QWidget *block = nullptr;
    // The assignment sits inside the macro, so the search is repeated until the block exists, and
    // the pointer found is kept for the lines below. The extra parentheses mark the assignment as
    // intended.
    QTRY_VERIFY((block = page->findChild<QWidget *>("homeDesktopBlock")));
    QWidget *strip = block->findChild<QWidget *>("topicStripSlot");
    auto *hero = page->findChild<HeroSection *>();
    // The hero and the block may have different parents. Mapping both into the body, an ancestor
    // of each, makes their y values comparable.
    QWidget *body = page->findChild<QWidget *>("homeDesktopBody");
    // The block's own top lies at the hero's end, and its first row at its top.
    QTRY_COMPARE(block->mapTo(body, QPoint(0, 0)).y(), hero->mapTo(body, QPoint(0, hero->height())).y());
    QTRY_COMPARE(strip->parentWidget()->mapTo(block, QPoint(0, 0)).y(), 0);
}

// The banner's ground is drawn once and kept: after a resize it is the
// ground a banner made at the new size draws, in both forms.
void TestHomePage::heroGroundFollowsItsSizeAndForm()
{
    for (const bool fullHeight : {false, true}) {
        // render() paints the widget into the image without showing it. The white fill comes first
        // because a new QImage has undefined pixels, and any left unpainted would make equal
        // banners compare as different.
        const auto shot = [](HeroSection &hero, QSize size) {
            hero.setFixedSize(size);
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            hero.render(&image);
            return image;
        };
        ZeltoHero content;
        content.title = QStringLiteral("标题");
        HeroSection kept(content, fullHeight, nullptr);
        // The picture is thrown away; the call makes the banner draw its ground at 180 high.
        // Without it the later comparison would involve no change of size.
        shot(kept, QSize(420, 180));
        HeroSection fresh(content, fullHeight, nullptr);
        const QImage expected = shot(fresh, QSize(420, 300));
        // Compares the images pixel by pixel: a ground kept from the 180 high drawing would differ
        // from the one made fresh at 300.
        QCOMPARE(shot(kept, QSize(420, 300)), expected);
    }
}

// Text that was typed but not sent exists nowhere but in the line edit, so it survives only if a
// reload leaves that widget alone.
void TestHomePage::typedSearchSurvivesReload()
{
    auto page = showHome(1440);
    QTRY_VERIFY(page->articleSection());
    QLineEdit *field = page->articleSection()->searchField();
    field->setFocus();
    field->insert(QStringLiteral("半截"));
    // Both reloads are awaited to their end, so whatever they rebuild is in place before the field
    // is looked at.
    zl::test::waitFor(page->state()->reloadBlog());
    zl::test::waitFor(page->state()->reloadBase());
    // Compares pointers: a new field filled with the same text would not do, as it would lose the
    // cursor and the focus.
    QCOMPARE(page->articleSection()->searchField(), field);
    QCOMPARE(field->text(), QStringLiteral("半截"));

    // Enter sends it; the list pages from 1.
    QTest::keyClicks(field, QStringLiteral(" SQL"));
    QTest::keyClick(field, Qt::Key_Return);
    // The cursor stayed behind "半截", so " SQL" is appended and the whole text becomes the query.
    QTRY_COMPARE(page->state()->blogQuery(), QStringLiteral("半截 SQL"));
    QCOMPARE(field->text(), QStringLiteral("半截 SQL"));
}

void TestHomePage::previewAndFavoriteMarks()
{
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    snapshot->blogPosts.items = {post("p1"), post("p2")};
    MyHomePage::Fields fields;
    fields.preload = snapshot;
    auto page = showHome(1440, fields);
    QTRY_VERIFY(page->articleSection());
    ArticleSection *section = page->articleSection();
    QVERIFY(section->wideLayout());
    // The hover state is driven directly, so the test depends neither on mouse events nor on where
    // the row lies.
    section->hover()->enterRow(QStringLiteral("p1"));
    QTRY_COMPARE(section->previewKey(), QStringLiteral("preview-p1"));
    // One other post: one candidate and two placeholder slots.
    QCOMPARE(section->candidateKeys(),
             QStringList({"candidate-slot-0-p2", "placeholder-slot-1", "placeholder-slot-2"}));
    // The column grows to its width over time, so the final value is waited for.
    QTRY_COMPARE(section->previewColumn()->width(), ArticleSection::kPreviewWidth);

    // The toggle on the preview marks the row too.
    QWidget *card = section->previewColumn()->findChild<QWidget *>("preview-p1");
    auto *toggle = card->findChild<QToolButton *>("favorite-p1");
    QCOMPARE(toggle->toolTip(), QStringLiteral("收藏"));
    toggle->click();
    QTRY_VERIFY(page->state()->favoriteIds().contains("p1"));
    // The lambda runs again on each poll. Exactly two toggles must exist, one on the row and one
    // on the preview; while widgets are being replaced the count can differ, and that reads as
    // "not yet".
    QTRY_VERIFY([&] {
        const QList<QToolButton *> all = section->findChildren<QToolButton *>("favorite-p1");
        if (all.size() != 2)
            return false;
        for (QToolButton *b : all)
            if (b->toolTip() != QStringLiteral("取消收藏"))
                return false;
        return true;
    }());
    // A reload that keeps the post keeps the preview; one without it closes it.
    QCOMPARE(section->hover()->hoveredId(), std::optional<QString>("p1"));
    // Goes past the page state and gives the section a list without p1, as a reload would. The
    // hovered id must be cleared within the setValues call.
    ArticleSection::Values values;
    values.articles = {post("p2")};
    section->setValues(values, {});
    QCOMPARE(section->hover()->hoveredId(), std::nullopt);
}

// "投稿" reads "投稿中..." and is disabled while a post is submitted, on a
// section that was already shown when the submission began, and back after.
void TestHomePage::submitButtonFollowsUpdates()
{
    ArticleSection::Values values;
    values.articles = {post("p1")};
    ArticleSection section(values, {});
    section.resize(1200, 800);
    auto *button = section.findChild<QPushButton *>(QStringLiteral("blogCreatePost"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("\u270e 投稿"));
    QVERIFY(button->isEnabled());
    // The second true shows that the button can go busy again after it has been released once.
    for (const bool busy : {true, false, true}) {
        values.submittingPost = busy;
        section.setValues(values, {});
        // Looked up anew after each update, as the test does not rely on the button staying the
        // same object.
        button = section.findChild<QPushButton *>(QStringLiteral("blogCreatePost"));
        QCOMPARE(button->text(), busy ? QStringLiteral("投稿中...") : QStringLiteral("\u270e 投稿"));
        QCOMPARE(button->isEnabled(), !busy);
    }
}

// The previewed row lights up over 160 ms; the card enters once and the
// preview stays open through a favourite toggle made on it.
void TestHomePage::previewStaysThroughUpdates()
{
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    // With p1 previewed, p2 is the first of the other posts and takes candidate slot 0, which the
    // name searched below relies on.
    snapshot->blogPosts.items = {post("p1"), post("p2"), post("p3")};
    MyHomePage::Fields fields;
    fields.preload = snapshot;
    auto page = showHome(1440, fields);
    QTRY_VERIFY(page->articleSection());
    ArticleSection *section = page->articleSection();

    // Seen at the moment the preview opens: the column starts narrow, so the
    // card waits while the candidates show; the row starts to light up.
    struct Opening {
        bool seen = false;
        bool cardHidden = false;
        bool candidatesShown = false;
        double rowLight = -1;
    } opening;
    // The opening state is passing, and polling could miss it, so it is recorded from inside the
    // signal. Signals that come before the column exists are skipped, and the first one after that
    // is final. The defaults of the struct make the checks fail if a widget is not found.
    QMetaObject::Connection watch = connect(section->hover(), &ArticleHoverState::changed, section, [&] {
        if (opening.seen || !section->previewColumn())
            return;
        opening.seen = true;
        QWidget *column = section->previewColumn();
        QWidget *card = column->findChild<QWidget *>("preview-p1");
        QWidget *candidate = column->findChild<QWidget *>("candidate-slot-0-p2");
        // Hidden on purpose, from `w` up to the column (new widgets show on the next turn).
        const auto hiddenOnPurpose = [column](QWidget *w) {
            // isHidden() alone is also true for a new child that nobody has shown yet. Qt sets the
            // attribute once show or hide was asked for explicitly, so both together mean a
            // deliberate hide.
            for (; w && w != column; w = w->parentWidget())
                if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden())
                    return true;
            return false;
        };
        opening.cardHidden = card && hiddenOnPurpose(card);
        opening.candidatesShown = candidate && !hiddenOnPurpose(candidate);
        for (QWidget *row : section->findChildren<QWidget *>("articleRow"))
            if (row->property("articleId") == "p1")
                opening.rowLight = row->property("highlight").toDouble();
    });
    section->hover()->enterRow(QStringLiteral("p1"));
    QTRY_VERIFY(opening.seen);
    // The lambda holds a reference to "opening", which is destroyed before the page is, so the
    // connection must not outlive its use.
    disconnect(watch);
    QVERIFY(opening.cardHidden);
    QVERIFY(opening.candidatesShown);
    // -1 means that the row was not found, and 1 that it was lit at once without a transition;
    // both are wrong here.
    QVERIFY2(opening.rowLight >= 0.0 && opening.rowLight < 1.0, qPrintable(QString::number(opening.rowLight)));
    // Unlike the look during the opening, this one counts visible rows only and gives -1 when
    // there is none, which matches no expected value.
    const auto rowLight = [&](const QString &id) {
        for (QWidget *row : section->findChildren<QWidget *>("articleRow"))
            if (row->property("articleId") == id && row->isVisible())
                return row->property("highlight").toDouble();
        return -1.0;
    };
    QTRY_COMPARE(rowLight("p1"), 1.0);
    QCOMPARE(rowLight("p2"), 0.0);
    QTRY_COMPARE(section->previewColumn()->width(), ArticleSection::kPreviewWidth);
    QWidget *column = section->previewColumn();
    QTRY_VERIFY(column->findChild<QWidget *>("preview-p1")->isVisible());

    column->findChild<QWidget *>("preview-p1")->findChild<QToolButton *>("favorite-p1")->click();
    QTRY_VERIFY(page->state()->favoriteIds().contains("p1"));
    // Waits until the toggle has been dealt with completely, so that the checks below see the
    // result and not an update halfway through.
    QTRY_VERIFY(!page->state()->favoriteBusy("p1"));
    // The same column, still open at its width, with the new mark.
    QCOMPARE(section->previewColumn(), column);
    QCOMPARE(column->width(), ArticleSection::kPreviewWidth);
    // During an update the old and the new card can exist side by side under the same name, so the
    // visible one is picked, afresh on each poll.
    const auto shownCard = [&]() -> QWidget * {
        for (QWidget *c : column->findChildren<QWidget *>("preview-p1"))
            if (c->isVisible())
                return c;
        return nullptr;
    };
    QTRY_VERIFY(shownCard()
                && shownCard()->findChild<QToolButton *>("favorite-p1")->toolTip() == QStringLiteral("取消收藏"));
    // The row must still be fully lit; an update that restarted its transition would show a lower
    // value here.
    QCOMPARE(rowLight("p1"), 1.0);
}

// The full list's search field is one field for the page's life: Enter and
// a load that lands keep its focus; a new search shows trimmed.
void TestHomePage::fullListSearchKeepsFocusAndTrims()
{
    BlogMoreRequest request;
    request.allowLocalFallback = false;
    BlogMorePage page(request);
    page.resize(900, 800);
    page.show();
    // The first load has to be over, otherwise its end could be mistaken for that of the search
    // below.
    QTRY_VERIFY(page.state()->content().data && !page.state()->content().loading);
    // QPointer turns null when the field is destroyed, so the later QVERIFY(field) shows that the
    // widget itself lived on.
    const QPointer<QLineEdit> field = page.searchField();
    QTRY_VERIFY(field->isVisible());
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("  SQL  "));
    QTest::keyClick(field, Qt::Key_Return);
    // The query is trimmed before it is used: "  SQL  " becomes "SQL", and the field then shows
    // the same text.
    QTRY_COMPARE(page.state()->query(), QStringLiteral("SQL"));
    QTRY_VERIFY(!page.state()->content().loading);
    QVERIFY(field);
    QCOMPARE(page.searchField(), field.data());
    QCOMPARE(field->text(), QStringLiteral("SQL"));
    // focusWidget() names the child that last took the focus within the page, and does so even if
    // the window is not the active one, as can happen on a test machine.
    QCOMPARE(page.focusWidget(), field.data());

    // Typed and not sent: a reload keeps it, and the focus.
    field->insert(QStringLiteral(" 注入"));
    // The unsent text must not become the query, nor be overwritten by the "SQL" that is.
    zl::test::waitFor(page.state()->_refresh());
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("SQL 注入"));
    QCOMPARE(page.focusWidget(), field.data());
}

void TestHomePage::detailExcerptAndEditorContentLabel()
{
    ZeltoArticle article = post("p1");
    // 400 characters without a space: Chinese text can break between characters, so it must wrap
    // to several lines at this width.
    article.excerpt = QString(400, QChar(u'摘'));
    BlogDetailPage detail(article, false, false);
    detail.resize(900, 800);
    detail.show();
    ElidedLabel *excerpt = detail.excerptLabel();
    QVERIFY(excerpt);
    QCOMPARE(excerpt->objectName(), QStringLiteral("blogDetailExcerpt"));
    // Every line of the wrapped excerpt 1.5 times the font's line spacing.
    QTRY_VERIFY(excerpt->shownLines().size() >= 2);
    const int lines = int(excerpt->shownLines().size());
    // The height must grow with the number of lines: 3 lines at a line spacing of 20 need at least
    // 90 pixels. It is a lower bound, so extra room is accepted.
    QVERIFY2(excerpt->height() >= int(lines * excerpt->fontMetrics().lineSpacing() * 1.5),
             qPrintable(QStringLiteral("%1 lines in %2").arg(lines).arg(excerpt->height())));
    // The lines joined together give the whole excerpt, so nothing was cut off or replaced by an
    // ellipsis.
    QCOMPARE(excerpt->shownLines().join(QString()), article.excerpt);

    BlogEditorPage editor(article, false, false);
    editor.resize(900, 800);
    editor.show();
    QLabel *label = editor.findChild<QLabel *>(QStringLiteral("blogEditorContentLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Markdown 内容 *"));
    QTRY_VERIFY(label->isVisible());
    // The label belongs to the writing side of the editor and has to go when the preview tab is
    // chosen.
    editor.findChild<QPushButton *>(QStringLiteral("blogEditorPreviewTab"))->click();
    QTRY_VERIFY(!label->isVisible());
}

// 1160 is the first width with room for the preview. 1159 is still above the mobile limit of 1023,
// so the page is in its desktop form on both sides.
void TestHomePage::narrowListHasNoPreview()
{
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    snapshot->blogPosts.items = {post("p1")};
    MyHomePage::Fields fields;
    fields.preload = snapshot;
    auto page = showHome(1159, fields);
    QTRY_VERIFY(page->articleSection());
    QVERIFY(!page->articleSection()->wideLayout());
    QVERIFY(!page->articleSection()->previewColumn());
    page->resize(1160, 900);
    // Checked without waiting: the section must switch, and have its preview column, by the time
    // resize() returns.
    QVERIFY(page->articleSection()->wideLayout());
    QVERIFY(page->articleSection()->previewColumn());
}

void TestHomePage::hostileTextIsShownLiterallyAndCut()
{
    // Set before the page is made, so that its first load already receives the hostile content.
    FakePlatform::instance().setState(Json{{"home_hostile", true}});
    auto page = showHome(1440);
    QTRY_COMPARE_WITH_TIMEOUT(page->viewKey(), QStringLiteral("home-data-1"), 5000);
    QTRY_VERIFY(page->articleSection());
    const QString img = QStringLiteral("<img src=\"file:///dev/zero\">");
    bool sawImgLiterally = false;
    // The line limit holds for each of these labels, whatever its text. The img text must also be
    // found at least once, so the test cannot pass just because the hostile entry was dropped.
    for (ElidedLabel *label : page->findChildren<ElidedLabel *>()) {
        const QStringList lines = label->shownLines();
        QVERIFY(lines.size() <= label->maxLines());
        if (label->text().startsWith(img) && lines.join(QString()).contains(QStringLiteral("<img")))
            sawImgLiterally = true;
        // 100000 characters end in an ellipsis within the label's lines.
        if (label->text().startsWith(QStringLiteral("长长长")) && !lines.isEmpty())
            QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last().right(5)));
    }
    QVERIFY(sawImgLiterally);
    // QLabel's default format guesses, and would render text that looks like HTML. Each label
    // therefore has to be set to plain text, including those that hold harmless text today.
    for (QLabel *label : page->findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
    // Elements that are not objects and hostile topics do not stop the list.
    QVERIFY(page->state()->blog()->posts.items.size() >= 6);
}

// The rule the rows spell out: https and data addresses are accepted, whatever the case of the
// scheme. Other schemes, addresses without one and blank text are refused.
void TestHomePage::imageAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://127.0.0.1/x.png" << true;
    QTest::newRow("HTTPS, upper case") << "HTTPS://example.com/x.png" << true;
    QTest::newRow("plain http") << "http://example.com/x.png" << false;
    QTest::newRow("data") << "data:image/png;base64,AAAA" << true;
    QTest::newRow("file") << "file:///dev/zero" << false;
    QTest::newRow("qrc") << "qrc:/assets/api/hero.json" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("protocol-relative") << "//host/x" << false;
    QTest::newRow("relative") << "/static/x.png" << false;
    QTest::newRow("blank") << "   " << false;
}

void TestHomePage::imageAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    // Turned into a bool because the test asks whether the address is accepted, not what it was
    // made into.
    QCOMPARE(bool(ImageFetcher::acceptedAddress(address)), accepted);
}

// The small PNG is the counterpart to the refusals: without it, a fetcher that returned nothing
// for every address would pass.
void TestHomePage::hostileImagesGiveNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("image");
    QTest::newRow("a small PNG") << "/static/hero/background.png" << true;
    QTest::newRow("30 MB") << "/hostile/huge.png" << false;
    QTest::newRow("declares 60000 x 60000") << "/hostile/wide.png" << false;
    QTest::newRow("redirect to file:") << "/hostile/to-file.png" << false;
}

void TestHomePage::hostileImagesGiveNothing()
{
    QFETCH(QString, path);
    QFETCH(bool, image);
    ImageFetcher fetcher;
    // The path's leading slash is dropped before it is joined to the base URL, as with
    // "hostile/stall.png" below.
    const QString address = FakePlatform::instance().baseUrl("web") + path.mid(1);
    const QImage got = zl::test::waitFor(fetcher.fetch(address));
    // A refusal is reported as a null image, and the task still completes, so callers need just
    // this one check.
    QCOMPARE(!got.isNull(), image);
    // Never with the sign-in header.
    for (const auto &r : FakePlatform::instance().requests("web"))
        QVERIFY(!r.headers.contains("authorization"));
    // A stalled answer ends with the fetcher, without a crash.
    if (path.contains("background")) {
        // Kept on the heap so that it can be destroyed while its fetch is still pending. One row
        // is enough for this, hence the condition above.
        auto stalled = std::make_unique<ImageFetcher>();
        QCoro::Task<QImage> pending =
            stalled->fetch(FakePlatform::instance().baseUrl("web") + QStringLiteral("hostile/stall.png"));
        // Gives the request time to get under way, so that the reset hits a running fetch and not
        // one that has yet to begin.
        QTest::qWait(200);
        stalled.reset();
        // The task outlives its fetcher and must finish with a null image instead of waiting
        // forever. It is moved because a QCoro task cannot be copied.
        QVERIFY(zl::test::waitFor(std::move(pending)).isNull());
    }
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it, at
// the end.
ZLDK_TEST_MAIN(TestHomePage)
#include "test_home_page.moc"
