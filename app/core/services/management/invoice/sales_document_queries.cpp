/*
 * Reads and writes orders, invoices and their lines as SQL through one runner, turning models into
 * row companions on the way in and table rows back into models on the way out. The list pages take
 * several steps: a count chooses how the page's ids are searched, one statement then fetches those
 * documents with their lines and partners, and the joined rows are folded back into one model per
 * document. Nothing here opens a transaction, so callers that chain several writes, such as
 * replacing an order's lines, need a runner that already holds one.
 */
#include "core/services/management/invoice/sales_document_queries.h"

#include "core/services/database/database.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/invoice.g.h"
#include "core/services/database/db_definition/tables/invoice_line.g.h"
#include "core/services/database/db_definition/tables/order.g.h"
#include "core/services/database/db_definition/tables/order_line.g.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/queries/paged_query.h"

#include <QHash>

namespace kordavel {

namespace {

// `alias."Column" AS "alias.Column"` for every column, read back with the table's map(row, alias).
QString salesAliasedColumns(const TableInfo& table, const QString& alias) {
    // With alias "o", the column ID becomes o."ID" AS "o.ID". The quoted name keeps the dot as
    // part of one column name, so the ID of an order and the ID of its line stay apart in a joined
    // row.
    QStringList columns;
    for (const ColumnInfo& column : table.columns())
        columns.append(QStringLiteral("%1.\"%2\" AS \"%1.%2\"").arg(alias, column.name));
    return columns.join(QStringLiteral(", "));
}

// An outer join that finds no match fills the alias's columns with NULL, its ID included, so a
// NULL ID means that this side of the join has no row.
bool salesHasRow(const SqlRow& row, const QString& alias) {
    return !row.value(alias + QStringLiteral(".ID")).isNull();
}

// Passing false for withCancelled leaves the cancelled quantity empty even when the row has one;
// the order list reads its lines that way. A NULL quantity becomes a default Decimal, because the
// model's quantity is not optional.
OrderLineModel salesOrderLineOf(const OrderLineData& row, bool withCancelled = true) {
    return OrderLineModel(
        {.id = row.id,
         .orderId = row.orderID,
         .productId = row.productID,
         .description = row.description,
         .quantity = row.quantity.value_or(Decimal()),
         .discount = row.discount,
         .unitOfMesure = row.unitOfMesure,
         .unitPrice = row.unitPrice,
         .taxIds = row.taxIds,
         .totalAmount = row.totalAmount,
         .totalHT = row.totalHT,
         .totalTax = row.totalTax,
         .cancelledQuantity = withCancelled ? row.cancelledQuantity : std::nullopt});
}

// The lines are optional so that "not read" (nullopt, from orderHeader) stays distinct from "read,
// and there are none" (an empty list). NULL amounts become default Decimals, and a NULL payment
// term or mode reads as immediat or cash, so a reader of the model cannot tell those from stored
// values.
OrderModel salesOrderOf(const OrderData& row, std::optional<QList<OrderLineModel>> lines,
                        std::shared_ptr<const PartnerData> partner = {}) {
    return OrderModel({.id = row.id,
                       .orderRef = row.orderRef,
                       .partnerID = row.partnerID,
                       .partnerData = std::move(partner),
                       .orderDate = row.orderDate,
                       .invoiceAddressID = row.invoiceAddressID,
                       .deliveryAddressID = row.deliveryAddressID,
                       .currencySymbol = row.currencySymbol,
                       .discount = row.discount.value_or(Decimal()),
                       .totalAmount = row.totalAmount.value_or(Decimal()),
                       .totalHT = row.totalHT.value_or(Decimal()),
                       .totalTax = row.totalTax.value_or(Decimal()),
                       .paymentTerm = row.paymentTerm.value_or(PaymentTerm::immediat),
                       .paymentMode = row.paymentMode.value_or(PaymentMode::cash),
                       .orderState = row.orderState,
                       .orderType = row.orderType,
                       .orderLines = std::move(lines),
                       .origin = row.origin,
                       .foreignCurrency = row.foreignCurrency,
                       .exchangeRate = row.exchangeRate,
                       .noStampDuty = row.noStampDuty});
}

// The row's own ID is not handed to the model; the links that are kept are the invoice and the
// order line the row was made from.
InvoiceLineModel salesInvoiceLineOf(const InvoiceLineData& row) {
    return InvoiceLineModel({.invoiceID = row.invoiceID,
                             .productId = row.productID,
                             .description = row.description,
                             .quantity = row.quantity,
                             .discount = row.discount,
                             .unitOfMesure = row.unitOfMesure,
                             .unitPrice = row.unitPrice,
                             .taxIds = row.taxIds,
                             .totalAmount = row.totalAmount,
                             .orderLineID = row.orderLineID});
}

// The partner stays a null pointer unless the caller has loaded it, so code that shows a name must
// test it first. A NULL reference reads as an empty string.
InvoiceModel salesInvoiceOf(const InvoiceData& row, QList<InvoiceLineModel> lines,
                            std::shared_ptr<const PartnerData> partner = {}) {
    return InvoiceModel({.id = row.id,
                         .invoiceRef = row.invoiceRef.value_or(QString()),
                         .partnerID = row.partnerID,
                         .orderID = row.orderID,
                         .partnerData = std::move(partner),
                         .invoiceDate = row.invoiceDate,
                         .currencySymbol = row.currencySymbol,
                         .discount = row.discount,
                         .accountMoveIDs = row.accountMoveIDs,
                         .paymentTerm = row.paymentTerm,
                         .paymentMode = row.paymentMode,
                         .invoiceStatus = row.invoiceState,
                         .invoiceLines = std::move(lines),
                         .kind = row.kind,
                         .originInvoiceID = row.originInvoiceID,
                         .originTicketID = row.originTicketID});
}

// Whatever is not Ascending sorts descending.
Qt::SortOrder salesSortOrderOf(SortingMode mode) {
    return mode == SortingMode::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
}

// The shown name of the row's partner (as PartnerData::displayName), for sorting.
const QString kSalesPartnerName = QStringLiteral(
    "COALESCE(NULLIF(trim(p.\"CompanyName\"), ''), trim(COALESCE(p.\"FirstName\", '') || ' ' || "
    "COALESCE(p.\"LastName\", '')))");

// Maps the sort names a caller may use to the SQL they stand for, so text from the caller never
// becomes part of ORDER BY. julianday() compares dates as numbers, and the cast compares totals by
// amount: as text, "1000" would sort before "9". Two names may share one expression, as "date" and
// "orderDate" do.
const QList<QPair<QString, QString>>& orderSortColumns() {
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("date"), QStringLiteral("julianday(o.\"Order_date\")")},
        {QStringLiteral("orderDate"), QStringLiteral("julianday(o.\"Order_date\")")},
        {QStringLiteral("orderRef"), QStringLiteral("o.\"Order_ref\"")},
        {QStringLiteral("orderName"), kSalesPartnerName},
        {QStringLiteral("total"), QStringLiteral("CAST(o.\"Total_amount\" AS REAL)")},
        {QStringLiteral("state"), QStringLiteral("o.\"Order_state\"")}};
    return columns;
}

// The expressions use the alias i for the invoice and p for its partner, so they work only in a
// statement that joins both under those names, as kSalesInvoiceFrom does.
const QList<QPair<QString, QString>>& invoiceSortColumns() {
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("date"), QStringLiteral("julianday(i.\"Invoice_date\")")},
        {QStringLiteral("invoiceDate"), QStringLiteral("julianday(i.\"Invoice_date\")")},
        {QStringLiteral("invoiceRef"), QStringLiteral("i.\"Invoice_ref\"")},
        {QStringLiteral("partnerName"), kSalesPartnerName},
        {QStringLiteral("paymentMode"), QStringLiteral("i.\"Payment_mode\"")}};
    return columns;
}

// Keeps the order of the table, so the offered names come out in the order they are written above.
QStringList keysOf(const QList<QPair<QString, QString>>& columns) {
    QStringList keys;
    for (const auto& column : columns) keys.append(column.first);
    return keys;
}

// Each property sorts by its own field; the query refuses a field the list does not offer.
QList<PagedQuery::SortKey> salesSortKeys(const QList<SortingProperty>& sorting) {
    // The order of the properties is kept: the first one sorts the list and the later ones settle
    // its ties.
    QList<PagedQuery::SortKey> keys;
    for (const SortingProperty& property : sorting)
        keys.append({property.field(), salesSortOrderOf(property.mode())});
    return keys;
}

// Documents whose partner's first or last name contains the text: the partners are found
// first, then their documents through the index of the documents by partner, instead of every
// document joined to its partner. When they are many (their count passed its bound), the
// documents are read in the list's order instead and the partner tested on each (the unary "+"
// keeps the planner off the partner index): a page is then found within a few rows, where the
// index would gather and sort every document of those partners.
void salesWherePartnerNamed(PagedQuery& query, const QString& alias, const QString& text,
                            bool inListOrder) {
    // Without a text no condition is added, so documents that have no partner stay in the list.
    // With one they drop out, since a NULL Partner_ID is never IN the subquery's result.
    if (text.isEmpty()) return;
    // One pattern is bound twice, once for each name column. ESCAPE '\' makes a backslash in the
    // pattern take the following % or _ as a plain character.
    const QString pattern = PagedQuery::containsPattern(text);
    // Both forms keep the same two placeholders in the same place, so the switch changes how the
    // rows are searched but neither the result nor the arguments.
    query.where((inListOrder ? QStringLiteral("+") : QString()) + alias +
                    QStringLiteral(".\"Partner_ID\" IN (SELECT \"ID\" FROM \"Partner\" WHERE "
                                   "\"FirstName\" LIKE ? ESCAPE '\\' OR \"LastName\" LIKE ? "
                                   "ESCAPE '\\')"),
                {pattern, pattern});
}

// The ids of a page sorted by the partner's shown name alone, as ids.pageSql(keys, many) reads
// them: the partners in the order of their names (the index partner_shown_name) each with its
// documents (by partner), merged with the documents without a partner, whose name is "" (the
// first ones in id order, as many as the page reaches). A page then costs its rows, where the
// join sorted every document. None for any other sort, or a search through a text index.
std::optional<QString> salesByPartnerNameIds(const PagedQuery& ids,
                                             const QList<PagedQuery::SortKey>& keys,
                                             const QString& nameKey, const QString& table,
                                             const QString& alias, bool many) {
    // The merged statement orders by name and then id, which leaves no place for a second sort
    // key. On nullopt the callers fall back to ids.pageSql(keys, many).
    if (keys.size() != 1 || keys.first().key != nameKey || ids.readsTextIndex(many))
        return std::nullopt;
    // These conditions are used in both halves of the UNION, and the first half does not join
    // Partner. They may therefore name the document's alias but not p; the partner search respects
    // this by using its own subquery.
    const QString conditions = ids.conditionsSql(many);
    const QString direction =
        keys.first().order == Qt::DescendingOrder ? QStringLiteral("DESC") : QStringLiteral("ASC");
    // The first half takes the documents without a partner under the name '', the second walks the
    // partners and their documents; SQLite keeps Partner as the outer loop because of CROSS JOIN.
    // ORDER BY merges both, with id settling equal names. The outermost SELECT drops sort_name,
    // since "IN page" needs a single column. The five values go into one arg() call, which
    // replaces the markers in one pass, so a % inside the conditions is left alone.
    return QStringLiteral(
               "SELECT id FROM (SELECT * FROM (SELECT '' AS sort_name, %2.\"ID\" AS id FROM \"%1\" "
               "%2 WHERE %2.\"Partner_ID\" IS NULL AND (%3) ORDER BY %2.\"ID\" LIMIT ?) UNION ALL "
               "SELECT %4, %2.\"ID\" FROM \"Partner\" p CROSS JOIN \"%1\" %2 ON %2.\"Partner_ID\" "
               "= "
               "p.\"ID\" WHERE (%3) ORDER BY sort_name %5, id ASC LIMIT ? OFFSET ?)")
        .arg(table, alias, conditions, kSalesPartnerName, direction);
}

// Its values: the conditions' twice, and the page's reach, size and start.
SqlArgs salesByPartnerNameArgs(const PagedQuery& ids, bool many, qint64 offset, qint64 limit) {
    // The values follow the placeholders from left to right: conditions, reach, conditions again,
    // size, start. For offset 40 and limit 20 the numbers are 60, then 20 and 40.
    const SqlArgs conditions = ids.args(many);
    SqlArgs args = conditions;
    // At most offset + limit documents without a partner can come before the end of the page, so
    // reading further ones would be wasted. Negatives are raised to 0 because SQLite takes a
    // negative LIMIT as no limit at all.
    args.append(qMax<qint64>(offset, 0) + qMax<qint64>(limit, 0));
    args += conditions;
    args.append(qMax<qint64>(limit, 0));
    args.append(qMax<qint64>(offset, 0));
    return args;
}

// The outer join keeps orders without a partner in the list, while still giving the sort by name a
// p to read.
const QString kSalesOrderFrom =
    QStringLiteral("\"Order\" o LEFT OUTER JOIN \"Partner\" p ON p.\"ID\" = o.\"Partner_ID\"");
const QString kSalesInvoiceFrom =
    QStringLiteral("\"Invoice\" i LEFT OUTER JOIN \"Partner\" p ON p.\"ID\" = i.\"Partner_ID\"");

}  // namespace

// Derived from the same table that supplies the SQL, so a name accepted by the check has an
// expression to sort by. The list is built at the first call and then reused.
QStringList SalesDocumentQueries::orderSortKeys() {
    static const QStringList keys = keysOf(orderSortColumns());
    return keys;
}

QStringList SalesDocumentQueries::invoiceSortKeys() {
    static const QStringList keys = keysOf(invoiceSortColumns());
    return keys;
}

// ---- orders ----

QCoro::Task<qint64> SalesDocumentQueries::insertOrder(const OrderModel& order) {
    // The date, the partner and the two addresses are set only when the order has them; otherwise
    // the companion's field stays untouched. A missing reference or currency symbol is written as
    // an empty string. The lines are not stored here: insertOrderLines needs the id this insert
    // returns.
    OrderCompanion row;
    row.orderRef = std::optional<QString>(order.orderRef().value_or(QString()));
    if (order.partnerID()) row.partnerID = order.partnerID();
    if (order.orderDate()) row.orderDate = order.orderDate();
    if (order.invoiceAddressID()) row.invoiceAddressID = order.invoiceAddressID();
    if (order.deliveryAddressID()) row.deliveryAddressID = order.deliveryAddressID();
    row.currencySymbol = std::optional<QString>(order.currencySymbol().value_or(QString()));
    row.discount = std::optional<Decimal>(order.discount());
    row.totalAmount = std::optional<Decimal>(order.totalAmount());
    row.totalHT = std::optional<Decimal>(order.totalHT());
    row.totalTax = std::optional<Decimal>(order.totalTax());
    row.paymentTerm = std::optional<PaymentTerm>(order.paymentTerm());
    row.paymentMode = std::optional<PaymentMode>(order.paymentMode());
    row.orderState = order.orderState();
    row.orderType = order.orderType();
    row.foreignCurrency = order.foreignCurrency();
    row.exchangeRate = order.exchangeRate();
    row.noStampDuty = order.noStampDuty();
    co_return co_await _runner.insertInto(_database.order(), std::move(row));
}

// Writes the header alone; changed lines go through the removal and insertion of lines. The order
// type is not among the fields set, so it stays as insertOrder stored it. The caller gets the row
// count and can see from 0 that no order had this id.
QCoro::Task<RowCount> SalesDocumentQueries::updateOrder(const OrderModel& order) {
    OrderCompanion row;
    row.orderRef = std::optional<QString>(order.orderRef().value_or(QString()));
    if (order.partnerID()) row.partnerID = order.partnerID();
    if (order.orderDate()) row.orderDate = order.orderDate();
    if (order.invoiceAddressID()) row.invoiceAddressID = order.invoiceAddressID();
    if (order.deliveryAddressID()) row.deliveryAddressID = order.deliveryAddressID();
    row.currencySymbol = std::optional<QString>(order.currencySymbol().value_or(QString()));
    row.discount = std::optional<Decimal>(order.discount());
    row.totalAmount = std::optional<Decimal>(order.totalAmount());
    row.totalHT = std::optional<Decimal>(order.totalHT());
    row.totalTax = std::optional<Decimal>(order.totalTax());
    row.paymentTerm = std::optional<PaymentTerm>(order.paymentTerm());
    row.paymentMode = std::optional<PaymentMode>(order.paymentMode());
    row.orderState = order.orderState();
    row.foreignCurrency = order.foreignCurrency();
    row.exchangeRate = order.exchangeRate();
    // An order without an id is matched against ID 0, so the statement keeps its WHERE and cannot
    // spread over the whole table.
    co_return co_await _runner.updateWhere(_database.order(), std::move(row),
                                           QStringLiteral("\"ID\" = ?"),
                                           SqlRunner::makeArgs(order.id().value_or(0)));
}

// Each line is stored as a new row under the given orderId, whatever id or order the model itself
// carries. Rows that named an earlier version of a line, in deliveries or invoices, are not
// pointed at the new one, which is why removeOrderLinesWithTheirCopies exists.
QCoro::Task<void> SalesDocumentQueries::insertOrderLines(qint64 orderId,
                                                         const QList<OrderLineModel>& lines) {
    // An order without lines is valid and needs no statement.
    if (lines.isEmpty()) co_return;
    QList<OrderLineCompanion> rows;
    rows.reserve(lines.size());
    for (const OrderLineModel& line : lines) {
        OrderLineCompanion row;
        row.orderID = std::optional<qint64>(orderId);
        row.productID = line.productId();
        row.description = line.description();
        row.quantity = std::optional<Decimal>(line.quantity());
        row.discount = line.discount();
        row.unitPrice = line.unitPrice();
        row.totalAmount = line.totalAmount();
        row.totalTax = line.totalTax();
        row.totalHT = line.totalHT();
        // The unit, the taxes and the cancelled quantity are set only when present, which leaves
        // the companion's fields untouched otherwise.
        if (line.unitOfMesure()) row.unitOfMesure = line.unitOfMesure();
        if (line.taxIds()) row.taxIds = line.taxIds();
        if (line.cancelledQuantity()) row.cancelledQuantity = line.cancelledQuantity();
        rows.append(std::move(row));
    }
    co_await _runner.insertAll(_database.orderLine(), std::move(rows));
}

// One joined statement reads the header and the lines, so both come from the same state of the
// database. An order with three lines gives three rows that repeat the header; an order with none
// gives one row whose "l" columns are NULL. No row at all means the order does not exist. The
// partner is not loaded.
QCoro::Task<std::optional<OrderModel>> SalesDocumentQueries::order(qint64 orderId) {
    const QString sql = QStringLiteral("SELECT ") + salesAliasedColumns(_database.order(), "o") +
                        QStringLiteral(", ") + salesAliasedColumns(_database.orderLine(), "l") +
                        QStringLiteral(
                            " FROM \"Order\" o LEFT OUTER JOIN \"Order_line\" l ON l.\"Order_ID\" "
                            "= o.\"ID\" WHERE o.\"ID\" = ? ORDER BY l.\"ID\"");
    const SqlRows rows = co_await _runner.select(sql, orderId);
    if (rows.isEmpty()) co_return std::nullopt;
    QList<OrderLineModel> lines;
    // Skips the single all-NULL line row of an order without lines, which would otherwise turn
    // into an empty line.
    for (const SqlRow& row : rows)
        if (salesHasRow(row, "l"))
            lines.append(salesOrderLineOf(_database.orderLine().map(row, "l")));
    co_return salesOrderOf(_database.order().map(rows.first(), "o"), std::move(lines));
}

// Spares the join when the lines do not matter. The model then holds nullopt for its lines, which
// must not be taken for an order without lines.
QCoro::Task<std::optional<OrderModel>> SalesDocumentQueries::orderHeader(qint64 orderId) {
    const QList<OrderData> rows = co_await _runner.selectFrom(
        _database.order(), QStringLiteral("WHERE \"ID\" = ?"), SqlRunner::makeArgs(orderId));
    if (rows.isEmpty()) co_return std::nullopt;
    co_return salesOrderOf(rows.first(), std::nullopt);
}

QCoro::Task<std::optional<OrderLineModel>> SalesDocumentQueries::orderLine(qint64 lineId) {
    const QList<OrderLineData> rows = co_await _runner.selectFrom(
        _database.orderLine(), QStringLiteral("WHERE \"ID\" = ? LIMIT 1"),
        SqlRunner::makeArgs(lineId));
    if (rows.isEmpty()) co_return std::nullopt;
    const OrderLineData& row = rows.first();
    co_return OrderLineModel({.id = row.id,
                              .orderId = row.orderID,
                              .productId = row.productID,
                              .description = row.description,
                              .quantity = row.quantity.value_or(Decimal()),
                              .discount = row.discount,
                              .totalAmount = row.totalAmount,
                              .totalHT = row.totalHT,
                              .totalTax = row.totalTax,
                              .cancelledQuantity = row.cancelledQuantity});
}

// Gives an empty list both for an order without lines and for an id that does not exist; order()
// or orderHeader() tells the two apart. Sorting by ID gives the same sequence as order().
QCoro::Task<QList<OrderLineModel>> SalesDocumentQueries::orderLines(qint64 orderId) {
    const QList<OrderLineData> rows = co_await _runner.selectFrom(
        _database.orderLine(), QStringLiteral("WHERE \"Order_ID\" = ? ORDER BY \"ID\""),
        SqlRunner::makeArgs(orderId));
    QList<OrderLineModel> lines;
    lines.reserve(rows.size());
    for (const OrderLineData& row : rows) lines.append(salesOrderLineOf(row));
    co_return lines;
}

// The state is stored by its enum name, and the SQL in this file compares against such names as
// literals, for example 'canceled'. Renaming an enumerator would therefore need those literals and
// the stored rows to change too. A count of 0 means that no order has this id.
QCoro::Task<RowCount> SalesDocumentQueries::setOrderState(qint64 orderId, OrderStatus state) {
    co_return co_await _runner.update("UPDATE \"Order\" SET \"Order_state\" = ? WHERE \"ID\" = ?",
                                      enumName(state), orderId);
}

QCoro::Task<void> SalesDocumentQueries::removeOrderLinesWithTheirCopies(qint64 orderId) {
    // Finds the copies through the order's lines, so both deletions that use it must run while
    // those lines still exist. Once Order_line is emptied the subquery matches nothing and the
    // copies would be left behind.
    const QString ofOrder =
        QStringLiteral("(SELECT \"ID\" FROM \"Order_line\" WHERE \"Order_ID\" = ?)");
    (co_await _runner.remove("DELETE FROM \"Delivery_line\" WHERE \"Order_Line_ID\" IN " + ofOrder,
                             orderId))
        .ignored();
    // A credit note's lines name the order lines too: they are the credit's record, never copies.
    (co_await _runner.remove("DELETE FROM \"Invoice_line\" WHERE \"Order_line_ID\" IN " + ofOrder +
                                 " AND \"invoice_ID\" NOT IN (SELECT \"ID\" FROM \"Invoice\" "
                                 "WHERE \"Kind\" = 'creditNote')",
                             orderId))
        .ignored();
    // Comes last because the two statements above look up the line ids in Order_line. The counts
    // above are ignored since an order with no delivery or invoice has no copies to delete.
    co_await removeOrderLines(orderId);
}

// Deletes the order's lines alone. Delivery and invoice lines that name them are not touched here;
// removeOrderLinesWithTheirCopies deals with those first.
QCoro::Task<void> SalesDocumentQueries::removeOrderLines(qint64 orderId) {
    (co_await _runner.remove("DELETE FROM \"Order_line\" WHERE \"Order_ID\" = ?", orderId))
        .ignored();
}

// Deletes only the header row and issues no statement for the lines. The count tells the caller
// whether the order was there.
QCoro::Task<RowCount> SalesDocumentQueries::removeOrder(qint64 orderId) {
    co_return co_await _runner.remove("DELETE FROM \"Order\" WHERE \"ID\" = ?", orderId);
}

// True once goods have left or a bill stands. A delivery counts from 'sent' onwards, returns
// included, because the goods did leave. Only the kind 'invoice' counts as a bill, and only from
// 'confirmed' onwards. An order with a pending delivery and a paid credit note therefore answers
// false.
QCoro::Task<bool> SalesDocumentQueries::isShippedOrBilled(qint64 orderId) {
    const SqlRows rows = co_await _runner.select(
        "SELECT EXISTS (SELECT 1 FROM \"Delivery\" WHERE \"Order_ID\" = ? AND \"state\" IN "
        "('sent', 'done', 'partiallyReturned', 'returned')) OR EXISTS (SELECT 1 FROM "
        "\"Invoice\" WHERE \"Order_ID\" = ? AND \"Kind\" = 'invoice' AND \"Invoice_state\" IN "
        "('confirmed', 'partiallyPaid', 'paid')) AS taken",
        orderId, orderId);
    // The two EXISTS joined by OR give a single row holding 0 or 1, so the value has to be read;
    // the presence of a row says nothing.
    co_return !rows.isEmpty() && rows.first().value("taken").toLongLong() != 0;
}

QCoro::Task<bool> SalesDocumentQueries::hasCreditNote(qint64 orderId) {
    // Named by its header, or by its lines (a credit note another device sent without its order).
    const SqlRows rows = co_await _runner.select(
        "SELECT 1 FROM \"Invoice\" WHERE \"Order_ID\" = ?1 AND \"Kind\" = 'creditNote' "
        "UNION ALL SELECT 1 FROM \"Invoice_line\" l JOIN \"Invoice\" i ON i.\"ID\" = "
        "l.\"invoice_ID\" WHERE i.\"Kind\" = 'creditNote' AND l.\"Order_line_ID\" IN (SELECT "
        "\"ID\" FROM \"Order_line\" WHERE \"Order_ID\" = ?1) LIMIT 1",
        orderId);
    // The numbered placeholder ?1 stands in both halves, so one bound orderId serves both. LIMIT 1
    // ends the search at the first match, as only its existence matters.
    co_return !rows.isEmpty();
}

// The oldest delivery of the order that is neither cancelled nor a return, whose references begin
// with RET. Being finished does not rule a delivery out: one in state 'done' is found too.
// COALESCE is needed because NULL NOT LIKE 'RET%' is NULL, which would hide a delivery that has no
// reference yet.
QCoro::Task<std::optional<qint64>> SalesDocumentQueries::openDeliveryOf(qint64 orderId) {
    const SqlRows rows = co_await _runner.select(
        "SELECT \"ID\" FROM \"Delivery\" WHERE \"Order_ID\" = ? AND \"state\" <> 'canceled' AND "
        "COALESCE(\"Delivery_ref\", '') NOT LIKE 'RET%' ORDER BY \"ID\" LIMIT 1",
        orderId);
    if (rows.isEmpty()) co_return std::nullopt;
    co_return rows.first().value("ID").toLongLong();
}

// The lines must be ones read back from the database, since line.id() becomes the link to
// Order_line. The quantity to deliver is the line's ordered quantity, bound as text so that it
// does not pass through a floating-point number.
QCoro::Task<void> SalesDocumentQueries::insertPendingDeliveryLines(
    qint64 deliveryId, const QList<OrderLineModel>& lines) {
    BatchedStatements statements;
    for (const OrderLineModel& line : lines)
        statements.add(QStringLiteral("INSERT INTO \"Delivery_line\" (\"delivery_id\", "
                                      "\"Order_Line_ID\", \"state\", \"Quantity_To_Deliver\") "
                                      "VALUES (?, ?, 'pending', ?)"),
                       SqlRunner::makeArgs(deliveryId, line.id(), line.quantity().toString()));
    // The inserts are collected first and sent as one batch; with no lines there is nothing to
    // send.
    if (!lines.isEmpty()) co_await _runner.batch(std::move(statements));
}

// Works in three steps: count the matches, fetch one page of orders with lines and partners, then
// fold the joined rows back into orders. The count comes first because its result decides the
// shape of the search that the second step uses.
QCoro::Task<DocumentPage<OrderModel>> SalesDocumentQueries::orderPage(
    const OrderListFilter& filter, const QList<SortingProperty>& sorting, qint64 offset,
    qint64 limit) {
    // Builds the search from scratch each time, so that it can be made again in the other form
    // once the count is known. It holds the filter by reference and is used only while this method
    // runs.
    const auto idsOf = [&filter](bool inListOrder) {
        PagedQuery ids(kSalesOrderFrom, orderSortColumns(), QStringLiteral("o.\"ID\""));
        ids.select(QStringLiteral("o.\"ID\""));
        // Cancelled orders never appear in the list, so a state filter of 'canceled' gives an
        // empty page.
        ids.where(QStringLiteral("o.\"Order_state\" <> 'canceled'"));
        ids.whereContains({QStringLiteral("o.\"Order_state\"")}, filter.state);
        ids.whereContainsIndexed(QStringLiteral("o"), QStringLiteral("Order"),
                                 QStringLiteral("Order_ref"), filter.ref);
        salesWherePartnerNamed(ids, QStringLiteral("o"), filter.partner, inListOrder);
        ids.whereContains({QStringLiteral("o.\"Total_amount\"")}, filter.total);
        if (filter.type)
            ids.where(QStringLiteral("o.\"OrderType\" = ?"),
                      SqlRunner::makeArgs(enumName(*filter.type)));
        return ids;
    };
    // The count uses the form that goes through the partner index; whether the partner matches
    // many orders is not known yet.
    PagedQuery ids = idsOf(false);
    const QList<PagedQuery::SortKey> keys = salesSortKeys(sorting);
    // Checked before the first statement, so an unknown sort name fails without touching the
    // database.
    for (const PagedQuery::SortKey& key : keys)
        PagedQuery::requireSortKey(orderSortKeys(), key.key, QStringLiteral("orders"));

    DocumentPage<OrderModel> page;
    const SqlRows count = co_await _runner.selectArgs(ids.countSql(offset, limit), ids.args());
    page.total = count.isEmpty() ? 0 : count.first().at(0).toLongLong();
    // Without a partner filter both forms are identical, so rebuilding is worthwhile only when one
    // is set and the count has passed the bound.
    if (!filter.partner.isEmpty() && page.total > countBound(offset, limit)) ids = idsOf(true);
    // This flag shapes both the SQL text and its values. The same one has to reach pageSql,
    // conditionsSql and args, or the placeholders and the values would no longer match.
    const bool many = ids.manyFound(page.total, offset, limit);

    // The same order chooses the page's ids and orders its rows, so that pages follow each
    // other in the sorted list. The page's lines are gathered once: without them apart, the
    // line table would be read through once per order of the page.
    const std::optional<QString> byName = salesByPartnerNameIds(
        ids, keys, QStringLiteral("orderName"), QStringLiteral("Order"), QStringLiteral("o"), many);
    // The limit applies to ids, not to joined rows: 20 orders with 5 lines each come back as 100
    // rows, yet still make one page. ORDER BY is repeated at the end because "IN page" does not
    // keep the order of the page's ids, and l."ID" then puts the lines of an order in sequence.
    const QString sql =
        QStringLiteral("WITH page AS MATERIALIZED (") + byName.value_or(ids.pageSql(keys, many)) +
        QStringLiteral(
            "), lines AS MATERIALIZED (SELECT * FROM \"Order_line\" WHERE "
            "\"Order_ID\" IN page) SELECT ") +
        salesAliasedColumns(_database.order(), "o") + QStringLiteral(", ") +
        salesAliasedColumns(_database.orderLine(), "l") + QStringLiteral(", ") +
        salesAliasedColumns(_database.partner(), "p") +
        QStringLiteral(
            " FROM \"Order\" o LEFT OUTER JOIN lines l ON l.\"Order_ID\" = o.\"ID\" "
            "LEFT OUTER JOIN \"Partner\" p ON p.\"ID\" = o.\"Partner_ID\" WHERE "
            "o.\"ID\" IN page") +
        ids.orderBy(keys) + QStringLiteral(", l.\"ID\" ASC");
    // The conditions, the size and the start are all the values pageSql needs; the outer part of
    // the statement has no placeholder of its own.
    SqlArgs args = ids.args(many);
    args.append(qMax<qint64>(limit, 0));
    args.append(qMax<qint64>(offset, 0));
    // The statement by partner name uses the conditions twice and has one more limit, so its list
    // replaces the one above instead of adding to it.
    if (byName) args = salesByPartnerNameArgs(ids, many, offset, limit);
    const SqlRows rows = co_await _runner.selectArgs(sql, std::move(args));

    // QHash has no order of its own, so this list records the ids as they first appear, which is
    // the sorted order of the page.
    QList<qint64> order;
    QHash<qint64, OrderData> heads;
    QHash<qint64, std::shared_ptr<const PartnerData>> partners;
    QHash<qint64, QList<OrderLineModel>> lines;
    for (const SqlRow& row : rows) {
        const qint64 id = row.value("o.ID").toLongLong();
        // The header and partner are repeated on each line's row, so they are mapped once, at the
        // order's first row.
        if (!heads.contains(id)) {
            order.append(id);
            heads.insert(id, _database.order().map(row, "o"));
            if (salesHasRow(row, "p"))
                partners.insert(
                    id, std::make_shared<const PartnerData>(_database.partner().map(row, "p")));
        }
        // Runs for each row, outside the test above, since the first row already carries a line.
        // Two orders with two lines and none give three rows, of which the last adds no line.
        if (salesHasRow(row, "l"))
            lines[id].append(salesOrderLineOf(_database.orderLine().map(row, "l"), false));
    }
    // For an order without lines, value() gives an empty list, and for one without a partner a
    // null pointer, so neither needs a case of its own.
    page.items.reserve(order.size());
    for (const qint64 id : order)
        page.items.append(salesOrderOf(heads.value(id), lines.value(id), partners.value(id)));
    co_return page;
}

// Serves a caller that has a database and a runner but no SalesDocumentQueries. The local object
// lives in this coroutine's frame, so the page has to be awaited here: returning its task directly
// would destroy the object the task still uses. The arguments are references and must stay alive
// until the task ends.
QCoro::Task<DocumentPage<OrderModel>> SalesDocumentQueries::orderPageOf(
    AppDatabase& database, SqlRunner& runner, const OrderListFilter& filter,
    const QList<SortingProperty>& sorting, qint64 offset, qint64 limit) {
    SalesDocumentQueries queries(database, runner);
    co_return co_await queries.orderPage(filter, sorting, offset, limit);
}

// Awaits the page for the same reason as orderPageOf: the local queries object must outlive the
// inner task.
QCoro::Task<DocumentPage<InvoiceModel>> SalesDocumentQueries::invoicePageOf(
    AppDatabase& database, SqlRunner& runner, const InvoiceListFilter& filter,
    const QList<SortingProperty>& sorting, qint64 offset, qint64 limit) {
    SalesDocumentQueries queries(database, runner);
    co_return co_await queries.invoicePage(filter, sorting, offset, limit);
}

// ---- invoices ----

QCoro::Task<qint64> SalesDocumentQueries::insertInvoice(const InvoiceModel& invoice) {
    // The kind and the two origin ids are what set a credit note apart from an invoice and tie it
    // to the document it came from, so they are passed on even when empty. The lines follow
    // separately through insertInvoiceLines, with the id returned here.
    InvoiceCompanion row;
    row.invoiceRef = std::optional<QString>(invoice.invoiceRef());
    if (invoice.partnerID()) row.partnerID = invoice.partnerID();
    if (invoice.orderID()) row.orderID = invoice.orderID();
    if (invoice.invoiceDate()) row.invoiceDate = invoice.invoiceDate();
    row.currencySymbol = std::optional<QString>(invoice.currencySymbol().value_or(QString()));
    row.discount = invoice.discount().value_or(Decimal());
    row.paymentTerm = invoice.paymentTerm();
    row.paymentMode = invoice.paymentMode();
    row.invoiceState = invoice.invoiceStatus();
    row.kind = invoice.kind();
    row.originInvoiceID = invoice.originInvoiceID();
    row.originTicketID = invoice.originTicketID();
    co_return co_await _runner.insertInto(_database.invoice(), std::move(row));
}

// The given invoiceId replaces the one each line carries, so lines taken from another document can
// be stored under a new invoice.
QCoro::Task<void> SalesDocumentQueries::insertInvoiceLines(qint64 invoiceId,
                                                           const QList<InvoiceLineModel>& lines) {
    if (lines.isEmpty()) co_return;
    QList<InvoiceLineCompanion> rows;
    rows.reserve(lines.size());
    for (const InvoiceLineModel& line : lines) {
        InvoiceLineCompanion row;
        row.invoiceID = std::optional<qint64>(invoiceId);
        row.productID = line.productId();
        row.description = line.description();
        row.quantity = line.quantity();
        row.discount = line.discount();
        // A line without a unit is stored as a plain unit, whereas insertOrderLines leaves a
        // missing unit unset.
        row.unitOfMesure = line.unitOfMesure().value_or(UnitOfMesure::unit);
        row.unitPrice = line.unitPrice();
        row.totalAmount = line.totalAmount();
        if (line.taxIds()) row.taxIds = line.taxIds();
        // This link is what removeOrderLinesWithTheirCopies and hasCreditNote follow to get from
        // an order to its invoice lines; a line stored without it is found by neither.
        if (line.orderLineID()) row.orderLineID = line.orderLineID();
        rows.append(std::move(row));
    }
    co_await _runner.insertAll(_database.invoiceLine(), std::move(rows));
}

// Sorting by ID makes the sequence of the lines the same at each reading. An unknown invoice gives
// an empty list.
QCoro::Task<QList<InvoiceLineModel>> SalesDocumentQueries::invoiceLines(qint64 invoiceId) {
    const QList<InvoiceLineData> rows = co_await _runner.selectFrom(
        _database.invoiceLine(), QStringLiteral("WHERE \"invoice_ID\" = ? ORDER BY \"ID\""),
        SqlRunner::makeArgs(invoiceId));
    QList<InvoiceLineModel> lines;
    lines.reserve(rows.size());
    for (const InvoiceLineData& row : rows) lines.append(salesInvoiceLineOf(row));
    co_return lines;
}

// Reads the header, the lines and, if asked, the partner in separate statements, so the three
// agree for certain only when the runner holds a transaction. The lines are not read when the
// header is missing.
QCoro::Task<std::optional<InvoiceModel>> SalesDocumentQueries::invoice(qint64 invoiceId,
                                                                       bool withPartner) {
    const QList<InvoiceData> rows =
        co_await _runner.selectFrom(_database.invoice(), QStringLiteral("WHERE \"ID\" = ? LIMIT 1"),
                                    SqlRunner::makeArgs(invoiceId));
    if (rows.isEmpty()) co_return std::nullopt;
    QList<InvoiceLineModel> lines = co_await invoiceLines(invoiceId);
    std::shared_ptr<const PartnerData> partner;
    // The partner pointer stays null in three cases: it was not asked for, the invoice names none,
    // or no partner has that id.
    if (withPartner && rows.first().partnerID) {
        const QList<PartnerData> partners = co_await _runner.selectFrom(
            _database.partner(), QStringLiteral("WHERE \"ID\" = ? LIMIT 1"),
            SqlRunner::makeArgs(*rows.first().partnerID));
        if (!partners.isEmpty()) partner = std::make_shared<const PartnerData>(partners.first());
    }
    co_return salesInvoiceOf(rows.first(), std::move(lines), std::move(partner));
}

// Prefers an invoice that still stands: the comparison with 'canceled' gives 0 or 1 and 0 sorts
// first, then the lowest ID wins. With invoice 4 cancelled and 7 confirmed the result is 7; with 4
// alone it is 4, so the caller may still receive a cancelled one. Credit notes are left out by
// their kind.
QCoro::Task<std::optional<InvoiceModel>> SalesDocumentQueries::invoiceOfOrder(qint64 orderId) {
    const SqlRows rows = co_await _runner.select(
        "SELECT \"ID\" FROM \"Invoice\" WHERE \"Order_ID\" = ? AND \"Kind\" = 'invoice' ORDER BY "
        "(\"Invoice_state\" = 'canceled'), \"ID\" LIMIT 1",
        orderId);
    if (rows.isEmpty()) co_return std::nullopt;
    // Reads the invoice again in full by its id, without its partner data.
    co_return co_await invoice(rows.first().value("ID").toLongLong(), false);
}

// Changes the state whatever it was before, so rules about allowed transitions belong to the
// caller. A count of 0 means that the invoice does not exist.
QCoro::Task<RowCount> SalesDocumentQueries::setInvoiceState(qint64 invoiceId, InvoiceStatus state) {
    co_return co_await _runner.update(
        "UPDATE \"Invoice\" SET \"Invoice_state\" = ? WHERE \"ID\" = ?", enumName(state),
        invoiceId);
}

// Makes no exception for credit notes: the lines go whatever kind the document is. The count is
// ignored because an invoice may have no lines.
QCoro::Task<void> SalesDocumentQueries::removeInvoiceLines(qint64 invoiceId) {
    (co_await _runner.remove("DELETE FROM \"Invoice_line\" WHERE \"invoice_ID\" = ?", invoiceId))
        .ignored();
}

// Removes the header row only; its lines are the business of removeInvoiceLines.
QCoro::Task<RowCount> SalesDocumentQueries::removeInvoice(qint64 invoiceId) {
    co_return co_await _runner.remove("DELETE FROM \"Invoice\" WHERE \"ID\" = ?", invoiceId);
}

// Follows the same three steps as orderPage, on invoices. Credit notes are listed along with
// invoices, as no condition looks at the kind.
QCoro::Task<DocumentPage<InvoiceModel>> SalesDocumentQueries::invoicePage(
    const InvoiceListFilter& filter, const QList<SortingProperty>& sorting, qint64 offset,
    qint64 limit) {
    const auto idsOf = [&filter](bool inListOrder) {
        PagedQuery ids(kSalesInvoiceFrom, invoiceSortColumns(), QStringLiteral("i.\"ID\""));
        ids.select(QStringLiteral("i.\"ID\""));
        // Keeps cancelled documents out of both the count and the page, since both are built from
        // this search.
        ids.where(QStringLiteral("i.\"Invoice_state\" <> 'canceled'"));
        ids.whereContains({QStringLiteral("i.\"Payment_mode\"")}, filter.paymentMode);
        salesWherePartnerNamed(ids, QStringLiteral("i"), filter.partner, inListOrder);
        ids.whereContainsIndexed(QStringLiteral("i"), QStringLiteral("Invoice"),
                                 QStringLiteral("Invoice_ref"), filter.ref);
        return ids;
    };
    PagedQuery ids = idsOf(false);
    // Turned into keys and checked before the count, so a sort name that is not offered costs no
    // query.
    const QList<PagedQuery::SortKey> keys = salesSortKeys(sorting);
    for (const PagedQuery::SortKey& key : keys)
        PagedQuery::requireSortKey(invoiceSortKeys(), key.key, QStringLiteral("invoices"));

    DocumentPage<InvoiceModel> page;
    const SqlRows count = co_await _runner.selectArgs(ids.countSql(offset, limit), ids.args());
    page.total = count.isEmpty() ? 0 : count.first().at(0).toLongLong();
    // The rebuilt search finds the same invoices, so the total already counted remains valid.
    if (!filter.partner.isEmpty() && page.total > countBound(offset, limit)) ids = idsOf(true);
    const bool many = ids.manyFound(page.total, offset, limit);

    // Set only for a sort by partnerName alone without a text index in use. Both the SQL and the
    // values below depend on it, and must take the same branch.
    const std::optional<QString> byName =
        salesByPartnerNameIds(ids, keys, QStringLiteral("partnerName"), QStringLiteral("Invoice"),
                              QStringLiteral("i"), many);
    // The page's ids are computed once and used twice, to gather the lines and to choose the
    // invoices. Lines are outer-joined, so an invoice without lines keeps its place on the page.
    const QString sql = QStringLiteral("WITH page AS MATERIALIZED (") +
                        byName.value_or(ids.pageSql(keys, many)) +
                        QStringLiteral(
                            "), lines AS MATERIALIZED (SELECT * FROM \"Invoice_line\" WHERE "
                            "\"invoice_ID\" IN page) SELECT ") +
                        salesAliasedColumns(_database.invoice(), "i") + QStringLiteral(", ") +
                        salesAliasedColumns(_database.invoiceLine(), "l") + QStringLiteral(", ") +
                        salesAliasedColumns(_database.partner(), "p") +
                        QStringLiteral(
                            " FROM \"Invoice\" i LEFT OUTER JOIN lines l ON l.\"invoice_ID\" = "
                            "i.\"ID\" LEFT OUTER JOIN \"Partner\" p ON p.\"ID\" = i.\"Partner_ID\" "
                            "WHERE i.\"ID\" IN page") +
                        ids.orderBy(keys) + QStringLiteral(", l.\"ID\" ASC");
    // The size comes before the start, matching LIMIT ? OFFSET ?; swapped, the second page of 20
    // would still look right while the others would not.
    SqlArgs args = ids.args(many);
    args.append(qMax<qint64>(limit, 0));
    args.append(qMax<qint64>(offset, 0));
    if (byName) args = salesByPartnerNameArgs(ids, many, offset, limit);
    const SqlRows rows = co_await _runner.selectArgs(sql, std::move(args));

    // One row per invoice line comes back, so these collect the parts of each invoice under its id
    // until the rows are used up.
    QList<qint64> order;
    QHash<qint64, InvoiceData> heads;
    QHash<qint64, std::shared_ptr<const PartnerData>> partners;
    QHash<qint64, QList<InvoiceLineModel>> lines;
    for (const SqlRow& row : rows) {
        const qint64 id = row.value("i.ID").toLongLong();
        // Only the first row of an invoice sets its header, partner and place in the list; later
        // rows add nothing but lines.
        if (!heads.contains(id)) {
            order.append(id);
            heads.insert(id, _database.invoice().map(row, "i"));
            if (salesHasRow(row, "p"))
                partners.insert(
                    id, std::make_shared<const PartnerData>(_database.partner().map(row, "p")));
        }
        if (salesHasRow(row, "l"))
            lines[id].append(salesInvoiceLineOf(_database.invoiceLine().map(row, "l")));
    }
    // Assembled after the last row, because an invoice's lines are complete only then.
    page.items.reserve(order.size());
    for (const qint64 id : order)
        page.items.append(salesInvoiceOf(heads.value(id), lines.value(id), partners.value(id)));
    co_return page;
}

}  // namespace kordavel
