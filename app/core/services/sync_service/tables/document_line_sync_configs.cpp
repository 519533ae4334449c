// The records of the lines of orders, invoices, quotes and tickets. A line travels only with its
// document and its product known to the back end: pushed, it waits for both to have server ids;
// pulled, it waits for both to be here.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/invoice_line.g.h"
#include "core/services/database/db_definition/tables/order_line.g.h"
#include "core/services/database/db_definition/tables/quote_line.g.h"
#include "core/services/database/db_definition/tables/ticket_line.g.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/wire_table.h"

namespace kordavel {

namespace {

namespace doc_tables = doc_sync::tables;
using namespace wire_field;

// The line's document: the line waits for it, both ways.
WireField lineDocument(const QString& key, const QString& column, const QString& sqlTable) {
    // Waits is stricter than the mode used for the product: it makes no exception for a document
    // that is gone, since a line means nothing without its document. On the pull side, a record
    // must name the document.
    return reference(key, column, sqlTable, WirePush::Waits, WireRead::Required);
}

// Sent once the product has a server id; a product that is gone leaves the key out. A pulled
// line naming no product is not stored, whatever else it holds.
WireField lineProduct() {
    // The two modes differ on purpose. A local line may outlive its product and is still sent,
    // without the key, but a pulled line naming no product is passed over and not treated as an
    // error. In the invoice and ticket tables this field stands last, and the mode still lets a
    // missing product decide before the other fields.
    return reference("product_id", "Product_ID", doc_tables::product, WirePush::WaitsUnlessGone,
                     WireRead::RequiredOrSkippedFirst);
}

// The stored list of local tax ids is exchanged as a list of server ids. No wait mode is given
// here, unlike for the document and the product.
WireField lineTaxes() {
    return references("tax_ids", "Tax_ids", QStringLiteral("Tax"));
}

// A missing description becomes the empty string, so a pulled line is not left with a null one.
// The four tables share this field.
WireField description() {
    return text("description", "Description", WireRead::Strict, QString(""));
}

// Discount and totals fall back to zero, while quantity and unit price name no fallback. The
// delivered, invoiced and cancelled quantities do not use the zero form either, so a missing
// progress figure is not turned into a zero the server did not send.
const WireTable& orderLineTable() {
    static const WireTable table{
        .syncKey = "order_line",
        .sqlTable = "Order_line",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.orderLine(); },
        .fields = {lineDocument("order_id", "Order_ID", doc_tables::order), lineProduct(),
                   description(), decimal("quantity", "Quantity"),
                   decimalOrZero("discount", "Discount"),
                   enumeration<UnitOfMesure>("unit_of_mesure", "UnitOfMesure"),
                   decimal("unit_price", "Unit_price"), lineTaxes(),
                   decimalOrZero("total_amount", "Total_amount"),
                   decimalOrZero("total_tax", "Total_tax"), decimalOrZero("total_ht", "Total_HT"),
                   decimal("delivred_quantity", "Delivred_Quantity"),
                   decimal("invoiced_quantity", "Invoiced_Quantity"),
                   decimal("cancelled_quantity", "Cancelled_quantity")}};
    return table;
}

// Here quantity and unit price do fall back to zero, unlike on an order line, and the unit of
// measure must be present. The link to an order line asks for no wait and is not required, so an
// invoice line can exist without an order behind it.
const WireTable& invoiceLineTable() {
    static const WireTable table{
        .syncKey = "invoice_line",
        .sqlTable = "Invoice_line",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.invoiceLine(); },
        .fields = {description(), decimalOrZero("quantity", "Quantity"),
                   decimalOrZero("discount", "Discount"),
                   decimalOrZero("total_amount", "Total_amount"),
                   enumeration<UnitOfMesure>("unit_of_mesure", "UnitOfMesure", WireRead::Required),
                   decimalOrZero("unit_price", "Unit_price"), lineTaxes(),
                   reference("order_line_id", "Order_line_ID", doc_tables::orderLine),
                   lineDocument("invoice_id", "invoice_ID", doc_tables::invoice), lineProduct()}};
    return table;
}

// Follows the order line's rules for fallbacks and the unit of measure, but has none of the
// delivered, invoiced or cancelled quantities.
const WireTable& quoteLineTable() {
    static const WireTable table{
        .syncKey = "quote_line",
        .sqlTable = "Quote_line",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.quoteLine(); },
        .fields = {lineDocument("quote_id", "Quote_ID", doc_tables::quote), lineProduct(),
                   description(), decimal("quantity", "Quantity"),
                   decimalOrZero("discount", "Discount"),
                   enumeration<UnitOfMesure>("unit_of_mesure", "UnitOfMesure"),
                   decimal("unit_price", "Unit_price"), lineTaxes(),
                   decimalOrZero("total_amount", "Total_amount"),
                   decimalOrZero("total_tax", "Total_tax"), decimalOrZero("total_ht", "Total_HT")}};
    return table;
}

// Has the same fields and rules as an invoice line, with the ticket as the document to wait for. A
// change to how one of them reads amounts or units probably concerns the other too.
const WireTable& ticketLineTable() {
    static const WireTable table{
        .syncKey = "ticket_line",
        .sqlTable = "Ticket_line",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.ticketLine(); },
        .fields = {description(), decimalOrZero("quantity", "Quantity"),
                   decimalOrZero("discount", "Discount"),
                   decimalOrZero("total_amount", "Total_amount"),
                   enumeration<UnitOfMesure>("unit_of_mesure", "UnitOfMesure", WireRead::Required),
                   decimalOrZero("unit_price", "Unit_price"), lineTaxes(),
                   reference("order_line_id", "Order_line_ID", doc_tables::orderLine),
                   lineDocument("ticket_id", "ticket_ID", doc_tables::ticket), lineProduct()}};
    return table;
}

}  // namespace

// The four configurations from here on need no slot replaced: the waiting and skipping of lines is
// expressed entirely by the modes in their field lists. Each is built once, on first use.
const SyncTableConfig& orderLineSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(orderLineTable());
    return config;
}

const SyncTableConfig& invoiceLineSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(invoiceLineTable());
    return config;
}

const SyncTableConfig& quoteLineSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(quoteLineTable());
    return config;
}

const SyncTableConfig& ticketLineSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(ticketLineTable());
    return config;
}

// An order line comes before the invoice and ticket lines that may refer to it, so its server id
// can be known by the time they are sent. Keep that order when adding a table.
const QList<const WireTable*>& documentLineWireTables() {
    static const QList<const WireTable*> tables = {&orderLineTable(), &invoiceLineTable(),
                                                   &quoteLineTable(), &ticketLineTable()};
    return tables;
}

}  // namespace kordavel
