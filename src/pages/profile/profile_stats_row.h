#pragma once

#include <QWidget>

namespace zl {

// Two fixed tiles side by side: "26" over "已完成" and "8" over "进行中".
class ProfileStatsRow : public QWidget {
    Q_OBJECT
public:
    explicit ProfileStatsRow(QWidget *parent = nullptr);
};

} // namespace zl
