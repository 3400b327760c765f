/*
 * Stacks the loading ring over its caption in an inner column and pins that column to the bottom
 * left. The layouts take ownership of the widgets created here without a parent.
 */
#include "widgets/common/app_loading_view.h"

#include "widgets/common/app_loading_indicator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zl {

AppLoadingView::AppLoadingView(const QString &message, const QMargins &padding, QWidget *parent)
    : QWidget(parent)
    , m_indicator(new AppLoadingIndicator(28.0))
    , m_caption(new QLabel(message))
{
    // Markup in a message is shown literally, not interpreted.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setForegroundRole(QPalette::PlaceholderText);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(10);
    columnLayout->addWidget(m_indicator, 0, Qt::AlignHCenter);
    columnLayout->addWidget(m_caption, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    // The stretch takes the spare height above the column.
    layout->addStretch(1);
    layout->addWidget(column, 0, Qt::AlignLeft | Qt::AlignBottom);
}

QString AppLoadingView::message() const
{
    return m_caption->text();
}

} // namespace zl
