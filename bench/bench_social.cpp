// The social chats' two heavy paths.
// 1. A refresh of 200 messages: the answer's bytes read as a list and turned
//    into rows, changed (the answers alternate) and unchanged (the same
//    answer again), each against nlohmann parsing the same bytes,
//    interleaved.
// 2. A 256 MiB file sent as a group message to a local sink server: streamed
//    from its open file against the same bytes posted from memory. Each runs
//    in a child process of its own, so its peak resident memory (VmHWM) is its
//    own; the figures are MB/s and the peak's growth over the child's start.
#include "api/social/social_http.h"
#include "platform/json.h"
#include "services/social/social_chat_state.h"

#include "bench_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace zl;
using zl::bench::interleave;
using zl::bench::medianMs;

namespace {

constexpr qint64 kUploadBytes = 256LL * 1024 * 1024;

// setMessages is the refresh's own step after the answer is read.
class BenchChat : public SocialChatState {
public:
    BenchChat() : SocialChatState(QStringLiteral("tok"), QStringLiteral("demo")) {}
    void apply(QList<Json> messages) { setMessages(std::move(messages)); }

protected:
    QCoro::Task<> sendMessage(QString, std::optional<MultipartFile>) override { co_return; }
    QCoro::Task<> afterSend() override { co_return; }
};

QByteArray answer(int count, int variant)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        const bool file = i % 10 == 3;
        items.push_back({{"id", "gm-" + std::to_string(i)},
                         {"from_user_id", i % 3 ? "u-bob" : "u-demo"},
                         {"from_username", i % 3 ? "bob" : "demo"},
                         {"content", "第 " + std::to_string(i) + " 条：今晚一起看 ROP 链的构造，port 8080 上的服务先别动。"
                                             + (i == count - 1 ? std::to_string(variant) : std::string())},
                         {"attachment_url", file ? "https://127.0.0.1:8443/api/social/attachments/a-" + std::to_string(i) + "/拓扑.png" : ""},
                         {"attachment_name", file ? "拓扑.png" : ""},
                         {"attachment_mime", file ? "image/png" : ""},
                         {"attachment_size", file ? 48213 : 0},
                         {"created_at", "2026-12-15T20:00:00Z"}});
    }
    return json::dump(Json{{"items", items}});
}

void refreshBench()
{
    const QByteArray a = answer(200, 1);
    const QByteArray b = answer(200, 2);
    BenchChat chat;
    volatile size_t sink = 0;
    int turn = 0;
    const auto refresh = [&](const QByteArray &bytes) {
        chat.apply(SocialHttp::readList(json::parse(bytes)));
        sink = sink + chat.rows().size();
    };
    const auto parse = [&](const QByteArray &bytes) {
        const nlohmann::json j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        sink = sink + j.size();
    };
    const auto changed = interleave(
            60, [&] { refresh(++turn % 2 ? a : b); }, [&] { parse(turn % 2 ? a : b); });
    const auto same = interleave(
            60, [&] { refresh(a); }, [&] { parse(a); });
    std::printf("refresh of 200 messages (%lld bytes)\n", qlonglong(a.size()));
    std::printf("  changed:   %.3f ms, nlohmann parse %.3f ms, refresh/parse %.2f\n", medianMs(changed.a),
                medianMs(changed.b), medianMs(changed.ratio));
    std::printf("  unchanged: %.3f ms, nlohmann parse %.3f ms, refresh/parse %.2f\n", medianMs(same.a), medianMs(same.b),
                medianMs(same.ratio));
}

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Reads a request's headers and its Content-Length body, drops the body and
// answers {} once it is all in.
class Sink : public QTcpServer {
public:
    Sink()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                auto header = std::make_shared<QByteArray>();
                auto left = std::make_shared<qint64>(-1);
                connect(s, &QTcpSocket::readyRead, s, [s, header, left] {
                    if (*left < 0) {
                        header->append(s->readAll());
                        const qsizetype end = header->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        qint64 length = 0;
                        for (const QByteArray &line : header->left(end).split('\n'))
                            if (line.toLower().startsWith("content-length:"))
                                length = line.mid(15).trimmed().toLongLong();
                        *left = length - (header->size() - end - 4);
                    } else {
                        *left -= s->skip(s->bytesAvailable());
                    }
                    if (*left <= 0) {
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                        s->disconnectFromHost();
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

// One upload in this process: "stream" from the open file, "memory" from its bytes.
int uploadChild(const QString &mode, const QString &path)
{
    Sink sink;
    if (!sink.listen(QHostAddress::LocalHost))
        return 2;
    QByteArray bytes;
    std::optional<MultipartFile> part;
    if (mode == u"memory") {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return 2;
        bytes = f.readAll();
    }
    const qint64 before = peakKiB();
    if (mode == u"memory") {
        MultipartFile p;
        p.fileName = QStringLiteral("big.bin");
        p.bytes = bytes;
        part = p;
    } else {
        part = SocialHttp::filePart(path, QStringLiteral("big.bin"));
    }
    SocialHttp api(QStringLiteral("tok"), QStringLiteral("http://127.0.0.1:%1/").arg(sink.serverPort()));
    QElapsedTimer t;
    t.start();
    bool ok = true;
    [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<> sending = api.sendGroup(QStringLiteral("g-1"), QStringLiteral("大文件"), std::move(part));
            co_await std::move(sending);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "upload failed: %s\n", e.what());
            ok = false;
        }
        QCoreApplication::exit(0);
    }();
    QCoreApplication::exec();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    std::printf("%s %.1f %lld %lld\n", ok ? "ok" : "failed", double(kUploadBytes) / 1e6 / seconds,
                qlonglong(peakKiB() - before), qlonglong(peakKiB()));
    return ok ? 0 : 1;
}

struct UploadFigure {
    double mbPerS = 0;
    qint64 growthKiB = 0;
    qint64 peakKiB = 0;
};

UploadFigure runChild(const QString &mode, const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--upload"), mode, path});
    child.waitForFinished(600000);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.value(0) != "ok") {
        std::fprintf(stderr, "%s child: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return {};
    }
    return {parts.value(1).toDouble(), parts.value(2).toLongLong(), parts.value(3).toLongLong()};
}

void uploadBench()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + 7);
        for (qint64 done = 0; done < kUploadBytes; done += block.size())
            f.write(block);
    }
    std::printf("upload of 256 MiB to a local sink (3 turns each, interleaved; medians)\n");
    std::vector<double> streamed, memory, ratio;
    std::vector<double> streamedGrowth, memoryGrowth, streamedPeak, memoryPeak;
    for (int turn = 0; turn < 3; ++turn) {
        const UploadFigure s = runChild(QStringLiteral("stream"), path);
        const UploadFigure m = runChild(QStringLiteral("memory"), path);
        streamed.push_back(s.mbPerS);
        memory.push_back(m.mbPerS);
        ratio.push_back(m.mbPerS > 0 ? s.mbPerS / m.mbPerS : 0);
        streamedGrowth.push_back(double(s.growthKiB) / 1024);
        memoryGrowth.push_back(double(m.growthKiB) / 1024);
        streamedPeak.push_back(double(s.peakKiB) / 1024);
        memoryPeak.push_back(double(m.peakKiB) / 1024);
    }
    std::printf("  streamed:    %.1f MB/s, process peak %.1f MiB (grows %.1f MiB while sending)\n", medianMs(streamed),
                medianMs(streamedPeak), medianMs(streamedGrowth));
    std::printf("  from memory: %.1f MB/s, process peak %.1f MiB (grows %.1f MiB beyond the 256 MiB read first)\n",
                medianMs(memory), medianMs(memoryPeak), medianMs(memoryGrowth));
    std::printf("  streamed/memory: speed %.2f, process peak %.3f\n", medianMs(ratio),
                medianMs(memoryPeak) > 0 ? medianMs(streamedPeak) / medianMs(memoryPeak) : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == u"--upload")
        return uploadChild(args.at(2), args.at(3));
    refreshBench();
    uploadBench();
    return 0;
}
