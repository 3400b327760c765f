#pragma once

#include <QString>
#include <stdexcept>
#include <exception>

namespace zl {

// A failed precondition with a fixed English text; nothing was sent.
// Shown to users as "Bad state: " + message.
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString &message);
    QString message() const { return m_message; }
    QString displayText() const { return QStringLiteral("Bad state: ") + m_message; }

private:
    QString m_message;
};

// A JSON value of the wrong type where a model reads a key.
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Text that is not valid JSON (or not valid UTF-8).
class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A broken precondition of the program (bad argument, out of range, unsupported
// operation). Counts as a programming fault: the executor never falls back on it.
class ProgramError : public std::logic_error {
public:
    explicit ProgramError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A plain failure raised by the system's own code with a Chinese or English text,
// shown as "Exception: " + message (the wording the platform's users know).
class PlainError : public std::runtime_error {
public:
    explicit PlainError(const QString &message);
    QString message() const { return m_message; }
    QString displayText() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};

// True for the program-fault family: state, type and program errors.
bool isProgramFault(const std::exception_ptr &error);

// The text a user sees for a failure, in the form each kind is known by
// ("Bad state: ...", "Exception: ...", the HTTP error's own text ...).
// Never holds a token: texts pass through redactSecrets().
QString describeError(const std::exception_ptr &error);
QString describeError(const std::exception &error);

// Removes bearer tokens, Authorization header values and token= query values.
QString redactSecrets(const QString &text);

} // namespace zl
