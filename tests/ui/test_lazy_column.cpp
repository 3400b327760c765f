// The lazily built list: 10,000 rows of mixed heights build only what is in
// view; scrolling to the end and back keeps every offset; edits above, inside
// and below the view leave the rows on screen where they were; a row that
// grows in place moves only what lies below it; the release hook can keep a
// widget alive.
#include "test_support.h"

#include "widgets/common/lazy_column.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <vector>

using namespace zl;

namespace {

constexpr int kViewHeight = 600;

// Rows of fixed, varied heights (20 to 159 px); the estimate is off on purpose.
struct Fixture {
    explicit Fixture(int rows)
    {
        for (int i = 0; i < rows; ++i)
            heights.push_back(20 + (i * 37) % 140);
        column = std::make_unique<LazyColumn>();
        column->setOverscan(100);
        column->setSpacing(6);
        column->setPadding(QMargins(4, 4, 4, 4));
        column->setEstimate([](int, int) { return 60; });
        column->setBuilder([this](int row) {
            ++builds;
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("row%1").arg(row));
            w->setFixedHeight(heights[size_t(row)]);
            return w;
        });
        column->resize(400, kViewHeight);
        column->show();
        column->resetRows(rows);
        settle();
    }
    // The scroll bar coming and going changes the view's width: let it.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QScrollBar *bar() const { return column->verticalScrollBar(); }
    int viewHeight() const { return column->viewport()->height(); }
    // Scrolls to `value`, again until the range (which follows the
    // measured rows) stops moving.
    void scrollTo(int value)
    {
        for (int i = 0; i < 50; ++i) {
            const int target = value < 0 ? bar()->maximum() : std::min(value, bar()->maximum());
            if (bar()->value() == target && i > 0)
                break;
            bar()->setValue(target);
            settle();
        }
    }
    // The row that shows at the top of the view and where its top is on screen.
    std::pair<int, int> topRow() const
    {
        const int row = column->rowAt(bar()->value());
        return {row, column->rowWidget(row)->y()};
    }
    // Everything overlapping the view is built and placed at its own offset;
    // nothing far from the view is built; built rows have their real heights.
    void checkWindow(int line) const
    {
        const int value = bar()->value();
        const QList<int> built = column->builtRows();
        if (column->rowCount() == 0) {
            QVERIFY(built.isEmpty());
            return;
        }
        const int first = column->rowAt(value);
        const int last = column->rowAt(value + viewHeight() - 1);
        for (int row = first; row <= last; ++row)
            QVERIFY2(column->rowWidget(row), qPrintable(QStringLiteral("row %1 in view not built (line %2)").arg(row).arg(line)));
        for (const int row : built) {
            QWidget *w = column->rowWidget(row);
            const int top = column->rowTop(row);
            QVERIFY2(top + w->height() >= value - 2 * 100 - 160 && top <= value + viewHeight() + 2 * 100 + 160,
                     qPrintable(QStringLiteral("row %1 built far from the view (line %2)").arg(row).arg(line)));
            QCOMPARE(w->height(), heights[size_t(row)]);
            QCOMPARE(w->y(), top - value);
        }
    }
    std::vector<int> heights;
    std::unique_ptr<LazyColumn> column;
    int builds = 0;
};

} // namespace

class TestLazyColumn : public QObject {
    Q_OBJECT

private slots:
    void buildsOnlyTheView_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("scroll");   // -1: the end
        QTest::newRow("10k at the top") << 10000 << 0;
        QTest::newRow("10k in the middle") << 10000 << 300000;
        QTest::newRow("10k at the end") << 10000 << -1;
        QTest::newRow("fewer rows than the view") << 3 << 0;
        QTest::newRow("no rows") << 0 << 0;
    }
    void buildsOnlyTheView()
    {
        QFETCH(int, rows);
        QFETCH(int, scroll);
        Fixture f(rows);
        f.scrollTo(scroll);
        f.checkWindow(__LINE__);
        // A screenful (600 px over rows of 20 to 159 px) with its margins,
        // not the list.
        QVERIFY(f.column->builtRows().size() <= std::min(rows, 80));
        if (rows == 0)
            QCOMPARE(f.column->contentHeight(), 8);
        if (scroll == -1) {
            // The end means the end: the last row's bottom meets the view's.
            QWidget *last = f.column->rowWidget(rows - 1);
            QVERIFY(last);
            QCOMPARE(last->geometry().bottom() + 1 + 4, f.viewHeight());
        }
    }

    void scrollingToTheEndAndBackKeepsOffsets()
    {
        Fixture f(10000);
        f.scrollTo(150000);
        const auto [row, y] = f.topRow();
        f.scrollTo(-1);
        f.checkWindow(__LINE__);
        // Scrolling up from the end in steps: rows built on the way are
        // taller or shorter than estimated, yet what is on screen moves by
        // the step exactly.
        for (int step = 0; step < 20; ++step) {
            const auto [top, topY] = f.topRow();
            QWidget *w = f.column->rowWidget(top);
            f.bar()->setValue(f.bar()->value() - 250);
            QCOMPARE(f.column->rowWidget(top), w);
            QCOMPARE(w->y(), topY + 250);
            f.checkWindow(__LINE__);
        }
        f.scrollTo(0);
        f.checkWindow(__LINE__);
        QCOMPARE(f.column->rowWidget(0)->y(), 4);
        // The way back: the row lands where its offset says.
        f.bar()->setValue(f.column->rowTop(row) - y);
        QCOMPARE(f.topRow(), std::make_pair(row, y));
        f.checkWindow(__LINE__);
        // Dropped rows were deleted, not hidden and kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.column->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size()
                == f.column->builtRows().size());
    }

    void editsKeepTheViewStill_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("at");      // relative to the first row in view
        QTest::addColumn<int>("count");
        QTest::newRow("remove above") << "remove" << -30 << 5;
        QTest::newRow("remove far above") << "remove" << -2000 << 500;
        QTest::newRow("remove the top row") << "remove" << 0 << 1;
        QTest::newRow("remove rows in view") << "remove" << 2 << 3;
        QTest::newRow("remove to the end") << "remove" << 1 << 100000;
        QTest::newRow("insert above") << "insert" << -10 << 7;
        QTest::newRow("insert at the top row") << "insert" << 0 << 2;
        QTest::newRow("insert below") << "insert" << 3 << 4;
        QTest::newRow("grow a row above") << "grow" << -1 << 200;
        QTest::newRow("grow a row in view") << "grow" << 1 << 200;
    }
    void editsKeepTheViewStill()
    {
        QFETCH(QString, edit);
        QFETCH(int, at);
        QFETCH(int, count);
        Fixture f(10000);
        f.scrollTo(200000);
        const auto [top, y] = f.topRow();
        QPointer<QWidget> topWidget = f.column->rowWidget(top);
        const int row = top + at;
        int expectedTop = top;
        if (edit == QLatin1String("remove")) {
            const int n = std::min(count, int(f.heights.size()) - row);
            f.heights.erase(f.heights.begin() + row, f.heights.begin() + row + n);
            f.column->removeRows(row, count);
            if (at < 0)
                expectedTop = top - n;
        } else if (edit == QLatin1String("insert")) {
            f.heights.insert(f.heights.begin() + row, size_t(count), 33);
            f.column->insertRows(row, count);
            if (at <= 0)
                expectedTop = top + count;
        } else {
            f.heights[size_t(row)] += count;
            if (QWidget *w = f.column->rowWidget(row))
                w->setFixedHeight(f.heights[size_t(row)]);
            else
                f.column->rebuildRow(row);
            f.column->rowChanged(row);
        }
        f.checkWindow(__LINE__);
        if (edit == QLatin1String("remove") && at == 0) {
            // The next row takes the place of the one that went.
            QCOMPARE(f.column->rowWidget(top)->y(), 0);
            QVERIFY(!topWidget || topWidget->isHidden());
            return;
        }
        if (edit == QLatin1String("remove") && at > 0 && count > 1000) {
            QCOMPARE(f.column->rowCount(), top + at);
            return;
        }
        // The row that was at the top is still there, in the same place, and
        // is the same widget (nothing rebuilt it).
        QCOMPARE(f.column->rowWidget(expectedTop), topWidget.data());
        QCOMPARE(topWidget->y(), y);
    }

    void growingLastRowMovesNothingElse()
    {
        Fixture f(40);
        f.scrollTo(-1);
        const int value = f.bar()->value();
        const int last = f.column->rowCount() - 1;
        QList<std::pair<QWidget *, QRect>> before;
        for (const int row : f.column->builtRows())
            before.push_back({f.column->rowWidget(row), f.column->rowWidget(row)->geometry()});
        int builds = f.builds;
        // The widget grows by itself: the list hears of it without being told.
        f.heights[size_t(last)] += 300;
        f.column->rowWidget(last)->setFixedHeight(f.heights[size_t(last)]);
        QTRY_COMPARE(f.column->rowHeight(last), f.heights[size_t(last)]);
        QCOMPARE(f.bar()->value(), value);   // never follows the growth
        QCOMPARE(f.builds, builds);
        for (const auto &[widget, geometry] : std::as_const(before)) {
            if (widget == f.column->rowWidget(last))
                QCOMPARE(widget->geometry().topLeft(), geometry.topLeft());
            else
                QCOMPARE(widget->geometry(), geometry);
        }
        QCOMPARE(f.bar()->maximum(), value + 300);
        f.checkWindow(__LINE__);
    }

    void wrappedTextFollowsTheWidth()
    {
        // Heights measured at one width are measured again at another.
        const QString text = QString(QStringLiteral("word ")).repeated(200);
        LazyColumn column;
        column.setBuilder([&](int) {
            auto *label = new QLabel(text);
            label->setWordWrap(true);
            return label;
        });
        column.resize(600, 400);
        column.show();
        column.resetRows(5);
        const int wide = column.rowHeight(0);
        column.resize(300, 400);
        QTRY_VERIFY(column.rowHeight(0) > wide);
        QCOMPARE(column.rowWidget(0)->height(), column.rowHeight(0));
        QCOMPARE(column.rowWidget(0)->width(), column.viewport()->width());
    }

    void releaseHookKeepsAWidget()
    {
        QWidget keeper;
        QPointer<QWidget> kept = new QWidget(&keeper);
        kept->setFixedHeight(50);
        LazyColumn column;
        column.setBuilder([&](int row) { return row == 0 ? kept.data() : new QWidget; });
        QList<int> released;
        column.setRelease([&](int row, QWidget *w) {
            released.push_back(row);
            if (w == kept)
                w->setParent(&keeper);
        });
        column.resize(300, 300);
        column.show();
        column.resetRows(3);
        QCOMPARE(kept->parentWidget(), column.viewport());
        column.resetRows(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(kept);
        QCOMPARE(kept->parentWidget(), &keeper);
        QCOMPARE(released.size(), 3);
    }
};

ZLDK_TEST_MAIN(TestLazyColumn)
#include "test_lazy_column.moc"
