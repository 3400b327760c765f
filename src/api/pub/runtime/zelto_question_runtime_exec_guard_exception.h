#pragma once

#include <QString>

#include <exception>
#include <string>

namespace zl {

// The platform's guard refused a command ("command_denied") or wants it
// confirmed ("command_confirm_required"). Neither a state nor a type error:
// the workspace tells it apart and shows the guard's level and reason.
class ZeltoQuestionRuntimeExecGuardException : public std::exception {
public:
    ZeltoQuestionRuntimeExecGuardException(QString code, QString level, QString reason, QString scope);

    const QString &code() const { return m_code; }
    const QString &level() const { return m_level; }
    const QString &reason() const { return m_reason; }
    const QString &scope() const { return m_scope; }

    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    QString m_level;
    QString m_reason;
    QString m_scope;
    std::string m_what;
};

} // namespace zl
