/*
 * Builds, once and in memory, the ordered list of tables, indexes, triggers and text indexes of
 * the local SQLite database, with the SQL of the indexes and triggers. The first lookup runs the
 * builder in plan(); later ones read the same constant lists, one of schema entities and one of
 * sync keys. The trigger texts carry the change capture: a write to a synchronised table adds a
 * row to SyncOutbox, and a change of a product's stock adds a row to StockDelta, whose own trigger
 * queues it. Nothing here runs SQL.
 */
#include "core/services/database/db_definition/schema_plan.h"

#include "core/services/database/db_definition/account_balance_schema.h"
#include "core/services/database/db_definition/cash_schema.h"
#include "core/services/database/db_definition/text_search_schema.h"

#include <QHash>

namespace kordavel::schema_plan {

namespace {

using Kind = SchemaEntityKind;

// Keywords that a trigger must quote to name the table.
QString tableInSql(const QString& table) {
    // Unquoted, this name would be a syntax error in the statement. The match is exact, so
    // Order_line passes through as it is. Entries and sync keys keep the bare name; the quotes go
    // into SQL text only.
    return table == QLatin1String("Order") ? QStringLiteral("\"Order\"") : table;
}

// One row in SyncSuppress, whatever it holds, turns off the triggers that carry this test. The
// outer spaces matter, as the text is joined between the table name and BEGIN.
const QString kSuppressedOnly = QStringLiteral(" WHEN NOT EXISTS (SELECT 1 FROM SyncSuppress) ");
// A device bound to no company records nothing: binding queues what it holds. SyncState holds
// one row at most, so the test costs the same at every write.
const QString kGuard = QStringLiteral(
    " WHEN NOT EXISTS (SELECT 1 FROM SyncSuppress) AND EXISTS (SELECT 1 FROM SyncState WHERE "
    "CompanyID IS NOT NULL) ");

// Both results are constants of this namespace, so returning a reference is sound and copies
// nothing.
const QString& guardOf(const QString& key) {
    return capturedWhileUnbound(key) ? kSuppressedOnly : kGuard;
}

// The entry holds the row's key and id, not its values, so ten updates of a waiting row need one
// entry. The test looks at unclaimed entries only: once an entry has Claimed = 1, the next write
// adds a new one, and a change made after the claim is still queued. The insert leaves Claimed to
// the column's default, which has to be 0 for the test to find the entry. Key `tax` and row 7 give
// ('tax', 7, 'upsert').
QString upsertBody(const QString& key) {
    return QStringLiteral(
               "BEGIN INSERT INTO SyncOutbox (SyncKey, \"RowID\", Operation) SELECT '%1', NEW.ID, "
               "'upsert' WHERE NOT EXISTS (SELECT 1 FROM SyncOutbox WHERE SyncKey = '%1' AND "
               "\"RowID\" = NEW.ID AND Operation = 'upsert' AND Claimed = 0);END")
        .arg(key);
}

// An index on columns of a table, named as it is created.
struct PlainIndex {
    const char* name;
    // The bare SQL name, `Order` without quotes; index() quotes it in the statement and keeps it
    // bare in the entry.
    const char* table;
    // Goes as it stands between the parentheses of CREATE INDEX, so it may be a list such as
    // `Source_type, Source_id` or an expression such as `julianday(Order_date)`.
    const char* columns;
};

// Collects the plan while plan() runs. Each call appends at the end, so the order of the calls is
// the creation order, and a table has to be added before the indexes and triggers on it. The names
// are not checked against the statements: if the two differ, find() knows the entity only by the
// name given here.
class Builder {
  public:
    // A table entry carries no statement, and its name doubles as its table.
    void table(const QString& name) { _entries.append({Kind::Table, name, name, {}}); }
    void index(const QString& name, const QString& table, const QString& statement = {}) {
        _entries.append({Kind::Index, name, table, statement});
    }
    void index(const PlainIndex& plain) {
        const QString name = QString::fromLatin1(plain.name);
        const QString table = QString::fromLatin1(plain.table);
        // For {"order_reference", "Order", "Order_ref"} this gives CREATE INDEX order_reference ON
        // "Order" (Order_ref).
        index(name, table,
              QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                  .arg(name, tableInSql(table), QString::fromLatin1(plain.columns)));
    }
    void trigger(const QString& name, const QString& table, const QString& statement = {}) {
        _entries.append({Kind::Trigger, name, table, statement});
    }
    // The three outbox triggers of a synchronised table.
    void outbox(const QString& key, const QString& table) {
        // The names must agree with those that upsertTrigger() and deleteTrigger() write into
        // their statements: key `coupon` gives sync_outbox_coupon_insert,
        // sync_outbox_coupon_update and sync_outbox_coupon_delete in both places. outboxTriggers()
        // also relies on the prefix.
        const QString prefix = QStringLiteral("sync_outbox_") + key;
        trigger(prefix + QStringLiteral("_insert"), table, upsertTrigger(key, table, false));
        trigger(prefix + QStringLiteral("_update"), table, upsertTrigger(key, table, true));
        trigger(prefix + QStringLiteral("_delete"), table, deleteTrigger(key, table));
        // Recorded together with the triggers, so that a table captured this way also gets its
        // Remote_ID index further down.
        _keys.append({key, table});
    }
    // For tables whose triggers are added one by one, StockDelta and Product: without this call
    // they would have outbox triggers but no key in syncKeys().
    void key(const QString& key, const QString& table) { _keys.append({key, table}); }

    // Must stay unchanged once built, since find() hands out pointers into it and entityPosition()
    // subtracts them.
    QList<Entry> _entries;
    // Holds only the tables that passed through outbox() or key(), in the order of those calls.
    QList<SyncKeyEntry> _keys;
};

// The lambda fills the static on the first call, and C++ makes concurrent first callers wait for
// it. The lambda may call upsertTrigger() and deleteTrigger() because these do not read the plan;
// calling entries(), find() or another reader from it would enter the initialisation again, which
// is undefined behaviour.
const Builder& plan() {
    static const Builder built = [] {
        Builder b;
        // Position 1 for entityPosition(); the index below is 2, SyncSuppress 3 and SyncOutbox 4.
        // An entry inserted in the middle shifts the positions of all that follow it.
        b.table(QStringLiteral("StockDelta"));
        b.index(QStringLiteral("stock_delta_pending"), QStringLiteral("StockDelta"),
                QStringLiteral(
                    "CREATE INDEX stock_delta_pending ON StockDelta (Product_ID, Remote_ID)"));
        b.table(QStringLiteral("SyncSuppress"));
        b.table(QStringLiteral("SyncOutbox"));
        // Unlike upsertBody(), this adds an entry without looking for a waiting one: each delta is
        // a row of its own, and the plan has no update or delete trigger on StockDelta. The insert
        // may itself come from the stock triggers on Product, which then set off this one in turn.
        b.trigger(QStringLiteral("sync_outbox_stock_delta_insert"), QStringLiteral("StockDelta"),
                  QStringLiteral("CREATE TRIGGER sync_outbox_stock_delta_insert AFTER INSERT ON "
                                 "StockDelta") +
                      kGuard +
                      QStringLiteral("BEGIN INSERT INTO SyncOutbox (SyncKey, \"RowID\", Operation) "
                                     "VALUES ('stock_delta', NEW.ID, 'upsert');END"));
        b.key(QStringLiteral("stock_delta"), QStringLiteral("StockDelta"));
        b.table(QStringLiteral("ProductCategory"));
        b.table(QStringLiteral("ProductCatalog"));
        b.table(QStringLiteral("Product"));
        // A new product with stock counts as a change from zero. The condition tests SyncSuppress
        // but not the binding, so an unbound device stores the delta row too, though kGuard then
        // keeps it out of the outbox. A null quantity counts as 0, and a product whose three
        // quantities all round to 0 at four decimals gets no row. A quantity of 2.5 is written as
        // 2.5000.
        b.trigger(
            QStringLiteral("stock_delta_product_insert"), QStringLiteral("Product"),
            QStringLiteral(
                "CREATE TRIGGER stock_delta_product_insert AFTER INSERT ON Product WHEN NOT EXISTS "
                "(SELECT 1 FROM SyncSuppress) AND(round(COALESCE(NEW.Quantity, 0), 4) <> 0 OR "
                "round(COALESCE(NEW.reservedQuantity, 0), 4) <> 0 OR "
                "round(COALESCE(NEW.previewQuantity, 0), 4) <> 0)BEGIN INSERT INTO StockDelta "
                "(Product_ID, Quantity_delta, Reserved_delta, Preview_delta, Created_at) VALUES "
                "(NEW.ID, printf('%.4f', COALESCE(NEW.Quantity, 0)), printf('%.4f', "
                "COALESCE(NEW.reservedQuantity, 0)), printf('%.4f', COALESCE(NEW.previewQuantity, "
                "0)), strftime('%Y-%m-%dT%H:%M:%fZ', 'now'));END"));
        // SQLite fires UPDATE OF when a listed column is named in the SET, even if its value stays
        // the same, so the condition compares old with new. One row holds the three differences:
        // Quantity going from 5 to 3.5 with the others unchanged writes -1.5000, 0.0000 and
        // 0.0000. Rounding keeps floating-point noise, such as 0.30000000000000004 against 0.3,
        // from producing a row of zeros.
        b.trigger(
            QStringLiteral("stock_delta_product_update"), QStringLiteral("Product"),
            QStringLiteral(
                "CREATE TRIGGER stock_delta_product_update AFTER UPDATE OF Quantity, "
                "reservedQuantity, previewQuantity ON Product WHEN NOT EXISTS (SELECT 1 FROM "
                "SyncSuppress) AND(round(COALESCE(NEW.Quantity, 0) - COALESCE(OLD.Quantity, 0), 4) "
                "<> 0 OR round(COALESCE(NEW.reservedQuantity, 0) - COALESCE(OLD.reservedQuantity, "
                "0), 4) <> 0 OR round(COALESCE(NEW.previewQuantity, 0) - "
                "COALESCE(OLD.previewQuantity, 0), 4) <> 0)BEGIN INSERT INTO StockDelta "
                "(Product_ID, Quantity_delta, Reserved_delta, Preview_delta, Created_at) VALUES "
                "(NEW.ID, printf('%.4f', COALESCE(NEW.Quantity, 0) - COALESCE(OLD.Quantity, 0)), "
                "printf('%.4f', COALESCE(NEW.reservedQuantity, 0) - COALESCE(OLD.reservedQuantity, "
                "0)), printf('%.4f', COALESCE(NEW.previewQuantity, 0) - "
                "COALESCE(OLD.previewQuantity, 0)), strftime('%Y-%m-%dT%H:%M:%fZ', 'now'));END"));
        // There is no WHEN clause, so the deltas of a deleted product go even while SyncSuppress
        // holds a row.
        b.trigger(QStringLiteral("stock_delta_product_delete"), QStringLiteral("Product"),
                  QStringLiteral("CREATE TRIGGER stock_delta_product_delete AFTER DELETE ON "
                                 "Product BEGIN DELETE FROM StockDelta WHERE Product_ID = "
                                 "OLD.ID;END"));
        b.table(QStringLiteral("Coupon"));
        b.outbox(QStringLiteral("coupon"), QStringLiteral("Coupon"));
        // Has no outbox() call, so its writes are not queued and it has no sync key, but it does
        // get a Remote_ID index below.
        b.table(QStringLiteral("CouponRedemption"));
        b.table(QStringLiteral("StockAdjustment"));
        b.outbox(QStringLiteral("stock_adjustment"), QStringLiteral("StockAdjustment"));
        b.table(QStringLiteral("integrations"));
        b.outbox(QStringLiteral("integration"), QStringLiteral("integrations"));
        for (const char* name :
             {"cash_station", "cash_users", "cash_registers", "cash_sessions", "cash_movements",
              "cash_transfers", "cash_counts", "cash_closings", "cash_audit_logs", "cash_settings"})
            b.table(QString::fromLatin1(name));
        // The cash indexes and integrity triggers, each with its own statement.
        b.index(QStringLiteral("cash_one_active_session"), QStringLiteral("cash_sessions"),
                cash_schema::cashOneActiveSession().sql);
        b.index(QStringLiteral("cash_one_live_transfer"), QStringLiteral("cash_transfers"),
                cash_schema::cashOneLiveTransfer().sql);
        b.index(QStringLiteral("cash_movements_session"), QStringLiteral("cash_movements"),
                cash_schema::cashMovementsSession().sql);
        b.index(QStringLiteral("cash_sessions_register"), QStringLiteral("cash_sessions"),
                cash_schema::cashSessionsRegister().sql);
        b.trigger(QStringLiteral("cash_movement_no_delete"), QStringLiteral("cash_movements"),
                  cash_schema::cashMovementNoDelete().sql);
        b.trigger(QStringLiteral("cash_movement_frozen"), QStringLiteral("cash_movements"),
                  cash_schema::cashMovementFrozen().sql);
        b.trigger(QStringLiteral("cash_audit_no_delete"), QStringLiteral("cash_audit_logs"),
                  cash_schema::cashAuditNoDelete().sql);
        b.trigger(QStringLiteral("cash_audit_no_update"), QStringLiteral("cash_audit_logs"),
                  cash_schema::cashAuditNoUpdate().sql);
        b.trigger(QStringLiteral("cash_transfer_no_delete"), QStringLiteral("cash_transfers"),
                  cash_schema::cashTransferNoDelete().sql);
        b.trigger(QStringLiteral("cash_transfer_declared_frozen"), QStringLiteral("cash_transfers"),
                  cash_schema::cashTransferDeclaredFrozen().sql);
        b.trigger(QStringLiteral("cash_closing_no_delete"), QStringLiteral("cash_closings"),
                  cash_schema::cashClosingNoDelete().sql);
        b.trigger(QStringLiteral("cash_closing_frozen"), QStringLiteral("cash_closings"),
                  cash_schema::cashClosingFrozen().sql);
        // The keys are singular where the tables are plural, and it is the key that goes into the
        // outbox and the trigger names. cash_station has no call here, so no outbox trigger
        // captures its writes.
        b.outbox(QStringLiteral("cash_user"), QStringLiteral("cash_users"));
        b.outbox(QStringLiteral("cash_register"), QStringLiteral("cash_registers"));
        b.outbox(QStringLiteral("cash_session"), QStringLiteral("cash_sessions"));
        b.outbox(QStringLiteral("cash_movement"), QStringLiteral("cash_movements"));
        b.outbox(QStringLiteral("cash_transfer"), QStringLiteral("cash_transfers"));
        b.outbox(QStringLiteral("cash_count"), QStringLiteral("cash_counts"));
        b.outbox(QStringLiteral("cash_closing"), QStringLiteral("cash_closings"));
        b.outbox(QStringLiteral("cash_audit_log"), QStringLiteral("cash_audit_logs"));
        b.outbox(QStringLiteral("cash_setting"), QStringLiteral("cash_settings"));
        // These come before the outbox() calls on them, since SQLite refuses a trigger or an index
        // on a table that does not exist yet. Being listed does not synchronise a table: Country,
        // Account and Warehouse have no outbox() call, so syncKeyOf() gives them an empty key.
        for (const char* name : {"File",
                                 "Country",
                                 "Currency",
                                 "Address",
                                 "Tax",
                                 "Account",
                                 "AccountMove",
                                 "AccountMoveLine",
                                 "Partner",
                                 "Order",
                                 "Order_line",
                                 "Quote",
                                 "Quote_line",
                                 "Ticket",
                                 "Invoice",
                                 "Invoice_line",
                                 "Ticket_line",
                                 "Delivery",
                                 "StockMove",
                                 "Warehouse",
                                 "StockMoveLine",
                                 "StockRecipe",
                                 "StockRecipeLine",
                                 "StockTransformation",
                                 "StockTransformationLine",
                                 "lot",
                                 "Delivery_line",
                                 "TamsiraCategory",
                                 "User",
                                 "Company",
                                 "Capital_movement_fx",
                                 "Payment"})
            b.table(QString::fromLatin1(name));
        // With the key and the claim state fixed by equality, SQLite can read the matching entries
        // in ID order straight from the index, without a sort.
        b.index(QStringLiteral("sync_outbox_pending"), QStringLiteral("SyncOutbox"),
                QStringLiteral(
                    "CREATE INDEX sync_outbox_pending ON SyncOutbox (SyncKey, Claimed, ID)"));
        // Every write of a synchronised row asks whether its row already waits: without this
        // index the outbox triggers read every pending entry of the table, and an offline
        // device would slow down at every sale. All four columns the triggers compare, so that
        // the planner prefers it to the index of the pending entries.
        b.index(QStringLiteral("sync_outbox_row"), QStringLiteral("SyncOutbox"),
                QStringLiteral("CREATE INDEX sync_outbox_row ON SyncOutbox (SyncKey, RowID, "
                               "Operation, Claimed)"));
        // Outbox triggers placed earlier in the plan already name this table in their guard.
        // SQLite looks up the tables inside a trigger when it fires, not when it is created, so
        // this order works as long as no captured table is written before SyncState exists.
        b.table(QStringLiteral("SyncState"));
        b.outbox(QStringLiteral("address"), QStringLiteral("Address"));
        b.outbox(QStringLiteral("tax"), QStringLiteral("Tax"));
        b.outbox(QStringLiteral("partner"), QStringLiteral("Partner"));
        b.outbox(QStringLiteral("account_move"), QStringLiteral("AccountMove"));
        b.outbox(QStringLiteral("account_move_line"), QStringLiteral("AccountMoveLine"));
        // Product does not go through outbox() because its update trigger is limited to certain
        // columns; its insert and delete texts are the common ones.
        b.trigger(QStringLiteral("sync_outbox_product_insert"), QStringLiteral("Product"),
                  upsertTrigger(QStringLiteral("product"), QStringLiteral("Product"), false));
        // The three stock columns are left out of the list: a change of Quantity alone is recorded
        // as a StockDelta row, not as an upsert of the product, while a statement that changes
        // SellPrice and Quantity leads to both. A column added to Product is captured on update
        // only once it is listed here.
        b.trigger(QStringLiteral("sync_outbox_product_update_fields"), QStringLiteral("Product"),
                  QStringLiteral("CREATE TRIGGER sync_outbox_product_update_fields AFTER UPDATE OF "
                                 "Description, Image_id, BuyPrice, SellPrice, sku, OptionsValues, "
                                 "Extensions, Gallery, ProductCatalog_ID, TamsiraAttributes ON "
                                 "Product") +
                      kGuard + upsertBody(QStringLiteral("product")));
        b.trigger(QStringLiteral("sync_outbox_product_delete"), QStringLiteral("Product"),
                  deleteTrigger(QStringLiteral("product"), QStringLiteral("Product")));
        b.key(QStringLiteral("product"), QStringLiteral("Product"));
        b.outbox(QStringLiteral("file"), QStringLiteral("File"));
        b.outbox(QStringLiteral("product_catalog"), QStringLiteral("ProductCatalog"));
        b.outbox(QStringLiteral("order"), QStringLiteral("Order"));
        b.outbox(QStringLiteral("order_line"), QStringLiteral("Order_line"));
        b.outbox(QStringLiteral("quote"), QStringLiteral("Quote"));
        b.outbox(QStringLiteral("quote_line"), QStringLiteral("Quote_line"));
        b.outbox(QStringLiteral("invoice"), QStringLiteral("Invoice"));
        b.outbox(QStringLiteral("invoice_line"), QStringLiteral("Invoice_line"));
        b.outbox(QStringLiteral("ticket"), QStringLiteral("Ticket"));
        b.outbox(QStringLiteral("ticket_line"), QStringLiteral("Ticket_line"));
        b.outbox(QStringLiteral("delivery"), QStringLiteral("Delivery"));
        b.outbox(QStringLiteral("delivery_line"), QStringLiteral("Delivery_line"));
        b.outbox(QStringLiteral("payment"), QStringLiteral("Payment"));
        b.outbox(QStringLiteral("stock_recipe"), QStringLiteral("StockRecipe"));
        b.outbox(QStringLiteral("stock_recipe_line"), QStringLiteral("StockRecipeLine"));
        b.outbox(QStringLiteral("stock_transformation"), QStringLiteral("StockTransformation"));
        b.outbox(QStringLiteral("stock_transformation_line"),
                 QStringLiteral("StockTransformationLine"));
        // Catalogue lists and pages read the variants of their catalogues.
        b.index(
            QStringLiteral("product_catalog_variants"), QStringLiteral("Product"),
            QStringLiteral("CREATE INDEX product_catalog_variants ON Product (ProductCatalog_ID)"));
        // Pulls find each record's row by its server id: without an index every record would
        // read the whole table.
        QList<SyncKeyEntry> pulled = b._keys;
        // Added to the copy only, so CouponRedemption gets the index without appearing in
        // syncKeys().
        pulled.append({QStringLiteral("coupon_redemption"), QStringLiteral("CouponRedemption")});
        // The copy holds the keys registered so far, so an outbox() or key() call placed after
        // this loop would leave its table without the index. Every table here needs a Remote_ID
        // column, or its CREATE INDEX fails. Key `order` gives CREATE INDEX sync_remote_id_order
        // ON "Order" (Remote_ID).
        for (const SyncKeyEntry& entry : pulled) {
            const QString name = QStringLiteral("sync_remote_id_") + entry.key;
            b.index(name, entry.table,
                    QStringLiteral("CREATE INDEX %1 ON %2 (Remote_ID)")
                        .arg(name, tableInSql(entry.table)));
        }
        // The ledger and the tax returns read the lines of a few accounts out of the whole
        // journal.
        b.index(
            QStringLiteral("account_move_line_account"), QStringLiteral("AccountMoveLine"),
            QStringLiteral("CREATE INDEX account_move_line_account ON AccountMoveLine (Account)"));
        // A document's lines, an invoice's payments and a journal entry's lines and source are
        // read by their parent at every open of a document and every posting.
        const PlainIndex byParent[] = {
            {"order_line_order", "Order_line", "Order_ID"},
            {"invoice_line_invoice", "Invoice_line", "invoice_ID"},
            {"delivery_line_delivery", "Delivery_line", "delivery_id"},
            {"delivery_line_order_line", "Delivery_line", "Order_Line_ID"},
            {"payment_invoice", "Payment", "Invoice_ID"},
            {"account_move_line_move", "AccountMoveLine", "AccountMove_ID"},
            {"account_move_source", "AccountMove", "Source_type, Source_id"},
        };
        // Column order counts in account_move_source: it serves a lookup by type and id or by type
        // alone, but a search by Source_id alone cannot start from it.
        for (const PlainIndex& i : byParent) b.index(i);
        // Taking a document number looks its reference up, and a sale looks for the invoice,
        // ticket and deliveries of its order: without these every sale read the whole history.
        const PlainIndex documentLookups[] = {
            {"order_reference", "Order", "Order_ref"},
            {"quote_reference", "Quote", "Quote_ref"},
            {"invoice_reference", "Invoice", "Invoice_ref"},
            {"ticket_reference", "Ticket", "Ticket_ref"},
            {"delivery_reference", "Delivery", "Delivery_ref"},
            {"invoice_order", "Invoice", "Order_ID"},
            {"ticket_order", "Ticket", "Order_ID"},
            {"delivery_order", "Delivery", "Order_ID"},
        };
        // These indexes are not unique: they speed up the search for a reference but do not
        // themselves refuse a second document with the same one.
        for (const PlainIndex& i : documentLookups) b.index(i);
        // The lists read a page of a long history through these, by the keys they sort and
        // filter by, instead of sorting every row; a partner's documents are found by the
        // partner.
        const PlainIndex listKeys[] = {
            {"order_list_date", "Order", "julianday(Order_date)"},
            {"order_list_state", "Order", "Order_state"},
            {"order_list_total", "Order", "CAST(Total_amount AS REAL)"},
            {"order_partner", "Order", "Partner_ID"},
            {"invoice_list_payment_mode", "Invoice", "Payment_mode"},
            {"invoice_partner", "Invoice", "Partner_ID"},
            {"ticket_list_date", "Ticket", "julianday(Ticket_date)"},
            {"ticket_list_payment_mode", "Ticket", "Payment_mode"},
            {"delivery_list_date", "Delivery", "julianday(Delivery_date)"},
            {"delivery_list_state", "Delivery", "state"},
            {"quote_partner", "Quote", "Partner_ID"},
            {"quote_order", "Quote", "Order_ID"},
            {"partner_first_name", "Partner", "FirstName"},
            {"product_catalog_name", "ProductCatalog", "Name"},
        };
        // SQLite uses an index on an expression only where the query writes the same expression: a
        // list sorted by plain Order_date gains nothing from julianday(Order_date). A change on
        // either side has to be made on the other.
        for (const PlainIndex& i : listKeys) b.index(i);
        // The marketplace's fees, read again after every page of the invoice list, are found
        // among the few rows that carry them instead of through every invoice and line.
        b.index(QStringLiteral("invoice_tamsira_commission"), QStringLiteral("Invoice"),
                QStringLiteral("CREATE INDEX invoice_tamsira_commission ON \"Invoice\" (ID) WHERE "
                               "Tamsira_commission IS NOT NULL"));
        // A partial index serves only queries whose own condition implies its WHERE, so a query
        // has to repeat this LIKE with the same pattern. A line described `Frais de livraison
        // Tamsira 12` is in the index; one that starts otherwise is not.
        b.index(QStringLiteral("invoice_line_tamsira_delivery_fee"), QStringLiteral("Invoice_line"),
                QStringLiteral("CREATE INDEX invoice_line_tamsira_delivery_fee ON "
                               "\"Invoice_line\" (ID) WHERE Description LIKE 'Frais de livraison "
                               "Tamsira%'"));
        // Only orders that meet both conditions are indexed; one with a null Origin or another
        // OrderType stays out and costs the index nothing.
        b.index(QStringLiteral("order_tamsira_purchases"), QStringLiteral("Order"),
                QStringLiteral("CREATE INDEX order_tamsira_purchases ON \"Order\" (ID) WHERE "
                               "Origin = 'tamsira' AND OrderType = 'buy'"));
        // A journal entry pulled before its source document keeps the document's server id here
        // until the document arrives.
        b.table(QStringLiteral("SyncMoveSource"));
        // The table comes first because a server id is kept together with the table it belongs to.
        b.index(QStringLiteral("sync_move_source_document"), QStringLiteral("SyncMoveSource"),
                QStringLiteral("CREATE INDEX sync_move_source_document ON SyncMoveSource "
                               "(Source_table, Source_remote_ID)"));
        // A change of the feed that could not be written: its attempts, then its skipping.
        b.table(QStringLiteral("SyncFeedRefusal"));
        // Being unique, the index allows one row per change, so a repeated failure has to update
        // that row rather than add another. SQLite treats nulls as distinct here, so the rule
        // holds only when all three columns are filled.
        b.index(QStringLiteral("sync_feed_refusal_change"), QStringLiteral("SyncFeedRefusal"),
                QStringLiteral("CREATE UNIQUE INDEX sync_feed_refusal_change ON SyncFeedRefusal "
                               "(Cursor, SyncKey, ServerID)"));
        // The hand-overs of a session by their sender, for the cash reports (version 11).
        b.index(QStringLiteral("cash_transfers_from_session"), QStringLiteral("cash_transfers"),
                cash_schema::cashTransfersFromSession().sql);
        b.table(QStringLiteral("DocumentCounter"));
        // The journal's totals per account and month, not synchronised: each device keeps its
        // own from the lines it holds.
        b.table(QStringLiteral("AccountBalance"));
        // The statements do not tell their table apart from the SQL, so it is derived from the
        // name: the index account_move_instant is on AccountMove and the others on AccountBalance,
        // while triggers starting with account_balance_line are on AccountMoveLine and the others
        // on AccountMove. A new statement on another table needs its own case, or it is filed
        // under the wrong one.
        for (const SchemaStatement& s : account_balance_schema::indexAndTriggers()) {
            if (s.kind == SchemaStatement::Kind::Index)
                b.index(s.name,
                        s.name == QLatin1String("account_move_instant")
                            ? QStringLiteral("AccountMove")
                            : QStringLiteral("AccountBalance"),
                        s.sql);
            else
                b.trigger(s.name,
                          s.name.startsWith(QLatin1String("account_balance_line"))
                              ? QStringLiteral("AccountMoveLine")
                              : QStringLiteral("AccountMove"),
                          s.sql);
        }
        // The dashboard's breakdown of invoices by state, and its latest documents by date.
        b.table(QStringLiteral("InvoiceStateCount"));
        // Every trigger of this list is filed under Invoice, so one added there for another table
        // could not pass through this loop as it is.
        for (const SchemaStatement& s : invoice_count_schema::triggers())
            b.trigger(s.name, QStringLiteral("Invoice"), s.sql);
        b.index(
            QStringLiteral("invoice_instant"), QStringLiteral("Invoice"),
            QStringLiteral("CREATE INDEX invoice_instant ON Invoice (julianday(Invoice_date))"));
        // The kind comes before the date so that, for one kind such as 'buy', the orders lie in
        // date order and the latest are read from the end.
        b.index(QStringLiteral("order_kind_instant"), QStringLiteral("Order"),
                QStringLiteral("CREATE INDEX order_kind_instant ON \"Order\" (OrderType, "
                               "julianday(Order_date))"));
        // The references searched for anywhere inside them, each index followed by the
        // triggers that keep it.
        for (const text_search_schema::TextIndex& index : text_search_schema::indexes()) {
            // Builder has no method for text indexes, so the entry is appended directly. Its table
            // is the one whose text is indexed; the FTS5 table itself is the entry's name.
            b._entries.append({Kind::TextIndex, index.name, index.table,
                               text_search_schema::createStatement(index)});
            for (const SchemaStatement& s : text_search_schema::triggersOf(index))
                b.trigger(s.name, index.table, s.sql);
        }
        // A list sorted by the partner's shown name walks the partners in that order.
        b.index(QStringLiteral("partner_shown_name"), QStringLiteral("Partner"),
                QStringLiteral("CREATE INDEX partner_shown_name ON Partner "
                               "(COALESCE(NULLIF(trim(CompanyName), ''), trim(COALESCE(FirstName, "
                               "'') || ' ' || COALESCE(LastName, ''))))"));
        // The partners' and catalogues' names, found by their words with accents folded.
        for (const text_search_schema::NameIndex& index : text_search_schema::nameIndexes()) {
            // Recorded under the same kind as the reference indexes, so a reader of entries() can
            // tell the two sorts apart only by name or statement.
            b._entries.append({Kind::TextIndex, index.name, index.table,
                               text_search_schema::createStatement(index)});
            for (const SchemaStatement& s : text_search_schema::triggersOf(index))
                b.trigger(s.name, index.table, s.sql);
        }
        return b;
    }();
    return built;
}

}  // namespace

// Joins the head, the guard and the body into one statement. Key `order`, table `Order` and update
// true start it with CREATE TRIGGER sync_outbox_order_update AFTER UPDATE ON "Order". The
// arguments fill the head only, as upsertBody() has already put the key into its own text.
QString upsertTrigger(const QString& key, const QString& table, bool update) {
    return QStringLiteral("CREATE TRIGGER sync_outbox_%1_%2 AFTER %3 ON %4")
               .arg(key, update ? QStringLiteral("update") : QStringLiteral("insert"),
                    update ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"),
                    tableInSql(table)) +
           guardOf(key) + upsertBody(key);
}

// First removes the row's unclaimed upsert, which would point to a row that is gone, then queues a
// delete if the row has a server id. A row created and deleted before it got one leaves no
// unclaimed entry behind. The server id is copied into the entry because it can no longer be read
// from the table afterwards. An upsert already claimed is left alone.
QString deleteTrigger(const QString& key, const QString& table) {
    return QStringLiteral("CREATE TRIGGER sync_outbox_%1_delete AFTER DELETE ON %2")
               .arg(key, tableInSql(table)) +
           guardOf(key) +
           QStringLiteral(
               "BEGIN DELETE FROM SyncOutbox WHERE SyncKey = '%1' AND \"RowID\" = OLD.ID AND "
               "Operation = 'upsert' AND Claimed = 0;INSERT INTO SyncOutbox (SyncKey, \"RowID\", "
               "Operation, RemoteID) SELECT '%1', OLD.ID, 'delete', OLD.Remote_ID WHERE "
               "OLD.Remote_ID IS NOT NULL;END")
               .arg(key);
}

const QList<Entry>& entries() {
    return plan()._entries;
}

// Ignores case, as SQLite does for entity names: `ORDER` finds `Order`. The map is built on the
// first call and holds indexes into the list; the returned pointer stays valid as long as the plan
// does, and the caller does not own it.
const Entry* find(const QString& name) {
    static const QHash<QString, qsizetype> byName = [] {
        QHash<QString, qsizetype> map;
        const QList<Entry>& list = plan()._entries;
        // A later entry with the same lower-case name would replace the earlier one in the map, so
        // names have to be unique across tables, indexes and triggers alike.
        for (qsizetype i = 0; i < list.size(); ++i) map.insert(list[i].name.toLower(), i);
        return map;
    }();
    const auto found = byName.constFind(name.toLower());
    return found == byName.constEnd() ? nullptr : &plan()._entries[*found];
}

QList<SyncKeyEntry> syncKeys() {
    return plan()._keys;
}

// Compares the exact spelling, unlike find(): `Order` gives `order`, but `ORDER` gives an empty
// key.
QString syncKeyOf(const QString& table) {
    for (const SyncKeyEntry& entry : plan()._keys)
        if (entry.table == table) return entry.key;
    return {};
}

int entityPosition(const QString& name) {
    const Entry* entry = find(name);
    // The difference between two pointers into the same list is the index, from 0; adding 1 leaves
    // 0 free to mean that the name is not planned.
    return entry ? int(entry - plan()._entries.constData()) + 1 : 0;
}

// guardOf() asks this while the trigger texts are built, so the answer becomes part of the SQL: a
// changed answer takes effect only in triggers created afterwards.
bool capturedWhileUnbound(const QString& key) {
    return key == QLatin1String("tax");
}

// The kind has to be tested along with the prefix, because the indexes sync_outbox_pending and
// sync_outbox_row start the same way. The stock delta's trigger and Product's own three are
// included.
QStringList outboxTriggers() {
    QStringList names;
    for (const Entry& entry : plan()._entries)
        if (entry.kind == Kind::Trigger && entry.name.startsWith(QLatin1String("sync_outbox_")))
            names.append(entry.name);
    return names;
}

// A name belongs here only if the plan no longer creates it, or a current trigger would be
// dropped. Product's update trigger is now planned as sync_outbox_product_update_fields.
const QStringList& obsoleteTriggers() {
    static const QStringList names{QStringLiteral("sync_outbox_product_update")};
    return names;
}

}  // namespace kordavel::schema_plan
