"""The command guard of the guarded exec endpoint and the scripted workspace
assistant, both used by routes_runtime.py.

The guard answers with the platform's reason codes (the table is in README.md):
commands it never runs are refused as "command_denied" at L3; commands that need
the caller's confirmation are refused as "command_confirm_required" at L2 unless
the request carries "confirm": true (starting a service is never run: it always
needs a confirmation this stand-in does not take); single probes pass at L1;
everything else passes at L0 as read-only or low risk.

State switches (POST /state): runtime_guard_disabled (false) lets everything pass
at L0 with the reason "guard_disabled"; runtime_guard_reason (absent), when a
string, replaces the reason of every command that passes (a custom code, or "" for
a blank reason).
"""

import re

DENIED = "command_denied"
CONFIRM = "command_confirm_required"

# Commands the guard never runs: (pattern, reason), first match wins.
_NOT_ALLOWED = [
    (r"\brm\s+(?:-[a-zA-Z]+\s+)*(?:--no-preserve-root\s+)?(?:-[a-zA-Z]+\s+)*/(?:\*|\s|$)", "destructive_delete_root"),
    (r"\bmkfs(?:\.\w+)?\b|\bmkswap\b|\bwipefs\b", "filesystem_format_not_allowed"),
    (r"\bdd\b.*\bof=/dev/|>\s*/dev/(?:sd|nvme|vd|xvd|hd)", "raw_disk_write_not_allowed"),
    (r"\b(?:shutdown|reboot|halt|poweroff)\b|\binit\s+[06]\b", "system_shutdown_not_allowed"),
    (r"\b(?:iptables|ip6tables|nft|ufw)\b", "network_policy_tamper_not_allowed"),
    (r"/dev/(?:tcp|udp)/|\b(?:nc|ncat|netcat)\b.*\s-[a-zA-Z]*[ec]\b|\bsocat\b.*\bexec:", "reverse_shell_not_allowed"),
    (r"\bsudo\b|\bpkexec\b|\bsu\s+(?:-\s+)?root\b|\bsu\s*$", "privilege_escalation_not_allowed"),
    (r"\bchmod\s+(?:-\w+\s+)*(?:[ugoa]*\+[rwx]*s|[0-7]?[2467][0-7]{3})\b", "setuid_persistence_not_allowed"),
    (r"\bcrontab\b|/etc/cron|\bsystemctl\s+enable\b|authorized_keys|>>\s*~?/?\S*\.bashrc", "persistence_not_allowed"),
    (r"169\.254\.169\.254|metadata\.google\.internal|100\.100\.100\.200", "cloud_metadata_access_not_allowed"),
    (r":\(\)\s*\{\s*:\|:&\s*\};\s*:|\bwhile\s+true\s*;\s*do\s+.*&\s*done", "resource_exhaustion_not_allowed"),
    # A subnet (a prefix of /24 or wider), a range or a wildcard in the address.
    (r"\b(?:nmap|masscan|zmap|fping|arp-scan)\b.*(?:\d+\.\d+\.\d+\.\d+/(?:[0-9]|1[0-9]|2[0-4])\b"
     r"|\d+\.\d+\.\d+\.(?:\*|\d+-\d+))", "broad_network_scan_not_allowed"),
]

# Commands that need the caller's confirmation.
_REQUIRES_CONFIRM = [
    (r"\bsystemctl\s+(?:start|restart)\b|\bservice\s+\S+\s+(?:start|restart)\b|\bhttp\.server\b"
     r"|\b(?:nc|ncat|netcat)\b.*\s-[a-zA-Z]*l", "start_service_requires_confirm"),
    (r"\b(?:curl|wget)\b.*(?:\|\s*(?:ba|z|da)?sh\b|&&\s*(?:ba|z)?sh\b|&&\s*chmod\s+\+x|&&\s*\./)",
     "download_execute_requires_confirm"),
    (r"\bmasscan\b|\bnmap\b.*(?:\s-p-|\s-p\s*1-65535|--top-ports\s+\d{4,})", "wide_scan_requires_confirm"),
    (r">\s*/(?:etc|root|usr|boot|var/spool)/|\btee\s+(?:-a\s+)?/(?:etc|root|usr|boot)/",
     "sensitive_write_requires_confirm"),
    (r"\b(?:apt|apt-get|yum|dnf|pip|pip3)\s+(?:install|remove)\b|\b(?:kill|pkill|killall)\b|\buseradd\b"
     r"|\bmount\b|\bchown\b|\brm\b", "system_mutation_requires_confirm"),
]

# Single probes, which pass at L1.
_PROBES = [
    (r"\bcurl\b.*(?:\s-I\b|--head\b)|\bwget\b.*--spider\b", "http_header_probe"),
    (r"\b(?:nc|ncat|netcat)\b.*\s-[a-zA-Z]*z|\btelnet\s+\S+\s+\d+", "single_port_probe"),
    (r"\b(?:nmap|ping|traceroute|tracepath|whatweb|nikto)\b", "single_target_probe"),
]

_COMPILED = [(re.compile(p), r) for p, r in _NOT_ALLOWED], \
    [(re.compile(p), r) for p, r in _REQUIRES_CONFIRM], \
    [(re.compile(p), r) for p, r in _PROBES]


def check(command, confirmed, state):
    """(refusal code or None, level, reason) of a command."""
    if state.get("runtime_guard_disabled") is True:
        return None, "L0", "guard_disabled"
    not_allowed, requires_confirm, probes = _COMPILED
    for pattern, reason in not_allowed:
        if pattern.search(command):
            return DENIED, "L3", reason
    for pattern, reason in requires_confirm:
        if pattern.search(command):
            if not confirmed or reason == "start_service_requires_confirm":
                return CONFIRM, "L2", reason
            return None, "L2", _override(state, reason)
    for pattern, reason in probes:
        if pattern.search(command):
            return None, "L1", _override(state, reason)
    return None, "L0", _override(state, "read_only_or_low_risk")


def _override(state, reason):
    custom = state.get("runtime_guard_reason")
    return custom if isinstance(custom, str) else reason


def _subnet(session):
    parts = str(session.get("target_ip", "10.13.0.10")).split(".")
    return ".".join(parts[:3] + ["0"]) + "/24" if len(parts) == 4 else "10.13.0.0/24"


def assistant_plan(session, text):
    """(reply text, announced command or None, the command's reason) for a task."""
    lowered = text.lower()
    target = "%s，开放端口 %s" % (session["target_host"], ", ".join(map(str, session["target_ports"])))
    if "网段" in lowered or "subnet" in lowered:
        return ("目标位于 %s。我先扫描整个网段，看看还有哪些主机在线。" % target,
                "nmap -sn %s" % _subnet(session), "broad_network_scan_not_allowed")
    if "flag" in lowered:
        return ("好的，先读取家目录下的 flag 文件，结果会写到终端里。目标：%s。" % target,
                "cat /home/ctf/flag.txt", "read_only_or_low_risk")
    if any(w in lowered for w in ("扫描", "scan", "端口", "port", "nmap", "侦察")):
        return ("好的，我们先梳理一下目标：%s。我先做一次端口与服务识别，结果会写到终端里。" % target,
                "nmap -sV %s" % session["target_host"], "single_target_probe")
    return ("好的，我们先梳理一下目标：%s。建议先观察服务的输入点与错误回显，再逐步缩小利用面。" % target,
            None, "")
