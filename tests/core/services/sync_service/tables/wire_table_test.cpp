/*
 * Checks the descriptions that turn pulled JSON records into column values. One test compares the
 * text in the descriptions with the real database: table names, column names, parent tables and
 * key uniqueness. The other cuts a description down to a single field, reads a record holding an
 * id and at most that field's key, and turns the result into a word or a value that a case table
 * can state. Both work on the shared list from wireTables(), which they read without changing.
 */
#include "core/services/sync_service/tables/wire_table.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "tests/core/services/sync_service/tables/sync_tables_fixture.h"

#include <QJsonArray>
#include <QSet>

namespace kordavel {
namespace {

using WireTableTest = test::SyncTablesFixture;

// Looks a description up by its sync key with a linear scan. The result points into the shared
// list, so a caller copies the description before altering it; an unknown key gives nullptr.
const WireTable* describedTable(const QString& syncKey) {
    for (const WireTable* table : wireTables())
        if (table->syncKey == syncKey) return table;
    return nullptr;
}

// The columns are named by text: a misspelt one would only show when a record crossed.
TEST_F(WireTableTest, EveryDescribedFieldNamesAColumnOfItsTableAndAKeyOnce) {
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(wireTables().isEmpty());
    // Parent tables are named by their SQL name, so the names come from SQLite's own catalogue
    // rather than from the descriptions under test.
    const SqlRows tables =
        test::await(db().select("SELECT name FROM sqlite_master WHERE type = 'table'"));
    QSet<QString> sqlTables;
    for (const SqlRow& row : tables) sqlTables.insert(row["name"].toString());
    for (const WireTable* table : wireTables()) {
        SCOPED_TRACE(table->syncKey.toStdString());
        EXPECT_NE(configForSyncKey(table->syncKey), nullptr);
        const TableInfo& info = table->table(db());
        EXPECT_EQ(info.actualTableName(), table->sqlTable);
        // Starting the set with "id" makes a description that lists "id" as an ordinary field
        // count as a duplicate.
        QSet<QString> keys{"id"};
        for (const WireField& field : table->fields) {
            SCOPED_TRACE(field.key.toStdString());
            EXPECT_FALSE(keys.contains(field.key));
            keys.insert(field.key);
            // A field may have no column of its own; a column is looked up when one is named.
            if (!field.column.isEmpty()) {
                EXPECT_NE(info.columnByName(field.column), nullptr);
            }
            if (!field.parent.isEmpty()) {
                EXPECT_TRUE(sqlTables.contains(field.parent));
            }
            // An Enum field must have enumName set; for other kinds it is not checked.
            if (field.kind == WireKind::Enum) {
                EXPECT_TRUE(field.enumName);
            }
        }
    }
}

// One key of a pulled record read alone, as its description says: "fails" for a refused
// record, "waits" for one kept for a later try, "skipped" for one not stored, "kept" when the
// row keeps its value, else what the column receives.
TEST_F(WireTableTest, EachFieldReadsStrictlyOrLenientlyAsDescribed) {
    struct Case {
        const char* table;
        const char* key;
        const char* value;  // JSON, or nullptr for an absent key
        const char* stored;
    };
    // The same input can end differently by table. A missing quantity gives null for order_line
    // and 0 for invoice_line; the id 12345, for which the test stores no row, makes
    // order_line.order_id wait but leaves order.partner_id as it was. An empty expected text means
    // an empty string, which is distinct from "null".
    const Case cases[] = {
        {"order_line", "quantity", nullptr, "null"},
        {"order_line", "quantity", "\"abc\"", "fails"},
        {"order_line", "unit_price", nullptr, "null"},
        {"invoice_line", "quantity", nullptr, "0"},
        {"invoice_line", "unit_price", "null", "0"},
        {"invoice_line", "quantity", "2.50", "2.5"},
        {"ticket_line", "unit_of_mesure", nullptr, "fails"},
        {"order_line", "product_id", "null", "skipped"},
        {"order_line", "order_id", "12345", "waits"},
        {"order_line", "description", nullptr, ""},
        {"coupon", "percent", "\"abc\"", "0"},
        {"coupon", "percent", "true", "0"},
        {"coupon", "percent", "\"12.50\"", "12.5"},
        {"coupon", "scope", nullptr, "all"},
        {"coupon", "active", nullptr, "1"},
        {"coupon", "code", "5", "fails"},
        {"coupon_redemption", "store_subtotal", "\"abc\"", "null"},
        {"coupon_redemption", "discount_amount", "7", "7"},
        {"coupon_redemption", "coupon_id", "\"44\"", "44"},
        {"coupon_redemption", "status", nullptr, "pending"},
        {"coupon_redemption", "lines", "[{\"sku\":\"A\"}]", "[{\"sku\":\"A\"}]"},
        {"order", "no_stamp_duty", "\"true\"", "0"},
        {"order", "no_stamp_duty", "true", "1"},
        {"order", "order_state", nullptr, "fails"},
        {"order", "order_type", "\"lend\"", "fails"},
        {"order", "payment_term", "null", "null"},
        {"order", "partner_id", "12345", "kept"},
        {"order", "origin", "\"tamsira\"", "tamsira"},
        {"invoice", "kind", "\"refund\"", "invoice"},
        {"invoice", "kind", "3", "fails"},
        {"invoice", "discount", nullptr, "0"},
        {"invoice", "account_move_ids", "[null, 12345]", ""},
        {"payment", "payment_date", "null", "fails"},
        {"payment", "invoice_id", "12345", "waits"},
        {"quote", "quote_state", "\"zzz\"", "open"},
        {"partner", "company_legal", "\"xyz\"", "kept"},
        {"partner", "company_legal", "null", "kept"},
        {"partner", "company_legal", "\"sarl\"", "sarl"},
        {"partner", "active", nullptr, "1"},
        {"partner", "archived", "\"no\"", "fails"},
        {"partner", "default_address_id", "12345", "kept"},
        {"partner", "default_address_id", "\"x\"", "fails"},
        {"partner", "addresses", "[null]", ""},
        {"partner", "partner_type", "\"customer,,provider\"", "customer,provider"},
        {"partner", "partner_type", "\"friend\"", "fails"},
        {"delivery_line", "delivery_id", "12345", "waits"},
        {"delivery_line", "state", nullptr, "fails"},
        {"tax", "tax_type", "\"zzz\"", "others"},
        {"tax", "tax_type", "5", "fails"},
        {"address", "address1", nullptr, ""},
        {"address", "latitude", "36", "36"},
        {"address", "latitude", "\"36\"", "fails"},
        {"file", "file_id", nullptr, "fails"},
        {"file", "content", "\"abc\"", "fails"},
        {"account_move", "journal", "\"XYZ\"", "fails"},
        {"account_move_line", "account_move_id", "12345", "waits"},
        {"product", "buy_price", nullptr, "fails"},
        {"product", "product_catalog_id", "12345", "kept"},
        {"product_catalog", "perishable", "\"true\"", "0"},
        {"product_catalog", "featured_in_till", nullptr, "0"},
        {"product_catalog", "default_product_id", nullptr, "kept"},
        {"product_catalog", "default_product_id", "null", "null"},
        {"product_catalog", "tags", "[\"a\", 5]", "fails"},
        {"stock_recipe", "active", nullptr, "null"},
        {"stock_recipe_line", "recipe_id", "null", "skipped"},
        {"stock_recipe_line", "quantity", nullptr, "0"},
        {"stock_transformation", "signed_at", "\"soon\"", "null"},
        {"stock_transformation", "transformation_date", "\"soon\"", "fails"},
        {"stock_transformation", "requires_signature", nullptr, "0"},
        {"stock_transformation_line", "product_id", "12345", "waits"},
        {"stock_adjustment", "reason", nullptr, "other"},
        {"stock_adjustment", "adjustment_date", nullptr, "fails"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(c.table, c.key, c.value ? c.value : "absent")
                         .toStdString());
        const WireTable* table = describedTable(c.table);
        ASSERT_NE(table, nullptr);
        // The copy is cut down to one field so that the outcome can come from no other, and the
        // shared description stays intact.
        WireTable single = *table;
        single.fields.clear();
        for (const WireField& field : table->fields)
            if (field.key == QLatin1String(c.key)) single.fields.append(field);
        // A misspelt key in a case would leave no field, and a repeated one two; stopping here
        // also keeps first() from running on an empty list.
        ASSERT_EQ(single.fields.size(), 1);
        const WireField field = single.fields.first();
        QJsonObject json{{"id", 1}};
        // The value is parsed inside an array because a JSON document is an object or an array at
        // its top. The quoted text "12.50" becomes ["12.50"], whose first element is a string, and
        // percent then gives 12.5. An absent key is simply not inserted, which is different from
        // inserting null.
        if (c.value)
            json.insert(c.key,
                        QJsonDocument::fromJson(QByteArray("[") + c.value + "]").array().first());
        // The return type is spelled out because the branches return both literals and QStrings.
        const QString stored = session([&](SqlSession& s) -> QString {
            try {
                const std::optional<PulledColumns> columns =
                    single.read(s, PulledRecord(single.syncKey, json));
                // No columns at all means the record is left out; columns without this one mean
                // the row keeps its value. The two must be told apart before value() is asked.
                if (!columns) return "skipped";
                if (!columns->has(field.column)) return "kept";
                const SqlValue value = columns->value(field.column);
                return value.isNull() ? QStringLiteral("null") : value.toString();
            } catch (const SyncParentMissingError&) {
                return "waits";
            } catch (const SyncRecordError&) {
                return "fails";
            }
        });
        EXPECT_EQ(stored, QString(c.stored));
    }
}

}  // namespace
}  // namespace kordavel
