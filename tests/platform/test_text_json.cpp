#include "platform/json.h"
#include "platform/text.h"
#include "platform/errors.h"
#include "test_support.h"

#include <QTest>

#include <limits>

using namespace zl;

class TextJsonTest : public QObject {
    Q_OBJECT
private slots:
    void trimSet_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QStringLiteral(" \t a b \n\r\v\f") << QStringLiteral("a b");
        QTest::newRow("bom") << QString(QChar(0xFEFF)) + "x" + QChar(0xFEFF) << QStringLiteral("x");
        QTest::newRow("ideographic") << QString(QChar(0x3000)) + "题" + QChar(0x3000) << QStringLiteral("题");
        QTest::newRow("nbsp-nel-ogham") << QString(QChar(0xA0)) + QChar(0x85) + "a" + QChar(0x1680) << QStringLiteral("a");
        QTest::newRow("general-punct") << QString(QChar(0x2000)) + QChar(0x200A) + "a" + QChar(0x2028) + QChar(0x2029)
                + QChar(0x202F) + QChar(0x205F) << QStringLiteral("a");
        // U+200B (zero width space) is not white space in this rule.
        QTest::newRow("zwsp-kept") << QString(QChar(0x200B)) + "a" << QString(QChar(0x200B)) + "a";
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
    }
    void trimSet()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(trimText(input), expected);
    }

    void strictAccess()
    {
        const Json o = json::parse(R"({"i":3,"f":3.0,"s":"x","n":null,"b":true,"l":[7,null,"a",2.5],"m":{"k":1}})");
        QCOMPARE(json::integer(o, "i"), 3);
        QCOMPARE(json::integer(o, "missing", 9), 9);
        QCOMPARE(json::integer(o, "n", 4), 4);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, json::integer(o, "f"));
        QCOMPARE(json::number(o, "f"), 3.0);
        QCOMPARE(json::number(o, "i"), 3.0);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, json::string(o, "i"));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, json::boolean(o, "s"));
        QCOMPARE(json::boolean(o, "b"), true);
        QCOMPARE(json::stringList(o, "l"), (QStringList{"7", "null", "a", "2.5"}));
        QCOMPARE(json::stringList(o, "m"), QStringList{});
        QVERIFY(json::asMap(json::member(o, "l")).empty());
        QVERIFY(json::asList(json::member(o, "m")).empty());
        QCOMPARE(json::asMap(json::member(o, "m")).size(), size_t(1));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, json::checkObject(o, "l"));
    }

    // Integers outside the signed 64-bit range are of the wrong type, as a
    // string would be: they must not come back wrapped to another number.
    void integerRange_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true << std::numeric_limits<qint64>::min();
        QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
        QTest::newRow("one past the largest") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << false << qint64(0);
        QTest::newRow("near the unsigned end") << QByteArray("18446744073709551000") << false << qint64(0);
        QTest::newRow("past every integer") << QByteArray("18446744073709551616") << false << qint64(0);
    }
    void integerRange()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, fits);
        QFETCH(qint64, expected);
        const Json o = json::parse("{\"total\":" + value + "}");
        if (fits) {
            QCOMPARE(json::integer(o, "total"), expected);
            QCOMPARE(json::optInteger(o, "total"), std::optional<qint64>(expected));
        } else {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, json::integer(o, "total"));
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, json::optInteger(o, "total"));
        }
    }

    // Numbers read from the platform become texts (tags, steps, done ids,
    // check-in days) in the shortest form that reads back as the same value.
    void textForm_data()
    {
        QTest::addColumn<QByteArray>("value");   // JSON
        QTest::addColumn<QString>("expected");
        QTest::newRow("tenth") << QByteArray("0.1") << QStringLiteral("0.1");
        QTest::newRow("sum") << QByteArray("0.30000000000000004") << QStringLiteral("0.30000000000000004");
        QTest::newRow("third") << QByteArray("0.3333333333333333") << QStringLiteral("0.3333333333333333");
        QTest::newRow("negative") << QByteArray("-2.5") << QStringLiteral("-2.5");
        QTest::newRow("fraction") << QByteArray("123456.789") << QStringLiteral("123456.789");
        QTest::newRow("whole double") << QByteArray("3.0") << QStringLiteral("3.0");
        QTest::newRow("negative zero") << QByteArray("-0.0") << QStringLiteral("-0.0");
        QTest::newRow("15 digits") << QByteArray("123456789012345.0") << QStringLiteral("123456789012345.0");
        QTest::newRow("1e15") << QByteArray("1e15") << QStringLiteral("1e+15");
        QTest::newRow("17 digits") << QByteArray("12345678901234567.0") << QStringLiteral("1.2345678901234568e+16");
        QTest::newRow("small plain") << QByteArray("0.000123") << QStringLiteral("0.000123");
        QTest::newRow("small exponent") << QByteArray("1.5e-7") << QStringLiteral("1.5e-07");
        QTest::newRow("smallest") << QByteArray("5e-324") << QStringLiteral("5e-324");
        QTest::newRow("largest") << QByteArray("1.7976931348623157e308") << QStringLiteral("1.7976931348623157e+308");
        QTest::newRow("integer") << QByteArray("7") << QStringLiteral("7");
        QTest::newRow("big unsigned") << QByteArray("18446744073709551615") << QStringLiteral("18446744073709551615");
        QTest::newRow("negative integer") << QByteArray("-42") << QStringLiteral("-42");
        QTest::newRow("text") << QByteArray("\"0.1\"") << QStringLiteral("0.1");
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("null");
        QTest::newRow("list") << QByteArray("[0.1, 2.0]") << QStringLiteral("[0.1,2.0]");
    }
    void textForm()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        const Json v = json::parse(value);
        QCOMPARE(json::textForm(v), expected);
        if (v.is_number_float())
            QVERIFY(json::parse(expected.toLatin1()) == v);   // reads back
        // Lists of texts read their numbers the same way.
        QCOMPARE(json::stringList(Json{{"l", Json::array({v})}}, "l"), QStringList{expected});
    }

    void decodeFailures()
    {
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, json::parse("{"));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, json::parse("\"\xff\""));
        QVERIFY(!json::tryParse("nope"));
    }

    void dumpKeepsOrderAndUnicode()
    {
        Json o = Json::object();
        o["z"] = "题目";
        o["a"] = 1;
        QCOMPARE(json::dump(o, 2), QByteArray("{\n  \"z\": \"题目\",\n  \"a\": 1\n}"));
    }

    void redaction()
    {
        QCOMPARE(redactSecrets("GET wss://h/x?session_id=1&token=abc.def&x=1"),
                 QStringLiteral("GET wss://h/x?session_id=1&token=<redacted>&x=1"));
        QCOMPARE(redactSecrets("Authorization: Bearer s3cr3t"), QStringLiteral("Authorization: Bearer <redacted>"));
    }

    // Nesting deep enough to overflow the stack once the value is copied is
    // refused like any bad JSON; brackets inside texts do not count.
    void deepNestingRefused()
    {
        const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        QVERIFY(json::tryParse(nested(512)));
        QVERIFY(!json::tryParse(nested(513)));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, json::parse("{\"items\": " + nested(100000) + "}"));
        const QByteArray quoted = "[\"\\\"" + QByteArray(1000, '[') + "\", {\"a\": \"}}}\"}]";
        const auto text = json::tryParse(quoted);
        QVERIFY(text);
        QCOMPARE(json::textForm(text->at(0)).size(), 1001);
    }
};

ZLDK_TEST_GUILESS_MAIN(TextJsonTest)
#include "test_text_json.moc"
