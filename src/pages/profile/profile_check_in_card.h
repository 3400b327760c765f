#pragma once

#include "widgets/common/surface_frame.h"

class QLabel;
class QPushButton;

namespace zl {

// The daily check-in: today's date, the number of days, the last day and
// the button, disabled once today is recorded.
class ProfileCheckInCard : public SurfaceFrame {
    Q_OBJECT
public:
    struct Data {
        QString today;
        int totalDays = 0;
        QString lastCheckInDate;   // empty: "暂无"
        bool checkedInToday = false;
        bool busy = false;
    };

    explicit ProfileCheckInCard(QWidget *parent = nullptr);
    void setData(const Data &data);
    // Takes the theme's colours again (after a theme change).
    void applyStyle();

    QLabel *todayLabel() const { return m_today; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *lastLabel() const { return m_last; }
    QPushButton *button() const { return m_button; }

signals:
    void checkInRequested();

private:
    QLabel *m_today = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_last = nullptr;
    QPushButton *m_button = nullptr;
};

} // namespace zl
