/*
 * Decides whether a judged submission goes public and, if so, turns its WriteUp into a blog post.
 * The text is trimmed and masked first, and the excerpt and the body are both derived from that
 * masked copy. The topic id is looked up, or the topic created, before the post is sent, since the
 * post names its topic. An exception from that work becomes a message string instead of leaving
 * the coroutine.
 */
#include "services/question_bank/writeup_publication.h"

#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/text.h"
#include "services/core/pub_api_executor.h"
#include "services/question_bank/question_runtime_error_name.h"
#include "services/question_bank/question_submission_flows.h"

#include <QRegularExpression>

namespace zl {

const QString WriteupPublication::kMaskedFlag = QStringLiteral("[Flag 已隐藏]");

namespace {

// Serves as the id of a new topic, as the fallback id and as the value that lowercased ids and
// names are compared with, so it has to stay lowercase.
const QString kTopicId = QStringLiteral("writeup");

} // namespace

bool WriteupPublication::shouldPublish(bool autoPublish, const ZeltoQuestionRuntimeSubmitResult &result,
                                       const QString &wpMarkdown)
{
    if (!autoPublish || !result.accepted)
        return false;
    // Either sign of a correct answer is enough: matched, or a state such as " Correct ", which
    // trimming and lowercasing bring to the compared form.
    if (!result.matched && trimText(result.validationState).toLower() != QLatin1String("correct"))
        return false;
    return !isBlank(wpMarkdown);
}

QCoro::Task<std::optional<QString>>
WriteupPublication::_maybeAutoPublishPublicWriteup(bool autoPublish, QString flag, ZeltoQuestion question,
                                                   ZeltoQuestionRuntimeSubmitResult result, QString wpMarkdown,
                                                   const Clock &clock)
{
    if (!shouldPublish(autoPublish, result, wpMarkdown))
        co_return std::nullopt;
    // Masking has to come before the excerpt, which turns marks into blanks and may cut the text:
    // flag{a_b} would become flag{a b} there and no longer match.
    const QString wp = maskFlag(trimText(wpMarkdown), flag);
    const QString submissionId = trimText(result.submissionId);
    const std::optional<QString> postId =
        submissionId.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("writeup-") + submissionId);
    const QString title = _buildWriteupPostTitle(question);
    const QString excerpt = _buildWriteupExcerpt(wp, 96);
    // The clock is held by reference and last used here, before the first suspension, so it need
    // not outlive the caller's statement.
    const QString body = _buildPublicWriteupMarkdown(flag, question, result, wp, clock);

    PubApiTask<void> publish = [postId, title, excerpt, body](ZeltoPubApi &api) -> QCoro::Task<> {
        auto ensure = _ensureWriteupTopicId(api);
        const QString topicId = co_await std::move(ensure);
        auto submit = api.submitBlogPost(body, excerpt, title, topicId, std::nullopt, std::nullopt, postId);
        co_await std::move(submit);
    };
    try {
        auto pending = PubApiExecutor::runWithOptionalLocalFallback(publish, false);
        co_await std::move(pending);
    } catch (const HttpError &error) {
        co_return QStringLiteral("自动公开 WriteUp 失败：") + apiErrorNameOrStatus(error);
    } catch (...) {
        co_return QStringLiteral("自动公开 WriteUp 失败：") + describeError(std::current_exception());
    }
    co_return QStringLiteral("已自动公开发布到博客 WriteUp 区");
}

QCoro::Task<QString> WriteupPublication::_ensureWriteupTopicId(ZeltoPubApi &api)
{
    auto list = api.listBlogTopics();
    const auto topics = co_await std::move(list);
    if (const auto found = findWriteupTopicId(topics.items))
        co_return *found;
    // Reached only when no listed topic matches. The topic may still appear between the listing
    // and this call: status 409 then leads to a second listing, while other errors go to the
    // caller.
    try {
        auto create = api.createBlogTopic(QStringLiteral("题目解题记录公开区（自动归档）"), QStringLiteral("WriteUp"),
                                          kTopicId);
        const ZeltoTopic created = co_await std::move(create);
        const QString id = trimText(created.id);
        co_return id.isEmpty() ? kTopicId : id;
    } catch (const HttpError &error) {
        // Another publication made it in the meantime.
        if (apiErrorStatus(error) != 409)
            throw;
    }
    // Stands after the handler because co_await is not allowed inside a catch block.
    auto again = api.listBlogTopics();
    const auto topicsAgain = co_await std::move(again);
    co_return findWriteupTopicId(topicsAgain.items).value_or(kTopicId);
}

std::optional<QString> WriteupPublication::findWriteupTopicId(const QList<ZeltoTopic> &topics)
{
    for (const ZeltoTopic &topic : topics) {
        const QString id = trimText(topic.id);
        const QString name = trimText(topic.name).toLower();
        // A topic recognised by name but with a blank id yields kTopicId; otherwise the trimmed id
        // keeps its own case, so " WriteUp " gives "WriteUp".
        if (id.toLower() == kTopicId || name == kTopicId || name == QLatin1String("wp"))
            return id.isEmpty() ? kTopicId : id;
    }
    return std::nullopt;
}

QString WriteupPublication::_buildPublicWriteupMarkdown(const QString &flag, const ZeltoQuestion &question,
                                                        const ZeltoQuestionRuntimeSubmitResult &result,
                                                        const QString &wp, const Clock &clock)
{
    const QString now = clock.now().toLocalTime().toString(Qt::ISODate);
    // The flag is only tested for blankness, to choose between two wordings; its text is not
    // written here.
    const QStringList lines{
        QStringLiteral("# ") + question.title,
        QString(),
        QStringLiteral("> 此文由题库提交自动发布到公开 WriteUp 区。"),
        QString(),
        QStringLiteral("- 题目ID：") + question.id,
        QStringLiteral("- 赛道：") + question.track,
        QStringLiteral("- 难度：") + question.difficulty,
        QStringLiteral("- 分值：") + QString::number(question.points),
        QStringLiteral("- 提交状态：") + QuestionSubmissionFlows::_submissionStateLabel(result.validationState),
        QStringLiteral("- Flag：") + (isBlank(flag) ? QStringLiteral("已隐藏") : QStringLiteral("已隐藏（已提交）")),
        QStringLiteral("- 提交时间：") + QuestionSubmissionFlows::_formatSubmissionTime(now),
        QString(),
        QStringLiteral("---"),
    };
    QString body;
    for (const QString &line : lines)
        body += line + QLatin1Char('\n');
    return body + trimText(wp) + QLatin1Char('\n');
}

QString WriteupPublication::_buildWriteupExcerpt(const QString &text, int maxLength)
{
    static const QRegularExpression marks(QStringLiteral("[`*_#>\\-\\[\\]\\(\\)!]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString plain = text;
    // Marks become blanks first, so that the next step can collapse the gaps they leave: "## Step
    // [1]" ends as "Step 1".
    plain.replace(marks, QStringLiteral(" "));
    plain.replace(spaces, QStringLiteral(" "));
    plain = trimText(plain);
    if (plain.isEmpty())
        return QStringLiteral("题解已提交。");
    if (plain.size() <= maxLength)
        return plain;
    // The dots come on top of maxLength, so a limit of 96 yields up to 99 UTF-16 units. A negative
    // limit counts as 0 and leaves only the dots.
    qsizetype cut = qMax(0, maxLength);
    // Never half of a surrogate pair.
    if (cut > 0 && plain.at(cut - 1).isHighSurrogate())
        --cut;
    return plain.left(cut) + QStringLiteral("...");
}

QString WriteupPublication::_buildWriteupPostTitle(const ZeltoQuestion &question)
{
    return QLatin1Char('[') + question.id + QStringLiteral("] ") + question.title + QStringLiteral(" WriteUp");
}

QString WriteupPublication::maskFlag(const QString &wp, const QString &flag)
{
    const QString needle = trimText(flag);
    // An empty needle would match at every position and scatter the mask through the text.
    if (needle.isEmpty())
        return wp;
    QString masked = wp;
    masked.replace(needle, kMaskedFlag, Qt::CaseInsensitive);
    return masked;
}

} // namespace zl
