// The records of quotes, till tickets and deliveries.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/delivery.g.h"
#include "core/services/database/db_definition/tables/quote.g.h"
#include "core/services/database/db_definition/tables/ticket.g.h"
#include "core/services/database/type_converters/type_converters.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/wire_table.h"

namespace kordavel {

namespace {

namespace doc_tables = doc_sync::tables;
using namespace wire_field;

// A quote waits for its partner's and its order's server ids.
const WireTable& quoteTable() {
    // The table is built on the first call and lives until the program ends, so its address can be
    // kept. The designated initialisers must follow the member order of WireTable, or the code
    // doesn't compile. The table lambda captures nothing and takes the database as an argument, so
    // this one description is not tied to one AppDatabase. Both address references resolve against
    // the same table and name no push mode, so they use the default of reference(), whereas
    // partner and order ask for Waits.
    static const WireTable table{
        .syncKey = "quote",
        .sqlTable = "Quote",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.quote(); },
        .fields = {
            text("quote_ref", "Quote_ref"),
            reference("partner_id", "Partner_ID", doc_tables::partner, WirePush::Waits),
            dateTime("quote_date", "Quote_date"),
            dateTime("valid_until", "Valid_until"),
            reference("invoice_address_id", "Invoice_address_ID", doc_tables::address),
            reference("delivery_address_id", "Delivery_address_ID", doc_tables::address),
            doc_sync::currencySymbolField(),
            decimal("discount", "Discount"),
            decimal("total_amount", "Total_amount"),
            decimal("total_tax", "Total_tax"),
            decimal("total_ht", "Total_HT"),
            enumeration<PaymentTerm>("payment_term", "Payment_term"),
            enumeration<PaymentMode>("payment_mode", "Payment_mode"),
            // An unknown or missing state is an open quote.
            enumeration<QuoteStatus>("quote_state", "Quote_state", WireRead::Strict,
                                     enumName(QuoteStatus::open)),
            reference("order_id", "Order_ID", doc_tables::order, WirePush::Waits),
            text("note", "Note"),
        }};
    return table;
}

// A ticket waits for its order's server id.
const WireTable& ticketTable() {
    // Payment mode and state are both Required here, whereas a quote names no read mode for its
    // payment mode and falls back to an open state. The moves field and the afterWrite hook are
    // each built for doc_tables::ticket, so a change of table has to reach both.
    static const WireTable table{
        .syncKey = "ticket",
        .sqlTable = "Ticket",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.ticket(); },
        .fields = {text("ticket_ref", "Ticket_ref"),
                   reference("order_id", "Order_ID", doc_tables::order, WirePush::Waits),
                   dateTime("ticket_date", "Ticket_date"), doc_sync::currencySymbolField(),
                   doc_sync::documentMovesField(doc_tables::ticket),
                   enumeration<PaymentMode>("payment_mode", "Payment_mode", WireRead::Required),
                   enumeration<TicketStatus>("ticket_state", "Ticket_state", WireRead::Required)},
        .afterWrite = doc_sync::linkDocumentMovesHook(doc_tables::ticket)};
    return table;
}

// A delivery waits for its order's, its carrier's and its address's server ids.
const WireTable& deliveryTable() {
    // The carrier is a row of the partner table, so transport_provider_id is looked up there and
    // not in a table of its own. Column spellings are not uniform: DeliveryType has no underscore
    // and state is lower case, unlike Delivery_date or Delivery_method. The delivery address asks
    // for Waits here, which a quote's addresses do not.
    static const WireTable table{
        .syncKey = "delivery",
        .sqlTable = "Delivery",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.delivery(); },
        .fields = {
            text("delivery_ref", "Delivery_ref"),
            enumeration<DeliveryType>("delivery_type", "DeliveryType"),
            dateTime("delivery_date", "Delivery_date"),
            reference("delivery_address_id", "Delivery_address_ID", doc_tables::address,
                      WirePush::Waits),
            reference("order_id", "Order_ID", doc_tables::order, WirePush::Waits),
            enumeration<DeliveryStatus>("state", "state", WireRead::Required),
            enumeration<DeliveryMethod>("delivery_method", "Delivery_method"),
            reference("transport_provider_id", "Transport_provider_ID", doc_tables::partner,
                      WirePush::Waits),
            decimal("transport_cost", "Transport_cost"),
            decimal("weight", "Weight"),
            text("tracking_ref", "Tracking_ref"),
            text("driver_name", "Driver_name"),
            text("driver_phone", "Driver_phone"),
        }};
    return table;
}

}  // namespace

// The config is derived from the table once, on first use. C++ makes concurrent first calls wait
// for that single initialisation, and the returned reference stays valid until the program ends.
const SyncTableConfig& quoteSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(quoteTable());
    return config;
}

// This is a plain SyncTableConfig, with no row type left to erase, unlike the
// SyncTableConfigOf<SqlRow> of the stock tables.
const SyncTableConfig& ticketSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(ticketTable());
    return config;
}

const SyncTableConfig& deliverySyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(deliveryTable());
    return config;
}

// Hands out the same table objects that the three configs are built from, so a description read
// here cannot drift from the one used to synchronise.
const QList<const WireTable*>& quoteTicketWireTables() {
    // The pointers never dangle, since each one points to a function-local static.
    static const QList<const WireTable*> tables = {&quoteTable(), &ticketTable(), &deliveryTable()};
    return tables;
}

}  // namespace kordavel
