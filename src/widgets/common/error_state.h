#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace zl {

// A failed load: "加载失败" with a "重试" button under it, centred.
class ErrorState : public QWidget {
    Q_OBJECT
public:
    explicit ErrorState(std::function<void()> onRetry, QWidget *parent = nullptr);

    QPushButton *retryButton() const { return m_retry; }

signals:
    void retryRequested();

private:
    std::function<void()> m_onRetry;
    QPushButton *m_retry;
};

} // namespace zl
