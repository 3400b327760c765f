/*
 * Shows a header that opens and closes a panel of log entries, with buttons that copy one entry,
 * copy the whole log or ask for it to be cleared. New entries, a change of expansion and a restyle
 * end in redraw(), which rebuilds the rows from m_entries, resizes the widget and emits
 * geometryWanted() so that its owner can place it again. The clear button calls the callback and
 * leaves m_entries alone; the rows go once setEntries() hands over a different list.
 */
#include "shell/error_log_dropdown.h"

#include "widgets/common/app_icons.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/tap_frame.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace zl {

namespace {

QFont monospaceFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The families are tried in this order; the style hint guides the choice when none of them is
    // installed.
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

QString ErrorLogDropdown::copyAllText(const QList<ErrorLogEntry> &entries)
{
    // Keeps the order of the list as given and sorts nothing. Two entries showing as A and B give
    // A, an empty line and B; an empty list gives an empty string.
    QStringList texts;
    texts.reserve(entries.size());
    for (const ErrorLogEntry &entry : entries)
        texts.append(entry.toDisplayText());
    return texts.join(QStringLiteral("\n\n"));
}

ErrorLogDropdown::ErrorLogDropdown(std::function<void()> onClear, SnackBar *notice, QWidget *parent)
    : QWidget(parent)
    , m_onClear(std::move(onClear))
    , m_notice(notice)
{
    setObjectName(QStringLiteral("error-log-dropdown"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new TapFrame;
    header->setObjectName(QStringLiteral("error-log-header"));
    header->setCursor(Qt::PointingHandCursor);
    header->setAttribute(Qt::WA_StyledBackground);
    m_header = header;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 10, 6);
    headerRow->setSpacing(6);
    m_arrow = new QLabel;
    headerRow->addWidget(m_arrow);
    headerRow->addWidget(StyleHelper::plainLabel(QStringLiteral("错误日志")));
    m_count = StyleHelper::plainLabel(QStringLiteral("0"));
    m_count->setObjectName(QStringLiteral("error-log-count"));
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setMinimumWidth(22);
    headerRow->addWidget(m_count);
    // The flag flips before the signal, so a slot that reads expanded() sees the new state. The
    // redraw comes last and so includes entries that a slot hands over during the signal.
    header->onTap = [this] {
        m_expanded = !m_expanded;
        emit toggled();
        redraw();
    };
    column->addWidget(header, 0, Qt::AlignLeft);

    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("error-log-panel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setFixedWidth(kPanelWidth);
    m_panel->setMaximumHeight(kPanelMaxHeight);
    auto *panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(12, 10, 12, 10);
    auto *tools = new QHBoxLayout;
    m_total = StyleHelper::plainLabel(QString());
    m_total->setObjectName(QStringLiteral("error-log-total"));
    tools->addWidget(m_total, 1);
    m_copyAll = new QPushButton(QStringLiteral("复制全部"));
    m_copyAll->setObjectName(QStringLiteral("error-log-copy-all"));
    m_clear = new QPushButton(QStringLiteral("清空"));
    m_clear->setObjectName(QStringLiteral("error-log-clear"));
    tools->addWidget(m_copyAll);
    tools->addWidget(m_clear);
    panelColumn->addLayout(tools);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("error-log-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item: redraw() inserts the rows before it and stops clearing
    // when it alone is left. It keeps a short list at the top of the scroll area.
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    panelColumn->addWidget(scroll, 1);
    m_empty = StyleHelper::plainLabel(QStringLiteral("暂无错误日志"));
    m_empty->setObjectName(QStringLiteral("error-log-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(m_empty);
    panelColumn->addWidget(m_empty, 1);
    column->addWidget(m_panel, 0, Qt::AlignLeft);

    connect(m_copyAll, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(copyAllText(m_entries));
        if (m_notice)
            m_notice->showMessage(QStringLiteral("已复制全部日志"), SnackBar::kVisibleMs);
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_onClear)
            m_onClear();
    });
    // Styles and fills the widget for the first time, with no entries and the panel closed.
    redraw();
}

void ErrorLogDropdown::setEntries(const QList<ErrorLogEntry> &entries)
{
    // The shell hands the log over on every rebuild (each tab switch);
    // restyling and rebuilding the rows then is a style sheet parse a switch.
    if (entries == m_entries)
        return;
    m_entries = entries;
    redraw();
}

// Redraws even when the value is unchanged and does not emit toggled(), which reports header taps.
void ErrorLogDropdown::setExpanded(bool expanded)
{
    m_expanded = expanded;
    redraw();
}

// The old rows are deleted at once, not later, so nothing that a row's own signal sets off may
// lead here. The copy button of a row keeps to this by touching the clipboard alone.
void ErrorLogDropdown::redraw()
{
    const ColorScheme &scheme = StyleHelper::scheme();
    setStyleSheet(QStringLiteral("QFrame#error-log-header, QWidget#error-log-panel { background: %1; border: 1px "
                                 "solid %2; border-radius: 12px; }"
                                 "QLabel#error-log-count { background: %3; color: %4; border-radius: 9px; "
                                 "padding: 0 6px; }")
                      .arg(StyleHelper::css(scheme.surfaceContainerHigh), StyleHelper::css(scheme.outlineVariant),
                           StyleHelper::css(scheme.errorContainer), StyleHelper::css(scheme.onErrorContainer)));
    const int count = int(m_entries.size());
    m_arrow->setPixmap(AppIcons::icon(m_expanded ? AppIcons::Kind::chevronUp : AppIcons::Kind::chevronDown,
                                      StyleHelper::text(), 16)
                           .pixmap(16, 16));
    m_count->setText(QString::number(count));
    m_total->setText(QStringLiteral("记录数: ") + QString::number(count));
    m_copyAll->setEnabled(count != 0);
    m_clear->setEnabled(count != 0);
    m_panel->setVisible(m_expanded);

    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // A closed panel gets no rows, which spares building labels nobody sees; opening it comes
    // through here again.
    if (m_expanded) {
        int at = 0;
        for (const ErrorLogEntry &entry : m_entries) {
            // The copy button's handler captures this text by value, so it does not depend on
            // m_entries after the loop.
            const QString text = entry.toDisplayText();
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 4, 0, 4);
            auto *label = StyleHelper::wrappedLabel(text);
            label->setObjectName(QStringLiteral("error-log-entry"));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            label->setFont(monospaceFont());
            layout->addWidget(label, 1);
            auto *copy = new QToolButton;
            copy->setObjectName(QStringLiteral("error-log-copy-one"));
            copy->setAutoRaise(true);
            copy->setToolTip(QStringLiteral("复制此条"));
            copy->setIcon(AppIcons::icon(AppIcons::Kind::copy, StyleHelper::muted(), 16));
            connect(copy, &QToolButton::clicked, this, [text] { QApplication::clipboard()->setText(text); });
            layout->addWidget(copy, 0, Qt::AlignTop);
            m_rows->insertWidget(at++, row);
        }
    }
    // setWidget() puts m_list under the scroll area's viewport, so the second parent is the scroll
    // area itself. Either it or the empty notice shows, never both.
    m_list->parentWidget()->parentWidget()->setVisible(count != 0);
    m_empty->setVisible(count == 0);
    // Resized before the signal, so a slot that positions the widget works with its final size.
    // Such a slot must not call restyle() or setExpanded(), which would come back here without
    // end.
    adjustSize();
    emit geometryWanted();
}

} // namespace zl
