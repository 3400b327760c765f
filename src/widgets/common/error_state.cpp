/*
 * Builds a centred failure message over a retry button, whose click emits a signal and then, if
 * the view outlives it, runs the stored callback.
 */
#include "widgets/common/error_state.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

ErrorState::ErrorState(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_onRetry(std::move(onRetry))
    , m_retry(new QPushButton(QStringLiteral("重试")))
{
    auto *text = new QLabel(QStringLiteral("加载失败"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);

    // Being set on this view, the layout also makes it the parent, and so the owner, of the
    // parentless label and button.
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(m_retry, &QPushButton::clicked, this, [this] {
        // Either reaction may replace this view; keep nothing of it in use.
        const QPointer<ErrorState> self(this);
        emit retryRequested();
        if (!self)
            return;
        // A local copy outlives m_onRetry should the callback delete this view while running.
        const auto onRetry = m_onRetry;
        if (onRetry)
            onRetry();
    });
}

} // namespace zl
