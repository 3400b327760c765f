#pragma once

#include <QMargins>
#include <QWidget>

class QLabel;

namespace zl {

class AppLoadingIndicator;

// The loading ring with a caption under it, placed at the bottom left of its
// space inside `padding`.
class AppLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit AppLoadingView(const QString &message, const QMargins &padding = QMargins(16, 16, 16, 16),
                            QWidget *parent = nullptr);

    QString message() const;
    AppLoadingIndicator *indicator() const { return m_indicator; }

private:
    AppLoadingIndicator *m_indicator;
    QLabel *m_caption;
};

} // namespace zl
