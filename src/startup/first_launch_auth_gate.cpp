/*
 * Shows a full-window sign-in and registration overlay: a form card over a blurred backdrop and a
 * large disc with drifting badges. Edits and clicks go to the model, whose changed signal runs
 * refresh(); that writes the state into the widgets and ends in layoutCard(). One clock, started
 * in the constructor, drives the intro, the disc, the badges and the closing fade, while a 16 ms
 * timer asks for frames. layoutCard() places the real widgets and paintEvent() draws the scene
 * behind them, so both must take their progress from that clock.
 */
#include "startup/first_launch_auth_gate.h"

#include "startup/launch_splash.h"
#include "startup/record_disc_painter.h"
#include "widgets/common/app_icons.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/style_helper.h"

#include <QAction>
#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zl {

namespace {

// Milliseconds for the card's slide to a new alignment and, below, for its change to a new height.
constexpr int kAlignMs = 220;
constexpr int kHeightMs = 320;
constexpr double kCardRadius = 24.0;
// Keyboard height at which keyboardLift() reaches 1.0; a keyboard 160 high gives 0.5.
constexpr double kKeyboardLiftSpan = 320.0;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Clamps the time before the curve sees it, so a caller can pass the raw fraction of a delayed
// phase: (v - 0.24) / 0.76 is negative until v passes 0.24 and counts as 0 until then.
double eased(QEasingCurve::Type type, double t)
{
    return QEasingCurve(type).valueForProgress(clamp01(t));
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

QColor accentColor(bool dark)
{
    return QColor::fromRgba(dark ? LaunchSplash::kAccentDark : LaunchSplash::kAccentLight);
}

// QColor::name() gives #RRGGBB and drops the alpha, so translucent colours enter the style sheet
// in this form: white with alpha 26 becomes rgba(255, 255, 255, 26).
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The card's intro scale (about its top centre) and the closing fade, on the
// real widgets, so the fields stay live while the card settles.
class CardEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setState(double scale, double opacity)
    {
        // layoutCard() calls this on each pass, and many passes change neither value; returning
        // here saves a repaint of the card.
        if (scale == m_scale && opacity == m_opacity)
            return;
        m_scale = scale;
        m_opacity = opacity;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_opacity <= 0.0)
            return;
        // At rest the widgets are drawn directly, without a pixmap in between.
        if (m_scale == 1.0 && m_opacity >= 1.0) {
            drawSource(painter);
            return;
        }
        QPoint origin;
        // The whole card is taken as one picture and then scaled and faded. Fading its widgets one
        // by one would let the card's ground show through the fields.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Applied from the last call to the first: the pivot moves to the origin, the scale acts,
        // the pivot moves back. At scale 0.9 a card 520 wide comes in by 26 on each side while its
        // top edge stays in place.
        QTransform t;
        t.translate(bounds.center().x(), bounds.top());
        t.scale(m_scale, m_scale);
        t.translate(-bounds.center().x(), -bounds.top());
        // The true combines this with the transform the painter already carries; replacing that
        // one would lose any offset or scale set before.
        painter->setWorldTransform(t, true);
        painter->drawPixmap(origin, pixmap);
        painter->restore();
    }

private:
    double m_scale = 1.0;
    double m_opacity = 1.0;
};

// A soft blur: down to a few pixels and smoothly back up.
QImage softBlur(const QImage &source, double radius)
{
    // A null image stays null, which paintEvent() takes as having no backdrop to draw.
    if (source.isNull())
        return {};
    // The cap bounds the cost on large windows. The result keeps the capped size, not the
    // source's, and paintEvent() stretches it over the window.
    const QImage base = source.width() > 960 ? source.scaledToWidth(960, Qt::SmoothTransformation) : source;
    // A larger radius leaves fewer pixels and so a stronger blur: 960 x 600 shrinks to 120 x 75 at
    // radius 8 and to 68 x 42 at radius 14. The lower bound of 1 keeps a tiny image from shrinking
    // to an empty size.
    const QSize small(std::max(1, int(base.width() / radius)), std::max(1, int(base.height() / radius)));
    return base.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(base.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// One badge's look and its path around the disc. The radii are fractions of the disc's diameter,
// base and swing are angles in radians, turns counts swing cycles per drift period, phase is a
// fraction of a cycle, and size multiplies the common badge diameter.
struct BadgeSpec {
    AppIcons::Kind glyph;
    double radiusWide, radiusNarrow;
    double baseWide, baseNarrow;
    double swingWide, swingNarrow;
    double turns;
    double phase;
    double size;
    double opacity;
};

// The turns must stay whole numbers: the drift time jumps from 1 back to 0, and only whole cycles
// put a badge at the same spot on both sides of that jump. The differing phases keep the badges
// from swinging in step. The count must match the 0 to 3 used in badgeCentre(), badgeDiameter()
// and paintEvent().
constexpr std::array<BadgeSpec, 4> kBadges{{
    {AppIcons::Kind::homeSolid, 0.44, 0.41, -0.34, 1.24, 0.09, 0.06, 1, 0.06, 1.0, 0.98},
    {AppIcons::Kind::questionList, 0.38, 0.35, 0.13, 1.63, 0.08, 0.07, 2, 0.33, 0.94, 0.86},
    {AppIcons::Kind::chatSolid, 0.32, 0.30, -0.10, 1.43, 0.07, 0.05, 1, 0.61, 0.88, 0.74},
    {AppIcons::Kind::personSolid, 0.27, 0.25, 0.34, 1.82, 0.10, 0.08, 2, 0.88, 0.82, 0.62},
}};

} // namespace

// ---- layout rules --------------------------------------------------------

FirstLaunchAuthGate::DiscGeometry FirstLaunchAuthGate::startGeometry(QSizeF window)
{
    // Where the intro begins: the launch splash's disc size, set into the bottom right corner.
    // Taking off half the ring puts the ring's right edge 0.16 of the disc's diameter beyond the
    // window and its bottom edge 0.12 beyond it.
    const double w = window.width();
    const double h = window.height();
    const double ds = LaunchSplash::discDiameter(window);
    const double rs = ds + 30.0;
    return {QPointF(w + 0.16 * ds - rs / 2.0, h + 0.12 * ds - rs / 2.0), ds, rs};
}

FirstLaunchAuthGate::DiscGeometry FirstLaunchAuthGate::endGeometry(QSizeF window)
{
    const double w = window.width();
    const double h = window.height();
    // When the bounds cross on tiny windows the lower one wins.
    if (!isNarrow(w)) {
        // For 1280 x 800 the bounds are 1024 and 1177.6, the larger wins, the cap of 1894.4 does
        // not bite, and the disc is 1177.6 across, centred at (-179.2, 400), so only its right
        // part shows. Nested min and max are used because std::clamp is undefined when the lower
        // bound exceeds the upper.
        const double dg = std::max(920.0, std::min(std::max(1.28 * h, 0.92 * w), 1.48 * w));
        return {QPointF(-0.14 * w, 0.5 * h), dg, dg + 34.0};
    }
    // The narrow counterpart hangs from above the top edge: 400 x 800 gives max(544, 768) = 768,
    // below the cap of 1376, with the centre at (200, -128).
    const double dg = std::max(620.0, std::min(std::max(1.36 * w, 0.96 * h), 1.72 * h));
    return {QPointF(0.5 * w, -0.16 * h), dg, dg + 24.0};
}

double FirstLaunchAuthGate::cardWidth(double windowWidth)
{
    // Leaves 14 on each side between the two limits: a window 360 wide gets a card of 332. Below
    // 308 the minimum of 280 wins over the margins.
    if (isNarrow(windowWidth))
        return std::clamp(windowWidth - 28.0, 280.0, 430.0);
    // Takes the window's full width up to 520, so at 1280 the card is 520 wide.
    return std::clamp(windowWidth, 380.0, 520.0);
}

QPointF FirstLaunchAuthGate::cardAlignment(double windowWidth, double lift)
{
    // Each coordinate runs from -1 to 1 and places the card within the free space, with 0 as the
    // middle. With 1280 - 520 = 760 free, 0.56 puts the left edge at 380 * 1.56, about 593.
    if (!isNarrow(windowWidth))
        return {0.56, 0.04};
    // A rising keyboard moves the card up from 0.5 to 0.14; half a lift gives 0.32.
    return {0.0, lerp(0.5, 0.14, clamp01(lift))};
}

double FirstLaunchAuthGate::pullAfterDrag(double pull, double dy)
{
    if (dy > 0) {
        // The pull grows stiffer as it nears kMaxPull: a pixel of drag counts 0.50 at rest, 0.33
        // halfway and 0.16 at the end. From rest, 10 pixels down add 5.
        const double stiffness = (1.0 - clamp01(pull / kMaxPull)) * 0.34 + 0.16;
        return std::min(kMaxPull, pull + dy * stiffness);
    }
    // Upward movement gives back 0.85 a pixel at any depth and stops at 0, so the disc cannot be
    // pushed above its resting place.
    if (dy < 0)
        return std::max(0.0, pull + dy * 0.85);
    return pull;
}

QPointF FirstLaunchAuthGate::badgeCentre(int i, bool narrow, double t, QPointF discCentre, double discDiameter)
{
    // The index is clamped, so one out of range takes the nearest badge instead of reading past
    // the table.
    const BadgeSpec &b = kBadges[std::clamp(i, 0, 3)];
    const double u = 2.0 * std::numbers::pi * (b.turns * t + b.phase);
    const double base = narrow ? b.baseNarrow : b.baseWide;
    const double swing = narrow ? b.swingNarrow : b.swingWide;
    // The two sine weights add up to 1, so the angle stays within swing of its base. Badge 0 on a
    // wide window at t = 0 has u = 0.377 and an angle of about -0.30; on a disc 1000 across that
    // is 440 from the centre, at an offset of about (420, -130). Negative angles lie above the
    // centre because y grows downwards.
    const double angle = base + swing * (0.72 * std::sin(u) + 0.28 * std::sin(2.0 * u + 0.4 * i));
    const double radius = (narrow ? b.radiusNarrow : b.radiusWide) * discDiameter;
    return discCentre + QPointF(std::cos(angle), std::sin(angle)) * radius;
}

double FirstLaunchAuthGate::badgeDiameter(int i, double discDiameter)
{
    // A disc 500 across gives 36; from about 723 upwards the limit of 52 holds, which the last
    // badge's 0.82 turns into 42.6.
    const double base = std::clamp(0.072 * discDiameter, 18.0, 52.0);
    return base * kBadges[std::clamp(i, 0, 3)].size;
}

// ---- the view ------------------------------------------------------------

FirstLaunchAuthGate::FirstLaunchAuthGate(std::optional<QString> initialNotice, QWidget *parent)
    : ModalLayer(parent)
    , m_model(new FirstLaunchAuthGateModel(std::move(initialNotice), this))
{
    setObjectName(QStringLiteral("first_launch_auth_gate"));
    // paintEvent() draws the ground itself, so the system need not fill one first.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
    // Intro progress counts from here, not from the first show. The clock must run before
    // refresh() below, whose layout pass reads it.
    m_clock.start();
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &FirstLaunchAuthGate::tick);

    // Comes before the connections and refresh(), as their handlers use the widgets made here.
    buildCard();

    m_alignAnim = new QVariantAnimation(this);
    m_alignAnim->setDuration(kAlignMs);
    m_alignAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_alignAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_align = v.toPointF();
        // Only m_align changes here. The target stays as stored, so this pass goes on to the
        // placing without touching the animation that called it.
        layoutCard(false);
    });
    m_heightAnim = new QVariantAnimation(this);
    m_heightAnim->setDuration(kHeightMs);
    m_heightAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_heightAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_cardHeight = v.toDouble();
        layoutCard(false);
    });
    m_pullSpring = new QVariantAnimation(this);
    m_pullSpring->setEasingCurve(QEasingCurve::OutBack);
    connect(m_pullSpring, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // OutBack overshoots its end value of 0, which would make the pull negative and lift the
        // disc above its resting place.
        m_pull = std::max(0.0, v.toDouble());
        update();
    });

    // The model decides and the view follows: it announces a new state, the start of the closing,
    // a wish to drop focus and a message to show, and each has one handler here.
    connect(m_model, &FirstLaunchAuthGateModel::changed, this, &FirstLaunchAuthGate::refresh);
    connect(m_model, &FirstLaunchAuthGateModel::closingStarted, this, &FirstLaunchAuthGate::startClosing);
    connect(m_model, &FirstLaunchAuthGateModel::focusCleared, this, &FirstLaunchAuthGate::unfocusCurrentInput);
    connect(m_model, &FirstLaunchAuthGateModel::snackBarRequested, this, &FirstLaunchAuthGate::showSnackBar);
    if (QInputMethod *im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this] { layoutCard(true); });

    // Fills the widgets and fixes the first layout. It comes after the animations are made, since
    // a later target change in layoutCard() uses them.
    refresh();
}

FirstLaunchAuthGate::~FirstLaunchAuthGate()
{
    // The typed passwords do not outlive the gate.
    m_password->clear();
    m_confirm->clear();
}

void FirstLaunchAuthGate::buildCard()
{
    const ColorScheme &scheme = AppTheme::current().scheme;

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("gateCard"));
    // Lets a plain QWidget paint the background, border and round corners that its style sheet
    // sets.
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_cardEffect = new CardEffect(m_card);
    m_card->setGraphicsEffect(m_cardEffect);

    // No layout ties the content to the card. layoutCard() gives the content its full height at
    // once while the card's height is still moving, so the card uncovers or clips rows instead of
    // squeezing them.
    m_content = new QWidget(m_card);
    m_content->setObjectName(QStringLiteral("gateContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(26, 26, 26, 20);
    column->setSpacing(0);

    m_title = StyleHelper::plainLabel(QString(), m_content);
    QFont titleFont = font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    column->addSpacing(6);

    m_subtitle = StyleHelper::wrappedLabel(QString(), m_content);
    column->addWidget(m_subtitle);
    column->addSpacing(18);

    m_form = new QWidget(m_content);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    // Both pointers are taken by reference, so one call creates a caption and its field and stores
    // them in the two members passed in.
    auto addField = [&](QLabel *&caption, QLineEdit *&edit, const QString &label, const QString &name) {
        caption = StyleHelper::plainLabel(label, m_form);
        caption->setObjectName(QStringLiteral("gateCaption"));
        edit = new QLineEdit(m_form);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        // eventFilter() uses this to shut the fields off during the closing fade.
        edit->installEventFilter(this);
        form->addWidget(caption);
        form->addWidget(edit);
        form->addSpacing(6);
    };
    addField(m_usernameLabel, m_username, QStringLiteral("用户名"), QStringLiteral("gateUsername"));
    addField(m_passwordLabel, m_password, QStringLiteral("密码"), QStringLiteral("gatePassword"));
    addField(m_confirmLabel, m_confirm, QStringLiteral("确认密码"), QStringLiteral("gateConfirm"));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    // Made without a picture: applyFieldIcons() sets it, as it depends on the mode and the theme.
    // The two eye actions below work the same way.
    m_usernameIcon = m_username->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_password->addAction(AppIcons::icon(AppIcons::Kind::lock, scheme.onSurfaceVariant), QLineEdit::LeadingPosition);
    m_confirm->addAction(AppIcons::icon(AppIcons::Kind::verifiedUser, scheme.onSurfaceVariant), QLineEdit::LeadingPosition);
    m_passwordEye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_confirmEye = m_confirm->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_passwordEye->setToolTip(QStringLiteral("显示/隐藏密码"));
    m_confirmEye->setToolTip(QStringLiteral("显示/隐藏密码"));
    connect(m_passwordEye, &QAction::triggered, m_model, &FirstLaunchAuthGateModel::toggleObscurePassword);
    connect(m_confirmEye, &QAction::triggered, m_model, &FirstLaunchAuthGateModel::toggleObscureConfirmPassword);
    // textEdited reports the user's typing but not setText(), so texts that refresh() writes back
    // do not return to the model as edits.
    connect(m_username, &QLineEdit::textEdited, m_model, &FirstLaunchAuthGateModel::setUsername);
    connect(m_password, &QLineEdit::textEdited, m_model, &FirstLaunchAuthGateModel::setPassword);
    connect(m_confirm, &QLineEdit::textEdited, m_model, &FirstLaunchAuthGateModel::setConfirmPassword);
    connect(m_username, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    // Return moves down the form. When registering, the confirmation field comes next; otherwise
    // this is the last field and Return submits.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (m_model->mode() == FirstLaunchAuthGateModel::Mode::Register)
            m_confirm->setFocus();
        else if (!m_model->busy())
            m_model->submit();
    });
    // The busy test is needed here because the disabled main button stops clicks but not the
    // Return key in a field.
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] {
        if (!m_model->busy())
            m_model->submit();
    });
    column->addWidget(m_form);

    m_message = StyleHelper::wrappedLabel(QString(), m_content);
    m_message->setObjectName(QStringLiteral("gateMessage"));
    column->addWidget(m_message);
    column->addSpacing(4);

    m_mainButton = new QPushButton(m_content);
    m_mainButton->setObjectName(QStringLiteral("gateMain"));
    m_mainButton->setCursor(Qt::PointingHandCursor);
    m_mainButton->setIconSize(QSize(18, 18));
    connect(m_mainButton, &QPushButton::clicked, m_model, &FirstLaunchAuthGateModel::submit);
    // A child of the button but in no layout, so refresh() has to place it by hand.
    m_spinner = new AppLoadingIndicator(16.0, m_mainButton);
    m_spinner->hide();
    column->addWidget(m_mainButton);
    column->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_modeLink = new QPushButton(m_content);
    m_modeLink->setObjectName(QStringLiteral("gateLink"));
    m_modeLink->setCursor(Qt::PointingHandCursor);
    m_modeLink->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(m_modeLink, &QPushButton::clicked, m_model, &FirstLaunchAuthGateModel::toggleMode);
    m_laterButton = new QPushButton(QStringLiteral("稍后再说"), m_content);
    m_laterButton->setObjectName(QStringLiteral("gateLater"));
    m_laterButton->setCursor(Qt::PointingHandCursor);
    connect(m_laterButton, &QPushButton::clicked, m_model, &FirstLaunchAuthGateModel::dismiss);
    row->addWidget(m_modeLink, 1);
    row->addWidget(m_laterButton);
    column->addLayout(row);

    m_snackBar = new SnackBar(this);
    // Needs the card, title, subtitle and message to exist, as it sets a style sheet on each.
    applyThemeColors();
}

// The card's colours follow the light or dark theme, also when it changes
// while the gate is shown.
void FirstLaunchAuthGate::applyThemeColors()
{
    const ColorScheme &scheme = AppTheme::current().scheme;
    const bool dark = AppTheme::current().brightness == Brightness::Dark;
    const QColor cardBg = dark ? QColor(0x14, 0x1C, 0x30, 236) : QColor(0xFF, 0xFF, 0xFF, 240);
    const QColor cardBorder = dark ? QColor(0xFF, 0xFF, 0xFF, 26) : QColor(0x43, 0x72, 0xD2, 40);
    const QColor fieldBg = dark ? QColor(0x0E, 0x15, 0x26) : QColor(0xF6, 0xF8, 0xFE);
    // The arguments fill the placeholders from the lowest number up, across the chained calls: the
    // first call takes %1 and %2, the integer %3, the last call %4 to %10. A new colour must keep
    // numbers and arguments in the same order. %7 and %8 appear in several rules, so one argument
    // serves them all.
    m_card->setStyleSheet(
        QStringLiteral("#gateCard { background: %1; border: 1px solid %2; border-radius: %3px; }"
                       "#gateCard QLineEdit { background: %4; border: 1px solid %5; border-radius: 12px;"
                       " padding: 0 8px; min-height: 42px; color: %6; lineedit-password-character: 8226; }"
                       "#gateCard QLineEdit:focus { border: 2px solid %7; }"
                       "#gateCard QLabel#gateCaption { color: %8; }"
                       "#gateCard QPushButton#gateMain { background: %7; color: %9; border: none;"
                       " border-radius: 14px; min-height: 44px; font-weight: 600; }"
                       "#gateCard QPushButton#gateMain:disabled { background: %10; color: %8; }"
                       "#gateCard QPushButton#gateLink, #gateCard QPushButton#gateLater { background: transparent;"
                       " border: none; color: %7; padding: 6px 8px; text-align: left; }"
                       "#gateCard QPushButton#gateLater { color: %8; }"
                       "#gateCard QPushButton#gateLink:disabled, #gateCard QPushButton#gateLater:disabled { color: %10; }")
            .arg(rgba(cardBg), rgba(cardBorder))
            .arg(int(kCardRadius))
            .arg(rgba(fieldBg), scheme.outlineVariant.name(), scheme.onSurface.name(), scheme.primary.name(),
                 scheme.onSurfaceVariant.name(), scheme.onPrimary.name(), scheme.outlineVariant.name()));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.onSurface.name()));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.onSurfaceVariant.name()));
    m_message->setStyleSheet(QStringLiteral("color: %1; padding: 2px 0 8px 0;").arg(scheme.error.name()));
}

void FirstLaunchAuthGate::applyFieldIcons()
{
    const ColorScheme &scheme = AppTheme::current().scheme;
    const bool reg = m_model->mode() == FirstLaunchAuthGateModel::Mode::Register;
    m_usernameIcon->setIcon(AppIcons::icon(reg ? AppIcons::Kind::personAdd : AppIcons::Kind::personSolid, scheme.onSurfaceVariant));
    // The icon stands for what a click will do: an open eye while the text is hidden, a crossed
    // one while it can be read.
    m_passwordEye->setIcon(
        AppIcons::icon(m_model->obscurePassword() ? AppIcons::Kind::eye : AppIcons::Kind::eyeOff, scheme.onSurfaceVariant));
    m_confirmEye->setIcon(
        AppIcons::icon(m_model->obscureConfirmPassword() ? AppIcons::Kind::eye : AppIcons::Kind::eyeOff, scheme.onSurfaceVariant));
}

void FirstLaunchAuthGate::refresh()
{
    // Rewrites the widgets from the model's whole state and does not track what changed, so it may
    // run at any time after buildCard(). The model's changed signal, the constructor and a theme
    // change all use it.
    const ColorScheme &scheme = AppTheme::current().scheme;
    const bool reg = m_model->mode() == FirstLaunchAuthGateModel::Mode::Register;
    const bool busy = m_model->busy();
    m_title->setText(m_model->title());
    m_subtitle->setText(m_model->subtitle());
    m_form->setObjectName(QStringLiteral("auth_form_") + FirstLaunchAuthGateModel::modeName(m_model->mode()));
    // Caption and field go together, so signing in leaves no empty row. The height this frees or
    // needs is picked up by layoutCard() at the end.
    m_confirmLabel->setVisible(reg);
    m_confirm->setVisible(reg);
    m_password->setEchoMode(m_model->obscurePassword() ? QLineEdit::Password : QLineEdit::Normal);
    m_confirm->setEchoMode(m_model->obscureConfirmPassword() ? QLineEdit::Password : QLineEdit::Normal);
    applyFieldIcons();
    // The model is the source of the texts only when it empties them.
    if (m_password->text() != m_model->password())
        m_password->setText(m_model->password());
    // Compared first because setText() moves the cursor to the end, which would disturb typing in
    // the middle of the text.
    if (m_confirm->text() != m_model->confirmPassword())
        m_confirm->setText(m_model->confirmPassword());

    const auto message = m_model->message();
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));

    m_mainButton->setEnabled(!busy);
    m_mainButton->setText(m_model->mainButtonText());
    // The icon is dropped while busy, as the spinner takes its place left of the text.
    m_mainButton->setIcon(busy ? QIcon()
                               : AppIcons::icon(reg ? AppIcons::Kind::personAdd : AppIcons::Kind::login, scheme.onPrimary, 18));
    m_spinner->setVisible(busy);
    if (busy) {
        const int textWidth = m_mainButton->fontMetrics().horizontalAdvance(m_mainButton->text());
        // Puts the spinner 26 left of the centred text: a button 468 wide with a text of 60 gives
        // 204 - 26 = 178. A long text cannot push it closer than 8 to the edge.
        const int x = std::max(8, (m_mainButton->width() - textWidth) / 2 - 26);
        m_spinner->move(x, (m_mainButton->height() - m_spinner->height()) / 2);
    }
    m_modeLink->setText(m_model->modeLinkText());
    m_modeLink->setEnabled(!busy);
    m_laterButton->setEnabled(!busy);

    // m_shownMode is empty on the first call, which therefore does not count as a change, and the
    // constructor's layout is not animated.
    const bool modeChanged = m_shownMode && *m_shownMode != m_model->mode();
    m_shownMode = m_model->mode();
    // While the gate is visible, other changes of height are animated too, such as a message that
    // appears or goes.
    layoutCard(modeChanged || isVisible());
}

double FirstLaunchAuthGate::introValue() const
{
    // Runs from 0 to 1 and stays at 1 afterwards, so later callers get the final state without a
    // separate flag.
    return clamp01(double(m_clock.elapsed()) / kIntroMs);
}

double FirstLaunchAuthGate::keyboardLift() const
{
    // Wide layouts ignore the keyboard; only the narrow card gives way to it.
    if (!isNarrow(width()))
        return 0.0;
    const QInputMethod *im = QGuiApplication::inputMethod();
    if (!im || !im->isVisible())
        return 0.0;
    return clamp01(im->keyboardRectangle().height() / kKeyboardLiftSpan);
}

void FirstLaunchAuthGate::layoutCard(bool animate)
{
    // Measures the content, moves the stored alignment and height towards their targets, then
    // places the card for this moment of the clock. With animate set a new target starts an
    // animation; without it the value jumps. The animations come back here with false for each
    // value, and tick() does so during the intro and the closing.
    if (!m_card)
        return;
    const double w = width();
    const double h = height();
    const double cw = cardWidth(w);
    const double lift = keyboardLift();
    m_content->setFixedWidth(int(cw));
    QLayout *layout = m_content->layout();
    // Rows shown or hidden since the last pass must count at once, also
    // inside the form, whose own size the column caches.
    m_form->layout()->invalidate();
    m_form->updateGeometry();
    layout->invalidate();
    // Wrapped labels grow taller as the card gets narrower, so the height is asked for this exact
    // width. The plain size hint serves when the layout has no such rule or gives nothing usable.
    int contentHeight = layout->hasHeightForWidth() ? layout->totalHeightForWidth(int(cw)) : -1;
    if (contentHeight <= 0)
        contentHeight = layout->totalSizeHint().height();

    const QPointF alignTarget = cardAlignment(w, lift);
    // The first pass adopts the target outright, so the card does not slide in from a default
    // position.
    if (!m_alignKnown) {
        m_align = m_alignTarget = alignTarget;
        m_alignKnown = true;
    } else if (alignTarget != m_alignTarget) {
        // The new target is compared with the last target, not with the moving value, so passes
        // during a running animation leave it alone. It is stored before start(), which can report
        // a value at once and re-enter this method.
        m_alignTarget = alignTarget;
        m_alignAnim->stop();
        if (animate) {
            m_alignAnim->setStartValue(m_align);
            m_alignAnim->setEndValue(alignTarget);
            m_alignAnim->start();
        } else {
            m_align = alignTarget;
        }
    }
    // A negative height means that none has been measured yet. Otherwise the same rules hold as
    // for the alignment.
    if (m_cardHeight < 0) {
        m_cardHeight = m_cardHeightTarget = contentHeight;
    } else if (contentHeight != m_cardHeightTarget) {
        m_cardHeightTarget = contentHeight;
        m_heightAnim->stop();
        if (animate) {
            m_heightAnim->setStartValue(m_cardHeight);
            m_heightAnim->setEndValue(double(contentHeight));
            m_heightAnim->start();
        } else {
            m_cardHeight = contentHeight;
        }
    }

    const double v = introValue();
    // The card waits for the first 24 percent of the intro and uses the rest: at v = 0.62 its own
    // progress is 0.5. e3 drives the rise and e4 the scale.
    const double e3 = eased(QEasingCurve::OutQuart, (v - 0.24) / 0.76);
    const double e4 = eased(QEasingCurve::OutCubic, (v - 0.24) / 0.76);
    const double ch = m_cardHeight;
    const double x = (w - cw) / 2.0 * (1.0 + m_align.x());
    // The card starts 34 lower and rises as e3 goes to 1, and a full keyboard lift takes off
    // another 28. Settled on a wide window 800 high, a card of 500 sits at 150 * 1.04 = 156.
    const double y = (h - ch) / 2.0 * (1.0 + m_align.y()) + (1.0 - e3) * 34.0 - lift * 28.0;
    m_card->setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(cw), int(std::lround(ch))));
    // Uses the measured height, not the animated one that the card has.
    m_content->setGeometry(0, 0, int(cw), contentHeight);

    // The same fade as in paintEvent(), which does not reach the child widgets. Change both
    // together, or the card and the ground leave at different speeds.
    double opacity = 1.0;
    if (m_closeStartedAt >= 0)
        opacity = 1.0 - eased(QEasingCurve::OutCubic,
                              double(m_clock.elapsed() - m_closeStartedAt) / FirstLaunchAuthGateModel::kCloseFadeMs);
    // The scale grows from 0.9 to 1.0 with the intro, and closing changes only the opacity.
    static_cast<CardEffect *>(m_cardEffect)->setState(0.9 + 0.1 * e4, opacity);
    // Crisp text once the card has settled.
    m_cardEffect->setEnabled(e4 < 1.0 || opacity < 1.0);
}

FirstLaunchAuthGate::DiscGeometry FirstLaunchAuthGate::currentDisc() const
{
    const QSizeF s = size();
    const double v = introValue();
    // The centre moves on a faster curve than the size, which also starts 2 percent later, so the
    // disc travels ahead of its growth.
    const double e1 = eased(QEasingCurve::OutQuart, v);
    const double e2 = eased(QEasingCurve::OutCubic, (v - 0.02) / 0.98);
    const DiscGeometry a = startGeometry(s);
    const DiscGeometry b = endGeometry(s);
    DiscGeometry g;
    g.centre = a.centre + (b.centre - a.centre) * e1;
    g.diameter = lerp(a.diameter, b.diameter, e2);
    g.ring = lerp(a.ring, b.ring, e2);
    // At full pull the disc and ring shrink by 4 percent, and the centre follows 0.72 of the pull:
    // 50 moves it down by 36. Painting and the hit test in mousePressEvent() both use this result,
    // so they agree during a drag.
    if (isNarrow(s.width()) && m_pull > 0) {
        const double shrink = 1.0 - 0.04 * clamp01(m_pull / kMaxPull);
        g.diameter *= shrink;
        g.ring *= shrink;
        g.centre.ry() += 0.72 * m_pull;
    }
    return g;
}

void FirstLaunchAuthGate::setBackdrop(const QPixmap &beneath)
{
    // Both blurs are made once from a still picture. Later changes beneath the gate do not show in
    // it, and a resize only stretches it.
    const QImage image = beneath.toImage();
    m_blurSoft = softBlur(image, 8.0);
    m_blurStrong = softBlur(image, 14.0);
    // The attribute promises that each paint covers all pixels, so Qt may skip what lies beneath.
    // That holds only with a backdrop and at full opacity, which is why startClosing() takes it
    // back.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_blurSoft.isNull() && m_closeStartedAt < 0);
    update();
}

void FirstLaunchAuthGate::paintEvent(QPaintEvent *)
{
    const bool dark = AppTheme::current().brightness == Brightness::Dark;
    const ColorScheme &scheme = AppTheme::current().scheme;
    const qint64 ms = m_clock.elapsed();
    const double v = introValue();
    const double e1 = eased(QEasingCurve::OutQuart, v);
    const bool narrow = isNarrow(width());

    double opacity = 1.0;
    if (m_closeStartedAt >= 0)
        opacity = 1.0 - eased(QEasingCurve::OutCubic, double(ms - m_closeStartedAt) / FirstLaunchAuthGateModel::kCloseFadeMs);
    // Once the fade has ended nothing is drawn, though the gate may still be there until its owner
    // removes it.
    if (opacity <= 0.0)
        return;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity);

    // What lies beneath, blurred more as the intro goes on (8 to 14).
    if (!m_blurSoft.isNull()) {
        p.drawImage(rect(), m_blurSoft);
        // The stronger blur is laid over the softer one with growing opacity, which avoids
        // computing a new blur for each frame.
        p.setOpacity(opacity * e1);
        p.drawImage(rect(), m_blurStrong);
        p.setOpacity(opacity);
    }
    // An alpha of 238 covers about 93 percent, so the blurred picture still tints the ground.
    QLinearGradient bg(QPointF(0, 0), QPointF(width(), height()));
    if (dark) {
        bg.setColorAt(0.0, QColor(0x06, 0x0A, 0x15, 238));
        bg.setColorAt(0.55, QColor(0x0A, 0x12, 0x26, 238));
        bg.setColorAt(1.0, QColor(0x0D, 0x17, 0x30, 238));
    } else {
        bg.setColorAt(0.0, QColor(0xF1, 0xF5, 0xFF, 238));
        bg.setColorAt(0.55, QColor(0xE4, 0xEC, 0xFF, 238));
        bg.setColorAt(1.0, QColor(0xD6, 0xE2, 0xFB, 238));
    }
    p.fillRect(rect(), bg);

    const DiscGeometry g = currentDisc();
    QColor ring = accentColor(dark);
    ring.setAlpha(dark ? 120 : 110);
    p.setBrush(Qt::NoBrush);
    // The pen gains 1.2 in width over the intro, from 7 to 8.2 on narrow windows and from 9 to
    // 10.2 on wide ones.
    p.setPen(QPen(ring, (narrow ? 7.0 : 9.0) + 1.2 * e1));
    p.drawEllipse(g.centre, g.ring / 2.0, g.ring / 2.0);
    // The remainder gives the fraction of the current turn, from 0 up to just under 1.
    RecordDiscPainter::paint(p, g.centre, g.diameter, double(ms % kDiscTurnMs) / kDiscTurnMs, dark, scheme);

    // The badges use the disc's current centre and diameter, so they follow it through the intro
    // and a pull.
    const double t = double(ms % kBadgeDriftMs) / kBadgeDriftMs;
    for (int i = 0; i < 4; ++i) {
        const QPointF c = badgeCentre(i, narrow, t, g.centre, g.diameter);
        const double d = badgeDiameter(i, g.diameter);
        // Set anew from the fade for each badge; multiplying the painter's present opacity would
        // make each badge fainter than the last.
        p.setOpacity(opacity * kBadges[i].opacity);
        p.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0x43, 0x72, 0xD2, 60), 1.0));
        p.setBrush(dark ? QColor(0x1B, 0x26, 0x42) : QColor(0xFF, 0xFF, 0xFF));
        p.drawEllipse(c, d / 2.0, d / 2.0);
        // The glyph fills a square half as wide as the badge, centred on it: a badge of 52 has a
        // glyph of 26 that starts 13 left of and above the centre.
        const double icon = d / 2.0;
        AppIcons::paint(p, kBadges[i].glyph, QRectF(c - QPointF(icon / 2.0, icon / 2.0), QSizeF(icon, icon)),
                        accentColor(dark));
    }
}

void FirstLaunchAuthGate::tick()
{
    // Only the intro and the closing need the card laid out for each frame. The repaint below is
    // always needed, as the disc and badges keep moving.
    const bool settling = introValue() < 1.0 || m_closeStartedAt >= 0;
    if (settling)
        layoutCard(false);
    update();
}

void FirstLaunchAuthGate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The pull exists only in the narrow layout, so one left over is dropped when the window
    // becomes wide, and its spring must not write it back.
    if (!isNarrow(width()) && m_pull > 0) {
        m_pullSpring->stop();
        m_pull = 0;
    }
    // With the alignment known, a resize between narrow and wide lets the card glide to its new
    // place.
    layoutCard(m_alignKnown);
}

void FirstLaunchAuthGate::showEvent(QShowEvent *event)
{
    ModalLayer::showEvent(event);
    // Frames are asked for only between show and hide, so a hidden gate costs no repaints.
    m_frame.start();
    layoutCard(false);
}

void FirstLaunchAuthGate::hideEvent(QHideEvent *event)
{
    ModalLayer::hideEvent(event);
    m_frame.stop();
}

void FirstLaunchAuthGate::unfocusCurrentInput()
{
    // Focus held by a widget outside the gate is left alone.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

void FirstLaunchAuthGate::startClosing()
{
    // A value of 0 or more means closing everywhere in this class, and the fade counts from it. It
    // must be set before layoutCard(), which reads it.
    m_closeStartedAt = m_clock.elapsed();
    // From now on the card takes no input; the gate itself still swallows
    // every pointer event until the root removes it.
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A drag under way ends without its spring, as the gate is fading out.
    m_dragging = false;
    layoutCard(false);
    update();
}

void FirstLaunchAuthGate::showSnackBar(const QString &text, int durationMs)
{
    m_snackBar->showMessage(text, durationMs);
}

void FirstLaunchAuthGate::mousePressEvent(QMouseEvent *event)
{
    // A press on the gate beside the fields ends typing, whichever button it is and even when no
    // drag follows.
    unfocusCurrentInput();
    if (m_closeStartedAt >= 0 || event->button() != Qt::LeftButton || !isNarrow(width()))
        return;
    const DiscGeometry g = currentDisc();
    const QPointF d = event->position() - g.centre;
    // Measures the distance from the centre, so the corners of the ring's bounding box do not
    // start a drag.
    if (std::hypot(d.x(), d.y()) <= g.ring / 2.0) {
        // Stops a running return, so the drag goes on from where the disc is.
        m_pullSpring->stop();
        m_dragging = true;
        m_dragLastY = event->position().y();
    }
}

void FirstLaunchAuthGate::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const double y = event->position().y();
    const double dy = y - m_dragLastY;
    // Each step counts from the last position, not from the press, because pullAfterDrag() weighs
    // each step by the pull reached so far.
    m_dragLastY = y;
    if (dy == 0.0)
        return;
    m_pull = pullAfterDrag(m_pull, dy);
    update();
}

void FirstLaunchAuthGate::mouseReleaseEvent(QMouseEvent *)
{
    if (m_dragging) {
        m_dragging = false;
        releasePull();
    }
}

void FirstLaunchAuthGate::releasePull()
{
    // Nothing visible to bring back, so no animation is started.
    if (m_pull <= 0.01)
        return;
    m_pullSpring->stop();
    m_pullSpring->setStartValue(m_pull);
    m_pullSpring->setEndValue(0.0);
    // The time shrinks with the distance: half of kMaxPull returns in half of kPullSpringMs. It is
    // kept at 1 ms or more, as a very small pull would round to 0.
    m_pullSpring->setDuration(std::max(1, int(std::lround(kPullSpringMs * clamp01(m_pull / kMaxPull)))));
    m_pullSpring->start();
}

bool FirstLaunchAuthGate::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
        // Several widgets change their palette too; recolour once per turn.
        if (!m_recolourPending) {
            // The flag is cleared before the work, so a palette change that arrives during it can
            // ask for another pass. With this as the context, the call is dropped if the gate is
            // destroyed first.
            m_recolourPending = true;
            QTimer::singleShot(0, this, [this] {
                m_recolourPending = false;
                applyThemeColors();
                // The icons are pictures in the old colours, so refresh() makes them again after
                // the style sheets.
                refresh();
                update();
            });
        }
        break;
    case QEvent::TouchCancel:
    // After a cancelled touch or a lost mouse grab no release may follow, so the drag ends here
    // and the disc springs back instead of staying pulled.
    case QEvent::UngrabMouse:
        if (m_dragging) {
            m_dragging = false;
            releasePull();
        }
        break;
    default:
        break;
    }
    return ModalLayer::event(event);
}

bool FirstLaunchAuthGate::eventFilter(QObject *watched, QEvent *event)
{
    // The fields take no keys while the gate fades out.
    if (m_closeStartedAt >= 0 && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn)) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, edit, [edit] { edit->clearFocus(); });
        // Swallows key presses but lets the focus event through. The focus is taken away on the
        // next turn of the event loop, once the field has finished receiving it, and the field as
        // context drops that call if it is deleted first.
        return event->type() == QEvent::KeyPress;
    }
    return ModalLayer::eventFilter(watched, event);
}

} // namespace zl
