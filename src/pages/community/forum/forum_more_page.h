#pragma once

#include "services/community/home_navigator.h"
#include "widgets/common/route_page.h"

class QVBoxLayout;
class QToolButton;

namespace zl {

class ForumMorePageState;

// "论坛区 · 查看更多": twenty threads a page under a fixed pager row. Going
// back ends it without a result.
class ForumMorePage : public RoutePage {
    Q_OBJECT
public:
    explicit ForumMorePage(ForumMoreRequest request, QWidget *parent = nullptr);

    ForumMorePageState *state() const { return m_state; }

private:
    void redraw();

    ForumMorePageState *m_state;
    QToolButton *m_create = nullptr;
    QVBoxLayout *m_pager = nullptr;
    QVBoxLayout *m_list = nullptr;
};

} // namespace zl
