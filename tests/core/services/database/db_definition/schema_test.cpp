/*
 * Pins the schema of the product, stock and sales tables to spelled-out expectations. One list of
 * expected values drives two tests: one reads the columns back from SQLite after the fixture has
 * created the tables, the other asks the table classes for their entity positions and sync keys
 * without opening a database. Both pair entries by index, so this list, the fixture's tables() and
 * the list of declarations must keep the same order and length. The last test compares generated
 * SQL texts character by character, on tables built with a null database.
 */
#include "tests/core/services/database/db_definition/tables_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace {

// Only the test that reads columns back needs the fixture. The others use plain TEST under the
// suite name TablesSchema, because googletest does not let one suite mix tests with different
// fixture classes.
class TablesSchemaTest : public kordavel::test::TablesFixture {};

// One row per table. A new table needs a row here, an entry in the fixture's tables() and a
// declared<>() entry, all at the same index.
struct Expected {
    // The comparison is case-sensitive, so "lot" and "Order_line" must be written exactly as the
    // table reports itself. The name also labels failures through SCOPED_TRACE.
    const char* table;
    // Compared with the class's entityPosition(). It is a value of its own, not the index in this
    // list: Coupon sits at index 3 and has position 12.
    int entity;
    const char* syncKey;
    // Column names in declared order, joined by single spaces, the same shape the test builds from
    // SQLite's answer. A renamed, moved, added or dropped column changes the string.
    const char* columns;
};

// Spelled as stored files have them; the entity positions and sync keys of the schema.
const Expected kExpected[] = {
    {"ProductCategory", 6, "", "ID Name Path parent_ID"},
    {"ProductCatalog", 7, "product_catalog",
     "ID Remote_ID Name Tags WithoutOptions Description Product_type UnitOfMesure Options Tax_ids "
     "Image_id Gallery ProductCategory_ID Default_Product_ID Active Archived PublishedOnTamsira "
     "TamsiraCategory_ID TamsiraCategoryLocked FeaturedInTill Perishable Weight TamsiraAttributes"},
    {"Product", 8, "product",
     "ID Remote_ID Description Image_id BuyPrice SellPrice sku OptionsValues Extensions Gallery "
     "Quantity reservedQuantity previewQuantity ProductCatalog_ID TamsiraAttributes"},
    {"Coupon", 12, "coupon",
     "ID Remote_ID Code Name Description Percent Scope ProductCatalog_IDs UsageLimit StartsAt "
     "ExpiresAt AllowReuse Active Automatic MinAmount CreatedAt CreatedByUserId"},
    {"CouponRedemption", 16, "",
     "ID Remote_ID Coupon_remote_ID Order_remote_ID Code Percent BuyerKey BuyerLabel "
     "CheckoutReference StoreOrderRef StoreSubtotal EligibleSubtotal DiscountAmount Lines Status "
     "Reason History CreatedAt RedeemedAt UpdatedAt"},
    {"StockAdjustment", 17, "stock_adjustment",
     "ID Remote_ID Product_ID AdjustmentDate QuantityBefore QuantityAfter Reason Note "
     "CreatedByUserId"},
    {"Order", 83, "order",
     "ID Remote_ID Order_ref Partner_ID Order_date Invoice_address_ID Delivery_address_ID "
     "CurrencySymbol Discount Total_amount Total_tax Total_HT Payment_term Payment_mode "
     "Order_state OrderType Origin Foreign_currency Exchange_rate No_stamp_duty"},
    {"Order_line", 84, "order_line",
     "ID Remote_ID Order_ID Product_ID Description Quantity Discount UnitOfMesure Unit_price "
     "Tax_ids Total_amount Total_tax Total_HT Delivred_Quantity Invoiced_Quantity "
     "Cancelled_quantity"},
    {"Quote", 85, "quote",
     "ID Remote_ID Quote_ref Partner_ID Quote_date Valid_until Invoice_address_ID "
     "Delivery_address_ID CurrencySymbol Discount Total_amount Total_tax Total_HT Payment_term "
     "Payment_mode Quote_state Order_ID Note"},
    {"Quote_line", 86, "quote_line",
     "ID Remote_ID Quote_ID Product_ID Description Quantity Discount UnitOfMesure Unit_price "
     "Tax_ids Total_amount Total_tax Total_HT"},
    {"Ticket", 87, "ticket",
     "ID Remote_ID Ticket_ref Order_ID Ticket_date CurrencySymbol AccountMove_IDs Payment_mode "
     "Ticket_state"},
    {"Invoice", 88, "invoice",
     "ID Remote_ID Invoice_ref Partner_ID Order_ID Invoice_date CurrencySymbol Discount "
     "AccountMove_IDs Payment_term Payment_mode Invoice_state Tamsira_commission "
     "Tamsira_commission_rate Kind Origin_invoice_ID Origin_ticket_ID"},
    {"Invoice_line", 89, "invoice_line",
     "ID Remote_ID Description Quantity Discount Total_amount UnitOfMesure Unit_price Tax_ids "
     "Order_line_ID invoice_ID Product_ID"},
    {"Ticket_line", 90, "ticket_line",
     "ID Remote_ID Description Quantity Discount Total_amount UnitOfMesure Unit_price Tax_ids "
     "Order_line_ID ticket_ID Product_ID"},
    {"Delivery", 91, "delivery",
     "ID Remote_ID Delivery_ref DeliveryType Delivery_date Delivery_address_ID Order_ID state "
     "Delivery_method Transport_provider_ID Transport_cost Weight Tracking_ref Driver_name "
     "Driver_phone"},
    {"StockMove", 92, "", "ID Direction Order_id Delivery_ID Move_date"},
    {"Warehouse", 93, "", "ID Name Delivery_address_ID"},
    {"StockMoveLine", 94, "", "ID Quantity Product_ID StockMove_ID Warehouse_ID"},
    {"StockRecipe", 95, "stock_recipe", "ID Remote_ID Name Notes Active"},
    {"StockRecipeLine", 96, "stock_recipe_line",
     "ID Remote_ID Recipe_ID Product_ID Quantity Role UnitOfMesure"},
    {"StockTransformation", 97, "stock_transformation",
     "ID Remote_ID Reference Recipe_ID TransformationDate Notes CreatedByUserId RequiresSignature "
     "SignedByUserId SignedAt RecipeName OutputsPending CompletedAt"},
    {"StockTransformationLine", 98, "stock_transformation_line",
     "ID Remote_ID Transformation_ID Product_ID Quantity Role UnitCost UnitOfMesure"},
    {"lot", 99, "", "ID Reference ManufacturingDate ExpirationDate StockMoveLine_ID"},
    {"Delivery_line", 100, "delivery_line",
     "ID Remote_ID Delivred_Quantity Quantity_To_Deliver Quantity_To_Returned Returned "
     "delivery_id Order_Line_ID state"},
    {"TamsiraCategory", 101, "", "ID Parent_ID Slug NameFr NameEn NameAr Position Attributes"},
    {"Payment", 105, "payment",
     "ID Remote_ID amount_payment transaction_ref State Partner_ID Invoice_ID Payment_date "
     "Payment_mode"},
};

// Both values come from static members, so no table object or database is needed. Returning them
// as a pair lets unrelated table classes share one array.
template <typename Table>
std::pair<int, QString> declared() {
    return {Table::entityPosition(), Table::tableSyncKey()};
}

// Goes through the stored file rather than the classes: the fixture has run each table's CREATE
// TABLE text, and SQLite then reports which columns it made of it.
TEST_F(TablesSchemaTest, CreatesEveryTableWithItsColumnsInDeclaredOrderAndSpelling) {
    const QList<TableInfo*> created = tables();
    // Must stop the test, not just record a failure, since the loop uses an index of the created
    // tables to read kExpected.
    ASSERT_EQ(created.size(), std::size(kExpected));
    for (qsizetype i = 0; i < created.size(); ++i) {
        const Expected& expected = kExpected[i];
        // Names the table in each failure of this round; otherwise a mismatch would not tell which
        // entry it belongs to.
        SCOPED_TRACE(expected.table);
        EXPECT_EQ(created[i]->actualTableName(), expected.table);
        const SqlRows info = await(db().select(
            QStringLiteral("PRAGMA table_info(\"%1\")").arg(created[i]->actualTableName())));
        QStringList stored;
        // table_info gives one row per column in the order of the table's definition, so appending
        // as they come keeps that order for the comparison.
        for (const SqlRow& column : info) stored.append(column.value("name").toString());
        EXPECT_EQ(stored.join(' '), expected.columns);
    }
}

// Checks the declarations apart from any file, so a wrong position or key is reported even when
// the table's SQL is right.
TEST(TablesSchema, DeclaresEachTablesEntityPositionAndSyncKey) {
    // Listed in the order of kExpected, by class and not by table name: OrderLine stands at the
    // index of "Order_line", TamsiraCategoryTable at that of "TamsiraCategory". Two entries
    // swapped here fail at both of their indexes.
    const std::pair<int, QString> declarations[] = {declared<ProductCategory>(),
                                                    declared<ProductCatalog>(),
                                                    declared<Product>(),
                                                    declared<Coupon>(),
                                                    declared<CouponRedemption>(),
                                                    declared<StockAdjustment>(),
                                                    declared<Order>(),
                                                    declared<OrderLine>(),
                                                    declared<Quote>(),
                                                    declared<QuoteLine>(),
                                                    declared<Ticket>(),
                                                    declared<Invoice>(),
                                                    declared<InvoiceLine>(),
                                                    declared<TicketLine>(),
                                                    declared<Delivery>(),
                                                    declared<StockMove>(),
                                                    declared<Warehouse>(),
                                                    declared<StockMoveLine>(),
                                                    declared<StockRecipe>(),
                                                    declared<StockRecipeLine>(),
                                                    declared<StockTransformation>(),
                                                    declared<StockTransformationLine>(),
                                                    declared<Lot>(),
                                                    declared<DeliveryLine>(),
                                                    declared<TamsiraCategoryTable>(),
                                                    declared<Payment>()};
    // Guards the indexing below: with fewer declarations than expected rows, the loop would read
    // past the end of the array.
    ASSERT_EQ(std::size(declarations), std::size(kExpected));
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        SCOPED_TRACE(kExpected[i].table);
        // For example index 6 takes declared<Order>() and expects 83, and the next index takes
        // declared<OrderLine>() and expects 84.
        EXPECT_EQ(declarations[i].first, kExpected[i].entity);
        EXPECT_EQ(declarations[i].second, kExpected[i].syncKey);
    }
}

// Building the texts needs only the table's own declaration, hence the null database. The
// comparisons cover spacing and quoting too, down to the missing blank in "FOREIGN
// KEY(parent_ID)REFERENCES".
TEST(TablesSchema, WritesTheDeclaredTextsExactly) {
    EXPECT_EQ(ProductCategory(nullptr).createTableStatement(),
              "CREATE TABLE IF NOT EXISTS \"ProductCategory\" (\"ID\" INTEGER NOT NULL PRIMARY KEY "
              "AUTOINCREMENT, \"Name\" TEXT, \"Path\" TEXT, \"parent_ID\" INTEGER, CONSTRAINT "
              "fk_category FOREIGN KEY(parent_ID)REFERENCES ProductCategory(ID)ON UPDATE NO ACTION "
              "ON DELETE NO ACTION);");
    // Covers two foreign keys with different delete rules: deleting an order sets the quote's
    // Order_ID to NULL, while a partner still named by a quote cannot be deleted when foreign keys
    // are enforced.
    EXPECT_EQ(
        Quote(nullptr).createTableStatement(),
        "CREATE TABLE IF NOT EXISTS \"Quote\" (\"ID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
        "\"Remote_ID\" TEXT, \"Quote_ref\" TEXT, \"Partner_ID\" INTEGER, \"Quote_date\" TEXT, "
        "\"Valid_until\" TEXT, \"Invoice_address_ID\" INTEGER, \"Delivery_address_ID\" INTEGER, "
        "\"CurrencySymbol\" TEXT, \"Discount\" TEXT, \"Total_amount\" TEXT, \"Total_tax\" TEXT, "
        "\"Total_HT\" TEXT, \"Payment_term\" TEXT, \"Payment_mode\" TEXT, \"Quote_state\" TEXT NOT "
        "NULL, \"Order_ID\" INTEGER, \"Note\" TEXT, CONSTRAINT fk_quote_partner FOREIGN "
        "KEY(Partner_ID)REFERENCES Partner(ID)ON UPDATE NO ACTION ON DELETE NO ACTION, CONSTRAINT "
        "fk_quote_order FOREIGN KEY(Order_ID)REFERENCES \"Order\"(ID)ON UPDATE NO ACTION ON DELETE "
        "SET NULL);");
    // Here both foreign keys use NO ACTION, so with enforcement on, a quote cannot be deleted
    // while lines still point to it.
    EXPECT_EQ(QuoteLine(nullptr).createTableStatement(),
              "CREATE TABLE IF NOT EXISTS \"Quote_line\" (\"ID\" INTEGER NOT NULL PRIMARY KEY "
              "AUTOINCREMENT, \"Remote_ID\" TEXT, \"Quote_ID\" INTEGER, \"Product_ID\" INTEGER NOT "
              "NULL, \"Description\" TEXT NOT NULL, \"Quantity\" TEXT, \"Discount\" TEXT NOT NULL, "
              "\"UnitOfMesure\" TEXT, \"Unit_price\" TEXT, \"Tax_ids\" TEXT, \"Total_amount\" TEXT "
              "NOT NULL, \"Total_tax\" TEXT NOT NULL, \"Total_HT\" TEXT NOT NULL, CONSTRAINT "
              "fk_quote_line_product FOREIGN KEY(Product_ID)REFERENCES Product(ID)ON UPDATE NO "
              "ACTION ON DELETE NO ACTION, CONSTRAINT fk_quote_line_quote FOREIGN "
              "KEY(Quote_ID)REFERENCES Quote(ID)ON UPDATE NO ACTION ON DELETE NO ACTION);");

    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas between the initializers would otherwise split the macro's arguments. parentID is
    // left unset and must print as null.
    EXPECT_EQ((ProductCategoryData{.id = 1, .name = "Tous les produits", .path = ""}.toString()),
              "ProductCategoryData(id: 1, name: Tous les produits, path: , parentID: null)");

    // The keyword table is quoted wherever this layer names it, and in the declared texts.
    Order order(nullptr);
    // Only the beginning is compared; the point here is the quoted table name.
    EXPECT_TRUE(order.createTableStatement().startsWith("CREATE TABLE IF NOT EXISTS \"Order\" ("));
    // SQLite refuses to add a NOT NULL column to a table with rows unless it has a non-null
    // default, so DEFAULT 0 must be part of the text. Rows already stored then read 0.
    EXPECT_EQ(order.addColumnStatement(order.noStampDuty()),
              "ALTER TABLE \"Order\" ADD COLUMN \"No_stamp_duty\" INTEGER NOT NULL DEFAULT 0;");
    // value(0) yields an empty string if the list has no constraints, so a lost constraint is a
    // failed comparison and not an out-of-range access.
    EXPECT_EQ(
        StockMove(nullptr).customConstraints().value(0),
        "CONSTRAINT fk_order FOREIGN KEY(Order_id)REFERENCES \"Order\"(ID)ON UPDATE NO ACTION "
        "ON DELETE NO ACTION");

    DeliveryLine line(nullptr);
    // The reference is spelled Order_Line(id) while the table is Order_line with column ID. SQLite
    // matches identifiers without regard to ASCII case, so it still resolves, but the text itself
    // is compared as written.
    EXPECT_EQ(line.orderLineID().definition(),
              "\"Order_Line_ID\" INTEGER REFERENCES Order_Line(id)ON UPDATE NO ACTION ON DELETE NO "
              "ACTION");
    // SQLite reads FALSE as the integer 0. The column has no NOT NULL, so an explicit NULL can
    // still be stored.
    EXPECT_EQ(line.returned().definition(), "\"Returned\" INTEGER DEFAULT FALSE");
    EXPECT_EQ(Invoice(nullptr).kind().definition(), "\"Kind\" TEXT NOT NULL DEFAULT 'invoice'");
    TamsiraCategoryTable categories(nullptr);
    // Unlike the ids in the CREATE texts above, this one has no AUTOINCREMENT; the text and the
    // flag are checked separately so that they cannot drift apart.
    EXPECT_EQ(categories.id().definition(), "\"ID\" INTEGER NOT NULL PRIMARY KEY");
    EXPECT_FALSE(categories.id().autoIncrement);
    // The column comes from a second temporary table object; both temporaries live until the end
    // of the full expression, so the column can be used while the statement is built.
    EXPECT_EQ(
        ProductCatalog(nullptr).addColumnStatement(ProductCatalog(nullptr).perishable()),
        "ALTER TABLE \"ProductCatalog\" ADD COLUMN \"Perishable\" INTEGER NOT NULL DEFAULT 0;");
}

}  // namespace
