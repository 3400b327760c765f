#pragma once

#include "api/pub/content/zelto_hero.h"

#include <QImage>
#include <QList>
#include <QWidget>

class QSpacerItem;

namespace zl {

class ImageFetcher;

// The banner at the top of the home tab: a dark slate, covered by the hero's
// background image when it has one, under a gradient that darkens towards the
// bottom, with the texts and the highlight pills at the bottom.
class HeroSection : public QWidget {
    Q_OBJECT
public:
    HeroSection(const ZeltoHero &hero, bool fullHeight, ImageFetcher *images, QWidget *parent = nullptr);

    bool fullHeight() const { return m_fullHeight; }
    bool hasBackground() const { return !m_background.isNull(); }
    bool compact() const { return m_compact; }
    // Sizes follow the window: its height when full, else 300 or 440.
    void applyWindowSize(const QSize &window);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The gaps, the bottom room and the pill spacing of the small or the large form.
    void applyForm(bool compact);
    void buildPills(int spacing);

    bool m_fullHeight;
    bool m_compact = false;
    QImage m_background;
    // The slate, picture and shade as last painted; redrawn when the size
    // or the picture changes (a frame of a fade paints the banner again).
    QImage m_ground;
    qint64 m_groundOf = 0;   // the picture's cache key when m_ground was drawn
    QList<ZeltoHighlight> m_highlights;
    QList<QSpacerItem *> m_gaps;   // after the title, the subtitle and the tagline
    QWidget *m_pills = nullptr;
};

} // namespace zl
