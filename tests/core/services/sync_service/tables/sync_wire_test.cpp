/*
 * Fixes the format of single values in sync records, without a database. The sync_wire functions
 * write decimals, times, enumerations and ids, and PulledRecord reads them back from a JSON
 * object. Writing is strict about one form, while reading accepts several notations of the same
 * value. A value of the wrong kind raises a SyncRecordError whose text names the table, the record
 * and the key.
 */
#include "core/services/sync_service/tables/sync_wire.h"
#include "core/models/enums/enums.h"
#include "tests/support/model_values.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

// Text that is not valid JSON gives an empty object here, so a typing mistake in a case shows up
// as missing keys and not as a parse error.
QJsonObject wireRecord(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The value keeps its amount but not its notation: trailing zeros go, so 12.500 is sent as 12.5,
// and exponents are written out, so 5E-2 becomes 0.05.
TEST(SyncWireTest, DecimalsTravelAsPlainText) {
    struct Case {
        const char* stored;
        const char* sent;
    };
    const Case cases[] = {{"12.5", "12.5"},   {"1200", "1200"},  {"0.05", "0.05"}, {"-0.5", "-0.5"},
                          {"12.500", "12.5"}, {"1.2e3", "1200"}, {"5E-2", "0.05"}, {"0", "0"}};
    for (const Case& c : cases) {
        // Decimals are sent as JSON strings, hence the quotes around the expected text; a JSON
        // number might be read back as a binary fraction.
        EXPECT_EQ(sync_wire::decimal(test::d(c.stored)).toJsonString(),
                  QStringLiteral("\"%1\"").arg(c.sent))
            << c.stored;
    }
    EXPECT_TRUE(sync_wire::decimal(std::optional<Decimal>()).isNull());
}

TEST(SyncWireTest, PulledDecimalsReadNumbersTextsAndExponents) {
    struct Case {
        const char* json;
        const char* expected;  // nullptr: null
    };
    // 0.1 has no exact binary form and must still read as 0.1, and 1e21 is beyond a 64-bit
    // integer, so neither may be cut down to a narrower type on the way.
    const Case cases[] = {
        {R"({"v": 2.5})", "2.5"},
        {R"({"v": "2.5"})", "2.5"},
        {R"({"v": 1500})", "1500"},
        {R"({"v": "1.5e2"})", "150"},
        {R"({"v": 0.1})", "0.1"},
        {R"({"v": -0.5})", "-0.5"},
        {R"({"v": 1e21})", "1000000000000000000000"},
        {R"({"v": null})", nullptr},
        {R"({})", nullptr},
    };
    for (const Case& c : cases) {
        const PulledRecord record("order_line", wireRecord(c.json));
        const std::optional<Decimal> value = record.decimal("v");
        if (c.expected == nullptr) {
            EXPECT_FALSE(value.has_value()) << c.json;
            // The same null or missing value reads as empty through decimal and as 0 through
            // decimalOrZero, so a caller that must tell them apart needs the former.
            EXPECT_EQ(record.decimalOrZero("v"), Decimal(0)) << c.json;
        } else {
            ASSERT_TRUE(value.has_value()) << c.json;
            // Compares the text, which also catches a wrong notation that an equal numeric value
            // would hide.
            EXPECT_EQ(value->toString(), QString::fromUtf8(c.expected)) << c.json;
        }
    }
}

// The suffix carries the zone: none for local time, Z for UTC, and the offset otherwise.
// Milliseconds are written even when they are zero.
TEST(SyncWireTest, DateTimesKeepTheirZone) {
    const QDateTime local(QDate(2024, 3, 1), QTime(14, 5), Qt::LocalTime);
    const QDateTime utc(QDate(2024, 3, 1), QTime(14, 5, 0, 250), Qt::UTC);
    const QDateTime offset(QDate(2024, 3, 1), QTime(14, 5), Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(sync_wire::dateTimeText(local), "2024-03-01T14:05:00.000");
    EXPECT_EQ(sync_wire::dateTimeText(utc), "2024-03-01T14:05:00.250Z");
    EXPECT_EQ(sync_wire::dateTimeText(offset), "2024-03-01T14:05:00.000+01:00");
    EXPECT_TRUE(sync_wire::dateTime(std::nullopt).isNull());

    struct Case {
        const char* text;
        QDateTime expected;
        Qt::TimeSpec spec;
    };
    // Seconds and fraction may be missing, a space may replace the T, and digits beyond
    // milliseconds are cut: .250123 reads as .250. Offsets are applied, so 15:05 at +01:00 and
    // 13:05 at -0100 are both 14:05 UTC, and the result is held in local time.
    const Case cases[] = {
        {"2024-03-01T14:05:00.000", local, Qt::LocalTime},
        {"2024-03-01T14:05:00", local, Qt::LocalTime},
        {"2024-03-01T14:05", local, Qt::LocalTime},
        {"2024-03-01T14:05:00.250Z", utc, Qt::UTC},
        {"2024-03-01T14:05:00.250123Z", utc, Qt::UTC},
        {"2024-03-01T15:05:00.250+01:00", utc, Qt::LocalTime},
        {"2024-03-01T13:05:00.250-0100", utc, Qt::LocalTime},
        {"2024-03-01 14:05:00.250Z", utc, Qt::UTC},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> parsed = sync_wire::parseDateTime(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        // Equality of QDateTime compares the moment and not how it is expressed, so the time spec
        // needs its own check.
        EXPECT_EQ(parsed->timeSpec(), c.spec) << c.text;
    }
    // A date without a time is refused, as are out-of-range months, hours and offsets and
    // characters left over after the zone.
    for (const char* bad :
         {"", "yesterday", "2024-13-01T00:00:00Z", "2024-03-01", "2024-03-01T14:05Zx",
          "2024-03-01T25:00:00", "2024-03-01T14:05:00+25:00"}) {
        EXPECT_FALSE(sync_wire::parseDateTime(bad).has_value()) << bad;
    }
}

TEST(SyncWireTest, EnumerationsTravelByName) {
    EXPECT_EQ(sync_wire::enumeration(DeliveryStatus::partiallyReturned).toJsonString(),
              "\"partiallyReturned\"");
    EXPECT_EQ(
        sync_wire::enumeration(std::optional<PaymentMode>(PaymentMode::creditCard)).toJsonString(),
        "\"creditCard\"");
    EXPECT_TRUE(sync_wire::enumeration(std::optional<PaymentMode>()).isNull());

    const PulledRecord record(
        "payment",
        wireRecord(R"({"id": 4, "mode": "creditCard", "other": "bitcoin", "none": null})"));
    EXPECT_EQ(record.enumeration<PaymentMode>("mode"), PaymentMode::creditCard);
    EXPECT_EQ(record.enumeration<PaymentMode>("none"), std::nullopt);
    EXPECT_EQ(record.enumeration<PaymentMode>("absent"), std::nullopt);
    // An unknown name gives the fallback here, while enumeration throws for the same value below.
    // The tax type is read in this lenient way, so "vat" ends up as others.
    EXPECT_EQ(record.enumerationOr("other", TaxType::others), TaxType::others);
    // Caught by hand instead of with EXPECT_THROW, because the message is part of what is checked:
    // it has to quote the unknown name.
    try {
        record.enumeration<PaymentMode>("other");
        FAIL() << "an unknown name was read";
    } catch (const SyncRecordError& e) {
        EXPECT_EQ(e.message(), "Pulled payment record 4: \"other\" names no value: \"bitcoin\"");
    }
}

TEST(SyncWireTest, ServerIdsOfRowsTravelAsIntegers) {
    struct Case {
        std::optional<QString> remoteId;
        const char* record;  // after putId into an empty object
    };
    // A row without a server id gets no "id" key, whereas one whose stored id is not an integer
    // gets the key with null. "42" loses its quotes and travels as the number 42.
    const Case cases[] = {
        {std::nullopt, "{}"},
        {QString("42"), R"({"id":42})"},
        {QString("abc"), R"({"id":null})"},
        {QString(""), R"({"id":null})"},
        {QString("-3"), R"({"id":-3})"},
    };
    for (const Case& c : cases) {
        OrderedJson record = OrderedJson::object();
        sync_wire::putId(record, c.remoteId);
        EXPECT_EQ(record.toJsonString(), QString::fromUtf8(c.record)) << c.record;
    }
    EXPECT_EQ(sync_wire::idList({5, 7}).toJsonString(), "[5,7]");
    EXPECT_EQ(sync_wire::idList({}).toJsonString(), "[]");
}

TEST(SyncWireTest, ValuesOfTheWrongKindAreErrorsNamingTableAndKey) {
    struct Case {
        const char* json;
        // Holds the typed read that should fail, so one table of cases can cover the different
        // methods of PulledRecord.
        std::function<void(const PulledRecord&)> read;
        const char* message;
    };
    // Two forms of message: a value of the wrong JSON kind is described by its kind, as in "but a
    // boolean", while a text that cannot be parsed is quoted, as with "12,5". The record's id is
    // printed as received even when it is itself the faulty value, such as 7.5.
    const Case cases[] = {
        {R"({"id": "7"})", [](const PulledRecord& r) { r.id(); },
         "Pulled tax record 7: \"id\" is not an integer but a text"},
        {R"({"id": 7.5})", [](const PulledRecord& r) { r.id(); },
         "Pulled tax record 7.5: \"id\" is not an integer but a number"},
        {R"({"name": 1})", [](const PulledRecord& r) { r.id(); },
         "Pulled tax record without id: \"id\" is missing"},
        {R"({"id": 7, "name": 12})", [](const PulledRecord& r) { r.text("name"); },
         "Pulled tax record 7: \"name\" is not a text but a number"},
        {R"({"id": 7, "rate": "12,5"})", [](const PulledRecord& r) { r.decimal("rate"); },
         "Pulled tax record 7: \"rate\" is not a decimal: \"12,5\""},
        {R"({"id": 7, "rate": true})", [](const PulledRecord& r) { r.decimal("rate"); },
         "Pulled tax record 7: \"rate\" is not a decimal but a boolean"},
        {R"({"id": 7, "at": 1700000000})", [](const PulledRecord& r) { r.dateTime("at"); },
         "Pulled tax record 7: \"at\" is not a date-time text but a number"},
        {R"({"id": 7, "at": "soon"})", [](const PulledRecord& r) { r.dateTime("at"); },
         "Pulled tax record 7: \"at\" is not a date-time: \"soon\""},
        {R"({"id": 7, "partner_id": "x1"})",
         [](const PulledRecord& r) { r.serverId("partner_id"); },
         "Pulled tax record 7: \"partner_id\" is not a server id but a text"},
        {R"({"id": 7, "partner_id": {}})", [](const PulledRecord& r) { r.serverId("partner_id"); },
         "Pulled tax record 7: \"partner_id\" is not a server id but an object"},
        {R"({"id": 7, "tax_ids": 5})", [](const PulledRecord& r) { r.serverIds("tax_ids"); },
         "Pulled tax record 7: \"tax_ids\" is not a list of server ids but a number"},
        {R"({"id": 7, "tax_ids": [5, true]})",
         [](const PulledRecord& r) { r.serverIds("tax_ids"); },
         "Pulled tax record 7: \"tax_ids\" holds a boolean where a server id belongs"},
        {R"({"id": 7, "lat": "36"})", [](const PulledRecord& r) { r.real("lat"); },
         "Pulled tax record 7: \"lat\" is not a number but a text"},
        {R"({"id": 7, "on": 1})", [](const PulledRecord& r) { r.flag("on"); },
         "Pulled tax record 7: \"on\" is not a boolean but a number"},
        {R"({"id": 7, "n": 2.5})", [](const PulledRecord& r) { r.integer("n"); },
         "Pulled tax record 7: \"n\" is not an integer but a number"},
    };
    for (const Case& c : cases) {
        const PulledRecord record("tax", wireRecord(c.json));
        try {
            c.read(record);
            // Unlike FAIL, this does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "read without error: " << c.json;
        } catch (const SyncRecordError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.json;
        }
    }
}

TEST(SyncWireTest, WellKindedValuesRead) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; passing through one would end in
    // 992. References may be digits in a text, so "12" reads as 12, although the record's own id
    // has to be a JSON integer.
    const PulledRecord record("order_line",
                              wireRecord(R"({"id": 9007199254740993, "name": null, "ref": "A",
            "partner_id": "12", "product_id": 13, "tax_ids": [5, "6"], "on": false, "lat": 36})"));
    EXPECT_EQ(record.remoteId(), "9007199254740993");
    EXPECT_EQ(record.text("name"), std::nullopt);
    EXPECT_EQ(record.textOrEmpty("name"), "");
    EXPECT_EQ(record.textOrEmpty("ref"), "A");
    EXPECT_EQ(record.serverId("partner_id"), 12);
    EXPECT_EQ(record.serverId("product_id"), 13);
    EXPECT_EQ(record.serverId("absent"), std::nullopt);
    EXPECT_EQ(record.serverIds("tax_ids"), (QList<qint64>{5, 6}));
    // An absent list reads as empty, while an absent single reference reads as no value.
    EXPECT_EQ(record.serverIds("absent"), QList<qint64>());
    EXPECT_EQ(record.flag("on"), false);
    EXPECT_EQ(record.real("lat"), 36.0);
}

}  // namespace
}  // namespace kordavel
