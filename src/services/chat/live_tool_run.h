#pragma once

#include <QString>

#include <optional>

namespace zl {

// One command the assistant ran while replying.
struct LiveToolRun {
    QString command;
    QString status;                 // "running", "done", "failed" or a word the server sent
    QString output;
    QString log;
    std::optional<bool> success;    // none while the outcome is not reported

    LiveToolRun copyWith(std::optional<QString> status = {}, std::optional<QString> output = {},
                         std::optional<QString> log = {}, std::optional<std::optional<bool>> success = {}) const;

    bool operator==(const LiveToolRun &) const = default;
};

} // namespace zl
