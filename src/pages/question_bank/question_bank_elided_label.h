#pragma once

#include <QWidget>

namespace zl {

// Plain text cut to a number of lines, the last one ending in an ellipsis
// when the text does not fit.
class QuestionBankElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit QuestionBankElidedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The lines drawn at the given width.
    QStringList linesForWidth(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_maxLines;
};

} // namespace zl
