/*
 * Stacks a flag field, a WP editor, a toggle row and a preview that starts hidden, and reports
 * edits through signals. Pressing the toggle changes nothing here: it emits previewToggled, and
 * the owner answers with showPreview and the state it keeps. The preview is rendered only in that
 * call, so an owner that wants it to follow typing has to call showPreview again after an edit.
 */
#include "pages/question_bank/question_submission_fields.h"

#include "platform/text.h"
#include "widgets/common/markdown_view.h"
#include "widgets/theme/style_helper.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

QuestionSubmissionFields::QuestionSubmissionFields(const Options &options, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(StyleHelper::plainLabel(QStringLiteral("Flag *"), this));
    m_flag = new QLineEdit(this);
    m_flag->setObjectName(QStringLiteral("submissionFlag"));
    m_flag->setPlaceholderText(QStringLiteral("如：flag{...}"));
    column->addWidget(m_flag);

    column->addWidget(StyleHelper::plainLabel(QStringLiteral("WP (Markdown) *"), this));
    m_wp = new QPlainTextEdit(this);
    m_wp->setObjectName(QStringLiteral("submissionWp"));
    m_wp->setPlaceholderText(options.wpHint);
    // Turns the line limits into pixels: with a line spacing of 16 and a frame width of 1, a
    // minimum of 5 lines gives 5 * 16 + 14 = 94.
    const int line = QFontMetrics(m_wp->font()).lineSpacing();
    const int chrome = 2 * m_wp->frameWidth() + 12;
    m_wp->setMinimumHeight(options.wpMinLines * line + chrome);
    m_wp->setMaximumHeight(options.wpMaxLines * line + chrome);
    column->addWidget(m_wp);

    m_row = new QHBoxLayout;
    m_row->setSpacing(8);
    m_toggle = new QPushButton(QStringLiteral("Markdown 预览"), this);
    m_toggle->setObjectName(QStringLiteral("submissionPreviewToggle"));
    m_row->addWidget(m_toggle);
    if (!options.note.isEmpty()) {
        QLabel *note = StyleHelper::wrappedLabel(options.note, this);
        note->setObjectName(QStringLiteral("submissionNote"));
        StyleHelper::setMuted(note);
        m_row->addWidget(note, 1);
    } else {
        // Takes the free width that the note would otherwise fill, so a button the owner appends
        // later still ends up at the far end.
        m_row->addStretch(1);
    }
    column->addLayout(m_row);

    m_preview = new MarkdownView(this);
    m_preview->setObjectName(QStringLiteral("submissionPreview"));
    m_preview->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid %1; border-radius: 10px; padding: 6px; }")
                                 .arg(StyleHelper::css(StyleHelper::border())));
    m_preview->hide();
    column->addWidget(m_preview);

    connect(m_flag, &QLineEdit::textChanged, this, &QuestionSubmissionFields::flagEdited);
    // QPlainTextEdit::textChanged carries no text, so it is read here; the QLineEdit signal above
    // brings its own.
    connect(m_wp, &QPlainTextEdit::textChanged, this, [this] { emit wpEdited(m_wp->toPlainText()); });
    connect(m_toggle, &QPushButton::clicked, this, &QuestionSubmissionFields::previewToggled);
}

QString QuestionSubmissionFields::flagText() const
{
    return m_flag->text();
}

QString QuestionSubmissionFields::wpText() const
{
    return m_wp->toPlainText();
}

void QuestionSubmissionFields::setTexts(const QString &flag, const QString &wp)
{
    // The comparison also ends a feedback loop: setting a text emits an edit signal, an owner may
    // store it and call back, and the second call then finds nothing to change.
    if (m_flag->text() != flag)
        m_flag->setText(flag);
    if (m_wp->toPlainText() != wp)
        m_wp->setPlainText(wp);
}

void QuestionSubmissionFields::showPreview(bool show)
{
    m_toggle->setText(show ? QStringLiteral("关闭预览") : QStringLiteral("Markdown 预览"));
    if (show)
        m_preview->setMarkdownText(previewMarkdown(wpText()));
    m_preview->setVisible(show);
}

QString QuestionSubmissionFields::previewMarkdown(const QString &wp)
{
    // A WP of nothing but whitespace counts as empty too and gets the placeholder.
    const QString trimmed = trimText(wp);
    return trimmed.isEmpty() ? QStringLiteral("_暂无内容_") : trimmed;
}

} // namespace zl
