#pragma once

#include "services/chat/chat_message.h"

#include <QFrame>
#include <QList>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

namespace zl {

class ChatPageState;
class ElidedLabel;
class LazyColumn;

// The right-hand column of the desktop chat page: the insight tabs with the
// server's session list, the model catalogue with the model button, and the
// health of both backends.
class ChatManagerPanel : public QFrame {
    Q_OBJECT
public:
    explicit ChatManagerPanel(ChatPageState &state, QWidget *parent = nullptr);

    void refresh();
    QPushButton *modelButton() const { return m_modelButton; }
    // The model button's label as drawn, and its arrow.
    ElidedLabel *modelButtonLabel() const { return m_modelLabel; }
    QLabel *modelButtonArrow() const { return m_modelArrow; }
    QWidget *modelProgress() const { return m_modelProgressBox; }
    QVariantAnimation *modelProgressAnimation() const { return m_progressAnimation; }
    QScrollArea *writeupScroll() const { return m_writeupScroll; }
    static constexpr int kProgressHeight = 2;
    static constexpr int kProgressGap = 8;
    static constexpr int kProgressAnimationMs = 180;
    QString healthSummary() const;
    // The session entries' titles, in list order.
    QStringList entryTitles() const;
    // The id of the highlighted entry, or "".
    QString activeEntryId() const;
    void openModelPicker();
    LazyColumn *sessionList() const { return m_sessionList; }
    LazyColumn *timelineList() const { return m_timelineList; }
    QList<QPushButton *> tabButtons() const { return m_tabButtons; }
    // How far each tab button is highlighted, 0..1; a change of tab moves
    // them over the tab animation.
    double tabHighlight(int tab) const { return m_tabHighlight.value(tab); }
    QVariantAnimation *tabAnimation() const { return m_tabAnimation; }
    static constexpr int kTabAnimationMs = 160;

signals:
    void modelPickerOpened(QWidget *popup);

private:
    QWidget *buildSessionTab();
    QWidget *buildTimelineTab();
    QWidget *buildSessionEntry(int row);
    void fillSessionEntry(QWidget *entry, int row);
    QWidget *buildTimelineEntry(int row);
    void refreshTabs();
    void styleTabs();
    void refreshSessions();
    void refreshTimeline();
    void showModelProgress(bool loading);

    ChatPageState &m_state;
    QList<QPushButton *> m_tabButtons;
    QList<double> m_tabHighlight;
    QList<double> m_tabHighlightFrom;
    int m_shownTab = -1;
    QVariantAnimation *m_tabAnimation = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_sessionsError = nullptr;
    QLabel *m_noSessions = nullptr;
    QWidget *m_sessionScroll = nullptr;
    LazyColumn *m_sessionList = nullptr;
    // The session ids the list shows, in order.
    QStringList m_sessionIds;
    QLabel *m_noTimeline = nullptr;
    QWidget *m_timelineScroll = nullptr;
    LazyColumn *m_timelineList = nullptr;
    QString m_timelineKey;
    QList<ChatMessage> m_timelineMessages;
    QPushButton *m_fetchModels = nullptr;
    QWidget *m_modelProgressBox = nullptr;
    QProgressBar *m_modelProgress = nullptr;
    QVariantAnimation *m_progressAnimation = nullptr;
    QScrollArea *m_writeupScroll = nullptr;
    QLabel *m_modelError = nullptr;
    QPushButton *m_modelButton = nullptr;
    ElidedLabel *m_modelLabel = nullptr;
    QLabel *m_modelArrow = nullptr;
    QLabel *m_noModels = nullptr;
    QPushButton *m_checkHealth = nullptr;
    ElidedLabel *m_health = nullptr;
};

} // namespace zl
