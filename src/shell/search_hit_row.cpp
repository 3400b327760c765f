#include "shell/search_hit_row.h"

#include "widgets/common/elided_label.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zl {

AppIcons::Kind SearchHitRow::iconFor(SearchKind kind)
{
    switch (kind) {
    case SearchKind::page:
        return AppIcons::Kind::dashboard;
    case SearchKind::question:
        return AppIcons::Kind::quiz;
    case SearchKind::article:
        return AppIcons::Kind::article;
    case SearchKind::project:
        return AppIcons::Kind::graph;
    case SearchKind::topic:
        return AppIcons::Kind::category;
    case SearchKind::profile:
        return AppIcons::Kind::person;
    }
    return AppIcons::Kind::dashboard;
}

SearchHitRow::SearchHitRow(const SearchHit &hit, int height, QWidget *parent)
    : TapFrame(parent)
    , m_hit(hit)
{
    setObjectName(QStringLiteral("search-hit-row"));
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 10, 2);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(AppIcons::icon(iconFor(hit.kind), StyleHelper::muted(), 18).pixmap(18, 18));
    icon->setFixedSize(18, 18);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    auto *title = new ElidedLabel(hit.title, 1);
    title->setObjectName(QStringLiteral("search-hit-title"));
    auto *subtitle = new ElidedLabel(hit.subtitle, 1);
    subtitle->setObjectName(QStringLiteral("search-hit-subtitle"));
    StyleHelper::setMuted(subtitle);
    StyleHelper::scaleFont(subtitle, 0.86);
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    onEnter = [this] { setHighlighted(true); };
    onExit = [this] { setHighlighted(false); };
    restyle();
}

void SearchHitRow::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    restyle();
}

void SearchHitRow::restyle()
{
    setStyleSheet(m_highlighted ? QStringLiteral("QFrame#search-hit-row { background: %1; border-radius: 8px; }")
                                      .arg(StyleHelper::css(StyleHelper::scheme().surfaceContainerHighest))
                                : QStringLiteral("QFrame#search-hit-row { background: transparent; }"));
}

} // namespace zl
