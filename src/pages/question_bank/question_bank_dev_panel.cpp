/*
 * Shows a title and description centred in a framed box inside a scroll area. The box's height
 * follows the top-level window, not the panel, and is set again on each resize and show.
 */
#include "pages/question_bank/question_bank_dev_panel.h"

#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace zl {

QuestionBankDevPanel::QuestionBankDevPanel(const QString &title, const QString &description, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 12, 16, 12);

    m_box = new QFrame(content);
    m_box->setObjectName(QStringLiteral("qbDevPanel"));
    // The style is made from the object name, so the name has to be set first.
    m_box->setStyleSheet(StyleHelper::frameCss(m_box->objectName(), 18));
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(24, 24, 24, 24);
    // This stretch and the equal one at the end share the spare height, which centres the two
    // labels vertically.
    column->addStretch(1);
    QLabel *titleLabel = StyleHelper::plainLabel(title, m_box);
    titleLabel->setAlignment(Qt::AlignCenter);
    StyleHelper::scaleFont(titleLabel, 1.4, QFont::Bold);
    QLabel *descLabel = StyleHelper::plainLabel(description, m_box);
    descLabel->setAlignment(Qt::AlignCenter);
    descLabel->setWordWrap(true);
    StyleHelper::setMuted(descLabel);
    column->addWidget(titleLabel);
    column->addSpacing(10);
    column->addWidget(descLabel);
    column->addStretch(1);

    outer->addWidget(m_box);
    outer->addStretch(1);
    setWidget(content);
}

void QuestionBankDevPanel::fitBox()
{
    // A window 600 high gives a box of 360; below 200 the floor of 120 takes over.
    if (QWidget *w = window())
        m_box->setFixedHeight(qMax(120, int(w->height() * 0.6)));
}

void QuestionBankDevPanel::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitBox();
}

void QuestionBankDevPanel::showEvent(QShowEvent *event)
{
    // While hidden, the panel may have been put into another window, so the height is taken
    // afresh.
    QScrollArea::showEvent(event);
    fitBox();
}

} // namespace zl
