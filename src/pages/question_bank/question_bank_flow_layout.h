#pragma once

#include <QLayout>
#include <QList>

namespace zl {

// A row of items that wraps onto further lines when the width runs out
// (the chip rows and pill rows of the question bank).
class QuestionBankFlowLayout : public QLayout {
public:
    explicit QuestionBankFlowLayout(QWidget *parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~QuestionBankFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // Deletes every item and the widgets they hold.
    void clear();

private:
    int doLayout(const QRect &rect, bool testOnly) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

} // namespace zl
