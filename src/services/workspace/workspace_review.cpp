#include "services/workspace/workspace_review.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zl {

const QString WorkspaceReview::kLocalSummary = QStringLiteral("已完成本地评定（可在后端上线后自动切远程）。");
const QString WorkspaceReview::kStrictSummary = QStringLiteral("已触发高分重评：按更严格参考依据进行复核。");

namespace {

const QString kWp = QStringLiteral("wp");
const QString kCmd = QStringLiteral("cmd");

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words) {
        if (text.contains(QString::fromUtf16(word)))
            return true;
    }
    return false;
}

bool isPresent(const Json &map, const char *key)
{
    return map.is_object() && !json::member(map, key).is_null();
}

const Json *firstPresent(const Json &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (isPresent(map, key))
            return &json::member(map, key);
    }
    return nullptr;
}

double meanScore(const QList<WorkspaceReviewedLine> &lines, const QString &scope, int *count)
{
    double sum = 0;
    int n = 0;
    for (const WorkspaceReviewedLine &line : lines) {
        if (line.scope != scope)
            continue;
        sum += WorkspaceReview::labelScore(line.label);
        ++n;
    }
    *count = n;
    return n == 0 ? 0.0 : sum / n;
}

} // namespace

QStringList WorkspaceReview::_collectWpAuditLines(const QString &wpText)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString &raw : wpText.split(breaks)) {
        const QString line = trimText(raw);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QString WorkspaceReview::_buildReferenceBasis() const
{
    QStringList tags;
    for (const QString &tag : m_question.tags) {
        if (!isBlank(tag))
            tags << tag;
    }
    QStringList steps;
    for (const QString &step : m_question.steps) {
        if (steps.size() == 4)
            break;
        if (!isBlank(step))
            steps << trimText(step);
    }
    return QStringLiteral("题目=") + m_question.title + QStringLiteral("; 赛道=") + m_question.track
        + QStringLiteral("; 难度=") + m_question.difficulty + QStringLiteral("; Flag格式=") + m_question.flagFormat
        + QStringLiteral("; 标签=") + tags.join(QStringLiteral(", ")) + QStringLiteral("; 参考步骤=")
        + steps.join(QStringLiteral(" | "));
}

QStringList WorkspaceReview::_extractReferenceKeywords(const QString &basis) const
{
    static const QRegularExpression word(QStringLiteral("[a-z0-9_]{3,}"));
    const QString text = (basis + QLatin1Char(' ') + m_question.title + QLatin1Char(' ') + m_question.track
                          + QLatin1Char(' ') + m_question.tags.join(QLatin1Char(' ')) + QLatin1Char(' ')
                          + m_question.steps.join(QLatin1Char(' ')))
                             .toLower();
    QStringList keywords;
    const auto add = [&keywords](const QString &keyword) {
        if (!keyword.isEmpty() && !keywords.contains(keyword))
            keywords << keyword;
    };
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString match = it.next().captured();
        if (match != QLatin1String("http") && match != QLatin1String("https") && match != QLatin1String("flag"))
            add(match);
    }
    for (const QString &tag : m_question.tags)
        add(trimText(tag).toLower());
    add(trimText(m_question.track).toLower());
    return keywords;
}

int WorkspaceReview::_countKeywordHits(const QString &text, const QStringList &keywords)
{
    if (keywords.isEmpty())
        return 0;
    const QString lower = text.toLower();
    int hits = 0;
    for (const QString &keyword : keywords) {
        if (!keyword.isEmpty() && lower.contains(keyword) && ++hits == 5)
            break;
    }
    return hits;
}

QString WorkspaceReview::_normalizeForDuplicate(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return trimText(text.toLower().replace(spaces, QStringLiteral(" ")));
}

WorkspaceReviewLabel WorkspaceReview::_labelLine(const QString &line, const QStringList &keywords,
                                                 const QString &scope, QSet<QString> &seen, bool strict)
{
    const QString t = trimText(line);
    const QString normalized = _normalizeForDuplicate(line);
    if (normalized.isEmpty())
        return WorkspaceReviewLabel::irrelevant;
    if (seen.contains(normalized))
        return WorkspaceReviewLabel::duplicate;
    seen.insert(normalized);
    const int hits = _countKeywordHits(line, keywords);
    const bool wp = scope == kWp;

    if (containsAny(normalized, {u"??", u"？", u"maybe", u"不确定", u"疑惑", u"不知道", u"不懂"}))
        return WorkspaceReviewLabel::confused;
    if (containsAny(normalized, {u"失败", u"failed", u"error", u"报错", u"卡住", u"不会", u"没思路", u"需要学习"}))
        return WorkspaceReviewLabel::needLearning;
    const bool strong = wp ? containsAny(normalized, {u"漏洞", u"利用", u"提权", u"payload", u"拿到flag", u"复现",
                                                      u"证据", u"结论", u"绕过"})
                           : containsAny(normalized, {u"nmap", u"sqlmap", u"ffuf", u"gobuster", u"hydra", u"john",
                                                      u"hashcat", u"python", u"curl", u"wget", u"grep", u"find",
                                                      u"strings", u"nc", u"netcat", u"bash", u"awk", u"sed",
                                                      u"base64", u"xxd"});
    if (strong)
        return strict && wp && hits == 0 ? WorkspaceReviewLabel::fair : WorkspaceReviewLabel::excellent;
    static const QStringList idle{QStringLiteral("clear"), QStringLiteral("pwd"),  QStringLiteral("history"),
                                  QStringLiteral("date"),  QStringLiteral("help"), QStringLiteral("exit")};
    if (!wp && hits == 0 && idle.contains(normalized))
        return WorkspaceReviewLabel::irrelevant;
    if (strict && hits == 0 && t.size() <= 4)
        return WorkspaceReviewLabel::irrelevant;
    if (strict && hits == 0 && wp && t.size() < 10)
        return WorkspaceReviewLabel::needLearning;
    if (hits >= 2)
        return WorkspaceReviewLabel::excellent;
    if (hits == 1 || t.size() > 5)
        return WorkspaceReviewLabel::fair;
    return WorkspaceReviewLabel::irrelevant;
}

WorkspaceReviewResult WorkspaceReview::_evaluateWorkspaceLocal(const QStringList &commands, const QString &basis,
                                                               bool strict, const QStringList &wpLines) const
{
    const QStringList keywords = _extractReferenceKeywords(basis);
    QSet<QString> seen;
    WorkspaceReviewResult result;
    result.basis = basis;
    for (int i = 0; i < wpLines.size(); ++i)
        result.lines.push_back({kWp, i + 1, _labelLine(wpLines[i], keywords, kWp, seen, strict),
                                QStringLiteral("题目标题/标签/步骤相关性")});
    for (int i = 0; i < commands.size(); ++i)
        result.lines.push_back({kCmd, i + 1, _labelLine(commands[i], keywords, kCmd, seen, strict),
                                QStringLiteral("命令与题型关键词相关性")});

    int wpCount = 0;
    int cmdCount = 0;
    const double wp = meanScore(result.lines, kWp, &wpCount);
    const double cmd = meanScore(result.lines, kCmd, &cmdCount);
    double score = 0;
    if (wpCount > 0 && cmdCount > 0)
        score = (wp * 0.58 + cmd * 0.42) * 100;
    else if (cmdCount > 0)
        score = cmd * 100;
    else if (wpCount > 0)
        score = wp * 100;

    if (strict) {
        const int n = std::max<int>(1, int(result.lines.size()));
        int duplicates = 0, irrelevant = 0, unsure = 0, meaningful = 0;
        for (const WorkspaceReviewedLine &line : result.lines) {
            switch (line.label) {
            case WorkspaceReviewLabel::duplicate:
                ++duplicates;
                break;
            case WorkspaceReviewLabel::irrelevant:
                ++irrelevant;
                break;
            case WorkspaceReviewLabel::confused:
            case WorkspaceReviewLabel::needLearning:
                ++unsure;
                ++meaningful;
                break;
            default:
                ++meaningful;
                break;
            }
        }
        if (duplicates > 0.25 * n)
            score -= 8;
        if (irrelevant > 0.2 * n)
            score -= 8;
        if (unsure > 0.2 * n)
            score -= 10;
        if (meaningful < 4)
            score -= 6;
        if (cmdCount < 2)
            score -= 4;
        result.summary = kStrictSummary;
    }
    result.score = std::clamp(score, 0.0, 100.0);
    result.remoteUsed = false;
    result.rechecked = strict;
    return result;
}

std::optional<WorkspaceReviewResult> WorkspaceReview::_parseRemoteReviewResult(const Json &answer,
                                                                               const QStringList &commands,
                                                                               const QString &basis, bool strict,
                                                                               const QStringList &wpLines) const
{
    const Json data = _asMapValue(json::member(answer, "data"));
    const Json &source = data.empty() ? answer : data;
    const std::optional<double> score = _pickDouble(source);
    if (!score)
        return std::nullopt;
    const QString summary = _pickString(source, {"summary", "comment", "message"});

    QList<WorkspaceReviewedLine> lines;
    if (const Json *value = firstPresent(source, {"line_reviews", "line_review", "line_assessments", "assessments"}))
        lines << _parseRemoteLines(*value, kWp);
    if (const Json *value = firstPresent(source, {"wp_line_reviews", "wp_reviews"}))
        lines << _parseRemoteLines(*value, kWp);
    if (const Json *value = firstPresent(source, {"command_line_reviews", "command_reviews"}))
        lines << _parseRemoteLines(*value, kCmd);

    if (lines.isEmpty()) {
        WorkspaceReviewResult local = _evaluateWorkspaceLocal(commands, basis, strict, wpLines);
        // As it came: a score above 100 still asks for the recheck.
        local.score = *score;
        local.summary = summary.isEmpty() ? QStringLiteral("远程评定成功（行级结果由本地补全）。") : summary;
        local.remoteUsed = true;
        local.rechecked = strict;
        return local;
    }
    WorkspaceReviewResult result;
    result.score = std::clamp(*score, 0.0, 100.0);
    result.summary = summary.isEmpty() ? QStringLiteral("远程评定完成。") : summary;
    result.basis = basis;
    result.lines = lines;
    result.remoteUsed = true;
    result.rechecked = strict;
    return result;
}

QList<WorkspaceReviewedLine> WorkspaceReview::_parseRemoteLines(const Json &value, const QString &defaultScope)
{
    QList<WorkspaceReviewedLine> lines;
    if (!value.is_array())
        return lines;
    int position = 0;
    for (const Json &element : value) {
        ++position;
        if (!element.is_object() || element.empty())
            continue;
        WorkspaceReviewedLine line;
        qint64 number = 0;
        for (const char *key : {"line_number", "line_no", "line", "index"}) {
            const Json &v = json::member(element, key);
            if (v.is_null())
                continue;
            if (!v.is_number())
                throw JsonTypeError(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
            const double d = v.get<double>();
            number = v.is_number_float() ? (std::isfinite(d) ? qint64(d) : 0) : v.get<qint64>();
            break;
        }
        line.lineNumber = number > 0 ? int(std::min<qint64>(number, INT_MAX)) : position;

        line.scope = defaultScope;
        for (const char *key : {"scope", "source", "kind"}) {
            const Json &v = json::member(element, key);
            if (v.is_null())
                continue;
            const QString text = trimText(json::textForm(v)).toLower();
            if (text.isEmpty())
                continue;
            line.scope = text.startsWith(kCmd) || text.contains(QLatin1String("command")) ? kCmd : kWp;
            break;
        }
        line.label = _parseReviewLabel(_pickString(element, {"label", "tag", "grade", "state"}));
        line.reason = _pickString(element, {"reference", "reason", "basis", "hint"});
        if (line.reason.isEmpty())
            line.reason = QStringLiteral("题目参考规则");
        lines.push_back(line);
    }
    return lines;
}

WorkspaceReviewLabel WorkspaceReview::_parseReviewLabel(const QString &text)
{
    const QString t = trimText(text).toLower();
    if (t.isEmpty())
        return WorkspaceReviewLabel::fair;
    if (containsAny(t, {u"???", u"学习", u"learn"}))
        return WorkspaceReviewLabel::needLearning;
    if (containsAny(t, {u"?!", u"疑惑", u"confus"}))
        return WorkspaceReviewLabel::confused;
    if (t == QLatin1String("-") || containsAny(t, {u"重复", u"duplicate"}))
        return WorkspaceReviewLabel::duplicate;
    if (t == QLatin1String("x") || containsAny(t, {u"无关", u"irrelevant"}))
        return WorkspaceReviewLabel::irrelevant;
    if (t == QLatin1String("!") || containsAny(t, {u"极佳", u"excellent"}))
        return WorkspaceReviewLabel::excellent;
    return WorkspaceReviewLabel::fair;
}

QString WorkspaceReview::_pickString(const Json &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (!isPresent(map, key))
            continue;
        const QString text = trimText(json::textForm(json::member(map, key)));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

std::optional<double> WorkspaceReview::_pickDouble(const Json &map)
{
    for (const char *key : {"final_score", "score", "total_score", "overall_score"}) {
        const Json &v = json::member(map, key);
        double value = 0;
        if (v.is_number()) {
            value = v.get<double>();
        } else if (v.is_string()) {
            bool ok = false;
            value = trimText(json::toQString(v.get<std::string>())).toDouble(&ok);
            if (!ok)
                continue;
        } else {
            continue;
        }
        // "NaN", "inf" and overflowing numbers are no score.
        if (std::isfinite(value))
            return value;
    }
    return std::nullopt;
}

Json WorkspaceReview::_asMapValue(const Json &value)
{
    return value.is_object() ? value : Json::object();
}

QString WorkspaceReview::labelText(WorkspaceReviewLabel label)
{
    switch (label) {
    case WorkspaceReviewLabel::confused:
        return QStringLiteral("疑惑");
    case WorkspaceReviewLabel::fair:
        return QStringLiteral("尚可");
    case WorkspaceReviewLabel::excellent:
        return QStringLiteral("思路极佳");
    case WorkspaceReviewLabel::needLearning:
        return QStringLiteral("我还需学习");
    case WorkspaceReviewLabel::duplicate:
        return QStringLiteral("重复");
    case WorkspaceReviewLabel::irrelevant:
        return QStringLiteral("无关");
    }
    return {};
}

QString WorkspaceReview::labelSymbol(WorkspaceReviewLabel label)
{
    switch (label) {
    case WorkspaceReviewLabel::confused:
        return QStringLiteral("(?!)");
    case WorkspaceReviewLabel::fair:
        return QStringLiteral("(...)");
    case WorkspaceReviewLabel::excellent:
        return QStringLiteral("(!)");
    case WorkspaceReviewLabel::needLearning:
        return QStringLiteral("(???)");
    case WorkspaceReviewLabel::duplicate:
        return QStringLiteral("(-)");
    case WorkspaceReviewLabel::irrelevant:
        return QStringLiteral("(x)");
    }
    return {};
}

double WorkspaceReview::labelScore(WorkspaceReviewLabel label)
{
    switch (label) {
    case WorkspaceReviewLabel::confused:
        return 0.34;
    case WorkspaceReviewLabel::fair:
        return 0.68;
    case WorkspaceReviewLabel::excellent:
        return 1.0;
    case WorkspaceReviewLabel::needLearning:
        return 0.2;
    case WorkspaceReviewLabel::duplicate:
        return 0.1;
    case WorkspaceReviewLabel::irrelevant:
        return 0;
    }
    return 0;
}

} // namespace zl
