#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/community/home/article_section.h"
#include "pages/community/home/home_page.h"
#include "pages/community/home/home_page_navigator.h"
#include "platform/json.h"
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
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

Json failure()
{
    return Json{{"status", 500}, {"body", {{"error", "boom"}}}};
}

std::unique_ptr<MyHomePage> showHome(int width, MyHomePage::Fields fields = {})
{
    fields.allowLocalFallback = false;
    auto page = std::make_unique<MyHomePage>(std::move(fields));
    page->resize(width, 900);
    page->show();
    return page;
}

QStringList texts(QWidget *root)
{
    QStringList out;
    for (const QPushButton *b : root->findChildren<QPushButton *>())
        out << b->text();
    return out;
}

ZeltoArticle post(const QString &id)
{
    ZeltoArticle a;
    a.id = id;
    a.title = QStringLiteral("标题 ") + id;
    a.author = QStringLiteral("作者");
    return a;
}

} // namespace

class TestHomePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void viewKeys_data();
    void viewKeys();
    void sectionFailureViews();
    void formFollowsWindowAndForce();
    void typedSearchSurvivesReload();
    void previewAndFavoriteMarks();
    void narrowListHasNoPreview();
    void hostileTextIsShownLiterallyAndCut();
    void imageAddresses_data();
    void imageAddresses();
    void hostileImagesGiveNothing_data();
    void hostileImagesGiveNothing();

private:
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestHomePage::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestHomePage::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    zl::test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-alice"), QStringLiteral("alice")}));
}

void TestHomePage::cleanup()
{
    m_data.reset();
}

void TestHomePage::viewKeys_data()
{
    QTest::addColumn<QString>("failPath");   // empty: none
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("lastKey");
    QTest::newRow("data") << QString() << 0 << QString() << "home-data-1";
    QTest::newRow("slow: the empty shell under the overlay first") << QString() << 800 << "home-empty-shell"
                                                                   << "home-data-1";
    QTest::newRow("failed base") << "/v1/projects" << 0 << QString() << "home-error";
}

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
    if (!firstKey.isEmpty()) {
        QCOMPARE(page->viewKey(), firstKey);
        QTRY_VERIFY(page->loadingFrame()->overlayVisible());
    }
    QTRY_COMPARE_WITH_TIMEOUT(page->viewKey(), lastKey, 5000);
    QCOMPARE(page->scrollArea()->widget()->property("viewKey").toString(), lastKey);
    if (lastKey == "home-error") {
        // The retry reloads the base: hero, about and projects again.
        FakePlatform::instance().reset();
        auto *retry = page->scrollArea()->widget()->findChild<QPushButton *>();
        QVERIFY(retry);
        retry->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->viewKey(), QStringLiteral("home-data-1"), 5000);
    }
}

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
    page->findChild<QPushButton *>("blogFailureRetry")->click();
    QTRY_VERIFY(page->articleSection());
    QVERIFY(!page->findChild<QWidget *>("blogFailure") || !page->findChild<QWidget *>("blogFailure")->isVisible());
    QVERIFY(page->findChild<QWidget *>("forumFailure"));
}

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
    QVERIFY(!page->usesMobileLayout());
    QTRY_VERIFY(page->findChild<QWidget *>("homeDesktopBody"));
    QCOMPARE(page->viewKey(), QStringLiteral("home-data-1"));

    // Forced: the mobile form at any width, without a request.
    MyHomePage::Fields forced = page->fields();
    forced.forceMobileHome = true;
    page->setFields(forced);
    QVERIFY(page->usesMobileLayout());
    QTRY_VERIFY(page->findChild<QWidget *>("homeMobileBody"));
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());
}

void TestHomePage::typedSearchSurvivesReload()
{
    auto page = showHome(1440);
    QTRY_VERIFY(page->articleSection());
    QLineEdit *field = page->articleSection()->searchField();
    field->setFocus();
    field->insert(QStringLiteral("半截"));
    zl::test::waitFor(page->state()->reloadBlog());
    zl::test::waitFor(page->state()->reloadBase());
    QCOMPARE(page->articleSection()->searchField(), field);
    QCOMPARE(field->text(), QStringLiteral("半截"));

    // Enter sends it; the list pages from 1.
    QTest::keyClicks(field, QStringLiteral(" SQL"));
    QTest::keyClick(field, Qt::Key_Return);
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
    section->hover()->enterRow(QStringLiteral("p1"));
    QTRY_COMPARE(section->previewKey(), QStringLiteral("preview-p1"));
    // One other post: one candidate and two placeholder slots.
    QCOMPARE(section->candidateKeys(),
             QStringList({"candidate-slot-0-p2", "placeholder-slot-1", "placeholder-slot-2"}));
    QTRY_COMPARE(section->previewColumn()->width(), ArticleSection::kPreviewWidth);

    // The toggle on the preview marks the row too.
    QWidget *card = section->previewColumn()->findChild<QWidget *>("preview-p1");
    auto *toggle = card->findChild<QToolButton *>("favorite-p1");
    QCOMPARE(toggle->toolTip(), QStringLiteral("收藏"));
    toggle->click();
    QTRY_VERIFY(page->state()->favoriteIds().contains("p1"));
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
    ArticleSection::Values values;
    values.articles = {post("p2")};
    section->setValues(values, {});
    QCOMPARE(section->hover()->hoveredId(), std::nullopt);
}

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
    QVERIFY(page->articleSection()->wideLayout());
    QVERIFY(page->articleSection()->previewColumn());
}

void TestHomePage::hostileTextIsShownLiterallyAndCut()
{
    FakePlatform::instance().setState(Json{{"home_hostile", true}});
    auto page = showHome(1440);
    QTRY_COMPARE_WITH_TIMEOUT(page->viewKey(), QStringLiteral("home-data-1"), 5000);
    QTRY_VERIFY(page->articleSection());
    const QString img = QStringLiteral("<img src=\"file:///dev/zero\">");
    bool sawImgLiterally = false;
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
    for (QLabel *label : page->findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
    // Elements that are not objects and hostile topics do not stop the list.
    QVERIFY(page->state()->blog()->posts.items.size() >= 6);
}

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
    QCOMPARE(bool(ImageFetcher::acceptedAddress(address)), accepted);
}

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
    const QString address = FakePlatform::instance().baseUrl("web") + path.mid(1);
    const QImage got = zl::test::waitFor(fetcher.fetch(address));
    QCOMPARE(!got.isNull(), image);
    // Never with the sign-in header.
    for (const auto &r : FakePlatform::instance().requests("web"))
        QVERIFY(!r.headers.contains("authorization"));
    // A stalled answer ends with the fetcher, without a crash.
    if (path.contains("background")) {
        auto stalled = std::make_unique<ImageFetcher>();
        QCoro::Task<QImage> pending =
            stalled->fetch(FakePlatform::instance().baseUrl("web") + QStringLiteral("hostile/stall.png"));
        QTest::qWait(200);
        stalled.reset();
        QVERIFY(zl::test::waitFor(std::move(pending)).isNull());
    }
}

ZLDK_TEST_MAIN(TestHomePage)
#include "test_home_page.moc"
