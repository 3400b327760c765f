#pragma once

#include "platform/http_client.h"
#include "platform/json.h"
#include "services/social/social_message_row.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zl {

class SocialHttp;

// What the direct and the group chat share: the message field, the picked
// file and its part, the rows, opening attachments, and the one notice of a
// refused token. The file picker, the URL launcher and the notice are seams
// the page (or a test) installs. "Still shown" is this object existing.
class SocialChatState : public QObject {
    Q_OBJECT
public:
    using Picker = std::function<QCoro::Task<QString>()>;   // a path; empty when cancelled
    using Launcher = std::function<void(const QUrl &)>;
    using Notice = std::function<void(const QString &)>;

    struct PickedAttachment {
        QString name;
        QString path;
    };

    SocialChatState(QString token, QString myUsername, QObject *parent = nullptr);
    ~SocialChatState() override;

    void setPicker(Picker picker) { m_picker = std::move(picker); }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    // Tests point the client elsewhere before its first use.
    void setBaseUrl(QString baseUrl) { m_baseUrl = std::move(baseUrl); }

    const QString &myUsername() const { return m_myUsername; }
    const QString &input() const { return m_input; }
    void setInput(const QString &text) { m_input = text; }
    const std::optional<PickedAttachment> &picked() const { return m_picked; }
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    const QList<Json> &messages() const { return m_messages; }
    const QList<SocialMessageRow> &rows() const { return m_rows; }
    // Raised only when the rows change, so an unchanged answer keeps what is drawn.
    quint64 rowsVersion() const { return m_rowsVersion; }

    QCoro::Task<> _pickAttachment();
    void clearPicked();
    // The picked file as a part opened now; none without a pick. Fails when
    // the file cannot be opened.
    std::optional<MultipartFile> _toMultipartFile() const;
    // Opens an http or https link with the launcher; anything else opens nothing.
    void _openAttachment(const QString &url) const;
    // Sends the field's text with the picked file (the send button).
    QCoro::Task<> send();
    void sendNow();

signals:
    void changed();
    // The field was cleared after a send.
    void inputCleared();

protected:
    SocialHttp &api();
    virtual QCoro::Task<> sendMessage(QString text, std::optional<MultipartFile> part) = 0;
    virtual QCoro::Task<> afterSend() = 0;
    virtual void onSendFailed(const std::exception_ptr &error);
    void setMessages(QList<Json> messages);
    void notify(const QString &text) const;
    // Once per page: the notice of a refused token. True when it was shown now.
    bool noteAuthRefusal();

    bool m_loading = true;
    bool m_sending = false;

private:
    QString m_token;
    QString m_myUsername;
    std::optional<QString> m_baseUrl;
    std::unique_ptr<SocialHttp> m_api;
    QString m_input;
    std::optional<PickedAttachment> m_picked;
    QList<Json> m_messages;
    QList<SocialMessageRow> m_rows;
    quint64 m_rowsVersion = 0;
    bool m_authNoticeShown = false;
    Picker m_picker;
    Launcher m_launcher;
    Notice m_notice;
};

} // namespace zl
