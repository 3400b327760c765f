#pragma once

#include "services/chat/model_info.h"

#include <QList>
#include <QWidget>

class QFrame;

namespace zl {

// The model list that the model button opens: a transparent layer over the
// whole window (a press on it closes without a choice) holding a raised
// card of one row per model, placed above the button but never above the
// window's top edge.
class ModelPickerPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListHeight = 288;

    // `button` in the coordinates of `overlay`.
    ModelPickerPopup(const QList<ModelInfo> &models, const QRect &button, QWidget *overlay);

    QRect listGeometry() const;

signals:
    void picked(const QString &key);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QFrame *m_card = nullptr;
};

} // namespace zl
