#pragma once

#include <QLayout>
#include <QList>

namespace zl {

// The question sheet's row of controls: items in order, wrapping onto further
// lines when the width runs out, each line aligned to the end. Hidden widgets
// take no place.
class QuestionSheetActionLayout : public QLayout {
public:
    explicit QuestionSheetActionLayout(QWidget *parent = nullptr, int spacing = 8);
    ~QuestionSheetActionLayout() override;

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

private:
    int doLayout(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
};

} // namespace zl
