#pragma once

#include "api/pub/content/zelto_topic.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace zl {

// What the dialog hands over after "提交", as typed.
struct BlogPostDraft {
    QString title;
    QString excerpt;
    QString topicId;
    QString content;
    QString coverImage;
    QString link;
};

// One opening of the blog post dialog: the topics, the eight texts, the
// upload and the topic creation. Nothing survives the opening. After
// close() a running upload or creation ends without notice or flag reset.
class BlogPostDialogState : public QObject {
    Q_OBJECT
public:
    enum class Field { title, excerpt, topicId, content, coverImage, link, newTopicName, newTopicDescription };
    static constexpr int kFieldCount = 8;
    // Pictures above this are refused before a byte is read.
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;

    using Picker = std::function<QCoro::Task<QString>()>;   // a path, empty when cancelled
    using Notice = std::function<void(const QString &)>;
    // Called on a worker thread.
    using ImageCheck = std::function<bool(const QByteArray &)>;

    BlogPostDialogState(QList<ZeltoTopic> topics, QString selectedTopicId, QObject *parent = nullptr);

    // The topics for the dialog; any failure gives none, without a notice.
    static QCoro::Task<QList<ZeltoTopic>> loadTopics(bool allowLocalFallback);
    // The blog filter when set, else the first topic, else none.
    static QString preselect(const QString &filter, const QList<ZeltoTopic> &topics);
    // "![name](url)" with the name and the address escaped so that neither
    // can end the image early; plain ones stay as they are.
    static QString imageLine(const QString &fileName, const QString &url);
    // The line alone into blank content, else after the trimmed content and
    // one blank line.
    static QString withImage(const QString &content, const QString &line);
    // Whether `bytes` start with a picture header a reader knows (format and
    // size); the pixels are not decoded. Thread-safe: the dialog's ImageCheck.
    static bool isPicture(const QByteArray &bytes);

    void setPicker(Picker picker) { m_picker = std::move(picker); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    void setImageCheck(ImageCheck check) { m_imageCheck = std::move(check); }

    const QList<ZeltoTopic> &topics() const { return m_topics; }
    QString field(Field which) const { return m_fields[size_t(which)]; }
    void setField(Field which, const QString &text);
    bool uploading() const { return m_uploading; }
    bool creatingTopic() const { return m_creatingTopic; }
    bool isClosed() const { return m_closed; }
    BlogPostDraft draft() const;

    // "添加标签".
    QCoro::Task<> addTopic();
    // "上传图片并插入 Markdown": the picker, then uploadFile.
    QCoro::Task<> uploadImage();
    QCoro::Task<> uploadFile(QString path);
    void close();

signals:
    void changed();
    // A text the state set itself (an upload, a new topic).
    void fieldChanged(BlogPostDialogState::Field which);
    void topicsChanged();

private:
    void notify(const QString &text);

    QList<ZeltoTopic> m_topics;
    std::array<QString, kFieldCount> m_fields;
    bool m_uploading = false;
    bool m_creatingTopic = false;
    bool m_closed = false;
    Picker m_picker;
    Notice m_notice;
    ImageCheck m_imageCheck;
};

} // namespace zl
