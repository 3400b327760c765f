// A request still waiting when the program ends must not leave the network
// thread running past the application object: that thread would reach into
// the gone application and crash the exit. Its own main, as the check runs
// after the application object has been destroyed.
#include "platform/http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <cstdio>

// Held in globals on purpose: they stay until the process ends, as a
// suspended request's client does, and stay reachable for the leak checker.
QTcpServer *silentServer = nullptr;
zl::HttpClient *waitingClient = nullptr;
QCoro::Task<zl::HttpResponse> *waitingRequest = nullptr;

namespace {

int networkThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccess"))
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    auto *app = new QCoreApplication(argc, argv);

    // Accepts the connection and never answers the handshake.
    silentServer = new QTcpServer;
    if (!silentServer->listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: cannot listen\n");
        return 1;
    }
    zl::HttpClientOptions options;
    options.baseUrl = QStringLiteral("https://127.0.0.1:%1/").arg(silentServer->serverPort());
    waitingClient = new zl::HttpClient(options);
    zl::HttpRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/v1/never");
    waitingRequest = new QCoro::Task<zl::HttpResponse>(waitingClient->send(std::move(request)));

    QElapsedTimer waited;
    waited.start();
    while (!silentServer->hasPendingConnections() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!silentServer->hasPendingConnections() || networkThreads() == 0) {
        std::fprintf(stderr, "FAIL: the request never reached the server on a network thread\n");
        return 1;
    }

    delete app;
    // A finished thread may take a moment to leave the task list.
    int left = networkThreads();
    for (int i = 0; left != 0 && i < 100; ++i) {
        QThread::msleep(20);
        left = networkThreads();
    }
    if (left != 0) {
        std::fprintf(stderr, "FAIL: %d network thread(s) outlive the application object\n", left);
        return 1;
    }
    // Its caller is not resumed while the program tears down around it.
    if (waitingRequest->isReady()) {
        std::fprintf(stderr, "FAIL: the waiting request was resumed during the teardown\n");
        return 1;
    }
    std::printf("PASS: no network thread outlives the application object\n");
    return 0;
}
