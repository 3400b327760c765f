#pragma once

#include <QString>

namespace zl {

// The signed-in user's account as the start-up sequence and the profile page
// fetch it. Every field is a text that is never absent: empty when unknown.
// The avatar address is already absolute when the record is built.
struct ProfileAccountData {
    QString displayName;
    QString username;
    QString role;
    QString email;
    QString avatarUrl;

    bool operator==(const ProfileAccountData &) const = default;
};

} // namespace zl
