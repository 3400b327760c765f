// Outside text that looks like markup, on the pages that show it: no label
// reads it as rich text, every tooltip, title and button shows it as it is,
// and hovering over it shows it as text (rich text would load the image it
// names).
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/chat/chat_manager_panel.h"
#include "pages/chat/chat_page.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/model_picker_popup.h"
#include "pages/community/blog/blog_detail_page.h"
#include "pages/community/forum/forum_detail_page.h"
#include "pages/community/home/home_page_navigator.h"
#include "pages/question_bank/question_bank_resource_preview.h"
#include "pages/social/direct_chat_page.h"
#include "pages/social/group_chat_page.h"
#include "pages/social/social_lazy_list.h"
#include "platform/detached_task.h"
#include "services/chat/chat_page_state.h"
#include "services/community/blog_detail_page_state.h"
#include "services/community/forum_detail_page_state.h"
#include "services/social/direct_chat_page_state.h"
#include "services/social/group_chat_page_state.h"
#include "services/core/manual_time_source.h"
#include "shell/search_hit_row.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/plain_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

const QString kToken = QStringLiteral("tok-demo");

// Text as a QLabel of that format draws it: rich text is parsed as HTML, and
// an image in it stands as U+FFFC.
QString shownText(const QString &text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A button's text without its mnemonic marks, as drawn.
QString shownButtonText(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// No widget under `root` reads markup in its text: labels that guess rich
// text, tooltips that parse to something else, buttons with a lone "&".
void expectNothingReadAsMarkup(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        const QByteArray where = w->metaObject()->className() + QByteArray(" ") + w->objectName().toUtf8();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const bool rich = label->textFormat() == Qt::RichText
                    || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            QVERIFY2(!rich, where + " reads its text as rich text: " + label->text().toUtf8());
        }
        const QString tip = w->toolTip();
        if (!tip.isEmpty()) {
            QVERIFY2(!tip.contains(u"<img"), where + " tooltip: " + tip.toUtf8());
            QVERIFY2(!shownText(tip, Qt::AutoText).contains(QChar::ObjectReplacementCharacter),
                     where + " tooltip: " + tip.toUtf8());
        }
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            const QString text = button->text();
            QVERIFY2(!QString(text).remove(QStringLiteral("&&")).contains(u'&'),
                     where + " button text: " + text.toUtf8());
        }
    }
}

// Hovers `widget` and gives the text the tooltip shows.
QString hoverToolTip(QWidget *widget)
{
    QToolTip::hideText();
    const QPoint at = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    QLabel *tip = nullptr;
    const bool shownUp = QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"qtooltip_label" && w->isVisible())
                tip = qobject_cast<QLabel *>(w);
        return tip != nullptr;
    });
    const QString shown = shownUp ? shownText(tip->text(), tip->textFormat()) : QStringLiteral("(no tooltip)");
    QToolTip::hideText();
    return shown;
}

QDialog *visibleDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestOutsideText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FakePlatform::instance(); }
    void init()
    {
        FakePlatform::instance().reset();
        m_data = std::make_unique<ScopedDataDir>();
    }
    void cleanup()
    {
        QToolTip::hideText();
        QTest::qWait(20);
        m_data.reset();
    }

    // The helper's forms show the text exactly.
    void helperShowsTextExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("image") << QStringLiteral("a.png<img src=\"file:///dev/zero\">");
        QTest::newRow("entity") << QStringLiteral("a &lt; b &amp; c");
        QTest::newRow("lines and blanks") << QStringLiteral("ls  -la\n  <b>x</b>\tend");
        QTest::newRow("modified mark") << QStringLiteral("[*] title [*][*]");
        QTest::newRow("mnemonics") << QStringLiteral("R&D && more&");
        QTest::newRow("long line") << QStringLiteral("cat <<EOF > x; ") + QString(200, u'a') + QStringLiteral(" \"<b>\"\nEOF");
    }
    void helperShowsTextExactly()
    {
        QFETCH(QString, text);
        QCOMPARE(shownText(PlainText::toolTip(text), Qt::AutoText), text);
        QCOMPARE(shownButtonText(PlainText::buttonText(text)), text);
        QWidget window;
        PlainText::setWindowTitle(&window, text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowHandle()->title(), text);
        QCOMPARE(PlainText::toolTip(QString()), QString());
    }

    // bob's file named with markup in a direct chat: its button and tooltip
    // show the name, and hovering over it shows the name as text.
    void directChatAttachment()
    {
        Json message = {{"from_username", "bob"},
                        {"content", json::toStd(m_markup)},
                        {"attachment_url", "https://example.invalid/files/1"},
                        {"attachment_name", json::toStd(m_markup)},
                        {"attachment_mime", "application/octet-stream"}};
        FakePlatform::instance().script("api", "GET", "/api/social/dm/u-bob/messages",
                                        {{"body", {{"items", Json::array({message})}}}});
        auto *state = new DirectChatPageState(kToken, "u-bob", "bob", "alice");
        DirectChatPage page(state);
        page.resize(1440, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!state->loading());
        QTRY_COMPARE(page.messageList()->builtCount(), 1);
        QPushButton *attachment = page.findChild<QPushButton *>(QStringLiteral("socialAttachmentButton"));
        QVERIFY(attachment);
        expectNothingReadAsMarkup(&page);
        QCOMPARE(shownButtonText(attachment->text()), m_markup);
        QCOMPARE(hoverToolTip(attachment), m_markup);
    }

    // A group's sender names and texts from the other members.
    void groupChatSender()
    {
        ManualTimeSource timers;
        Json message = {{"from_username", json::toStd(m_markup)}, {"content", json::toStd(m_markup)}};
        FakePlatform::instance().script("api", "GET", "/api/social/groups/grp-x/messages",
                                        {{"body", {{"items", Json::array({message})}}}});
        auto *state = new GroupChatPageState(kToken, "grp-x", m_markup, "alice", &timers);
        GroupChatPage page(state);
        page.resize(1440, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!state->loading());
        QTRY_COMPARE(page.messageList()->builtCount(), 1);
        expectNothingReadAsMarkup(&page);
    }

    // The AI's command in a bubble's tool block.
    void chatBubbleToolCommand()
    {
        ChatMessage message{Role::assistant, m_markup, QString(), {}};
        message.toolRuns.push_back(LiveToolRun{m_markup, QStringLiteral("done"), m_markup, QString(), true});
        MessageBubble bubble(message);
        bubble.resize(600, 800);
        bubble.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bubble));
        expectNothingReadAsMarkup(&bubble);
        QLabel *command = bubble.findChild<QLabel *>(QStringLiteral("toolCommand"));
        QVERIFY(command);
        QCOMPARE(hoverToolTip(command), m_markup);
    }

    // A model named by the server: the manager panel's button and the picker.
    void modelName()
    {
        ManualTimeSource timers;
        ChatPage page(std::make_unique<ChatPageState>(timers));
        page.resize(1440, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ChatPageState &state = page.state();
        const ModelInfo model{m_markup, QStringLiteral("p"), m_markup};
        state.applyModelCatalogue(
                {{"providers", Json::array({{{"id", "p"}, {"name", json::toStd(m_markup)},
                                             {"models", Json::array({json::toStd(m_markup)})}}})}});
        QCOMPARE(state.selectedModelLabel(), model.label());
        emit state.changed();
        auto *button = page.managerPanel()->findChild<QPushButton *>(QStringLiteral("modelButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        expectNothingReadAsMarkup(&page);
        QCOMPARE(hoverToolTip(button), model.label());

        QWidget overlay;
        overlay.resize(1440, 900);
        overlay.show();
        auto *popup = new ModelPickerPopup({model}, QRect(100, 600, 280, 40), &overlay);
        expectNothingReadAsMarkup(popup);
    }

    // Titles of a blog post and a forum thread, as the opener hands them over.
    // A result row is made once and then given later answers in place.
    void searchHitRow()
    {
        SearchHit hit;
        hit.kind = SearchKind::article;
        hit.title = QStringLiteral("first");
        hit.subtitle = QStringLiteral("first");
        SearchHitRow row(hit, 48);
        row.resize(400, 48);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        hit.kind = SearchKind::question;
        hit.title = m_markup;
        hit.subtitle = m_markup + QStringLiteral(" 2");
        row.setHit(hit);
        QStringList shown;
        for (const ElidedLabel *label : row.findChildren<ElidedLabel *>())
            shown << label->text();
        QCOMPARE(shown, (QStringList{m_markup, m_markup + QStringLiteral(" 2")}));
        expectNothingReadAsMarkup(&row);
    }

    void blogAndForumTitles()
    {
        ZeltoArticle article;
        article.id = QStringLiteral("post-missing");
        article.title = m_markup;
        article.excerpt = m_markup;
        article.author = m_markup;
        article.link = m_markup;
        BlogDetailPage blog(article, false, true);
        blog.resize(1440, 900);
        blog.show();
        QTRY_VERIFY(!blog.state()->busy());
        expectNothingReadAsMarkup(&blog);

        ForumThreadRequest request;
        request.thread.id = QStringLiteral("thread-missing");
        request.thread.title = m_markup;
        request.thread.authorName = m_markup;
        request.thread.tags = {m_markup};
        request.allowLocalFallback = false;
        ForumDetailPage forum(std::move(request));
        forum.resize(1440, 900);
        forum.show();
        QTRY_VERIFY(!forum.state()->loadingReplies() && !forum.state()->loadingAttachments()
                    && !forum.state()->refreshingThread());
        expectNothingReadAsMarkup(&forum);
    }

    // Window titles from the platform: a resource's and a project update's.
    void dialogTitles()
    {
        ZeltoResource resource;
        resource.title = m_markup;
        resource.summary = m_markup;
        resource.url = QStringLiteral("https://example.invalid/r");
        QuestionBankResourcePreview preview(resource);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.windowHandle()->title(), m_markup);
        expectNothingReadAsMarkup(&preview);

        QWidget host;
        host.resize(1440, 900);
        host.show();
        HomePageNavigator navigator(&host);
        ZeltoProjectUpdate project;
        project.title = m_markup;
        project.summary = m_markup;
        project.tags = {m_markup};
        runDetached(navigator.showProjectDetail(project), QStringLiteral("test.project"));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = visibleDialog(QStringLiteral("projectDialog"))));
        QCOMPARE(dialog->windowHandle()->title(), m_markup);
        expectNothingReadAsMarkup(dialog);
        dialog->reject();
        QTRY_VERIFY(!visibleDialog(QStringLiteral("projectDialog")));
    }

private:
    // Markup as a file name, a command or a model name can carry it: an
    // image (a local path is where the harm lies; a relative one loads
    // nothing here), a shortcut mark, the modified mark and an entity.
    const QString m_markup = QStringLiteral("report.png<img src=\"probe.png\"> & [*] <b>x</b> &lt;");
    std::unique_ptr<ScopedDataDir> m_data;
};

ZLDK_TEST_MAIN(TestOutsideText)
#include "test_outside_text.moc"
