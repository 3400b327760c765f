#pragma once

#include <QFrame>
#include <QList>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zl {

class ChatPageState;
class ElidedLabel;

// The right-hand column of the desktop chat page: the insight tabs with the
// server's session list, the model catalogue with the model button, and the
// health of both backends.
class ChatManagerPanel : public QFrame {
    Q_OBJECT
public:
    explicit ChatManagerPanel(ChatPageState &state, QWidget *parent = nullptr);

    void refresh();
    QPushButton *modelButton() const { return m_modelButton; }
    QString healthSummary() const;
    // The session entries' titles, in list order.
    QStringList entryTitles() const;
    // The id of the highlighted entry, or "".
    QString activeEntryId() const;
    void openModelPicker();

signals:
    void modelPickerOpened(QWidget *popup);

private:
    struct Entry {
        QString id;
        QFrame *frame = nullptr;
        QLabel *title = nullptr;
        QLabel *preview = nullptr;
    };
    QWidget *buildSessionTab();
    QWidget *buildTimelineTab();
    void refreshTabs();
    void refreshSessions();
    void refreshTimeline();
    void styleEntry(const Entry &entry, bool active);

    ChatPageState &m_state;
    QList<QPushButton *> m_tabButtons;
    QStackedWidget *m_tabs = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_sessionsError = nullptr;
    QLabel *m_noSessions = nullptr;
    QScrollArea *m_sessionScroll = nullptr;
    QVBoxLayout *m_sessionRows = nullptr;
    QList<Entry> m_entries;
    QLabel *m_noTimeline = nullptr;
    QScrollArea *m_timelineScroll = nullptr;
    QVBoxLayout *m_timelineRows = nullptr;
    QString m_timelineSignature;
    QPushButton *m_fetchModels = nullptr;
    QProgressBar *m_modelProgress = nullptr;
    QLabel *m_modelError = nullptr;
    QPushButton *m_modelButton = nullptr;
    QLabel *m_noModels = nullptr;
    QPushButton *m_checkHealth = nullptr;
    ElidedLabel *m_health = nullptr;
};

} // namespace zl
