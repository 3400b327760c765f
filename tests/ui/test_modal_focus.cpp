#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/question_bank/question_sheet.h"
#include "platform/clock.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/question_bank/question_runtime_session_cache.h"
#include "services/question_bank/question_sheet_controller.h"
#include "startup/first_launch_auth_gate.h"
#include "startup/launch_splash.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// The window beneath a layer: a chat draft and the bank's search field, the
// two places where typing used to land unseen.
struct Beneath {
    QWidget window;
    QPlainTextEdit *draft = nullptr;
    QLineEdit *search = nullptr;

    Beneath()
    {
        auto *column = new QVBoxLayout(&window);
        draft = new QPlainTextEdit(&window);
        search = new QLineEdit(&window);
        column->addWidget(draft);
        column->addWidget(search);
        window.resize(1280, 800);
    }

    bool untouched() const { return draft->toPlainText().isEmpty() && search->text().isEmpty(); }
};

// Keys as the toolkit routes them: to whatever has the focus in the window.
void press(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window.windowHandle(), key, modifiers);
}

void type(QWidget &window, const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window.windowHandle(), *c);
}

ZeltoQuestion question()
{
    ZeltoQuestion q;
    q.id = QStringLiteral("q-focus");
    q.title = QStringLiteral("焦点");
    q.status = QStringLiteral("open");
    return q;
}

} // namespace

class TestModalFocus : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedDataDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<QuestionRuntimeSessionCache> m_cache;
    std::unique_ptr<QuestionBankController> m_bank;

    // The layer named `kind` over `beneath`, with its first and last control
    // (the splash has none: the layer itself holds the focus).
    struct Layer {
        QPointer<QWidget> widget;
        QPointer<QWidget> first;
        QPointer<QWidget> last;
    };
    Layer makeLayer(const QString &kind, Beneath &beneath)
    {
        if (kind == QLatin1String("gate")) {
            auto *gate = new FirstLaunchAuthGate(std::nullopt, &beneath.window);
            gate->setGeometry(beneath.window.rect());
            gate->show();
            return {gate, gate->usernameField(), gate->laterButton()};
        }
        if (kind == QLatin1String("splash")) {
            auto *splash = new LaunchSplash(&beneath.window);
            splash->setGeometry(beneath.window.rect());
            splash->show();
            return {splash, splash, splash};
        }
        auto snapshot = std::make_shared<QuestionBankPreloadSnapshot>();
        snapshot->questions = {question()};
        m_bank = std::make_unique<QuestionBankController>(false, snapshot);
        test::waitFor(m_bank->reload());
        auto *controller = new QuestionSheetController(question(), m_bank.get(), *m_cache, *m_clock);
        auto *sheet = new QuestionSheet(&beneath.window, controller);
        auto *done = sheet->findChild<QPushButton *>(QStringLiteral("qsDone"));
        return {sheet, nullptr, done};
    }

private slots:
    void initTestCase()
    {
        FakePlatform::instance();
    }

    void init()
    {
        FakePlatform::instance().reset();
        m_dir = std::make_unique<ScopedDataDir>();
        m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
        m_cache = std::make_unique<QuestionRuntimeSessionCache>(*m_clock);
    }

    void cleanup()
    {
        m_bank.reset();
        m_cache.reset();
    }

    void layerHoldsTheKeyboard_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("first-launch gate") << QStringLiteral("gate");
        QTest::newRow("launch splash") << QStringLiteral("splash");
        QTest::newRow("question sheet") << QStringLiteral("sheet");
    }

    void layerHoldsTheKeyboard()
    {
        QFETCH(QString, kind);
        Beneath beneath;
        beneath.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&beneath.window));
        beneath.draft->setFocus();
        QCOMPARE(QApplication::focusWidget(), beneath.draft);

        const Layer layer = makeLayer(kind, beneath);
        QVERIFY(layer.widget && layer.last);
        QVERIFY(layer.last->isVisible() && layer.last->isEnabled());
        auto inside = [&] {
            QWidget *focused = QApplication::focusWidget();
            return focused && (focused == layer.widget || layer.widget->isAncestorOf(focused));
        };
        // Opening over the draft takes the keyboard from it.
        QVERIFY(inside());

        // Tab from the last control goes round to the first, not to the draft.
        layer.last->setFocus(Qt::TabFocusReason);
        press(beneath.window, Qt::Key_Tab);
        QVERIFY2(inside(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                  : QStringLiteral("no focus")));
        if (layer.first)
            QCOMPARE(QApplication::focusWidget(), layer.first.data());
        // And Backtab goes back round to the last.
        press(beneath.window, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), layer.last.data());

        type(beneath.window, "typed");
        QVERIFY(beneath.untouched());

        // Focus that something beneath takes while the layer is shown comes back.
        beneath.search->setFocus(Qt::OtherFocusReason);
        QVERIFY(inside());
        type(beneath.window, "typed");
        QVERIFY(beneath.untouched());

        // When the layer goes, the keyboard goes back to where it was.
        layer.widget->hide();
        QCOMPARE(QApplication::focusWidget(), beneath.search);
        delete layer.widget;
    }

    void upperLayerHoldsTheKeyboard()
    {
        // The gate comes up while the splash is still fading: the gate, on
        // top, holds the keyboard, and the splash does not pull it back.
        Beneath beneath;
        beneath.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&beneath.window));
        auto *splash = new LaunchSplash(&beneath.window);
        splash->setGeometry(beneath.window.rect());
        splash->show();
        QCOMPARE(QApplication::focusWidget(), splash);
        auto *gate = new FirstLaunchAuthGate(std::nullopt, &beneath.window);
        gate->setGeometry(beneath.window.rect());
        gate->show();
        gate->usernameField()->setFocus();
        QCOMPARE(QApplication::focusWidget(), gate->usernameField());
        type(beneath.window, "demo");
        QCOMPARE(gate->usernameField()->text(), QStringLiteral("demo"));
        QVERIFY(!splash->holdsInput());
        QVERIFY(gate->holdsInput());

        // Once the gate is gone the splash holds it again.
        delete gate;
        beneath.search->setFocus();
        QCOMPARE(QApplication::focusWidget(), splash);
        delete splash;
    }

    void gateKeepsLongUserNames()
    {
        FirstLaunchAuthGate gate;
        gate.resize(1280, 800);
        gate.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gate));
        const QString name(200, QLatin1Char('n'));
        QTest::keyClicks(gate.usernameField(), name);
        QCOMPARE(gate.usernameField()->text(), name);
        QCOMPARE(gate.model()->username(), name);
    }
};

ZLDK_TEST_MAIN(TestModalFocus)
#include "test_modal_focus.moc"
