// The records of orders, invoices (credit notes included) and payments.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/invoice.g.h"
#include "core/services/database/db_definition/tables/order.g.h"
#include "core/services/database/db_definition/tables/payment.g.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/wire_table.h"

namespace kordavel {

namespace {

namespace doc_tables = doc_sync::tables;

using namespace wire_field;

// An order waits for its partner's server id: sent without it, the server's copy would name no
// customer, and nothing would send it again.
const WireTable& orderTable() {
    // Built on the first call and kept for the rest of the program, so the address that
    // orderWireTables() hands out stays valid. The designated initialisers must follow the member
    // order of WireTable. Of the three references only the partner is marked Waits; the two
    // addresses keep the default push mode. The order state is marked Required, while the payment
    // term, the payment mode and the order type are not.
    static const WireTable table{
        .syncKey = "order",
        .sqlTable = "Order",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.order(); },
        .fields = {
            text("order_ref", "Order_ref"),
            reference("partner_id", "Partner_ID", doc_tables::partner, WirePush::Waits),
            dateTime("order_date", "Order_date"),
            reference("invoice_address_id", "Invoice_address_ID", doc_tables::address),
            reference("delivery_address_id", "Delivery_address_ID", doc_tables::address),
            doc_sync::currencySymbolField(),
            decimal("discount", "Discount"),
            decimal("total_amount", "Total_amount"),
            decimal("total_tax", "Total_tax"),
            decimal("total_ht", "Total_HT"),
            enumeration<PaymentTerm>("payment_term", "Payment_term"),
            enumeration<PaymentMode>("payment_mode", "Payment_mode"),
            enumeration<OrderStatus>("order_state", "Order_state", WireRead::Required),
            enumeration<OrderType>("order_type", "OrderType"),
            // Only the literal true: a text "true" or a missing key is no exemption.
            flag("no_stamp_duty", "No_stamp_duty", WireRead::Lenient, 0),
            pulledOnly(text("origin", "Origin")),
        }};
    return table;
}

// An invoice waits for its order's and its partner's server ids.
const WireTable& invoiceTable() {
    // The account_move_ids field and the afterWrite hook work as a pair and must be given the same
    // table name: the field collects the invoice's entries on push, the hook links them after a
    // pull. The hook has to run after the write because it needs the invoice's local id. The kind
    // falls back to the name of InvoiceKind::invoice. The references to an origin invoice or
    // ticket are not marked Waits, unlike those to the partner and the order. The two commission
    // fields are only pulled.
    static const WireTable table{
        .syncKey = "invoice",
        .sqlTable = "Invoice",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.invoice(); },
        .fields =
            {
                text("invoice_ref", "Invoice_ref"),
                reference("partner_id", "Partner_ID", doc_tables::partner, WirePush::Waits),
                reference("order_id", "Order_ID", doc_tables::order, WirePush::Waits),
                dateTime("invoice_date", "Invoice_date"),
                doc_sync::currencySymbolField(),
                decimalOrZero("discount", "Discount"),
                doc_sync::documentMovesField(doc_tables::invoice),
                enumeration<PaymentTerm>("payment_term", "Payment_term", WireRead::Required),
                enumeration<PaymentMode>("payment_mode", "Payment_mode", WireRead::Required),
                enumeration<InvoiceStatus>("invoice_state", "Invoice_state", WireRead::Required),
                enumeration<InvoiceKind>("kind", "Kind", WireRead::Strict,
                                         enumName(InvoiceKind::invoice)),
                reference("origin_invoice_id", "Origin_invoice_ID", doc_tables::invoice),
                reference("origin_ticket_id", "Origin_ticket_ID", doc_tables::ticket),
                pulledOnly(decimal("tamsira_commission", "Tamsira_commission")),
                pulledOnly(decimal("tamsira_commission_rate", "Tamsira_commission_rate")),
            },
        .afterWrite = doc_sync::linkDocumentMovesHook(doc_tables::invoice)};
    return table;
}

// A payment belongs to the invoice it pays: it waits for that invoice's server id, and pulled,
// for the invoice to be here: a payment stored unlinked never counts as paid.
const WireTable& paymentTable() {
    // There is no account_move_ids field here, so the hook is written out instead of taken from
    // linkDocumentMovesHook(), which would read that column. The partner reference is not marked
    // Waits; the invoice is the one that holds a payment back.
    static const WireTable table{
        .syncKey = "payment",
        .sqlTable = "Payment",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.payment(); },
        .fields = {decimal("amount_payment", "amount_payment"),
                   text("transaction_ref", "transaction_ref"),
                   enumeration<PaymentState>("state", "State", WireRead::Required),
                   reference("partner_id", "Partner_ID", doc_tables::partner),
                   reference("invoice_id", "Invoice_ID", doc_tables::invoice, WirePush::Waits,
                             WireRead::Required),
                   dateTime("payment_date", "Payment_date", WireRead::Required),
                   enumeration<PaymentMode>("payment_mode", "Payment_mode", WireRead::Required)},
        .afterWrite =
            [](SqlSession& s, const PulledRecord& record, const PulledColumns&, qint64 id) {
                // With an empty list, the only candidates are entries in SyncMoveSource that name
                // "Payment" and this record's server id. An entry waiting for payment server id 80
                // gets this row's local id as its Source_id; when none is waiting, nothing is
                // updated.
                doc_sync::linkPulledDocumentMoves(s, QStringLiteral("Payment"), id,
                                                  record.remoteId(), {});
            }};
    return table;
}

}  // namespace

const SyncTableConfig& orderSyncConfig() {
    // The argument is evaluated first, so the wire table exists before the configuration is
    // derived from it.
    static const SyncTableConfig config = wireSyncConfig(orderTable());
    return config;
}

const SyncTableConfig& invoiceSyncConfig() {
    // Later calls return the same object, so a caller may keep the reference.
    static const SyncTableConfig config = wireSyncConfig(invoiceTable());
    return config;
}

const SyncTableConfig& paymentSyncConfig() {
    // A change to paymentTable() reaches the sync through this one conversion, which runs once.
    static const SyncTableConfig config = wireSyncConfig(paymentTable());
    return config;
}

const QList<const WireTable*>& orderWireTables() {
    // The pointers refer to function-local statics and must not be deleted. The first call builds
    // those of the three tables that are not built yet. Each table comes after the other tables of
    // this list that it refers to: invoices refer to orders, payments to invoices.
    static const QList<const WireTable*> tables = {&orderTable(), &invoiceTable(), &paymentTable()};
    return tables;
}

}  // namespace kordavel
