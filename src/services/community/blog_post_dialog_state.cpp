/*
 * Backs the form for a new blog post: its texts, the topic list, the creation of a topic and the
 * upload of pictures into the body. All texts live in m_fields, indexed by Field; setField() takes
 * the user's typing, the two coroutines write their results there, and draft() gathers the post.
 * fieldChanged() announces texts changed from here, so that inputs can follow, while changed()
 * covers the general state. After a wait a coroutine stops if the object is gone, and results
 * arriving after close() are dropped.
 */
#include "services/community/blog_post_dialog_state.h"

#include "platform/errors.h"
#include "platform/picked_file.h"
#include "platform/picture_decoder.h"
#include "platform/text.h"
#include "platform/worker_future.h"
#include "services/core/pub_api_executor.h"

#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace zl {

BlogPostDialogState::BlogPostDialogState(QList<ZeltoTopic> topics, QString selectedTopicId, QObject *parent)
    : QObject(parent), m_topics(std::move(topics))
{
    m_fields[size_t(Field::topicId)] = std::move(selectedTopicId);
}

// A failed read gives an empty list, so the caller gets no exception and cannot tell a failure
// from having no topics.
QCoro::Task<QList<ZeltoTopic>> BlogPostDialogState::loadTopics(bool allowLocalFallback)
{
    PubApiTask<ZeltoPubList<ZeltoTopic>> read = [](ZeltoPubApi &api) { return api.listBlogTopics(); };
    try {
        QCoro::Task<ZeltoPubList<ZeltoTopic>> pending =
            PubApiExecutor::runWithOptionalLocalFallback(read, allowLocalFallback);
        ZeltoPubList<ZeltoTopic> list = co_await std::move(pending);
        co_return list.items;
    } catch (...) {
        co_return QList<ZeltoTopic>();
    }
}

// The topic the list is filtered by wins, even if it is not among the topics. Otherwise the first
// topic is taken, or an empty id when there is none.
QString BlogPostDialogState::preselect(const QString &filter, const QList<ZeltoTopic> &topics)
{
    if (!filter.isEmpty())
        return filter;
    return topics.isEmpty() ? QString() : topics.first().id;
}

// For example, the name a[1].png and the address /x (2).png give ![a\[1\].png](/x%20%282%29.png).
QString BlogPostDialogState::imageLine(const QString &fileName, const QString &url)
{
    // A name or address from outside must not close the bracket or the
    // parenthesis early and so start a link of its own.
    QString alt;
    alt.reserve(fileName.size());
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        if (c == u'\\' || c == u'[' || c == u']') {
            alt += u'\\';
            alt += c;
        } else if (c == u'\r') {
            alt += u' ';
            // A carriage return followed by a line feed counts as one break and gives one space,
            // not two.
            if (i + 1 < fileName.size() && fileName.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            alt += u' ';
        } else {
            alt += c;
        }
    }
    QString address;
    address.reserve(url.size());
    for (const QChar c : url) {
        switch (c.unicode()) {
        case u' ': address += QStringLiteral("%20"); break;
        case u'(': address += QStringLiteral("%28"); break;
        case u')': address += QStringLiteral("%29"); break;
        case u'<': address += QStringLiteral("%3C"); break;
        case u'>': address += QStringLiteral("%3E"); break;
        // A percent sign passes through unchanged, so an address that is already encoded is not
        // encoded twice.
        default: address += c;
        }
    }
    return QStringLiteral("![") + alt + QStringLiteral("](") + address + u')';
}

// The blank line makes the picture a paragraph of its own. Trimming first keeps the gap the same
// however the text ended: "Hi" and "Hi\n\n" give the same result.
QString BlogPostDialogState::withImage(const QString &content, const QString &line)
{
    const QString trimmed = trimText(content);
    if (trimmed.isEmpty())
        return line;
    return trimmed + QStringLiteral("\n\n") + line;
}

void BlogPostDialogState::setField(Field which, const QString &text)
{
    QString &slot = m_fields[size_t(which)];
    // An equal text emits nothing, so an input that writes back the value it was just given does
    // not cause another round of signals.
    if (slot == text)
        return;
    slot = text;
    emit changed();
}

BlogPostDraft BlogPostDialogState::draft() const
{
    BlogPostDraft d;
    d.title = field(Field::title);
    d.excerpt = field(Field::excerpt);
    d.topicId = field(Field::topicId);
    d.content = field(Field::content);
    d.coverImage = field(Field::coverImage);
    d.link = field(Field::link);
    return d;
}

// The object can outlive the closed dialog, so this flag, besides the QPointer, tells running
// coroutines to drop their results and silences notices.
void BlogPostDialogState::close()
{
    m_closed = true;
}

void BlogPostDialogState::notify(const QString &text)
{
    if (!m_closed && m_notice)
        m_notice(text);
}

// Creates a topic from the two input texts, then selects it. On failure both inputs keep their
// text, so the user can try again.
QCoro::Task<> BlogPostDialogState::addTopic()
{
    const QString name = trimText(field(Field::newTopicName));
    if (name.isEmpty() || m_creatingTopic || m_closed)
        co_return;
    QPointer<BlogPostDialogState> self(this);
    m_creatingTopic = true;
    emit changed();
    const QString description = field(Field::newTopicDescription);
    std::optional<ZeltoTopic> created;
    QString failure;
    try {
        PubApiTask<ZeltoTopic> write = [description, name](ZeltoPubApi &api) {
            return api.createBlogTopic(description, name);
        };
        QCoro::Task<ZeltoTopic> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        created = co_await std::move(pending);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self || m_closed)
        co_return;
    m_creatingTopic = false;
    if (!created) {
        emit changed();
        notify(QStringLiteral("新增标签失败: ") + failure);
        co_return;
    }
    const QString id = created->id;
    // Any entry with the same id is dropped first, so an answer naming a known topic replaces it
    // instead of listing it twice.
    m_topics.removeIf([&id](const ZeltoTopic &t) { return t.id == id; });
    m_topics.push_back(*created);
    // Sorting ignores case, so "apple" comes before "Zoo". Topics whose names differ in case alone
    // keep their relative order.
    std::stable_sort(m_topics.begin(), m_topics.end(), [](const ZeltoTopic &a, const ZeltoTopic &b) {
        return a.name.toLower() < b.name.toLower();
    });
    // All fields are set before the first signal, so a listener sees the finished state.
    // topicsChanged() goes out before the topic field, so a selector can hold the new entry by the
    // time it has to select it.
    m_fields[size_t(Field::topicId)] = id;
    m_fields[size_t(Field::newTopicName)].clear();
    m_fields[size_t(Field::newTopicDescription)].clear();
    emit topicsChanged();
    emit fieldChanged(Field::topicId);
    emit fieldChanged(Field::newTopicName);
    emit fieldChanged(Field::newTopicDescription);
    emit changed();
}

QCoro::Task<> BlogPostDialogState::uploadImage()
{
    if (!m_picker || m_uploading || m_closed)
        co_return;
    QPointer<BlogPostDialogState> self(this);
    // A local copy keeps the function alive during the wait, even if another picker is installed
    // meanwhile.
    const Picker picker = m_picker;
    QCoro::Task<QString> picking = picker();
    const QString path = co_await std::move(picking);
    // An empty path means nothing was picked. m_uploading is not set while picking, so
    // uploadFile() tests it again, along with m_closed.
    if (!self || path.isEmpty())
        co_return;
    co_await uploadFile(path);
}

bool BlogPostDialogState::isPicture(const QByteArray &bytes)
{
    // The header alone: a picture of any size is taken, and nothing is decoded.
    return PictureDecoder::readHeader(bytes).has_value();
}

QCoro::Task<> BlogPostDialogState::uploadFile(QString path)
{
    if (m_uploading || m_closed || path.isEmpty())
        co_return;
    QPointer<BlogPostDialogState> self(this);
    m_uploading = true;
    emit changed();
    // Read and checked on a worker. Refused before reading: a pipe or a
    // device would never end, a huge file would sit whole in memory.
    const ImageCheck check = m_imageCheck;
    // The job captures copies and no pointer to the dialog, so it can finish on the worker after
    // the dialog is gone.
    const auto work = [path, check]() {
        PickedFile file = PickedFile::read(path, kMaxImageBytes);
        // The check runs just for a file that was really read. In the other outcomes picture is
        // true, which keeps the "not a picture" refusal from hiding the real reason.
        const bool picture = file.outcome != PickedFile::Outcome::taken || !check || check(file.bytes);
        return std::pair(std::move(file), picture);
    };
    QFuture<std::pair<PickedFile, bool>> reading = runOnWorker(QThreadPool::globalInstance(), work);
    const auto [file, picture] = co_await reading;
    if (!self || m_closed)
        co_return;
    QString refusal;
    switch (file.outcome) {
    case PickedFile::Outcome::tooLarge:
        refusal = QStringLiteral("图片上传失败: 文件超过 20 MB");
        break;
    case PickedFile::Outcome::notRegular:
        refusal = QStringLiteral("图片上传失败: 不是普通文件");
        break;
    case PickedFile::Outcome::unreadable:
        refusal = QStringLiteral("图片上传失败: ") + file.error;
        break;
    case PickedFile::Outcome::empty:
        break;   // sent as it is
    case PickedFile::Outcome::taken:
        if (!picture)
            refusal = QStringLiteral("图片上传失败: 不是图片文件");
        break;
    }
    // A refusal ends the upload before anything is sent, and clearing m_uploading lets the user
    // pick another file.
    if (!refusal.isEmpty()) {
        m_uploading = false;
        emit changed();
        notify(refusal);
        co_return;
    }
    const QByteArray bytes = file.bytes;
    const QString name = file.fileName;
    std::optional<QString> url;
    QString failure;
    try {
        PubApiTask<ZeltoBlogAsset> write = [bytes, name](ZeltoPubApi &api) { return api.uploadBlogAsset(bytes, name); };
        QCoro::Task<ZeltoBlogAsset> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        const ZeltoBlogAsset asset = co_await std::move(pending);
        url = asset.url;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self || m_closed)
        co_return;
    m_uploading = false;
    if (!url) {
        emit changed();
        notify(QStringLiteral("图片上传失败: ") + failure);
        co_return;
    }
    // The body is read after the upload, not before it, so text typed meanwhile is kept and the
    // picture goes at its end.
    m_fields[size_t(Field::content)] = withImage(field(Field::content), imageLine(name, *url));
    emit fieldChanged(Field::content);
    // The first uploaded picture becomes the cover while that field is blank; a cover already
    // given stays.
    if (trimText(field(Field::coverImage)).isEmpty() && !url->isEmpty()) {
        m_fields[size_t(Field::coverImage)] = *url;
        emit fieldChanged(Field::coverImage);
    }
    emit changed();
}

} // namespace zl
