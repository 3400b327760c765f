/*
 * Shows a list of texts as checkable buttons in a wrapping layout, with at most the owner's
 * selection checked. setChips() is the one way in for both texts and selection, and chipClicked()
 * the one way out. A click does not change m_selected, so the owner must answer it with setChips()
 * for the new chip to light up.
 */
#include "pages/question_bank/question_bank_chip_row.h"

#include "widgets/common/flow_layout.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/style_helper.h"

#include <QPushButton>

namespace zl {

QuestionBankChipRow::QuestionBankChipRow(QWidget *parent) : QWidget(parent)
{
    m_flow = new FlowLayout(this, 8, 8);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A narrower row wraps into more lines, so the parent layout has to ask heightForWidth() for
    // the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setStyleSheet(QStringLiteral(
                      "QPushButton#qbChip { background: %1; color: %2; border: 1px solid %3;"
                      " border-radius: 14px; padding: 4px 12px; }"
                      "QPushButton#qbChip:hover { border-color: %4; }"
                      "QPushButton#qbChip:checked { background: %5; color: %6; border-color: %4; }")
                      .arg(StyleHelper::css(StyleHelper::surface()),
                           StyleHelper::css(StyleHelper::text()),
                           StyleHelper::css(StyleHelper::border()),
                           StyleHelper::css(StyleHelper::scheme().primary),
                           StyleHelper::css(StyleHelper::scheme().primaryContainer),
                           StyleHelper::css(StyleHelper::scheme().onPrimaryContainer)));
}

void QuestionBankChipRow::setChips(const QStringList &chips, const QString &selected)
{
    m_selected = selected;
    // The buttons are remade only when the texts differ; a change of selection alone keeps them,
    // along with their keyboard focus.
    if (chips != m_chips) {
        m_chips = chips;
        m_flow->clear();
        // m_buttons is emptied together with the flow, so that position i means the same chip in
        // m_chips and m_buttons.
        m_buttons.clear();
        for (const QString &text : chips) {
            auto *chip = new QPushButton(this);
            chip->setObjectName(QStringLiteral("qbChip"));
            chip->setCheckable(true);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setText(PlainText::buttonText(text));
            chip->setFocusPolicy(Qt::TabFocus);
            // The owner's state decides the selection; a click only reports.
            connect(chip, &QPushButton::clicked, this, [this, text] {
                // A checkable button toggles itself before clicked is emitted. With "A" selected,
                // a click on "B" checks B; this undoes that before the signal goes out, which
                // carries the text as given, not the button's caption.
                applySelection();
                emit chipClicked(text);
            });
            m_flow->addWidget(chip);
            m_buttons.append(chip);
        }
        updateGeometry();
    }
    applySelection();
}

QPushButton *QuestionBankChipRow::chipButton(const QString &text) const
{
    // Looks the text up as passed to setChips(). An unknown text gives -1 and so null; of equal
    // texts the first one wins.
    const qsizetype i = m_chips.indexOf(text);
    return i >= 0 ? m_buttons.value(i) : nullptr;
}

int QuestionBankChipRow::heightForWidth(int width) const
{
    return m_flow->heightForWidth(width);
}

void QuestionBankChipRow::applySelection()
{
    // A selection that matches no chip leaves them all unchecked, and equal texts are checked
    // together.
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_chips[i] == m_selected);
}

} // namespace zl
