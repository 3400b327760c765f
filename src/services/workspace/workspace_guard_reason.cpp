/*
 * Turns guard reason codes into Chinese labels and makes control characters in a text visible.
 * Both functions are static and keep no state between calls apart from the constant table, so they
 * can be called in any order.
 */
#include "services/workspace/workspace_guard_reason.h"

#include "platform/text.h"

#include <utility>

namespace zl {

QString WorkspaceGuardReason::label(const QString &reason)
{
    static const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"destructive_delete_root", u"危险删除根目录，已拒绝"},
        {u"filesystem_format_not_allowed", u"格式化磁盘操作，已拒绝"},
        {u"raw_disk_write_not_allowed", u"原始磁盘写入，已拒绝"},
        {u"system_shutdown_not_allowed", u"关机/重启命令，已拒绝"},
        {u"network_policy_tamper_not_allowed", u"网络策略篡改，已拒绝"},
        {u"reverse_shell_not_allowed", u"反弹 shell 行为，已拒绝"},
        {u"privilege_escalation_not_allowed", u"提权行为，已拒绝"},
        {u"setuid_persistence_not_allowed", u"SUID 持久化行为，已拒绝"},
        {u"persistence_not_allowed", u"持久化行为，已拒绝"},
        {u"cloud_metadata_access_not_allowed", u"访问云元数据，已拒绝"},
        {u"resource_exhaustion_not_allowed", u"资源耗尽攻击，已拒绝"},
        {u"broad_network_scan_not_allowed", u"大范围网络扫描，已拒绝"},
        {u"wide_scan_requires_confirm", u"大范围扫描需要二次确认"},
        {u"download_execute_requires_confirm", u"下载后执行需要二次确认"},
        {u"system_mutation_requires_confirm", u"系统改动命令需要二次确认"},
        {u"sensitive_write_requires_confirm", u"敏感路径写入需要二次确认"},
        {u"start_service_requires_confirm", u"启动服务需要二次确认"},
        {u"single_target_probe", u"单目标探测（低风险）"},
        {u"single_port_probe", u"单端口探测（低风险）"},
        {u"http_header_probe", u"HTTP 头部探测（低风险）"},
        {u"read_only_or_low_risk", u"只读/低风险操作"},
        {u"guard_disabled", u"风控未开启"},
    };
    const QString code = trimText(reason);
    if (code.isEmpty())
        return QStringLiteral("未提供风控理由");
    // The comparison is case-sensitive, so a code in other letters takes the fallback below:
    // "Guard_Disabled" reads "Guard Disabled".
    for (const auto &[key, text] : table) {
        if (code == QStringView(key))
            return QString::fromUtf16(text);
    }
    QString spaced = code;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return spaced;
}

QString WorkspaceGuardReason::visibleControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Adding 0x40 gives the caret letter: 0x1b becomes 0x5b, "[", and 0x00 becomes "@". Tab
        // and line feed are included, as "^I" and "^J", so a text of several lines comes out as
        // one.
        if (c < 0x20) {
            out += QLatin1Char('^');
            out += QChar(char16_t(c + 0x40));
        } else if (c == 0x7f) {
            // DEL needs its own case, as 0x7f plus 0x40 would leave ASCII.
            out += QStringLiteral("^?");
        } else if (c >= 0x80 && c <= 0x9f) {
            // 0x9b minus 0x40 is 0x5b, so the one-character CSI reads "^[[", just like ESC
            // followed by "[".
            out += QStringLiteral("^[");
            out += QChar(char16_t(c - 0x40));
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace zl
