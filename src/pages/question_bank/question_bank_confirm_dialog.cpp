/*
 * Fills an overlay panel with a title, a text and two buttons, and opens it from the constructor.
 * Both buttons only close the overlay; the answer is sent from closed, so every way of closing
 * that emits it reports through the same signal.
 */
#include "pages/question_bank/question_bank_confirm_dialog.h"

#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

QuestionBankConfirmDialog::QuestionBankConfirmDialog(QWidget *host, const QString &title, const QString &text,
                                                     const QString &confirmText)
    : QuestionBankOverlay(host, Placement::centered)
{
    setObjectName(QStringLiteral("qbConfirmDialog"));
    setPanelWidth(420);
    panelLayout()->addWidget(StyleHelper::title(title, panel(), 1.15));
    panelLayout()->addWidget(StyleHelper::wrappedLabel(text, panel()));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("取消"), panel());
    m_confirm = new QPushButton(confirmText, panel());
    m_confirm->setObjectName(QStringLiteral("qbConfirmAction"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    panelLayout()->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QuestionBankOverlay::closeOverlay);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Must be set before closing, because the closed handler reads it; left alone, it stays
        // false.
        m_answer = true;
        closeOverlay();
    });
    connect(this, &QuestionBankOverlay::closed, this, [this] { emit answered(m_answer); });
    // Comes last, when the panel is filled and the handlers are connected.
    openOverlay();
}

} // namespace zl
