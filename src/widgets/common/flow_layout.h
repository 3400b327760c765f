#pragma once

#include <QLayout>
#include <QList>

namespace zl {

// Items in order, wrapping onto further lines when the width runs out (chip
// rows, pill rows, rows of controls). Hidden widgets take no place.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~FlowLayout() override;

    // Where each line sits: Qt::AlignLeft or Qt::AlignRight across, and
    // Qt::AlignTop or Qt::AlignVCenter for items shorter than their line.
    // Lines start at the left and items at the top unless told otherwise.
    void setLineAlignment(Qt::Alignment alignment);
    // An item wider than the row is narrowed to the row (the default); when
    // off it keeps its own width and runs past the edge.
    void setNarrowsWideItems(bool narrows);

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
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
    Qt::Alignment m_lineAlignment = Qt::AlignLeft | Qt::AlignTop;
    bool m_narrowsWideItems = true;
};

} // namespace zl
