#pragma once

#include <QAbstractButton>

namespace zl {

// An on/off switch: a rounded track with a round thumb, in the theme's colours.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zl
