#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

#include <exception>

namespace zl {

// Small rules the social pages share.
namespace social {

inline const QString kAuthExpired = QStringLiteral("登录状态失效，请重新登录");
inline const QString kSendFailed = QStringLiteral("发送失败，请稍后重试");
inline constexpr int kInviteReasonMax = 300;

// A social call refused for its token: an answer of 401 or 403.
bool isAuthRefusal(const std::exception_ptr &error);
// The member ids of the members field: split at ",", trimmed, blanks dropped,
// order and repeats kept.
QStringList splitMembers(const QString &text);
// Why an invitation failed: "error", else "message" of a JSON object body,
// else the client's own text, else "邀请失败"; redacted and cut to 300
// characters.
QString inviteFailureReason(const std::exception_ptr &error);
// The failure text after an action's prefix ("添加好友失败: " ...): redacted.
QString failureText(const std::exception_ptr &error);
// The first character of `name` upper-cased (a whole surrogate pair), "?"
// when empty.
QString avatarLetter(const QString &name);

} // namespace social
} // namespace zl
