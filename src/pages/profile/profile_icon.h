#pragma once

#include <QColor>
#include <QWidget>

namespace zl {

// The small line icons of the profile page, drawn in one colour.
class ProfileIcon : public QWidget {
    Q_OBJECT
public:
    enum class Shape { person, history, bookmark, people, groups, settings, help, chevron, verified, shield,
                       checkCircle, article, graph, chat, quiz, remove };

    ProfileIcon(Shape shape, int size, QColor color = QColor(), QWidget *parent = nullptr);
    void setShape(Shape shape);
    void setColor(const QColor &color);
    Shape shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape m_shape;
    QColor m_color;   // invalid: the muted text colour
};

} // namespace zl
