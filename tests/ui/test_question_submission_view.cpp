#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/pub/zelto_pub_api.h"
#include "pages/community/home/home_page.h"
#include "pages/question_bank/question_bank_confirm_dialog.h"
#include "pages/question_bank/question_bank_page.h"
#include "pages/question_bank/question_sheet.h"
#include "pages/question_bank/question_submission_fields.h"
#include "pages/question_bank/question_submission_form.h"
#include "pages/question_bank/question_submission_hooks.h"
#include "pages/question_bank/question_submit_dialog.h"
#include "pages/question_bank/question_wp_history_sheet.h"
#include "pages/workspace/workspace_review_panel.h"
#include "services/community/my_home_page_state.h"
#include "services/core/auth_store.h"
#include "services/question_bank/question_runtime_session_cache.h"
#include "services/question_bank/question_sheet_controller.h"
#include "services/question_bank/question_wp_history_state.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/markdown_view.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

const QString kToken = QStringLiteral("tok-submit-view");
const QString kSubmitPath = QStringLiteral("/api/question-runtime/submit");
const QString kSubmissionsPath = QStringLiteral("/api/question-runtime/submissions");

ZeltoQuestion web01()
{
    ZeltoQuestion q;
    q.id = QStringLiteral("web-01");
    q.title = QStringLiteral("登录绕过：万能密码");
    q.track = QStringLiteral("Web");
    q.difficulty = QStringLiteral("easy");
    q.status = QStringLiteral("open");
    q.points = 100;
    q.flagFormat = QStringLiteral("flag{...}");
    return q;
}

QStringList labelTexts(QWidget *root)
{
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    // Titles of lists draw through the eliding label.
    for (ElidedLabel *l : root->findChildren<ElidedLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

template <typename T>
T *newest(QWidget *window)
{
    const auto all = window->findChildren<T *>();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (!(*it)->isClosed())
            return *it;
    return nullptr;
}

} // namespace

class TestQuestionSubmissionView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FakePlatform::instance(); }
    void init();
    void cleanup();

    void markdownViewIsInert();
    void blankFlagDisablesBothSubmits();
    void dialogHandsBackTrimmedDraft();
    void historyRowsAndFillBack();
    void formAnswerAfterSheetClosed();
    void reviewPanel();
    void endToEnd();

private:
    QuestionSheet *openSheetWithSession();

    std::unique_ptr<ScopedDataDir> m_data;
    std::unique_ptr<QWidget> m_window;
    QuestionBankPage *m_page = nullptr;
};

void TestQuestionSubmissionView::init()
{
    FakePlatform::instance().reset();
    QuestionRuntimeSessionCache::shared().clear();
    m_data = std::make_unique<ScopedDataDir>();
    test::waitFor(AuthStore().save(AuthState{kToken, QStringLiteral("demo")}));
    QuestionSubmissionHooks::install();
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 860);
    QuestionBankPageOptions options;
    options.autoPublishPublicWriteup = true;
    auto snapshot = std::make_shared<QuestionBankPreloadSnapshot>();
    snapshot->questions = {web01()};
    options.preload = snapshot;
    m_page = new QuestionBankPage(options, m_window.get());
    m_page->resize(m_window->size());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestQuestionSubmissionView::cleanup()
{
    QuestionSheet::setHooks({});
    m_window.reset();
    m_page = nullptr;
    QuestionRuntimeSessionCache::shared().clear();
    QTest::qWait(300);
}

QuestionSheet *TestQuestionSubmissionView::openSheetWithSession()
{
    m_page->openQuestionSheet(web01());
    auto *sheet = m_window->findChild<QuestionSheet *>();
    if (!sheet)
        return nullptr;
    // Wait for the look-up, then open the environment.
    QTest::qWaitFor([&] { return !sheet->controller()->syncing(); }, 10000);
    QTest::qWait(50);
    sheet->findChild<QPushButton *>(QStringLiteral("qsOpen"))->click();
    QTest::qWaitFor([&] { return sheet->controller()->sessionLive(); }, 10000);
    return sheet;
}

void TestQuestionSubmissionView::markdownViewIsInert()
{
    MarkdownView view;
    view.setMarkdownText(QStringLiteral("# T\n\n<img src=file:///etc/passwd>\n\n![x](file:///etc/passwd) "
                                        "![q](qrc:/assets/api/questions.json) [link](https://x.example)"));
    view.show();
    QVERIFY(view.toPlainText().contains(QStringLiteral("<img src=file:///etc/passwd>")));
    QVERIFY(!view.document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd"))).isValid());
    QVERIFY(!view.document()
                 ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("qrc:/assets/api/questions.json")))
                 .isValid());
    QVERIFY(!(view.textInteractionFlags() & Qt::LinksAccessibleByMouse));
    QVERIFY(view.isReadOnly());
    // A megabyte of text and an emoji render without trouble.
    QString big;
    while (big.size() < (1 << 20))
        big += QStringLiteral("line of a long write-up with `code` and **bold**\n");
    view.setMarkdownText(big + QStringLiteral("😀"));
    QCOMPARE(view.markdownText().size(), big.size() + 2);
    // So long a text comes in on later turns.
    QTRY_VERIFY(view.toPlainText().endsWith(QStringLiteral("（预览仅显示前 40000 个字符）")));
}

void TestQuestionSubmissionView::blankFlagDisablesBothSubmits()
{
    QuestionSheet *sheet = openSheetWithSession();
    QVERIFY(sheet);
    auto *form = sheet->findChild<QuestionSubmissionForm *>();
    QVERIFY(form && form->isVisible());
    form->fields()->wpField()->setPlainText(QStringLiteral("some wp"));
    form->fields()->flagField()->setText(QStringLiteral("   "));
    QVERIFY(!form->submitButton()->isEnabled());
    form->fields()->flagField()->setText(QStringLiteral(" flag{x} "));
    QVERIFY(form->submitButton()->isEnabled());
    QCOMPARE(sheet->controller()->flagText(), QStringLiteral(" flag{x} "));
    // The preview renders the trimmed WP.
    form->fields()->previewToggle()->click();
    QVERIFY(form->fields()->preview()->isVisible());
    QCOMPARE(form->fields()->previewToggle()->text(), QStringLiteral("关闭预览"));
    QCOMPARE(form->fields()->preview()->markdownText(), QStringLiteral("some wp"));

    sheet->findChild<QPushButton *>(QStringLiteral("qsSubmit"))->click();
    auto *dialog = newest<QuestionSubmitDialog>(m_window.get());
    QVERIFY(dialog);
    dialog->fields()->wpField()->setPlainText(QStringLiteral("wp"));
    dialog->fields()->flagField()->setText(QStringLiteral("\u3000"));
    QVERIFY(!dialog->submitButton()->isEnabled());
    dialog->cancelButton()->click();
    QVERIFY(dialog->isClosed());
}

void TestQuestionSubmissionView::dialogHandsBackTrimmedDraft()
{
    auto *dialog = QuestionSubmissionHooks::openSubmitDialog(m_page, web01());
    const QPointer<QuestionSubmitDialog> guard(dialog);
    QVERIFY(labelTexts(dialog).contains(QStringLiteral("提交 WP / Flag · web-01")));
    QVERIFY(labelTexts(dialog).contains(QStringLiteral("将自动在题目容器 /tmp 目录尝试读取 flag 并比对。")));
    QCOMPARE(dialog->panel()->width(), QuestionSubmitDialog::kWidth);
    QSignalSpy submitted(dialog, &QuestionSubmitDialog::submitted);
    dialog->fields()->flagField()->setText(QStringLiteral(" flag{web-01-demo} "));
    dialog->fields()->wpField()->setPlainText(QStringLiteral("\n## WP\n"));
    dialog->fields()->previewToggle()->click();
    QCOMPARE(dialog->fields()->preview()->markdownText(), QStringLiteral("## WP"));
    dialog->submitButton()->click();
    QVERIFY(dialog->isClosed());
    QCOMPARE(submitted.size(), 1);
    const auto draft = submitted[0][0].value<QuestionSubmissionDraft>();
    QCOMPARE(draft.flag, QStringLiteral("flag{web-01-demo}"));
    QCOMPARE(draft.wpMarkdown, QStringLiteral("## WP"));
    // No sheet is shown: the answer and the publication go to the page.
    QTRY_COMPARE_WITH_TIMEOUT(m_page->snackBar()->text(), QStringLiteral("已自动公开发布到博客 WriteUp 区"), 15000);
    // Its fields go 450 ms after it closed.
    QTRY_VERIFY(!guard);
}

void TestQuestionSubmissionView::historyRowsAndFillBack()
{
    QuestionSheet *sheet = openSheetWithSession();
    QVERIFY(sheet);
    FakePlatform::instance().script(
        "api", "GET", kSubmissionsPath,
        Json{{"body",
              {{"items", Json::array({{{"id", "s-1"}, {"flag", "flag{a}"}, {"wp_markdown", "# 正确的 WP"},
                                       {"validation_state", "correct"}, {"created_at", "yesterday"}},
                                      {{"id", "s-2"}, {"flag", "flag{b}"}, {"wp_markdown", "错误的 WP"},
                                       {"validation_state", "incorrect"}, {"created_at", "2024-05-01 08:00:00"}}})}}}});
    sheet->findChild<QPushButton *>(QStringLiteral("qsHistory"))->click();
    auto *history = newest<QuestionWpHistorySheet>(m_window.get());
    QVERIFY(history);
    QTRY_COMPARE(history->findChildren<QFrame *>(QStringLiteral("wpHistoryRow")).size(), 2);
    const auto chips = history->findChildren<QLabel *>(QStringLiteral("wpHistoryState"));
    QCOMPARE(chips[0]->text(), QStringLiteral("正确"));
    QVERIFY(chips[0]->styleSheet().contains(StyleHelper::css(QColor(0xFF12A463u))));
    QCOMPARE(chips[1]->text(), QStringLiteral("错误"));
    QVERIFY(chips[1]->styleSheet().contains(StyleHelper::css(QColor(0xFFEA2E49u))));
    QCOMPARE(history->findChildren<QLabel *>(QStringLiteral("wpHistoryTime"))[1]->text(),
             QStringLiteral("2024-05-01 08:00:00"));
    QCOMPARE(history->findChildren<QLabel *>(QStringLiteral("wpHistoryExcerpt"))[0]->text(), QStringLiteral("正确的 WP"));
    QCOMPARE(history->panel()->height(), qBound(360, int(m_window->height() * 0.78), 720));

    history->findChildren<QPushButton *>(QStringLiteral("wpHistoryCopyFlag"))[1]->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("flag{b}"));
    QCOMPARE(history->snackBar()->text(), QStringLiteral("Flag 已复制到剪贴板"));

    // Delete after "删除": the row goes (the scripted list stays, the platform answers 404).
    history->findChildren<QToolButton *>(QStringLiteral("wpHistoryDelete"))[1]->click();
    auto *confirm = newest<QuestionBankConfirmDialog>(m_window.get());
    QVERIFY(confirm);
    QVERIFY(labelTexts(confirm).contains(QStringLiteral("删除记录")));
    confirm->confirmButton()->click();
    QTRY_COMPARE(history->findChildren<QFrame *>(QStringLiteral("wpHistoryRow")).size(), 1);

    QSignalSpy messages(sheet->controller(), &QuestionSheetController::message);
    history->findChild<QPushButton *>(QStringLiteral("wpHistoryFill"))->click();
    QVERIFY(history->isClosed());
    QCOMPARE(sheet->controller()->flagText(), QStringLiteral("flag{a}"));
    auto *form = sheet->findChild<QuestionSubmissionForm *>();
    QCOMPARE(form->fields()->wpField()->toPlainText(), QStringLiteral("# 正确的 WP"));
    QCOMPARE(messages.value(0).value(0).toString(), QStringLiteral("已填入历史 WP / Flag"));
}

void TestQuestionSubmissionView::formAnswerAfterSheetClosed()
{
    QuestionSheet *sheet = openSheetWithSession();
    QVERIFY(sheet);
    FakePlatform::instance().script("api", "POST", kSubmitPath, Json{{"times", 1}, {"delay_ms", 500}});
    // The publication's first step waits, so that the result stays readable.
    FakePlatform::instance().script("api", "GET", QStringLiteral("/v1/blog/topics"), Json{{"times", 1}, {"delay_ms", 1500}});
    auto *form = sheet->findChild<QuestionSubmissionForm *>();
    form->fields()->flagField()->setText(QStringLiteral("flag{web-01-demo}"));
    form->fields()->wpField()->setPlainText(QStringLiteral("WP with flag{web-01-demo}"));
    form->submitButton()->click();
    QCOMPARE(form->submitButton()->text(), QStringLiteral("提交中..."));
    QVERIFY(!form->submitButton()->isEnabled());
    sheet->dismiss();
    QTRY_COMPARE_WITH_TIMEOUT(m_page->snackBar()->text(), QStringLiteral("提交成功：Flag 正确"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->snackBar()->text(), QStringLiteral("已自动公开发布到博客 WriteUp 区"), 15000);
    // The untrimmed texts were sent.
    const auto sent = FakePlatform::instance().requests();
    bool found = false;
    for (const RecordedRequest &r : sent)
        if (r.path == kSubmitPath)
            found = json::string(r.json, "wp_markdown") == QStringLiteral("WP with flag{web-01-demo}");
    QVERIFY(found);
}

void TestQuestionSubmissionView::reviewPanel()
{
    WorkspaceReviewResult result;
    result.score = 130;
    result.basis = QStringLiteral("<b>basis</b>");
    result.summary = QStringLiteral("<i>summary</i>");
    result.remoteUsed = false;
    result.rechecked = true;
    result.rawInitialScore = 92.0;
    result.lines = {{QStringLiteral("wp"), 1, WorkspaceReviewLabel::excellent, QStringLiteral("<a href=x>r</a>")},
                    {QStringLiteral("cmd"), 2, WorkspaceReviewLabel::needLearning, QStringLiteral("r2")}};
    const ColorScheme &scheme = StyleHelper::scheme();
    WorkspaceReviewPanel panel(scheme, result);
    QCOMPARE(panel.scoreLabel()->text(), QStringLiteral("总分 100.0 / 100"));
    QCOMPARE(panel.sourceLabel()->text(), QStringLiteral("来源: local · 已重评 · 初评92.0"));
    QVERIFY(labelTexts(&panel).contains(QStringLiteral("评定依据: <b>basis</b>")));
    QVERIFY(labelTexts(&panel).contains(QStringLiteral("WP 行级评定 (1)")));
    QVERIFY(labelTexts(&panel).contains(QStringLiteral("CMD 行级评定 (1)")));
    for (QLabel *l : panel.findChildren<QLabel *>())
        QCOMPARE(l->textFormat(), Qt::PlainText);
    const QTextBlock wpLine = panel.wpLines()->document()->firstBlock();
    QCOMPARE(wpLine.text(), QStringLiteral("WP#1: 思路极佳 (!) 依据: <a href=x>r</a>"));
    QCOMPARE(wpLine.begin().fragment().charFormat().foreground().color(), QColor(0xFF43A047u));
    const QTextBlock cmdLine = panel.cmdLines()->document()->firstBlock();
    QCOMPARE(cmdLine.text(), QStringLiteral("CMD#2: 我还需学习 (???) 依据: r2"));
    QCOMPARE(cmdLine.begin().fragment().charFormat().foreground().color(), QColor(0xFFF4511Eu));
    QCOMPARE(WorkspaceReviewPanel::_reviewLabelColor(WorkspaceReviewLabel::fair, scheme), scheme.onSurfaceVariant);

    // Thousands of lines stay one bounded widget per group.
    result.lines.clear();
    for (int i = 1; i <= 5000; ++i)
        result.lines.push_back({i % 2 ? QStringLiteral("wp") : QStringLiteral("cmd"), i, WorkspaceReviewLabel::fair,
                                QStringLiteral("r")});
    result.score = 79.0;
    WorkspaceReviewPanel big(scheme, result);
    QCOMPARE(big.wpLines()->document()->blockCount(), 2500);
    QVERIFY(big.wpLines()->height() <= WorkspaceReviewPanel::kMaxGroupHeight);
    QVERIFY(big.scoreLabel()->palette().color(QPalette::WindowText) != QColor(0xFF2E7D32u));
}

void TestQuestionSubmissionView::endToEnd()
{
    QuestionSheet *sheet = openSheetWithSession();
    QVERIFY(sheet);
    QSignalSpy messages(sheet->controller(), &QuestionSheetController::message);
    auto *form = sheet->findChild<QuestionSubmissionForm *>();
    QVERIFY(form->isVisible());
    form->fields()->flagField()->setText(QStringLiteral("flag{web-01-demo}"));
    form->fields()->wpField()->setPlainText(QStringLiteral("## 思路\n用户名填 admin' -- 绕过密码校验。\n- Flag: `flag{web-01-demo}`"));
    form->submitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(messages.size() >= 2, 15000);
    QCOMPARE(messages[0][0].toString(), QStringLiteral("提交成功：Flag 正确"));
    QCOMPARE(messages[1][0].toString(), QStringLiteral("已自动公开发布到博客 WriteUp 区"));
    QVERIFY(!sheet->controller()->submitting());
    QVERIFY(sheet->controller()->sessionLive());

    QString submissionId;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        if (r.path == QStringLiteral("/v1/blog/posts") && r.method == QStringLiteral("POST"))
            submissionId = json::string(r.json, "id");
    QVERIFY(submissionId.startsWith(QStringLiteral("writeup-sub-")));

    // The home page, built anew, lists the post.
    {
        MyHomePage home(MyHomePage::Fields{});
        home.resize(1200, 900);
        home.show();
        QTRY_VERIFY_WITH_TIMEOUT(home.state()->blog().has_value(), 15000);
        QTRY_VERIFY(labelTexts(&home).join(QLatin1Char('\n')).contains(QStringLiteral("[web-01] 登录绕过：万能密码 WriteUp")));
    }
    ZeltoPubApi api(ZeltoPubMode::network);
    api.setToken(kToken);
    const ZeltoArticle post = test::waitFor(api.getBlogPostById(submissionId));
    api.dispose();
    QCOMPARE(post.topicId, QStringLiteral("writeup"));
    QVERIFY(post.contentMd.contains(QStringLiteral("- Flag：已隐藏（已提交）")));
    QVERIFY(!post.contentMd.contains(QStringLiteral("web-01-demo")));
    QVERIFY(!post.excerpt.contains(QStringLiteral("web-01-demo")));

    // "历史WP" lists it as correct; deleting removes it on the platform.
    sheet->findChild<QPushButton *>(QStringLiteral("qsHistory"))->click();
    auto *history = newest<QuestionWpHistorySheet>(m_window.get());
    QTRY_COMPARE_WITH_TIMEOUT(history->findChildren<QFrame *>(QStringLiteral("wpHistoryRow")).size(), 1, 10000);
    QCOMPARE(history->findChild<QLabel *>(QStringLiteral("wpHistoryState"))->text(), QStringLiteral("正确"));
    history->findChild<QToolButton *>(QStringLiteral("wpHistoryDelete"))->click();
    newest<QuestionBankConfirmDialog>(m_window.get())->confirmButton()->click();
    QTRY_VERIFY(history->findChildren<QFrame *>(QStringLiteral("wpHistoryRow")).isEmpty());
    QTRY_VERIFY(history->findChild<QLabel *>(QStringLiteral("wpHistoryEmpty")) == nullptr
                || history->state()->items().isEmpty());
    QCOMPARE(FakePlatform::instance().state()["runtime_submissions"].size(), 0u);
}

ZLDK_TEST_MAIN(TestQuestionSubmissionView)
#include "test_question_submission_view.moc"
