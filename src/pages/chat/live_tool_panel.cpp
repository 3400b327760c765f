/*
 * Draws the live side of a chat reply: a dismissible hint, a status row with an icon, the
 * provider, the thinking text and a wrapping row of buttons, one per tool run shown. The
 * constructor builds the fixed widgets once, and refresh() then copies the page state into them,
 * adding buttons as they are needed. Clicks go the other way: they change the state or emit
 * openRun, and leave the redraw to a later refresh(). The getters at the end report what the last
 * refresh() drew, not what the state holds now.
 */
#include "pages/chat/live_tool_panel.h"

#include "services/chat/chat_page_state.h"
#include "services/chat/live_tool_panel_rules.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

namespace {

// Returns a label without a parent; it gets one when it is added to a layout. The plain text
// format keeps markup in provider or thinking text from being rendered as rich text.
QLabel *sized(const QString &text, int px, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

LiveToolPanel::LiveToolPanel(ChatPageState &state, QWidget *parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("liveToolPanel"));
    // The id selector limits the background and radius to this frame, so child widgets don't
    // inherit them. The colour is read once here; refresh() doesn't restyle the frame.
    setStyleSheet(QStringLiteral("#liveToolPanel{background:%1;border-radius:10px;}")
                      .arg(StyleHelper::css(StyleHelper::scheme().surfaceContainerLow)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    // The hint has its own container so that hiding it takes text and close button away together.
    m_hint = new QWidget;
    auto *hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    QLabel *hintText = sized(QStringLiteral("轻演示：发送后可在这里看到 AI 的阶段状态与工具执行过程。"), 12);
    hintText->setWordWrap(true);
    StyleHelper::setMuted(hintText);
    hintRow->addWidget(hintText, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("liveHintClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { m_state.dismissLiveHint(); });
    hintRow->addWidget(close);
    layout->addWidget(m_hint);

    auto *statusRow = new QHBoxLayout;
    m_icon = sized(QString(), 15);
    m_status = sized(QString(), 12, QFont::DemiBold);
    m_status->setObjectName(QStringLiteral("liveStatus"));
    statusRow->addWidget(m_icon);
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);

    m_provider = sized(QString(), 12);
    m_provider->setObjectName(QStringLiteral("liveProvider"));
    layout->addWidget(m_provider);
    m_thinking = sized(QString(), 12);
    m_thinking->setObjectName(QStringLiteral("liveThinking"));
    m_thinking->setWordWrap(true);
    StyleHelper::setMuted(m_thinking);
    layout->addWidget(m_thinking);

    m_chips = new QWidget;
    m_chipLayout = new FlowLayout(m_chips, 6, 6);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chips);
    // Must come last: refresh() uses the labels, the hint and the chip layout without null checks.
    refresh();
}

// Can be called repeatedly. It reads the whole state each time and reuses the widgets it already
// has.
void LiveToolPanel::refresh()
{
    const ColorScheme &scheme = StyleHelper::scheme();
    // Sending hides the hint only for the time being; it returns afterwards unless it was
    // dismissed.
    m_hint->setVisible(!m_state.liveHintDismissed() && !m_state.sending());

    const QString status = LiveToolPanelRules::statusText(m_state.liveStatus());
    m_status->setText(status);
    QString glyph;
    QColor color = scheme.primary;
    // The icon is picked from the status text just shown, so the two can't disagree. Only done and
    // failed replace the primary colour.
    switch (LiveToolPanelRules::iconFor(status)) {
    case LiveToolPanelRules::StatusIcon::done:
        m_iconName = QStringLiteral("done");
        glyph = QStringLiteral("✔");
        color = QColor(0x25, 0xB0, 0x6C);
        break;
    case LiveToolPanelRules::StatusIcon::failed:
        m_iconName = QStringLiteral("failed");
        glyph = QStringLiteral("✖");
        color = QColor(0xD6, 0x55, 0x55);
        break;
    case LiveToolPanelRules::StatusIcon::command:
        m_iconName = QStringLiteral("command");
        glyph = QStringLiteral(">_");
        break;
    case LiveToolPanelRules::StatusIcon::thinking:
        m_iconName = QStringLiteral("thinking");
        glyph = QStringLiteral("✳");
        break;
    }
    m_icon->setText(glyph);
    StyleHelper::setTextColor(m_icon, color);

    const QString provider = m_state.liveProvider().trimmed();
    m_provider->setVisible(!provider.isEmpty());
    m_provider->setText(QStringLiteral("模型: ") + provider);
    const QString thinking = m_state.liveThinking().trimmed();
    m_thinking->setVisible(!thinking.isEmpty());
    if (!thinking.isEmpty()) {
        // Two lines at most.
        const QFontMetrics metrics(m_thinking->font());
        // The label may not have its final width yet, hence the floor of 200. Two rows less 24 px
        // for wrapping loss give 376 px at that floor, and 776 px for a label 400 px wide.
        const int width = std::max(200, m_thinking->width());
        // Line breaks become spaces, since each would start a new row and defeat the two-row
        // limit. The copy is needed because replace() changes the string in place.
        const QString line = QStringLiteral("思考中... ") + QString(thinking).replace(u'\n', u' ');
        m_thinking->setText(metrics.elidedText(line, Qt::ElideRight, width * 2 - 24));
    }

    const QList<LiveToolRun> &runs = m_state.liveToolRuns();
    m_chips->setVisible(!runs.isEmpty());
    // Must not exceed runs.size(), as runs[i] is read below for every i under this count.
    const qsizetype shown = LiveToolPanelRules::chipCount(runs.size(), m_state.liveToolsExpanded());
    QPointer<LiveToolPanel> self(this);
    // The button pool only grows. Going from 5 runs to 2 leaves five buttons, the last three
    // hidden and ready for reuse.
    while (m_chipButtons.size() < shown) {
        // A chip stands for its place in the list; the run is read when it
        // is tapped.
        const qsizetype index = m_chipButtons.size();
        auto *chip = new QPushButton;
        chip->setObjectName(QStringLiteral("liveToolChip"));
        QFont font = chip->font();
        font.setPixelSize(12);
        chip->setFont(font);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(StyleHelper::chipCss(QStringLiteral("liveToolChip")));
        connect(chip, &QPushButton::clicked, this, [self, index] {
            // The list may have become shorter since the chip was drawn, so the index is checked
            // again at the click.
            if (self && index < self->m_state.liveToolRuns().size())
                emit self->openRun(self->m_state.liveToolRuns()[index]);
        });
        // Before the toggle, which stays last.
        if (m_toggle)
            m_chipLayout->removeWidget(m_toggle);
        // The layout appends, so the toggle is taken out and added again around each new chip.
        // Taking it out of the layout doesn't delete it.
        m_chipLayout->addWidget(chip);
        if (m_toggle)
            m_chipLayout->addWidget(m_toggle);
        m_chipButtons.push_back(chip);
    }
    for (qsizetype i = 0; i < m_chipButtons.size(); ++i) {
        QPushButton *chip = m_chipButtons[i];
        if (i < shown) {
            // The text is set anew on every pass because a reused button may now stand for another
            // run. It is cut to 220 px before buttonText converts it, so the cut can't split what
            // the conversion adds.
            const QString text = PlainText::buttonText(
                    chip->fontMetrics().elidedText(QStringLiteral(">_ ") + runs[i].command, Qt::ElideRight, 220));
            if (chip->text() != text)
                chip->setText(text);
        }
        chip->setVisible(i < shown);
    }
    const QString toggle = LiveToolPanelRules::toggleText(runs.size(), m_state.liveToolsExpanded());
    // Made only when there is first a text for it, after the chips above, so it starts out last in
    // the row.
    if (!m_toggle && !toggle.isEmpty()) {
        m_toggle = new QPushButton;
        m_toggle->setObjectName(QStringLiteral("liveToolsToggle"));
        m_toggle->setFlat(true);
        m_toggle->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;padding:2px 6px;}")
                                    .arg(StyleHelper::css(scheme.primary)));
        connect(m_toggle, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_state.setLiveToolsExpanded(!self->m_state.liveToolsExpanded());
        });
        m_chipLayout->addWidget(m_toggle);
    }
    if (m_toggle) {
        if (m_toggle->text() != toggle)
            m_toggle->setText(toggle);
        // An empty text means there is nothing to expand or collapse; the button is then hidden
        // but kept.
        m_toggle->setVisible(!toggle.isEmpty());
    }
}

QString LiveToolPanel::statusText() const
{
    return m_status->text();
}

QString LiveToolPanel::statusIconName() const
{
    return m_iconName;
}

// Walks the layout rather than the button pool, so the texts come in display order and include the
// toggle's when it is shown.
QStringList LiveToolPanel::chipTexts() const
{
    QStringList out;
    for (int i = 0; i < m_chipLayout->count(); ++i) {
        auto *button = qobject_cast<QPushButton *>(m_chipLayout->itemAt(i)->widget());
        // isHidden() tests the button's own flag, so this also works while the panel or its window
        // isn't on screen, where isVisible() would be false.
        if (button && !button->isHidden())
            out.push_back(button->text());
    }
    return out;
}

// Unlike chipTexts(), leaves out the toggle: position i here is run i in the state as last drawn.
QList<QPushButton *> LiveToolPanel::chips() const
{
    QList<QPushButton *> out;
    for (QPushButton *chip : m_chipButtons)
        if (!chip->isHidden())
            out.push_back(chip);
    return out;
}

} // namespace zl
