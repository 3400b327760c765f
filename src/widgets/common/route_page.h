#pragma once

#include <QCoroTask>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace zl {

// A page pushed over the tabs that ends with a result: whoever pushed it
// awaits finished() and then removes it.
class RoutePage : public QWidget {
    Q_OBJECT
public:
    explicit RoutePage(QWidget *parent = nullptr) : QWidget(parent) {}

    // Shows `page` over the window of `host` and gives its result once it
    // has finished; the page is gone by then. The shell installs the way
    // pages are stacked; without it the page opens as a window of its own.
    using Pusher = std::function<QCoro::Task<QVariant>(QWidget *host, RoutePage *page)>;
    static void setPusher(Pusher pusher);
    static QCoro::Task<QVariant> push(QWidget *host, RoutePage *page);
    // A push whose result nobody reads, to run detached.
    static QCoro::Task<> open(QWidget *host, RoutePage *page);
    // The way without a shell: a window of its own, deleted once it ends.
    static QCoro::Task<QVariant> pushAsWindow(QWidget *host, RoutePage *page);

    // The page's result when it finishes; none when it is destroyed first.
    static QCoro::Task<QVariant> result(RoutePage *page);

    bool isFinished() const { return m_finished; }
    // Once: later calls change nothing.
    void finish(const QVariant &result = QVariant())
    {
        if (m_finished)
            return;
        m_finished = true;
        emit finished(result);
    }

signals:
    void finished(const QVariant &result);

private:
    bool m_finished = false;
};

// Relays the end of a page, however it ends, as one signal: its result, or
// none when it is destroyed unfinished.
class RoutePageEnd : public QObject {
    Q_OBJECT
public:
    explicit RoutePageEnd(RoutePage *page)
    {
        connect(page, &RoutePage::finished, this, &RoutePageEnd::ended);
        connect(page, &QObject::destroyed, this, [this] { emit ended(QVariant()); });
    }

signals:
    void ended(const QVariant &result);
};

} // namespace zl
