#pragma once

#include "services/chat/model_info.h"

#include <QList>
#include <QWidget>

class QFrame;
class QGraphicsOpacityEffect;
class QScrollArea;
class QVariantAnimation;

namespace zl {

// The model list that the model button opens: a transparent layer over the
// whole window (a press on it closes without a choice) holding a raised
// card of one row per model, placed above the button but never above the
// window's top edge. It fades in while sliding up, and out again.
class ModelPickerPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListHeight = 288;
    static constexpr int kRowHeight = 46;
    static constexpr int kListPadding = 6;
    static constexpr int kAnimationMs = 180;
    // The slide, as a share of the card's height.
    static constexpr double kSlide = 0.08;

    // `button` in the coordinates of `overlay`.
    ModelPickerPopup(const QList<ModelInfo> &models, const QRect &button, QWidget *overlay);

    // Where the card rests once open.
    QRect listGeometry() const { return m_place; }
    // Where it is drawn now, and how opaque (0..1), in this layer's
    // coordinates.
    QRect cardGeometry() const;
    double opacity() const { return m_progress; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QVariantAnimation *animation() const { return m_animation; }
    // Closes without a choice.
    void dismiss();

signals:
    void picked(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyProgress(double t);

    static constexpr int kShadowRoom = 24;

    QWidget *m_frame = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QFrame *m_card = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QRect m_place;
    double m_progress = 0.0;
    bool m_closing = false;
};

} // namespace zl
