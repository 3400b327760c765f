/*
 * Builds the settings page and passes each change on to its owner. The constructor fills one card
 * with rows; each switch or drop-down row holds a pointer into m_values and a copy of its
 * callback, writes the value first and then calls the callback. Resetting the first-launch state
 * is the one asynchronous action: handleResetFirstLaunchState() sets a flag, showResetState()
 * draws the button from it, and runReset() clears it when the work ends. A palette change redraws
 * the parts that have the theme's colours baked in.
 */
#include "pages/settings/settings_page.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "widgets/common/app_icons.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/surface_frame.h"
#include "widgets/common/switch_button.h"
#include "widgets/theme/style_helper.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace zl {

namespace {

// Shared by the button's icon, the blank icon and the ring, which must be equally large for the
// ring to cover the icon's place.
constexpr int kResetIconSize = 16;

// Returned without a parent; the layout it is added to gives it one. The colour is fixed in the
// style sheet when the line is made.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(StyleHelper::css(StyleHelper::border())));
    return line;
}

} // namespace

// Built on first use and kept, so the returned reference stays valid. The second text of each pair
// is what gets stored and compared, so changing one leaves values stored earlier without a match.
const QList<SettingsPage::Choice> &SettingsPage::themeChoices()
{
    static const QList<Choice> choices{
        {QStringLiteral("跟随系统"), QStringLiteral("system")},
        {QStringLiteral("浅色"), QStringLiteral("light")},
        {QStringLiteral("暗色"), QStringLiteral("dark")},
    };
    return choices;
}

const QList<SettingsPage::Choice> &SettingsPage::testFrameChoices()
{
    static const QList<Choice> choices{
        {QStringLiteral("关闭"), QStringLiteral("off")},
        {QStringLiteral("1920×1080 (16:9)"), QStringLiteral("fixed_1920x1080")},
        {QStringLiteral("16:10"), QStringLiteral("ratio_16_10")},
        {QStringLiteral("21:9"), QStringLiteral("ratio_21_9")},
    };
    return choices;
}

const QList<SettingsPage::Choice> &SettingsPage::launchPageChoices()
{
    static const QList<Choice> choices{
        {QStringLiteral("自动"), QStringLiteral("auto")},   {QStringLiteral("主页"), QStringLiteral("home")},
        {QStringLiteral("题库"), QStringLiteral("question_bank")}, {QStringLiteral("AI"), QStringLiteral("chat")},
        {QStringLiteral("我的"), QStringLiteral("profile")},
    };
    return choices;
}

int SettingsPage::choiceIndex(const QList<Choice> &choices, const QString &value)
{
    for (int i = 0; i < choices.size(); ++i) {
        if (choices.at(i).value == value)
            return i;
    }
    return -1;
}

int SettingsPage::contentMaxWidth(int availableWidth)
{
    // One step rather than a gradual change: 899 gives 640 and 900 gives 840.
    return availableWidth >= 900 ? 840 : 640;
}

SettingsPage::SettingsPage(Values values, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("page-settings"));
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 10);
    auto *back = new QToolButton;
    m_back = back;
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setAutoRaise(true);
    back->setIcon(AppIcons::icon(AppIcons::Kind::back, StyleHelper::text(), 20));
    back->setToolTip(QStringLiteral("返回"));
    auto *title = StyleHelper::plainLabel(QStringLiteral("设置"));
    title->setObjectName(QStringLiteral("settingsTitle"));
    StyleHelper::scaleFont(title, 1.3, QFont::DemiBold);
    bar->addWidget(back);
    bar->addSpacing(8);
    bar->addWidget(title, 1);
    layout->addLayout(bar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *outer = new QWidget;
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(16, 8, 16, 24);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("settingsContent"));
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    QFrame *card = StyleHelper::surfaceCard(QStringLiteral("settingsCard"));
    m_card = new QVBoxLayout(card);
    m_card->setContentsMargins(16, 8, 16, 12);
    m_card->setSpacing(0);
    contentLayout->addWidget(card);
    contentLayout->addStretch(1);
    // The stretches of 1, 100 and 1 give the content nearly all the width until it meets the
    // maximum set in resizeEvent(); what is left then goes to both sides and centres it. A page
    // 1000 wide leaves 968 inside the margins, and 840 of content leaves about 64 on each side.
    outerLayout->addStretch(1);
    outerLayout->addWidget(m_content, 100);
    outerLayout->addStretch(1);
    m_scroll->setWidget(outer);
    layout->addWidget(m_scroll, 1);

    // The rows keep pointers to these members, so m_values must stay where it is for the life of
    // the page. The constructor's own parameters have been moved from and must not be read here.
    Values &v = m_values;
    const Callbacks &c = m_callbacks;
    addSwitchRow(QStringLiteral("forceMobileHome"), QStringLiteral("主页强制手机布局"),
                 QStringLiteral("开启后，主页在桌面端也使用手机样式。"), &v.forceMobileHome, c.onForceMobileHomeChanged);
    addSwitchRow(QStringLiteral("forceMobileQuestionBank"), QStringLiteral("题库强制手机布局"),
                 QStringLiteral("开启后，题库页面在桌面端也使用手机样式。"), &v.forceMobileQuestionBank,
                 c.onForceMobileQuestionBankChanged);
    addSwitchRow(QStringLiteral("disableLoadFailureUseLocal"), QStringLiteral("禁用加载失败（使用本地资源）"),
                 QStringLiteral("开启后，主页/题库/全局搜索优先使用本地资源。"), &v.disableLoadFailureUseLocal,
                 c.onDisableLoadFailureUseLocalChanged);
    addSwitchRow(QStringLiteral("enableErrorLogEntry"), QStringLiteral("启用错误日志入口（仅桌面）"),
                 QStringLiteral("开启后左上角显示错误日志下拉入口。"), &v.enableErrorLogEntry,
                 c.onEnableErrorLogEntryChanged);
    addSwitchRow(QStringLiteral("narrowDesktopContent"), QStringLiteral("桌面窄版内容宽度"),
                 QStringLiteral("开启后内页在大屏下限制最大宽度，减少过宽留白。"), &v.narrowDesktopContent,
                 c.onNarrowDesktopContentChanged);
    addChoiceRow(QStringLiteral("themeMode"), QStringLiteral("外观模式"),
                 QStringLiteral("支持跟随系统、浅色模式、暗色模式。"), themeChoices(), &v.themeMode,
                 c.onThemeModeChanged);
    addChoiceRow(QStringLiteral("desktopTestFrameMode"), QStringLiteral("测试：桌面画幅"),
                 QStringLiteral("支持 1920×1080 固定框、16:10、21:9。"), testFrameChoices(), &v.desktopTestFrameMode,
                 c.onDesktopTestFrameModeChanged);
    addChoiceRow(QStringLiteral("defaultLaunchPage"), QStringLiteral("默认开屏页"),
                 QStringLiteral("应用启动后默认进入的页面。"), launchPageChoices(), &v.defaultLaunchPage,
                 c.onDefaultLaunchPageChanged);
    addSwitchRow(QStringLiteral("autoPublishPublicWriteup"), QStringLiteral("公开 WriteUp 自动发布"),
                 QStringLiteral("开启后，题目提交成功且校验正确时，自动发布到博客 WriteUp 区。"),
                 &v.autoPublishPublicWriteup, c.onAutoPublishPublicWriteupChanged);
    // A row of text alone; the field follows as its own item in the card to get the full width.
    addRow(QStringLiteral("比赛专题地址"),
           QStringLiteral("项目动态里的“比赛专题”入口将打开该地址（仅支持 http/https）。"), nullptr);

    m_urlField = new QLineEdit(v.competitionSpecialUrl);
    m_urlField->setObjectName(QStringLiteral("competitionSpecialUrlField"));
    m_urlField->setPlaceholderText(QStringLiteral("https://example.com/competition/special"));
    m_urlField->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    auto *urlBox = new QWidget;
    auto *urlLayout = new QHBoxLayout(urlBox);
    urlLayout->setContentsMargins(0, 0, 0, 10);
    urlLayout->addWidget(m_urlField);
    m_card->addWidget(urlBox);
    // Connected after the field got its first text, so opening the page reports nothing. From then
    // on each edit is reported at once, not only a finished address.
    connect(m_urlField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The raw text stays in the field; the shell stores it trimmed.
        m_values.competitionSpecialUrl = text;
        if (m_callbacks.onCompetitionSpecialUrlChanged)
            m_callbacks.onCompetitionSpecialUrlChanged(trimText(text));
    });

    addSwitchRow(QStringLiteral("globalDemoMode"), QStringLiteral("全局演示模式"),
                 QStringLiteral("开启后，主页与比赛专题页启用增强交互演示效果。"), &v.globalDemoMode,
                 c.onGlobalDemoModeChanged);
    m_card->addWidget(divider());

    m_resetButton = new QPushButton;
    m_resetButton->setObjectName(QStringLiteral("resetFirstLaunchButton"));
    addRow(QStringLiteral("清除首次启动状态"), QStringLiteral("下次重启应用时，再次显示首次启动动画与认证引导。"),
           m_resetButton);
    connect(m_resetButton, &QPushButton::clicked, this, &SettingsPage::handleResetFirstLaunchState);
    m_resetButton->setIconSize(QSize(kResetIconSize, kResetIconSize));
    // A child of the button but in no layout, so placeResetRing() has to position it by hand.
    m_resetRing = new AppLoadingIndicator(kResetIconSize, m_resetButton);
    m_resetRing->hide();
    // The button can change size without the page doing so, for instance when its label changes;
    // the filter moves the ring along.
    m_resetButton->installEventFilter(this);
    // Needs both the button and the ring, so it comes after they are made. It gives the button its
    // first label and icon.
    showResetState();

    connect(back, &QToolButton::clicked, this, &SettingsPage::closeRequested);
}

void SettingsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme chosen on this page restyles it at once.
    if (event->type() != QEvent::PaletteChange || !m_back)
        return;
    // The icon was drawn in the old text colour and does not follow the palette, so it is made
    // again.
    m_back->setIcon(AppIcons::icon(AppIcons::Kind::back, StyleHelper::text(), 20));
    // Found by the object name the constructor gave the card; the two must stay the same.
    if (auto *card = findChild<SurfaceFrame *>(QStringLiteral("settingsCard")))
        card->restyle();
    // Renews the restart icon and the ring's colour without changing whether a reset is running.
    showResetState();
}

void SettingsPage::keyPressEvent(QKeyEvent *event)
{
    // Esc that no control took (repeats included) closes the page; an open
    // drop-down menu takes its own Esc and closes only itself.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Adds a row to the end of the card, so the order of the calls is the order on screen. The texts
// take the spare width and push the control to the right edge. `control` may be null; otherwise
// the row becomes its parent.
QWidget *SettingsPage::addRow(const QString &title, const QString &subtitle, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = StyleHelper::plainLabel(title);
    StyleHelper::scaleFont(titleLabel, 1.0, QFont::Medium);
    auto *subtitleLabel = StyleHelper::wrappedLabel(subtitle);
    StyleHelper::setMuted(subtitleLabel);
    StyleHelper::scaleFont(subtitleLabel, 0.9);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    if (control)
        layout->addWidget(control, 0, Qt::AlignVCenter);
    m_card->addWidget(row);
    return row;
}

void SettingsPage::addSwitchRow(const QString &key, const QString &title, const QString &subtitle, bool *value,
                                std::function<void(bool)> callback)
{
    auto *toggle = new SwitchButton;
    toggle->setObjectName(key);
    // Set before the connection is made, so showing the stored value does not count as a change.
    toggle->setChecked(*value);
    addRow(title, subtitle, toggle);
    // The value is written before the callback runs, so values() is already up to date inside it.
    // `value` must outlive the switch, and an empty callback is allowed.
    connect(toggle, &SwitchButton::toggled, this, [value, callback = std::move(callback)](bool on) {
        *value = on;
        if (callback)
            callback(on);
    });
}

void SettingsPage::addChoiceRow(const QString &key, const QString &title, const QString &subtitle,
                                const QList<Choice> &choices, QString *value,
                                std::function<void(const QString &)> callback)
{
    auto *box = new QComboBox;
    box->setObjectName(key);
    box->setMinimumWidth(150);
    for (const Choice &choice : choices)
        box->addItem(choice.label, choice.value);
    // A stored value the list does not offer shows no selection.
    box->setCurrentIndex(choiceIndex(choices, *value));
    addRow(title, subtitle, box);
    // activated comes only from the user's choice, not from setCurrentIndex() above. It also comes
    // when the current entry is chosen again, so the callback may receive the value already held.
    connect(box, &QComboBox::activated, this, [box, value, callback = std::move(callback)](int index) {
        const QString chosen = box->itemData(index).toString();
        // An entry without data leaves both the value and the callback alone.
        if (index < 0 || chosen.isEmpty())
            return;
        *value = chosen;
        if (callback)
            callback(chosen);
    });
}

// Draws the button from m_resettingFirstLaunch alone, so it can be called at any time after
// construction, for a new state or a new theme.
void SettingsPage::showResetState()
{
    if (m_resettingFirstLaunch) {
        m_resetButton->setText(QStringLiteral("处理中"));
        // An empty icon keeps the label where it is; the ring turns in its place.
        QPixmap blank(kResetIconSize, kResetIconSize);
        blank.fill(Qt::transparent);
        m_resetButton->setIcon(QIcon(blank));
        m_resetButton->setEnabled(false);
    } else {
        m_resetButton->setText(QStringLiteral("清除"));
        m_resetButton->setIcon(AppIcons::icon(AppIcons::Kind::restart, StyleHelper::text(), kResetIconSize));
        m_resetButton->setEnabled(true);
    }
    // The button is disabled while the ring turns; the ring keeps the
    // theme's own colour rather than the disabled grey.
    QPalette ringPalette = m_resetRing->palette();
    // As a child of the button the ring is disabled along with it and paints from the Disabled
    // group, so the active highlight is copied there.
    ringPalette.setColor(QPalette::Disabled, QPalette::Highlight,
                         m_resetButton->palette().color(QPalette::Active, QPalette::Highlight));
    m_resetRing->setPalette(ringPalette);
    m_resetRing->setVisible(m_resettingFirstLaunch);
    // Last, because the new label's width decides where the icon's place is.
    placeResetRing();
}

void SettingsPage::placeResetRing()
{
    // Where the button's style draws the icon: icon, a 4 px gap and the
    // label, centred together in the contents.
    QStyleOptionButton option;
    option.initFrom(m_resetButton);
    option.text = m_resetButton->text();
    option.icon = m_resetButton->icon();
    option.iconSize = m_resetButton->iconSize();
    const QRect contents = m_resetButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, m_resetButton);
    // With contents 100 wide and a text of 28, icon, gap and text take 16 + 4 + 28 = 48, so the
    // ring starts (100 - 48) / 2 = 26 from the left of the contents.
    const int textWidth = m_resetButton->fontMetrics().horizontalAdvance(option.text);
    const int labelWidth = kResetIconSize + 4 + textWidth;
    m_resetRing->move(contents.x() + (contents.width() - labelWidth) / 2,
                      contents.y() + (contents.height() - kResetIconSize) / 2);
}

// Only watches: the event goes on to the base class, so the button still handles its resize. Its
// new size is already set when the event arrives.
bool SettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_resetButton && event->type() == QEvent::Resize)
        placeResetRing();
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::handleResetFirstLaunchState()
{
    // The disabled button blocks a second press, but this method is public and can also be called
    // directly.
    if (m_resettingFirstLaunch)
        return;
    // Set before the task starts, because a QCoro task runs at once up to its first suspension. A
    // reset that finishes without waiting would otherwise clear the flag before it was set and
    // leave the button busy.
    m_resettingFirstLaunch = true;
    showResetState();
    runDetached(runReset(QPointer<SettingsPage>(this), m_callbacks.onResetFirstLaunchState),
                QStringLiteral("SettingsPage.resetFirstLaunchState"));
}

// Static and with its parameters by value, so the coroutine keeps its own copies and does not
// depend on the page while it waits. The page is reached only through `self`.
QCoro::Task<> SettingsPage::runReset(QPointer<SettingsPage> self, std::function<QCoro::Task<bool>()> reset)
{
    // Stays false when no callback was given, so that case is reported as a failure.
    bool ok = false;
    try {
        if (reset) {
            QCoro::Task<bool> pending = reset();
            ok = co_await std::move(pending);
        }
    } catch (...) {
        // An exception from the call itself or from the awaited task counts as a failed reset, and
        // the button still gets released below.
        ok = false;
    }
    // The page may have been closed and destroyed during the wait; there is then nothing left to
    // update.
    if (!self)
        co_return;
    self->m_resettingFirstLaunch = false;
    self->showResetState();
    // An empty name matches any SnackBar. One that is already a direct child is used again, so
    // repeated resets do not pile up notices.
    auto *notice = self->findChild<SnackBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new SnackBar(self);
    notice->showMessage(ok ? QStringLiteral("已清除首次启动状态，下次启动会再次显示首启动引导")
                           : QStringLiteral("清除失败，请稍后重试"));
}

void SettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the page's own width, which still includes the margins and any scroll bar. The limit is
    // renewed on each resize, so crossing 900 takes effect at once.
    m_content->setMaximumWidth(contentMaxWidth(event->size().width()));
}

} // namespace zl
