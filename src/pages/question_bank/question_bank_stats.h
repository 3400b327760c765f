#pragma once

#include <QWidget>

class QLabel;

namespace zl {

// Three equal cards: question total, trainable and solved counts.
class QuestionBankStats : public QWidget {
    Q_OBJECT
public:
    explicit QuestionBankStats(QWidget *parent = nullptr);
    void setValues(int total, int open, int done);

    QString totalText() const;
    QString openText() const;
    QString doneText() const;

private:
    QLabel *m_total = nullptr;
    QLabel *m_open = nullptr;
    QLabel *m_done = nullptr;
};

} // namespace zl
