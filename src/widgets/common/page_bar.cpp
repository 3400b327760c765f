/*
 * Builds a bar whose back button finishes its page, and empties layouts recursively.
 */
#include "widgets/common/page_bar.h"

#include "widgets/common/route_page.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zl {

PageBar pageBar(RoutePage *page, const QString &title, const QString &backObjectName)
{
    PageBar bar;
    // Made without a parent: it belongs to the caller until a layout or parent takes it.
    bar.widget = new QWidget;
    bar.row = new QHBoxLayout(bar.widget);
    bar.row->setContentsMargins(12, 8, 12, 8);
    auto *back = new QToolButton;
    back->setObjectName(backObjectName);
    back->setText(QStringLiteral("\u2190"));
    back->setToolTip(QStringLiteral("返回"));
    // With the page as context the connection ends when the page goes, so the captured pointer is
    // not used after that.
    QObject::connect(back, &QToolButton::clicked, page, [page] { page->finish(); });
    bar.row->addWidget(back);
    QLabel *label = StyleHelper::plainLabel(title);
    StyleHelper::scaleFont(label, 1.15, QFont::Bold);
    bar.row->addWidget(label, 1);
    return bar;
}

void clearLayout(QLayout *layout)
{
    // An inner layout is its own item, so it is emptied first and then deleted below. Widgets wait
    // for the event loop, so one of them may trigger the clearing from its own signal.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

} // namespace zl
