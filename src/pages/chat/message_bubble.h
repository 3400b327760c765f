#pragma once

#include "services/chat/chat_message.h"

#include <QSet>
#include <QWidget>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace zl {

class BubbleTextView;

// One message of the conversation: aligned by its role, with the reply's
// machine-made sections cut away, its thinking in a box that opens on
// demand and its tool runs with their badges. A long press copies the shown
// text. Its view state belongs to its place in the list: the list keeps it
// for a bubble that scrolls away and hands it to the one built again there.
class MessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kLongPressMs = 500;

    struct ViewState {
        bool showAllToolRuns = false;
        bool thinkingExpanded = false;
        QSet<qsizetype> expandedToolRuns;
        bool operator==(const ViewState &) const = default;
    };

    explicit MessageBubble(const ChatMessage &message, QWidget *parent = nullptr);
    MessageBubble(const ChatMessage &message, const ViewState &state, QWidget *parent = nullptr);

    // A reply that grows redraws this bubble alone.
    void setMessage(const ChatMessage &message);
    const ChatMessage &message() const { return m_message; }
    QString shownText() const;
    void copyShownText();

    bool showAllToolRuns() const { return m_showAllToolRuns; }
    void setShowAllToolRuns(bool all);
    bool thinkingExpanded() const { return m_thinkingExpanded; }
    void setThinkingExpanded(bool expanded);
    void toggleRunExpanded(qsizetype index);
    ViewState viewState() const { return {m_showAllToolRuns, m_thinkingExpanded, m_expandedToolRuns}; }

signals:
    // The text went to the clipboard.
    void copied();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QWidget *buildThinking(const QString &thinking);
    // The tool runs' block alone, after the text.
    void rebuildToolBlock();
    // Whether the block drawn for `after` is the one drawn for `before`.
    bool toolBlockLooksTheSame(const QList<LiveToolRun> &before, const QList<LiveToolRun> &after) const;
    QWidget *buildToolBlock();
    QWidget *buildTile(qsizetype index);

    ChatMessage m_message;
    QString m_shown;
    QString m_shownThinking;
    bool m_showAllToolRuns = false;
    bool m_thinkingExpanded = false;
    QSet<qsizetype> m_expandedToolRuns;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QWidget *m_surface = nullptr;
    BubbleTextView *m_text = nullptr;
    QWidget *m_toolBlock = nullptr;
    QTimer *m_pressTimer = nullptr;
    QPoint m_pressAt;
};

} // namespace zl
