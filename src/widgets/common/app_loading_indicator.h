#pragma once

#include <QWidget>

class QVariantAnimation;

namespace zl {

// The application's loading mark: a thin indeterminate ring in the primary
// colour that turns once every 1.1 s and breathes between 86 % and 100 % of
// its size within each turn.
class AppLoadingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 1100;

    explicit AppLoadingIndicator(double size = 28.0, QWidget *parent = nullptr);

    double side() const { return m_size; }
    QSize sizeHint() const override;

    // Turn (0..1) and scale of the ring at a point of its own cycle.
    static double rotationAt(double t) { return t; }
    static double scaleAt(double t);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qint64 elapsedMs() const;

    double m_size;
    QVariantAnimation *m_controller;
};

} // namespace zl
