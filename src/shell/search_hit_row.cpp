/*
 * Draws one search result as a clickable row with an icon, a title and a subtitle, and keeps its
 * copy of the hit in step with what is shown. The constructor and setHit() fill the same three
 * child widgets, so a row can be reused for another result. Mouse enter and leave go through
 * setHighlighted() to restyle(), which rewrites the row's style sheet.
 */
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
    // Covers a value that no case names. With no default label, compilers can warn when an
    // enumerator is left out.
    return AppIcons::Kind::dashboard;
}

SearchHitRow::SearchHitRow(const SearchHit &hit, int height, QWidget *parent)
    : TapFrame(parent)
    , m_hit(hit)
    , m_icon(new QLabel)
    , m_title(new ElidedLabel(hit.title, 1))
    , m_subtitle(new ElidedLabel(hit.subtitle, 1))
{
    setObjectName(QStringLiteral("search-hit-row"));
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 10, 2);
    row->setSpacing(10);
    m_icon->setPixmap(AppIcons::icon(iconFor(hit.kind), StyleHelper::muted(), 18).pixmap(18, 18));
    m_icon->setFixedSize(18, 18);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_title->setObjectName(QStringLiteral("search-hit-title"));
    m_subtitle->setObjectName(QStringLiteral("search-hit-subtitle"));
    StyleHelper::setMuted(m_subtitle);
    StyleHelper::scaleFont(m_subtitle, 0.86);
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    onEnter = [this] { setHighlighted(true); };
    onExit = [this] { setHighlighted(false); };
    restyle();
}

void SearchHitRow::setHit(const SearchHit &hit)
{
    // Compares with the old m_hit, so m_hit must be assigned last; an unchanged kind keeps its
    // pixmap.
    if (hit.kind != m_hit.kind)
        m_icon->setPixmap(AppIcons::icon(iconFor(hit.kind), StyleHelper::muted(), 18).pixmap(18, 18));
    m_title->setText(hit.title);
    m_subtitle->setText(hit.subtitle);
    m_hit = hit;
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
    // The selector needs the object name set in the constructor and keeps the background off the
    // child labels.
    setStyleSheet(m_highlighted ? QStringLiteral("QFrame#search-hit-row { background: %1; border-radius: 8px; }")
                                      .arg(StyleHelper::css(StyleHelper::scheme().surfaceContainerHighest))
                                : QStringLiteral("QFrame#search-hit-row { background: transparent; }"));
}

} // namespace zl
