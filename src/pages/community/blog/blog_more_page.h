#pragma once

#include "services/community/home_navigator.h"
#include "widgets/common/route_page.h"

class QLineEdit;
class QVBoxLayout;

namespace zl {

class BlogMorePageState;

// "博客系统 · 查看更多": the full blog list, twenty posts a page, with its own
// search, topic chips and pager. Going back ends it without a result.
class BlogMorePage : public RoutePage {
    Q_OBJECT
public:
    explicit BlogMorePage(BlogMoreRequest request, QWidget *parent = nullptr);

    BlogMorePageState *state() const { return m_state; }
    QLineEdit *searchField() const { return m_search; }

private:
    void redraw();

    BlogMorePageState *m_state;
    QVBoxLayout *m_body = nullptr;
    // Made once: it keeps the focus and what was typed while the rest redraws.
    QLineEdit *m_search = nullptr;
    QString m_fieldQuery;   // the search text the field last took from the state
};

} // namespace zl
