#pragma once

#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zl {

// Previous / next buttons, the page position and a jump field. The field's
// text is parsed on submit; the controller clamps the number.
class QuestionBankPager : public QWidget {
    Q_OBJECT
public:
    explicit QuestionBankPager(QWidget *parent = nullptr);

    void setPages(int page, int totalPages);
    // The page a submitted jump text asks for: the trimmed text as a whole
    // number, or none when it is not one.
    static std::optional<int> parseJump(const QString &text);

    QPushButton *prevButton() const { return m_prev; }
    QPushButton *nextButton() const { return m_next; }
    QLabel *positionLabel() const { return m_position; }
    QLineEdit *jumpField() const { return m_jump; }
    bool isOneLine() const { return m_oneLine; }

signals:
    void prevRequested();
    void nextRequested();
    void jumpRequested(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool oneLine);

    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_position = nullptr;
    QLineEdit *m_jump = nullptr;
    QGridLayout *m_grid = nullptr;
    bool m_oneLine = true;
    bool m_arranged = false;
};

} // namespace zl
