#pragma once

// Small helpers shared by the tests of the platform API client.

#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <type_traits>

namespace zl::test {

namespace detail {

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
};

// QCoro::waitFor never returns when the task fails (its helper coroutine
// swallows the exception), so every task is first wrapped into one that
// cannot fail.
template <typename T>
QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out.value.emplace(co_await std::move(task));
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

} // namespace detail

// Runs a task to its end and gives back its failure, if any.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(detail::settle(std::move(task))).error;
}

// Runs a task to its end: its result, or its failure rethrown here (the test
// then fails with that exception instead of waiting forever).
template <typename T>
T run(QCoro::Task<T> task)
{
    auto out = QCoro::waitFor(detail::settle(std::move(task)));
    if (out.error)
        std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out.value);
}

// The text of a StateError, or a marker naming what happened instead.
inline QString stateMessageOf(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("<not a state error: %1>").arg(QString::fromUtf8(e.what()));
    }
    return QStringLiteral("<no failure>");
}

template <typename E>
bool failsWith(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
    }
    return false;
}

inline std::optional<HttpError> httpErrorOf(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

inline QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(json::toQString(it.key()));
    return keys;
}

inline QStringList queryOf(const QList<std::pair<QString, QString>> &pairs)
{
    QStringList out;
    for (const auto &[k, v] : pairs)
        out.push_back(k + QLatin1Char('=') + v);
    return out;
}

// One part of a multipart/form-data body as it was sent.
struct SentPart {
    QString name;
    std::optional<QString> fileName;
    QString contentType;
    QByteArray data;
};

// Splits a recorded multipart body at the boundary of its content type.
inline QList<SentPart> multipartParts(const QString &contentType, const QByteArray &body)
{
    QList<SentPart> parts;
    const int at = contentType.indexOf(QLatin1String("boundary="));
    if (at < 0)
        return parts;
    QByteArray boundary = contentType.mid(at + 9).toUtf8();
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        qsizetype start = pos + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;
        start += 2;   // CRLF after the delimiter
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(start, next - start);
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        SentPart part;
        for (const QByteArray &line : chunk.left(split).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-disposition:")) {
                const auto param = [&](const QByteArray &key) -> std::optional<QString> {
                    const QByteArray needle = "; " + key + "=\"";
                    const qsizetype i = l.indexOf(needle);
                    if (i < 0)
                        return std::nullopt;
                    const qsizetype b = i + needle.size();
                    return QString::fromUtf8(l.mid(b, l.indexOf('"', b) - b));
                };
                part.name = param("name").value_or(QString());
                part.fileName = param("filename");
            } else if (l.toLower().startsWith("content-type:")) {
                part.contentType = QString::fromUtf8(l.mid(13).trimmed());
            }
        }
        part.data = chunk.mid(split + 4);
        parts.push_back(part);
        pos = next + 2;
    }
    return parts;
}

} // namespace zl::test
