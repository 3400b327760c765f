#pragma once

#include <QString>

class QHBoxLayout;
class QLayout;
class QWidget;

namespace zl {

class RoutePage;

// The bar of a pushed page: a back button that finishes the page and its
// title; callers add their actions to `row`.
struct PageBar {
    QWidget *widget = nullptr;
    QHBoxLayout *row = nullptr;
};
PageBar pageBar(RoutePage *page, const QString &title, const QString &backObjectName);

// Takes every item out of `layout`, inner layouts too; widgets go later.
void clearLayout(QLayout *layout);

} // namespace zl
