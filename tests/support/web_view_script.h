#pragma once

// Header only: the tests that include it link the web engine themselves.

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace zl::test {

// A script's value in the view's page, waited for (none after 10 s).
inline QVariant runScript(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script did not answer: %s", qPrintable(script));
    return result;
}

// A real click of the pointer on an element of the page: a script's click
// would not count as the user's and is refused for new windows and mail links.
inline void clickElement(QWebEngineView *view, const QString &id)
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
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    const QPoint at(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

} // namespace zl::test
