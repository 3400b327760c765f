/*
 * Paints a banner of title, subtitle, tagline and a row of pills over a shaded background picture.
 * The constructor lays the texts out in the large form and starts the picture's load, which ends
 * later by storing the image and asking for a repaint. Window size changes come in through
 * applyWindowSize, which sets the height and switches between large and compact form. Painting
 * goes through a cached image of the whole ground, redrawn when size, pixel ratio or picture
 * changes.
 */
#include "pages/community/home/hero_section.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/community/home_rules.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/theme/style_helper.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace zl {

namespace {

const QColor kSlate(0x1e, 0x29, 0x3b);

// A pixelSize of 0 keeps the label's default font size, as the tagline does. The name must match
// the one applyForm looks up, or the label keeps its first size.
ElidedLabel *heroText(const QString &text, int lines, int alpha, int pixelSize, bool bold, const QString &name)
{
    auto *label = new ElidedLabel(text, lines);
    label->setObjectName(name);
    QFont font = label->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, alpha));
    label->setPalette(palette);
    return label;
}

// Both objects may be destroyed while the fetch is suspended, so they are held as QPointers and
// tested after the await. If either is gone, or the image is null, nothing is stored and the
// banner keeps its plain ground.
QCoro::Task<> loadBackground(QPointer<HeroSection> hero, ImageFetcher *images, QString address,
                             QImage HeroSection::*target)
{
    QPointer<ImageFetcher> fetcher(images);
    QCoro::Task<QImage> pending = images->fetch(std::move(address));
    const QImage image = co_await std::move(pending);
    if (!hero || !fetcher || image.isNull())
        co_return;
    hero.data()->*target = image;
    hero->update();
}

} // namespace

HeroSection::HeroSection(const ZeltoHero &hero, bool fullHeight, ImageFetcher *images, QWidget *parent)
    : QWidget(parent), m_fullHeight(fullHeight), m_highlights(hero.highlights)
{
    setObjectName(QStringLiteral("heroSection"));
    // Built in the large form; applyWindowSize switches to the small one on
    // a compact window.
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(heroText(hero.title, 2, 255, 34, true, QStringLiteral("heroTitle")));
    // The layout takes ownership of the spacers through addItem; m_gaps only keeps pointers so
    // that applyForm can resize them.
    for (int i = 0; i < 3; ++i)
        m_gaps << new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addItem(m_gaps[0]);
    layout->addWidget(heroText(hero.subtitle, 2, 178, 18, false, QStringLiteral("heroSubtitle")));
    layout->addItem(m_gaps[1]);
    layout->addWidget(heroText(hero.tagline, 3, 153, 0, false, QStringLiteral("heroTagline")));
    layout->addItem(m_gaps[2]);
    // Has to follow the filling of m_gaps, which it indexes, and creates the first pill row.
    applyForm(false);

    const QString address = trimText(hero.backgroundImage);
    if (images && !address.isEmpty())
        runDetached(loadBackground(QPointer<HeroSection>(this), images, address, &HeroSection::m_background),
                    QStringLiteral("HeroSection.background"));
}

// The spacing goes in through FlowLayout's constructor, so a new form gets a new row. The old one
// leaves the layout at once and is deleted later by the event loop. Appending keeps the row below
// the last spacer.
void HeroSection::buildPills(int spacing)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (m_pills) {
        layout->removeWidget(m_pills);
        m_pills->deleteLater();
    }
    m_pills = new QWidget;
    m_pills->setObjectName(QStringLiteral("heroPills"));
    auto *flow = new FlowLayout(m_pills, spacing, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const ZeltoHighlight &highlight : m_highlights) {
        auto *pill = new ElidedLabel(highlight.label + QStringLiteral(" · ") + highlight.value, 1);
        pill->setObjectName(QStringLiteral("heroPill"));
        pill->setContentsMargins(12, 4, 12, 4);
        pill->setAttribute(Qt::WA_StyledBackground);
        pill->setStyleSheet(QStringLiteral("#heroPill { background: rgba(255,255,255,38);"
                                           " border: 1px solid rgba(255,255,255,51); border-radius: 13px; }"));
        QPalette palette = pill->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 178));
        pill->setPalette(palette);
        pill->setMaximumWidth(520);
        flow->addWidget(pill);
    }
    m_pills->setProperty("pillSpacing", spacing);
    layout->addWidget(m_pills);
}

void HeroSection::applyForm(bool compact)
{
    // Without pills the form has never been applied, so the first call runs even when m_compact
    // already equals the argument.
    const bool first = !m_pills;
    if (!first && compact == m_compact)
        return;
    m_compact = compact;
    // The bottom margin comes to 16 + 18 = 34 in compact form and 24 + 56 = 80 in the large one.
    const int inset = compact ? 16 : 24;
    // The last gap lies under the pills, inside the inset.
    layout()->setContentsMargins(inset, inset, inset, inset + (compact ? 18 : 56));
    // The bool picks the row: false gives 8, 14, 16 and true gives 6, 10, 10.
    const int gaps[2][3] = {{8, 14, 16}, {6, 10, 10}};
    for (int i = 0; i < 3; ++i)
        m_gaps[i]->changeSize(0, gaps[compact][i], QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Resizing a spacer does not notify its layout, which would otherwise keep using cached sizes.
    layout()->invalidate();
    buildPills(compact ? 8 : 12);
    if (auto *title = findChild<ElidedLabel *>(QStringLiteral("heroTitle"))) {
        QFont font = title->font();
        font.setPixelSize(compact ? 24 : 34);
        title->setFont(font);
    }
    if (auto *subtitle = findChild<ElidedLabel *>(QStringLiteral("heroSubtitle"))) {
        QFont font = subtitle->font();
        font.setPixelSize(compact ? 14 : 18);
        subtitle->setFont(font);
    }
}

void HeroSection::applyWindowSize(const QSize &window)
{
    setFixedHeight(home::heroHeight(m_fullHeight, window.width(), window.height()));
    applyForm(home::isCompact(window.width()));
}

void HeroSection::paintEvent(QPaintEvent *)
{
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty())
        return;
    // A newly loaded picture has another cacheKey, so the repaint asked for by loadBackground
    // rebuilds the ground even at an unchanged size.
    if (m_ground.size() != pixels || m_ground.devicePixelRatio() != dpr || m_groundOf != m_background.cacheKey()) {
        m_ground = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so drawing below uses logical coordinates: at ratio 1.5 an
        // 800x300 banner fills 1200x450 pixels.
        m_ground.setDevicePixelRatio(dpr);
        m_ground.fill(Qt::transparent);
        m_groundOf = m_background.cacheKey();
        QPainter painter(&m_ground);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QPainterPath shape;
        if (m_fullHeight)
            shape.addRect(area);
        else
            shape.addRoundedRect(area, 20, 20);
        painter.setClipPath(shape);
        painter.fillRect(area, kSlate);
        if (!m_background.isNull()) {
            // Scaled to cover the banner, centred.
            const QSize scaled = m_background.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            // A 1000x500 picture on an 800x300 banner scales to 800x400 and starts at y = -50; the
            // clip cuts off the overhang.
            const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            painter.drawImage(target, m_background);
        }
        QLinearGradient shade(area.topLeft(), area.bottomLeft());
        shade.setColorAt(0.0, QColor(0, 0, 0, 0));
        shade.setColorAt(0.58, QColor(0, 0, 0, int(0.18 * 255)));
        shade.setColorAt(1.0, QColor(0, 0, 0, int(0.62 * 255)));
        painter.fillRect(area, shade);
    }
    QPainter(this).drawImage(QPointF(0, 0), m_ground);
}

} // namespace zl
