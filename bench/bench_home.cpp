// The home tab's cost on screen, offscreen at 1440x900. Prints figures and
// two ratios; asserts nothing.
//  1. From the launch snapshot to the first painted frame, against the same
//     texts in plain labels in one scroll area, in the same run.
//  2. A blog reload applied to the section in place, against building the
//     section anew with the same values.
#include "bench_timing.h"

#include "api/pub/zelto_pub_api.h"
#include "pages/community/home/article_section.h"
#include "pages/community/home/home_page.h"
#include "services/startup/home_preload_snapshot.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace zl;

namespace {

constexpr int kRuns = 30;

// Fills the snapshot from the bundled assets, one call after another. waitFor spins an event loop
// until each task ends, so a QApplication must already exist. The result is shared and const, so
// every run reads the same data.
std::shared_ptr<const HomePreloadSnapshot> packedSnapshot()
{
    auto api = ZeltoPubApi::staticAssets();
    auto s = std::make_shared<HomePreloadSnapshot>();
    s->hero = QCoro::waitFor(api->getHero());
    s->about = QCoro::waitFor(api->getAbout());
    s->projects = QCoro::waitFor(api->listProjectUpdates(1, 6));
    s->blogPosts = QCoro::waitFor(api->listBlogPosts(1, 6));
    s->blogTopics = QCoro::waitFor(api->listBlogTopics());
    s->forumThreads = QCoro::waitFor(api->listForumThreads(1, 6));
    return s;
}

// The snapshot's texts, one plain label each.
QWidget *plainLabels(const HomePreloadSnapshot &s)
{
    auto *scroll = new QScrollArea;
    // The body follows the viewport's width, which gives the word-wrapped labels a real width to
    // wrap at.
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    const auto add = [layout](const QString &text) {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    };
    add(s.hero.title);
    add(s.hero.subtitle);
    add(s.hero.tagline);
    for (const auto &h : s.hero.highlights)
        add(h.label + QStringLiteral(" · ") + h.value);
    add(s.about.mission);
    add(s.about.vision);
    for (const auto &p : s.projects.items) {
        add(p.title);
        add(p.summary);
        add(p.status);
    }
    for (const auto &a : s.blogPosts.items) {
        add(a.title);
        add(a.author);
    }
    for (const auto &t : s.blogTopics.items)
        add(t.name);
    for (const auto &t : s.forumThreads.items)
        add(t.title);
    // The scroll area takes ownership of the body and so of every label: deleting the returned
    // widget frees them all.
    scroll->setWidget(body);
    return scroll;
}

} // namespace

int main(int argc, char *argv[])
{
    const bench::Sandbox sandbox;
    QApplication app(argc, argv);
    const auto snapshot = packedSnapshot();

    // Each run builds a new page and destroys it before returning, so no run finds widgets left by
    // the last. Only the snapshot is shared, through its pointer.
    const double home = bench::medianOfRuns(kRuns, [&] {
        MyHomePage::Fields fields;
        fields.preload = snapshot;
        auto page = std::make_unique<MyHomePage>(std::move(fields));
        bench::firstPaint(page.get());
    });
    const double labels = bench::medianOfRuns(kRuns, [&] {
        std::unique_ptr<QWidget> page(plainLabels(*snapshot));
        bench::firstPaint(page.get());
    });
    // Above 1 the page costs more than its bare texts: 30 ms against 20 ms prints 1.50.
    std::printf("snapshot to first paint: home %.2f ms, plain labels %.2f ms, ratio %.2f\n", home, labels,
                home / labels);

    ArticleSection::Values values;
    values.articles = snapshot->blogPosts.items;
    values.meta = snapshot->blogPosts.meta;
    values.topics = snapshot->blogTopics.items;
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    host.resize(700, 900);
    host.show();
    auto *section = new ArticleSection(values, {});
    layout->addWidget(section);
    section->setWindowWidth(1440);
    // Lays out and paints the section once before the timing, so the in-place runs don't carry its
    // first paint.
    host.grab();
    const double inPlace = bench::medianOfRuns(kRuns, [&] {
        // The values are the ones already shown, so this is the cost of a reload that changes
        // nothing. The grab paints inside the run, as it does for the rebuilt section.
        section->setValues(values, {});
        host.grab();
    });
    const double rebuilt = bench::medianOfRuns(kRuns, [&] {
        // Deleting the section also takes it out of the host and its layout, so the host holds one
        // section at a time. The pointer is captured by reference and must be set anew for the
        // next run to delete the right one.
        delete section;
        section = new ArticleSection(values, {});
        layout->addWidget(section);
        section->setWindowWidth(1440);
        host.grab();
    });
    std::printf("blog reload: in place %.2f ms, rebuilt section %.2f ms, ratio %.2f\n", inPlace, rebuilt,
                inPlace / rebuilt);
    return 0;
}
