/*
 * Builds the main window around a single root view and sets the application-wide style, palette
 * and font. Theme choices come in from the configuration load and from the handler given to the
 * root; both end in setThemeMode, which has applyTheme turn the mode into a brightness and install
 * the palette. Text size takes a separate path: the constructor and each resize recompute it from
 * the platform's scale and the window width. platformLook must run first, because these steps
 * overwrite the palette and font it measures.
 */
#include "startup/my_app.h"

#include "platform/detached_task.h"
#include "services/core/app_config_store.h"
#include "startup/app_root.h"
#include "startup/platform_warmup.h"
#include "widgets/theme/app_style.h"
#include "widgets/theme/no_scrollbar_behavior.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QSettings>
#include <QVBoxLayout>

namespace zl {

namespace {

// Point size the platform uses for its normal text at a text scale of 1.
double nominalPlatformPointSize()
{
#if defined(Q_OS_MACOS)
    return 13.0;
#else
    return 9.0;
#endif
}

struct PlatformLook {
    double textScale = 1.0;
    bool dark = false;
};

// Taken once, before the first theme replaces the application's palette and
// font, so that later windows still see what the platform gave.
const PlatformLook &platformLook()
{
    static const PlatformLook look = [] {
        PlatformLook l;
        const QFont f = QApplication::font();
        // A font sized in pixels reports -1 here, and the scale then stays 1.0. With a nominal
        // size of 9, an 11.25 point font gives 1.25.
        if (f.pointSizeF() > 0)
            l.textScale = f.pointSizeF() / nominalPlatformPointSize();
        const QPalette p = QApplication::palette();
        // A background darker than its text counts as dark; equal lightness counts as light.
        l.dark = p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
        return l;
    }();
    return look;
}

} // namespace

MyApp::MyApp(RootViewFactory rootFactory, QWidget *parent)
    : QWidget(parent)
{
    platformLook();
    PlatformWarmup::start();
    setWindowTitle(QString::fromLatin1(kTitle));
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    m_scrollBehavior = new NoScrollbarBehavior(this, this);

    applyTheme(true);
    applyTextScale();

    // The root may keep this handler longer than the window lives; the QPointer turns such a late
    // call into a no-op.
    const ThemeModeHandler handler = [self = QPointer<MyApp>(this)](const QString &value) {
        if (self)
            self->handleThemeModeChanged(value);
    };
    m_root = rootFactory ? rootFactory(handler) : createRootView(handler);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_root)
        layout->addWidget(m_root);

    runDetached(loadConfigThemeMode(), QStringLiteral("MyApp.loadConfigThemeMode"));
}

MyApp::~MyApp() = default;

QWidget *MyApp::createRootView(const ThemeModeHandler &onThemeModeChanged)
{
    // The root builds the main shell beneath its launch splash.
    return new AppRoot(onThemeModeChanged);
}

double MyApp::platformTextScale()
{
    return platformLook().textScale;
}

QCoro::Task<> MyApp::loadConfigThemeMode()
{
    QPointer<MyApp> self(this);
    const AppConfigStore store;
    const AppConfig config = co_await store.load();
    // The window may have closed while the file was read.
    if (self)
        self->setThemeMode(AppTheme::themeModeFromConfigValue(config.themeMode));
}

void MyApp::handleThemeModeChanged(const QString &value)
{
    setThemeMode(AppTheme::themeModeFromConfigValue(value));
}

void MyApp::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    // The brightness may stay the same, as when System on a dark platform becomes Dark. applyTheme
    // then returns early, but the mode change is still announced.
    applyTheme();
    emit themeModeChanged(mode);
}

bool MyApp::systemPrefersDark()
{
#if defined(Q_OS_WIN)
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (light.isValid())
        return light.toInt() == 0;
#endif
    return platformLook().dark;
}

void MyApp::applyTheme(bool force)
{
    const Brightness b = AppTheme::brightnessFor(m_themeMode, systemPrefersDark());
    if (!force && m_themeApplied && b == m_brightness)
        return;
    m_brightness = b;
    m_themeApplied = true;
    const AppTheme theme = AppTheme::build(b);
    // Set before the palette, since setPalette notifies widgets and one that looks up the current
    // theme in response must find the new one.
    AppTheme::setCurrent(theme);
    QApplication::setPalette(theme.palette);
    emit themeApplied(b);
}

void MyApp::applyTextScale()
{
    const double scale = AppTheme::clampTextScale(platformTextScale(), width());
    // m_textScale starts at 0.0, so the first nonzero scale gets through; later resizes that leave
    // the scale unchanged skip the costly font update across all widgets.
    if (scale == m_textScale)
        return;
    m_textScale = scale;
    QApplication::setFont(AppTheme::font(scale));
    emit textScaleChanged(scale);
}

bool MyApp::event(QEvent *event)
{
    // The operating system switched between light and dark.
    if (event->type() == QEvent::ThemeChange && m_themeMode == ThemeMode::System)
        applyTheme();
    return QWidget::event(event);
}

void MyApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyTextScale();
}

} // namespace zl
