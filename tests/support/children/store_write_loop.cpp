// Rewrites one local file in an endless loop until it is killed; the
// crash-consistency test kills it with SIGKILL at random moments.
//
//   store_write_loop config|auth|large <data-dir>
//
// Round n writes the value of round n, then prints "done <n>" on stdout, so
// the file always holds the value of the last round printed or of the next.
//   config: AppConfigStore::save, the round in "competition_special_url"
//   auth:   AuthStore::save, token "tok-round-<n>" (sealed), user "user-<n>"
//   large:  files::writeAtomic of {"round": n, "fill": "<4 MiB of x>", "end": n},
//           made by plain copies so that the time goes into the write itself

#include "platform/atomic_file.h"
#include "platform/json_file.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>

#include <cstdio>
#include <unistd.h>

using namespace zl;

namespace {

// The stores' tasks finish without waiting on anything; a failure ends the child.
template<typename T>
void runNow(QCoro::Task<T> task)
{
    bool done = false;
    std::exception_ptr failure;
    auto wrap = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto outer = wrap();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
}

void report(qint64 round)
{
    const QByteArray line = "done " + QByteArray::number(round) + "\n";
    // Straight to the pipe: nothing may sit in a buffer when the kill comes.
    if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) < 0)
        std::_Exit(3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_write_loop config|auth|large <data-dir>\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString dir = QString::fromLocal8Bit(argv[2]);
    qputenv("ZLDK_DATA_DIR", dir.toLocal8Bit());
    QDir().mkpath(dir);

    for (qint64 round = 1;; ++round) {
        const QString n = QString::number(round);
        if (mode == "config") {
            AppConfig config;
            config.themeMode = (round % 2) ? QStringLiteral("dark") : QStringLiteral("light");
            config.competitionSpecialUrl = QStringLiteral("https://c.example/round/") + n;
            runNow(AppConfigStore().save(config));
        } else if (mode == "auth") {
            runNow(AuthStore().save(AuthState{.token = QStringLiteral("tok-round-") + n,
                                              .username = QStringLiteral("user-") + n}));
        } else if (mode == "large") {
            static const QByteArray fill(4 * 1024 * 1024, 'x');
            const QByteArray r = QByteArray::number(round);
            files::writeAtomic(dir + QStringLiteral("/large.json"),
                               "{\"round\": " + r + ", \"fill\": \"" + fill + "\", \"end\": " + r + "}");
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.constData());
            return 2;
        }
        report(round);
    }
}
