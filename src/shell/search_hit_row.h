#pragma once

#include "services/search/search_hit.h"
#include "widgets/common/app_icons.h"
#include "widgets/common/tap_frame.h"

class QLabel;

namespace zl {

// One search hit as both search views draw it: the kind's icon, the title
// and the subtitle on one line each, cut with an ellipsis, never read as
// markup.
class ElidedLabel;

class SearchHitRow : public TapFrame {
    Q_OBJECT
public:
    SearchHitRow(const SearchHit &hit, int height, QWidget *parent = nullptr);

    const SearchHit &hit() const { return m_hit; }
    // Shows another hit in this row: the list above the field keeps its rows
    // from one keystroke to the next.
    void setHit(const SearchHit &hit);
    void setHighlighted(bool highlighted);

    static AppIcons::Kind iconFor(SearchKind kind);

private:
    void restyle();

    SearchHit m_hit;
    QLabel *m_icon;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    bool m_highlighted = false;
};

} // namespace zl
