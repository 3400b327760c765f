#include "services/core/auth_state.h"
#include "services/core/sign_in_scope.h"
#include "widgets/common/app_entrance.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/common/app_loading_view.h"
#include "widgets/common/delay_scheduler.h"
#include "widgets/common/delayed_loading.h"
#include "widgets/common/desktop_smooth_scroll.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/error_state.h"
#include "widgets/common/entrance_effect.h"
#include "widgets/common/effect_copy.h"
#include "widgets/common/fade_effect.h"
#include "widgets/common/pill_label.h"
#include "widgets/common/shared_pictures.h"
#include "widgets/common/surface_frame.h"
#include "widgets/common/thin_progress_bar.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/scroll_controller.h"
#include "widgets/theme/style_helper.h"
#include "test_support.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using namespace zl;

namespace {

// Waits that run only when the test moves time forward.
class FakeScheduler final : public DelayScheduler {
public:
    const Clock &clock() const override { return m_clock; }
    void schedule(int ms, QObject *context, std::function<void()> callback) override
    {
        m_pending.emplace(std::make_pair(m_clock.nowMs() + ms, m_seq++), Pending{context, std::move(callback)});
    }

    qint64 elapsed() const { return m_clock.nowMs() - m_start; }
    // Moves time to `ms` after the start, running every wait due on the way
    // at its own time (a wait of 0 runs too: it stands for the next turn).
    void advanceTo(qint64 ms)
    {
        const qint64 target = m_start + ms;
        while (!m_pending.empty() && m_pending.begin()->first.first <= target) {
            auto node = m_pending.extract(m_pending.begin());
            m_clock.set(QDateTime::fromMSecsSinceEpoch(node.key().first, Qt::UTC));
            if (node.mapped().context)
                node.mapped().callback();
        }
        m_clock.set(QDateTime::fromMSecsSinceEpoch(target, Qt::UTC));
    }
    int pending() const { return int(m_pending.size()); }

private:
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    ManualClock m_clock;
    qint64 m_start = m_clock.nowMs();
    std::map<std::pair<qint64, int>, Pending> m_pending;
    int m_seq = 0;
};

// A timeline for a DelayedLoading: "+" sets loading, "-" clears it, each at a
// time in ms ("0+ 50-"). Answers when the overlay showed and hid.
struct Timeline {
    QList<qint64> shown;
    QList<qint64> hidden;
};

Timeline run(int delay, int minVisible, const QString &script, qint64 until)
{
    FakeScheduler clock;
    Timeline t;
    std::unique_ptr<DelayedLoading> view;
    const QStringList steps = script.split(' ', Qt::SkipEmptyParts);
    auto apply = [&](bool loading) {
        if (!view) {
            view = std::make_unique<DelayedLoading>(loading, new QWidget, delay, minVisible,
                                                    [] { return new QLabel(QStringLiteral("加载中")); }, nullptr,
                                                    &clock);
            QObject::connect(view.get(), &DelayedLoading::overlayVisibleChanged, [&](bool visible) {
                (visible ? t.shown : t.hidden).append(clock.elapsed());
            });
        } else {
            view->setLoading(loading);
        }
    };
    for (const QString &step : steps) {
        const qint64 at = step.chopped(1).toLongLong();
        clock.advanceTo(at);
        apply(step.endsWith('+'));
    }
    clock.advanceTo(until);
    return t;
}


// The scenes' window: `size`, filled with one dark ground.
void groundWindow(QWidget &window, QSize size)
{
    window.resize(size);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(30, 60, 90)));
}

// A window with a coloured layer of text and blocks; `where` puts the faded
// widget in plain view, in a scroll area scrolled past its top, or inside a
// layer that is itself faded. `fade` sets an effect at `opacity` on a widget.
enum class FadePlace { plain, scrolled, nested, bare, styledBare };

QImage fadedScene(FadePlace where, double opacity, const std::function<void(QWidget *, double)> &fade)
{
    QWidget window;
    groundWindow(window, QSize(320, 220));
    const auto fill = [](QWidget *parent, int height) {
        auto *layer = new QWidget(parent);
        layer->setAutoFillBackground(true);
        layer->setPalette(QPalette(QColor(240, 200, 120)));
        for (int i = 0; i * 70 < height; ++i) {
            auto *block = new QLabel(QStringLiteral("第 %1 行 text").arg(i), layer);
            block->setAutoFillBackground(true);
            block->setPalette(QPalette(QColor::fromHsv((i * 47) % 360, 160, 220)));
            block->setGeometry(10 + (i % 3) * 20, 10 + i * 70, 180, 50);
        }
        layer->resize(260, height);
        return layer;
    };
    if (where == FadePlace::bare || where == FadePlace::styledBare) {
        // Nothing inside; only a style sheet gives it a ground.
        auto *layer = new QWidget(&window);
        layer->setGeometry(25, 12, 260, 190);
        if (where == FadePlace::styledBare)
            layer->setStyleSheet(QStringLiteral("background: rgb(240, 200, 120);"));
        fade(layer, opacity);
    } else if (where == FadePlace::scrolled) {
        auto *scroll = new QScrollArea(&window);
        scroll->setGeometry(20, 15, 280, 180);
        QWidget *page = fill(nullptr, 900);
        scroll->setWidget(page);
        scroll->verticalScrollBar()->setValue(333);
        fade(page, opacity);
    } else {
        QWidget *outer = fill(&window, 190);
        outer->move(25, 12);
        if (where == FadePlace::nested) {
            QWidget *inner = fill(outer, 120);
            inner->setGeometry(40, 30, 200, 120);
            fade(outer, opacity);
            // Inside, a section of its own still fading in, as a page's sections do.
            auto *section = new QGraphicsOpacityEffect(inner);
            section->setOpacity(0.6);
            inner->setGraphicsEffect(section);
        } else {
            fade(outer, opacity);
        }
    }
    return window.grab().toImage();
}


// The entrance as Qt's per-frame copy of the whole widget draws it: what
// EntranceEffect must match pixel for pixel.
class QtCopyEntrance final : public QGraphicsEffect {
public:
    QtCopyEntrance(QPointF offset, double startScale, double progress)
        : m_offset(offset), m_startScale(startScale), m_progress(progress)
    {
    }
    void setProgress(double progress)
    {
        m_progress = progress;
        updateBoundingRect();
        update();
    }
    QRectF boundingRectFor(const QRectF &rect) const override
    {
        const double dx = m_offset.x() * rect.width();
        const double dy = m_offset.y() * rect.height();
        return rect.adjusted(std::min(0.0, dx), std::min(0.0, dy), std::max(0.0, dx), std::max(0.0, dy));
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_progress <= 0.0)
            return;
        if (m_progress >= 1.0) {
            drawSource(painter);
            return;
        }
        QPoint origin;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        const double remaining = 1.0 - m_progress;
        const double scale = m_startScale + (1.0 - m_startScale) * m_progress;
        QTransform t;
        t.translate(m_offset.x() * bounds.width() * remaining, m_offset.y() * bounds.height() * remaining);
        t.translate(bounds.center().x(), bounds.top());
        t.scale(scale, scale);
        t.translate(-bounds.center().x(), -bounds.top());
        painter->save();
        painter->setOpacity(painter->opacity() * m_progress);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setWorldTransform(t, true);
        painter->drawPixmap(origin, pixmap);
        painter->restore();
    }

private:
    QPointF m_offset;
    double m_startScale;
    double m_progress;
};

// A window with a tall section entering, as a page's sections do: in plain
// view, in a scroll area that shows only its middle, or inside a tab's page
// that is itself fading. `marked` is one of its blocks, to change between
// frames; `host` carries the effect.
enum class EntrancePlace { plain, scrolled, faded };

struct EntranceScene {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *host = nullptr;
    QLabel *marked = nullptr;
    QWidget *layer = nullptr;   // the fading page, for `faded`
};

EntranceScene entranceScene(EntrancePlace where, int sectionHeight)
{
    EntranceScene s;
    groundWindow(*s.window, QSize(360, 260));
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(245, 240, 230)));
    s.host = new QWidget(page);
    // Its blocks on a transparent ground, as a page's cards are: what an
    // earlier frame left in the copy would show between them.
    auto *section = new QWidget(s.host);
    for (int i = 0; i * 60 < sectionHeight; ++i) {
        auto *block = new QLabel(QStringLiteral("第 %1 段 entrance").arg(i), section);
        block->setAutoFillBackground(true);
        block->setPalette(QPalette(QColor::fromHsv((i * 53) % 360, 150, 225)));
        block->setGeometry(8 + (i % 4) * 17, 6 + i * 60, 190, 44);
        if (i == 3)
            s.marked = block;
    }
    section->resize(250, sectionHeight);
    s.host->setGeometry(30, where == EntrancePlace::scrolled ? 140 : 14, 250, sectionHeight);
    page->resize(320, s.host->geometry().bottom() + 60);
    if (where == EntrancePlace::scrolled) {
        auto *scroll = new QScrollArea(s.window.get());
        scroll->setGeometry(12, 10, 330, 230);
        scroll->setWidget(page);
        scroll->verticalScrollBar()->setValue(305);
    } else {
        page->setParent(s.window.get());
        page->move(16, 8);
        s.layer = page;
    }
    return s;
}

// A label that counts its paints.
struct CountingLabel : QLabel {
    using QLabel::QLabel;
    int paints = 0;
    void paintEvent(QPaintEvent *e) override
    {
        ++paints;
        QLabel::paintEvent(e);
    }
};

// `place` of `window` drawn onto black.
QImage renderedOnBlack(QWidget &window, QRect place)
{
    QImage image(place.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    window.render(&image, QPoint(), QRegion(place));
    return image;
}

} // namespace

Q_DECLARE_METATYPE(FadePlace)
Q_DECLARE_METATYPE(EntrancePlace)

class CommonViewsTest : public QObject {
    Q_OBJECT
private slots:
    // A label keeps its laid-out lines between asks; after each change its
    // lines and heights are those of a label made in the changed state.
    void elidedLabelLinesFollowChanges_data()
    {
        using Change = std::function<void(ElidedLabel &)>;
        QTest::addColumn<Change>("change");
        QTest::addRow("text") << Change([](ElidedLabel &l) { l.setText(QStringLiteral("short")); });
        QTest::addRow("longer text") << Change([](ElidedLabel &l) { l.setText(l.text().repeated(3)); });
        QTest::addRow("width") << Change([](ElidedLabel &l) { l.resize(l.width() / 2, l.height()); });
        QTest::addRow("font") << Change([](ElidedLabel &l) {
            QFont f = l.font();
            f.setPointSizeF(f.pointSizeF() * 2);
            l.setFont(f);
        });
        QTest::addRow("style sheet") << Change([](ElidedLabel &l) { l.setStyleSheet(QStringLiteral("font-size: 30px;")); });
        QTest::addRow("max lines") << Change([](ElidedLabel &l) { l.setMaxLines(1); });
        QTest::addRow("line breaks") << Change([](ElidedLabel &l) { l.setKeepsLineBreaks(true); });
    }

    void elidedLabelLinesFollowChanges()
    {
        using Change = std::function<void(ElidedLabel &)>;
        QFETCH(Change, change);
        const QString text = QStringLiteral("one two three\nfour five six seven eight nine ten eleven twelve");
        ElidedLabel label(text, 3);
        label.resize(120, 80);
        label.show();
        // Asked at the current width and at others, as a layout does.
        const QStringList before = label.shownLines();
        QVERIFY(!before.isEmpty());
        const int width = label.contentsRect().width();
        label.heightForWidth(60);
        label.heightForWidth(400);
        QCOMPARE(label.shownLines(), before);

        change(label);
        ElidedLabel fresh(label.text(), label.maxLines());
        fresh.setFont(label.font());
        fresh.setStyleSheet(label.styleSheet());
        fresh.setKeepsLineBreaks(QTest::currentDataTag() == QByteArray("line breaks"));
        fresh.resize(label.size());
        fresh.show();
        QCOMPARE(label.font(), fresh.font());
        QCOMPARE(label.shownLines(), fresh.shownLines());
        for (const int w : {60, width, 400})
            QCOMPARE(label.heightForWidth(w), fresh.heightForWidth(w));
    }

    // Labels share what they laid out only with labels of the same text,
    // font and options: one after the other at one width, each shows its own.
    void elidedLabelsShareOnlyTheirOwnLines()
    {
        const QString text = QStringLiteral("one two three\nfour five six seven eight nine");
        const auto lines = [&](int maxLines, bool keeps, double scale) {
            ElidedLabel label(text, maxLines);
            label.setKeepsLineBreaks(keeps);
            if (scale != 1.0)
                StyleHelper::scaleFont(&label, scale, QFont::Normal);
            label.resize(label.contentsMargins().left() + label.contentsMargins().right() + 600, 200);
            return label.shownLines();
        };
        const QStringList flat{QStringLiteral("one two three four five six seven eight nine")};
        const QStringList broken{QStringLiteral("one two three"), QStringLiteral("four five six seven eight nine")};
        const QStringList cut{QStringLiteral("one two three") + QChar(0x2026)};
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(lines(3, false, 1.0), flat);
            QCOMPARE(lines(3, true, 1.0), broken);
            QCOMPARE(lines(1, true, 1.0), cut);
            QVERIFY(lines(3, false, 4.0).size() > 1);
            QCOMPARE(lines(3, false, 1.0), flat);
        }
    }

    // A painted pill takes the room of the style-sheet label it stands for
    // and draws the same box and text; only the corners' anti-aliasing may
    // differ. After a change of text or font it draws the new one.
    void pillLabelMatchesItsStyleSheetLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("scale");
        for (const double scale : {1.0, 1.4}) {
            QTest::addRow("latin %.1f", scale) << QStringLiteral("web-01") << scale;
            QTest::addRow("mixed %.1f", scale) << QStringLiteral("SQL注入 100 pts") << scale;
            QTest::addRow("one %.1f", scale) << QStringLiteral("x") << scale;
        }
    }

    void pillLabelMatchesItsStyleSheetLabel()
    {
        QFETCH(QString, text);
        QFETCH(double, scale);
        const PillLabel::Look look{QColor(0xEA, 0xFB, 0xF2), QColor(0x12, 0xA4, 0x63), QColor(0xB8, 0xE9, 0xD3)};
        QWidget host;
        QLabel sheet(&host);
        sheet.setObjectName(QStringLiteral("sheetPill"));
        sheet.setTextFormat(Qt::PlainText);
        sheet.setText(text);
        sheet.setStyleSheet(QStringLiteral("#sheetPill { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 10px; padding: 2px 8px; }")
                                .arg(StyleHelper::css(look.fill), StyleHelper::css(look.text),
                                     StyleHelper::css(look.border)));
        PillLabel pill(text, look, &host);
        StyleHelper::scaleFont(&sheet, scale, QFont::Bold);
        StyleHelper::scaleFont(&pill, scale, QFont::Bold);
        sheet.ensurePolished();
        QCOMPARE(pill.sizeHint(), sheet.sizeHint());
        QCOMPARE(pill.minimumSizeHint(), sheet.minimumSizeHint());

        const auto picture = [](QWidget &w, QSize size) {
            w.resize(size);
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            w.render(&image);
            return image;
        };
        const QImage theirs = picture(sheet, sheet.sizeHint());
        const QImage ours = picture(pill, pill.sizeHint());
        constexpr int corner = 10;
        int differing = 0;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                const bool inCorner = (x < corner || x >= ours.width() - corner)
                        && (y < corner || y >= ours.height() - corner);
                if (!inCorner && ours.pixel(x, y) != theirs.pixel(x, y))
                    ++differing;
            }
        }
        QCOMPARE(differing, 0);

        // Drawn once at the same size, then the text or the font changes under it.
        PillLabel retexted(QStringLiteral("旧"), look, &host);
        StyleHelper::scaleFont(&retexted, scale, QFont::Bold);
        picture(retexted, ours.size());
        retexted.setText(text);
        QCOMPARE(picture(retexted, ours.size()), ours);
        PillLabel refonted(text, look, &host);
        picture(refonted, ours.size());
        StyleHelper::scaleFont(&refonted, scale, QFont::Bold);
        QCOMPARE(picture(refonted, ours.size()), ours);
    }

    // Pills and card grounds draw from pictures shared by every widget that
    // draws the same one: each look, state and font draws what it draws
    // with nothing shared, also right after the others; a sign-in change
    // drops them all.
    // A thin busy bar draws what the style's own busy bar draws at every
    // moment of the style's animation, in the colours it is given, and is
    // not painted again while nothing about it changes.
    void thinProgressBarDrawsAsTheStylesBar_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("recoloured");
        QTest::addRow("window wide") << 1440 << false;
        QTest::addRow("short") << 48 << false;
        QTest::addRow("recoloured once drawn") << 320 << true;
    }

    void thinProgressBarDrawsAsTheStylesBar()
    {
        QFETCH(int, width);
        QFETCH(bool, recoloured);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *thin = new ThinProgressBar;
        auto *twin = new QProgressBar;
        twin->setRange(0, 0);
        twin->setTextVisible(false);
        twin->setFixedHeight(ThinProgressBar::kHeight);
        for (QProgressBar *bar : {static_cast<QProgressBar *>(thin), twin}) {
            bar->setFixedWidth(width);
            layout->addWidget(bar);
        }
        // Kept, the bar is drawn on transparency and then on what lies
        // behind it: the anti-aliased ends of its outline may round one or
        // two levels apart from the bar drawn in place.
        const auto near = [](const QImage &a, const QImage &b) {
            if (a.size() != b.size())
                return false;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y);
                    const QRgb q = b.pixel(x, y);
                    if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))})
                        > 2)
                        return false;
                }
            return true;
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (recoloured) {
            QVERIFY(near(thin->grab().toImage(), twin->grab().toImage()));
            QPalette palette = window.palette();
            palette.setColor(QPalette::Highlight, QColor(0xC0, 0x30, 0x30));
            window.setPalette(palette);
        }
        const QImage drawn = thin->grab().toImage();
        for (int i = 0; i < 6; ++i) {
            QVERIFY(near(twin->grab().toImage(), drawn));
            QTest::qWait(40);
        }
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } thinPaints, twinPaints;
        thin->installEventFilter(&thinPaints);
        twin->installEventFilter(&twinPaints);
        QTRY_VERIFY(twinPaints.paints >= 3);
        QCOMPARE(thinPaints.paints, 0);
        QCOMPARE(thin->grab().toImage(), drawn);
    }

    void sharedPicturesServeOnlyTheirOwnLook()
    {
        const PillLabel::Look look{QColor(0xEA, 0xFB, 0xF2), QColor(0x12, 0xA4, 0x63), QColor(0xB8, 0xE9, 0xD3)};
        const auto picture = [](QWidget &w, QSize size) {
            w.resize(size);
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            w.render(&image);
            return image;
        };
        const QSize size(90, 26);
        const std::vector<std::function<QImage()>> variants{
            [&] { PillLabel p(QStringLiteral("中等"), look); return picture(p, size); },
            [&] { PillLabel p(QStringLiteral("中等"), {QColor(0xFF, 0xF4, 0xE5), look.text, look.border}); return picture(p, size); },
            [&] { PillLabel p(QStringLiteral("中等"), {look.fill, QColor(0xC2, 0x41, 0x0C), look.border}); return picture(p, size); },
            [&] { PillLabel p(QStringLiteral("中等"), {look.fill, look.text, QColor(0x40, 0x40, 0x40)}); return picture(p, size); },
            [&] { PillLabel p(QStringLiteral("困难"), look); return picture(p, size); },
            [&] { PillLabel p(QStringLiteral("中等"), look); p.setEnabled(false); return picture(p, size); },
            [&] { PillLabel p(QStringLiteral("中等"), look); StyleHelper::scaleFont(&p, 1.3, QFont::Bold); return picture(p, size); },
            [&] { SurfaceFrame f(16); return picture(f, QSize(120, 80)); },
            [&] { SurfaceFrame f(8); return picture(f, QSize(120, 80)); },
        };
        int signIn = 0;
        const auto newSignIn = [&signIn] {
            SignInScope::instance().observe(AuthState{QStringLiteral("shared-pictures-%1").arg(++signIn), QStringLiteral("u")});
        };
        std::vector<QImage> alone;
        for (const auto &draw : variants) {
            newSignIn();
            alone.push_back(draw());
        }
        newSignIn();
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < variants.size(); ++i)
                QVERIFY2(variants[i]() == alone[i], qPrintable(QStringLiteral("variant %1, round %2").arg(i).arg(round)));
        }
        const QImage mark(4, 4, QImage::Format_ARGB32_Premultiplied);
        sharedpictures::keep(QStringLiteral("test|mark"), mark);
        QVERIFY(!sharedpictures::find(QStringLiteral("test|mark")).isNull());
        newSignIn();
        QVERIFY(sharedpictures::find(QStringLiteral("test|mark")).isNull());
        SignInScope::instance().observe(AuthState{});
    }

    // A view that goes is let go of before the change is told: what hears
    // it finds no view and no position, not the view half destroyed.
    void scrollControllerLetsGoOfAViewBeingDestroyed()
    {
        ScrollController controller;
        auto *area = new QScrollArea;
        auto *content = new QWidget;
        content->resize(180, 1000);
        area->setWidget(content);
        area->resize(200, 100);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
        controller.attach(area);
        area->verticalScrollBar()->setValue(50);
        QCOMPARE(controller.pixels(), 50.0);
        QList<std::pair<bool, double>> heard;
        connect(&controller, &ScrollController::changed, this,
                [&] { heard.append({controller.hasClients(), controller.pixels()}); });
        delete area;
        QCOMPARE(heard, (QList<std::pair<bool, double>>{{false, 0.0}}));
    }

    // A painted card keeps its contents 1 px in, as its style sheet did,
    // also after its style changes.
    void surfaceFrameKeepsItsContentsWhereTheStyleSheetDid()
    {
        QWidget host;
        QFrame sheet(&host);
        sheet.setObjectName(QStringLiteral("sheetCard"));
        sheet.setStyleSheet(StyleHelper::frameCss(sheet.objectName(), 16));
        SurfaceFrame card(16, &host);
        for (QFrame *frame : {&sheet, static_cast<QFrame *>(&card)}) {
            auto *column = new QVBoxLayout(frame);
            column->setContentsMargins(16, 14, 16, 14);
            column->addWidget(new QLabel(QStringLiteral("标题"), frame));
            frame->resize(300, 120);
        }
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        card.setStyle(QApplication::style());
        QCoreApplication::processEvents();
        QCOMPARE(card.contentsRect(), sheet.contentsRect());
        QCOMPARE(card.findChild<QLabel *>()->geometry(), sheet.findChild<QLabel *>()->geometry());
    }

    // A card drawn once keeps its ground until it is told the theme changed,
    // then takes the new one.
    void surfaceFrameTakesTheNewThemeWhenRestyled()
    {
        const AppTheme before = AppTheme::current();
        AppTheme::setCurrent(AppTheme::build(Brightness::Light));
        SurfaceFrame card(16);
        card.resize(200, 100);
        const auto centre = [&card] { return card.grab().toImage().pixelColor(100, 50); };
        QCOMPARE(centre(), StyleHelper::surface());
        AppTheme::setCurrent(AppTheme::build(Brightness::Dark));
        const QColor dark = StyleHelper::surface();
        QVERIFY(dark != centre());
        card.restyle();
        QCOMPARE(centre(), dark);
        AppTheme::setCurrent(before);
    }

    // The fade is drawn pixel for pixel as Qt's opacity effect draws it.
    void fadeEffectDrawsAsOpacityEffect_data()
    {
        QTest::addColumn<FadePlace>("where");
        QTest::addColumn<double>("opacity");
        for (const double opacity : {0.0, 0.3, 0.72, 1.0}) {
            QTest::addRow("plain %.2f", opacity) << FadePlace::plain << opacity;
            QTest::addRow("scrolled %.2f", opacity) << FadePlace::scrolled << opacity;
            QTest::addRow("bare %.2f", opacity) << FadePlace::bare << opacity;
            QTest::addRow("styled bare %.2f", opacity) << FadePlace::styledBare << opacity;
            // (Fully opaque, an effect inside is drawn by Qt's own fallback.)
            if (opacity < 1.0)
                QTest::addRow("nested %.2f", opacity) << FadePlace::nested << opacity;
        }
    }

    void fadeEffectDrawsAsOpacityEffect()
    {
        QFETCH(FadePlace, where);
        QFETCH(double, opacity);
        // Effects inside paint through the copy's painter, never beside it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Painter|painter")));
        const QImage qt = fadedScene(where, opacity, [](QWidget *w, double o) {
            auto *effect = new QGraphicsOpacityEffect(w);
            effect->setOpacity(o);
            w->setGraphicsEffect(effect);
        });
        const QImage ours = fadedScene(where, opacity, [](QWidget *w, double o) {
            auto *effect = new FadeEffect(w);
            effect->setOpacity(o);
            w->setGraphicsEffect(effect);
        });
        QCOMPARE(ours, qt);
    }

    // One copy serves every frame and the fades after: a fade drawn again at
    // other opacities, after its widget grew, and a new fade on an ended
    // one's copy still match.
    void fadeEffectKeepsMatchingAcrossFrames()
    {
        const auto scene = [](QWidget &window) {
            window.resize(200, 120);
            auto *layer = new QLabel(QStringLiteral("frames"), &window);
            layer->setAutoFillBackground(true);
            layer->setPalette(QPalette(QColor(200, 80, 40)));
            layer->setGeometry(10, 10, 100, 60);
            return layer;
        };
        // Copies made ahead on a worker serve as one made in the draw.
        effectcopy::warm(QSize(200, 120), 1.0, 2);
        QWidget window;
        QLabel *layer = scene(window);
        auto *ours = new FadeEffect(layer);
        layer->setGraphicsEffect(ours);
        QWidget reference;
        QLabel *twin = scene(reference);
        auto *qt = new QGraphicsOpacityEffect(twin);
        twin->setGraphicsEffect(qt);
        for (const double opacity : {0.2, 0.5, 0.9, 0.4}) {
            if (opacity == 0.9) {
                layer->setGeometry(5, 5, 180, 100);
                twin->setGeometry(5, 5, 180, 100);
            }
            ours->setOpacity(opacity);
            qt->setOpacity(opacity);
            QCOMPARE(window.grab().toImage(), reference.grab().toImage());
        }
        // The next fade takes over the ended one's larger copy, old pixels and all.
        layer->setGraphicsEffect(nullptr);
        layer->setGeometry(30, 20, 60, 40);
        twin->setGeometry(30, 20, 60, 40);
        ours = new FadeEffect(layer);
        ours->setOpacity(0.6);
        layer->setGraphicsEffect(ours);
        qt->setOpacity(0.6);
        QCOMPARE(window.grab().toImage(), reference.grab().toImage());
        // A ground of its own that lets through what is under it does not
        // cover the copy's old pixels: they are cleared first.
        for (QLabel *l : {layer, twin})
            l->setPalette(QPalette(QColor(40, 80, 200, 120)));
        QCOMPARE(window.grab().toImage(), reference.grab().toImage());
    }

    // Held still, a fade blends the widget as its first frame drew it: a
    // change inside does not show, a new size draws it anew, and let go it
    // draws live again. Each frame matches Qt's opacity effect on a twin in
    // the state that should show.
    void fadeEffectHeldStillShowsItsFirstFrame()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Painter|painter")));
        const auto scene = [](QWidget &window, const QString &text) {
            window.resize(220, 120);
            auto *layer = new QWidget(&window);
            layer->setAutoFillBackground(true);
            layer->setPalette(QPalette(QColor(200, 80, 40)));
            layer->setGeometry(10, 10, 120, 70);
            auto *label = new QLabel(text, layer);
            label->setGeometry(4, 4, 110, 30);
            return std::pair{layer, label};
        };
        QWidget window;
        auto [layer, label] = scene(window, QStringLiteral("first"));
        auto *ours = new FadeEffect(layer);
        ours->setStill(true);
        ours->setOpacity(0.7);
        layer->setGraphicsEffect(ours);
        const auto matches = [&](const QString &text, QRect geometry, double opacity) {
            QWidget reference;
            auto [twin, twinLabel] = scene(reference, text);
            twin->setGeometry(geometry);
            auto *qt = new QGraphicsOpacityEffect(twin);
            qt->setOpacity(opacity);
            twin->setGraphicsEffect(qt);
            ours->setOpacity(opacity);
            return window.grab().toImage() == reference.grab().toImage();
        };
        QVERIFY(matches(QStringLiteral("first"), layer->geometry(), 0.7));
        label->setText(QStringLiteral("second"));
        QVERIFY(matches(QStringLiteral("first"), layer->geometry(), 0.4));
        layer->move(30, 20);   // sliding out: the same picture, elsewhere
        QVERIFY(matches(QStringLiteral("first"), layer->geometry(), 0.3));
        layer->resize(150, 80);
        QVERIFY(matches(QStringLiteral("second"), layer->geometry(), 0.3));
        label->setText(QStringLiteral("third"));
        QVERIFY(matches(QStringLiteral("second"), layer->geometry(), 0.2));
        ours->setStill(false);
        QVERIFY(matches(QStringLiteral("third"), layer->geometry(), 0.5));
    }

    // A fade or an entrance in motion blends one kept picture of its widget
    // (Qt's copy, or one drawn into a spare copy) while nothing inside
    // changes (a widget inside is not painted again for a new opacity or
    // progress), and any change inside shows at the next frame. Each frame
    // matches Qt's own effect on a twin.
    void keptPictureFollowsChangesInside_data()
    {
        QTest::addColumn<bool>("entrance");
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<bool>("spares");
        QTest::addColumn<QString>("change");
        const char *changes[] = {"text", "palette", "shown", "hidden", "moved", "scrolled", "resized"};
        for (const bool entrance : {false, true}) {
            // Off screen (a window drawn before it is shown) a change marks nothing.
            for (const bool onScreen : {true, false}) {
                for (const char *change : changes)
                    QTest::addRow("%s %s %s", entrance ? "entrance" : "fade", onScreen ? "on screen" : "off screen",
                                  change)
                            << entrance << onScreen << false << QString::fromLatin1(change);
            }
            // With spare copies made ahead, the picture is drawn into one of them.
            for (const char *change : changes)
                QTest::addRow("%s into a spare %s", entrance ? "entrance" : "fade", change)
                        << entrance << true << true << QString::fromLatin1(change);
        }
    }

    void keptPictureFollowsChangesInside()
    {
        QFETCH(bool, entrance);
        QFETCH(bool, onScreen);
        QFETCH(bool, spares);
        QFETCH(QString, change);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Painter|painter")));
        // Ours and Qt's twin side by side in one window, so both are drawn
        // in the same palette group; each drawn onto a filled picture, as
        // the window's ground is not drawn under its opaque widgets.
        QWidget window;
        groundWindow(window, QSize(600, 220));
        struct Scene {
            QWidget *layer = nullptr;
            CountingLabel *label = nullptr;
            QLabel *extra = nullptr;
            QScrollArea *scroll = nullptr;
            QRect place;
        };
        const auto scene = [&window](int x) {
            Scene s;
            s.place = QRect(x, 0, 300, 220);
            s.layer = new QWidget(&window);
            s.layer->setAutoFillBackground(true);
            s.layer->setPalette(QPalette(QColor(240, 200, 120)));
            s.layer->setGeometry(x + 20, 15, 240, 180);
            s.label = new CountingLabel(QStringLiteral("第一"), s.layer);
            s.label->setGeometry(10, 8, 120, 30);
            s.extra = new QLabel(QStringLiteral("extra"), s.layer);
            s.extra->setAutoFillBackground(true);
            s.extra->setPalette(QPalette(QColor(20, 160, 90)));
            s.extra->setGeometry(140, 8, 80, 30);
            s.scroll = new QScrollArea(s.layer);
            s.scroll->setGeometry(10, 50, 220, 120);
            auto *content = new QWidget;
            for (int i = 0; i < 12; ++i)
                (new QLabel(QStringLiteral("行 %1").arg(i), content))->setGeometry(6, i * 30, 150, 24);
            content->resize(200, 360);
            s.scroll->setWidget(content);
            return s;
        };
        const auto apply = [&change](Scene &s) {
            if (change == QLatin1String("text"))
                s.label->setText(QStringLiteral("第二行"));
            else if (change == QLatin1String("palette"))
                s.extra->setPalette(QPalette(QColor(160, 20, 90)));
            else if (change == QLatin1String("shown")) {
                auto *added = new QLabel(QStringLiteral("new"), s.layer);
                added->setGeometry(60, 30, 60, 20);
                added->show();
            } else if (change == QLatin1String("hidden"))
                s.extra->hide();
            else if (change == QLatin1String("moved"))
                s.extra->move(150, 20);
            else if (change == QLatin1String("scrolled"))
                s.scroll->verticalScrollBar()->setValue(90);
            else if (change == QLatin1String("resized"))
                s.layer->resize(200, 150);
        };
        Scene ours = scene(0);
        Scene qt = scene(300);
        std::function<void(double)> set;
        if (entrance) {
            auto *effect = new EntranceEffect(ours.layer, QPointF(0.0, 0.03), 0.985);
            auto *reference = new QtCopyEntrance(QPointF(0.0, 0.03), 0.985, 0.0);
            ours.layer->setGraphicsEffect(effect);
            qt.layer->setGraphicsEffect(reference);
            set = [effect, reference](double t) {
                effect->setProgress(t);
                reference->setProgress(t);
            };
        } else {
            auto *effect = new FadeEffect(ours.layer);
            auto *reference = new QGraphicsOpacityEffect(qt.layer);
            ours.layer->setGraphicsEffect(effect);
            qt.layer->setGraphicsEffect(reference);
            set = [effect, reference](double t) {
                effect->setOpacity(t);
                reference->setOpacity(t);
            };
        }
        if (onScreen) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        const auto frame = [&](double t) {
            set(t);
            return renderedOnBlack(window, ours.place) == renderedOnBlack(window, qt.place);
        };
        const auto warmUp = [&] {
            const double dpr = window.devicePixelRatio();
            if (spares)
                effectcopy::warm((QSizeF(window.size()) * dpr).toSize(), dpr, 4);
        };
        warmUp();
        QVERIFY(frame(0.4));
        const int paints = ours.label->paints;
        QVERIFY(frame(0.55));
        QVERIFY(frame(0.7));
        if (onScreen)
            QCOMPARE(ours.label->paints, paints);
        warmUp();
        apply(ours);
        apply(qt);
        QVERIFY(frame(0.7));
        QVERIFY(frame(0.8));
    }

    // A fade in motion taken ahead, unseen: its widget is drawn then, and the
    // first frames blend that picture; a change after it still shows.
    void fadeTakenAheadServesItsFirstFrames_data()
    {
        QTest::addColumn<bool>("changedAfter");
        QTest::newRow("unchanged") << false;
        QTest::newRow("changed after") << true;
    }

    void fadeTakenAheadServesItsFirstFrames()
    {
        QFETCH(bool, changedAfter);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Painter|painter")));
        QWidget window;
        groundWindow(window, QSize(520, 160));
        const auto layerAt = [&window](int x) {
            auto *layer = new QWidget(&window);
            layer->setAutoFillBackground(true);
            layer->setPalette(QPalette(QColor(240, 200, 120)));
            layer->setGeometry(x + 10, 10, 220, 140);
            auto *label = new CountingLabel(QStringLiteral("第一"), layer);
            label->setGeometry(10, 10, 150, 30);
            return std::pair{layer, label};
        };
        auto [layer, label] = layerAt(0);
        auto [twin, twinLabel] = layerAt(260);
        auto *ours = new FadeEffect(layer);
        auto *qt = new QGraphicsOpacityEffect(twin);
        ours->setOpacity(0.0);
        qt->setOpacity(0.0);
        layer->setGraphicsEffect(ours);
        twin->setGraphicsEffect(qt);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int before = label->paints;
        ours->keepAhead();
        QCOMPARE(label->paints, before + 1);
        if (changedAfter) {
            label->setText(QStringLiteral("第二行"));
            twinLabel->setText(QStringLiteral("第二行"));
        }
        for (const double opacity : {0.3, 0.6}) {
            ours->setOpacity(opacity);
            qt->setOpacity(opacity);
            QCOMPARE(renderedOnBlack(window, QRect(0, 0, 260, 160)), renderedOnBlack(window, QRect(260, 0, 260, 160)));
        }
        // Unchanged, the frames blend the picture taken ahead.
        if (!changedAfter)
            QCOMPARE(label->paints, before + 1);
    }

    // A fade's shift draws the widget as if it were moved by as much: live,
    // held still, and fully opaque.
    void fadeEffectShiftDrawsAsMoved_data()
    {
        QTest::addColumn<bool>("still");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("live") << false << 0.6 << false;
        QTest::newRow("still") << true << 0.45 << false;
        QTest::newRow("opaque") << false << 1.0 << false;
        QTest::newRow("live on screen") << false << 0.6 << true;
    }

    void fadeEffectShiftDrawsAsMoved()
    {
        QFETCH(bool, still);
        QFETCH(double, opacity);
        QFETCH(bool, onScreen);
        const auto scene = [](QWidget &window) {
            groundWindow(window, QSize(260, 160));
            auto *layer = new QWidget(&window);
            layer->setAutoFillBackground(true);
            layer->setPalette(QPalette(QColor(200, 80, 40)));
            layer->setGeometry(0, 0, 260, 160);
            auto *label = new CountingLabel(QStringLiteral("slide"), layer);
            label->setGeometry(8, 8, 100, 30);
            return std::pair{layer, label};
        };
        QWidget window;
        auto [layer, label] = scene(window);
        auto *ours = new FadeEffect(layer);
        ours->setStill(still);
        ours->setOpacity(opacity);
        layer->setGraphicsEffect(ours);
        QWidget reference;
        QWidget *twin = scene(reference).first;
        auto *qt = new QGraphicsOpacityEffect(twin);
        qt->setOpacity(opacity);
        twin->setGraphicsEffect(qt);
        if (onScreen) {
            // Drawn into a spare copy, the picture's change is told by Qt's
            // copy one pixel large, which a new bounding rectangle drops.
            effectcopy::warm(window.size(), 1.0, 3);
            window.show();
            reference.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(QTest::qWaitForWindowExposed(&reference));
        }
        // A slide's first step reaches furthest; the steps back within that
        // reach blend, on screen, the picture kept at the first.
        const std::vector<std::pair<QPoint, bool>> apart = {
                {QPoint(0, 0), false}, {QPoint(9, 0), false}, {QPoint(0, 7), false}, {QPoint(4, 3), false},
                {QPoint(0, 0), false}};
        const std::vector<std::pair<QPoint, bool>> slide = {
                {QPoint(0, 0), false}, {QPoint(9, 6), false}, {QPoint(7, 4), true}, {QPoint(3, 1), true},
                {QPoint(0, 0), false}};
        int paints = 0;
        for (const auto &[by, withinReach] : onScreen ? slide : apart) {
            ours->setShift(by);
            twin->move(by);
            QCOMPARE(window.grab().toImage(), reference.grab().toImage());
            if (onScreen && withinReach)
                QCOMPARE(label->paints, paints);
            paints = label->paints;
        }
    }

    // Drawn ahead, what fades and entrances hide is drawn all the same,
    // band by band, while the window's pixels and the effects stay as they were.
    void drawAheadDrawsWhatEffectsHide()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Painter|painter")));
        struct Counting : QWidget {
            int paints = 0;
            void paintEvent(QPaintEvent *) override
            {
                ++paints;
                QPainter(this).fillRect(rect(), Qt::blue);
            }
        };
        QWidget window;
        window.resize(200, 240);
        auto *page = new QWidget(&window);
        page->setGeometry(window.rect());
        auto *fade = new FadeEffect(page);
        fade->setOpacity(0.0);
        page->setGraphicsEffect(fade);
        auto *section = new QWidget(page);
        section->setGeometry(0, 120, 200, 120);
        auto *entrance = new EntranceEffect(section, QPointF(0.0, 0.03), 0.985);
        section->setGraphicsEffect(entrance);
        auto *inner = new Counting;
        inner->setParent(section);
        inner->setGeometry(10, 10, 100, 40);   // 130..170 in the window
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage before = window.grab().toImage();
        QCOMPARE(inner->paints, 0);   // hidden by both

        effectcopy::drawAhead(&window, QRect(0, 0, 200, 120));
        QCOMPARE(inner->paints, 0);   // not in that band
        effectcopy::drawAhead(&window, QRect(0, 120, 200, 120));
        QCOMPARE(inner->paints, 1);
        QVERIFY(!effectcopy::drawingAhead());
        QCOMPARE(fade->opacity(), 0.0);
        QCOMPARE(entrance->progress(), 0.0);
        QCOMPARE(window.grab().toImage(), before);
    }

    // An entrance is drawn pixel for pixel as through Qt's copy of the whole
    // widget: sliding down or sideways, at each stage, in view, scrolled to
    // its middle and inside a fading page.
    void entranceEffectDrawsAsQtCopy_data()
    {
        QTest::addColumn<EntrancePlace>("where");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("progress");
        const std::pair<const char *, EntrancePlace> places[] = {
            {"plain", EntrancePlace::plain}, {"scrolled", EntrancePlace::scrolled}, {"faded", EntrancePlace::faded}};
        for (const auto &[name, where] : places) {
            for (const double progress : {0.0, 0.18, 0.55, 0.93, 1.0})
                QTest::addRow("%s down %.2f", name, progress) << where << QPointF(0.0, 0.03) << progress;
            QTest::addRow("%s sideways 0.40", name) << where << QPointF(-0.06, 0.0) << 0.4;
        }
    }

    void entranceEffectDrawsAsQtCopy()
    {
        QFETCH(EntrancePlace, where);
        QFETCH(QPointF, offset);
        QFETCH(double, progress);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Painter|painter")));
        const auto shot = [&](bool ours) {
            EntranceScene s = entranceScene(where, 520);
            if (ours) {
                auto *effect = new EntranceEffect(s.host, offset, 0.985);
                effect->setProgress(progress);
                s.host->setGraphicsEffect(effect);
            } else {
                s.host->setGraphicsEffect(new QtCopyEntrance(offset, 0.985, progress));
            }
            if (s.layer && where == EntrancePlace::faded) {
                if (ours) {
                    auto *fade = new FadeEffect(s.layer);
                    fade->setOpacity(0.55);
                    s.layer->setGraphicsEffect(fade);
                } else {
                    auto *fade = new QGraphicsOpacityEffect(s.layer);
                    fade->setOpacity(0.55);
                    s.layer->setGraphicsEffect(fade);
                }
            }
            return s.window->grab().toImage();
        };
        QCOMPARE(shot(true), shot(false));
    }

    // One copy serves the whole entrance: frames that paint only a part of
    // the window, a block that changed between them, a section that grew,
    // still match; so does a new entrance on an ended one's copy.
    void entranceEffectKeepsMatchingAcrossFrames()
    {
        EntranceScene ours = entranceScene(EntrancePlace::scrolled, 520);
        EntranceScene qt = entranceScene(EntrancePlace::scrolled, 520);
        auto *effect = new EntranceEffect(ours.host, QPointF(0.0, 0.03), 0.985);
        ours.host->setGraphicsEffect(effect);
        auto *reference = new QtCopyEntrance(QPointF(0.0, 0.03), 0.985, 0.0);
        qt.host->setGraphicsEffect(reference);
        const auto step = [&](double progress, QRect part) {
            effect->setProgress(progress);
            reference->setProgress(progress);
            QCOMPARE(ours.window->grab(part).toImage(), qt.window->grab(part).toImage());
        };
        step(0.2, QRect(0, 0, -1, -1));
        step(0.35, QRect(40, 60, 120, 70));
        for (EntranceScene *s : {&ours, &qt})
            s->marked->setPalette(QPalette(QColor(20, 160, 90)));
        step(0.35, QRect(40, 60, 200, 120));
        step(0.6, QRect(0, 0, -1, -1));
        for (EntranceScene *s : {&ours, &qt}) {
            s->host->resize(250, 640);
            s->host->findChild<QWidget *>()->resize(250, 640);
        }
        step(0.8, QRect(0, 0, -1, -1));
        step(0.8, QRect(150, 120, 90, 90));

        // The ended entrance's larger copy, stale pixels and all, goes to the next.
        ours.host->setGraphicsEffect(nullptr);
        qt.host->setGraphicsEffect(nullptr);
        effect = new EntranceEffect(ours.host, QPointF(0.05, 0.0), 0.97);
        ours.host->setGraphicsEffect(effect);
        reference = new QtCopyEntrance(QPointF(0.05, 0.0), 0.97, 0.0);
        qt.host->setGraphicsEffect(reference);
        step(0.45, QRect(0, 0, -1, -1));
    }

    void delayedLoadingTimeline_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("minVisible");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<qint64>>("shown");
        QTest::addColumn<QList<qint64>>("hidden");
        using L = QList<qint64>;
        QTest::newRow("fast load never shows") << 80 << 220 << "0+ 50-" << L{} << L{};
        QTest::newRow("created idle") << 80 << 220 << "0-" << L{} << L{};
        QTest::newRow("delay 0 stays the minimum") << 0 << 240 << "0+ 100-" << L{0} << L{240};
        QTest::newRow("stays the minimum after the delay") << 80 << 220 << "0+ 150-" << L{80} << L{300};
        QTest::newRow("long load hides at once") << 80 << 220 << "0+ 500-" << L{80} << L{500};
        QTest::newRow("shows one delay after the last start") << 80 << 220 << "0+ 30- 60+ 400-" << L{140} << L{400};
        // The wait for the minimum is dropped when loading starts again, and
        // a later end past the minimum hides at once.
        QTest::newRow("stale hide ignored") << 0 << 240 << "0+ 100- 150+ 400-" << L{0} << L{400};
        QTest::newRow("restart before minimum") << 0 << 240 << "0+ 100- 150+ 200-" << L{0} << L{240};
        QTest::newRow("two loads") << 0 << 240 << "0+ 300- 1000+ 1050-" << L{0, 1000} << L{300, 1240};
    }
    void delayedLoadingTimeline()
    {
        QFETCH(int, delay);
        QFETCH(int, minVisible);
        QFETCH(QString, script);
        QFETCH(QList<qint64>, shown);
        QFETCH(QList<qint64>, hidden);
        const Timeline t = run(delay, minVisible, script, 5000);
        QCOMPARE(t.shown, shown);
        QCOMPARE(t.hidden, hidden);
    }

    void delayedLoadingZeroDelayWaitsForNextTurn()
    {
        FakeScheduler clock;
        DelayedLoading view(true, new QWidget, 0, 240, {}, nullptr, &clock);
        QVERIFY(!view.overlayVisible());
        QCOMPARE(clock.pending(), 1);
        clock.advanceTo(0);
        QVERIFY(view.overlayVisible());
        // Other changes than loading itself do not restart anything.
        view.setLoading(true);
        QCOMPARE(clock.pending(), 0);
    }

    void delayedLoadingOverlayPassesPointerWhileHidden()
    {
        FakeScheduler clock;
        int clicks = 0;
        auto *button = new QPushButton(QStringLiteral("内容"));
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        DelayedLoading view(false, button, 0, 240, [] { return new QLabel(QStringLiteral("加载中")); }, nullptr,
                            &clock);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.overlay()->geometry(), view.rect());
        QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(150, 100));
        QCOMPARE(clicks, 1);

        view.setLoading(true);
        clock.advanceTo(0);
        QVERIFY(view.overlayVisible());
        QVERIFY(view.overlay()->isVisible());
        QVERIFY(!view.overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(150, 100));
        QCOMPARE(clicks, 1);
        QTRY_COMPARE(view.overlayOpacity(), 1.0);

        view.setLoading(false);
        clock.advanceTo(1000);
        QVERIFY(!view.overlayVisible());
        QVERIFY(view.overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_COMPARE(view.overlayOpacity(), 0.0);
        QTRY_VERIFY(!view.overlay()->isVisible());
        QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(150, 100));
        QCOMPARE(clicks, 2);
    }

    void delayedLoadingGoneBeforeWait()
    {
        FakeScheduler clock;
        auto *view = new DelayedLoading(true, new QWidget, 80, 220, {}, nullptr, &clock);
        delete view;
        clock.advanceTo(1000);
    }

    void errorStateRetry()
    {
        int retries = 0;
        ErrorState state([&] { ++retries; });
        const auto labels = state.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0]->text(), QStringLiteral("加载失败"));
        QCOMPARE(labels[0]->textFormat(), Qt::PlainText);
        QCOMPARE(state.retryButton()->text(), QStringLiteral("重试"));
        QTest::mouseClick(state.retryButton(), Qt::LeftButton);
        QCOMPARE(retries, 1);
        QTest::mouseClick(state.retryButton(), Qt::LeftButton);
        QCOMPARE(retries, 2);
    }

    void entranceWaitsForItsDelay()
    {
        FakeScheduler clock;
        auto *child = new QLabel(QStringLiteral("分区"));
        AppEntrance entrance(child, AppEntrance::Options{.delayMs = 120}, nullptr, &clock);
        entrance.resize(200, 100);
        entrance.show();
        QVERIFY(QTest::qWaitForWindowExposed(&entrance));
        // Laid out at its place, but invisible.
        QCOMPARE(child->geometry(), entrance.rect());
        QVERIFY(entrance.graphicsEffect());
        clock.advanceTo(119);
        QVERIFY(!entrance.entranceStarted());
        QCOMPARE(entrance.progress(), 0.0);
        clock.advanceTo(120);
        QVERIFY(entrance.entranceStarted());
        QTRY_VERIFY(entrance.entranceFinished());
        QCOMPARE(entrance.progress(), 1.0);
        // Arrived content is painted directly again.
        QVERIFY(!entrance.graphicsEffect());
    }

    void entranceWithoutDelayStartsAfterFirstFrame()
    {
        FakeScheduler clock;
        AppEntrance entrance(new QLabel(QStringLiteral("分区")), AppEntrance::Options{}, nullptr, &clock);
        QCOMPARE(clock.pending(), 0);
        entrance.show();
        QVERIFY(QTest::qWaitForWindowExposed(&entrance));
        QVERIFY(!entrance.entranceStarted());
        clock.advanceTo(0);
        QVERIFY(entrance.entranceStarted());
        // Showing again does not replay it.
        entrance.hide();
        entrance.show();
        QCOMPARE(clock.pending(), 0);
    }

    void entranceGoneBeforeDelay()
    {
        FakeScheduler clock;
        auto *entrance = new AppEntrance(new QWidget, AppEntrance::Options{.delayMs = 50}, nullptr, &clock);
        delete entrance;
        clock.advanceTo(100);
    }

    void loadingIndicatorPulse_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("scale");
        QTest::newRow("start") << 0.0 << 0.86;
        QTest::newRow("quarter") << 0.25 << 0.93;
        QTest::newRow("half") << 0.5 << 1.0;
        QTest::newRow("end") << 1.0 << 0.86;
    }
    void loadingIndicatorPulse()
    {
        QFETCH(double, t);
        QFETCH(double, scale);
        QCOMPARE(AppLoadingIndicator::scaleAt(t), scale);
    }

    void loadingIndicatorPaintsPrimaryRing()
    {
        AppLoadingIndicator ring(28);
        QCOMPARE(ring.size(), QSize(28, 28));
        QPalette p = ring.palette();
        p.setColor(QPalette::Highlight, QColor(200, 0, 0));
        ring.setPalette(p);
        ring.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        auto reddish = [&ring] {
            const QImage image = ring.grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += c.red() > 150 && c.green() < 80 && c.blue() < 80;
                }
            return n;
        };
        // The arc starts as a dot and grows as the ring turns.
        QTRY_VERIFY(reddish() > 20);
        const QImage image = ring.grab().toImage();
        // The centre of a ring stays empty.
        const QColor centre = image.pixelColor(14, 14);
        QVERIFY(!(centre.red() > 150 && centre.green() < 80));
    }

    void loadingViewAndSmoothScroll()
    {
        AppLoadingView view(QStringLiteral("正在加载题库..."), QMargins(16, 16, 16, 16));
        QCOMPARE(view.message(), QStringLiteral("正在加载题库..."));
        const auto labels = view.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0]->textFormat(), Qt::PlainText);
        QCOMPARE(view.indicator()->side(), 28.0);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Bottom left, inside the padding.
        const QRect ring = view.indicator()->geometry().translated(view.indicator()->parentWidget()->pos());
        const QRect caption = labels[0]->geometry().translated(labels[0]->parentWidget()->pos());
        QVERIFY(caption.bottom() <= 300 - 16 && caption.bottom() > 300 - 16 - 10);
        QVERIFY(ring.bottom() < caption.top());
        QVERIFY(caption.left() >= 16 && caption.left() < 30);

        auto *content = new QLabel(QStringLiteral("内容"));
        DesktopSmoothScroll scroll(content);
        scroll.resize(120, 80);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        QCOMPARE(scroll.child(), content);
        QCOMPARE(content->geometry(), scroll.rect());
    }
};

ZLDK_TEST_MAIN(CommonViewsTest)
#include "test_common_views.moc"
