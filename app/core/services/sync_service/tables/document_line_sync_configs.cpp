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
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel {

namespace {

namespace doc_tables = doc_sync::tables;

OrderedJson lineTaxIds(SqlSession& s, const std::optional<QList<qint64>>& taxIds) {
    return sync_wire::idList(
        SyncFkHelpers::remoteIdsForLocalTaxIds(s, taxIds.value_or(QList<qint64>())));
}

std::optional<QList<qint64>> pulledLineTaxIds(SqlSession& s, const PulledRecord& record) {
    return SyncFkHelpers::localIdsForRemoteTaxIds(s, record.serverIds("tax_ids"));
}

std::optional<OrderedJson> orderLineToWire(SqlSession& s, const OrderLineData& row) {
    const doc_sync::LineProductLink product = doc_sync::lineProduct(s, row.productID);
    const SyncParentLink order = SyncFkHelpers::parentLink(s, doc_tables::order, row.orderID);
    if (product.pending || order.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("order_id", order.wire);
    if (product.present) r.insert("product_id", product.wire);
    r.insert("description", row.description);
    r.insert("quantity", sync_wire::decimal(row.quantity));
    r.insert("discount", sync_wire::decimal(row.discount));
    r.insert("unit_of_mesure", sync_wire::enumeration(row.unitOfMesure));
    r.insert("unit_price", sync_wire::decimal(row.unitPrice));
    r.insert("tax_ids", lineTaxIds(s, row.taxIds));
    r.insert("total_amount", sync_wire::decimal(row.totalAmount));
    r.insert("total_tax", sync_wire::decimal(row.totalTax));
    r.insert("total_ht", sync_wire::decimal(row.totalHT));
    r.insert("delivred_quantity", sync_wire::decimal(row.delivredQuantity));
    r.insert("invoiced_quantity", sync_wire::decimal(row.invoicedQuantity));
    r.insert("cancelled_quantity", sync_wire::decimal(row.cancelledQuantity));
    return r;
}

void applyPulledOrderLine(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("order_line", json);
    OrderLineCompanion row;
    row.orderID = SyncFkHelpers::pulledReference(s, record, "order_id", doc_tables::order, true);
    const std::optional<qint64> product = doc_sync::pulledLineProduct(s, record);
    if (!product) return;
    row.productID = *product;
    row.taxIds = pulledLineTaxIds(s, record);
    row.remoteID = std::optional<QString>(record.remoteId());
    row.description = record.textOrEmpty("description");
    row.quantity = record.decimal("quantity");
    row.discount = record.decimalOrZero("discount");
    row.unitOfMesure = record.enumeration<UnitOfMesure>("unit_of_mesure");
    row.unitPrice = record.decimal("unit_price");
    row.totalAmount = record.decimalOrZero("total_amount");
    row.totalTax = record.decimalOrZero("total_tax");
    row.totalHT = record.decimalOrZero("total_ht");
    row.delivredQuantity = record.decimal("delivred_quantity");
    row.invoicedQuantity = record.decimal("invoiced_quantity");
    row.cancelledQuantity = record.decimal("cancelled_quantity");
    upsertPulled(s, syncSchemaOf<OrderLine>(), row, record.remoteId());
}

std::optional<OrderedJson> invoiceLineToWire(SqlSession& s, const InvoiceLineData& row) {
    const doc_sync::LineProductLink product = doc_sync::lineProduct(s, row.productID);
    const SyncParentLink invoice = SyncFkHelpers::parentLink(s, doc_tables::invoice, row.invoiceID);
    if (product.pending || invoice.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("description", row.description);
    r.insert("quantity", sync_wire::decimal(row.quantity));
    r.insert("discount", sync_wire::decimal(row.discount));
    r.insert("total_amount", sync_wire::decimal(row.totalAmount));
    r.insert("unit_of_mesure", sync_wire::enumeration(row.unitOfMesure));
    r.insert("unit_price", sync_wire::decimal(row.unitPrice));
    r.insert("tax_ids", lineTaxIds(s, row.taxIds));
    r.insert("order_line_id", doc_sync::reference(s, doc_tables::orderLine, row.orderLineID));
    r.insert("invoice_id", invoice.wire);
    if (product.present) r.insert("product_id", product.wire);
    return r;
}

void applyPulledInvoiceLine(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("invoice_line", json);
    InvoiceLineCompanion row;
    row.invoiceID =
        SyncFkHelpers::pulledReference(s, record, "invoice_id", doc_tables::invoice, true);
    row.orderLineID =
        SyncFkHelpers::pulledReference(s, record, "order_line_id", doc_tables::orderLine);
    const std::optional<qint64> product = doc_sync::pulledLineProduct(s, record);
    if (!product) return;
    row.productID = *product;
    row.taxIds = pulledLineTaxIds(s, record);
    row.remoteID = std::optional<QString>(record.remoteId());
    row.description = record.textOrEmpty("description");
    row.quantity = record.decimalOrZero("quantity");
    row.discount = record.decimalOrZero("discount");
    row.totalAmount = record.decimalOrZero("total_amount");
    row.unitOfMesure = doc_sync::requiredEnumeration<UnitOfMesure>(record, "unit_of_mesure");
    row.unitPrice = record.decimalOrZero("unit_price");
    upsertPulled(s, syncSchemaOf<InvoiceLine>(), row, record.remoteId());
}

std::optional<OrderedJson> quoteLineToWire(SqlSession& s, const QuoteLineData& row) {
    const doc_sync::LineProductLink product = doc_sync::lineProduct(s, row.productID);
    const SyncParentLink quote = SyncFkHelpers::parentLink(s, doc_tables::quote, row.quoteID);
    if (product.pending || quote.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("quote_id", quote.wire);
    if (product.present) r.insert("product_id", product.wire);
    r.insert("description", row.description);
    r.insert("quantity", sync_wire::decimal(row.quantity));
    r.insert("discount", sync_wire::decimal(row.discount));
    r.insert("unit_of_mesure", sync_wire::enumeration(row.unitOfMesure));
    r.insert("unit_price", sync_wire::decimal(row.unitPrice));
    r.insert("tax_ids", lineTaxIds(s, row.taxIds));
    r.insert("total_amount", sync_wire::decimal(row.totalAmount));
    r.insert("total_tax", sync_wire::decimal(row.totalTax));
    r.insert("total_ht", sync_wire::decimal(row.totalHT));
    return r;
}

void applyPulledQuoteLine(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("quote_line", json);
    QuoteLineCompanion row;
    const std::optional<qint64> product = doc_sync::pulledLineProduct(s, record);
    if (!product) return;
    row.productID = *product;
    row.quoteID = SyncFkHelpers::pulledReference(s, record, "quote_id", doc_tables::quote, true);
    row.taxIds = pulledLineTaxIds(s, record);
    row.remoteID = std::optional<QString>(record.remoteId());
    row.description = record.textOrEmpty("description");
    row.quantity = record.decimal("quantity");
    row.discount = record.decimalOrZero("discount");
    row.unitOfMesure = record.enumeration<UnitOfMesure>("unit_of_mesure");
    row.unitPrice = record.decimal("unit_price");
    row.totalAmount = record.decimalOrZero("total_amount");
    row.totalTax = record.decimalOrZero("total_tax");
    row.totalHT = record.decimalOrZero("total_ht");
    upsertPulled(s, syncSchemaOf<QuoteLine>(), row, record.remoteId());
}

std::optional<OrderedJson> ticketLineToWire(SqlSession& s, const TicketLineData& row) {
    const doc_sync::LineProductLink product = doc_sync::lineProduct(s, row.productID);
    const SyncParentLink ticket = SyncFkHelpers::parentLink(s, doc_tables::ticket, row.ticketID);
    if (product.pending || ticket.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("description", row.description);
    r.insert("quantity", sync_wire::decimal(row.quantity));
    r.insert("discount", sync_wire::decimal(row.discount));
    r.insert("total_amount", sync_wire::decimal(row.totalAmount));
    r.insert("unit_of_mesure", sync_wire::enumeration(row.unitOfMesure));
    r.insert("unit_price", sync_wire::decimal(row.unitPrice));
    r.insert("tax_ids", lineTaxIds(s, row.taxIds));
    r.insert("order_line_id", doc_sync::reference(s, doc_tables::orderLine, row.orderLineID));
    r.insert("ticket_id", ticket.wire);
    if (product.present) r.insert("product_id", product.wire);
    return r;
}

void applyPulledTicketLine(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("ticket_line", json);
    TicketLineCompanion row;
    row.ticketID = SyncFkHelpers::pulledReference(s, record, "ticket_id", doc_tables::ticket, true);
    row.orderLineID =
        SyncFkHelpers::pulledReference(s, record, "order_line_id", doc_tables::orderLine);
    const std::optional<qint64> product = doc_sync::pulledLineProduct(s, record);
    if (!product) return;
    row.productID = *product;
    row.taxIds = pulledLineTaxIds(s, record);
    row.remoteID = std::optional<QString>(record.remoteId());
    row.description = record.textOrEmpty("description");
    row.quantity = record.decimalOrZero("quantity");
    row.discount = record.decimalOrZero("discount");
    row.totalAmount = record.decimalOrZero("total_amount");
    row.unitOfMesure = doc_sync::requiredEnumeration<UnitOfMesure>(record, "unit_of_mesure");
    row.unitPrice = record.decimalOrZero("unit_price");
    upsertPulled(s, syncSchemaOf<TicketLine>(), row, record.remoteId());
}

}  // namespace

const SyncTableConfig& orderLineSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<OrderLine>(
            "order_line", [](AppDatabase& db) -> const TableInfo& { return db.orderLine(); });
        typed.toWire = orderLineToWire;
        typed.applyPulled = applyPulledOrderLine;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& invoiceLineSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<InvoiceLine>(
            "invoice_line", [](AppDatabase& db) -> const TableInfo& { return db.invoiceLine(); });
        typed.toWire = invoiceLineToWire;
        typed.applyPulled = applyPulledInvoiceLine;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& quoteLineSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<QuoteLine>(
            "quote_line", [](AppDatabase& db) -> const TableInfo& { return db.quoteLine(); });
        typed.toWire = quoteLineToWire;
        typed.applyPulled = applyPulledQuoteLine;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& ticketLineSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<TicketLine>(
            "ticket_line", [](AppDatabase& db) -> const TableInfo& { return db.ticketLine(); });
        typed.toWire = ticketLineToWire;
        typed.applyPulled = applyPulledTicketLine;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

}  // namespace kordavel
