/*
 * Drives the question-solving workspace page against a fake platform server, a hand-operated time
 * source and, in nearly all page cases, fake terminal channels. The first cases check the pure
 * size rules of WorkspaceLayout; the later ones build a page and compare its widgets, its state
 * and the frames that reached the channels. init() scripts the server's answers before makePage()
 * builds a page, because the page starts opening its session by itself. The page then asks the
 * factory for a channel, the channel lands in the shared Links record, and a case calls ready() on
 * it to play the shell coming up. The case that checks teardown leaves out the fake channels and
 * uses the real socket.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"
#include "web_question_sample.h"

#include "pages/workspace/question_solving_workspace_page.h"
#include "pages/workspace/workspace_browser_view.h"
#include "pages/workspace/workspace_chip_bar.h"
#include "pages/workspace/workspace_info_panel.h"
#include "pages/workspace/workspace_layout.h"
#include "pages/workspace/workspace_main_panel.h"
#include "pages/workspace/workspace_mode_switcher.h"
#include "pages/workspace/workspace_shell_area.h"
#include "pages/workspace/workspace_upper_area.h"
#include "pages/workspace/workspace_wp_editor.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"
#include "services/workspace/pty_link_frame.h"
#include "widgets/common/snack_bar.h"
#include "widgets/terminal/terminal_view.h"
#include "widgets/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>
#include <vector>

#include <memory>
#include <optional>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Shared by the standing answer in init() and the one-time failure in failedOpenOffersReopen(), so
// that both apply to the same request.
const QString kOpenPath = QStringLiteral("/api/question-runtime/private/session/open");

// The channels a page opened; the test plays the shell's side.
struct Links {
    // Entry i belongs to the same channel as entry i of sent. QPointer turns null once a channel
    // is deleted, but the entry stays, so the size still counts every channel opened so far.
    QList<QPointer<PtyLinkChannel>> channels;
    QList<QStringList> sent;
};

// Records what the page sends instead of using a socket. It shares ownership of Links, so a
// channel that lives past its test case still has a valid place to write to.
class TestChannel : public PtyLinkChannel {
public:
    TestChannel(std::shared_ptr<Links> links, int index) : m_links(std::move(links)), m_index(index) {}
    void sendText(const QString &message) override { m_links->sent[m_index].push_back(message); }
    // Deletion waits for the event loop, because the caller may still be inside a call on this
    // channel.
    void closeSending() override { deleteLater(); }
    // Plays the server's message that the shell is up; the page shows the terminal as connected
    // only after it.
    void ready() { emit textReceived(QStringLiteral("{\"type\":\"ready\"}")); }

private:
    std::shared_ptr<Links> m_links;
    int m_index;
};

// Reduces recorded frames to the typed input: each frame is JSON text and its "data" member holds
// the characters. Order is kept, so a result can be compared with the keys in the order they were
// pressed.
QStringList sentInputs(const QStringList &frames)
{
    QStringList out;
    for (const QString &frame : frames)
        out.push_back(json::textForm(json::member(json::parse(frame.toUtf8()), "data")));
    return out;
}

} // namespace

// Qt Test runs init() and cleanup() around every row of a data-driven case, not just once per
// function, so each row starts with a fresh data directory, timers and channel record.
class TestWorkspacePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The cases from here to thresholds() call static layout functions and build no page.
    void form_data();
    void form();
    void infoPanelPlacement_data();
    void infoPanelPlacement();
    void upperAreaHeight_data();
    void upperAreaHeight();
    void thresholds();

    void pageForms_data();
    void pageForms();
    void infoPanelLines();
    void presetChipsAndAiAssist();
    void wpEditorFooter();
    void commandAreaControls();
    void floatingPreviewFollowsThePointer();
    void keyHookSendsTabAndEnter();
    void bracketedPasteIsAudited();
    void disposeEndsTheStreamAndTheLink();
    void failedOpenOffersReopen();
    void browserModeSwitch();
    void wpHintDrawsMuted_data();
    void wpHintDrawsMuted();

private:
    std::unique_ptr<QuestionSolvingWorkspacePage> makePage(int width, int height);
    // An index with no channel gives null, so wait for the channel count before using the result.
    // The cast holds because the factory in makePage() creates nothing but TestChannel objects.
    TestChannel *channel(int i) const { return static_cast<TestChannel *>(m_links->channels.value(i).data()); }

    std::unique_ptr<ScopedDataDir> m_data;
    // Pages get a raw pointer to this object, so it must not be destroyed while a page's state may
    // still read it.
    std::unique_ptr<ManualTimeSource> m_timers;
    // A state outlives its page while its session answer is on the way, and
    // keeps reading the timers it was built with: earlier cases' timers stay.
    std::vector<std::unique_ptr<ManualTimeSource>> m_retiredTimers;
    // Replaced for each case; the factory and the channels of an earlier case keep their own
    // reference to the old record.
    std::shared_ptr<Links> m_links;
};

void TestWorkspacePage::initTestCase()
{
    // Theme and palette are application-wide, so they are set once here; a case that changes them
    // has to put them back.
    const AppTheme theme = AppTheme::build(Brightness::Light);
    AppTheme::setCurrent(theme);
    QApplication::setPalette(theme.palette);
    FakePlatform::instance();
}

void TestWorkspacePage::init()
{
    // Resetting comes before the scripts below, which would otherwise be lost, and before any page
    // sends a request.
    FakePlatform::instance().reset();
    QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting();
    m_data = std::make_unique<ScopedDataDir>();
    // The sign-in is written after the scoped data directory exists, so that it lands there, and
    // the wait makes sure it is stored before a page is built.
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-page"), QStringLiteral("alice")}));
    // Assigning a new source straight away would destroy the old one under a state that still
    // points to it. Moving it to the retired list keeps that pointer valid.
    if (m_timers)
        m_retiredTimers.push_back(std::move(m_timers));
    m_timers = std::make_unique<ManualTimeSource>();
    m_links = std::make_shared<Links>();
    // A line starting with a colon is a comment in an event stream, so the page gets a working
    // stream that carries no event.
    FakePlatform::instance().script("api", "GET", "/api/question-runtime/stream",
                                    Json{{"chunks", Json::array({": quiet\n\n"})}, {"fallback", true}});
    FakePlatform::instance().script(
        "api", "POST", kOpenPath,
        Json{{"body", Json{{"session_id", "rs-page"}, {"expires_at", "E"}, {"topology", "single"},
                           {"target_ip", "10.0.0.5"}, {"target_ports", Json::array({80})},
                           {"target_network", "zl-net"}, {"access_hint", "用 curl 访问"},
                           {"workspace_skill_token", "sk"}}},
             {"fallback", true}});
}

void TestWorkspacePage::cleanup()
{
    // Gives the event loop 20 ms for deferred deletions and late answers of this case before the
    // next init() resets the platform.
    QTest::qWait(20);
}

// Builds and shows a page wired to this case's timers and fake channels. It returns before the
// session has been answered, so cases that need a channel must wait for one.
std::unique_ptr<QuestionSolvingWorkspacePage> TestWorkspacePage::makePage(int width, int height)
{
    QuestionSolvingWorkspaceState::Options options;
    options.timers = m_timers.get();
    // The factory captures this local copy rather than the test object, so a late call still
    // writes to the record of its own case and not to that of the next one.
    auto links = m_links;
    options.ptyChannelFactory = [links](const QNetworkRequest &) -> PtyLinkChannel * {
        // The list for the new channel is added first, and the index is taken from channels before
        // the channel is appended. For the first channel both give 0, which keeps the two lists in
        // step.
        links->sent.push_back({});
        auto *channel = new TestChannel(links, int(links->channels.size()));
        links->channels.push_back(channel);
        return channel;
    };
    auto page = std::make_unique<QuestionSolvingWorkspacePage>(zl::test::webQuestion(), zl::test::webRuntimeItem(), options);
    page->resize(width, height);
    page->show();
    // Lets the resize and show events take effect, so that callers can read real sizes and
    // positions.
    QApplication::processEvents();
    return page;
}

void TestWorkspacePage::form_data()
{
    // The rows pin two limits that must both hold for the desktop form: a width of at least 900
    // and a shortest side of at least 700. 899 x 900 fails the first, while 1000 x 650 and 1440 x
    // 699 fail the second.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("mobile");
    QTest::newRow("wide and tall") << QSize(1440, 900) << false;
    QTest::newRow("at both limits") << QSize(900, 700) << false;
    QTest::newRow("narrow") << QSize(899, 900) << true;
    QTest::newRow("wide but low") << QSize(1000, 650) << true;
    QTest::newRow("wide, shortest side 699") << QSize(1440, 699) << true;
}

void TestWorkspacePage::form()
{
    QFETCH(QSize, window);
    QFETCH(bool, mobile);
    QCOMPARE(WorkspaceLayout::usesMobileForm(window), mobile);
}

void TestWorkspacePage::infoPanelPlacement_data()
{
    // Beside the content the panel takes 0.24 of the width: 1280 gives 307.2 and 1440 gives 345.6.
    // At 2000 the share would be 480, so the upper limit of 360 applies.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<double>("panelWidth");
    QTest::newRow("1279: above") << 1279 << false << 307.0;   // width unused above
    QTest::newRow("1280") << 1280 << true << 307.2;
    QTest::newRow("1440") << 1440 << true << 345.6;
    QTest::newRow("2000: at most 360") << 2000 << true << 360.0;
}

void TestWorkspacePage::infoPanelPlacement()
{
    QFETCH(int, width);
    QFETCH(bool, beside);
    QFETCH(double, panelWidth);
    QCOMPARE(WorkspaceLayout::infoPanelBeside(width), beside);
    if (beside)
        QCOMPARE(WorkspaceLayout::infoPanelWidth(width), panelWidth);
}

void TestWorkspacePage::upperAreaHeight_data()
{
    // The 600 high rows fit height x ratio - 32: 0.5 gives 268 and 0.68 gives 376. With 0.32 the
    // result is 160, which is raised to 260 in a panel 900 wide but only to 170 in one 1000 wide.
    // In a panel 250 high the same sum stays below 140 for all three ratios, and 140 is expected
    // each time.
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("height");
    QTest::newRow("balanced") << QSize(900, 600) << 0.5 << 268.0;
    QTest::newRow("shell first raised to 260") << QSize(900, 600) << 0.32 << 260.0;
    QTest::newRow("upper first") << QSize(900, 600) << 0.68 << 376.0;
    QTest::newRow("wide panel lowers the floor") << QSize(1000, 600) << 0.32 << 170.0;
    QTest::newRow("low panel, balanced") << QSize(1100, 250) << 0.5 << 140.0;
    QTest::newRow("low panel, upper first") << QSize(1100, 250) << 0.68 << 140.0;
    QTest::newRow("low panel, shell first") << QSize(1100, 250) << 0.32 << 140.0;
}

void TestWorkspacePage::upperAreaHeight()
{
    QFETCH(QSize, panel);
    QFETCH(double, ratio);
    QFETCH(double, height);
    QCOMPARE(WorkspaceLayout::upperAreaHeight(panel.width(), panel.height(), ratio), height);
}

void TestWorkspacePage::thresholds()
{
    // 0.24 x 900 is 216, so this shows the lower limit of 280. The pairs below test both sides of
    // each switch, where the named width already belongs to the wider form.
    QCOMPARE(WorkspaceLayout::infoPanelWidth(900), 280.0);
    QVERIFY(!WorkspaceLayout::upperAreaSideBySide(979));
    QVERIFY(WorkspaceLayout::upperAreaSideBySide(980));
    QVERIFY(!WorkspaceLayout::footerOnOneLine(519));
    QVERIFY(WorkspaceLayout::footerOnOneLine(520));
    QVERIFY(WorkspaceLayout::compactShellArea(919));
    QVERIFY(!WorkspaceLayout::compactShellArea(920));
}

void TestWorkspacePage::pageForms_data()
{
    // Mobile and compact are separate decisions. A window of 1000 x 650 is mobile because it is
    // low, yet its command area is still wide enough for the full controls.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<bool>("compact");
    QTest::newRow("desktop, info beside") << QSize(1440, 900) << false << false;
    QTest::newRow("desktop, info above") << QSize(1100, 900) << false << false;
    QTest::newRow("mobile with the wide command area") << QSize(1000, 650) << true << false;
    QTest::newRow("mobile, compact") << QSize(800, 900) << true << true;
}

void TestWorkspacePage::pageForms()
{
    QFETCH(QSize, window);
    QFETCH(bool, mobile);
    QFETCH(bool, compact);
    auto page = makePage(window.width(), window.height());
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("解题工作区 · web-01"));
    QCOMPARE(page->mobileForm(), mobile);
    QCOMPARE(page->shellArea()->compact(), compact);
    // isVisibleTo() tells whether the input would show if the command area did. A plain
    // isVisible() would be false in the mobile form while another tab is in front.
    QCOMPARE(page->shellArea()->commandInput()->isVisibleTo(page->shellArea()), compact);
    if (mobile) {
        QTabWidget *tabs = page->mobileTabs();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("信息"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("工作区"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("命令"));
        QCOMPARE(tabs->widget(2), page->shellArea());
        // The main panel exists in the desktop form and the tabs in the mobile one; the accessor
        // of the absent part returns null, so code using either must know the current form.
        QVERIFY(!page->mainPanel());
    } else {
        QVERIFY(!page->mobileTabs());
        QVERIFY(page->mainPanel());
        if (WorkspaceLayout::infoPanelBeside(window.width())) {
            QCOMPARE(page->infoPanel()->width(), 346);   // 0.24 x 1440, rounded
            QCOMPARE(page->infoPanel()->y(), page->modeSwitcher()->y());
        } else {
            QCOMPARE(page->infoPanel()->height(), WorkspaceLayout::kInfoPanelHeight);
            QVERIFY(page->modeSwitcher()->y() > page->infoPanel()->y());
        }
        // The first layout takes the target height at once. Only a later change of preset is
        // animated, which is why presetChipsAndAiAssist() has to wait for the same equality.
        QCOMPARE(page->mainPanel()->upperFrame()->height(), page->mainPanel()->targetUpperHeight());
    }

    // Crossing the threshold moves the parts without losing them.
    const QPointer<TerminalView> terminal = page->shellArea()->terminalView();
    // Goes to a size of the opposite form, so the rows together cover the change in both
    // directions. The terminal must stay the same object, since a new one would lose its contents.
    page->resize(mobile ? QSize(1440, 900) : QSize(800, 900));
    QApplication::processEvents();
    QCOMPARE(page->mobileForm(), !mobile);
    QCOMPARE(page->shellArea()->terminalView(), terminal.data());
    QVERIFY(terminal);
}

void TestWorkspacePage::infoPanelLines()
{
    auto page = makePage(1440, 900);
    QLabel *meta = page->infoPanel()->metaLabel();
    QCOMPARE(meta->textFormat(), Qt::PlainText);
    // Read before the open request has been answered: the panel has to show its waiting texts and
    // not leave the lines out.
    QVERIFY(meta->text().contains(QStringLiteral("靶机IP: 未提供（等待环境上报虚拟网络IP）")));
    QVERIFY(meta->text().startsWith(QStringLiteral("环境: rt-web-01\n状态: running\n会话: 连接中...")));

    QTRY_COMPARE(page->state()->_sessionStatus, QStringLiteral("已连接"));
    // The whole text is compared, so the order of the lines counts as well as their content. The
    // first two come from the runtime item and the rest from the opened session.
    QCOMPARE(meta->text(), QStringList({QStringLiteral("环境: rt-web-01"), QStringLiteral("状态: running"),
                                        QStringLiteral("会话: 已连接"),
                                        QStringLiteral("详情: 会话: rs-page · 到期: E · 靶机虚拟IP: 10.0.0.5:80"),
                                        QStringLiteral("拓扑: single"), QStringLiteral("靶机IP: 10.0.0.5"),
                                        QStringLiteral("网络: zl-net"), QStringLiteral("提示: 用 curl 访问")})
                               .join(QLatin1Char('\n')));
    // Platform text is never read as markup.
    const auto labels = page->infoPanel()->findChildren<QLabel *>();
    // Covers the labels of the whole panel, because any of them left on automatic format could
    // turn server text into rich text.
    for (QLabel *label : labels)
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!page->infoPanel()->reopenButton()->isVisibleTo(page->infoPanel()));
    QCOMPARE(page->infoPanel()->reviewButton()->text(), QStringLiteral("解题完毕 · AI 成绩评定"));
}

void TestWorkspacePage::presetChipsAndAiAssist()
{
    auto page = makePage(1440, 900);
    WorkspaceChipBar *chips = page->chipBar();
    QVERIFY(chips->presetChip(WorkspaceSplitPreset::balanced)->isChecked());
    // Kept as the reference for the shell-first target below. The target changes at once, whereas
    // the frame reaches it later.
    const int balanced = page->mainPanel()->targetUpperHeight();

    QTest::mouseClick(chips->presetChip(WorkspaceSplitPreset::shellFirst), Qt::LeftButton);
    QCOMPARE(page->state()->_splitPreset, WorkspaceSplitPreset::shellFirst);
    QVERIFY(!chips->presetChip(WorkspaceSplitPreset::balanced)->isChecked());
    QVERIFY(page->mainPanel()->targetUpperHeight() < balanced);
    // The height moves there (animated).
    QTRY_COMPARE(page->mainPanel()->upperFrame()->height(), page->mainPanel()->targetUpperHeight());
    // Pressing the chosen preset again keeps it.
    QTest::mouseClick(chips->presetChip(WorkspaceSplitPreset::shellFirst), Qt::LeftButton);
    QVERIFY(chips->presetChip(WorkspaceSplitPreset::shellFirst)->isChecked());

    QCOMPARE(page->upperArea()->arrangement(), WorkspaceUpperArea::Arrangement::editorOnly);
    QTest::mouseClick(chips->aiAssistChip(), Qt::LeftButton);
    QVERIFY(page->state()->_aiAssistEnabled);
    QCOMPARE(page->upperArea()->arrangement(), WorkspaceUpperArea::Arrangement::sideBySide);
    page->resize(1000, 900);   // desktop, upper area under 980 wide
    QApplication::processEvents();
    QCOMPARE(page->upperArea()->arrangement(), WorkspaceUpperArea::Arrangement::tabs);
    QCOMPARE(page->upperArea()->tabs()->tabText(0), QStringLiteral("WP 撰写区"));
    QCOMPARE(page->upperArea()->tabs()->tabText(1), QStringLiteral("AI 协作区"));
}

void TestWorkspacePage::wpEditorFooter()
{
    auto page = makePage(1440, 900);
    WorkspaceWpEditor *editor = page->upperArea()->wpEditor();
    QCOMPARE(editor->editor()->placeholderText(),
             QStringLiteral("# Title\n\n## 复现步骤\n1. ...\n\n## 关键证据\n- ...\n\n## 结论\n..."));
    QCOMPARE(editor->countLabel()->text(), QStringLiteral("字符数: 0"));
    // The letter counts as one unit and the emoji as two, a surrogate pair, which gives the 3
    // expected below.
    editor->editor()->setPlainText(QStringLiteral("a😀"));
    // UTF-16 code units.
    QCOMPARE(editor->countLabel()->text(), QStringLiteral("字符数: 3"));
    QCOMPARE(page->state()->_wpText, QStringLiteral("a😀"));
    QVERIFY(editor->footerOnOneLine());

    QTest::mouseClick(editor->copyButton(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a😀"));
    QLabel *snack = page->findChild<SnackBar *>();
    QVERIFY(snack && snack->isVisible());
    QCOMPARE(snack->text(), QStringLiteral("WP 内容已复制"));

    QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
    QVERIFY(editor->editor()->toPlainText().isEmpty());
    QCOMPARE(editor->countLabel()->text(), QStringLiteral("字符数: 0"));

    // A narrow editor puts the buttons under the count.
    page->resize(540, 900);
    QApplication::processEvents();
    // The editor sits on the second tab in this form and has to be in front to be laid out. The
    // pointer taken in the desktop form is still used, so the change of form must move the editor
    // and not rebuild it.
    page->mobileTabs()->setCurrentIndex(1);
    QApplication::processEvents();
    QVERIFY(editor->width() < 520 + 24);
    QVERIFY(!editor->footerOnOneLine());
    QVERIFY(editor->copyButton()->y() > editor->countLabel()->y());
}

void TestWorkspacePage::commandAreaControls()
{
    auto page = makePage(800, 900);
    page->mobileTabs()->setCurrentIndex(2);
    WorkspaceShellArea *shell = page->shellArea();
    QCOMPARE(shell->statusLabel()->text(), QStringLiteral("交互式终端（PTY）状态: 未连接"));
    QVERIFY(!shell->previewToggle()->isVisibleTo(shell));
    // "重连" waits for a session id; "发送" for a non-blank command.
    QVERIFY(!shell->reconnectButton()->isEnabled());
    QTRY_VERIFY(shell->reconnectButton()->isEnabled());
    QTRY_COMPARE(m_links->channels.size(), 1);
    channel(0)->ready();
    QCOMPARE(shell->statusLabel()->text(), QStringLiteral("交互式终端（PTY）状态: 已连接"));

    shell->commandInput()->setText(QStringLiteral("   "));
    QVERIFY(!shell->sendButton()->isEnabled());
    shell->commandInput()->setText(QStringLiteral("  whoami  "));
    QVERIFY(shell->sendButton()->isEnabled());
    QTest::mouseClick(shell->sendButton(), Qt::LeftButton);
    // The spaces around the command are cut off and a carriage return is added: "  whoami  "
    // leaves as "whoami\r". The history records it without the return.
    QCOMPARE(sentInputs(m_links->sent.at(0)), QStringList{QStringLiteral("whoami\r")});
    QVERIFY(shell->commandInput()->text().isEmpty());
    QCOMPARE(page->state()->_executedCommands(), QStringList{QStringLiteral("whoami")});

    // "重连" replaces the link.
    QTest::mouseClick(shell->reconnectButton(), Qt::LeftButton);
    // The second channel exists as soon as the click returns. Nobody has called ready() on it, so
    // the status falls back to not connected.
    QCOMPARE(m_links->channels.size(), 2);
    QCOMPARE(shell->statusLabel()->text(), QStringLiteral("交互式终端（PTY）状态: 未连接"));

    // A captured document shows the preview toggle and its pinned panel.
    page->state()->_latestHtmlDocument = QStringLiteral("<html><body></body></html>");
    page->state()->setHtmlPreviewPinned(true);
    QVERIFY(shell->previewToggle()->isVisibleTo(shell));
    QCOMPARE(shell->previewToggle()->text(), QStringLiteral("关闭预览"));
    QVERIFY(shell->previewSlot()->isVisibleTo(shell));
    QCOMPARE(shell->previewSlot()->height(), WorkspaceLayout::kPinnedPreviewHeight);
}

void TestWorkspacePage::floatingPreviewFollowsThePointer()
{
    auto page = makePage(1440, 1000);
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // The command area high up, so the box below the pointer is not held
    // against the window's lower edge.
    page->state()->setSplitPreset(WorkspaceSplitPreset::shellFirst);
    // The area's height animates; the button must hold still to be measured.
    auto *height = page->mainPanel()->findChild<QVariantAnimation *>();
    // A moving button would shift between the mouse move and the measurement, and the expected
    // positions would not match.
    QTRY_COMPARE(height->state(), QAbstractAnimation::Stopped);
    WorkspaceShellArea *shell = page->shellArea();
    QVERIFY(!shell->compact());
    const QString document = QStringLiteral("<html><body><div id='a'><p>t</p></div></body></html>");
    // Opening and closing tags arrive in one line, so the document is complete and the toggle
    // appears.
    page->state()->_terminalWriteLine(document);
    QPushButton *toggle = shell->previewToggle();
    QTRY_VERIFY(toggle->isVisible());
    QVERIFY(!shell->floatingPreview());

    // Moves the pointer and returns the box's position, or (-1, -1) if no box shows in time. A
    // real box never has that position, as its x is held at 10 or more.
    const auto boxAt = [&](QPoint onToggle) {
        QTest::mouseMove(toggle, onToggle);
        QPointer<QWidget> box;
        // The pointer is read again on each pass, because the box is not there until the hover has
        // been handled.
        if (!QTest::qWaitFor([&] { return (box = shell->floatingPreview()) && box->isVisible(); }))
            return QPoint(-1, -1);
        return box->pos();
    };
    const auto pointerInWindow = [&](QPoint onToggle) { return toggle->mapTo(page->window(), onToggle); };

    // Entering shows the box 14 right of and below the pointer (held inside
    // the window); moving over the button moves it along.
    const QPoint first = boxAt(QPoint(4, 4));
    // The lower limit is the box height of 320 plus a margin of 10. The lowest pointer position
    // used is checked, so that a box held at the edge cannot spoil the vertical steps measured
    // below.
    QVERIFY2(pointerInWindow(QPoint(4, 20)).y() + 14 < 1000 - 330, "the box would be held at the edge");
    QCOMPARE(first, QPoint(std::clamp(pointerInWindow(QPoint(4, 4)).x() + 14, 10, 1440 - 440),
                           pointerInWindow(QPoint(4, 4)).y() + 14));
    // Repeated until it matches, since boxAt() returns at once when a box is already showing,
    // possibly still in its old place.
    QTRY_COMPARE(boxAt(QPoint(4, 20)), first + QPoint(0, 16));
    // The pointer also moves 2 to the right, yet x is expected to stay: the box is already held at
    // the right limit of 1440 - 440 = 1000, its width of 430 plus the margin of 10.
    QTRY_COMPARE(boxAt(QPoint(6, 12)), first + QPoint(0, 8));
    QCOMPARE(shell->floatingPreview()->size(), QSize(430, 320));
    // Otherwise the box could take the pointer away from the button, which would count as leaving
    // it and close the box again.
    QVERIFY(shell->floatingPreview()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Leaving the button removes it.
    QTest::mouseMove(page->infoPanel(), QPoint(20, 20));
    QTRY_VERIFY(!shell->floatingPreview());

    // So does entering browser mode.
    QVERIFY(boxAt(QPoint(4, 4)) != QPoint(-1, -1));
    page->state()->_handleBrowserModeSelected(true);
    QVERIFY(!shell->floatingPreview());
    page->state()->_handleBrowserModeSelected(false);
    // The pointer has to be off the button before the next round, so that boxAt() causes a new
    // entry.
    QTest::mouseMove(page->infoPanel(), QPoint(20, 20));
    QTRY_VERIFY(toggle->isVisible());

    // And a newer opening without its end, which empties the document.
    QVERIFY(boxAt(QPoint(4, 4)) != QPoint(-1, -1));
    page->state()->_terminalWriteLine(QStringLiteral("<html><body>still loading"));
    QVERIFY(page->state()->_latestHtmlDocument.isEmpty());
    QVERIFY(!shell->floatingPreview());
    QVERIFY(!toggle->isVisible());
}

void TestWorkspacePage::keyHookSendsTabAndEnter()
{
    auto page = makePage(1440, 900);
    QTRY_COMPARE(m_links->channels.size(), 1);
    channel(0)->ready();
    WorkspaceShellArea *shell = page->shellArea();

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // The last argument marks a key being held down. A true result from the hook means that it
    // handled the key itself, and a repeat must not be handled there.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), true);
    QVERIFY(shell->onTerminalKeyEvent(&tab));
    QVERIFY(shell->onTerminalKeyEvent(&enter));
    QVERIFY(!shell->onTerminalKeyEvent(&letter));
    QVERIFY(!shell->onTerminalKeyEvent(&release));
    QVERIFY(!shell->onTerminalKeyEvent(&repeat));
    QCOMPARE(sentInputs(m_links->sent.at(0)), (QStringList{QStringLiteral("\t"), QStringLiteral("\r")}));

    // Typing into the view goes out through the same path.
    shell->terminalView()->setFocus();
    QTest::keyClicks(shell->terminalView(), QStringLiteral("ls"));
    QTest::keyClick(shell->terminalView(), Qt::Key_Return);
    // Skips the two frames from the direct hook calls above. Each typed key leaves as a frame of
    // its own.
    QCOMPARE(sentInputs(m_links->sent.at(0)).mid(2),
             (QStringList{QStringLiteral("l"), QStringLiteral("s"), QStringLiteral("\r")}));
    // The earlier Tab and Enter added no entry, because no command had been typed before that
    // Enter.
    QCOMPARE(page->state()->_executedCommands(), QStringList{QStringLiteral("ls")});
}

void TestWorkspacePage::bracketedPasteIsAudited()
{
    auto page = makePage(1440, 900);
    QTRY_COMPARE(m_links->channels.size(), 1);
    channel(0)->ready();
    // The shell asks for bracketed paste, as bash does from 5.1 on.
    page->state()->terminal()->write(QByteArrayView("\x1b[?2004h"));
    TerminalView *view = page->shellArea()->terminalView();
    view->setFocus();

    QApplication::clipboard()->setText(QStringLiteral("ls -la\r"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The shell receives the paste between the start and end markers, while the command history
    // must hold only "ls -la", without markers or return.
    QCOMPARE(sentInputs(m_links->sent.at(0)), QStringList{QStringLiteral("\x1b[200~ls -la\r\x1b[201~")});
    QCOMPARE(page->state()->_executedCommands(), QStringList{QStringLiteral("ls -la")});
}

void TestWorkspacePage::disposeEndsTheStreamAndTheLink()
{
    // The stand-in's own session and shell, and a stream that stays open.
    FakePlatform &platform = FakePlatform::instance();
    platform.reset();
    platform.script("api", "GET", "/api/question-runtime/stream",
                    Json{{"chunks", Json::array({": quiet\n\n"})}, {"stall", true}});
    // Fetches the request list afresh on each call, so that a changed aborted flag is seen, and
    // returns a copy of the first match or nothing.
    const auto requestTo = [&platform](const QString &path) {
        for (const auto &request : platform.requests())
            if (request.path == path)
                return std::optional(request);
        return std::optional<zl::test::RecordedRequest>();
    };
    // No channel factory is set here, so the page opens its real terminal socket.
    QuestionSolvingWorkspaceState::Options options;
    options.timers = m_timers.get();
    auto page = std::make_unique<QuestionSolvingWorkspacePage>(zl::test::webQuestion(), zl::test::webRuntimeItem(), options);
    page->show();
    QTRY_VERIFY_WITH_TIMEOUT(page->state()->_ptyConnected(), 30000);
    // The wait must come first: the next line reads the result without asking whether there is
    // one.
    QTRY_VERIFY(requestTo(QStringLiteral("/api/question-runtime/stream")));
    QVERIFY(!requestTo(QStringLiteral("/api/question-runtime/stream"))->aborted);
    QVERIFY(!requestTo(QStringLiteral("/api/question-runtime/session/pty"))->aborted);

    // The state may outlive its page while late answers arrive; the page's
    // dispose alone must end both.
    const std::shared_ptr<QuestionSolvingWorkspaceState> state = page->state()->shared_from_this();
    page.reset();
    QTRY_VERIFY(requestTo(QStringLiteral("/api/question-runtime/stream"))->aborted);
    QTRY_VERIFY(requestTo(QStringLiteral("/api/question-runtime/session/pty"))->aborted);
    QVERIFY(!state->_ptyConnected());
}

void TestWorkspacePage::failedOpenOffersReopen()
{
    // Set before the page is built, as the page opens its session unasked. It answers once with an
    // error; the click on reopen then gets the standing answer from init().
    FakePlatform::instance().script("api", "POST", kOpenPath, Json{{"status", 500}, {"times", 1}});
    auto page = makePage(1440, 900);
    QPushButton *reopen = page->infoPanel()->reopenButton();
    QTRY_VERIFY(reopen->isVisibleTo(page->infoPanel()));
    QVERIFY(page->infoPanel()->metaLabel()->text().contains(QStringLiteral("会话: 连接失败\n详情: HTTP 500")));
    QTest::mouseClick(reopen, Qt::LeftButton);
    QTRY_COMPARE(page->state()->_sessionStatus, QStringLiteral("已连接"));
    QVERIFY(!reopen->isVisibleTo(page->infoPanel()));
}

void TestWorkspacePage::browserModeSwitch()
{
    auto page = makePage(1440, 900);
    // The terminal gets the focus first, so the check below shows that browser mode takes it away;
    // keys must not reach a hidden shell.
    page->shellArea()->terminalView()->setFocus();
    QTest::mouseClick(page->chipBar()->browserChip(), Qt::LeftButton);
    QVERIFY(page->state()->_browserMode);
    QCOMPARE(page->modeSwitcher()->current(), page->browserView());
    QVERIFY(!page->shellArea()->terminalView()->hasFocus());
    QTest::mouseClick(page->browserView()->exitButton(), Qt::LeftButton);
    QVERIFY(!page->state()->_browserMode);
    QCOMPARE(page->modeSwitcher()->current(), page->mainPanel());

    // The mobile form shows the browser view alone, without tabs.
    page->resize(800, 900);
    QApplication::processEvents();
    page->state()->_handleBrowserModeSelected(true);
    QVERIFY(!page->mobileTabs());
    QVERIFY(page->browserView()->isVisible());
    page->state()->_handleBrowserModeSelected(false);
    QVERIFY(page->mobileTabs());
}

void TestWorkspacePage::wpHintDrawsMuted_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The template hint of an empty WriteUp reads as a hint: it is drawn in the
// theme's muted colour, never in the colour of the text.
void TestWorkspacePage::wpHintDrawsMuted()
{
    QFETCH(bool, dark);
    const AppTheme theme = AppTheme::build(dark ? Brightness::Dark : Brightness::Light);
    AppTheme::setCurrent(theme);
    QApplication::setPalette(theme.palette);
    // Runs even when a failed check returns early, so later cases do not inherit the dark theme.
    // Being declared before the page, it runs after the page is gone.
    auto restore = qScopeGuard([] {
        const AppTheme light = AppTheme::build(Brightness::Light);
        AppTheme::setCurrent(light);
        QApplication::setPalette(light.palette);
    });
    auto page = makePage(1440, 900);
    QPlainTextEdit *editor = page->upperArea()->wpEditor()->editor();
    QVERIFY(editor->toPlainText().isEmpty());
    const QColor muted = AppTheme::muted(theme.scheme);
    // If the two colours were equal, the pixel counts below could not tell a hint from text.
    QVERIFY(muted != theme.scheme.onSurface);
    QCOMPARE(editor->palette().color(QPalette::PlaceholderText), muted);

    int mutedPixels = 0;
    int textPixels = 0;
    const QImage shot = editor->viewport()->grab().toImage();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // The alpha bits are forced to opaque, as in the values from QColor::rgb(), so that
            // the comparison depends on colour alone.
            const QRgb pixel = shot.pixel(x, y) | 0xFF000000;
            mutedPixels += pixel == muted.rgb();
            textPixels += pixel == theme.scheme.onSurface.rgb();
        }
    }
    // Smoothed glyph edges are blends that match neither colour, so only solid pixels count. The
    // limit of 50 asks for a visibly drawn hint without depending on the font's exact shapes.
    QVERIFY(mutedPixels > 50);
    QCOMPARE(textPixels, 0);
}

ZLDK_TEST_MAIN(TestWorkspacePage)
#include "test_workspace_page.moc"
