/*
 * Connects the question bank's controller to what is on screen. A change in the controller reaches
 * refresh(), which picks the error, bank or empty view, and then refreshBody(), which builds or
 * updates the body of the selected tab. User actions go the other way: a tab change calls setTab()
 * on the controller, and cards ask for the question sheet or the resource preview. Window width
 * and options pass through updateLayout(), which sets the bottom space and rebuilds the body when
 * the mobile state flips. The tabs, the body and the scroll view can be null while no bank is
 * shown.
 */
#include "pages/question_bank/question_bank_page.h"

#include "pages/question_bank/question_bank_assets_body.h"
#include "pages/question_bank/question_bank_bank_body.h"
#include "pages/question_bank/question_bank_dev_panel.h"
#include "pages/question_bank/question_bank_footer.h"
#include "pages/question_bank/question_bank_header.h"
#include "pages/question_bank/question_bank_layout.h"
#include "pages/question_bank/question_bank_resource_preview.h"
#include "pages/question_bank/question_bank_switcher.h"
#include "pages/question_bank/question_bank_tabs.h"
#include "pages/question_bank/question_sheet.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/core/history_store.h"
#include "services/question_bank/question_bank_controller.h"
#include "widgets/common/app_entrance.h"
#include "widgets/common/app_loading_view.h"
#include "widgets/common/delayed_loading.h"
#include "widgets/common/error_state.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/real_window.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zl {

namespace {

const QString kError = QStringLiteral("error");
const QString kBank = QStringLiteral("bank");
const QString kEmpty = QStringLiteral("empty");

} // namespace

QuestionBankPage::QuestionBankPage(QuestionBankPageOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    m_controller = new QuestionBankController(m_options.allowLocalFallback, m_options.preload, this);
    // The snapshot is the controller's now; the page hands it over only once.
    m_options.preload.reset();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_content = new QuestionBankSwitcher({320, QPointF(0.0, 0.035), false});
    m_loading = new DelayedLoading(true, m_content, 0, 240, [this] { return buildAlignedLoading(); });
    root->addWidget(m_loading, 1);
    m_bottomSpace = new QWidget(this);
    m_bottomSpace->setFixedHeight(0);
    root->addWidget(m_bottomSpace);
    m_snackBar = new SnackBar(this);

    // Connected before applySeed() and initialize(), so that changes and notices they cause reach
    // the page.
    connect(m_controller, &QuestionBankController::changed, this, &QuestionBankPage::refresh);
    connect(m_controller, &QuestionBankController::notice, this,
            [this](const QString &text) { m_snackBar->showMessage(text); });

    // The shell hands each search request to one page only, so a seed given
    // at creation is new.
    applySeed();
    // Settles m_mobile before refresh(), because a bank that is shown at once builds its body from
    // that flag.
    updateLayout();
    refresh();

    runDetached(m_controller->initialize(), QStringLiteral("question bank load"));
    runDetached(HistoryStore().record(HistoryKind::questionBank, QStringLiteral("题库界面"),
                                      QStringLiteral("题库与练习"), QStringLiteral("question_bank")),
                QStringLiteral("question bank history"));
}

QuestionBankPage::~QuestionBankPage()
{
    // Reads still running end without effect.
    m_controller->dispose();
}

// Only differences from the previous options cause work. The seed is judged by its counter and not
// by its text: the same id sent with versions 4 and 5 is applied twice, while a call with an
// unchanged version leaves the present search alone.
void QuestionBankPage::setOptions(QuestionBankPageOptions options)
{
    const QuestionBankPageOptions previous = m_options;
    m_options = std::move(options);
    m_options.preload.reset();
    if (m_options.allowLocalFallback != previous.allowLocalFallback)
        runDetached(m_controller->updateConfig(m_options.allowLocalFallback),
                    QStringLiteral("question bank settings"));
    if (m_options.searchSeedVersion != previous.searchSeedVersion)
        applySeed();
    if (m_options.forceMobile != previous.forceMobile || m_options.bottomBarVisible != previous.bottomBarVisible)
        updateLayout();
}

void QuestionBankPage::applySeed()
{
    // A blank seed is skipped, so it does not clear a search already in force.
    if (!isBlank(m_options.searchSeed))
        m_controller->applySearchSeed(m_options.searchSeed);
}

int QuestionBankPage::windowWidth() const
{
    return RealWindow::width(this);
}

int QuestionBankPage::bottomInset() const
{
    return QuestionBankLayout::bottomInset(windowWidth(), m_options.bottomBarVisible);
}

void QuestionBankPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void QuestionBankPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The layout depends on the window's width, not the page's own, so it is worked out again when
    // the page appears and not only when the page is resized.
    updateLayout();
}

// Runs from the constructor, on resize, on show and on changed options. Some of these come before
// the loading view, the tabs or the body exist, hence the null checks.
void QuestionBankPage::updateLayout()
{
    const int width = windowWidth();
    m_mobile = QuestionBankLayout::isMobile(m_options.forceMobile, width);
    const int inset = bottomInset();
    // The spacer shortens the page above the shell's bars, and the snack bar gets the same offset
    // so that its messages appear above them too.
    m_bottomSpace->setFixedHeight(inset);
    m_snackBar->setBottomOffset(inset);
    if (m_loadingBox) {
        // Wide windows: centred and no wider than the content column; the
        // view itself keeps its ring at the bottom left of that column.
        const bool wide = QuestionBankLayout::isWideWindow(width);
        // A page 1600 wide gets (1600 - 1280) / 2 = 160 on each side; one 1100 wide would give
        // -90, which becomes 0.
        const int side = wide ? qMax(0, (this->width() - QuestionBankLayout::kMaxContentWidth) / 2) : 0;
        m_loadingBox->parentWidget()->layout()->setContentsMargins(side, 0, side, 0);
    }
    if (m_tabs)
        m_tabs->setWide(QuestionBankLayout::isWideWindow(width));
    // Only a flip of the mobile state needs another body. Other size changes keep the present
    // widget, and with it what the user typed or scrolled to.
    if (m_body && m_bodyMobile != m_mobile)
        refreshBody();
}

// updateLayout() sets the side margins through the parent of m_loadingBox, so the loading view has
// to stay a direct child of the holder and the holder has to keep a layout.
QWidget *QuestionBankPage::buildAlignedLoading()
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    m_loadingBox = new AppLoadingView(QStringLiteral("正在加载题库..."), QMargins(16, 16, 16, 16), holder);
    row->addWidget(m_loadingBox);
    return holder;
}

QString QuestionBankPage::contentState() const
{
    return m_content->currentKey();
}

void QuestionBankPage::refresh()
{
    const QuestionBankController &c = *m_controller;
    // Not while a failure is shown: a first load that failed leaves `loaded`
    // false for good, and the overlay would cover the retry button.
    m_loading->setLoading(c.loading() || (!c.loaded() && !c.error()));
    // The error is tested first, so a failure replaces a bank that had already loaded. The empty
    // view is left for the time before the first load ends.
    const QString state = c.error() ? kError : c.loaded() ? kBank : kEmpty;
    // Content is replaced only when the state differs. The controller can report many changes
    // while the bank is shown, and building it anew each time would lose its widgets and replay
    // the entrances.
    if (state != m_content->currentKey()) {
        m_content->setCurrent(state, buildContent(state));
    }
    if (state == kBank) {
        // The controller decides which tab is selected, so a tab changed from elsewhere is shown
        // in the bar as well.
        if (m_tabs)
            m_tabs->setSelected(c.tab());
        refreshBody();
    } else if (m_scrollView) {
        // Outside the bank there is no list to scroll. Listeners get one null signal when the bank
        // goes away, not one per refresh.
        m_scrollView = nullptr;
        emit scrollViewChanged(nullptr);
    }
}

QWidget *QuestionBankPage::buildContent(const QString &state)
{
    // Cleared before anything is built, because the outgoing bank may still exist for a while and
    // its tabs and body must no longer be reached through these pointers. buildBank() sets them
    // again.
    m_tabs = nullptr;
    m_body = nullptr;
    // The retry callback holds a guarded pointer, so a click that comes after the controller is
    // gone does nothing.
    if (state == kError) {
        // The shared view says "加载失败" in its own words; the error text
        // stays in the controller.
        return new ErrorState([controller = QPointer(m_controller)] {
            if (controller)
                runDetached(controller->reload(), QStringLiteral("question bank retry"));
        });
    }
    if (state == kBank)
        return buildBank();
    return new QWidget;
}

QWidget *QuestionBankPage::buildBank()
{
    auto *bank = new QWidget;
    auto *column = new QVBoxLayout(bank);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tabs = new QuestionBankTabs;
    tabs->setWide(QuestionBankLayout::isWideWindow(windowWidth()));
    // Width and selection are set before the signal is connected, so preparing the bar cannot call
    // setTab() on the controller.
    tabs->setSelected(m_controller->tab());
    connect(tabs, &QuestionBankTabs::changed, this, [this](const QString &id) { m_controller->setTab(id); });
    m_tabs = tabs;
    // The body switcher starts without a body; refresh() calls refreshBody() right after the bank
    // is put in place, which adds the first one.
    auto *body = new QuestionBankSwitcher({240, QPointF(0.025, 0.0), true});
    m_body = body;

    column->addWidget(new AppEntrance(new QuestionBankHeader, 20, bank));
    column->addWidget(new AppEntrance(tabs, 70, bank));
    // The stretch gives all spare height to the body, while header, tabs and footer keep their
    // own.
    column->addWidget(new AppEntrance(body, 120, bank), 1);
    column->addWidget(new AppEntrance(new QuestionBankFooter, 170, bank));
    return bank;
}

// Either replaces the body or updates it in place. A replacement is needed when the tab's key or
// the mobile flag differs from what the body was built with; m_bodyMobile remembers the latter.
void QuestionBankPage::refreshBody()
{
    if (!m_body)
        return;
    const QString key = QStringLiteral("tab-") + m_controller->tab();
    // A body is built anew for another tab or layout; its search field then
    // starts empty while the controller's keyword stays in force.
    if (key != m_body->currentKey() || m_bodyMobile != m_mobile) {
        m_bodyMobile = m_mobile;
        m_body->setCurrent(key, buildBody(m_controller->tab()));
        // A body that is not a scroll area gives null here, which tells listeners that this tab
        // has no list to control.
        QScrollArea *view = qobject_cast<QScrollArea *>(m_body->current());
        if (view != m_scrollView) {
            m_scrollView = view;
            emit scrollViewChanged(view);
        }
        return;
    }
    // Same tab and layout: the existing body reads the controller again and keeps its widgets. A
    // panel of another type matches neither cast and stays as it is.
    if (auto *bank = qobject_cast<QuestionBankBankBody *>(m_body->current()))
        bank->refresh();
    else if (auto *assets = qobject_cast<QuestionBankAssetsBody *>(m_body->current()))
        assets->refresh();
}

// The bodies get the mobile flag at construction and are not told of later changes here, which is
// why a flip needs a new body. Tabs other than the bank and the assets get a panel with a title
// and a description.
QWidget *QuestionBankPage::buildBody(const QString &tab)
{
    if (tab == kBank) {
        auto *body = new QuestionBankBankBody(m_controller, m_mobile);
        connect(body, &QuestionBankBankBody::questionOpenRequested, this, &QuestionBankPage::openQuestionSheet);
        return body;
    }
    if (tab == QLatin1String("assets")) {
        auto *body = new QuestionBankAssetsBody(m_controller, m_mobile);
        connect(body, &QuestionBankAssetsBody::previewRequested, this, &QuestionBankPage::openResourcePreview);
        return body;
    }
    return new QuestionBankDevPanel(tabTitle(tab), tabDescription(tab));
}

QScrollArea *QuestionBankPage::currentScrollView() const
{
    return m_scrollView;
}

QuestionBankTabs *QuestionBankPage::tabs() const
{
    return m_tabs;
}

QuestionBankBankBody *QuestionBankPage::bankBody() const
{
    // Null while another tab is selected or no bank is shown, so callers have to check the result.
    return m_body ? qobject_cast<QuestionBankBankBody *>(m_body->current()) : nullptr;
}

QuestionBankAssetsBody *QuestionBankPage::assetsBody() const
{
    return m_body ? qobject_cast<QuestionBankAssetsBody *>(m_body->current()) : nullptr;
}

// Has words for "match" and "rank" alone; any other id gives an empty string, as in
// tabDescription().
QString QuestionBankPage::tabTitle(const QString &tab)
{
    if (tab == QLatin1String("match"))
        return QStringLiteral("对战模块持续开发中");
    if (tab == QLatin1String("rank"))
        return QStringLiteral("排行榜持续开发中");
    return {};
}

QString QuestionBankPage::tabDescription(const QString &tab)
{
    if (tab == QLatin1String("match"))
        return QStringLiteral("计划支持多人同题竞速、实时战报、过程回放。当前版本暂不对外开放。");
    if (tab == QLatin1String("rank"))
        return QStringLiteral("计划支持个人榜、班级榜、赛季榜，按题型和时间维度统计。");
    return {};
}

void QuestionBankPage::openQuestionSheet(const ZeltoQuestion &question)
{
    QuestionSheet::open(this, question, m_controller);
}

void QuestionBankPage::openResourcePreview(const ZeltoResource &resource)
{
    auto *dialog = new QuestionBankResourcePreview(resource, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns without waiting, so the result arrives through finished(). The message then
    // appears on the page's snack bar, since the dialog is closing.
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (result == QuestionBankResourcePreview::LinkCopied)
            m_snackBar->showMessage(QStringLiteral("链接已复制"));
    });
    dialog->open();
}

} // namespace zl
