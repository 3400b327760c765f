#pragma once

#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_topic.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zl {

// The state behind the editor of one existing post: six texts filled from
// the post, the blog topics, the preview switch and the save. The page
// keeps its fields in step through the setters. "Still on screen" is this
// object existing.
class BlogEditorPageState : public QObject {
    Q_OBJECT
public:
    using Notice = std::function<void(const QString &)>;
    using Closer = std::function<void(bool)>;

    BlogEditorPageState(ZeltoArticle article, bool allowLocalFallback, bool narrowDesktopContent,
                        QObject *parent = nullptr);

    void setNotice(Notice notice) { m_notice = std::move(notice); }
    void setCloser(Closer closer) { m_closer = std::move(closer); }

    const ZeltoArticle &article() const { return m_article; }
    bool narrowDesktopContent() const { return m_narrowDesktopContent; }

    // The six texts.
    QString title, excerpt, topicId, coverImage, link, contentMd;

    const QList<ZeltoTopic> &topics() const { return _topics; }
    bool loadingTopics() const { return _loadingTopics; }
    bool saving() const { return _saving; }
    bool preview() const { return _preview; }
    void setPreview(bool preview);

    QString topicLabel() const;
    // The selector's value: the topic id trimmed, none when blank.
    std::optional<QString> topicValue() const;
    static QString topicEntryText(const ZeltoTopic &topic);
    void chooseTopic(const QString &id);

    void start();
    QCoro::Task<> _loadTopics();
    QCoro::Task<> _save();

signals:
    void changed();

private:
    void notify(const QString &text) const;

    ZeltoArticle m_article;
    bool m_allowLocalFallback;
    bool m_narrowDesktopContent;
    QList<ZeltoTopic> _topics;
    bool _loadingTopics = true;
    bool _saving = false;
    bool _preview = false;
    Notice m_notice;
    Closer m_closer;
};

} // namespace zl
