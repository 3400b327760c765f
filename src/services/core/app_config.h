#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// The user's settings ("config.json"). Build with designated initialisers;
// AppConfig{} holds every default.
struct AppConfig {
    bool forceMobileQuestionBank = false;
    bool forceMobileHome = false;
    // Despite its name: true allows answering failed reads from the packed data.
    bool disableLoadFailureUseLocal = true;
    bool enableErrorLogEntry = false;
    bool narrowDesktopContent = false;
    QString desktopTestFrameMode = QStringLiteral("off");
    QString defaultLaunchPage = QStringLiteral("auto");
    QString themeMode = QStringLiteral("system");
    bool firstLaunchAuthIntroDone = false;
    bool autoPublishPublicWriteup = false;
    QString competitionSpecialUrl{};
    bool globalDemoMode = false;

    // Throws JsonTypeError on a value of the wrong type.
    static AppConfig fromJson(const Json &json);
    Json toJson() const;
    AppConfig copyWith(bool firstLaunchAuthIntroDone) const;

    bool operator==(const AppConfig &) const = default;

private:
    static QString normalizeThemeMode(const Json &value);
};

} // namespace zl
