#pragma once

#include "widgets/theme/app_theme.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace zl {

class NoScrollbarBehavior;

// Called with "light", "dark" or "system" when the user picks a theme.
using ThemeModeHandler = std::function<void(const QString &value)>;
// Builds the one content view of the main window; it gets the theme-mode
// handler to pass down to the shell's settings.
using RootViewFactory = std::function<QWidget *(const ThemeModeHandler &onThemeModeChanged)>;

// The main window and theme root: title, light and dark theme from one seed,
// the current theme mode, the text-scale limit by window width and the scroll
// behaviour of every scrollable. Reads the configuration for the theme mode
// only; everything else is read further down.
class MyApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "ZeltoLab";

    // Without a factory the window shows createRootView().
    explicit MyApp(RootViewFactory rootFactory = {}, QWidget *parent = nullptr);
    ~MyApp() override;

    // The application's start-up content.
    static QWidget *createRootView(const ThemeModeHandler &onThemeModeChanged);

    ThemeMode themeMode() const { return m_themeMode; }
    // The brightness shown: the mode, or the system's preference for System.
    Brightness brightness() const { return m_brightness; }
    double textScale() const { return m_textScale; }
    QWidget *rootView() const { return m_root; }

    // The theme-mode handler: exact mapping of `value`; an unchanged mode
    // changes nothing. It does not write the configuration.
    void handleThemeModeChanged(const QString &value);

    // The platform's own text scale, measured once from the font the
    // platform gave the application before any theme was applied.
    static double platformTextScale();

signals:
    void themeModeChanged(zl::ThemeMode mode);
    void themeApplied(zl::Brightness brightness);
    void textScaleChanged(double scale);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadConfigThemeMode();
    void setThemeMode(ThemeMode mode);
    void applyTheme(bool force = false);
    void applyTextScale();
    static bool systemPrefersDark();

    ThemeMode m_themeMode = ThemeMode::System;
    Brightness m_brightness = Brightness::Light;
    double m_textScale = 0.0;
    bool m_themeApplied = false;
    QWidget *m_root = nullptr;
    NoScrollbarBehavior *m_scrollBehavior = nullptr;
};

} // namespace zl
