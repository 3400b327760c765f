/*
 * Makes the small building blocks of the home sections and styles them from the current colour
 * scheme. The functions return new widgets without a parent, which the caller's layout is expected
 * to adopt. Colours are written into style sheet text at creation, so that text keeps its old
 * colours until the widget is built again. The controls keep no page state: chips and pager
 * buttons show what they were given and report clicks through callbacks. Only the section heading
 * adapts later, when it is shown or resized.
 */
#include "pages/community/home/home_views.h"

#include "services/community/home_rules.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/real_window.h"
#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl::homeviews {

namespace {

// Takes the compact sizes while its window is at most 760 wide.
class SectionHeader : public QWidget {
public:
    // Builds the labels once; apply() later changes only sizes. An empty subtitle adds no label,
    // so it leaves no blank line or spacing under the title.
    SectionHeader(const QString &title, const QString &subtitle, bool alignEnd)
    {
        setObjectName(QStringLiteral("sectionHeader"));
        auto *layout = new QVBoxLayout(this);
        const Qt::Alignment side = alignEnd ? Qt::AlignRight : Qt::AlignLeft;
        m_title = new ElidedLabel(title, 1);
        m_title->setObjectName(QStringLiteral("sectionTitle"));
        m_title->setAlignment(side);
        layout->addWidget(m_title);
        if (!subtitle.isEmpty()) {
            auto *line = new ElidedLabel(subtitle, 2);
            line->setObjectName(QStringLiteral("sectionSubtitle"));
            line->setAlignment(side);
            StyleHelper::setMuted(line);
            layout->addWidget(line);
        }
        // The header is not in its window yet, so it starts with the wide sizes and is corrected
        // on show. The layout and m_title must exist by now because apply() uses both.
        apply(false);
    }

protected:
    // The final window is known by now, and its width decides, not the header's own. A narrow
    // header in a wide window therefore keeps the wide sizes.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        apply(home::isCompact(RealWindow::width(this)));
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        apply(home::isCompact(RealWindow::width(this)));
    }

private:
    void apply(bool compact)
    {
        // Changing margins and fonts triggers a new layout and maybe another resize, so an
        // unchanged mode returns early. m_applied lets the first call through: m_compact starts
        // false, and apply(false) from the constructor would otherwise set nothing.
        if (m_applied && compact == m_compact)
            return;
        m_applied = true;
        m_compact = compact;
        // The property makes the current mode readable from outside the class.
        setProperty("compact", compact);
        layout()->setContentsMargins(0, 0, 0, compact ? 10 : 12);
        layout()->setSpacing(compact ? 4 : 6);
        QFont font = m_title->font();
        font.setPixelSize(compact ? 19 : 22);
        font.setBold(true);
        m_title->setFont(font);
    }

    ElidedLabel *m_title = nullptr;
    bool m_applied = false;
    bool m_compact = false;
};

} // namespace

QWidget *sectionHeader(const QString &title, const QString &subtitle, bool alignEnd)
{
    return new SectionHeader(title, subtitle, alignEnd);
}

QLabel *metaPill(const QString &label)
{
    QLabel *pill = StyleHelper::plainLabel(label);
    pill->setObjectName(QStringLiteral("homeMetaPill"));
    const ColorScheme &s = StyleHelper::scheme();
    // The selector matches the object name set above, so the two must change together. It also
    // keeps the border off other widgets that would inherit the style, such as a tooltip.
    pill->setStyleSheet(QStringLiteral("#homeMetaPill { color: %1; border: 1px solid %2; border-radius: 9px;"
                                       " padding: 1px 8px; font-size: 11px; }")
                            .arg(StyleHelper::css(StyleHelper::muted()), StyleHelper::css(s.outlineVariant)));
    return pill;
}

QPushButton *filterChip(const QString &label, bool selected, std::function<void()> onTap)
{
    // Filter labels can come from content, and QPushButton reads '&' as a shortcut mark, so the
    // label passes through PlainText::buttonText. The other button makers here hand their text
    // over as it is.
    auto *chip = new QPushButton(PlainText::buttonText(label));
    chip->setObjectName(QStringLiteral("filterChip"));
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setCursor(Qt::PointingHandCursor);
    const ColorScheme &s = StyleHelper::scheme();
    chip->setStyleSheet(
        QStringLiteral("#filterChip { font-size: 11px; font-weight: 600; border-radius: 12px; padding: 3px 10px;"
                       " background: %1; color: %2; border: 1px solid %3; }"
                       "#filterChip:checked { background: %4; color: %5; border: 1px solid %6; }")
            .arg(StyleHelper::css(s.surface), StyleHelper::css(StyleHelper::muted()),
                 StyleHelper::css(s.outlineVariant), StyleHelper::css(s.primaryContainer),
                 StyleHelper::css(s.onPrimaryContainer), StyleHelper::css(s.primary)));
    // A checkable button toggles before it emits clicked, so an unselected chip is already checked
    // when this runs and is set back to false. It turns on only when the owner builds a chip with
    // selected true. setChecked does not emit clicked, so this cannot loop. onTap comes last
    // because it may lead to the chips being replaced, and the chip is not used after it.
    QObject::connect(chip, &QPushButton::clicked, chip, [chip, selected, onTap = std::move(onTap)] {
        // The chip shows the state it is given, not the click.
        chip->setChecked(selected);
        if (onTap)
            onTap();
    });
    return chip;
}

// Mimics a project row: the same margins and spacing, with two grey bars where the title and
// summary would be. It is disabled, so it takes no clicks.
QWidget *placeholderCard(const QString &icon)
{
    QFrame *card = StyleHelper::surfaceCard(QStringLiteral("homePlaceholder"));
    card->setEnabled(false);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    QLabel *glyph = StyleHelper::plainLabel(icon);
    StyleHelper::setMuted(glyph);
    row->addWidget(glyph);
    auto *bars = new QVBoxLayout;
    bars->setSpacing(8);
    const QString barCss = QStringLiteral("background: %1; border-radius: 5px;")
                               .arg(StyleHelper::css(StyleHelper::scheme().surfaceContainerHighest));
    auto *title = new QFrame;
    title->setFixedHeight(10);
    // The title bar grows with the card while the bar below stays 160 wide, which gives the uneven
    // look of two text lines.
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setStyleSheet(barCss);
    auto *subtitle = new QFrame;
    subtitle->setFixedSize(160, 8);
    subtitle->setStyleSheet(barCss);
    bars->addWidget(title);
    bars->addWidget(subtitle, 0, Qt::AlignLeft);
    row->addLayout(bars, 1);
    return card;
}

QPushButton *outlinedButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Once a style sheet sets the background and text colour, the disabled state needs its own rule;
// without it a disabled button would look just like an enabled one.
QPushButton *tonalButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    const ColorScheme &s = StyleHelper::scheme();
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                         " padding: 6px 14px; font-weight: 600; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(StyleHelper::css(s.secondaryContainer), StyleHelper::css(s.onSecondaryContainer),
                                   StyleHelper::css(s.surfaceContainerHighest), StyleHelper::css(StyleHelper::muted())));
    return button;
}

QPushButton *textButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    StyleHelper::setTextColor(button, StyleHelper::scheme().primary);
    return button;
}

// The callbacks decide what can be pressed: on the first of three pages, for example, a caller
// passes an empty onPrevious and a set onNext, and only the next button is enabled. The row does
// not count pages itself; text arrives ready made.
QWidget *pagerRow(const QString &text, std::function<void()> onPrevious, std::function<void()> onNext)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("homePager"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *label = StyleHelper::plainLabel(text);
    label->setObjectName(QStringLiteral("pagerText"));
    layout->addWidget(label);
    layout->addStretch(1);
    QPushButton *previous = outlinedButton(QStringLiteral("上一页"));
    previous->setObjectName(QStringLiteral("pagerPrevious"));
    // Must be read before the callback is moved into the connection below, since a moved-from
    // std::function has no dependable state.
    previous->setEnabled(bool(onPrevious));
    QPushButton *next = outlinedButton(QStringLiteral("下一页"));
    next->setObjectName(QStringLiteral("pagerNext"));
    next->setEnabled(bool(onNext));
    // An empty std::function throws when called, so it is not connected at all. With row as
    // context the connection ends when the row is destroyed.
    if (onPrevious)
        QObject::connect(previous, &QPushButton::clicked, row, std::move(onPrevious));
    if (onNext)
        QObject::connect(next, &QPushButton::clicked, row, std::move(onNext));
    layout->addWidget(previous);
    layout->addWidget(next);
    return row;
}

} // namespace zl::homeviews
