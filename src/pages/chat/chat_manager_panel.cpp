#include "pages/chat/chat_manager_panel.h"

#include "pages/chat/model_picker_popup.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/chat/chat_page_state.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/tap_frame.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

namespace {

QLabel *text(const QString &value, int px, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

QLabel *errorText()
{
    QLabel *label = text(QString(), 12);
    label->setWordWrap(true);
    StyleHelper::setTextColor(label, StyleHelper::scheme().error);
    label->hide();
    return label;
}

QPushButton *textButton(const QString &label, const char *name)
{
    auto *button = new QPushButton(label);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:4px 8px;color:%1;}"
                                         "QPushButton:disabled{color:%2;}")
                              .arg(StyleHelper::css(StyleHelper::scheme().primary), StyleHelper::css(StyleHelper::muted())));
    return button;
}

QScrollArea *listArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

QString tint(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QString previewOf(const ChatSession &session)
{
    if (session.messages.isEmpty())
        return QStringLiteral("暂无消息");
    // Long replies: the preview is two lines, so its start is enough.
    return session.messages.last().text.left(400).replace(u'\n', u' ');
}

} // namespace

ChatManagerPanel::ChatManagerPanel(ChatPageState &state, QWidget *parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("chatManagerPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(8);
    const QList<std::pair<ChatPageState::InsightTab, QString>> tabs{
        {ChatPageState::InsightTab::evidence, QStringLiteral("对话列表")},
        {ChatPageState::InsightTab::timeline, QStringLiteral("时间线")},
        {ChatPageState::InsightTab::writeup, QStringLiteral("草稿")},
    };
    for (const auto &[tab, label] : tabs) {
        auto *button = new QPushButton(label);
        button->setObjectName(QStringLiteral("insightTab"));
        button->setCursor(Qt::PointingHandCursor);
        QFont font = button->font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        button->setFont(font);
        const ChatPageState::InsightTab which = tab;
        connect(button, &QPushButton::clicked, this, [this, which] { m_state.setInsightTab(which); });
        tabRow->addWidget(button, 1);
        m_tabButtons.push_back(button);
    }
    layout->addLayout(tabRow);
    layout->addSpacing(12);

    m_tabs = new QStackedWidget;
    m_tabs->addWidget(buildSessionTab());
    m_tabs->addWidget(buildTimelineTab());
    auto *writeup = new QWidget;
    auto *writeupLayout = new QVBoxLayout(writeup);
    writeupLayout->setContentsMargins(0, 0, 0, 0);
    auto *writeupPanel = new QFrame;
    writeupPanel->setObjectName(QStringLiteral("writeupPanel"));
    writeupPanel->setStyleSheet(StyleHelper::frameCss(QStringLiteral("writeupPanel")));
    auto *writeupInner = new QVBoxLayout(writeupPanel);
    QLabel *writeupText = text(QStringLiteral("Writeup 区域预留：后续可接入笔记、摘要、导出。"), 12);
    writeupText->setWordWrap(true);
    writeupInner->addWidget(writeupText);
    writeupLayout->addWidget(writeupPanel);
    writeupLayout->addStretch(1);
    m_tabs->addWidget(writeup);
    layout->addWidget(m_tabs, 1);

    layout->addSpacing(10);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(StyleHelper::css(StyleHelper::scheme().outlineVariant)));
    layout->addWidget(divider);
    layout->addSpacing(10);

    layout->addWidget(text(QStringLiteral("模型信息"), 14, QFont::Bold));
    layout->addSpacing(8);
    m_fetchModels = textButton(QStringLiteral("获取"), "fetchModels");
    connect(m_fetchModels, &QPushButton::clicked, this, [this] {
        runDetached(m_state._fetchModels(), QStringLiteral("chat.fetchModels"));
    });
    layout->addWidget(m_fetchModels, 0, Qt::AlignLeft);
    m_modelProgress = new QProgressBar;
    m_modelProgress->setRange(0, 0);
    m_modelProgress->setFixedHeight(2);
    m_modelProgress->setTextVisible(false);
    layout->addWidget(m_modelProgress);
    m_modelError = errorText();
    m_modelError->setObjectName(QStringLiteral("modelError"));
    layout->addWidget(m_modelError);
    m_modelButton = new QPushButton;
    m_modelButton->setObjectName(QStringLiteral("modelButton"));
    m_modelButton->setMinimumHeight(40);
    m_modelButton->setCursor(Qt::PointingHandCursor);
    m_modelButton->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:8px 12px;border:1px solid %1;"
                                                "border-radius:10px;background:transparent;color:%2;}")
                                     .arg(StyleHelper::css(StyleHelper::scheme().outline),
                                          StyleHelper::css(StyleHelper::scheme().onSurface)));
    connect(m_modelButton, &QPushButton::clicked, this, &ChatManagerPanel::openModelPicker);
    layout->addWidget(m_modelButton);
    m_noModels = text(QStringLiteral("暂无模型，点击“获取”。"), 12);
    StyleHelper::setMuted(m_noModels);
    layout->addWidget(m_noModels);

    layout->addSpacing(10);
    layout->addWidget(text(QStringLiteral("Health Check"), 14, QFont::Bold));
    layout->addSpacing(6);
    auto *healthRow = new QHBoxLayout;
    m_checkHealth = new QPushButton(QStringLiteral("检查"));
    m_checkHealth->setObjectName(QStringLiteral("checkHealth"));
    m_checkHealth->setCursor(Qt::PointingHandCursor);
    m_checkHealth->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;padding:5px 14px;}"
                                                "QPushButton:disabled{color:%3;}")
                                     .arg(StyleHelper::css(StyleHelper::scheme().secondaryContainer),
                                          StyleHelper::css(StyleHelper::scheme().onSecondaryContainer),
                                          StyleHelper::css(StyleHelper::muted())));
    connect(m_checkHealth, &QPushButton::clicked, this, [this] {
        runDetached(m_state._fetchHealth(), QStringLiteral("chat.fetchHealth"));
    });
    healthRow->addWidget(m_checkHealth);
    healthRow->addSpacing(8);
    m_health = new ElidedLabel(QString(), 1);
    m_health->setObjectName(QStringLiteral("healthSummary"));
    QFont healthFont = m_health->font();
    healthFont.setPixelSize(12);
    m_health->setFont(healthFont);
    healthRow->addWidget(m_health, 1);
    layout->addLayout(healthRow);
    refresh();
}

QWidget *ChatManagerPanel::buildSessionTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *header = new QHBoxLayout;
    QLabel *title = text(QStringLiteral("服务器会话"), 12);
    header->addWidget(title, 1);
    m_refresh = textButton(QStringLiteral("刷新"), "refreshSessions");
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        runDetached(m_state._fetchSessions(), QStringLiteral("chat.fetchSessions"));
    });
    header->addWidget(m_refresh);
    layout->addLayout(header);
    m_sessionsError = errorText();
    m_sessionsError->setObjectName(QStringLiteral("sessionsError"));
    layout->addWidget(m_sessionsError);
    m_noSessions = text(QStringLiteral("暂无会话"), 12);
    m_noSessions->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(m_noSessions);
    layout->addWidget(m_noSessions, 1);
    auto *rows = new QWidget;
    m_sessionRows = new QVBoxLayout(rows);
    m_sessionRows->setContentsMargins(0, 0, 4, 0);
    m_sessionRows->setSpacing(6);
    m_sessionRows->addStretch(1);
    m_sessionScroll = listArea(rows);
    layout->addWidget(m_sessionScroll, 1);
    return tab;
}

QWidget *ChatManagerPanel::buildTimelineTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    m_noTimeline = text(QStringLiteral("当前会话暂无时间线数据"), 12);
    m_noTimeline->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(m_noTimeline);
    layout->addWidget(m_noTimeline, 1);
    auto *rows = new QWidget;
    m_timelineRows = new QVBoxLayout(rows);
    m_timelineRows->setContentsMargins(0, 0, 4, 0);
    m_timelineRows->setSpacing(6);
    m_timelineRows->addStretch(1);
    m_timelineScroll = listArea(rows);
    layout->addWidget(m_timelineScroll, 1);
    return tab;
}

void ChatManagerPanel::refresh()
{
    refreshTabs();
    m_refresh->setEnabled(!m_state.loadingSessions());
    m_refresh->setText(m_state.loadingSessions() ? QStringLiteral("刷新中") : QStringLiteral("刷新"));
    refreshSessions();
    if (m_state.insightTab() == ChatPageState::InsightTab::timeline)
        refreshTimeline();

    m_fetchModels->setEnabled(!m_state.loadingModels());
    m_fetchModels->setText(m_state.loadingModels() ? QStringLiteral("获取中") : QStringLiteral("获取"));
    m_modelProgress->setVisible(m_state.loadingModels());
    m_modelError->setVisible(m_state.modelError().has_value());
    m_modelError->setText(m_state.modelError().value_or(QString()));
    const bool hasModels = !m_state.models().isEmpty();
    m_modelButton->setVisible(hasModels);
    m_noModels->setVisible(!hasModels);
    const QString label = m_state.selectedModelLabel();
    m_modelButton->setText(m_modelButton->fontMetrics().elidedText(label, Qt::ElideRight,
                                                                   std::max(80, m_modelButton->width() - 48))
                           + QStringLiteral("  ▴"));
    m_modelButton->setToolTip(label);

    m_checkHealth->setEnabled(!m_state.checkingHealth());
    m_checkHealth->setText(m_state.checkingHealth() ? QStringLiteral("检查中") : QStringLiteral("检查"));
    m_health->setText(m_state._healthSummaryText());
}

void ChatManagerPanel::refreshTabs()
{
    const ColorScheme &scheme = StyleHelper::scheme();
    const int selected = int(m_state.insightTab());
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const bool on = i == selected;
        m_tabButtons[i]->setStyleSheet(
            on ? QStringLiteral("QPushButton{border:1px solid #3D7BFD;color:#3D7BFD;background:%1;border-radius:10px;padding:6px;}")
                     .arg(tint(scheme.secondaryContainer, 0.72))
               : QStringLiteral("QPushButton{border:1px solid %1;color:%2;background:%3;border-radius:10px;padding:6px;}")
                     .arg(StyleHelper::css(scheme.outlineVariant), StyleHelper::css(scheme.onSurfaceVariant),
                          StyleHelper::css(scheme.surface)));
    }
    m_tabs->setCurrentIndex(selected);
}

void ChatManagerPanel::styleEntry(const Entry &entry, bool active)
{
    const ColorScheme &scheme = StyleHelper::scheme();
    entry.frame->setProperty("active", active);
    entry.frame->setStyleSheet(
        active ? QStringLiteral("#sessionEntry{background:%1;border:1px solid %2;border-radius:10px;}")
                     .arg(tint(scheme.secondaryContainer, 0.52), tint(scheme.primary, 0.45))
               : QStringLiteral("#sessionEntry{background:%1;border:1px solid %2;border-radius:10px;}")
                     .arg(StyleHelper::css(scheme.surface), StyleHelper::css(scheme.outlineVariant)));
}

void ChatManagerPanel::refreshSessions()
{
    const QList<ChatSession> &sessions = m_state.sessions();
    const bool failed = m_state.sessionsError().has_value();
    m_sessionsError->setVisible(failed);
    m_sessionsError->setText(m_state.sessionsError().value_or(QString()));
    const bool listShown = !failed && (!sessions.isEmpty() || m_state.loadingSessions());
    m_sessionScroll->setVisible(listShown);
    m_noSessions->setVisible(!failed && !listShown);

    bool sameIds = m_entries.size() == sessions.size();
    for (qsizetype i = 0; sameIds && i < sessions.size(); ++i)
        sameIds = m_entries[i].id == sessions[i].id.value_or(QString());
    const QString active = m_state.activeSessionId().value_or(QString());
    if (!sameIds) {
        for (const Entry &entry : std::as_const(m_entries))
            entry.frame->deleteLater();
        m_entries.clear();
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            Entry entry;
            entry.id = sessions[i].id.value_or(QString());
            auto *frame = new TapFrame;
            frame->setObjectName(QStringLiteral("sessionEntry"));
            frame->setCursor(Qt::PointingHandCursor);
            auto *row = new QHBoxLayout(frame);
            row->setContentsMargins(10, 10, 8, 10);
            auto *column = new QVBoxLayout;
            column->setSpacing(4);
            entry.title = text(QString(), 13, QFont::DemiBold);
            entry.title->setObjectName(QStringLiteral("sessionTitle"));
            entry.preview = text(QString(), 11);
            entry.preview->setWordWrap(true);
            StyleHelper::setMuted(entry.preview);
            column->addWidget(entry.title);
            column->addWidget(entry.preview);
            row->addLayout(column, 1);
            auto *remove = new QToolButton;
            remove->setObjectName(QStringLiteral("deleteSessionEntry"));
            remove->setText(QStringLiteral("✕"));
            remove->setToolTip(QStringLiteral("删除会话"));
            remove->setAutoRaise(true);
            row->addWidget(remove, 0, Qt::AlignTop);
            const QString id = entry.id;
            frame->onTap = [this, id] { m_state._onSessionChanged(id); };
            connect(remove, &QToolButton::clicked, this, [this, id] {
                runDetached(m_state._deleteSessionById(id), QStringLiteral("chat.deleteSession"));
            });
            entry.frame = frame;
            m_sessionRows->insertWidget(m_sessionRows->count() - 1, frame);
            m_entries.push_back(entry);
        }
    }
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        Entry &entry = m_entries[i];
        const int width = std::max(120, m_sessionScroll->viewport()->width() - 60);
        entry.title->setText(entry.title->fontMetrics().elidedText(sessions[i].title, Qt::ElideRight, width));
        const QFontMetrics metrics(entry.preview->font());
        entry.preview->setText(metrics.elidedText(previewOf(sessions[i]), Qt::ElideRight, width * 2 - 20));
        const bool on = !active.isEmpty() && entry.id == active;
        if (entry.frame->property("active").toBool() != on || entry.frame->styleSheet().isEmpty())
            styleEntry(entry, on);
    }
}

void ChatManagerPanel::refreshTimeline()
{
    const ChatSession session = m_state._activeSession();
    m_noTimeline->setVisible(session.messages.isEmpty());
    m_timelineScroll->setVisible(!session.messages.isEmpty());
    QString signature = session.id.value_or(QStringLiteral("-")) + QString::number(session.messages.size());
    if (!session.messages.isEmpty())
        signature += session.messages.last().text.left(200);
    if (signature == m_timelineSignature)
        return;
    m_timelineSignature = signature;
    while (m_timelineRows->count() > 1) {
        QLayoutItem *item = m_timelineRows->takeAt(0);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < session.messages.size(); ++i) {
        const ChatMessage &m = session.messages[i];
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("timelineEntry"));
        frame->setStyleSheet(QStringLiteral("#timelineEntry{background:%1;border:1px solid %2;border-radius:10px;}")
                                 .arg(StyleHelper::css(StyleHelper::scheme().surface),
                                      StyleHelper::css(StyleHelper::scheme().outlineVariant)));
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(4);
        column->addWidget(text(QStringLiteral("%1. ").arg(i + 1) + roleName(m.role), 12, QFont::Bold));
        auto *body = new ElidedLabel(m.text.left(400), 2);
        QFont f = body->font();
        f.setPixelSize(12);
        body->setFont(f);
        column->addWidget(body);
        m_timelineRows->insertWidget(m_timelineRows->count() - 1, frame);
    }
}

QString ChatManagerPanel::healthSummary() const
{
    return m_health->text();
}

QStringList ChatManagerPanel::entryTitles() const
{
    QStringList out;
    for (const ChatSession &s : m_state.sessions())
        out.push_back(s.title);
    return out;
}

QString ChatManagerPanel::activeEntryId() const
{
    for (const Entry &entry : m_entries) {
        if (entry.frame->property("active").toBool())
            return entry.id;
    }
    return QString();
}

void ChatManagerPanel::openModelPicker()
{
    QWidget *overlay = window();
    const QRect button(m_modelButton->mapTo(overlay, QPoint(0, 0)), m_modelButton->size());
    auto *popup = new ModelPickerPopup(m_state.models(), button, overlay);
    QPointer<ChatManagerPanel> self(this);
    connect(popup, &ModelPickerPopup::picked, this, [self](const QString &key) {
        if (self)
            self->m_state._onModelPicked(key);
    });
    emit modelPickerOpened(popup);
}

} // namespace zl
