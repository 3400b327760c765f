// The chat page as a user meets it: its two forms and measures, the
// composer's keys, the bubble's tool block and long-press copy, the model
// pop-up, the delete while a reply runs, and end to end against the
// stand-in chat backend inside a main shell: Enter sends, the reply streams
// in with the live panel, and a restart shows the cached conversation first.
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/chat/bubble_text_view.h"
#include "pages/chat/chat_composer.h"
#include "pages/chat/chat_manager_panel.h"
#include "pages/chat/chat_page.h"
#include "pages/chat/live_tool_panel.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/model_picker_popup.h"
#include "pages/chat/tool_run_detail_dialog.h"
#include "platform/json.h"
#include "services/chat/chat_page_state.h"
#include "services/chat/chat_send_reducer.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"
#include "shell/main_shell.h"
#include "platform/detached_task.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/lazy_column.h"
#include "widgets/common/tap_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Every caller gets the same FakePlatform, so scripts and recorded requests are shared by all the
// tests; init() resets it before each one. Script an answer before the call that is to meet it.
FakePlatform &platform()
{
    return FakePlatform::instance();
}

// A page on manual timers that loads nothing by itself.
struct PageFixture {
    // The default 1440 x 900 is well above the 1100 px where the desktop form begins, so tests
    // that use the delete button or the manager panel find them shown without resizing.
    explicit PageFixture(int width = 1440, int height = 900)
    {
        // The page takes ownership of the state, and the state runs on `timers`. The reveal of a
        // reply therefore does not move on its own here: a test has to call advanceMs() to get a
        // step of it.
        page = std::make_unique<ChatPage>(std::make_unique<ChatPageState>(timers));
        page->resize(width, height);
        page->show();
    }
    ChatPageState &state() { return page->state(); }
    // Declared ahead of `page` because members are destroyed in reverse order: the page and the
    // state inside it go first, while the time source they refer to still exists.
    ManualTimeSource timers;
    std::unique_ptr<ChatPage> page;
};

// Texts come in the order of the widget tree, which lets tests compare whole lists.
// isVisibleTo(root) leaves out hidden labels but does not ask whether root itself is on screen, so
// the result is the same for a window not yet exposed.
QStringList labelsNamed(QWidget *root, const char *name)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>(QLatin1String(name)))
        if (label->isVisibleTo(root))
            out.push_back(label->text());
    return out;
}

// The filter matters for the counts: a button that is merely hidden stays in the tree, and without
// isVisibleTo() a check such as "one toggle shown" would count it too.
QList<QPushButton *> visibleButtons(QWidget *root, const char *name)
{
    QList<QPushButton *> out;
    for (QPushButton *button : root->findChildren<QPushButton *>(QLatin1String(name)))
        if (button->isVisibleTo(root))
            out.push_back(button);
    return out;
}

// An empty `success` makes a running command; true and false both make a finished one and differ
// only in the badge, OK or FAIL. The fourth field is left empty.
LiveToolRun run(const QString &command, std::optional<bool> success, const QString &output = {})
{
    return LiveToolRun{command, success ? QStringLiteral("done") : QStringLiteral("running"), output, QString(), success};
}

QString sse(const char *event, const Json &data)
{
    // The blank line at the end closes the event; without it a reader of the stream would go on
    // waiting for more fields. Both values go through one arg() call, so a "%1" or "%2" inside the
    // JSON is not taken for a placeholder.
    return QStringLiteral("event: %1\ndata: %2\n\n").arg(QLatin1String(event), QString::fromUtf8(json::dump(data)));
}

// A mouse event sent straight to `target`, as a press, move or release.
void sendMouse(QWidget *target, QEvent::Type type, QPoint at)
{
    // `buttons` is what is still held down after the event: nothing after a release, the left
    // button during a press or a move, which is what makes a move count as a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the event may live on the stack and the caller
    // can check the result on its next line.
    QApplication::sendEvent(target, &event);
}

// Sends a press with no release, as a held key does, and can mark it as a repeat, for which
// QTest::keyClick() has no argument. Return carries the text "\r"; other keys, keypad Enter among
// them, carry none.
void sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Return ? QStringLiteral("\r") : QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

// Ids run from m0 upwards, so a row's index gives its id: row 1 with the default provider is
// picked as "p::m1".
QList<ModelInfo> modelsNamed(int count, const QString &provider = QStringLiteral("p"))
{
    QList<ModelInfo> out;
    for (int i = 0; i < count; ++i)
        out.push_back(ModelInfo{QStringLiteral("m%1").arg(i), provider, {}});
    return out;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, once for every row of its
// _data table, so rows share nothing but the platform instance, which is reset between them.
class TestChatPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { platform(); }
    // The new data directory keeps what one test stores, such as the sign-in or cached
    // conversations, out of the next. A restart inside one test still sees the same directory.
    void init()
    {
        platform().reset();
        m_dir = std::make_unique<ScopedDataDir>();
    }
    void cleanup()
    {
        // Turns the event loop for a moment before the directory goes, so that deferred deletes
        // and work already queued can finish while their data directory still exists.
        QTest::qWait(20);
        m_dir.reset();
    }

    // Rows sit on both sides of two limits: at 1100 the desktop form begins, at 1280 the side
    // columns grow from 210 and 280 to 250 and 320. `left` and `right` are compared in desktop
    // rows only.
    void forms_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("inset");
        QTest::newRow("1099") << 1099 << 1099 << false << 210 << 280 << 84;
        QTest::newRow("1100") << 1100 << 1100 << true << 210 << 280 << 86;
        QTest::newRow("1279") << 1279 << 1279 << true << 210 << 280 << 86;
        QTest::newRow("1280") << 1280 << 1280 << true << 250 << 320 << 86;
        // Separates page width from window width: the page at 1099 stays in the narrow form, yet
        // the inset is 86 and not 84, because the inset follows the 1300 px window.
        QTest::newRow("page narrower than its window") << 1300 << 1099 << false << 250 << 320 << 86;
    }
    void forms()
    {
        QFETCH(int, window);
        QFETCH(int, page);
        QFETCH(bool, desktop);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(int, inset);
        // The time source comes before `host`, which owns the page as its child, so it is
        // destroyed after the page that uses it.
        ManualTimeSource timers;
        QWidget host;
        host.resize(window, 900);
        auto *chat = new ChatPage(std::make_unique<ChatPageState>(timers), &host);
        chat->setGeometry(0, 0, page, 900);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(chat->isDesktopForm(), desktop);
        QCOMPARE(chat->bottomInset(), inset);
        // The inset is added to a fixed margin of 12: a 1099 px window gives 12 + 84 = 96, a 1100
        // px one 12 + 86 = 98.
        QCOMPARE(chat->layout()->contentsMargins().bottom(), 12 + inset);
        QCOMPARE(chat->deleteButton()->isVisibleTo(chat), desktop);
        QCOMPARE(chat->demoButton()->isVisibleTo(chat), desktop);
        QCOMPARE(chat->managerPanel()->isVisibleTo(chat), desktop);
        if (desktop) {
            QCOMPARE(chat->leftColumnWidth(), left);
            QCOMPARE(chat->rightColumnWidth(), right);
            // The widths above are what the page intends; this one is what the layout gave the
            // left column, the button's grandparent. The layout may settle later, hence the
            // polling.
            QTRY_COMPARE(chat->demoButton()->parentWidget()->parentWidget()->width(), left);
        }
    }

    void composerKeys()
    {
        PageFixture f;
        ChatComposer *composer = f.page->composer();
        composer->setFocus();
        // Blank Enter: nothing sent, no line break.
        composer->setPlainText(QStringLiteral("   "));
        QTest::keyClick(composer, Qt::Key_Return);
        // Two outcomes are ruled out at once: a send would have made a session, and the editor's
        // own handling of Return would have added a line break to the three spaces.
        QCOMPARE(composer->toPlainText(), QStringLiteral("   "));
        QVERIFY(f.state().sessions().isEmpty());

        // Shift+Enter over the middle three of five characters.
        composer->setPlainText(QStringLiteral("abcde"));
        QTextCursor cursor = composer->textCursor();
        // Anchor 1 and position 4 select "bcd". The line break replaces it, giving "a\ne", and the
        // caret ends at 2, just after the break.
        cursor.setPosition(1);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        composer->setTextCursor(cursor);
        QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(composer->toPlainText(), QStringLiteral("a\ne"));
        QCOMPARE(composer->textCursor().position(), 2);

        // The marker: the error line and a disabled send; Enter (the keypad's
        // too) reaches the send, which refuses and keeps the text.
        QSignalSpy notices(&f.state(), &ChatPageState::notice);
        // Typed at the caret, which is still at position 2, so the marker lands between the line
        // break and the "e". That is why the text compared below ends in "e".
        QTest::keyClicks(composer, QStringLiteral("[ qid :"));
        QVERIFY(f.page->composerError()->isVisibleTo(f.page.get()));
        QVERIFY(!f.page->sendButton()->isEnabled());
        QTest::keyClick(composer, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(composer, Qt::Key_Return);
        // One notice for each of the two keys: the disabled button does not stop Enter, the send
        // itself does. The polling allows for a notice that comes after the key event has
        // returned.
        QTRY_COMPARE(notices.size(), 2);
        QCOMPARE(composer->toPlainText(), QStringLiteral("a\n[ qid :e"));
        composer->clear();
        // Checked without waiting: the error line and the button have to follow the text within
        // the same change.
        QVERIFY(!f.page->composerError()->isVisibleTo(f.page.get()));
        QVERIFY(f.page->sendButton()->isEnabled());

        // While a reply runs Enter starts nothing and the text stays.
        f.state().setSending(true);
        // setSending(true) puts the state in the middle of a reply without any request, so the
        // request list at the end must still be empty.
        composer->setPlainText(QStringLiteral("later"));
        QTest::keyClick(composer, Qt::Key_Return);
        // Something that must not happen cannot be polled for, so the test gives a wrongly started
        // send 50 ms to show itself.
        QTest::qWait(50);
        QCOMPARE(composer->toPlainText(), QStringLiteral("later"));
        QVERIFY(platform().requests(QStringLiteral("second")).isEmpty());
    }

    // Enter held down after a send: its repeats reach the emptied field and
    // must neither break lines nor send; Shift+Enter held down goes on
    // breaking lines.
    void composerKeyRepeat()
    {
        ChatComposer composer;
        QSignalSpy sends(&composer, &ChatComposer::sendRequested);
        // Repeats are tried on an empty field first, as after a send, then on "abc", so that
        // ignoring them cannot depend on the field being blank.
        sendKey(&composer, Qt::Key_Return, Qt::NoModifier, true);
        sendKey(&composer, Qt::Key_Enter, Qt::KeypadModifier, true);
        QCOMPARE(composer.toPlainText(), QString());
        composer.setPlainText(QStringLiteral("abc"));
        composer.moveCursor(QTextCursor::End);
        sendKey(&composer, Qt::Key_Return, Qt::NoModifier, true);
        QCOMPARE(composer.toPlainText(), QStringLiteral("abc"));
        QCOMPARE(sends.size(), 0);
        sendKey(&composer, Qt::Key_Return, Qt::ShiftModifier, false);
        sendKey(&composer, Qt::Key_Return, Qt::ShiftModifier, true);
        // One break from the first Shift+Enter and one from its repeat: the modifier is judged
        // before the repeat flag may swallow the key.
        QCOMPARE(composer.toPlainText(), QStringLiteral("abc\n\n"));
        sendKey(&composer, Qt::Key_Return, Qt::NoModifier, false);
        // The spy has counted from the start, so 1 means that the fresh press sent and that none
        // of the four repeats nor the first Shift+Enter did.
        QCOMPARE(sends.size(), 1);
    }

    void bubbleToolBlockAndCopy()
    {
        // The text ends in a tool list after "---". The bubble cuts that part off and shows the
        // commands from toolRuns, which leaves "Hi" as the shown text.
        ChatMessage message{Role::assistant, QStringLiteral("Hi\n\n---\n[tools]\n- ls"), QString(), {}};
        // Even numbers succeed and odd ones fail, so newest first the badges begin OK (cmd6), FAIL
        // (cmd5). Bodies of 121 and 120 characters sit on either side of the limit for a toggle of
        // their own.
        for (int i = 1; i <= 6; ++i)
            message.toolRuns.push_back(run(QStringLiteral("cmd%1").arg(i), i % 2 == 0,
                                           i == 6 ? QString(121, u'o') : i == 5 ? QString(120, u'o') : QString()));
        MessageBubble bubble(message);
        bubble.resize(600, 800);
        bubble.show();
        const auto commands = [&] { return labelsNamed(&bubble, "toolCommand"); };
        // Newest first and at most four while collapsed: of six runs cmd6 to cmd3 show, and the
        // line below counts the other 6 - 4 = 2.
        QCOMPARE(commands(), (QStringList{"cmd6", "cmd5", "cmd4", "cmd3"}));
        QCOMPARE(labelsNamed(&bubble, "toolBlockMore"), QStringList{"还有 2 条命令记录"});
        QCOMPARE(labelsNamed(&bubble, "toolBadge").mid(0, 2), (QStringList{"OK", "FAIL"}));
        // 121 characters get their own toggle, 120 do not.
        QCOMPARE(visibleButtons(&bubble, "toolBodyToggle").size(), 1);
        visibleButtons(&bubble, "toolBlockExpand").first()->click();
        QTRY_COMPARE(commands().size(), 6);
        QCOMPARE(visibleButtons(&bubble, "toolBlockCollapse").size(), 1);
        QCOMPARE(visibleButtons(&bubble, "toolBlockHeaderToggle").first()->text(), QStringLiteral("简略"));

        // A long press copies the cut text.
        QApplication::clipboard()->clear();
        QSignalSpy copied(&bubble, &MessageBubble::copied);
        QWidget *text = bubble.findChild<QWidget *>(QStringLiteral("bubbleText"));
        // Press without release: the copy has to come while the button is still down. Releasing
        // before the signal would end the long press.
        QTest::mousePress(text, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_COMPARE(copied.size(), 1);
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Hi"));
        // A growing reply keeps the bubble's view state.
        message.text = QStringLiteral("Hi there");
        bubble.setMessage(message);
        // Six commands without another click: setMessage() updates the bubble and must not fall
        // back to the collapsed view of four.
        QTRY_COMPARE(commands().size(), 6);
    }

    // A reply streams in: the thinking quoted at its start completes and gets
    // its box, though the message's own thinking field never changes.
    void bubbleThinkingCompletesWhileStreaming()
    {
        // The quoted heading is still incomplete, as it is early in a stream, so the bubble cannot
        // yet tell it from an ordinary quotation and makes no box.
        ChatMessage message{Role::assistant, QStringLiteral("> *思考"), QString(), {}};
        MessageBubble bubble(message);
        bubble.resize(600, 400);
        bubble.show();
        QVERIFY(!bubble.findChild<QToolButton *>(QStringLiteral("thinkingHeader")));
        message.text = QStringLiteral("> *思考过程*\n> 先看端口\n\n回答");
        bubble.setMessage(message);
        // Once the heading line is whole, the quoted lines under it become the thinking, and what
        // follows the blank line is the answer. Neither the heading nor the quotation appears in
        // the shown text.
        QCOMPARE(bubble.shownText(), QStringLiteral("回答"));
        QToolButton *header = bubble.findChild<QToolButton *>(QStringLiteral("thinkingHeader"));
        QVERIFY(header);
        QTRY_VERIFY(header->isVisibleTo(&bubble));
        QVERIFY(header->text().startsWith(QStringLiteral("💭 思索")));
        header->click();
        // The box holds the quoted line without its "> " and without the heading line above it.
        QTRY_COMPARE(labelsNamed(&bubble, "thinkingText"), QStringList{QStringLiteral("先看端口")});
        // The thinking grows on with the box open.
        message.text = QStringLiteral("> *思考过程*\n> 先看端口\n> 再看服务\n\n回答");
        bubble.setMessage(message);
        // Both quoted lines are joined by a line break, and the label is visible without a second
        // click, so the open state outlives the update.
        QTRY_COMPARE(labelsNamed(&bubble, "thinkingText"), QStringList{QStringLiteral("先看端口\n再看服务")});
    }

    // A reply that grows is appended to what the bubble shows: no step lays
    // the whole text out again, and the text stays plain, with its line
    // height, in every paragraph that arrives.
    void bubbleRevealAppends()
    {
        // The tags are there to be shown as typed. Were the text read as rich text, toPlainText()
        // would come back without them and the comparison at the end would fail.
        ChatMessage message{Role::assistant, QStringLiteral("第一段 <b>x</b>"), QString(), {}};
        MessageBubble bubble(message);
        bubble.resize(600, 400);
        bubble.show();
        auto *view = bubble.findChild<QTextEdit *>(QStringLiteral("bubbleText"));
        QVERIFY(view);
        // Each change of the document is kept as its position and the number of characters
        // removed. A pure append is (old end, 0); setting the text again would report characters
        // removed.
        QList<std::pair<int, int>> removedAt;
        connect(view->document(), &QTextDocument::contentsChange, view,
                [&](int position, int removed, int) { removedAt.push_back({position, removed}); });
        QString text = message.text;
        for (const QString &piece : {QStringLiteral("，继续"), QStringLiteral("\n\n第二段 & <i>y</i>"), QStringLiteral("\n第三段")}) {
            // characterCount() includes the closing paragraph mark, so one less is the position of
            // the end. The first text has 12 characters, the count is 13, and the first piece must
            // go in at 12.
            const int before = view->document()->characterCount() - 1;
            text += piece;
            message.text = text;
            bubble.setMessage(message);
            // Exactly one change for each piece: the new paragraphs must get their line height
            // inside the same edit, since formatting them afterwards would report a second one.
            // takeFirst() empties the list for the next piece.
            QCOMPARE(removedAt.size(), 1);
            QCOMPARE(removedAt.takeFirst(), std::make_pair(before, 0));
        }
        QCOMPARE(view->toPlainText(), text);
        QCOMPARE(bubble.findChild<QTextEdit *>(QStringLiteral("bubbleText")), view);
        // The pieces bring three line breaks in all, so four paragraphs are checked, the empty one
        // in the middle included.
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            QCOMPARE(block.blockFormat().lineHeight(), 140.0);
        // A text that is not a continuation is set anew.
        message.text = QStringLiteral("另一条");
        bubble.setMessage(message);
        // The view is looked up again because only a continued text is required to keep its
        // widget.
        QTRY_COMPARE(bubble.findChild<QTextEdit *>(QStringLiteral("bubbleText"))->toPlainText(), QStringLiteral("另一条"));
    }

    // The tool runs change while the reply grows (a run ends, another
    // starts): the text view stays and takes only the new text, the tool
    // block shows the runs as they are now.
    // A bubble narrower than its text's natural width wraps the text inside
    // its column instead of cutting it off; a short text keeps its own width.
    void bubbleTextWrapsInANarrowColumn_data()
    {
        // The same long line is tried at 300 and at 900 px, so the bubble's width alone decides
        // the wrapping; the short text shows that a narrow bubble does not wrap for no reason.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wraps");
        const QString longLine = QStringLiteral("收到：我们先确认目标范围，再逐步验证每个假设，最后整理出完整的排查记录。");
        QTest::newRow("narrow, long") << 300 << longLine << true;
        QTest::newRow("narrow, short") << 300 << QStringLiteral("好的") << false;
        QTest::newRow("wide, long") << 900 << longLine << false;
    }

    void bubbleTextWrapsInANarrowColumn()
    {
        QFETCH(int, width);
        QFETCH(QString, text);
        QFETCH(bool, wraps);
        MessageBubble bubble(ChatMessage{Role::assistant, text, QString(), {}});
        bubble.resize(width, 400);
        bubble.show();
        auto *view = bubble.findChild<QTextEdit *>(QStringLiteral("bubbleText"));
        QVERIFY(view);
        // Geometry is empty until the layout has run, and the checks that follow would mean
        // nothing on a view of width 0.
        QTRY_VERIFY(view->width() > 0);
        // Everything of the view lies inside the bubble.
        QVERIFY(view->mapTo(&bubble, QPoint(view->width(), 0)).x() <= width);
        // The text is laid out no wider than the view, with one pixel of room because textWidth()
        // is fractional and the widget's width is whole.
        QTRY_COMPARE(view->document()->textWidth() < view->width() + 1, true);
        // Counts lines as laid out, over all paragraphs. None of the texts has a line break, so
        // more than one line can come only from wrapping.
        int lines = 0;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            lines += b.layout()->lineCount();
        QCOMPARE(lines > 1, wraps);
        // The height must follow the wrapped text; otherwise the lower lines would be cut off by
        // the view.
        QTRY_VERIFY(view->height() >= int(view->document()->size().height()));
    }

    void bubbleToolRunsChangeKeepTheText()
    {
        ChatMessage message{Role::assistant, QStringLiteral("先扫描端口"), QString(), {}};
        message.toolRuns.push_back(run(QStringLiteral("nmap"), std::nullopt, QString()));
        MessageBubble bubble(message);
        bubble.resize(600, 400);
        bubble.show();
        auto *view = bubble.findChild<QTextEdit *>(QStringLiteral("bubbleText"));
        QVERIFY(view);
        QList<std::pair<int, int>> removedAt;
        connect(view->document(), &QTextDocument::contentsChange, view,
                [&](int position, int removed, int) { removedAt.push_back({position, removed}); });
        QCOMPARE(labelsNamed(&bubble, "toolBadge"), QStringList{"RUNNING"});
        // The end of the text before the change, one less than characterCount() for the closing
        // paragraph mark; the new words have to be inserted here.
        const int before = view->document()->characterCount() - 1;
        message.text += QStringLiteral("，再读配置");
        // nmap goes from running to finished and a second command starts, in the same message that
        // brings new text. The block lists the newest first, so the order on screen is the reverse
        // of this list.
        message.toolRuns = {run(QStringLiteral("nmap"), true, QStringLiteral("22 open")),
                            run(QStringLiteral("cat config.php"), std::nullopt, QString())};
        bubble.setMessage(message);
        QCOMPARE(bubble.findChild<QTextEdit *>(QStringLiteral("bubbleText")), view);
        // One insertion and nothing else: changing the runs must not touch the document, or a
        // selection in the text would be at risk with each command that ends.
        QCOMPARE(removedAt, (QList<std::pair<int, int>>{{before, 0}}));
        QCOMPARE(view->toPlainText(), message.text);
        QTRY_COMPARE(labelsNamed(&bubble, "toolCommand"), (QStringList{"cat config.php", "nmap"}));
        QCOMPARE(labelsNamed(&bubble, "toolBadge"), (QStringList{"RUNNING", "OK"}));
        QCOMPARE(labelsNamed(&bubble, "toolBlockTitle"), QStringList{">_  命令执行 (2)"});
        // A running command's log grows: its tile shows the log as it is now.
        const auto shownBodies = [&] {
            QStringList out;
            for (ElidedLabel *body : bubble.findChildren<ElidedLabel *>(QStringLiteral("toolBodyClamped")))
                if (body->isVisibleTo(&bubble))
                    out.push_back(body->text());
            return out;
        };
        for (const QString &log : {QStringLiteral("<?php"), QStringLiteral("<?php\n$db = 'x';")}) {
            // Run 1 is the command still going, and its tile is drawn first. Its log stands in the
            // place where the finished nmap shows its output.
            message.toolRuns[1].log = log;
            bubble.setMessage(message);
            QTRY_COMPARE(shownBodies(), (QStringList{log, QStringLiteral("22 open")}));
        }
        // The runs gone: the block goes, the text stays.
        message.toolRuns.clear();
        bubble.setMessage(message);
        // An empty run list takes the block away, while the text view must remain the very same
        // widget.
        QTRY_VERIFY(labelsNamed(&bubble, "toolCommand").isEmpty());
        QCOMPARE(bubble.findChild<QTextEdit *>(QStringLiteral("bubbleText")), view);
        QCOMPARE(view->toPlainText(), message.text);
    }

    // The rest of a long reply written whole at its end goes into the view
    // by pieces: the view ends with the same text, every paragraph with its
    // line height, whether the rest has line breaks or none at all.
    void bubbleLongAppendCatchesUp_data()
    {
        QTest::addColumn<QString>("rest");
        // 900 repeats bring 900 line breaks, enough that the view has to take the rest in several
        // pieces and format paragraphs in each.
        QTest::newRow("lines") << QStringLiteral("\n扫描结果显示 22 端口开放 and the web server answers").repeated(900);
        // With no line break there is no natural place to cut. Each repeat is three UTF-16 units,
        // the letter and a surrogate pair, 27,000 in all, so a cut at an arbitrary unit could
        // split a pair and spoil the character.
        QTest::newRow("one line of pairs") << QStringLiteral("x\U0001F600").repeated(9000);
    }
    void bubbleLongAppendCatchesUp()
    {
        QFETCH(QString, rest);
        ChatMessage message{Role::assistant, QStringLiteral("开头"), QString(), {}};
        MessageBubble bubble(message);
        bubble.resize(600, 400);
        bubble.show();
        auto *view = bubble.findChild<BubbleTextView *>(QStringLiteral("bubbleText"));
        QVERIFY(view);
        message.text += rest;
        bubble.setMessage(message);
        // shownText() is the whole text at once, though the view may still be behind. Until
        // caughtUp(), what the view holds must be a beginning of that text.
        QCOMPARE(bubble.shownText(), message.text);
        QVERIFY(message.text.startsWith(view->toPlainText()));
        // The pieces go in from the event loop, which this wait keeps turning; the long limit
        // leaves time for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(view->caughtUp(), 20000);
        QCOMPARE(view->toPlainText(), message.text);
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            QCOMPARE(block.blockFormat().lineHeight(), 140.0);
    }

    // A long press anywhere on the bubble copies its shown text; a hand that
    // trembles still copies, a drag (selecting text) does not.
    void bubbleLongPress_data()
    {
        // `move` is the distance in pixels between press and release: 2 counts as a trembling
        // hand, 40 as a drag.
        QTest::addColumn<bool>("onPadding");
        QTest::addColumn<int>("move");
        QTest::addColumn<bool>("copies");
        QTest::newRow("text, still") << false << 0 << true;
        QTest::newRow("padding, still") << true << 0 << true;
        QTest::newRow("padding, trembling") << true << 2 << true;
        QTest::newRow("text, dragged") << false << 40 << false;
    }
    void bubbleLongPress()
    {
        QFETCH(bool, onPadding);
        QFETCH(int, move);
        QFETCH(bool, copies);
        MessageBubble bubble(ChatMessage{Role::assistant, QStringLiteral("Hi\n\n---\n[tools]\n- ls"), QString(),
                                         {run(QStringLiteral("ls"), true)}});
        bubble.resize(600, 400);
        bubble.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bubble));
        // A known text on the clipboard makes an unwanted copy visible, and a wanted one has to
        // replace it.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy copied(&bubble, &MessageBubble::copied);
        QWidget *target = onPadding ? bubble.findChild<QWidget *>(QStringLiteral("bubbleSurface"))
                                    : bubble.findChild<QWidget *>(QStringLiteral("bubbleText"));
        QVERIFY(target);
        const QPoint at = onPadding ? QPoint(3, 3) : QPoint(4, 4);
        sendMouse(target, QEvent::MouseButtonPress, at);
        // A distance of 0 sends no move event at all, so the "still" rows test a plain press.
        if (move)
            sendMouse(target, QEvent::MouseMove, at + QPoint(move, 0));
        if (copies) {
            QTRY_COMPARE(copied.size(), 1);
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Hi"));
        } else {
            // Waits 200 ms beyond the long-press time with the button still down, so a copy that
            // the drag failed to cancel would have happened by now.
            QTest::qWait(MessageBubble::kLongPressMs + 200);
            QCOMPARE(copied.size(), 0);
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        }
        sendMouse(target, QEvent::MouseButtonRelease, at);
    }

    // A collapsed tile body is three lines as drawn: a long line that wraps
    // counts as several, and a body cut short ends in an ellipsis.
    void tileBodyCutAtThreeLines_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("ellipsis");
        // 17 characters repeated 60 times make 1,020 without a line break, so counting line breaks
        // alone would take this body for a single line and never cut it.
        QTest::newRow("one long line wraps") << QStringLiteral("port scan result ").repeated(60) << 3 << true;
        QTest::newRow("four short lines") << QStringLiteral("a\nb\nc\nd") << 3 << true;
        // Exactly three lines is the limit: all of it fits, so no ellipsis may appear.
        QTest::newRow("three short lines") << QStringLiteral("a\nb\nc") << 3 << false;
        QTest::newRow("one short line") << QStringLiteral("ok") << 1 << false;
    }
    void tileBodyCutAtThreeLines()
    {
        QFETCH(QString, body);
        QFETCH(int, lines);
        QFETCH(bool, ellipsis);
        MessageBubble bubble(ChatMessage{Role::assistant, QStringLiteral("Hi"), QString(), {run(QStringLiteral("ls"), true, body)}});
        bubble.resize(600, 600);
        bubble.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bubble));
        auto *clamped = bubble.findChild<ElidedLabel *>(QStringLiteral("toolBodyClamped"));
        QVERIFY(clamped);
        // The cut depends on the label's width, so shownLines() is asked only once the layout has
        // given it one.
        QTRY_VERIFY(clamped->isVisible() && clamped->width() > 0);
        const QStringList shown = clamped->shownLines();
        QCOMPARE(shown.size(), lines);
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), ellipsis);
        // The ellipsis must fit as well: the last line is shortened to make room for it, not
        // extended past the edge.
        for (const QString &line : shown)
            QVERIFY(clamped->fontMetrics().horizontalAdvance(line) <= clamped->contentsRect().width());
    }

    // The pop-up's top comes from an estimate of 48 px a row; the card is as
    // tall as its rows, so a short list shows whole without a scroll bar.
    void modelPopup_data()
    {
        QTest::addColumn<int>("models");
        QTest::addColumn<int>("buttonTop");
        QTest::addColumn<QRect>("list");
        QTest::addColumn<bool>("scrolls");
        // The top is 600 - 1 x 48 = 552, while the card is 58 high. The heights here fit 46 px a
        // row plus 12: 58 for one row, 150 for three, 288 for six. A single row thus reaches 10 px
        // below the button's top.
        QTest::newRow("one model") << 1 << 600 << QRect(100, 552, 280, 58) << false;
        QTest::newRow("six models") << 6 << 600 << QRect(100, 312, 280, 288) << false;
        // Ten rows would need 472 px. Both the estimate and the card stop at 288, so the top is
        // again 600 - 288 = 312 and the rest scrolls.
        QTest::newRow("ten models scroll") << 10 << 600 << QRect(100, 312, 280, 288) << true;
        // The estimate would put the top at 50 - 3 x 48 = -94; it is held at 0, so the card covers
        // the button but stays inside the overlay.
        QTest::newRow("near the top") << 3 << 50 << QRect(100, 0, 280, 150) << false;
    }
    void modelPopup()
    {
        QFETCH(int, models);
        QFETCH(int, buttonTop);
        QFETCH(QRect, list);
        QFETCH(bool, scrolls);
        QWidget overlay;
        overlay.resize(1440, 900);
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        // The overlay owns the pop-up, which deletes itself once it has faded out. The QPointer
        // turns null then, and that is how the test sees the end.
        QPointer<ModelPickerPopup> popup = new ModelPickerPopup(modelsNamed(models), QRect(100, buttonTop, 280, 40), &overlay);
        QCOMPARE(popup->listGeometry(), list);
        // It opens from 8 % of its height lower, transparent, over 180 ms.
        QCOMPARE(popup->animation()->duration(), 180);
        QCOMPARE(popup->animation()->easingCurve().type(), QEasingCurve::OutCubic);
        // No event loop has run since the constructor, so these are the values of the first frame.
        QCOMPARE(popup->opacity(), 0.0);
        // The start is 8 % of the card's height lower, rounded: 58 gives 4.64, so 5 px, and 288
        // gives 23.04, so 23 px.
        QCOMPARE(popup->cardGeometry(), list.translated(0, qRound(list.height() * 0.08)));
        QTRY_COMPARE(popup->opacity(), 1.0);
        QCOMPARE(popup->cardGeometry(), list);
        QScrollBar *bar = popup->scrollArea()->verticalScrollBar();
        QTRY_COMPARE(bar->maximum() > 0, scrolls);
        QCOMPARE(bar->isVisible(), scrolls);
        QSignalSpy picked(popup.data(), &ModelPickerPopup::picked);
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(1000, 850));   // outside: no choice
        // It fades out, letting the page have the pointer at once.
        QVERIFY(popup->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY(!popup);
        // Read after the pop-up is gone, so a choice sent at any time during its closing would be
        // counted too.
        QCOMPARE(picked.size(), 0);
    }

    void modelPopupPicks()
    {
        QWidget overlay;
        overlay.resize(1440, 900);
        overlay.show();
        QPointer<ModelPickerPopup> popup = new ModelPickerPopup(modelsNamed(3), QRect(100, 600, 280, 40), &overlay);
        QSignalSpy picked(popup.data(), &ModelPickerPopup::picked);
        QTRY_COMPARE(popup->opacity(), 1.0);
        popup->findChildren<QPushButton *>(QStringLiteral("modelPickerRow")).at(1)->click();
        QCOMPARE(picked.size(), 1);
        // The choice is provider and model id joined by "::", which keeps equal model ids of two
        // providers apart. Row 1 is the second model, m1.
        QCOMPARE(picked.first().first().toString(), QStringLiteral("p::m1"));
        QTRY_VERIFY(!popup);
        // Checked again after the fade: closing after a choice must not report another.
        QCOMPARE(picked.size(), 1);
    }

    // The model button cuts its label at the width it has whenever it is
    // drawn: a catalogue that arrives while the page is hidden, or a narrower
    // window, leaves the label cut with its arrow at the right end.
    void modelButtonLabelFits()
    {
        PageFixture f;
        // Hidden first, so that the long name arrives while the button is not being drawn and a
        // cut made at that moment could use an outdated width.
        f.page->hide();
        f.state().applyModelCatalogue(json::parse(
            R"({"providers":[{"id":"p1","name":"一个名字非常非常长的模型供应商 Extremely Long Provider Name","models":["model-with-a-long-id-2026"]}]})"));
        emit f.state().changed();
        f.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
        ChatManagerPanel *panel = f.page->managerPanel();
        // Everything is mapped to the button's coordinates. The label must be one line that ends
        // in an ellipsis, no wider than its box and wholly left of the arrow, and the arrow must
        // lie inside the button. QRect::right() is the last pixel of a box, so "<" means no shared
        // column.
        const auto fits = [panel] {
            QPushButton *button = panel->modelButton();
            ElidedLabel *label = panel->modelButtonLabel();
            QLabel *arrow = panel->modelButtonArrow();
            const QRect labelBox(label->mapTo(button, QPoint(0, 0)), label->size());
            const QRect arrowBox(arrow->mapTo(button, QPoint(0, 0)), arrow->size());
            const QStringList shown = label->shownLines();
            return button->isVisible() && arrow->isVisible() && shown.size() == 1 && shown.first().endsWith(QChar(0x2026))
                && label->fontMetrics().horizontalAdvance(shown.first()) <= labelBox.width()
                && labelBox.right() < arrowBox.left() && button->rect().contains(arrowBox);
        };
        QTRY_VERIFY(fits());
        f.page->resize(1100, 900);
        // At 1100 px the right column shrinks from 320 to 280. Waiting for that first keeps fits()
        // from passing on the old width.
        QTRY_COMPARE(f.page->rightColumnWidth(), 280);
        QTRY_VERIFY(fits());
    }

    // While the catalogue loads, a 2 px bar and its 8 px gap grow in over
    // 180 ms, and shrink away once it has loaded.
    void modelProgressAnimates()
    {
        // The catalogue answers 2.5 s late, which leaves time to watch the 180 ms growth while
        // loading is still going on.
        platform().script(QStringLiteral("second"), QStringLiteral("GET"), QStringLiteral("/api/models"),
                          Json{{"delay_ms", 2500}});
        PageFixture f;
        QWidget *bar = f.page->managerPanel()->modelProgress();
        QVERIFY(!bar->isVisibleTo(f.page.get()));
        runDetached(f.state()._fetchModels(), QStringLiteral("test.fetchModels"));
        // Checked straight after the start: the fetch runs up to its first wait before
        // runDetached() returns, so the loading state and the animation are already there.
        QVERIFY(f.state().loadingModels());
        QVariantAnimation *animation = f.page->managerPanel()->modelProgressAnimation();
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        QCOMPARE(animation->duration(), 180);
        QCOMPARE(animation->easingCurve().type(), QEasingCurve::OutCubic);
        // The animated value is the height of bar and gap together, 2 + 8 = 10.
        QCOMPARE(animation->endValue().toInt(), 10);
        QVERIFY(bar->isVisibleTo(f.page.get()));
        QTRY_COMPARE(bar->height(), 10);
        QTRY_VERIFY_WITH_TIMEOUT(!f.state().loadingModels(), 20000);
        // The animation is aimed at 0 for the way out, and the widget is hidden only once it has
        // shrunk, so the rows below it do not jump.
        QCOMPARE(animation->endValue().toInt(), 0);
        QTRY_VERIFY(!bar->isVisibleTo(f.page.get()));
        QCOMPARE(bar->height(), 0);
    }

    void writeupTabScrolls()
    {
        PageFixture f(1440, 900);
        f.state().setInsightTab(ChatPageState::InsightTab::writeup);
        QWidget *panel = f.page->findChild<QWidget *>(QStringLiteral("writeupPanel"));
        QVERIFY(panel && panel->isVisibleTo(f.page.get()));
        QScrollArea *scroll = f.page->managerPanel()->writeupScroll();
        QVERIFY(scroll && scroll->isAncestorOf(panel));
        // Being somewhere under the scroll area is not enough: the panel has to lie in its content
        // widget, since that is the part that moves.
        QCOMPARE(scroll->widget()->findChild<QWidget *>(QStringLiteral("writeupPanel")), panel);
    }

    // 2,000 messages, 500 sessions: the message list, the timeline and the
    // session list build a screenful each; a bubble that scrolls away and
    // back keeps its view state; a reply growing at the end touches its own
    // bubble only and never moves the view.
    void longSessionBuildsAScreenful()
    {
        PageFixture f;
        QList<ChatMessage> messages;
        // Odd rows are replies, and the text is repeated 1 to 9 times, so rows differ in height
        // and positions cannot be found by multiplying a fixed one.
        for (int i = 0; i < 2000; ++i)
            messages.push_back(ChatMessage{i % 2 ? Role::assistant : Role::user,
                                           QStringLiteral("第 %1 条消息 ").arg(i).repeated(1 + i % 9), QString(), {}});
        // Message 1001 is odd and so a reply. Six runs are more than the four a collapsed block
        // shows, which makes the expanded state visible later.
        for (int i = 1; i <= 6; ++i)
            messages[1001].toolRuns.push_back(run(QStringLiteral("cmd%1").arg(i), true));
        for (int i = 0; i < 500; ++i)
            f.state()._ensureSession(QStringLiteral("s%1").arg(i), {messages.first()}, QStringLiteral("会话 %1").arg(i));
        f.state()._ensureSession(QStringLiteral("long"), messages, QStringLiteral("长对话"));
        f.state()._onSessionChanged(QStringLiteral("long"));
        LazyColumn *list = f.page->messageList();
        QCOMPARE(list->rowCount(), 2000);
        // The upper bound shows that the list does not build all its rows; the lower one keeps an
        // empty list from passing.
        const auto screenful = [](LazyColumn *column) {
            const int built = int(column->builtRows().size());
            return built >= 3 && built <= 60;
        };
        QVERIFY2(screenful(list), qPrintable(QString::number(list->builtRows().size())));
        QCOMPARE(f.page->bubbles().first()->message().text, messages.first().text);
        QVERIFY(screenful(f.page->managerPanel()->sessionList()));
        // The 500 short sessions and the long one.
        QCOMPARE(f.page->managerPanel()->sessionList()->rowCount(), 501);
        f.state().setInsightTab(ChatPageState::InsightTab::timeline);
        QCOMPARE(f.page->managerPanel()->timelineList()->rowCount(), 2000);
        QVERIFY(screenful(f.page->managerPanel()->timelineList()));

        // The middle: expand the tool block, scroll far away and back.
        list->verticalScrollBar()->setValue(list->rowTop(1001));
        // Rows outside the built range have no widget, so the list is scrolled to row 1001 before
        // its bubble is asked for.
        auto *bubble = qobject_cast<MessageBubble *>(list->rowWidget(1001));
        QVERIFY(bubble);
        bubble->setShowAllToolRuns(true);
        list->verticalScrollBar()->setValue(0);
        // The bubble really is gone here. The one built on the way back can know that it was
        // expanded only if that was kept outside the widget.
        QVERIFY(!list->rowWidget(1001));
        list->verticalScrollBar()->setValue(list->rowTop(1001));
        bubble = qobject_cast<MessageBubble *>(list->rowWidget(1001));
        QVERIFY(bubble && bubble->showAllToolRuns());
        QCOMPARE(labelsNamed(bubble, "toolCommand").size(), 6);

        // The end: a reply grows in the last bubble.
        while (list->verticalScrollBar()->value() != list->verticalScrollBar()->maximum())
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        const int value = list->verticalScrollBar()->value();
        QList<MessageBubble *> before = f.page->bubbles();
        // Taken out of `before`, which then holds just the bubbles that must not change while the
        // last one grows.
        MessageBubble *last = before.takeLast();
        for (const QString &text : {QStringLiteral("新的回复"), QStringLiteral("新的回复，继续增长\n第二行\n第三行")}) {
            // Message 1999 is already a reply, so the new text replaces its text and adds no row.
            // The signal is sent by hand, as the stream would do for each step.
            f.state()._upsertAssistantStreamingText(QStringLiteral("long"), text, std::nullopt);
            emit f.state().changed();
            QCOMPARE(f.page->bubbles().last(), last);
            QCOMPARE(last->shownText(), text);
        }
        QCOMPARE(f.page->bubbles().mid(0, before.size()), before);
        // The bar stays where it was although the content has grown below: following the end is
        // not the list's own doing.
        QCOMPARE(list->verticalScrollBar()->value(), value);
    }

    // The session list after a change of its sessions (a send's new one at
    // the top, the server's name for it, a delete, the server's order) shows
    // what a list built afresh shows, keeps its pixel position, and each
    // entry's tap and delete go to the session it shows.
    void sessionListFollowsItsSessions_data()
    {
        // Each change runs twice, at the top and 300 px down, because rows changed above the view
        // can shift it while rows changed at the top cannot.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("scrolled");
        for (const char *change : {"new at the top", "renamed by the server", "deleted in view", "the server's order",
                                   "all replaced"}) {
            QTest::newRow(change) << QString::fromLatin1(change) << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, scrolled").arg(QLatin1String(change))))
                << QString::fromLatin1(change) << 300;
        }
    }
    void sessionListFollowsItsSessions()
    {
        QFETCH(QString, change);
        QFETCH(int, scrolled);
        PageFixture f;
        // Added from 29 down to 0, so the last one added, m_0, is at the top. The previews are
        // repeated 1 to 7 times, which gives entries of different content to measure.
        for (int i = 29; i >= 0; --i)
            f.state()._ensureSession(QStringLiteral("m_%1").arg(i),
                                     {ChatMessage{Role::user, QStringLiteral("预览 %1 ").arg(i).repeated(1 + i % 7), {}, {}}},
                                     QStringLiteral("会话 %1").arg(i));
        f.state()._onSessionChanged(QStringLiteral("m_3"));
        ChatManagerPanel *panel = f.page->managerPanel();
        LazyColumn *list = panel->sessionList();
        QCOMPARE(list->rowCount(), 30);
        list->verticalScrollBar()->setValue(scrolled);
        const int value = list->verticalScrollBar()->value();
        // Makes sure that the list is long enough to scroll 300 px; a shorter one would stop early
        // and the scrolled rows would test nothing.
        QCOMPARE(value, scrolled);

        // The entries in view, as drawn.
        const auto entries = [](LazyColumn *column) {
            QStringList out;
            for (const int row : column->builtRows()) {
                QWidget *entry = column->rowWidget(row);
                if (!entry->geometry().intersects(column->viewport()->rect()))
                    continue;
                out.push_back(QStringLiteral("%1|%2|%3|%4|%5")
                                  .arg(row)
                                  .arg(entry->property("sessionId").toString(),
                                       entry->findChild<ElidedLabel *>(QStringLiteral("sessionTitle"))->text(),
                                       entry->findChild<ElidedLabel *>(QStringLiteral("sessionPreview"))->text())
                                  .arg(entry->property("active").toBool())
                           + QStringLiteral("|%1").arg(entry->y()));
            }
            return out;
        };
        QString tapped = QStringLiteral("m_5");
        if (change == QStringLiteral("new at the top")) {
            f.state()._ensureSession(QStringLiteral("m_new"), {}, QStringLiteral("新的会话"));
            tapped = QStringLiteral("m_new");
        } else if (change == QStringLiteral("renamed by the server")) {
            // The session gets the server's id and keeps its title, so only the id can show
            // whether the entry was rebound: a tap must lead to srv-0.
            f.state()._rebindSessionId(QStringLiteral("m_0"), QStringLiteral("会话 0"), QStringLiteral("srv-0"));
            tapped = QStringLiteral("srv-0");
        } else if (change == QStringLiteral("deleted in view")) {
            // The third built row is deleted by its own button. Its id is copied first, since the
            // entry may be gone after the click.
            const int row = list->builtRows().at(2);
            const QString id = list->rowWidget(row)->property("sessionId").toString();
            list->rowWidget(row)->findChild<QToolButton *>(QStringLiteral("deleteSessionEntry"))->click();
            QTRY_COMPARE(f.state().sessions().size(), 29);
            // The list fetch after a delete ends here, not in the next test.
            QTRY_VERIFY(!f.state().loadingSessions());
            for (const ChatSession &session : f.state().sessions())
                QVERIFY(session.id != id);
        } else if (change == QStringLiteral("the server's order")) {
            QList<ChatSession> server;
            // Five known sessions in a new order and with new titles, so both the rows and their
            // texts have to change.
            for (const int i : {7, 2, 0, 29, 3})
                server.push_back(ChatSession{QStringLiteral("m_%1").arg(i), QStringLiteral("服务器 %1").arg(i), {}, {}, {}, false});
            f.state()._mergeSessionsFromApi(server);
            emit f.state().changed();
            tapped = QStringLiteral("m_29");
        } else {
            QList<ChatSession> server;
            // None of these thirty ids is in the list yet, so an entry drawn for an earlier
            // session must not be left standing for one of them.
            for (int i = 0; i < 30; ++i)
                server.push_back(ChatSession{QStringLiteral("n_%1").arg(i), QStringLiteral("另一组 %1").arg(i), {}, {}, {}, true});
            f.state()._mergeSessionsFromApi(server);
            emit f.state().changed();
            tapped = QStringLiteral("n_1");
        }
        QCOMPARE(list->rowCount(), int(f.state().sessions().size()));
        // Entries measured again above the view move it by their difference only.
        QVERIFY2(std::abs(list->verticalScrollBar()->value() - std::min(value, list->verticalScrollBar()->maximum())) < 72,
                 qPrintable(QString::number(list->verticalScrollBar()->value())));

        // Every row in view is built and shows its session.
        const QList<int> built = list->builtRows();
        QVERIFY(!built.isEmpty());
        // From the row under the top edge to the last one that begins above the bottom edge, so
        // rows only partly in view have to be built too.
        for (int row = list->rowAt(list->verticalScrollBar()->value());
             row < list->rowCount() && list->rowTop(row) < list->verticalScrollBar()->value() + list->viewport()->height();
             ++row)
            QVERIFY2(built.contains(row), qPrintable(QString::number(row)));
        const QString active = f.state().activeSessionId().value_or(QString());
        for (const int row : built) {
            const ChatSession &session = f.state().sessions().at(row);
            QWidget *entry = list->rowWidget(row);
            QCOMPARE(entry->property("sessionId").toString(), session.id.value_or(QString()));
            QCOMPARE(entry->findChild<ElidedLabel *>(QStringLiteral("sessionTitle"))->text(), session.title);
            QCOMPARE(entry->property("active").toBool(), !active.isEmpty() && session.id == active);
            // A height that differed from the row's would leave a gap or an overlap below the
            // entry.
            QCOMPARE(entry->height(), list->rowHeight(row));
        }

        // At the top it is the list a fresh panel builds.
        if (scrolled == 0) {
            // A second panel on the same state serves as the reference. It gets the same size
            // because texts are cut and measured at the panel's width, and it is compared at the
            // top because that is where a new list starts.
            ChatManagerPanel fresh(f.state());
            fresh.resize(panel->size());
            fresh.show();
            // A list fetch may still land on both panels: compare once both drew it.
            QTRY_COMPARE(entries(list), entries(fresh.sessionList()));
        }

        // A tap selects the session its entry shows.
        for (const int row : list->builtRows()) {
            auto *entry = static_cast<TapFrame *>(list->rowWidget(row));
            if (entry->property("sessionId").toString() != tapped)
                continue;
            entry->onTap();
            QCOMPARE(f.state().activeSessionId(), std::optional<QString>(tapped));
            QVERIFY(entry->property("active").toBool());
            return;
        }
        if (scrolled == 0)
            QFAIL(qPrintable(QStringLiteral("no entry of %1 in view").arg(tapped)));
    }

    void insightTabsAnimate()
    {
        PageFixture f;
        ChatManagerPanel *panel = f.page->managerPanel();
        QVariantAnimation *animation = panel->tabAnimation();
        QCOMPARE(animation->duration(), 160);
        QCOMPARE(animation->easingCurve().type(), QEasingCurve::OutCubic);
        QCOMPARE(panel->tabHighlight(0), 1.0);
        QCOMPARE(panel->tabHighlight(1), 0.0);
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);

        panel->tabButtons()[1]->click();
        QCOMPARE(f.state().insightTab(), ChatPageState::InsightTab::timeline);
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        // Paused so that the clock cannot move it, then set to 80 of 160 ms. OutCubic at 0.5 is 1
        // - 0.5^3 = 0.875: tab 1 is at 0.875 and tab 0 at 0.125.
        animation->pause();
        animation->setCurrentTime(80);
        const double half = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5);
        QCOMPARE(panel->tabHighlight(1), half);
        QCOMPARE(panel->tabHighlight(0), 1.0 - half);
        const QString midway = panel->tabButtons()[1]->styleSheet();

        // A change half-way starts from where the buttons are.
        panel->tabButtons()[2]->click();
        animation->pause();
        animation->setCurrentTime(0);
        // At time 0 of the new run tab 1 still has 0.875. Starting from 1 or 0 instead would show
        // as a jump.
        QCOMPARE(panel->tabHighlight(1), half);
        // The end is set by hand, so the values are exact; tab 0, faded only in part by the first
        // change, must reach 0 as well.
        animation->setCurrentTime(160);
        QCOMPARE(panel->tabHighlight(2), 1.0);
        QCOMPARE(panel->tabHighlight(1), 0.0);
        QCOMPARE(panel->tabHighlight(0), 0.0);
        QVERIFY(panel->tabButtons()[2]->styleSheet().contains(QStringLiteral("rgba(61,123,253,1)")));
        QVERIFY(panel->tabButtons()[1]->styleSheet() != midway);
    }

    void deleteWhileReplyRuns()
    {
        PageFixture f;
        // Creates session s1 with the beginning of a reply, with no server involved.
        f.state()._upsertAssistantStreamingText(QStringLiteral("s1"), QStringLiteral("x"), std::nullopt);
        f.state()._onSessionChanged(QStringLiteral("s1"));
        QVERIFY(f.page->deleteButton()->isEnabled());
        f.state().setSending(true);
        // Leaves the session and comes back, so the button must be right for the session after a
        // switch and not just at the moment the reply began.
        f.state()._createNewChat();
        f.state()._onSessionChanged(QStringLiteral("s1"));
        QVERIFY(!f.page->deleteButton()->isEnabled());
        // The entry's own delete button is a second way to the same action, so the refusal has to
        // hold there too: the session stays and no request goes out.
        f.page->managerPanel()->findChild<QToolButton *>(QStringLiteral("deleteSessionEntry"))->click();
        QTest::qWait(100);
        QCOMPARE(f.state().sessions().size(), 1);
        QVERIFY(platform().requests(QStringLiteral("second")).isEmpty());
    }

    void exportAndQuickPrompts()
    {
        PageFixture f;
        // Without a session id the reply goes into the unsaved draft, which the export names
        // "local-draft".
        f.state()._upsertAssistantStreamingText(std::nullopt, QStringLiteral("reply"), std::nullopt);
        f.page->exportConversation();
        const QStringList lines = QApplication::clipboard()->text().split(u'\n');
        // value() gives an empty string for a missing line, so a short export fails the comparison
        // instead of crashing the test.
        QCOMPARE(lines.value(2), QStringLiteral("会话ID: local-draft"));
        QCOMPARE(lines.value(3), QStringLiteral("会话标题: 新建对话"));
        QCOMPARE(lines.last(), QStringLiteral("reply"));
        f.page->findChild<QAbstractButton *>(QStringLiteral("quickPrompt"))->click();
        QCOMPARE(f.page->draft(), QStringLiteral("请总结当前系统的主要安全风险。"));
        // The field and the state hold the same draft: a prompt put into only one of them would be
        // lost on a send or on the next refresh.
        QCOMPARE(f.state().composerText(), f.page->draft());
        f.page->findChild<QPushButton *>(QStringLiteral("clearComposer"))->click();
        QCOMPARE(f.page->draft(), QString());
        // The draft has a message but is not a session, so the total stays 0 and nothing is
        // selected.
        QCOMPARE(f.page->countsText(), QStringLiteral("总会话：0\n当前：未选中"));
    }

    // The reveal changes the state every frame; chips and the expand button
    // stay the same widgets across it, so a click whose press and release
    // straddle a change still lands. The detail window closes on a tap
    // anywhere beside it.
    void livePanelUpdatesInPlace()
    {
        // Three commands start and none ends, and the stalled stream keeps the reply open, so the
        // panel stays visible with its runs at RUNNING.
        platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/api/chat/stream"),
                          Json{{"chunks", Json::array({json::toStd(sse("tool_start", Json{{"command", "ls"}})),
                                                       json::toStd(sse("tool_start", Json{{"command", "id"}})),
                                                       json::toStd(sse("tool_start", Json{{"command", "pwd"}}))})},
                               {"content_type", "text/event-stream"},
                               {"stall", true}});
        PageFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
        f.state().setComposerText(QStringLiteral("扫描一下"));
        runDetached(f.state()._send(), QStringLiteral("test.send"));
        LiveToolPanel *live = f.page->livePanel();
        QTRY_VERIFY_WITH_TIMEOUT(f.state().liveToolRuns().size() == 3 && live->isVisible(), 20000);
        // Collapsed, the panel shows the first two commands and a toggle that names the full
        // count.
        QCOMPARE(live->chipTexts(), (QStringList{">_ ls", ">_ id", "展开全部 (3)"}));

        // A QPointer turns null when its widget is deleted. If the change between press and
        // release rebuilt the buttons, the check would fail here and the release would have
        // nothing to land on.
        QPointer<QPushButton> toggle = live->toggleButton();
        QTest::mousePress(toggle, Qt::LeftButton);
        emit f.state().changed();   // a reveal tick
        QVERIFY(toggle);
        QTest::mouseRelease(toggle, Qt::LeftButton);
        QVERIFY(f.state().liveToolsExpanded());
        QCOMPARE(live->chipTexts(), (QStringList{">_ ls", ">_ id", ">_ pwd", "收起工具运行"}));

        QPointer<QPushButton> chip = live->chips().at(2);
        QTest::mousePress(chip, Qt::LeftButton);
        emit f.state().changed();
        QVERIFY(chip);
        QTest::mouseRelease(chip, Qt::LeftButton);
        // The release completed a click on the third chip, which opened the window for that run.
        QPointer<ToolRunDetailDialog> detail = f.page->openDetail();
        QVERIFY(detail && detail->isVisible());
        QCOMPARE(detail->titleText(), QStringLiteral("RUNNING  -  pwd"));
        // Over the whole window; the card 20 px from its edges at most.
        QCOMPARE(detail->geometry(), f.page->window()->rect());
        // Centred in 1440 x 900: (1440 - 980) / 2 = 230 and (900 - 680) / 2 = 110.
        QCOMPARE(detail->cardGeometry(), QRect(230, 110, 980, 680));
        QTest::mouseClick(detail, Qt::LeftButton, {}, detail->cardGeometry().center());
        QVERIFY(detail && detail->isVisible());
        // x = 100 lies left of the card, which begins at 230. The tap on its centre above shows
        // that the card itself does not close the window.
        QTest::mouseClick(detail, Qt::LeftButton, {}, QPoint(100, 450));   // beside the card
        QTRY_VERIFY(!detail);
        // The scripted stream never ends by itself, so the send is stopped here and does not run
        // on into the next test.
        f.state()._interruptSending();
    }

    // The server names the new session in its first event: the page goes on
    // showing the same conversation, the bubbles built stay, and no change
    // shows it without its messages meanwhile.
    void renamedSessionKeepsItsBubbles()
    {
        platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/api/chat/stream"),
                          Json{{"chunks", Json::array({json::toStd(sse("thinking", Json{{"content", "看看"},
                                                                                        {"session_id", "srv-9"}})),
                                                       json::toStd(sse("text_delta", Json{{"delta", "好的"}}))})},
                               {"content_type", "text/event-stream"},
                               {"stall", true}});
        PageFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
        f.state().setComposerText(QStringLiteral("扫描一下"));
        runDetached(f.state()._send(), QStringLiteral("test.send"));
        // Checked with no waiting: the question is shown, under a local id that starts with "m_",
        // before any answer can arrive.
        QCOMPARE(f.page->bubbles().size(), 1);
        QPointer<MessageBubble> asked = f.page->bubbles().first();
        const QString local = f.state().activeSessionId().value_or(QString());
        QVERIFY(local.startsWith(QStringLiteral("m_")));
        QList<int> shownRows;
        // Connected after the page was built, so it runs after the connections the page made then
        // and reads the row count the page has just drawn. An empty moment between old and new id
        // would be recorded as 0.
        connect(&f.state(), &ChatPageState::changed, f.page.get(),
                [&] { shownRows.push_back(f.page->messageList()->rowCount()); });
        QTRY_COMPARE_WITH_TIMEOUT(f.state().activeSessionId(), std::optional<QString>(QStringLiteral("srv-9")), 20000);
        // The reveal runs on the fixture's manual timers: one step of it.
        f.timers.advanceMs(ChatPageState::kTypewriterTickMs);
        QTRY_VERIFY(f.page->bubbles().size() == 2 && !f.page->bubbles().last()->shownText().isEmpty());
        QVERIFY(asked);
        QCOMPARE(f.page->bubbles().first(), asked.data());
        QVERIFY(!shownRows.isEmpty());
        for (const int rows : std::as_const(shownRows))
            QVERIFY2(rows >= 1, qPrintable(QString::number(rows)));
        // The session was renamed, not joined by a second one, and the picker and the side list
        // both carry the new id.
        QCOMPARE(f.state().sessions().size(), 1);
        QCOMPARE(f.page->sessionPicker()->currentData().toString(), QStringLiteral("srv-9"));
        QCOMPARE(f.page->managerPanel()->activeEntryId(), QStringLiteral("srv-9"));
        f.state()._interruptSending();
    }

    // The detail window shows the run's whole log and output after any
    // number of lines: a long log opens with its first lines and is whole
    // once filled in, the same text as a short one set at once.
    void detailShowsTheWholeLog_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("output");
        QTest::newRow("three lines") << 3 << QString();
        QTest::newRow("5000 lines of 100 characters") << 5000 << QString();
        QTest::newRow("5000 lines and an output") << 5000 << QStringLiteral("exit 0");
    }
    void detailShowsTheWholeLog()
    {
        QFETCH(int, lines);
        QFETCH(QString, output);
        ChatSendReducer reducer;
        QList<LiveToolRun> runs;
        QStringList expected;
        for (int i = 0; i < lines; ++i) {
            expected.push_back(QStringLiteral("line %1 ").arg(i).leftJustified(100, u'x'));
            // The run is built from events, as a stream would build it, so the log's joining is
            // tested too: each event is one line of 100 characters, and all of them go to the one
            // run still open for this command.
            reducer.apply(Json{{"event", "tool_log"}, {"command", "tail"}, {"output", json::toStd(expected.last())}},
                          runs);
        }
        reducer.apply(Json{{"event", "tool_end"}, {"command", "tail"}, {"output", json::toStd(output)}, {"success", true}},
                      runs);
        QCOMPARE(runs.size(), 1);
        // The output follows the log after a blank line, and an empty output adds nothing, not
        // even the separator.
        const QString whole = expected.join(u'\n') + (output.isEmpty() ? QString() : QStringLiteral("\n\n") + output);

        QWidget window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<ToolRunDetailDialog> detail = new ToolRunDetailDialog(runs.first(), &window);
        detail->open();
        // bodyText() is complete from the start, whatever part of it the editor has been given so
        // far.
        QCOMPARE(detail->bodyText(), whole);
        // At once: whole lines from the start.
        const QString first = detail->shownBodyText();
        QVERIFY(!first.isEmpty());
        QVERIFY(whole.startsWith(first));
        // Either all of it is shown, or the next character is a line break, which means that no
        // line is cut. The size is compared first, so at() is not called past the end.
        QVERIFY(first.size() == whole.size() || whole.at(first.size()) == u'\n');
        QTRY_VERIFY_WITH_TIMEOUT(detail->filled(), 20000);
        QCOMPARE(detail->shownBodyText(), whole);
        auto *body = detail->findChild<QPlainTextEdit *>(QStringLiteral("toolRunBody"));
        QVERIFY(body);
        // One paragraph for each line; an output adds two, the blank one and its own, so 5,000
        // lines become 5,002.
        QCOMPARE(body->document()->blockCount(), lines + (output.isEmpty() ? 0 : 2));
        // Filling in the rest must not carry the reader away from the first line.
        QCOMPARE(body->verticalScrollBar()->value(), 0);
        detail->dismiss();
    }

    void endToEndInShell()
    {
        // Both saves are waited for because the shell is created right after them: the page to
        // open at launch has to be stored by then.
        zl::test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-chat"), QStringLiteral("demo")}));
        zl::test::waitFor(AppConfigStore().save(AppConfig{.defaultLaunchPage = QStringLiteral("chat")}));
        // Slows the reply down, so that the checks below can catch it half written.
        platform().setState(Json{{"chat_delay_ms", 60}});
        QString sessionId;
        {
            // The inner block is the first run of the program: its end destroys the shell, and
            // only then does a second one start on the same data directory.
            MainShell shell({.auth = AuthState{QStringLiteral("tok-chat"), QStringLiteral("demo")}});
            shell.resize(1440, 900);
            shell.show();
            QVERIFY(QTest::qWaitForWindowExposed(&shell));
            ChatPage *chat = shell.chatPage();
            QTRY_COMPARE_WITH_TIMEOUT(chat->managerPanel()->healthSummary(), QStringLiteral("Python: ok  |  TS: ok"), 20000);
            QTRY_VERIFY(!chat->state().models().isEmpty());
            QTRY_VERIFY(!chat->state().sessions().isEmpty());
            // A new conversation, so that the question does not join one of the sessions just
            // loaded and the list of bubbles starts empty.
            chat->state()._createNewChat();
            chat->composer()->setFocus();
            chat->composer()->insertPlainText(QStringLiteral("你好"));
            QTest::keyClick(chat->composer(), Qt::Key_Return);
            QVERIFY(chat->state().sending());
            // The field is emptied at the start of the send, not once the reply is there.
            QCOMPARE(chat->draft(), QString());

            // Mid-stream the reply grows tick by tick, and the live panel follows.
            QTRY_VERIFY_WITH_TIMEOUT(chat->bubbles().size() == 2 && chat->bubbles().last()->shownText().size() > 4, 20000);
            // A reply that grows keeps what it already showed: the longer text must begin with the
            // earlier one.
            const QString before = chat->bubbles().last()->shownText();
            QTRY_VERIFY(chat->bubbles().last()->shownText().size() > before.size());
            QVERIFY(chat->bubbles().last()->shownText().startsWith(before));
            QVERIFY(chat->livePanel()->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(chat->livePanel()->chipTexts().contains(QStringLiteral("展开全部 (3)")), 20000);
            // Two commands and the toggle for all three.
            QCOMPARE(chat->livePanel()->chipTexts().size(), 3);
            QTRY_VERIFY_WITH_TIMEOUT(!chat->state().sending(), 30000);

            // After the stream the conversation carries the server's id, which starts with "s-"
            // and no longer with the local "m_".
            sessionId = *chat->state().activeSessionId();
            QVERIFY(sessionId.startsWith(QStringLiteral("s-")));
            const ChatMessage reply = chat->state()._activeSession().messages.last();
            // The stored text keeps the tool list and the provider part, both of which the bubble
            // cuts off; the export and the cache work on a message, not on what is drawn.
            QCOMPARE(reply.text, QStringLiteral("收到：你好。我们先确认目标范围，再逐步验证每个假设。\n\n---\n[tools]\n"
                                                "- nmap -sV 10.0.0.5\n- nmap -sV 10.0.0.5 -> 22/tcp open ssh -> OpenSSH 8.9\n"
                                                "- cat /root/flag.txt\n- cat /root/flag.txt -> Permission denied\n"
                                                "- ls -la /var/www\n- ls -la /var/www -> index.php\nconfig.php\nuploads/"
                                                "\n\n---\n[provider]\nzelto-ai"));
            QCOMPARE(reply.toolRuns.size(), 3);
            QCOMPARE(chat->bubbles().last()->shownText(), QStringLiteral("收到：你好。我们先确认目标范围，再逐步验证每个假设。"));
            QCOMPARE(chat->managerPanel()->activeEntryId(), sessionId);
            // Lets the list fetch after the send finish before the block closes and takes the
            // shell with it.
            QTRY_VERIFY(!chat->state().loadingSessions());
        }
        // A restart shows the cached conversation before the list arrives.
        platform().script(QStringLiteral("second"), QStringLiteral("GET"), QStringLiteral("/api/sessions"),
                          Json{{"delay_ms", 3000}, {"body", Json{{"sessions", Json::array()}}}});
        MainShell again({.auth = AuthState{QStringLiteral("tok-chat"), QStringLiteral("demo")}});
        again.resize(1440, 900);
        again.show();
        // The limit of 2.5 s is shorter than the server's 3 s, and the list is still loading on
        // the next line: together they show that the cache was first.
        QTRY_VERIFY_WITH_TIMEOUT(!again.chatPage()->state().sessions().isEmpty(), 2500);
        QVERIFY(again.chatPage()->state().loadingSessions());
        QVERIFY(again.chatPage()->managerPanel()->entryTitles().contains(QStringLiteral("你好")));
        QCOMPARE(again.chatPage()->state().sessions().first().id, sessionId);
    }

private:
    // Held as a pointer so that init() and cleanup() can replace the directory for each test, not
    // once for the whole class.
    std::unique_ptr<ScopedDataDir> m_dir;
};

// The class with Q_OBJECT is defined in a source file, so the code that moc generates for it has
// to be included at the end, after the definition.
ZLDK_TEST_MAIN(TestChatPage)
#include "test_chat_page.moc"
