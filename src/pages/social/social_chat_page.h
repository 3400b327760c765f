#pragma once

#include "widgets/common/route_page.h"

#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace zl {

class ImageFetcher;
class SnackBar;
class SocialChatState;
class SocialLazyList;
struct SocialMessageRow;

// What the direct and the group chat pages draw alike: the bar, the list of
// bubbles with letter avatars, the picked-file line and the input line. The
// page only draws its state and forwards the user's actions.
class SocialChatPage : public RoutePage {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1100;
    static constexpr int kBubbleMaxWidth = 560;
    static constexpr int kPreviewHeight = 180;

    SocialLazyList *messageList() const { return m_list; }
    QPlainTextEdit *field() const { return m_field; }
    QPushButton *sendButton() const { return m_send; }
    QToolButton *attachButton() const { return m_attach; }
    QLabel *errorLine() const { return m_error; }

protected:
    SocialChatPage(SocialChatState *state, const QString &title, const QString &hint, bool showSender,
                   QWidget *parent = nullptr);
    void showEvent(QShowEvent *event) override;
    virtual void startState() = 0;
    virtual std::optional<QString> errorText() const { return std::nullopt; }
    void render();

private:
    QWidget *buildRow(const SocialMessageRow &row);

    SocialChatState *m_state;
    bool m_showSender;
    bool m_started = false;
    quint64 m_drawnVersion = ~quint64(0);
    ImageFetcher *m_images;
    SnackBar *m_snackBar;
    QLabel *m_error = nullptr;
    QStackedLayout *m_listStack = nullptr;
    SocialLazyList *m_list = nullptr;
    QWidget *m_pickedLine = nullptr;
    QLabel *m_pickedName = nullptr;
    QToolButton *m_attach = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QPushButton *m_send = nullptr;
};

} // namespace zl
