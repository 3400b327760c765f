#pragma once

#include <QList>

namespace zl {

// Where a list changed: from `at` on, `gone` rows of the old list stand
// where `come` rows of the new one do; the head before them and the tail
// after them are the same in both. A view changes only those rows.
struct ListChange {
    qsizetype at = 0;
    qsizetype gone = 0;
    qsizetype come = 0;
};

template <typename T>
ListChange listChange(const QList<T> &old, const QList<T> &now)
{
    qsizetype head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head])
        ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < now.size() - head
           && old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    return {head, old.size() - head - tail, now.size() - head - tail};
}

} // namespace zl
