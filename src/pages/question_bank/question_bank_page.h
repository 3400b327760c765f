#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/content/zelto_resource.h"
#include "pages/question_bank/question_bank_page_options.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace zl {

class DelayedLoading;
class QuestionBankAssetsBody;
class QuestionBankBankBody;
class QuestionBankController;
class QuestionBankSwitcher;
class QuestionBankTabs;
class SnackBar;

// The question bank tab: loading, error or the loaded bank with header, tab
// bar, the selected tab's body and footer. It owns one controller for its
// lifetime and only draws its state and forwards the user's actions.
class QuestionBankPage : public QWidget {
    Q_OBJECT
public:
    explicit QuestionBankPage(QuestionBankPageOptions options, QWidget *parent = nullptr);
    ~QuestionBankPage() override;

    // The shell built the page again with new values.
    void setOptions(QuestionBankPageOptions options);
    const QuestionBankPageOptions &options() const { return m_options; }

    QuestionBankController *controller() const { return m_controller; }
    bool isMobileLayout() const { return m_mobile; }
    int bottomInset() const;
    // The scrolling list of the selected body, for the shell's scroll
    // controls; none while the bank is not shown.
    QScrollArea *currentScrollView() const;
    // Which of "error", "bank" and "empty" is shown under the loading overlay.
    QString contentState() const;
    DelayedLoading *loadingView() const { return m_loading; }
    QuestionBankTabs *tabs() const;
    QuestionBankBankBody *bankBody() const;
    QuestionBankAssetsBody *assetsBody() const;
    SnackBar *snackBar() const { return m_snackBar; }

    // A question card's "查看题目": opens the question sheet.
    void openQuestionSheet(const ZeltoQuestion &question);
    // A resource card's "资源预览".
    void openResourcePreview(const ZeltoResource &resource);

    static QString tabTitle(const QString &tab);
    static QString tabDescription(const QString &tab);

signals:
    void scrollViewChanged(QScrollArea *view);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void updateLayout();
    QWidget *buildContent(const QString &state);
    QWidget *buildBank();
    QWidget *buildBody(const QString &tab);
    QWidget *buildAlignedLoading();
    void refreshBody();
    void applySeed();
    int windowWidth() const;

    QuestionBankPageOptions m_options;
    QuestionBankController *m_controller = nullptr;
    DelayedLoading *m_loading = nullptr;
    QuestionBankSwitcher *m_content = nullptr;
    QWidget *m_bottomSpace = nullptr;
    SnackBar *m_snackBar = nullptr;
    QWidget *m_loadingBox = nullptr;
    QPointer<QuestionBankTabs> m_tabs;
    QPointer<QuestionBankSwitcher> m_body;
    QPointer<QScrollArea> m_scrollView;
    bool m_mobile = false;
    bool m_bodyMobile = false;
};

} // namespace zl
