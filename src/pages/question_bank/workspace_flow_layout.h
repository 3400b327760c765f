/*
 * Declares a wrapping layout whose height depends on its width, with measuring and placing both
 * left to arrange().
 */
#pragma once

#include <QLayout>
#include <QList>

namespace zl {

// Items left to right, wrapping onto new lines when the width runs out.
class WorkspaceFlowLayout : public QLayout {
public:
    explicit WorkspaceFlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~WorkspaceFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index outside the list, which is how a QLayout signals the end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // The zero height is harmless, because arrange() reads only the position and width.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    // Owned here; the destructor deletes what takeAt() has not handed out.
    QList<QLayoutItem *> m_items;
    int m_gap;
};

} // namespace zl
