/*
 * Holds the editable texts of an existing post, loads the topics for its selector and sends the
 * edited post. start() fetches the topics in the background, while the texts can already be
 * edited. _save() checks and copies the texts, submits them under the post's id, then either
 * closes the page with true or reports the error and allows another try. Both coroutines check a
 * QPointer after their wait, because the page may be gone.
 */
#include "services/community/blog_editor_page_state.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/core/pub_api_executor.h"

#include <QPointer>

namespace zl {

namespace {

// Turns blank input into no value, so "  " gives none and " a " gives "a".
std::optional<QString> noneWhenEmpty(const QString &text)
{
    const QString trimmed = trimText(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// The texts are copied out before the post is moved into m_article. That holds because they are
// declared ahead of m_article in the class; moving it first would leave them reading a moved-from
// post.
BlogEditorPageState::BlogEditorPageState(ZeltoArticle article, bool allowLocalFallback, bool narrowDesktopContent,
                                         QObject *parent)
    : QObject(parent)
    , title(article.title)
    , excerpt(article.excerpt)
    , topicId(article.topicId)
    , coverImage(article.coverImage)
    , link(article.link)
    , contentMd(article.contentMd)
    , m_article(std::move(article))
    , m_allowLocalFallback(allowLocalFallback)
    , m_narrowDesktopContent(narrowDesktopContent)
{
}

void BlogEditorPageState::notify(const QString &text) const
{
    if (m_notice)
        m_notice(text);
}

void BlogEditorPageState::setPreview(bool preview)
{
    if (preview == _preview)
        return;
    _preview = preview;
    emit changed();
}

QString BlogEditorPageState::topicLabel() const
{
    return _loadingTopics ? QStringLiteral("分类 (加载中...)") : QStringLiteral("分类 *");
}

std::optional<QString> BlogEditorPageState::topicValue() const
{
    return noneWhenEmpty(topicId);
}

QString BlogEditorPageState::topicEntryText(const ZeltoTopic &topic)
{
    return topic.name + QStringLiteral(" (") + topic.id + QStringLiteral(")");
}

void BlogEditorPageState::chooseTopic(const QString &id)
{
    topicId = trimText(id);
    emit changed();
}

void BlogEditorPageState::start()
{
    runDetached(_loadTopics(), QStringLiteral("BlogEditor.topics"));
}

QCoro::Task<> BlogEditorPageState::_loadTopics()
{
    QPointer<BlogEditorPageState> self(this);
    std::optional<QList<ZeltoTopic>> items;
    try {
        PubApiTask<ZeltoPubList<ZeltoTopic>> read = [](ZeltoPubApi &api) { return api.listBlogTopics(); };
        QCoro::Task<ZeltoPubList<ZeltoTopic>> pending =
            PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback);
        ZeltoPubList<ZeltoTopic> answer = co_await std::move(pending);
        items = std::move(answer.items);
    } catch (...) {
    }
    if (!self)
        co_return;
    // On failure the topic list stays as it was, but loading still ends, so the label does not
    // stay on its loading text.
    if (items)
        _topics = std::move(*items);
    _loadingTopics = false;
    emit changed();
}

QCoro::Task<> BlogEditorPageState::_save()
{
    if (_saving)
        co_return;
    // The texts are copied before the wait, so typing during a save does not change what is sent.
    const QString takenTitle = trimText(title);
    const QString takenExcerpt = trimText(excerpt);
    const QString takenTopic = trimText(topicId);
    const QString content = contentMd;
    // The body is trimmed just for this test and is sent as typed, because leading spaces can
    // carry meaning in Markdown. A body of blank lines is refused.
    if (takenTitle.isEmpty() || takenExcerpt.isEmpty() || takenTopic.isEmpty() || trimText(content).isEmpty()) {
        notify(QStringLiteral("标题/摘要/分类/正文不能为空"));
        co_return;
    }
    QPointer<BlogEditorPageState> self(this);
    _saving = true;
    emit changed();
    // Cover and link are optional: a blank field is sent as no value, not as an empty text.
    const std::optional<QString> cover = noneWhenEmpty(coverImage);
    const std::optional<QString> jump = noneWhenEmpty(link);
    const QString id = m_article.id;
    QString failure;
    bool saved = false;
    try {
        PubApiTask<QString> write = [content, takenExcerpt, takenTitle, takenTopic, cover, id,
                                     jump](ZeltoPubApi &api) {
            return api.submitBlogPost(content, takenExcerpt, takenTitle, takenTopic, std::nullopt, cover, id, jump);
        };
        QCoro::Task<QString> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        co_await std::move(pending);
        saved = true;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // _saving stays true after a success, so a second save cannot start while the page closes. The
    // return also keeps members untouched after the closer, which may destroy this object.
    if (saved) {
        if (m_closer)
            m_closer(true);
        co_return;
    }
    _saving = false;
    emit changed();
    notify(QStringLiteral("保存失败: ") + failure);
}

} // namespace zl
