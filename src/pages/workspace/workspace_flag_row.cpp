/*
 * Builds the row for one flag, with a button for each given action. The flag and the actions are
 * fixed at construction, while note and source start empty and can be set again on a row that is
 * kept. The row knows nothing of the lists around it: a click just runs the function of its
 * action.
 */
#include "pages/workspace/workspace_flag_row.h"

#include "services/workspace/workspace_flag_scanner.h"
#include "widgets/common/flow_layout.h"
#include "widgets/theme/style_helper.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

namespace {

const QColor kMatchedGreen = QColor::fromRgba(0xFF42A05A);

} // namespace

WorkspaceFlagRow::WorkspaceFlagRow(const QString &flag, const QList<Action> &actions, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);

    m_flag = new QLineEdit(flag, this);
    m_flag->setObjectName(QStringLiteral("workspace-flag-text"));
    m_flag->setReadOnly(true);
    m_flag->setFrame(false);
    m_flag->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A long flag shows its beginning, not its end.
    m_flag->setCursorPosition(0);
    column->addWidget(m_flag);

    m_note = StyleHelper::wrappedLabel(QString(), this);
    m_note->hide();
    column->addWidget(m_note);

    auto *bar = new QWidget(this);
    auto *flow = new FlowLayout(bar, 0, 4);
    flow->setNarrowsWideItems(false);
    m_chip = StyleHelper::chip(QString(), false, bar);
    flow->addWidget(m_chip);
    for (const Action &action : actions) {
        auto *button = new QToolButton(bar);
        button->setToolTip(action.tooltip);
        button->setAutoRaise(true);
        // Without a theme icon, an action with the glyph "✓" shows it as text, while one with an
        // empty glyph gets the file icon.
        QIcon icon = QIcon::fromTheme(action.iconName);
        if (icon.isNull() && action.glyph.isEmpty())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        if (icon.isNull())
            button->setText(action.glyph);
        else
            button->setIcon(icon);
        // The function is copied, since the caller's list may be gone by the time of the click. It
        // must hold something, as calling an empty one throws.
        connect(button, &QToolButton::clicked, this, [run = action.run] { run(); });
        flow->addWidget(button);
        m_buttons.push_back(button);
    }
    column->addWidget(bar);
}

void WorkspaceFlagRow::setNote(const QString &note, bool matched)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    // The colour is set on every call, since a reused row may still have the other one.
    if (matched)
        StyleHelper::setTextColor(m_note, kMatchedGreen);
    else
        StyleHelper::setMuted(m_note);
}

void WorkspaceFlagRow::setSource(const QString &source)
{
    m_chip->setText(WorkspaceFlagScanner::flagSourceLabel(source));
    m_chip->setToolTip(QStringLiteral("来源: ") + source);
}

QToolButton *WorkspaceFlagRow::button(const QString &tooltip) const
{
    // Tooltips serve as keys: the first match wins, and an unknown one gives null.
    for (QToolButton *button : m_buttons) {
        if (button->toolTip() == tooltip)
            return button;
    }
    return nullptr;
}

} // namespace zl
