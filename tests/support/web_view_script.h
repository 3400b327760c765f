#pragma once

// Header only, for the tests that open web views.

#include "fake_platform.h"
#include "test_paths.h"

#include "widgets/theme/app_theme.h"
#include "widgets/web/web_surface.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QVariant>

namespace zl::test {

// The home whose certificate store trusts the stand-in's CA, made by the
// build when certutil is there.
inline QString standInNssHome()
{
    return fakeCertDir() + QStringLiteral("/nss-home");
}

// The web views trust the stand-in's CA through the home folder's
// certificate store, read when the first page starts: call before it.
inline void trustStandInInWebViews()
{
    if (QFileInfo::exists(standInNssHome() + QStringLiteral("/.pki/nssdb/.complete")))
        qputenv("HOME", QFile::encodeName(standInNssHome()));
}

// Whether the web views trust the stand-in's TLS ports (else a test of them skips).
inline bool webViewsTrustStandIn()
{
    return qEnvironmentVariable("HOME") == standInNssHome();
}

// A web view test's start: the light theme, the stand-in up, its CA trusted.
inline void prepareWebViewTest()
{
    const AppTheme theme = AppTheme::build(Brightness::Light);
    AppTheme::setCurrent(theme);
    QApplication::setPalette(theme.palette);
    FakePlatform::instance();
    trustStandInInWebViews();
}

// A script's value in the view's page, waited for (none after 10 s).
inline QVariant runScript(WebSurface *view, const QString &script)
{
    auto result = std::make_shared<std::pair<bool, QVariant>>();
    view->runJavaScript(script, [result](const QVariant &value) { *result = {true, value}; });
    if (!QTest::qWaitFor([&] { return result->first; }, 10000))
        qWarning("script did not answer: %s", qPrintable(script));
    return result->second;
}

// The widget that takes the page's pointer input.
inline QWidget *renderWidget(WebSurface *view)
{
    QWidget *content = view->contentView();
    return content->focusProxy() ? content->focusProxy() : content;
}

// A real click of the pointer on an element of the page: a script's click
// would not count as the user's and is refused for new windows and mail links.
inline void clickElement(WebSurface *view, const QString &id)
{
    // A page shown again by "back" has its title before its document: wait
    // for the element itself.
    const QString ready = QStringLiteral("document.readyState === 'complete' && document.getElementById('%1') !== null")
                              .arg(id);
    QTRY_VERIFY2_WITH_TIMEOUT(runScript(view, ready).toBool(), qPrintable(id), 10000);
    const QVariantList box = runScript(view, QStringLiteral("(() => { const r = document.getElementById('%1')"
                                                            ".getBoundingClientRect(); return [r.x + r.width / 2,"
                                                            " r.y + r.height / 2]; })()")
                                                 .arg(id))
                                 .toList();
    QVERIFY2(box.size() == 2, qPrintable(id));
    const QPoint at(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
    QTest::mouseClick(renderWidget(view), Qt::LeftButton, {}, at);
}

} // namespace zl::test
