#include "services/runtime_availability_index.h"

#include <QTest>

using namespace zl;

namespace {

ZeltoQuestionRuntimeItem item(const QString &questionId, const QString &status, const QString &health,
                              const QString &resourceId)
{
    ZeltoQuestionRuntimeItem i;
    i.questionId = questionId;
    i.status = status;
    i.health = health;
    i.resourceId = resourceId;
    return i;
}

// "A running healthy r1" -> item A/running/healthy/r1; "_" stands for a blank id.
ZeltoQuestionRuntimeItem parseItem(const QString &spec)
{
    const QStringList parts = spec.split(QLatin1Char('|'));
    return item(parts.value(0), parts.value(1), parts.value(2), parts.value(3));
}

} // namespace

class TestBootstrapPreload : public QObject {
    Q_OBJECT

private slots:
    void runtimeIndexRule_data();
    void runtimeIndexRule();
    void runtimeIndexKeepsFirstPlaceAndTrimsIds();
};

void TestBootstrapPreload::runtimeIndexRule_data()
{
    // Items as "questionId|status|health|resourceId", in platform order; the
    // expected index as "key=resourceId" in map order.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("running newcomer beats stopped healthy")
        << QStringList{"A|stopped|healthy|r1", "A|running|unhealthy|r2"} << QStringList{"A=r2"};
    QTest::newRow("healthy newcomer beats running unhealthy")
        << QStringList{"A|running|unhealthy|r1", "A|stopped|healthy|r2"} << QStringList{"A=r2"};
    QTest::newRow("both running, first healthy stays")
        << QStringList{"A|running|healthy|r1", "A|running|unhealthy|r2"} << QStringList{"A=r1"};
    QTest::newRow("both running, healthy newcomer replaces")
        << QStringList{"A|running|unknown|r1", "A|running|healthy|r2"} << QStringList{"A=r2"};
    QTest::newRow("both healthy, first stays")
        << QStringList{"A|stopped|healthy|r1", "A|stopped|healthy|r2"} << QStringList{"A=r1"};
    QTest::newRow("neither healthy nor running, first stays")
        << QStringList{"A|stopped|unknown|r1", "A|creating|degraded|r2"} << QStringList{"A=r1"};
    QTest::newRow("stopped newcomer does not displace running healthy")
        << QStringList{"A|running|healthy|r1", "A|stopped|healthy|r2"} << QStringList{"A=r1"};
    QTest::newRow("status compared exactly")
        << QStringList{"A|stopped|healthy|r1", "A|Running|unhealthy|r2", "A| running|unhealthy|r3"}
        << QStringList{"A=r1"};
    QTest::newRow("health compared exactly")
        << QStringList{"A|stopped|unknown|r1", "A|stopped|Healthy|r2", "A|stopped|healthy |r3"}
        << QStringList{"A=r1"};
    QTest::newRow("a chain of replacements")
        << QStringList{"A|stopped|unknown|r1", "A|stopped|healthy|r2", "A|running|unknown|r3",
                       "A|running|healthy|r4", "A|running|unhealthy|r5"}
        << QStringList{"A=r4"};
    QTest::newRow("blank ids are skipped")
        << QStringList{"|running|healthy|r1", " \t\u3000|running|healthy|r2", "B|stopped|unknown|r3"}
        << QStringList{"B=r3"};
    QTest::newRow("ids are trimmed, U+FEFF included")
        << QStringList{" 7 |stopped|unknown|r1", "7|running|unknown|r2", "\uFEFF7|running|healthy|r3"}
        << QStringList{"7=r3"};
    QTest::newRow("ids are case-sensitive")
        << QStringList{"a|stopped|unknown|r1", "A|running|healthy|r2"} << QStringList{"a=r1", "A=r2"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestBootstrapPreload::runtimeIndexRule()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, expected);

    QList<ZeltoQuestionRuntimeItem> list;
    for (const QString &spec : items)
        list.push_back(parseItem(spec));
    const RuntimeAvailabilityIndex index = RuntimeAvailabilityIndex::build(list);

    QStringList actual;
    for (const QString &key : index.keys()) {
        const ZeltoQuestionRuntimeItem *kept = index.find(key);
        QVERIFY(kept);
        actual << key + QLatin1Char('=') + kept->resourceId;
    }
    QCOMPARE(actual, expected);
    QCOMPARE(index.size(), expected.size());
}

void TestBootstrapPreload::runtimeIndexKeepsFirstPlaceAndTrimsIds()
{
    const RuntimeAvailabilityIndex index = RuntimeAvailabilityIndex::build({
        item(" q1 ", "stopped", "unknown", "r1"),
        item("q2", "running", "healthy", "r2"),
        item("q1", "running", "healthy", "r3"),
    });
    // A replacement keeps the key where it first appeared.
    QCOMPARE(index.keys(), (QStringList{"q1", "q2"}));
    QCOMPARE(index.items().at(0).resourceId, QStringLiteral("r3"));
    // The item is kept as the platform gave it; only the key is trimmed.
    QCOMPARE(index.find("q1")->questionId, QStringLiteral("q1"));
    QVERIFY(!index.find(" q1 "));
    QVERIFY(!index.contains("q3"));
}

QTEST_GUILESS_MAIN(TestBootstrapPreload)
#include "test_bootstrap_preload.moc"
