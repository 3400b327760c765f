#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace zl {

class FlowLayout;

// A wrapping row of filter chips; the chip whose text equals the selection
// is drawn selected. A tap reports the chip's text; the owner decides.
class QuestionBankChipRow : public QWidget {
    Q_OBJECT
public:
    explicit QuestionBankChipRow(QWidget *parent = nullptr);

    void setChips(const QStringList &chips, const QString &selected);
    QStringList chips() const { return m_chips; }
    QString selected() const { return m_selected; }
    QPushButton *chipButton(const QString &text) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void chipClicked(const QString &text);

private:
    void applySelection();

    FlowLayout *m_flow = nullptr;
    QStringList m_chips;
    QString m_selected;
    QList<QPushButton *> m_buttons;
};

} // namespace zl
