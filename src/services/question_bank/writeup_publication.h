#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/content/zelto_topic.h"
#include "api/pub/runtime/zelto_question_runtime_submit_result.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zl {

class ZeltoPubApi;

// Publishes an accepted, correct WriteUp as a public post of the blog's
// WriteUp topic. The submitted flag is never published: it is masked in the
// WriteUp before the excerpt and the body are built. Widget-free.
class WriteupPublication {
public:
    WriteupPublication() = delete;

    static const QString kMaskedFlag;

    // Whether the submission is published at all.
    static bool shouldPublish(bool autoPublish, const ZeltoQuestionRuntimeSubmitResult &result,
                              const QString &wpMarkdown);
    // None: skipped silently. Otherwise the message for the user, of success
    // or failure; the publication itself never throws.
    static QCoro::Task<std::optional<QString>> _maybeAutoPublishPublicWriteup(bool autoPublish, QString flag,
                                                                            ZeltoQuestion question,
                                                                            ZeltoQuestionRuntimeSubmitResult result,
                                                                            QString wpMarkdown,
                                                                            const Clock &clock = Clock::system());

    static QCoro::Task<QString> _ensureWriteupTopicId(ZeltoPubApi &api);
    static std::optional<QString> findWriteupTopicId(const QList<ZeltoTopic> &topics);
    // `wp` is the trimmed WriteUp with the flag already masked.
    static QString _buildPublicWriteupMarkdown(const QString &flag, const ZeltoQuestion &question,
                                               const ZeltoQuestionRuntimeSubmitResult &result, const QString &wp,
                                               const Clock &clock = Clock::system());
    static QString _buildWriteupExcerpt(const QString &text, int maxLength);
    static QString _buildWriteupPostTitle(const ZeltoQuestion &question);
    // Every occurrence of the trimmed flag, in any case, replaced; a blank flag masks nothing.
    static QString maskFlag(const QString &wp, const QString &flag);
};

} // namespace zl
