// The records of orders, invoices (credit notes included) and payments.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/invoice.g.h"
#include "core/services/database/db_definition/tables/order.g.h"
#include "core/services/database/db_definition/tables/payment.g.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel {

namespace {

namespace doc_tables = doc_sync::tables;

// An order waits for its partner's server id: sent without it, the server's copy would name no
// customer, and nothing would send it again.
std::optional<OrderedJson> orderToWire(SqlSession& s, const OrderData& row) {
    const SyncParentLink partner = SyncFkHelpers::parentLink(s, doc_tables::partner, row.partnerID);
    if (partner.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("order_ref", sync_wire::text(row.orderRef));
    r.insert("partner_id", partner.wire);
    r.insert("order_date", sync_wire::dateTime(row.orderDate));
    r.insert("invoice_address_id",
             doc_sync::reference(s, doc_tables::address, row.invoiceAddressID));
    r.insert("delivery_address_id",
             doc_sync::reference(s, doc_tables::address, row.deliveryAddressID));
    r.insert("currency_symbol", doc_sync::currencySymbol(row.currencySymbol));
    r.insert("discount", sync_wire::decimal(row.discount));
    r.insert("total_amount", sync_wire::decimal(row.totalAmount));
    r.insert("total_tax", sync_wire::decimal(row.totalTax));
    r.insert("total_ht", sync_wire::decimal(row.totalHT));
    r.insert("payment_term", sync_wire::enumeration(row.paymentTerm));
    r.insert("payment_mode", sync_wire::enumeration(row.paymentMode));
    r.insert("order_state", sync_wire::enumeration(row.orderState));
    r.insert("order_type", sync_wire::enumeration(row.orderType));
    r.insert("no_stamp_duty", row.noStampDuty);
    return r;
}

void applyPulledOrder(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("order", json);
    OrderCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.partnerID = SyncFkHelpers::pulledReference(s, record, "partner_id", doc_tables::partner);
    row.invoiceAddressID =
        SyncFkHelpers::pulledReference(s, record, "invoice_address_id", doc_tables::address);
    row.deliveryAddressID =
        SyncFkHelpers::pulledReference(s, record, "delivery_address_id", doc_tables::address);
    row.orderRef = record.text("order_ref");
    row.orderDate = record.dateTime("order_date");
    row.currencySymbol = record.text("currency_symbol");
    row.discount = record.decimal("discount");
    row.totalAmount = record.decimal("total_amount");
    row.totalTax = record.decimal("total_tax");
    row.totalHT = record.decimal("total_ht");
    row.paymentTerm = record.enumeration<PaymentTerm>("payment_term");
    row.paymentMode = record.enumeration<PaymentMode>("payment_mode");
    const std::optional<OrderStatus> state = record.enumeration<OrderStatus>("order_state");
    if (!state) record.fail("order_state", QStringLiteral("is missing"));
    row.orderState = *state;
    row.orderType = record.enumeration<OrderType>("order_type");
    // Only the literal true: a text "true" or a missing key is no exemption.
    const QJsonValue exempt = json.value(QStringLiteral("no_stamp_duty"));
    row.noStampDuty = exempt.isBool() && exempt.toBool();
    row.origin = record.text("origin");
    upsertPulled(s, syncSchemaOf<Order>(), row, record.remoteId());
}

// An invoice waits for its order's and its partner's server ids.
std::optional<OrderedJson> invoiceToWire(SqlSession& s, const InvoiceData& row) {
    const SyncParentLink partner = SyncFkHelpers::parentLink(s, doc_tables::partner, row.partnerID);
    const SyncParentLink order = SyncFkHelpers::parentLink(s, doc_tables::order, row.orderID);
    if (partner.pending || order.pending) return std::nullopt;
    const QList<qint64> moves = doc_sync::documentMoveServerIds(
        s, doc_tables::invoice, row.id, row.accountMoveIDs.value_or(QList<qint64>()));
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("invoice_ref", sync_wire::text(row.invoiceRef));
    r.insert("partner_id", partner.wire);
    r.insert("order_id", order.wire);
    r.insert("invoice_date", sync_wire::dateTime(row.invoiceDate));
    r.insert("currency_symbol", doc_sync::currencySymbol(row.currencySymbol));
    r.insert("discount", sync_wire::decimal(row.discount));
    r.insert("account_move_ids", sync_wire::idList(moves));
    r.insert("payment_term", sync_wire::enumeration(row.paymentTerm));
    r.insert("payment_mode", sync_wire::enumeration(row.paymentMode));
    r.insert("invoice_state", sync_wire::enumeration(row.invoiceState));
    r.insert("kind", sync_wire::enumeration(row.kind));
    r.insert("origin_invoice_id", doc_sync::reference(s, doc_tables::invoice, row.originInvoiceID));
    r.insert("origin_ticket_id", doc_sync::reference(s, doc_tables::ticket, row.originTicketID));
    return r;
}

void applyPulledInvoice(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("invoice", json);
    InvoiceCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.partnerID = SyncFkHelpers::pulledReference(s, record, "partner_id", doc_tables::partner);
    row.orderID = SyncFkHelpers::pulledReference(s, record, "order_id", doc_tables::order);
    row.accountMoveIDs = std::optional<QList<qint64>>(
        doc_sync::localIdsOf(s, doc_tables::accountMove, record.serverIds("account_move_ids")));
    row.originInvoiceID =
        SyncFkHelpers::pulledReference(s, record, "origin_invoice_id", doc_tables::invoice);
    row.originTicketID =
        SyncFkHelpers::pulledReference(s, record, "origin_ticket_id", doc_tables::ticket);
    row.invoiceRef = record.text("invoice_ref");
    row.invoiceDate = record.dateTime("invoice_date");
    row.currencySymbol = record.text("currency_symbol");
    row.discount = record.decimalOrZero("discount");
    row.paymentTerm = doc_sync::requiredEnumeration<PaymentTerm>(record, "payment_term");
    row.paymentMode = doc_sync::requiredEnumeration<PaymentMode>(record, "payment_mode");
    row.invoiceState = doc_sync::requiredEnumeration<InvoiceStatus>(record, "invoice_state");
    row.kind = record.enumerationOr<InvoiceKind>("kind", InvoiceKind::invoice);
    row.tamsiraCommission = record.decimal("tamsira_commission");
    row.tamsiraCommissionRate = record.decimal("tamsira_commission_rate");
    const qint64 id = upsertPulled(s, syncSchemaOf<Invoice>(), row, record.remoteId());
    doc_sync::linkPulledDocumentMoves(s, doc_tables::invoice, id, record.remoteId(),
                                      row.accountMoveIDs.value().value_or(QList<qint64>()));
}

// A payment belongs to the invoice it pays: it waits for that invoice's server id.
std::optional<OrderedJson> paymentToWire(SqlSession& s, const PaymentData& row) {
    const SyncParentLink invoice = SyncFkHelpers::parentLink(s, doc_tables::invoice, row.invoiceID);
    if (invoice.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("amount_payment", sync_wire::decimal(row.amountPayment));
    r.insert("transaction_ref", sync_wire::text(row.transactionRef));
    r.insert("state", sync_wire::enumeration(row.state));
    r.insert("partner_id", doc_sync::reference(s, doc_tables::partner, row.partnerID));
    r.insert("invoice_id", invoice.wire);
    r.insert("payment_date", sync_wire::dateTime(row.paymentDate));
    r.insert("payment_mode", sync_wire::enumeration(row.paymentMode));
    return r;
}

void applyPulledPayment(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("payment", json);
    PaymentCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.partnerID = SyncFkHelpers::pulledReference(s, record, "partner_id", doc_tables::partner);
    // The invoice it pays must be here first: a payment stored unlinked never counts as paid.
    row.invoiceID =
        SyncFkHelpers::pulledReference(s, record, "invoice_id", doc_tables::invoice, true);
    row.amountPayment = record.decimal("amount_payment");
    row.transactionRef = record.text("transaction_ref");
    row.state = doc_sync::requiredEnumeration<PaymentState>(record, "state");
    const std::optional<QDateTime> date = record.dateTime("payment_date");
    if (!date) record.fail("payment_date", QStringLiteral("is missing"));
    row.paymentDate = *date;
    row.paymentMode = doc_sync::requiredEnumeration<PaymentMode>(record, "payment_mode");
    const qint64 id = upsertPulled(s, syncSchemaOf<Payment>(), row, record.remoteId());
    doc_sync::linkPulledDocumentMoves(s, QStringLiteral("Payment"), id, record.remoteId(), {});
}

}  // namespace

const SyncTableConfig& orderSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<Order>(
            "order", [](AppDatabase& db) -> const TableInfo& { return db.order(); });
        typed.toWire = orderToWire;
        typed.applyPulled = applyPulledOrder;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& invoiceSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<Invoice>(
            "invoice", [](AppDatabase& db) -> const TableInfo& { return db.invoice(); });
        typed.toWire = invoiceToWire;
        typed.applyPulled = applyPulledInvoice;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& paymentSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<Payment>(
            "payment", [](AppDatabase& db) -> const TableInfo& { return db.payment(); });
        typed.toWire = paymentToWire;
        typed.applyPulled = applyPulledPayment;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

}  // namespace kordavel
