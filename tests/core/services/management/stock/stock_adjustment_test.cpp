/*
 * Runs the stock adjustment service against a real database and checks both of its effects: the
 * product's available quantity and the row added to the journal. A test stores a product through
 * the fixture, sets the clock, the user and the permission answer, calls adjust, then reads the
 * raw columns back. Refusals are checked by their message and by figures and row counts that stay
 * as they were. The listing test writes journal rows directly, so that it can pick dates and
 * reason texts freely.
 */
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"
#include "tests/core/services/management/stock/stock_fixture.h"
#include "tests/support/test_clock.h"

#include <QTimeZone>

#include <iterator>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

class StockAdjustmentTest : public kordavel::test::StockFixture {
  protected:
    SqlRow journalRow(qint64 id) {
        return await(db().select("SELECT * FROM \"StockAdjustment\" WHERE \"ID\" = ?", id))
            .value(0);
    }
    // Goes around the service so that a test can choose the date's text form and a reason the enum
    // does not know. The quantities are always 5 before and 3 after, which gives a delta of -2.
    qint64 adjustment(qint64 product, const char* date, const char* reason) {
        return await(db().insert(
            "INSERT INTO \"StockAdjustment\" (\"Product_ID\", \"AdjustmentDate\", "
            "\"QuantityBefore\", \"QuantityAfter\", \"Reason\") VALUES (?, ?, '5', '3', ?)",
            product, QString::fromLatin1(date), QString::fromLatin1(reason)));
    }

    test::ChosenUser auth;
    test::ChosenPermissions permissions;
    // The journal is dated from the clock, not from the wall's time.
    test::ManualClock clock;
    // Members are built in the order they are declared, so the user, permissions and clock handed
    // over here have to stay above this line.
    StockAdjustmentService adjustments{service, auth, permissions, clock};
};

TEST_F(StockAdjustmentTest, AnAdjustmentSetsTheAvailableQuantityAndJournalsIt) {
    struct Case {
        const char* name;
        std::optional<QString> before;
        const char* after;
        const char* note;
        std::optional<QString> user;
        // Differs from `before` when nothing was stored: a NULL quantity is journalled as "0".
        const char* storedBefore;
        std::optional<QString> storedNote;
    };
    const Case cases[] = {
        {"from nothing stored", std::nullopt, "3", "  recount  ", QStringLiteral("user-7"), "0",
         QStringLiteral("recount")},
        {"down to zero, blank note", QStringLiteral("5"), "0", "   ", std::nullopt, "5",
         std::nullopt},
        {"in tenths", QStringLiteral("2.5"), "2.4", "", QStringLiteral("user-7"), "2.5",
         std::nullopt},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Each case has its own day, 1 to 3 March, so a date kept from an earlier case would show.
        // At 23:30 UTC a zone one hour ahead is already on the next day, so a slip into local time
        // would show too.
        const QDateTime now(QDate(2024, 3, 1 + i), QTime(23, 30), QTimeZone::utc());
        clock.set(now);
        // Reserved 2 and incoming 1 are there to be left alone: the check of the figures below
        // fails if an adjustment touches more than the available quantity.
        const qint64 product =
            variant(catalogue(), {c.before, QStringLiteral("2"), QStringLiteral("1")});
        auth.user = c.user;
        const qint64 id = await(adjustments.adjust(d(c.after), QString::fromLatin1(c.note), product,
                                                   StockAdjustmentReason::loss));
        EXPECT_EQ(figures(product), (test::StoredFigures{QString::fromLatin1(c.after), "2", "1"}));
        const SqlRow row = journalRow(id);
        EXPECT_EQ(row.value("Product_ID").toLongLong(), product);
        EXPECT_EQ(row.value("QuantityBefore").toString(), c.storedBefore);
        EXPECT_EQ(row.value("QuantityAfter").toString(), c.after);
        EXPECT_EQ(row.value("Reason").toString(), "loss");
        // A note is trimmed before it is stored, and one with nothing left becomes NULL rather
        // than an empty text.
        EXPECT_EQ(row.value("Note").isNull(), !c.storedNote);
        if (c.storedNote) {
            EXPECT_EQ(row.value("Note").toString(), *c.storedNote);
        }
        EXPECT_EQ(row.value("CreatedByUserId").isNull(), !c.user);
        EXPECT_EQ(row.value("AdjustmentDate").toString(), sql::dateTimeText(now));
        EXPECT_EQ(sql::parseDateTime(row.value("AdjustmentDate").toString()), now);
    }
    // One question per adjustment: three cases give three entries of the same key.
    EXPECT_EQ(permissions.asked, QStringList(3, QStringLiteral("manage_stock")));
}

// Refused corrections write nothing; the argument and permission checks come before any
// database work (an unknown variant is not even looked for).
TEST_F(StockAdjustmentTest, RefusedAdjustmentsWriteNothing) {
    const qint64 empty = variant(catalogue());
    const qint64 five = stocked("5");
    // Turns the outcome into a text: the kind of error, then its message, or an empty text when
    // the adjustment went through. Handlers are tried in order, so AppException stays last; placed
    // first, it would also take any error type derived from it.
    const auto refused = [&](Decimal quantity, qint64 product) -> QString {
        try {
            await(adjustments.adjust(quantity, "", product, StockAdjustmentReason::countError));
        } catch (const ArgumentError& error) {
            return "argument: " + error.message();
        } catch (const StateError& error) {
            return "state: " + error.message();
        } catch (const AppException& error) {
            return "other: " + error.message();
        }
        return {};
    };
    // A NULL quantity counts as 0, so setting it to 0 changes nothing.
    EXPECT_EQ(refused(d("0"), empty), "state: No change");
    // Quantities are compared as numbers, not texts: 5.0 equals the stored "5".
    EXPECT_EQ(refused(d("5.0"), five), "state: No change");
    EXPECT_EQ(refused(d("1"), 9999), "state: Product 9999 not found");
    // Both arguments are bad here, a negative quantity and an unknown product. The argument error
    // shows which check comes first.
    const QString negative = refused(d("-0.5"), 9999);
    EXPECT_TRUE(negative.startsWith("argument: ")) << negative.toStdString();
    EXPECT_TRUE(negative.contains("newQuantity"));
    EXPECT_TRUE(negative.contains("must not be negative"));
    permissions.granted = false;
    EXPECT_EQ(refused(d("1"), five), "other: You are not allowed to adjust the stock.");
    permissions.granted = true;

    // A correction from a quantity that moved since it was seen (a sale in between) is refused,
    // in either mode, and the sale's figure stays.
    try {
        // The last argument is the quantity the user saw. It says 4 while 5 is stored, so the call
        // is refused and the error carries the current 5.
        await(adjustments.adjust(d("7"), "", five, StockAdjustmentReason::found, d("4")));
        ADD_FAILURE() << "a stale correction was stored";
    } catch (const AppException& error) {
        EXPECT_EQ(error.key(), "stock.err.changed_meanwhile");
        EXPECT_EQ(error.args().value("qty"), "5");
    }
    EXPECT_EQ(figures(five).available, "5");
    EXPECT_NE(await(adjustments.adjust(d("7"), "", five, StockAdjustmentReason::found, d("5"))), 0);
    EXPECT_EQ(figures(five).available, "7");
    EXPECT_EQ(count("\"StockAdjustment\""), 1);
    // Clears the journal and puts 5 back, so that the figures checked after the failed write have
    // a known start.
    await(db().execute("DELETE FROM \"StockAdjustment\""));
    await(db().execute("UPDATE \"Product\" SET \"Quantity\" = '5' WHERE \"ID\" = ?", five));

    // Only the journal insert fails, yet the quantity must still be 5 afterwards: the two writes
    // have to stand or fall together.
    breakWrites("StockAdjustment", "INSERT");
    EXPECT_TRUE(refused(d("1"), five).contains("disk full"));
    EXPECT_EQ(figures(five).available, "5");
    EXPECT_EQ(count("\"StockAdjustment\""), 0);
}

TEST_F(StockAdjustmentTest, TheJournalListsNewestFirstWithNamesAndLabels) {
    const qint64 catalog = await(db().insert(
        "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\") VALUES ('Mug', 'storable')"));
    const auto withOptions = [&](const char* options, std::optional<qint64> catalogueId) {
        return await(db().insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
            "\"OptionsValues\", \"ProductCatalog_ID\") VALUES ('Variant text', '1', '1', ?, ?)",
            QString::fromUtf8(options), catalogueId));
    };
    // The empty Size value is left out of the label, which reads "Red" with no separator after it.
    const qint64 redOnly =
        withOptions(R"([{"name":"Colour","value":"Red"},{"name":"Size","value":""}])", catalog);
    const qint64 redXl =
        withOptions(R"([{"name":"Colour","value":"Red"},{"name":"Size","value":"XL"}])", catalog);
    const qint64 bare = withOptions("", std::nullopt);
    const qint64 gone = stocked("1");

    const qint64 older = adjustment(redOnly, "2026-01-05T09:00:00.000 +01:00", "damaged");
    // The same instant written in the two stored forms: the higher id comes first.
    const qint64 sameA = adjustment(redXl, "2026-01-05T10:00:00.000Z", "found");
    const qint64 sameB = adjustment(bare, "2026-01-05T11:00:00.000 +01:00", "stolen");
    const qint64 newest = adjustment(gone, "2026-01-06T08:00:00.000Z", "theft");
    await(db().execute("PRAGMA foreign_keys = OFF"));
    await(db().remove("DELETE FROM \"Product\" WHERE \"ID\" = ?", gone)).ignored();
    await(db().execute("PRAGMA foreign_keys = ON"));

    const QList<StockAdjustmentModel> entries = await(adjustments.list());
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].productId(), gone);
    // The entry of a deleted product stays in the list, without name or label.
    EXPECT_EQ(entries[0].productName(), std::nullopt);
    EXPECT_EQ(entries[0].variantLabel(), std::nullopt);
    EXPECT_EQ(entries[0].reason(), StockAdjustmentReason::theft);
    EXPECT_EQ(entries[1].productId(), bare);
    // With no catalogue to name it, the variant's own description is used.
    EXPECT_EQ(entries[1].productName(), "Variant text");
    EXPECT_EQ(entries[1].variantLabel(), std::nullopt);
    // Stored as "stolen", which is no known reason, while "theft" above is one.
    EXPECT_EQ(entries[1].reason(), StockAdjustmentReason::other);
    EXPECT_EQ(entries[2].productId(), redXl);
    EXPECT_EQ(entries[2].productName(), "Mug");
    EXPECT_EQ(entries[2].variantLabel(), QString::fromUtf8("Red · XL"));
    EXPECT_EQ(entries[3].productId(), redOnly);
    EXPECT_EQ(entries[3].variantLabel(), "Red");
    EXPECT_EQ(entries[3].reason(), StockAdjustmentReason::damaged);
    EXPECT_EQ(entries[3].delta(), d("-2"));
    // Stored as 09:00 at +01:00, which is 08:00 UTC.
    EXPECT_EQ(entries[3].date(), QDateTime::fromString("2026-01-05T08:00:00Z", Qt::ISODate));
    // The order of the two entries with equal dates rests on the ids rising with each insert.
    EXPECT_LT(sameA, sameB);
    EXPECT_LT(older, newest);
}

TEST(StockAdjustmentReasonOf, UnknownStoredTextsReadAsOther) {
    EXPECT_EQ(StockAdjustmentService::reasonOf("countError"), StockAdjustmentReason::countError);
    EXPECT_EQ(StockAdjustmentService::reasonOf("found"), StockAdjustmentReason::found);
    // The match is case-sensitive.
    EXPECT_EQ(StockAdjustmentService::reasonOf("Found"), StockAdjustmentReason::other);
    EXPECT_EQ(StockAdjustmentService::reasonOf(""), StockAdjustmentReason::other);
}

}  // namespace
