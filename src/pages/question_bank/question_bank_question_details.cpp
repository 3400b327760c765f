/*
 * Shows a question's text in a modal dialog with a scrolling body and a single close button. The
 * constructor takes its body from detailsText, which composes the text without any widget, and it
 * keeps no copy of the question.
 */
#include "pages/question_bank/question_bank_question_details.h"

#include "pages/question_bank/question_bank_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zl {

QuestionBankQuestionDetails::QuestionBankQuestionDetails(const ZeltoQuestion &question, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(question.title);
    setModal(true);
    resize(600, 460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);

    // Title "Login" with id "q7" reads "Login (q7)".
    QLabel *heading = QuestionBankStyle::plainLabel(
        question.title + QStringLiteral(" (") + question.id + QStringLiteral(")"), this);
    heading->setWordWrap(true);
    QuestionBankStyle::setPointSizeFactor(heading, 1.25, true);
    column->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the label follow the viewport's width, so long lines wrap and the body scrolls
    // vertically.
    scroll->setWidgetResizable(true);
    QLabel *body = QuestionBankStyle::plainLabel(detailsText(question));
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The body was created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setDefault(true);
    actions->addWidget(close);
    column->addLayout(actions);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QString QuestionBankQuestionDetails::detailsText(const ZeltoQuestion &question)
{
    // Empty entries become blank lines after the join. With two steps the list holds seven
    // entries: description, blank, flag format, blank, heading and the two steps. Without steps
    // the text ends at the heading.
    QStringList lines;
    lines << question.description << QString();
    lines << QStringLiteral("Flag 格式：") + question.flagFormat << QString();
    lines << QStringLiteral("建议步骤：");
    for (const QString &step : question.steps)
        lines << QStringLiteral("•  ") + step;
    return lines.join(QLatin1Char('\n'));
}

} // namespace zl
