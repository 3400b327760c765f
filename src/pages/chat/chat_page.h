#pragma once

#include "pages/chat/message_bubble.h"
#include "pages/chat/tool_run_detail_dialog.h"
#include "services/chat/chat_message.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zl {

class AppEntrance;
class ChatComposer;
class ChatManagerPanel;
class ChatPageState;
class LazyColumn;
class LiveToolPanel;
class SnackBar;
struct LiveToolRun;

// The AI chat tab. The shell builds one for its whole life and only hides it
// while another tab is shown, so its state, loads and a running reply go on
// meanwhile. It draws its state (ChatPageState) in a desktop form (left
// tools, conversation, manager panel) or a narrow one, and forwards actions.
class ChatPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatPage(QWidget *parent = nullptr);
    // Takes a state made elsewhere (tests); it is not started here.
    explicit ChatPage(std::unique_ptr<ChatPageState> state, QWidget *parent = nullptr);
    ~ChatPage() override;

    ChatPageState &state() const { return *m_state; }
    ChatComposer *composer() const { return m_composer; }
    QString draft() const;
    QPushButton *sendButton() const { return m_send; }
    QPushButton *interruptButton() const { return m_interrupt; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *demoButton() const { return m_demo; }
    QPushButton *exportButton() const { return m_export; }
    QLabel *composerError() const { return m_composerError; }
    QComboBox *sessionPicker() const { return m_picker; }
    ChatManagerPanel *managerPanel() const { return m_manager; }
    LiveToolPanel *livePanel() const { return m_livePanel; }
    // The bubbles built now (those in view), in message order.
    QList<MessageBubble *> bubbles() const;
    LazyColumn *messageList() const { return m_messageList; }
    ToolRunDetailDialog *openDetail() const { return m_detail; }
    bool isDesktopForm() const { return m_desktop; }
    int leftColumnWidth() const;
    int rightColumnWidth() const;
    int bottomInset() const;
    QString countsText() const;

    void exportConversation();
    void openToolRun(const LiveToolRun &run);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void build();
    void applyForm(bool force);
    QWidget *buildLeftTools();
    QWidget *buildToolbar();
    QWidget *buildComposer();
    QWidget *panel(QWidget *child, const char *name);
    void refresh();
    void refreshPicker();
    void refreshMessages();
    QWidget *buildMessageRow(int row);
    void releaseMessageRow(int row, QWidget *widget);
    void updateComposerControls();
    void setComposerText(const QString &text, bool send);

    std::unique_ptr<ChatPageState> m_state;
    SnackBar *m_snackBar = nullptr;
    QVBoxLayout *m_root = nullptr;
    QWidget *m_body = nullptr;
    bool m_desktop = false;
    bool m_formBuilt = false;
    int m_windowWidth = -1;
    bool m_settingComposer = false;

    QWidget *m_leftTools = nullptr;
    QWidget *m_toolbar = nullptr;
    QWidget *m_messagesPanel = nullptr;
    QWidget *m_composerPanel = nullptr;
    QWidget *m_managerPanel = nullptr;
    QComboBox *m_picker = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_delete = nullptr;
    LazyColumn *m_messageList = nullptr;
    QWidget *m_messageScroll = nullptr;
    QLabel *m_emptyHint = nullptr;
    LiveToolPanel *m_livePanel = nullptr;
    // What the list shows: the messages of one session, then the live panel.
    QString m_shownSessionKey;
    // What the session picker holds, item by item.
    QList<std::pair<QString, QString>> m_pickerItems;
    QList<ChatMessage> m_shownMessages;
    bool m_liveRowShown = false;
    // The view state of bubbles scrolled away, by their place in the list.
    QHash<int, MessageBubble::ViewState> m_bubbleStates;
    ChatComposer *m_composer = nullptr;
    QLabel *m_composerError = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_interrupt = nullptr;
    QPushButton *m_demo = nullptr;
    QPushButton *m_export = nullptr;
    QLabel *m_counts = nullptr;
    ChatManagerPanel *m_manager = nullptr;
    QPointer<ToolRunDetailDialog> m_detail;
};

} // namespace zl
