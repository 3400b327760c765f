/*
 * Starts a Python server as a child process, learns its ports from a JSON file, publishes its
 * addresses in ZLDK_ environment variables and then drives it over plain HTTP. The constructor
 * runs the whole start, so the port table is filled before a caller gets the object. Scripts,
 * state, recordings and reset all pass through control(), which opens a new blocking connection
 * per call. A failed start ends the process, while a failed control call throws.
 */
#include "fake_platform.h"

#include "test_data_root.h"
#include "test_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cstdlib>
#include <stdexcept>

namespace zl::test {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

QString toolPath(const char *name)
{
    return sourceDir() + QStringLiteral("/tools/fake_platform/") + QLatin1String(name);
}

[[noreturn]] void startFailure(const QString &what)
{
    // qFatal ends the process, so no caller ever holds a half-started platform.
    qFatal("stand-in platform: %s", qPrintable(what));
}

// Stays set after a stop, so a later instance() returns the stopped object and starts no second
// server.
FakePlatform *g_instance = nullptr;

} // namespace

FakePlatform &FakePlatform::instance()
{
    if (!g_instance) {
        // Exit hooks run in reverse order of registration: with this call first, the server stops
        // before the error log is written.
        keepErrorLogAtExit();
        g_instance = new FakePlatform;   // lives until the application object goes
        if (QCoreApplication::instance())
            qAddPostRoutine(&FakePlatform::stopInstance);
        else
            std::atexit(&FakePlatform::stopInstance);
    }
    return *g_instance;
}

void FakePlatform::stopIfStarted()
{
    stopInstance();
}

void FakePlatform::stopInstance()
{
    // Tests the pointer rather than calling instance(), which would start a server just to stop
    // it.
    if (g_instance)
        g_instance->stop();
}

FakePlatform::FakePlatform()
    : m_certDir(fakeCertDir())
{
    start();
}

void FakePlatform::start()
{
    // ca.pem marks a finished certificate folder: when it exists, the script is skipped and the
    // certificates are reused.
    if (!QFile::exists(m_certDir + QStringLiteral("/ca.pem"))) {
        const int rc = QProcess::execute(kPython, {toolPath("make_certs.py"), m_certDir});
        if (rc != 0)
            startFailure(QStringLiteral("make_certs.py failed with %1").arg(rc));
    }
    // A fresh folder for each start, so the loop below cannot pick up a port file left by an
    // earlier server.
    m_runDir = std::make_unique<QTemporaryDir>();
    if (!m_runDir->isValid())
        startFailure(QStringLiteral("no temporary folder"));
    const QString portFile = m_runDir->filePath(QStringLiteral("ports.json"));

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(kPython);
    // --watch-stdin: the server ends with this process even when it crashes.
    m_process->setArguments({toolPath("server.py"), QStringLiteral("--cert-dir"), m_certDir,
                             QStringLiteral("--port-file"), portFile, QStringLiteral("--watch-stdin")});
    // The server's error output shows up in the test's own, while its standard output is thrown
    // away and needs no reader.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start();
    if (!m_process->waitForStarted(15000))
        startFailure(QStringLiteral("cannot run %1: %2").arg(kPython, m_process->errorString()));

    // Polls every 20 ms for up to 30 seconds. A file that is missing or only half written does not
    // parse as an object, so the loop simply tries again.
    QDeadlineTimer deadline(30000);
    Json ports;
    while (true) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            if (auto parsed = json::tryParse(f.readAll()); parsed && parsed->is_object()) {
                ports = *parsed;
                break;
            }
        }
        if (m_process->state() == QProcess::NotRunning)
            startFailure(QStringLiteral("server.py ended with %1").arg(m_process->exitCode()));
        if (deadline.hasExpired())
            startFailure(QStringLiteral("server.py wrote no port file"));
        QThread::msleep(20);
    }
    for (auto it = ports.begin(); it != ports.end(); ++it)
        m_ports.insert(QString::fromStdString(it.key()), quint16(it.value().get<int>()));

    qputenv("ZLDK_API_HOST", apiHost().toUtf8());
    qputenv("ZLDK_SECOND_API_HOST", secondHost().toUtf8());
    qputenv("ZLDK_WEB_HOST", webHost().toUtf8());
    qputenv("ZLDK_EXTRA_CA_FILE", caFile().toUtf8());
}

// Asks in three steps, each given 3 seconds: closing stdin, which --watch-stdin reacts to, then
// terminate, then kill. A second call finds no process and returns.
void FakePlatform::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(3000);
            }
        }
    }
    // The process goes before the folder, so the port file's folder is removed only after the
    // server has been dealt with.
    m_process.reset();
    m_runDir.reset();
}

QString FakePlatform::hostOf(const QString &name) const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port(name));
}

QString FakePlatform::baseUrl(const QString &name) const
{
    return QStringLiteral("https://") + hostOf(name) + QLatin1Char('/');
}

quint16 FakePlatform::port(const QString &name) const
{
    // value() alone would give port 0 for an unknown name, and the mistake would surface later as
    // an odd connection error.
    if (!m_ports.contains(name))
        throw std::runtime_error("stand-in platform has no port named " + name.toStdString());
    return m_ports.value(name);
}

QString FakePlatform::caFile() const
{
    return m_certDir + QStringLiteral("/ca.pem");
}

// Writes one request, reads until the server closes, then checks the answer in order: header
// complete, body as long as announced, status below 400. Only then is the body parsed.
Json FakePlatform::control(const QByteArray &method, const QByteArray &path, const std::optional<Json> &body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port(QStringLiteral("control")));
    if (!socket.waitForConnected(10000))
        throw std::runtime_error("stand-in control port: " + socket.errorString().toStdString());
    const QByteArray payload = body ? json::dump(*body) : QByteArray();
    QByteArray request = method + ' ' + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (body)
        request += "Content-Type: application/json\r\n";
    // Sent without a body too, as "Content-Length: 0".
    request += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
    socket.write(request);
    // One limit of 30 seconds covers both sending and receiving; connecting has its own 10
    // seconds.
    QDeadlineTimer deadline(30000);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        socket.waitForBytesWritten(int(deadline.remainingTime()));

    // HTTP/1.0: the server closes after its answer.
    QByteArray answer;
    while (!deadline.hasExpired()) {
        // False means closed or timed out. Both leave the loop, and the length check below tells a
        // whole answer from a cut one.
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    // Takes bytes that arrived together with the close, after the last successful wait.
    answer += socket.readAll();

    const int split = answer.indexOf("\r\n\r\n");
    // "HTTP/1.0 200 OK" splits into three parts, and the second is the status.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (split < 0 || statusLine.size() < 2)
        throw std::runtime_error("stand-in control call " + path.toStdString() + " gave no answer");
    const int status = statusLine.at(1).toInt();
    const QByteArray content = answer.mid(split + 4);
    // A slow machine can hit the deadline mid-answer: say so, rather than
    // fail on the cut JSON.
    for (const QByteArray &line : answer.left(split).split('\n')) {
        // Splitting at the line feed leaves a carriage return on each line, hence the trimming.
        // With 500 announced and 300 received, the error reads "300 of 500 bytes".
        if (line.trimmed().toLower().startsWith("content-length:")) {
            const qint64 length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            if (content.size() < length)
                throw std::runtime_error("stand-in control call " + path.toStdString() + ": answer cut short, "
                                         + std::to_string(content.size()) + " of " + std::to_string(length) + " bytes");
        }
    }
    if (status >= 400)
        throw std::runtime_error("stand-in control call " + path.toStdString() + " failed: " + content.toStdString());
    // An empty body gives a null Json, since parsing an empty text would fail.
    return content.isEmpty() ? Json() : json::parse(content);
}

void FakePlatform::reset()
{
    control("POST", "/reset", Json::object());
}

void FakePlatform::script(const QString &host, const QString &method, const QString &path, Json rule)
{
    // A rule that is not an object cannot take the keys below, so it is replaced by an empty one.
    // The three arguments overwrite keys of the same name in the rule.
    if (!rule.is_object())
        rule = Json::object();
    rule["host"] = json::toStd(host);
    rule["method"] = json::toStd(method);
    rule["path"] = json::toStd(path);
    control("POST", "/script", rule);
}

void FakePlatform::setState(const Json &state)
{
    control("POST", "/state", state);
}

Json FakePlatform::state()
{
    return control("GET", "/state");
}

QList<RecordedRequest> FakePlatform::requests(const QString &host)
{
    // The host is percent-encoded so that characters such as "&" cannot split the query.
    const Json list = control("GET", "/requests?text=0&host=" + QUrl::toPercentEncoding(host));
    QList<RecordedRequest> out;
    for (const Json &r : list) {
        RecordedRequest rec;
        rec.method = json::string(r, "method");
        rec.path = json::string(r, "path");
        rec.rawPath = json::string(r, "raw_path");
        rec.rawQuery = json::string(r, "raw_query");
        // Pairs in a list keep order and repeats: "a=1&a=2" stays two entries.
        for (const Json &pair : json::asList(json::member(r, "query")))
            rec.query.append({json::toQString(pair.at(0).get<std::string>()), json::toQString(pair.at(1).get<std::string>())});
        const Json headers = json::asMap(json::member(r, "headers"));
        for (auto it = headers.begin(); it != headers.end(); ++it)
            rec.headers.insert(json::toQString(it.key()), json::toQString(it.value().get<std::string>()));
        // Base64 carries binary bodies through the JSON answer unchanged.
        rec.body = QByteArray::fromBase64(json::string(r, "body_b64").toLatin1());
        rec.json = json::member(r, "json");
        rec.aborted = json::boolean(r, "aborted");
        rec.dropped = json::boolean(r, "dropped");
        rec.sentBytes = json::integer(r, "sent_bytes");
        // A missing or null time leaves the field at 0, which for endedMs means the answer is not
        // made yet.
        if (const Json &started = json::member(r, "started_ms"); started.is_number())
            rec.startedMs = started.get<double>();
        if (const Json &ended = json::member(r, "ended_ms"); ended.is_number())
            rec.endedMs = ended.get<double>();
        out.append(std::move(rec));
    }
    return out;
}

} // namespace zl::test
