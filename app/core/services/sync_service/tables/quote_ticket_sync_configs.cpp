// The records of quotes, till tickets and deliveries.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/delivery.g.h"
#include "core/services/database/db_definition/tables/quote.g.h"
#include "core/services/database/db_definition/tables/ticket.g.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel {

namespace {

namespace doc_tables = doc_sync::tables;

// A quote waits for its partner's and its order's server ids.
std::optional<OrderedJson> quoteToWire(SqlSession& s, const QuoteData& row) {
    const SyncParentLink partner = SyncFkHelpers::parentLink(s, doc_tables::partner, row.partnerID);
    const SyncParentLink order = SyncFkHelpers::parentLink(s, doc_tables::order, row.orderID);
    if (partner.pending || order.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("quote_ref", sync_wire::text(row.quoteRef));
    r.insert("partner_id", partner.wire);
    r.insert("quote_date", sync_wire::dateTime(row.quoteDate));
    r.insert("valid_until", sync_wire::dateTime(row.validUntil));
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
    r.insert("quote_state", sync_wire::enumeration(row.quoteState));
    r.insert("order_id", order.wire);
    r.insert("note", sync_wire::text(row.note));
    return r;
}

void applyPulledQuote(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("quote", json);
    QuoteCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.partnerID = SyncFkHelpers::pulledReference(s, record, "partner_id", doc_tables::partner);
    row.invoiceAddressID =
        SyncFkHelpers::pulledReference(s, record, "invoice_address_id", doc_tables::address);
    row.deliveryAddressID =
        SyncFkHelpers::pulledReference(s, record, "delivery_address_id", doc_tables::address);
    row.orderID = SyncFkHelpers::pulledReference(s, record, "order_id", doc_tables::order);
    row.quoteRef = record.text("quote_ref");
    row.quoteDate = record.dateTime("quote_date");
    row.validUntil = record.dateTime("valid_until");
    row.currencySymbol = record.text("currency_symbol");
    row.discount = record.decimal("discount");
    row.totalAmount = record.decimal("total_amount");
    row.totalTax = record.decimal("total_tax");
    row.totalHT = record.decimal("total_ht");
    row.paymentTerm = record.enumeration<PaymentTerm>("payment_term");
    row.paymentMode = record.enumeration<PaymentMode>("payment_mode");
    // An unknown or missing state is an open quote.
    row.quoteState = record.enumerationOr<QuoteStatus>("quote_state", QuoteStatus::open);
    row.note = record.text("note");
    upsertPulled(s, syncSchemaOf<Quote>(), row, record.remoteId());
}

// A ticket waits for its order's server id.
std::optional<OrderedJson> ticketToWire(SqlSession& s, const TicketData& row) {
    const SyncParentLink order = SyncFkHelpers::parentLink(s, doc_tables::order, row.orderID);
    if (order.pending) return std::nullopt;
    const QList<qint64> moves = doc_sync::documentMoveServerIds(
        s, doc_tables::ticket, row.id, row.accountMoveIDs.value_or(QList<qint64>()));
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("ticket_ref", sync_wire::text(row.ticketRef));
    r.insert("order_id", order.wire);
    r.insert("ticket_date", sync_wire::dateTime(row.ticketDate));
    r.insert("currency_symbol", doc_sync::currencySymbol(row.currencySymbol));
    r.insert("account_move_ids", sync_wire::idList(moves));
    r.insert("payment_mode", sync_wire::enumeration(row.paymentMode));
    r.insert("ticket_state", sync_wire::enumeration(row.ticketState));
    return r;
}

void applyPulledTicket(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("ticket", json);
    TicketCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.orderID = SyncFkHelpers::pulledReference(s, record, "order_id", doc_tables::order);
    row.accountMoveIDs = std::optional<QList<qint64>>(
        doc_sync::localIdsOf(s, doc_tables::accountMove, record.serverIds("account_move_ids")));
    row.ticketRef = record.text("ticket_ref");
    row.ticketDate = record.dateTime("ticket_date");
    row.currencySymbol = record.text("currency_symbol");
    row.paymentMode = doc_sync::requiredEnumeration<PaymentMode>(record, "payment_mode");
    row.ticketState = doc_sync::requiredEnumeration<TicketStatus>(record, "ticket_state");
    const qint64 id = upsertPulled(s, syncSchemaOf<Ticket>(), row, record.remoteId());
    doc_sync::linkPulledDocumentMoves(s, doc_tables::ticket, id, record.remoteId(),
                                      row.accountMoveIDs.value().value_or(QList<qint64>()));
}

// A delivery waits for its order's, its carrier's and its address's server ids.
std::optional<OrderedJson> deliveryToWire(SqlSession& s, const DeliveryData& row) {
    const SyncParentLink address =
        SyncFkHelpers::parentLink(s, doc_tables::address, row.deliveryAddressID);
    const SyncParentLink order = SyncFkHelpers::parentLink(s, doc_tables::order, row.orderID);
    const SyncParentLink carrier =
        SyncFkHelpers::parentLink(s, doc_tables::partner, row.transportProviderID);
    if (address.pending || order.pending || carrier.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("delivery_ref", sync_wire::text(row.deliveryRef));
    r.insert("delivery_type", sync_wire::enumeration(row.deliveryType));
    r.insert("delivery_date", sync_wire::dateTime(row.deliveryDate));
    r.insert("delivery_address_id", address.wire);
    r.insert("order_id", order.wire);
    r.insert("state", sync_wire::enumeration(row.state));
    r.insert("delivery_method", sync_wire::enumeration(row.deliveryMethod));
    r.insert("transport_provider_id", carrier.wire);
    r.insert("transport_cost", sync_wire::decimal(row.transportCost));
    r.insert("weight", sync_wire::decimal(row.weight));
    r.insert("tracking_ref", sync_wire::text(row.trackingRef));
    r.insert("driver_name", sync_wire::text(row.driverName));
    r.insert("driver_phone", sync_wire::text(row.driverPhone));
    return r;
}

void applyPulledDelivery(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("delivery", json);
    DeliveryCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.deliveryAddressID =
        SyncFkHelpers::pulledReference(s, record, "delivery_address_id", doc_tables::address);
    row.orderID = SyncFkHelpers::pulledReference(s, record, "order_id", doc_tables::order);
    row.transportProviderID =
        SyncFkHelpers::pulledReference(s, record, "transport_provider_id", doc_tables::partner);
    row.deliveryRef = record.text("delivery_ref");
    row.deliveryType = record.enumeration<DeliveryType>("delivery_type");
    row.deliveryDate = record.dateTime("delivery_date");
    row.state = doc_sync::requiredEnumeration<DeliveryStatus>(record, "state");
    row.deliveryMethod = record.enumeration<DeliveryMethod>("delivery_method");
    row.transportCost = record.decimal("transport_cost");
    row.weight = record.decimal("weight");
    row.trackingRef = record.text("tracking_ref");
    row.driverName = record.text("driver_name");
    row.driverPhone = record.text("driver_phone");
    upsertPulled(s, syncSchemaOf<Delivery>(), row, record.remoteId());
}

}  // namespace

const SyncTableConfig& quoteSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<Quote>(
            "quote", [](AppDatabase& db) -> const TableInfo& { return db.quote(); });
        typed.toWire = quoteToWire;
        typed.applyPulled = applyPulledQuote;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& ticketSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<Ticket>(
            "ticket", [](AppDatabase& db) -> const TableInfo& { return db.ticket(); });
        typed.toWire = ticketToWire;
        typed.applyPulled = applyPulledTicket;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& deliverySyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<Delivery>(
            "delivery", [](AppDatabase& db) -> const TableInfo& { return db.delivery(); });
        typed.toWire = deliveryToWire;
        typed.applyPulled = applyPulledDelivery;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

}  // namespace kordavel
