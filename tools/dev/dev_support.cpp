/*
 * Defines the options the previews share and the steps that act on them. A preview calls prepare()
 * before it builds any widget, then show(), and scheduleScreenshot() just before it enters the
 * event loop. The options live in the struct, while their values are read from the parser passed
 * to each call.
 */
#include "dev_support.h"

#include "services/core/auth_store.h"
#include "widgets/theme/app_theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace zl::dev {

PreviewOptions::PreviewOptions(int screenshotDelayMs)
    : signIn(QStringLiteral("sign-in"), QStringLiteral("Store this token as the sign-in first."),
             QStringLiteral("token")),
      width(QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"), QStringLiteral("1440")),
      height(QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"), QStringLiteral("900")),
      dark(QStringLiteral("dark"), QStringLiteral("Dark theme.")),
      screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE."), QStringLiteral("file")),
      after(QStringLiteral("after"), QStringLiteral("Delay before the screenshot."), QStringLiteral("ms"),
            QString::number(screenshotDelayMs))
{
}

void PreviewOptions::prepare(const QCommandLineParser &parser) const
{
    const AppTheme theme = AppTheme::build(parser.isSet(dark) ? Brightness::Dark : Brightness::Light);
    AppTheme::setCurrent(theme);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(AppTheme::font(1.0));

    // Blocks until the token is stored, so a load that follows already finds it.
    if (parser.isSet(signIn))
        QCoro::waitFor(AuthStore().save(AuthState{parser.value(signIn), QStringLiteral("preview")}));
}

void PreviewOptions::show(QWidget &page, const QString &title, const QCommandLineParser &parser) const
{
    page.setWindowTitle(title);
    page.resize(parser.value(width).toInt(), parser.value(height).toInt());
    page.move(0, 0);
    page.show();
}

void PreviewOptions::scheduleScreenshot(QWidget &page, const QCommandLineParser &parser) const
{
    if (!parser.isSet(screenshot))
        return;
    const QString file = parser.value(screenshot);
    // The file name is copied because the callback runs after this function has returned. With the
    // page as context, the shot is dropped if the page is destroyed first. The program quits even
    // when saving fails.
    QTimer::singleShot(parser.value(after).toInt(), &page, [&page, file] {
        if (!page.grab().save(file))
            std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
        QApplication::quit();
    });
}

} // namespace zl::dev
