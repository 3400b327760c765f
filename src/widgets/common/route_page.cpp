/*
 * Pushes a page and waits for its result as a coroutine: push hands the page to the installed
 * pusher or, with none set, opens it as a window, and open does the same but drops the result.
 */
#include "widgets/common/route_page.h"

#include <QCoroSignal>
#include <QPointer>

#include <utility>

namespace zl {

namespace {

RoutePage::Pusher &pusher()
{
    static RoutePage::Pusher instance;
    return instance;
}

} // namespace

QCoro::Task<QVariant> RoutePage::pushAsWindow(QWidget *host, RoutePage *page)
{
    // The page may be destroyed during the wait below, so it is touched afterwards only through
    // this guard.
    QPointer<RoutePage> guard(page);
    page->resize(host ? host->window()->size() : QSize(1280, 800));
    page->show();
    QCoro::Task<QVariant> end = RoutePage::result(page);
    const QVariant result = co_await std::move(end);
    if (guard)
        guard->deleteLater();
    co_return result;
}

QCoro::Task<QVariant> RoutePage::result(RoutePage *page)
{
    // A finished page emits no second result, so an empty one is given at once.
    if (page->isFinished())
        co_return QVariant();
    RoutePageEnd end(page);
    co_return co_await qCoro(&end, &RoutePageEnd::ended);
}

void RoutePage::setPusher(Pusher value)
{
    pusher() = std::move(value);
}

QCoro::Task<QVariant> RoutePage::push(QWidget *host, RoutePage *page)
{
    if (pusher()) {
        QCoro::Task<QVariant> pushed = pusher()(host, page);
        co_return co_await std::move(pushed);
    }
    QCoro::Task<QVariant> window = pushAsWindow(host, page);
    co_return co_await std::move(window);
}

QCoro::Task<> RoutePage::open(QWidget *host, RoutePage *page)
{
    QCoro::Task<QVariant> pushed = push(host, page);
    co_await std::move(pushed);
}

} // namespace zl
