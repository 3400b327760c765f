#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zl {

class MarkdownView;

// The Flag and WP fields with the Markdown preview toggle, shared by the
// sheet's submission form and the submission dialog. It holds no state of
// its own beyond the fields: the owner sets the preview and reads the texts.
class QuestionSubmissionFields : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString wpHint;
        int wpMinLines = 5;
        int wpMaxLines = 10;
        // Beside the preview toggle; none when empty.
        QString note;
    };

    QuestionSubmissionFields(const Options &options, QWidget *parent = nullptr);

    QLineEdit *flagField() const { return m_flag; }
    QPlainTextEdit *wpField() const { return m_wp; }
    QPushButton *previewToggle() const { return m_toggle; }
    MarkdownView *preview() const { return m_preview; }
    // The row of the toggle; owners add their button at its end.
    QHBoxLayout *toggleRow() const { return m_row; }

    QString flagText() const;
    QString wpText() const;
    // Sets a field only when its text differs, so the cursor stays put while typing.
    void setTexts(const QString &flag, const QString &wp);
    // Shows or hides the preview of the trimmed WP ("_暂无内容_" when empty).
    void showPreview(bool show);

    static QString previewMarkdown(const QString &wp);

signals:
    void flagEdited(const QString &text);
    void wpEdited(const QString &text);
    void previewToggled();

private:
    QLineEdit *m_flag;
    QPlainTextEdit *m_wp;
    QPushButton *m_toggle;
    QHBoxLayout *m_row;
    MarkdownView *m_preview;
};

} // namespace zl
