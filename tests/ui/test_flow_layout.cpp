/*
 * Checks how a flow layout wraps, aligns, narrows, skips and deletes its items. Each test builds a
 * Row of buttons with known sizes, gives the layout a width through arrange() and compares button
 * positions with numbers worked out by hand. The row is shown first, so that a hidden button is
 * hidden by the test's own choice and not by its parent.
 */
#include "widgets/common/flow_layout.h"
#include "test_support.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace zl;

class TestFlowLayout : public QObject {
    Q_OBJECT

    // A shown row of fixed-size buttons under a flow layout.
    struct Row {
        // Owns the layout and the buttons as its children, so the raw pointers below need no
        // delete.
        QWidget widget;
        FlowLayout *layout = nullptr;
        QList<QPushButton *> buttons;

        Row(int hSpacing, int vSpacing, const QList<QSize> &sizes)
        {
            layout = new FlowLayout(&widget, hSpacing, vSpacing);
            for (const QSize &size : sizes) {
                auto *b = new QPushButton(&widget);
                b->setFixedSize(size);
                layout->addWidget(b);
                buttons << b;
            }
            widget.show();
        }
        // Sets the geometry directly, so positions can be read at once without running the event
        // loop.
        void arrange(int width) { layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width))); }
    };

private slots:
    // At 250 px a line takes 100 + 10 + 100 = 210, which leaves 40 for end alignment. The second
    // line starts at 30 + 4 = 34; centring the 20 px button in a 30 px line adds 5, hence 39.
    void linesWrapAndSitWhereTheyAreAligned_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QPoint>("shorter");
        QTest::newRow("start, top") << int(Qt::AlignLeft | Qt::AlignTop) << QPoint(0, 0) << QPoint(110, 34);
        QTest::newRow("start, centred") << int(Qt::AlignLeft | Qt::AlignVCenter) << QPoint(0, 0) << QPoint(110, 39);
        QTest::newRow("end, top") << int(Qt::AlignRight | Qt::AlignTop) << QPoint(40, 0) << QPoint(150, 34);
        QTest::newRow("end, centred") << int(Qt::AlignRight | Qt::AlignVCenter) << QPoint(40, 0) << QPoint(150, 39);
    }

    void linesWrapAndSitWhereTheyAreAligned()
    {
        QFETCH(int, alignment);
        QFETCH(QPoint, first);
        QFETCH(QPoint, shorter);
        // Two a line at 250 px; the last one is shorter than its line.
        Row row(10, 4, {{100, 30}, {100, 30}, {100, 30}, {100, 20}});
        row.layout->setLineAlignment(Qt::Alignment(alignment));
        QCOMPARE(row.layout->heightForWidth(250), 30 + 4 + 30);
        // All four fit on one line here: 4 * 100 + 3 * 10 = 430.
        QCOMPARE(row.layout->heightForWidth(500), 30);
        row.arrange(250);
        QCOMPARE(row.buttons[0]->geometry().topLeft(), first);
        QCOMPARE(row.buttons[1]->geometry().topLeft(), first + QPoint(110, 0));
        QCOMPARE(row.buttons[2]->geometry().topLeft(), first + QPoint(0, 34));
        QCOMPARE(row.buttons[3]->geometry().topLeft(), shorter);
    }

    void aWideItemIsNarrowedOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("narrows");
        QTest::newRow("narrowed") << true;
        QTest::newRow("kept") << false;
    }

    void aWideItemIsNarrowedOnlyWhenAsked()
    {
        QFETCH(bool, narrows);
        Row row(8, 8, {{100, 30}, {50, 30}});
        // Free width, and a text that wants far more than the row has.
        row.buttons[0]->setMinimumWidth(0);
        // Undoes the width half of setFixedSize(); the height stays fixed at 30.
        row.buttons[0]->setMaximumWidth(QWIDGETSIZE_MAX);
        row.buttons[0]->setText(QString(80, QLatin1Char('x')));
        // The wanted width depends on the font, so it is measured, then checked to exceed the row.
        const int wanted = row.buttons[0]->sizeHint().width();
        QVERIFY(wanted > 200);
        row.layout->setNarrowsWideItems(narrows);
        row.arrange(200);
        QCOMPARE(row.buttons[0]->geometry(), QRect(0, 0, narrows ? 200 : wanted, 30));
        // The wide item fills its line, so the next one starts another.
        QCOMPARE(row.buttons[1]->geometry().topLeft(), QPoint(0, 38));
    }

    void hiddenItemsTakeNoPlaceAndClearDeletesWidgets()
    {
        Row row(8, 8, {{100, 30}, {100, 30}, {100, 30}});
        row.buttons[1]->hide();
        // Two visible buttons and one gap: 100 + 8 + 100 = 208. A counted hidden button would add
        // a second gap.
        QCOMPARE(row.layout->sizeHint(), QSize(208, 30));
        row.arrange(220);
        QCOMPARE(row.buttons[2]->geometry().topLeft(), QPoint(108, 0));
        // Turns null when the button dies. No event loop runs before the check, so clear() has to
        // delete at once, and row.buttons must not be used afterwards.
        const QPointer<QPushButton> first = row.buttons[0];
        row.layout->clear();
        QCOMPARE(row.layout->count(), 0);
        QVERIFY(first.isNull());
        QCOMPARE(row.layout->heightForWidth(220), 0);
    }
};

ZLDK_TEST_MAIN(TestFlowLayout)
#include "test_flow_layout.moc"
