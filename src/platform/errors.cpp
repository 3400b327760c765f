/*
 * Builds the failure types, sorts a held exception into program fault or not, and words it for
 * display. An exception_ptr is rethrown to recover its object; describeError then picks the text
 * by dynamic type and passes it through redactSecrets. A null pointer is no fault and gives an
 * empty text.
 */
#include "platform/errors.h"

#include "platform/http_client.h"

#include <QRegularExpression>

namespace zl {

StateError::StateError(const QString &message)
    : std::runtime_error(("Bad state: " + message).toStdString()), m_message(message) {}

JsonTypeError::JsonTypeError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

JsonDecodeError::JsonDecodeError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

ProgramError::ProgramError(const QString &message)
    : std::logic_error(message.toStdString()), m_message(message) {}

PlainError::PlainError(const QString &message)
    : std::runtime_error(("Exception: " + message).toStdString()), m_message(message) {}

bool isProgramFault(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so null has to be answered before the try.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const StateError &) {
        return true;
    } catch (const JsonTypeError &) {
        // Derives from std::runtime_error, so the std::logic_error handler below would miss it.
        return true;
    } catch (const ProgramError &) {
        return true;
    } catch (const std::logic_error &) {
        // Takes in standard library faults too, such as std::out_of_range from a container's at().
        return true;
    } catch (...) {
        return false;
    }
}

QString describeError(const std::exception &error)
{
    if (auto *e = dynamic_cast<const StateError *>(&error))
        return redactSecrets(e->displayText());
    if (auto *e = dynamic_cast<const PlainError *>(&error))
        return redactSecrets(e->displayText());
    if (auto *e = dynamic_cast<const HttpError *>(&error))
        return redactSecrets(e->message());
    // toStdString() wrote UTF-8, so Chinese text in what() reads back intact.
    return redactSecrets(QString::fromUtf8(error.what()));
}

QString describeError(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describeError(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString redactSecrets(const QString &text)
{
    static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)[^\\s\"',;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression header(QStringLiteral("(Authorization\\s*[:=]\\s*)(?!Bearer)[^\\s\"',;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The name must start the text or follow ?, &, a space or a quote: "?token=abc&x=1" becomes
    // "?token=<redacted>&x=1", while "mytoken=abc" stays.
    static const QRegularExpression query(QStringLiteral("((?:^|[?&\\s\"'])(?:token|access_token|workspace_skill_token)=)[^&\\s\"'#]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(bearer, QStringLiteral("\\1<redacted>"));
    out.replace(header, QStringLiteral("\\1<redacted>"));
    out.replace(query, QStringLiteral("\\1<redacted>"));
    return out;
}

} // namespace zl
