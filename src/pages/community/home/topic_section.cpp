/*
 * Shows a window of topics as flipping cards and all topics as filter chips. TopicStripState holds
 * the topics, the visible window and the hover state; its signals and setValues() both lead to
 * redraw(), which assigns topics to cards by position, places them and rebuilds the chips if
 * needed. Cards report hover back to the state, while taps on cards and chips go to the owner's
 * callback. The selection changes only when the owner calls setValues() again. The cards paint
 * themselves from an angle, an opacity and a highlight level that two animations drive.
 */
#include "pages/community/home/topic_section.h"

#include "pages/community/home/home_views.h"
#include "services/community/topic_strip_state.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/page_bar.h"
#include "widgets/theme/style_helper.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zl {

namespace {

// A quarter turn in radians: a card at this angle is seen edge-on and has practically no height.
constexpr double kQuarterTurn = 1.5708;
// Shared by the card grid and the chips, in both directions.
constexpr int kSpacing = 8;

// Blends linearly per channel, alpha included: t = 0 gives a, t = 1 gives b. With red 0.2 in a and
// 0.6 in b, t = 0.25 gives 0.3. t is meant to stay within 0 to 1.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// ---- the card ----

TopicFlipCard::TopicFlipCard(QWidget *parent)
    : QWidget(parent), m_flip(new QVariantAnimation(this)), m_highlightAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("topicFlipCard"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    m_flip->setDuration(kFlipMs);
    m_flip->setEasingCurve(QEasingCurve::OutCubic);
    m_flip->setStartValue(0.0);
    m_flip->setEndValue(1.0);
    // One progress value drives both effects, so turning and fading in stay in step: at an eased
    // value of 0.5 the card stands at about 45 degrees with half opacity.
    connect(m_flip, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        m_angle = kQuarterTurn * (1.0 - t);
        m_opacity = t;
        update();
    });
    // Puts the card exactly at rest, so that paintEvent skips the perspective transform and draws
    // the text upright.
    connect(m_flip, &QVariantAnimation::finished, this, [this] {
        m_angle = 0.0;
        m_opacity = 1.0;
        update();
    });
    m_highlightAnimation->setDuration(kHighlightMs);
    m_highlightAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_highlight = v.toDouble();
        update();
    });
}

bool TopicFlipCard::flipping() const
{
    return m_flip->state() == QAbstractAnimation::Running;
}

// Takes over a topic and its flags and starts only the animations that the change calls for. The
// old id and the old highlight must be read before the members are overwritten, since both
// decisions compare old with new. The same topic with new data, such as another article count, is
// just repainted and leaves a running flip alone.
void TopicFlipCard::setTopic(const ZeltoTopic &topic, bool selected, bool hovered, bool animate)
{
    const bool newTopic = topic.id != m_topic.id;
    m_topic = topic;
    setProperty("topicId", topic.id);
    const bool wasHighlighted = highlighted();
    m_selected = selected;
    m_hovered = hovered;
    if (highlighted() != wasHighlighted) {
        m_highlightAnimation->stop();
        // Starts from the level now on screen, not from 0 or 1. If the pointer leaves when the
        // highlight has reached 0.4, it fades from 0.4 to 0 without a jump.
        m_highlightAnimation->setStartValue(m_highlight);
        m_highlightAnimation->setEndValue(highlighted() ? 1.0 : 0.0);
        m_highlightAnimation->start();
    }
    if (newTopic && animate) {
        m_flip->stop();
        // Only the new topic's half of the turn is shown: m_topic is already replaced, so the card
        // goes edge-on and transparent at once and then opens.
        m_angle = kQuarterTurn;
        m_opacity = 0.0;
        m_flip->start();
    }
    update();
}

QColor TopicFlipCard::outlineColor(double highlight)
{
    const ColorScheme &s = StyleHelper::scheme();
    return mix(s.outline, s.primary, highlight);
}

// Draws back to front: shadow, card, count pill, icon, texts. The transform and opacity are set
// first so that all of it turns and fades as one piece.
void TopicFlipCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_angle > 0.0) {
        // About the horizontal centre line, perspective 0.001: a plane at 1000.
        const QPointF centre = QRectF(rect()).center();
        QTransform turn;
        // QTransform calls apply to points in reverse order: the centre moves to the origin, the
        // turn happens there, then it moves back. At 45 degrees a point 50 below the centre lands
        // about 36.7 below it, and one 50 above lands about 34.1 above, so the lower half looks
        // nearer.
        turn.translate(centre.x(), centre.y());
        turn = QTransform(1, 0, 0, 0, std::cos(m_angle), -std::sin(m_angle) * 0.001, 0, 0, 1) * turn;
        turn.translate(-centre.x(), -centre.y());
        p.setTransform(turn);
    }
    p.setOpacity(m_opacity);

    const ColorScheme &s = StyleHelper::scheme();
    const bool dark = StyleHelper::isDark();
    const double h = m_highlight;
    // One pixel on each side keeps the outline inside the widget; the larger gap below leaves room
    // for the shadow, which is clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -5);
    if (h > 0.0) {
        // The shadow: the primary colour, 4 below, a soft edge of about 12.
        QColor shade = s.primary;
        // Stacks six faint shapes, each reaching further out, so the shadow thins towards its
        // edge. At full highlight in the light theme each has alpha 0.03; where all six overlap
        // they build up to about 0.17.
        for (int i = 0; i < 6; ++i) {
            shade.setAlphaF(float((dark ? 0.25 : 0.18) * h / 6.0));
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawRoundedRect(box.translated(0, 4).adjusted(-i, -i + 2, i, i), 14 + i, 14 + i);
        }
    }
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    if (dark) {
        fill.setColorAt(0, mix(s.surfaceContainer, s.primaryContainer, h));
        fill.setColorAt(1, mix(s.surfaceContainerLow, s.surfaceContainerHigh, h));
    } else {
        fill.setColorAt(0, mix(QColor(0xF3, 0xF8, 0xFF), QColor(0xE6, 0xF1, 0xFF), h));
        fill.setColorAt(1, mix(QColor(0xEB, 0xF2, 0xFD), QColor(0xDA, 0xEA, 0xFF), h));
    }
    p.setBrush(fill);
    p.setPen(QPen(outlineColor(h), 1.0));
    p.drawRoundedRect(box, 14, 14);

    const QRectF inner = box.adjusted(14, 12, -14, -12);
    // The article count as a pill at the end.
    QFont pillFont = font();
    pillFont.setPixelSize(11);
    const QString count = QString::number(m_topic.articleCount);
    const QFontMetrics pillMetrics(pillFont);
    // The pill is measured first because it grows leftwards from the right edge and the texts get
    // what remains. A count 24 wide makes a pill of 40, with 8 of padding at each end.
    const qreal pillWidth = pillMetrics.horizontalAdvance(count) + 16;
    const QRectF pill(inner.right() - pillWidth, inner.center().y() - 9, pillWidth, 18);
    p.setPen(QPen(s.outlineVariant, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(pill, 9, 9);
    p.setFont(pillFont);
    p.setPen(StyleHelper::muted());
    p.drawText(pill, Qt::AlignCenter, count);

    QFont iconFont = font();
    iconFont.setPixelSize(18);
    p.setFont(iconFont);
    p.setPen(h > 0.5 ? s.primary : StyleHelper::muted());
    const QRectF icon(inner.left(), inner.center().y() - 11, 20, 22);
    p.drawText(icon, Qt::AlignCenter, QStringLiteral("\u2302"));

    const qreal textLeft = icon.right() + 10;
    // Stops at zero on a card too narrow for icon, pill and gaps, as a negative width would give
    // invalid text rectangles.
    const qreal textWidth = std::max<qreal>(0, pill.left() - 10 - textLeft);
    QFont nameFont = font();
    nameFont.setPixelSize(15);
    nameFont.setBold(true);
    const QFontMetrics nameMetrics(nameFont);
    QFont descFont = font();
    descFont.setPixelSize(12);
    const QFontMetrics descMetrics(descFont);
    const QString description = m_topic.description;
    QStringList descLines;
    if (!description.isEmpty()) {
        // At most two lines, the second cut with an ellipsis.
        QString rest = description;
        // Breaks between characters rather than at spaces, so text without spaces wraps too. With
        // 30 characters and room for 12, the first line takes 12 and the other 18 are elided on
        // the second. A text that fits as a whole ends the loop after one line.
        for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
            if (line == 1 || descMetrics.horizontalAdvance(rest) <= textWidth) {
                descLines << descMetrics.elidedText(rest, Qt::ElideRight, int(textWidth));
                break;
            }
            int fit = int(rest.size());
            // Keeps at least one character even if it is too wide, so the rest shrinks on every
            // pass.
            while (fit > 1 && descMetrics.horizontalAdvance(rest.left(fit)) > textWidth)
                --fit;
            descLines << rest.left(fit);
            rest = rest.mid(fit);
        }
    }
    // The gap of 4 counts only with a description, so a name alone is centred by itself. With a
    // name 20 high and two lines of 16 the block is 56 high and starts 28 above the centre.
    const qreal blockHeight = nameMetrics.height() + (descLines.isEmpty() ? 0 : 4 + descLines.size() * descMetrics.height());
    qreal y = inner.center().y() - blockHeight / 2;
    p.setFont(nameFont);
    p.setPen(StyleHelper::text());
    p.drawText(QRectF(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(m_topic.name, Qt::ElideRight, int(textWidth)));
    y += nameMetrics.height() + 4;
    p.setFont(descFont);
    p.setPen(StyleHelper::muted());
    for (const QString &line : descLines) {
        p.drawText(QRectF(textLeft, y, textWidth, descMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += descMetrics.height();
    }
}

void TopicFlipCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (onHoverChanged)
        onHoverChanged(true);
}

void TopicFlipCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (onHoverChanged)
        onHoverChanged(false);
}

// Qt sends the release to the widget that was pressed, even if the pointer has moved off it.
// Checking the position lets the user cancel a tap by dragging out of the card.
void TopicFlipCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

// ---- the section ----

TopicSection::TopicSection(TimeSource &timers, std::function<void(const QString &)> onSelectTopic, QWidget *parent)
    : QWidget(parent), m_state(new TopicStripState(timers, this)), m_onSelectTopic(std::move(onSelectTopic))
{
    setObjectName(QStringLiteral("topicSection"));
    setAttribute(Qt::WA_Hover);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(homeviews::sectionHeader(QStringLiteral("博客分类"), QStringLiteral("按主题组织文章内容")));
    m_empty = StyleHelper::plainLabel(QStringLiteral("暂无分类，发帖时可直接新增标签。"));
    m_empty->setObjectName(QStringLiteral("topicEmpty"));
    StyleHelper::setTextColor(m_empty, QColor(0x64, 0x74, 0x8B));
    m_empty->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(m_empty);
    m_cardArea = new QWidget;
    m_cardArea->setObjectName(QStringLiteral("topicCards"));
    layout->addWidget(m_cardArea);
    layout->addSpacing(10);
    m_chips = new QWidget;
    m_chips->setObjectName(QStringLiteral("topicChips"));
    auto *flow = new FlowLayout(m_chips, kSpacing, kSpacing);
    flow->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chips);
    connect(m_state, &TopicStripState::offsetChanged, this, [this] { redraw(true); });
    connect(m_state, &TopicStripState::changed, this, [this] { redraw(true); });
}

// Based on the section's own width, not the window's. layoutCards() divides by the result, so it
// has to be at least 1.
int TopicSection::columns() const
{
    return TopicStripState::columns(width());
}

// The selection is stored first because redraw() compares it with the topics for both cards and
// chips. The explicit redraw is needed, since the state's signals are held back during the update.
void TopicSection::setValues(QList<ZeltoTopic> topics, QString selectedTopicId, bool demoMode)
{
    m_selectedTopicId = std::move(selectedTopicId);
    // Blocked: one redraw below covers both the values and a reset.
    m_state->blockSignals(true);
    m_state->setValues(std::move(topics), demoMode);
    m_state->blockSignals(false);
    redraw(true);
}

// Covers the whole section, heading and chips included: moving onto a child widget does not count
// as leaving its parent.
void TopicSection::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_state->setHovering(true);
}

void TopicSection::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_state->setHovering(false);
}

// A new width moves the cards but does not change what they show, so placing them again is enough
// and no flip starts.
void TopicSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

// Brings cards, notice and chips in line with the state. Card i always shows entry i of the
// window, so when the window moves the widgets stay in place and flip to their new topics instead
// of being recreated.
void TopicSection::redraw(bool animate)
{
    const bool empty = m_state->topics().isEmpty();
    m_empty->setVisible(empty);
    m_cardArea->setVisible(!empty);
    m_chips->setVisible(!empty);
    const QList<ZeltoTopic> window = m_state->window();
    while (m_cards.size() > window.size())
        delete m_cards.takeLast();
    // The state is a child of the section, just like the cards. The hover callback holds it
    // through a QPointer, so a late call finds null instead of a destroyed object.
    const QPointer<TopicStripState> state(m_state);
    while (m_cards.size() < window.size()) {
        auto *card = new TopicFlipCard(m_cardArea);
        m_cards << card;
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
    }
    for (qsizetype i = 0; i < window.size(); ++i) {
        TopicFlipCard *card = m_cards.at(i);
        const ZeltoTopic &topic = window.at(i);
        const QString id = topic.id;
        // Replaced on every redraw because the topic at this position may have changed; the id is
        // copied since the window list is local.
        card->onHoverChanged = [state, id](bool inside) {
            if (state)
                state->setHoveredTopicId(inside ? std::optional<QString>(id) : std::nullopt);
        };
        card->onTap = [this, id] {
            if (m_onSelectTopic)
                m_onSelectTopic(id);
        };
        // A card seen for the first time does not flip.
        const bool first = card->topic().id.isEmpty();
        // hoveredTopicId() is optional, and an empty one equals no id, so without a hovered topic
        // only the selection can highlight a card.
        card->setTopic(topic, id == m_selectedTopicId, m_state->hoveredTopicId() == id, animate && !first);
    }
    layoutCards();
    rebuildChips();
}

// Places the cards by hand, row by row, because the card area has no layout. At a width of 500
// with two columns a card is (500 - 8) / 2 = 246 wide, and the fourth card sits in row 1, column 1
// at x = 254. Pixels left by the integer division stay free at the right.
void TopicSection::layoutCards()
{
    const int c = columns();
    const int w = std::max(0, (width() - (c - 1) * kSpacing) / c);
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        const int row = int(i) / c;
        const int col = int(i) % c;
        m_cards.at(i)->setGeometry(col * (w + kSpacing), row * (TopicFlipCard::kHeight + kSpacing), w,
                                   TopicFlipCard::kHeight);
    }
    // Rounds up so that a part-filled row counts: five cards in two columns need (5 + 1) / 2 = 3
    // rows, with two gaps between them. The height must be fixed, since without a layout the area
    // cannot report it.
    const int rows = m_cards.isEmpty() ? 0 : int((m_cards.size() + c - 1) / c);
    m_cardArea->setFixedHeight(rows == 0 ? 0 : rows * TopicFlipCard::kHeight + (rows - 1) * kSpacing);
}

// Runs on every redraw, also when only the cards move on, so it first compares a key of the
// selection and the topics' ids and names and keeps the chips if nothing they show has changed.
// The article count is left out because chips don't display it.
void TopicSection::rebuildChips()
{
    QStringList key{m_selectedTopicId};
    for (const ZeltoTopic &t : m_state->topics())
        key << t.id << t.name;
    if (key == m_chipKey)
        return;
    m_chipKey = key;
    // The chips are made anew rather than updated, because a chip's selected state and callback
    // are fixed when it is created.
    clearLayout(m_chips->layout());
    for (const ZeltoTopic &topic : m_state->topics()) {
        const QString id = topic.id;
        QPushButton *chip = homeviews::filterChip(topic.name, id == m_selectedTopicId, [this, id] {
            if (m_onSelectTopic)
                m_onSelectTopic(id);
        });
        m_chips->layout()->addWidget(chip);
    }
}

} // namespace zl
