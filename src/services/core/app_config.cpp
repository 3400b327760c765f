/*
 * Converts the app settings from and to a JSON object. fromJson() fills gaps from a
 * default-constructed AppConfig and cleans up some values on the way in: the frame mode can come
 * from an older switch, the theme mode is limited to three words and the competition address is
 * trimmed. toJson() writes the fields as they stand, so the two functions must agree on every key.
 */
#include "services/core/app_config.h"

#include "platform/text.h"

namespace zl {

namespace {
const AppConfig kDefaults{};
}

AppConfig AppConfig::fromJson(const Json &o)
{
    AppConfig c;
    c.forceMobileQuestionBank = json::boolean(o, "force_mobile_question_bank", kDefaults.forceMobileQuestionBank);
    c.forceMobileHome = json::boolean(o, "force_mobile_home", kDefaults.forceMobileHome);
    c.disableLoadFailureUseLocal =
        json::boolean(o, "disable_load_failure_use_local", kDefaults.disableLoadFailureUseLocal);
    c.enableErrorLogEntry = json::boolean(o, "enable_error_log_entry", kDefaults.enableErrorLogEntry);
    c.narrowDesktopContent = json::boolean(o, "narrow_desktop_content", kDefaults.narrowDesktopContent);
    // The newer key wins whenever it yields a string, and that string is not checked against known
    // modes. A file with only force_desktop_aspect_16_9 set to true gives "fixed_1920x1080".
    if (auto mode = json::optString(o, "desktop_test_frame_mode")) {
        c.desktopTestFrameMode = *mode;
    } else {
        // Older files only had the 16:9 switch.
        c.desktopTestFrameMode = json::boolean(o, "force_desktop_aspect_16_9", false)
            ? QStringLiteral("fixed_1920x1080")
            : QStringLiteral("off");
    }
    c.defaultLaunchPage = json::string(o, "default_launch_page", kDefaults.defaultLaunchPage);
    // Passes the raw JSON value, because normalizeThemeMode() deals with other types itself.
    c.themeMode = normalizeThemeMode(json::member(o, "theme_mode"));
    c.firstLaunchAuthIntroDone = json::boolean(o, "first_launch_auth_intro_done", kDefaults.firstLaunchAuthIntroDone);
    c.autoPublishPublicWriteup = json::boolean(o, "auto_publish_public_writeup", kDefaults.autoPublishPublicWriteup);
    c.competitionSpecialUrl = trimText(json::string(o, "competition_special_url"));
    c.globalDemoMode = json::boolean(o, "global_demo_mode", kDefaults.globalDemoMode);
    return c;
}

Json AppConfig::toJson() const
{
    // A setting added here but not in fromJson(), or the reverse, is lost over a save and reload.
    // The old 16:9 switch is not written, as desktop_test_frame_mode already carries its result.
    Json o = Json::object();
    o["force_mobile_question_bank"] = forceMobileQuestionBank;
    o["force_mobile_home"] = forceMobileHome;
    o["disable_load_failure_use_local"] = disableLoadFailureUseLocal;
    o["enable_error_log_entry"] = enableErrorLogEntry;
    o["narrow_desktop_content"] = narrowDesktopContent;
    o["desktop_test_frame_mode"] = json::toStd(desktopTestFrameMode);
    o["default_launch_page"] = json::toStd(defaultLaunchPage);
    o["theme_mode"] = json::toStd(themeMode);
    o["first_launch_auth_intro_done"] = firstLaunchAuthIntroDone;
    o["auto_publish_public_writeup"] = autoPublishPublicWriteup;
    o["competition_special_url"] = json::toStd(competitionSpecialUrl);
    o["global_demo_mode"] = globalDemoMode;
    return o;
}

AppConfig AppConfig::copyWith(bool firstLaunchAuthIntroDone) const
{
    AppConfig c = *this;
    // The parameter hides the member of the same name, so the new value has to be set on the copy;
    // all other settings carry over.
    c.firstLaunchAuthIntroDone = firstLaunchAuthIntroDone;
    return c;
}

QString AppConfig::normalizeThemeMode(const Json &value)
{
    // Checked first because get_ref fails on a value that is not a string.
    if (!value.is_string())
        return QStringLiteral("system");
    const QString mode = trimText(json::toQString(value.get_ref<const std::string &>()));
    // The match is exact after trimming: " dark " becomes "dark", while "Dark" falls through to
    // "system".
    if (mode == QLatin1String("light") || mode == QLatin1String("dark") || mode == QLatin1String("system"))
        return mode;
    return QStringLiteral("system");
}

} // namespace zl
