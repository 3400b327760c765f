#pragma once


// Pieces shared by the fuzz targets: an application object, a private
// per-user folder, bounded runs of tasks and a reader of the input's bytes.

#include "platform/errors.h"
#include "platform/json.h"
#include "wait_for.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace zl::fuzz {

// Event loops and timers need an application object; it lives for the run.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "zldk-fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// A broken expectation: printed, then abort() so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", what, detail.constData());
    std::abort();
}

#define ZLDK_FUZZ_CHECK(cond, detail)                                                              \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::zl::fuzz::fail(#cond, (detail));                                                     \
    } while (0)

// Runs a task to its end. A task still running after 10 s counts as a hang:
// waitFor throws, the exception leaves the target, and libFuzzer reports it.
template<typename T>
T settle(QCoro::Task<T> task)
{
    return zl::test::waitFor(std::move(task), 10000);
}

// True for the failures a strict JSON reader may give for bad input.
inline bool isJsonFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const JsonTypeError &) {
        return true;
    } catch (const JsonDecodeError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// A private per-user folder (ZLDK_DATA_DIR), key folder (ZLDK_KEY_DIR) and home
// (HOME, USERPROFILE: the older location of the files) for the whole run, so
// that no input ever reaches the real ones.
class FuzzDataDir {
public:
    static FuzzDataDir &instance()
    {
        static FuzzDataDir dir;
        return dir;
    }

    QString dataDir() const { return m_root.filePath(QStringLiteral("data")); }
    QString keyDir() const { return m_root.filePath(QStringLiteral("keys")); }
    QString homeDir() const { return m_root.filePath(QStringLiteral("home")); }
    QString dataFile(const QString &name) const { return dataDir() + QLatin1Char('/') + name; }
    QString legacyFile(const QString &name) const
    {
        return homeDir() + QStringLiteral("/.config/zldk/") + name;
    }

    // Empties the data folder and the older location; the key stays.
    void reset() const
    {
        QDir(dataDir()).removeRecursively();
        QDir(homeDir()).removeRecursively();
        QDir().mkpath(dataDir());
        QDir().mkpath(homeDir() + QStringLiteral("/.config/zldk"));
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            fail("cannot write the input file", path.toUtf8());
    }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The fixed sealing key of the corpus (32 bytes of 0x5a), so that seeds can
    // hold tokens this run can unseal.
    void installFixedKey() const
    {
        QDir().mkpath(keyDir());
        QFile::setPermissions(keyDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString key = keyDir() + QStringLiteral("/token.key");
        write(key, QByteArray(32, '\x5a'));
        QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
    }

private:
    FuzzDataDir()
    {
        if (!m_root.isValid())
            fail("no temporary folder");
        reset();
        qputenv("ZLDK_DATA_DIR", dataDir().toLocal8Bit());
        qputenv("ZLDK_KEY_DIR", keyDir().toLocal8Bit());
        qputenv("HOME", homeDir().toLocal8Bit());
        qputenv("USERPROFILE", homeDir().toLocal8Bit());
    }

    QTemporaryDir m_root;
};

// Takes bytes off the front of the input: selectors and cut points first,
// the payload last.
class InputReader {
public:
    InputReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    QByteArray rest()
    {
        const QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(m_size - m_pos));
        m_pos = m_size;
        return out;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The payload as text: UTF-8 when `mode` is even, else raw UTF-16 units
// (lone surrogates included).
inline QString textOf(uint8_t mode, const QByteArray &payload)
{
    if (!(mode & 1))
        return QString::fromUtf8(payload);
    std::vector<char16_t> units(size_t(payload.size()) / 2);
    if (!units.empty())
        std::memcpy(units.data(), payload.constData(), units.size() * 2);
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

// `stream` cut into pieces of the given lengths (each clamped to what is
// left), the rest as the last piece.
inline QList<QByteArrayView> cutPieces(const QByteArray &stream, const QList<int> &lengths)
{
    QList<QByteArrayView> pieces;
    qsizetype at = 0;
    for (int length : lengths) {
        const qsizetype n = qMin<qsizetype>(length, stream.size() - at);
        pieces.push_back(QByteArrayView(stream).sliced(at, n));
        at += n;
    }
    pieces.push_back(QByteArrayView(stream).sliced(at));
    return pieces;
}

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace zl::fuzz
