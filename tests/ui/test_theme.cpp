/*
 * Checks the theme rules first as plain functions (colour schemes, palette, fonts, text scale,
 * scroll bars) and then as a shown MyApp window applies them to the running application. MyApp
 * takes a builder that returns its root widget and receives a theme mode handler; the tests use it
 * to keep pointers to the inner widgets or to the handler. The last tests drag with the mouse and
 * read the scroll bar to see whether the content moved. Data and home directories are redirected
 * to a temporary one before the first test, since the stored theme mode is read from there.
 */
#include "startup/my_app.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/no_scrollbar_behavior.h"
#include "test_support.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace zl;

namespace {

// Gives the shorter way round the colour circle, at most 180 degrees. For 350 and 10 the
// difference is 340 and the result 20. The remainder also accepts a hue past 360: 10 and 370 are 0
// apart.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// A scroll area five times taller than the window, with a button and a text
// field inside it.
struct ScrollFixture {
    QScrollArea *area = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *edit = nullptr;
    int clicks = 0;

    // Fills the pointers and returns an area without a parent, which the fixture itself does not
    // delete. The tests call it from MyApp's builder.
    QWidget *build()
    {
        area = new QScrollArea;
        auto *content = new QWidget;
        content->setFixedSize(400, 3000);
        button = new QPushButton(QStringLiteral("按钮"), content);
        button->setGeometry(20, 100, 200, 60);
        edit = new QLineEdit(content);
        edit->setGeometry(20, 200, 200, 30);
        area->setWidget(content);
        // The handler refers to the fixture, so the fixture must outlive the button. The tests
        // declare it before the MyApp for that reason.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        return area;
    }
};

// Moves in eight steps, as a pointer would, and not in one jump. Multiplying before dividing makes
// the last move land exactly on the release point: for a drag of -200 the steps are -25, -50 and
// so on down to -200.
void dragBy(QWidget *w, QPoint from, QPoint by)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(w, from + by * i / steps);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots, so each MyApp built later sees these paths and the
    // user's own settings are neither read nor changed.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("ZLDK_DATA_DIR", QFile::encodeName(m_tmp.path() + "/data"));
        qputenv("HOME", QFile::encodeName(m_tmp.path() + "/home"));
    }

    void schemeFromSeed_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::Light);
        QTest::newRow("dark") << int(Brightness::Dark);
    }
    void schemeFromSeed()
    {
        QFETCH(int, brightness);
        const auto b = static_cast<Brightness>(brightness);
        const ColorScheme c = ColorScheme::fromSeed(AppTheme::kSeedColor, b);
        QCOMPARE(c.brightness, b);

        // Text on its surfaces stays readable; accents carry their "on" colours.
        QVERIFY2(ColorScheme::contrastRatio(c.onSurface, c.surface) >= 7.0, "onSurface/surface");
        // The same text is tried on the highest container too. The ladder check below puts its
        // tone nearest to the text, so it is the hardest of the containers to read on.
        QVERIFY(ColorScheme::contrastRatio(c.onSurface, c.surfaceContainerHighest) >= 7.0);
        QVERIFY(ColorScheme::contrastRatio(c.onSurfaceVariant, c.surfaceContainerLow) >= 4.5);
        QVERIFY(ColorScheme::contrastRatio(c.onPrimary, c.primary) >= 4.5);
        QVERIFY(ColorScheme::contrastRatio(c.onPrimaryContainer, c.primaryContainer) >= 7.0);
        QVERIFY(ColorScheme::contrastRatio(c.onSecondaryContainer, c.secondaryContainer) >= 7.0);
        QVERIFY(ColorScheme::contrastRatio(c.onError, c.error) >= 4.5);
        QVERIFY(ColorScheme::contrastRatio(c.onInverseSurface, c.inverseSurface) >= 7.0);

        // The seed's hue survives in the accents; the neutrals are nearly grey.
        const QColor seed = QColor::fromRgb(AppTheme::kSeedColor).toRgb();
        const double seedHue = ColorScheme::hueOf(QColor(seed.red(), seed.green(), seed.blue()));
        for (const QColor &accent : {c.primary, c.primaryContainer, c.secondary})
            QVERIFY2(hueDistance(ColorScheme::hueOf(accent), seedHue) < 6.0, qPrintable(accent.name()));
        // Compares the hues once more with Qt's own HSL conversion, so that a mistake in hueOf()
        // cannot hide itself. The two scales differ, hence the wider limit.
        QVERIFY(std::abs(seed.hslHue() - c.primary.hslHue()) < 15);
        // The tertiary accent is turned 60 degrees from the seed. The sum may pass 360, which
        // hueDistance folds back.
        QVERIFY(hueDistance(ColorScheme::hueOf(c.tertiary), seedHue + 60.0) < 6.0);
        QVERIFY(ColorScheme::chromaOf(c.surface) < ColorScheme::chromaOf(c.primary) / 3.0);

        // The container ladder runs from the surface away from the text.
        const bool light = b == Brightness::Light;
        const double steps[] = {ColorScheme::toneOf(c.surfaceContainerLowest), ColorScheme::toneOf(c.surfaceContainerLow),
                                ColorScheme::toneOf(c.surfaceContainer), ColorScheme::toneOf(c.surfaceContainerHigh),
                                ColorScheme::toneOf(c.surfaceContainerHighest)};
        // Strict comparisons, so two equal neighbours fail. Tones must fall step by step in the
        // light scheme and rise in the dark one.
        for (int i = 1; i < 5; ++i)
            QVERIFY(light ? steps[i] < steps[i - 1] : steps[i] > steps[i - 1]);
    }

    void lightAndDarkDiffer()
    {
        const AppTheme light = AppTheme::build(Brightness::Light);
        const AppTheme dark = AppTheme::build(Brightness::Dark);
        QVERIFY(ColorScheme::toneOf(light.scheme.surface) > 95);
        QVERIFY(ColorScheme::toneOf(dark.scheme.surface) < 10);
        // Accents go against their surface: the light theme needs the darker primary and the dark
        // theme the lighter one.
        QVERIFY(ColorScheme::toneOf(light.scheme.primary) < ColorScheme::toneOf(dark.scheme.primary));
        // The seed's alpha is not part of the colour.
        const ColorScheme opaqueSeed = ColorScheme::fromSeed(0xFF89D2DF, Brightness::Light);
        QCOMPARE(opaqueSeed.primary, light.scheme.primary);

        for (const AppTheme *t : {&light, &dark}) {
            const QPalette &p = t->palette;
            QCOMPARE(p.color(QPalette::Active, QPalette::Window), t->scheme.surface);
            QCOMPARE(p.color(QPalette::Active, QPalette::WindowText), t->scheme.onSurface);
            // Read from the inactive group on purpose: a selection keeps the primary colour when
            // its window is not the active one.
            QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), t->scheme.primary);
            QCOMPARE(p.color(QPalette::Active, QPalette::HighlightedText), t->scheme.onPrimary);
            // Disabled text is visibly fainter than enabled text.
            const double enabled = ColorScheme::contrastRatio(p.color(QPalette::Active, QPalette::Text),
                                                              p.color(QPalette::Active, QPalette::Window));
            const double disabled = ColorScheme::contrastRatio(p.color(QPalette::Disabled, QPalette::Text),
                                                               p.color(QPalette::Disabled, QPalette::Window));
            // If enabled text had a contrast of 15, disabled text would have to stay below 7.5.
            QVERIFY(disabled < enabled / 2.0);
        }
    }

    void fontFallbacks()
    {
        const QStringList families = AppTheme::fontFamilies();
        // The order matters, since Qt tries the families from first to last for each character.
        // The emoji face stands after the text faces because it may hold digits as well, and the
        // generic family closes the list.
        QCOMPARE(families,
                 QStringList({"Roboto", "PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC", "Heiti SC",
                              "Arial Unicode MS", "Noto Color Emoji", "sans-serif"}));
        const QFont f = AppTheme::font(1.12);
        QCOMPARE(f.families(), families);
        // The argument multiplies the base size. QCOMPARE allows for rounding when it compares
        // doubles.
        QCOMPARE(f.pointSizeF(), AppTheme::font(1.0).pointSizeF() * 1.12);
    }

    // Where the colour emoji face is installed, emoji in the app's text (the
    // thinking header, replies) are drawn with it, digits and Chinese are not.
    void emojiUseTheColourFace()
    {
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("no colour emoji face installed");
        // Lays the text out for real, because the choice of a fallback face happens there. Glyph
        // runs exist just for lines that were created, and a run uses a single face, so the list
        // shows which faces were used.
        const auto facesOf = [](const QString &text) {
            QTextLayout layout(text, AppTheme::font(1.0));
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            QStringList faces;
            for (const QGlyphRun &run : layout.glyphRuns())
                faces << run.rawFont().familyName();
            return faces;
        };
        QCOMPARE(facesOf(QStringLiteral("💭")), QStringList{QStringLiteral("Noto Color Emoji")});
        QCOMPARE(facesOf(QStringLiteral("😀")), QStringList{QStringLiteral("Noto Color Emoji")});
        // Checks for absence alone, as the face that draws the Chinese text depends on the fonts
        // installed.
        QVERIFY(!facesOf(QStringLiteral("思索 123")).contains(QStringLiteral("Noto Color Emoji")));
    }

    // Just the exact lower-case words select a fixed mode. A capital, a leading blank, an empty
    // value or an unknown word gives System.
    void themeModeMapping_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << "light" << int(ThemeMode::Light);
        QTest::newRow("dark") << "dark" << int(ThemeMode::Dark);
        QTest::newRow("system") << "system" << int(ThemeMode::System);
        QTest::newRow("capital") << "Dark" << int(ThemeMode::System);
        QTest::newRow("blank-before") << " dark" << int(ThemeMode::System);
        QTest::newRow("empty") << "" << int(ThemeMode::System);
        QTest::newRow("other") << "blue" << int(ThemeMode::System);
    }
    void themeModeMapping()
    {
        QFETCH(QString, value);
        QFETCH(int, mode);
        QCOMPARE(int(AppTheme::themeModeFromConfigValue(value)), mode);
    }

    // The cases fix a lower limit of 0.9 at either width and an upper limit that depends on it:
    // 1.12 from 761 pixels up, 1.0 up to 760. A platform scale of 1.05 therefore stays 1.05 at
    // 1200 pixels but becomes 1.0 at 760.
    void textScaleByWidth_data()
    {
        QTest::addColumn<double>("platform");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("shown");
        QTest::newRow("large-wide") << 1.5 << 761 << 1.12;
        QTest::newRow("large-at-760") << 1.5 << 760 << 1.0;
        QTest::newRow("large-narrow") << 1.5 << 400 << 1.0;
        QTest::newRow("small-wide") << 0.8 << 1440 << 0.9;
        QTest::newRow("small-narrow") << 0.8 << 320 << 0.9;
        QTest::newRow("inside-wide") << 1.05 << 1200 << 1.05;
        QTest::newRow("inside-narrow") << 1.05 << 760 << 1.0;
        QTest::newRow("normal") << 1.0 << 1000 << 1.0;
    }
    void textScaleByWidth()
    {
        QFETCH(double, platform);
        QFETCH(int, width);
        QFETCH(double, shown);
        QCOMPARE(AppTheme::clampTextScale(platform, width), shown);
    }

    // Bars are shown below 900 pixels; 899 and 900 are the two sides of the limit.
    void scrollBarRule_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        QTest::newRow("narrow") << 360 << true;
        QTest::newRow("899") << 899 << true;
        QTest::newRow("900") << 900 << false;
        QTest::newRow("wide") << 1920 << false;
    }
    void scrollBarRule()
    {
        QFETCH(int, width);
        QFETCH(bool, shown);
        QCOMPARE(AppTheme::scrollBarsShown(width), shown);
    }

    // The window's width switches the scroll bars of every scroll area, and a
    // policy an area chose for itself comes back when they return.
    void windowAppliesScrollBarRule()
    {
        ScrollFixture f;
        MyApp app([&](const ThemeModeHandler &) { return f.build(); });
        // The area's own choice, made while bars are still allowed. The rule must remember it, or
        // the bar would come back as AsNeeded later on.
        f.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        app.resize(899, 600);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCOMPARE(f.area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

        app.resize(900, 600);
        // The policy changes once the resize has been handled, so the test waits for it.
        QTRY_COMPARE(f.area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!f.area->verticalScrollBar()->isVisible());
        // Scrolling still works without a bar.
        QVERIFY(f.area->verticalScrollBar()->maximum() > 0);

        // A dialog follows the main window's width, not its own.
        QScrollArea dialogArea;
        // At 300 pixels the area would show its bars if its own width counted. It is created while
        // the rule is already in force, so it must be caught when it appears and not just when the
        // main window is resized.
        dialogArea.resize(300, 300);
        dialogArea.setWidget(new QWidget);
        dialogArea.widget()->setFixedSize(100, 1000);
        dialogArea.show();
        QCOMPARE(dialogArea.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        app.resize(899, 600);
        QTRY_COMPARE(f.area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(f.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The late area gets its default policy back along with the others.
        QCOMPARE(dialogArea.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }

    void windowLimitsTextScale()
    {
        MyApp app([](const ThemeModeHandler &) { return new QWidget; });
        app.resize(1200, 700);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // Crosses the limit at 760 both ways, down from 761 and up again from 500, so a scale that
        // was lowered must also be able to recover.
        for (int width : {761, 760, 500, 1200}) {
            app.resize(width, 700);
            QTRY_COMPARE(app.width(), width);
            // Computed from the platform's actual scale, so the test holds on a desktop with any
            // text size setting.
            const double expected = AppTheme::clampTextScale(MyApp::platformTextScale(), width);
            QCOMPARE(app.textScale(), expected);
            QCOMPARE(QApplication::font().pointSizeF(), AppTheme::font(expected).pointSizeF());
            QCOMPARE(QApplication::font().families().value(0), QStringLiteral("Roboto"));
        }
    }

    // The stored mode is read once at start; the handler maps exactly and
    // ignores a value that gives the current mode.
    void themeModeFromConfigAndHandler()
    {
        QDir().mkpath(m_tmp.path() + "/data");
        QFile cfg(m_tmp.path() + "/data/config.json");
        QVERIFY(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The blank before the word is deliberate: read from the file, this value still gives
        // Dark, while the same string passed to the handler further down gives System.
        cfg.write(R"({"theme_mode": " dark"})");
        cfg.close();

        ThemeModeHandler handler;
        MyApp app([&](const ThemeModeHandler &h) {
            // The handler reaches the outside only through the builder, so a copy is kept to call
            // it later as a settings page would.
            handler = h;
            return new QWidget;
        });
        // The mode may be read after the constructor has returned, hence the wait.
        QTRY_COMPARE(app.themeMode(), ThemeMode::Dark);
        QCOMPARE(app.brightness(), Brightness::Dark);
        QCOMPARE(AppTheme::current().brightness, Brightness::Dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::build(Brightness::Dark).scheme.surface);
        QVERIFY(handler);

        QSignalSpy changes(&app, &MyApp::themeModeChanged);
        QSignalSpy applied(&app, &MyApp::themeApplied);
        // Dark is already the mode, so no change is signalled.
        handler(QStringLiteral("dark"));
        QCOMPARE(changes.count(), 0);
        handler(QStringLiteral("light"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(app.brightness(), Brightness::Light);
        QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::build(Brightness::Light).scheme.surface);
        // The capital makes the value unknown to the handler, which turns Light into System and
        // counts as the second change.
        handler(QStringLiteral("Dark"));
        QCOMPARE(app.themeMode(), ThemeMode::System);
        QCOMPARE(changes.count(), 2);
        // Both values map to System, which is the mode by now, so the count stays at 2.
        handler(QStringLiteral(" dark"));
        handler(QString());
        QCOMPARE(changes.count(), 2);
        QVERIFY(applied.count() >= 1);
        // Later tests build a MyApp too and would otherwise start with this mode.
        QFile::remove(cfg.fileName());
    }

    void missingConfigGivesSystem()
    {
        QFile::remove(m_tmp.path() + "/data/config.json");
        MyApp app([](const ThemeModeHandler &) { return new QWidget; });
        // Gives a delayed read of the settings the chance to run before the mode is checked.
        QCoreApplication::processEvents();
        QCOMPARE(app.themeMode(), ThemeMode::System);
        QCOMPARE(app.windowTitle(), QStringLiteral("ZeltoLab"));
        QVERIFY(app.rootView());
    }

    void mouseDragScrolls()
    {
        ScrollFixture f;
        MyApp app([&](const ThemeModeHandler &) { return f.build(); });
        app.resize(1000, 600);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QScrollBar *bar = f.area->verticalScrollBar();
        // Starts away from both ends, so that the content can move either way.
        bar->setValue(500);

        // On empty content: the content follows the pointer.
        dragBy(f.area->viewport(), QPoint(300, 400), QPoint(0, -200));
        const int afterUp = bar->value();
        // Dragging up by 200 can take the bar from 500 to 700 at most. The 100 pixels of slack
        // allow for the distance the pointer travels before a press counts as a drag.
        QVERIFY2(afterUp > 600 && afterUp <= 700, qPrintable(QString::number(afterUp)));
        dragBy(f.area->viewport(), QPoint(300, 200), QPoint(0, 150));
        QVERIFY(bar->value() < afterUp);
    }

    void dragOnButtonScrollsWithoutClick()
    {
        ScrollFixture f;
        MyApp app([&](const ThemeModeHandler &) { return f.build(); });
        app.resize(1000, 600);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QScrollBar *bar = f.area->verticalScrollBar();

        // A press and release without movement must still reach the button and must not scroll.
        QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(f.clicks, 1);
        QCOMPARE(bar->value(), 0);

        // Six moves of 8 pixels bring the pointer from y 50 to y 2, still inside the button, which
        // is 60 high. A release there would normally count as a click, so the press must have been
        // taken from the button when the drag began.
        QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(50, 50));
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(f.button, QPoint(50, 50 - 8 * i));
        QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(50, 2));
        QVERIFY(bar->value() > 20);
        QCOMPARE(f.clicks, 1);
        // The button must also lose its pressed look, although the drag took its release.
        QVERIFY(!f.button->isDown());

        // A drag in a text field selects text instead of scrolling.
        const int before = bar->value();
        f.edit->setText(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        // The drag also goes 40 pixels up, enough to scroll if the field did not keep it to
        // itself.
        dragBy(f.edit, QPoint(5, 15), QPoint(120, -40));
        QCOMPARE(bar->value(), before);
    }

    void dragScrollsList()
    {
        QListWidget *list = nullptr;
        MyApp app([&](const ThemeModeHandler &) {
            list = new QListWidget;
            for (int i = 0; i < 200; ++i)
                list->addItem(QStringLiteral("条目 %1").arg(i));
            return list;
        });
        // Makes the bar count pixels. Counting items, its value could not be compared with the
        // length of the drag.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        app.resize(1000, 500);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        dragBy(list->viewport(), QPoint(100, 400), QPoint(0, -300));
        QVERIFY(list->verticalScrollBar()->value() > 200);

        // Opting out keeps the widget's own drag.
        list->verticalScrollBar()->setValue(0);
        // Set on the viewport, the widget that receives the mouse events. The same drag as before
        // must now leave the bar at 0.
        list->viewport()->setProperty(NoScrollbarBehavior::kNoDragScrollProperty, true);
        dragBy(list->viewport(), QPoint(100, 400), QPoint(0, -300));
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    }

private:
    // Lives as long as the test object, so the redirected paths stay valid for every test; the
    // directory is removed with it.
    QTemporaryDir m_tmp;
};

ZLDK_TEST_MAIN(ThemeTest)
#include "test_theme.moc"
