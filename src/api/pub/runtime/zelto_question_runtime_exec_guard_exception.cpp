/*
 * Carries a guard refusal as four texts and renders them once, at construction, into the string
 * behind what().
 */
#include "api/pub/runtime/zelto_question_runtime_exec_guard_exception.h"

namespace zl {

// m_what is declared last, so the members toString() reads are already filled when it is
// initialised.
ZeltoQuestionRuntimeExecGuardException::ZeltoQuestionRuntimeExecGuardException(QString code, QString level,
                                                                               QString reason, QString scope)
    : m_code(std::move(code)), m_level(std::move(level)), m_reason(std::move(reason)), m_scope(std::move(scope)),
      m_what(toString().toStdString())
{
}

QString ZeltoQuestionRuntimeExecGuardException::toString() const
{
    return QStringLiteral("ZeltoQuestionRuntimeExecGuardException(code=") + m_code + QStringLiteral(", level=")
        + m_level + QStringLiteral(", reason=") + m_reason + QStringLiteral(", scope=") + m_scope
        + QStringLiteral(")");
}

} // namespace zl
