/*
 * Gives tests a database file in which the product, stock and sales tables have just been made
 * from their own CREATE TABLE texts, with foreign keys enforced. SetUp() walks the list from
 * tables(), which tests can also use to visit the same tables. The two refused helpers turn an
 * SQLite error into its extended result code, to be compared with the constants at the end.
 */
#pragma once

#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/db_definition/tables/coupon.g.h"
#include "core/services/database/db_definition/tables/coupon_redemption.g.h"
#include "core/services/database/db_definition/tables/delivery.g.h"
#include "core/services/database/db_definition/tables/delivery_line.g.h"
#include "core/services/database/db_definition/tables/invoice.g.h"
#include "core/services/database/db_definition/tables/invoice_line.g.h"
#include "core/services/database/db_definition/tables/lot.g.h"
#include "core/services/database/db_definition/tables/order.g.h"
#include "core/services/database/db_definition/tables/order_line.g.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/db_definition/tables/payment.g.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/product_catalog.g.h"
#include "core/services/database/db_definition/tables/product_category.g.h"
#include "core/services/database/db_definition/tables/quote.g.h"
#include "core/services/database/db_definition/tables/quote_line.g.h"
#include "core/services/database/db_definition/tables/stock_adjustment.g.h"
#include "core/services/database/db_definition/tables/stock_move.g.h"
#include "core/services/database/db_definition/tables/stock_move_line.g.h"
#include "core/services/database/db_definition/tables/stock_recipe.g.h"
#include "core/services/database/db_definition/tables/stock_recipe_line.g.h"
#include "core/services/database/db_definition/tables/stock_transformation.g.h"
#include "core/services/database/db_definition/tables/stock_transformation_line.g.h"
#include "core/services/database/db_definition/tables/tamsira_category.g.h"
#include "core/services/database/db_definition/tables/ticket.g.h"
#include "core/services/database/db_definition/tables/ticket_line.g.h"
#include "core/services/database/db_definition/tables/warehouse.g.h"
#include "tests/core/services/database/database_fixture.h"

#include <QStringList>

namespace kordavel::test {

// Keeps the order of the failures and any repeats: a field that fails twice is listed twice.
inline QStringList fieldNames(const VerificationResult& failures) {
    QStringList names;
    for (const IntegrityFailure& failure : failures) names.append(failure.field);
    return names;
}

// A file holding the product, stock and sales document tables (and a bare partner table for
// their foreign keys), created afresh with their own CREATE TABLE texts, whatever the opening
// made of the file; foreign keys enforced.
class TablesFixture : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // With enforcement on, dropping a table first deletes its rows, which can fail while rows
        // of another table still refer to them.
        await(db().execute("PRAGMA foreign_keys = OFF"));
        await(db().execute("DROP TABLE IF EXISTS \"Partner\""));
        // ID must be the primary key, because a foreign key has to point to a primary key or
        // unique column. A test that sets a Partner_ID must first insert that partner.
        await(db().execute("CREATE TABLE Partner (ID INTEGER PRIMARY KEY)"));
        for (TableInfo* table : tables()) {
            await(db().execute(
                QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(table->actualTableName())));
            // The text says IF NOT EXISTS, so without the drop before it an older table would be
            // silently kept and tested instead.
            await(db().execute(table->createTableStatement()));
        }
        await(db().execute("PRAGMA foreign_keys = ON"));
        // Drops what the setup itself logged, so a test sees only its own entries.
        log.clear();
    }

    // The pointers refer to tables held by the database and are not to be deleted. The order is
    // relied on by the schema test, which compares by index. Partner is left out, since SetUp()
    // makes a bare one by hand.
    QList<TableInfo*> tables() {
        AppDatabase& d = db();
        return {&d.productCategory(),
                &d.productCatalog(),
                &d.product(),
                &d.coupon(),
                &d.couponRedemption(),
                &d.stockAdjustment(),
                &d.order(),
                &d.orderLine(),
                &d.quote(),
                &d.quoteLine(),
                &d.ticket(),
                &d.invoice(),
                &d.invoiceLine(),
                &d.ticketLine(),
                &d.delivery(),
                &d.stockMove(),
                &d.warehouse(),
                &d.stockMoveLine(),
                &d.stockRecipe(),
                &d.stockRecipeLine(),
                &d.stockTransformation(),
                &d.stockTransformationLine(),
                &d.lot(),
                &d.deliveryLine(),
                &d.tamsiraCategory(),
                &d.payment()};
    }

    // Runs a statement that SQLite must refuse; gives its extended result code.
    int refusedCode(const QString& sql) {
        // Other kinds of exception pass through and fail the test.
        try {
            await(db().execute(sql));
        } catch (const SqliteException& error) {
            return error.extendedCode();
        }
        // The statement was accepted, and its effect stays in the file. 0 matches none of the
        // refusal codes, so a comparison with one of them fails.
        return 0;
    }

    // Like refusedCode(), but goes through the typed insert, so the table's own column mapping
    // takes part. The companion is taken by value and moved on.
    template <typename Table>
    int refusedInsert(const Table& table, typename Table::Companion companion) {
        try {
            await(db().insertInto(table, std::move(companion)));
        } catch (const SqliteException& error) {
            return error.extendedCode();
        }
        return 0;
    }
};

// An extended code holds the primary code in its low byte and the detail above it: 1299 is 5 * 256
// + 19, where 19 is SQLITE_CONSTRAINT.
inline constexpr int kNotNullRefused = 1299;     // SQLITE_CONSTRAINT_NOTNULL
// 3 * 256 + 19. Arises only while enforcement is on, for a child row without its parent or the
// removal of a parent still referred to.
inline constexpr int kForeignKeyRefused = 787;   // SQLITE_CONSTRAINT_FOREIGNKEY
// 6 * 256 + 19, for a row whose primary key is already taken.
inline constexpr int kPrimaryKeyRefused = 1555;  // SQLITE_CONSTRAINT_PRIMARYKEY

}  // namespace kordavel::test
