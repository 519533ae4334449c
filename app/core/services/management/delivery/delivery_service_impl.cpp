/*
 * Reads and writes delivery headers and their lines in the SQLite tables "Delivery" and
 * "Delivery_line". Reads that carry lines join the two tables, giving a row per line, and
 * deliveriesOf folds the rows back into models; the listing first picks a page of ids and then
 * joins just those. Overloads without a runner pass the service's own database to the overload
 * that takes one. Writes of several statements run in a transaction of that runner through the
 * private `...In` coroutines, where a thrown failure undoes the earlier statements. Header inserts
 * and updates share one list of optional columns.
 */
#include "core/services/management/delivery/delivery_service_impl.h"

#include "core/models/business/amount_bounds.h"

#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/delivery_cancelled_event.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/document_values.h"
#include "core/services/management/product/stock_sql_values.h"
#include "core/services/management/resources/resources_service.h"

#include <QSet>

namespace kordavel {

namespace {

namespace dv = document_values;

// Both tables have "ID", "Remote_ID" and "state", so the `d_` and `l_` aliases keep them apart in
// a joined row. deliveryHeaderOf looks values up by these aliases: a column added or renamed here
// has to be changed there too.
const QString kDeliveryHeaderColumns = QStringLiteral(
    "d.\"ID\" AS d_id, d.\"Remote_ID\" AS d_remote, d.\"Delivery_ref\" AS d_ref, "
    "d.\"DeliveryType\" AS d_type, d.\"Delivery_date\" AS d_date, d.\"Delivery_address_ID\" AS "
    "d_address, d.\"Order_ID\" AS d_order, d.\"state\" AS d_state, d.\"Delivery_method\" AS "
    "d_method, d.\"Transport_provider_ID\" AS d_carrier, d.\"Transport_cost\" AS d_cost, "
    "d.\"Weight\" AS d_weight, d.\"Tracking_ref\" AS d_tracking, d.\"Driver_name\" AS d_driver, "
    "d.\"Driver_phone\" AS d_phone");
// The reads that carry lines select all of these; what a read leaves out of the line is decided
// later by DeliveryLineColumns in deliveryLineOf, not by a shorter select.
const QString kDeliveryLineColumns = QStringLiteral(
    "dl.\"ID\" AS l_id, dl.\"Remote_ID\" AS l_remote, dl.\"delivery_id\" AS l_delivery, "
    "dl.\"Order_Line_ID\" AS l_line, dl.\"state\" AS l_state, dl.\"Delivred_Quantity\" AS "
    "l_delivered, dl.\"Quantity_To_Deliver\" AS l_quantity, dl.\"Quantity_To_Returned\" AS "
    "l_return, dl.\"Returned\" AS l_returned");
// The outer join keeps a delivery that has no lines: it comes back as one row whose `l_` columns
// are null. An inner join would make such a delivery look as if it were not stored. The text
// starts with a space because it is appended straight after the column list.
const QString kDeliveryWithLines = QStringLiteral(
    " FROM \"Delivery\" d LEFT OUTER JOIN \"Delivery_line\" "
    "dl ON dl.\"delivery_id\" = d.\"ID\"");

// Returns carry "RET/" (the delivery screens) or "RET-" (a credit or a cancellation).
const QString kDeliveryIsReturn =
    QStringLiteral("(d.\"Delivery_ref\" LIKE 'RET/%' OR d.\"Delivery_ref\" LIKE 'RET-%')");

// What each read carries of a line.
enum class DeliveryLineColumns { all, withoutReturned, withoutReturnFields };

// The plain failure of an operation on a delivery that is not stored (no prefix: nothing else
// wraps these operations).
AppException deliveryNotFound(qint64 deliveryId) {
    return AppException(QStringLiteral("Delivery with ID %1 not found.").arg(deliveryId));
}

// Needs just the `d_` columns, so it serves joined rows and header-only selects alike. It sets no
// lines; deliveriesOf adds them afterwards. A missing date becomes an invalid QDateTime.
DeliveryModel deliveryHeaderOf(const SqlRow& row) {
    // Type and method may be null in the table, so they are read as optional text first and
    // enumByName is called just for a name that is present.
    const std::optional<QString> type = dv::text(row.value(QStringLiteral("d_type")));
    const std::optional<QString> method = dv::text(row.value(QStringLiteral("d_method")));
    const std::optional<QDateTime> date = dv::dateTime(row.value(QStringLiteral("d_date")));
    return DeliveryModel({
        .deliveryId = row.value(QStringLiteral("d_id")).toLongLong(),
        .deliveryRef = row.value(QStringLiteral("d_ref")).toString(),
        .deliveryDate = date.value_or(QDateTime()),
        .remoteId = dv::text(row.value(QStringLiteral("d_remote"))),
        .orderId = row.value(QStringLiteral("d_order")).toLongLong(),
        .deliveryAddressID = dv::id(row.value(QStringLiteral("d_address"))),
        .state = enumByName<DeliveryStatus>(row.value(QStringLiteral("d_state")).toString()),
        // A delivery without a type counts as outgoing wherever types are compared.
        .type = type ? enumByName<DeliveryType>(*type) : DeliveryType::outgoing,
        .deliveryMethod =
            method ? std::optional(enumByName<DeliveryMethod>(*method)) : std::nullopt,
        .transportProviderID = dv::id(row.value(QStringLiteral("d_carrier"))),
        .transportCost = dv::decimal(row.value(QStringLiteral("d_cost"))),
        .weight = dv::decimal(row.value(QStringLiteral("d_weight"))),
        .trackingRef = dv::text(row.value(QStringLiteral("d_tracking"))),
        .driverName = dv::text(row.value(QStringLiteral("d_driver"))),
        .driverPhone = dv::text(row.value(QStringLiteral("d_phone"))),
    });
}

// None for the empty side of the outer join.
std::optional<DeliveryLineModel> deliveryLineOf(const SqlRow& row, DeliveryLineColumns columns) {
    if (row.value(QStringLiteral("l_id")).isNull()) return std::nullopt;
    // Kept as the raw value because the column has three states: null stays unset, 0 becomes false
    // and another number becomes true. Converting at once would turn "not recorded" into "not
    // returned".
    const SqlValue returned = row.value(QStringLiteral("l_returned"));
    // With `all` both return fields are filled; `withoutReturned` keeps the quantity to return and
    // leaves `returned` unset; `withoutReturnFields` leaves both unset. An unset field may
    // therefore mean that the read dropped it, not that the column is null.
    return DeliveryLineModel({
        .id = row.value(QStringLiteral("l_id")).toLongLong(),
        .remoteId = dv::text(row.value(QStringLiteral("l_remote"))),
        .deliveryId = row.value(QStringLiteral("l_delivery")).toLongLong(),
        .orderLineID = dv::id(row.value(QStringLiteral("l_line"))),
        .state = enumByName<DeliveryStatus>(row.value(QStringLiteral("l_state")).toString()),
        .delivredQuantity = dv::decimal(row.value(QStringLiteral("l_delivered"))),
        .quantityToDeliver = dv::decimalOrZero(row.value(QStringLiteral("l_quantity"))),
        .quantityToReturned = columns == DeliveryLineColumns::withoutReturnFields
                                  ? std::nullopt
                                  : dv::decimal(row.value(QStringLiteral("l_return"))),
        .returned = columns != DeliveryLineColumns::all || returned.isNull()
                        ? std::nullopt
                        : std::optional(returned.toLongLong() != 0),
    });
}

// The deliveries of joined rows in the order of their first row, each with its lines.
QList<DeliveryModel> deliveriesOf(const SqlRows& rows, DeliveryLineColumns columns) {
    QList<DeliveryModel> headers;
    QList<QList<DeliveryLineModel>> lines;
    QHash<qint64, qsizetype> indexOf;
    for (const SqlRow& row : rows) {
        const qint64 id = row.value(QStringLiteral("d_id")).toLongLong();
        auto found = indexOf.constFind(id);
        // The position is taken before the append, so it is the index the new header is about to
        // get: 0 for the first. Looking up by id, rather than comparing with the previous row,
        // also keeps deliveries whole when rows of two of them alternate, as can happen when they
        // tie in the sort.
        if (found == indexOf.constEnd()) {
            found = indexOf.insert(id, headers.size());
            headers.append(deliveryHeaderOf(row));
            lines.append(QList<DeliveryLineModel>());
        }
        // The empty side of the outer join adds nothing here, but its header was already appended
        // above, so the delivery is returned with an empty list.
        if (std::optional<DeliveryLineModel> line = deliveryLineOf(row, columns))
            lines[*found].append(std::move(*line));
    }
    // The models are completed after the last row, when the line lists are full. Walking `headers`
    // by index keeps the order of the query, which the sorted listing relies on.
    QList<DeliveryModel> deliveries;
    deliveries.reserve(headers.size());
    for (qsizetype i = 0; i < headers.size(); ++i)
        deliveries.append(headers.at(i).copyWith({.deliveryLines = lines.at(i)}));
    return deliveries;
}

// An order id of 0 in the model means no order. Turned into none here, it is skipped by
// optionalDeliveryColumns instead of being stored as a reference to order 0.
std::optional<qint64> deliveryOrderIdOf(const DeliveryModel& delivery) {
    if (delivery.orderId() == 0) return std::nullopt;
    return delivery.orderId();
}

// Stores the enum's name, the form that deliveryHeaderOf reads back with enumByName.
std::optional<QString> deliveryMethodOf(const DeliveryModel& delivery) {
    if (!delivery.deliveryMethod()) return std::nullopt;
    return enumName(*delivery.deliveryMethod());
}

// The header columns written only when the model holds a value, with their values.
QList<QPair<QString, SqlValue>> optionalDeliveryColumns(const DeliveryModel& d) {
    // A column left out here is absent from the INSERT, and in an UPDATE it keeps its stored
    // value. So updateDelivery cannot clear any of these columns; setParcelWeight and
    // forgetCarrierShipment write NULL with statements of their own.
    QList<QPair<QString, SqlValue>> columns;
    // The names are collected without quotes; addIn and updateIn put the quotes around them. They
    // come from the literals below, never from input, which matters because they become part of
    // the SQL text.
    const auto add = [&columns](const char* column, const SqlValue& value) {
        if (!value.isNull()) columns.append({QString::fromLatin1(column), value});
    };
    add("Delivery_date", sql::bind(dv::given(d.deliveryDate())));
    add("Delivery_address_ID", sql::bind(d.deliveryAddressID()));
    add("Order_ID", sql::bind(deliveryOrderIdOf(d)));
    add("Delivery_method", sql::bind(deliveryMethodOf(d)));
    add("Transport_provider_ID", sql::bind(d.transportProviderID()));
    add("Transport_cost", sql::bind(dv::text(d.transportCost())));
    add("Weight", sql::bind(dv::text(d.weight())));
    add("Tracking_ref", sql::bind(d.trackingRef()));
    add("Driver_name", sql::bind(d.driverName()));
    add("Driver_phone", sql::bind(d.driverPhone()));
    return columns;
}

}  // namespace

// The conditions name the alias `d`, so the query passed in must select from "Delivery" under that
// alias, as fetchIn does.
void DeliveryServiceImpl::applyFilterDelivery(PagedQuery& query,
                                              const std::optional<QDateTime>& date,
                                              const std::optional<QString>& reference,
                                              const std::optional<QString>& state,
                                              DeliveryType type) {
    if (reference)
        query.whereContainsIndexed(QStringLiteral("d"), QStringLiteral("Delivery"),
                                   QStringLiteral("Delivery_ref"), *reference);
    if (state) query.whereContains({QStringLiteral("d.\"state\"")}, *state);
    // Applies together with the state filter, so asking for the state "canceled" does not bring
    // cancelled deliveries into the listing.
    query.where(QStringLiteral("d.\"state\" <> 'canceled'"));
    // julianday on both sides compares points in time instead of texts: 10:00 at +02:00 equals
    // 08:00 UTC. It is an exact match, not a match on the day, and a delivery without a date never
    // matches. An invalid date is treated as no filter.
    if (date && date->isValid())
        query.where(QStringLiteral("julianday(d.\"Delivery_date\") = julianday(?)"),
                    {sql::bind(*date)});
    query.where(QStringLiteral("d.\"DeliveryType\" = ?"), {enumName(type)});
}

namespace {

// Maps the public sort names to SQL expressions. fetchIn gives this table to PagedQuery and
// deliverySortKeys lists its names, so a new sort field needs an entry here and nothing else in
// this class. The dates are sorted through julianday, by instant and not by their text.
const QList<QPair<QString, QString>>& deliverySortColumns() {
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("deliveryDate"), QStringLiteral("julianday(d.\"Delivery_date\")")},
        {QStringLiteral("date"), QStringLiteral("julianday(d.\"Delivery_date\")")},
        {QStringLiteral("deliveryRef"), QStringLiteral("d.\"Delivery_ref\"")},
        {QStringLiteral("state"), QStringLiteral("d.\"state\"")}};
    return columns;
}

}  // namespace

QStringList DeliveryService::deliverySortKeys() {
    QStringList keys;
    for (const auto& column : deliverySortColumns()) keys.append(column.first);
    return keys;
}

// Checks each field against the known names before the query runs, and keeps the order of the
// request, so the first entry stays the leading sort.
QList<PagedQuery::SortKey> DeliveryServiceImpl::applySortDelivery(
    const QList<SortingProperty>& sorts) {
    QList<PagedQuery::SortKey> keys;
    for (const SortingProperty& sort : sorts) {
        PagedQuery::requireSortKey(deliverySortKeys(), sort.field(), QStringLiteral("deliveries"));
        keys.append({.key = sort.field(),
                     .order = sort.mode() == SortingMode::Ascending ? Qt::AscendingOrder
                                                                    : Qt::DescendingOrder});
    }
    return keys;
}

// The filters are taken by value, so the copies live in this coroutine's frame and the references
// handed to fetchIn stay valid while it is suspended.
QCoro::Task<Pagination<DeliveryModel>> DeliveryServiceImpl::fetchDelivery(
    std::optional<QDateTime> date, std::optional<QString> reference, std::optional<QString> state,
    int page, int pageSize, QList<SortingProperty> sorts, DeliveryType type) {
    try {
        // The await has to happen inside the try: a failure of fetchIn is raised at this point,
        // and only then can the catch put the prefix before it.
        co_return co_await fetchIn(date, reference, state, page, pageSize, sorts, type);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to fetch deliveries: "));
    }
}

// Works in two steps because a limit on joined rows would count lines, not deliveries: with 3
// lines each, a limit of 20 rows would end within the seventh delivery. The first query picks the
// ids of the page, the second reads those deliveries with their lines.
QCoro::Task<Pagination<DeliveryModel>> DeliveryServiceImpl::fetchIn(
    const std::optional<QDateTime>& date, const std::optional<QString>& reference,
    const std::optional<QString>& state, int page, int pageSize,
    const QList<SortingProperty>& sorts, DeliveryType type) {
    SqlRunner& db = _database.database();
    // The page is chosen and read in the same order, so that page n + 1 holds the deliveries
    // that follow page n in the requested sort.
    PagedQuery query(QStringLiteral("\"Delivery\" d"), deliverySortColumns(),
                     QStringLiteral("d.\"ID\""));
    query.select(QStringLiteral("d.\"ID\" AS id"));
    applyFilterDelivery(query, date, reference, state, type);
    const QList<PagedQuery::SortKey> keys = applySortDelivery(sorts);
    // Pages count from 0: page 2 of size 20 starts at offset 40. The cast makes the multiplication
    // 64-bit, so a large page number does not overflow an int.
    const Page ids = co_await query.page(db, keys, qint64(page) * pageSize, pageSize);

    QList<qint64> pageIds;
    for (const SqlRow& row : ids.rows) pageIds.append(row.value(QStringLiteral("id")).toLongLong());
    QList<DeliveryModel> deliveries;
    // A page past the end skips the second query and still returns the total.
    if (!pageIds.isEmpty()) {
        // The ids travel as one JSON array in a single parameter, so the statement text does not
        // depend on the page size. IN does not keep the order of the array, hence the sort is
        // repeated here, with the line id last to order the lines within a delivery. Since that
        // part begins with a comma, `orderBy` has to yield at least one term before it.
        const SqlRows rows = co_await db.select(
            QStringLiteral("SELECT ") + kDeliveryHeaderColumns + QStringLiteral(", ") +
                kDeliveryLineColumns + kDeliveryWithLines +
                QStringLiteral(" WHERE d.\"ID\" IN (SELECT value FROM json_each(?))") +
                query.orderBy(keys) + QStringLiteral(", dl.\"ID\" ASC"),
            idListJson(pageIds));
        for (const DeliveryModel& delivery :
             deliveriesOf(rows, DeliveryLineColumns::withoutReturned)) {
            // Awaited once per delivery, one after the other, on the same runner; a page of 20
            // deliveries makes 20 such calls.
            const std::optional<AddressModel> address =
                co_await _resources.getAddress(delivery.deliveryAddressID(), db);
            // The model is rebuilt field by field to add the address. A field added to the model
            // stays out of the listing until it is copied here as well as read in
            // deliveryHeaderOf.
            DeliveryModel::Fields fields{
                .deliveryId = delivery.deliveryId(),
                .deliveryRef = delivery.deliveryRef(),
                .deliveryDate = delivery.deliveryDate(),
                .remoteId = delivery.remoteId(),
                .orderId = delivery.orderId(),
                .deliveryAddressID = delivery.deliveryAddressID(),
                .deliveryAddress = address,
                .state = delivery.state(),
                .type = delivery.type(),
                .deliveryLines = delivery.deliveryLines(),
                .deliveryMethod = delivery.deliveryMethod(),
                .transportProviderID = delivery.transportProviderID(),
                .transportCost = delivery.transportCost(),
                .weight = delivery.weight(),
                .trackingRef = delivery.trackingRef(),
                .driverName = delivery.driverName(),
                .driverPhone = delivery.driverPhone(),
            };
            deliveries.append(DeliveryModel(std::move(fields)));
        }
    }
    // The total comes from the id query; the joined rows could not give it, as they cover one page
    // and are counted per line.
    co_return Pagination<DeliveryModel>(std::move(deliveries), page, pageSize, int(ids.total));
}

// Not a coroutine itself: it returns the task of the other overload, so the caller awaits that
// task directly and receives its failures. The other overloads without a runner follow the same
// pattern.
QCoro::Task<std::optional<DeliveryModel>> DeliveryServiceImpl::getDelivery(qint64 deliveryId) {
    return getDelivery(deliveryId, _database.database());
}

// The id selects at most one delivery, repeated over as many rows as it has lines. No row means it
// is not stored, while a delivery without lines still gives one row and comes back with an empty
// list. This read keeps both return fields of a line, which deliveryHasReturnedLine depends on.
QCoro::Task<std::optional<DeliveryModel>> DeliveryServiceImpl::getDelivery(qint64 deliveryId,
                                                                           SqlRunner& in) {
    try {
        const SqlRows rows = co_await in.select(QStringLiteral("SELECT ") + kDeliveryHeaderColumns +
                                                    QStringLiteral(", ") + kDeliveryLineColumns +
                                                    kDeliveryWithLines +
                                                    QStringLiteral(" WHERE d.\"ID\" = ? ORDER BY "
                                                                   "dl.\"ID\" ASC"),
                                                deliveryId);
        const QList<DeliveryModel> deliveries = deliveriesOf(rows, DeliveryLineColumns::all);
        if (deliveries.isEmpty()) co_return std::nullopt;
        co_return deliveries.first();
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get delivery with ID:%1 ").arg(deliveryId));
    }
}

QCoro::Task<std::optional<DeliveryModel>> DeliveryServiceImpl::getDeliveryByOrderId(
    qint64 orderId) {
    return getDeliveryByOrderId(orderId, _database.database());
}

// Chooses the id first and then reads that delivery with its lines. SQLite sorts the two tests as
// 0 or 1, so false comes first. With 4 cancelled, 6 a return and 9 sent, the keys are (0,1,4),
// (1,0,6) and (0,0,9): 9 is chosen. Without 9 it is 4, because being a return weighs more than
// being cancelled.
QCoro::Task<std::optional<DeliveryModel>> DeliveryServiceImpl::getDeliveryByOrderId(qint64 orderId,
                                                                                    SqlRunner& in) {
    try {
        // The order's own delivery before a cancelled one, and either before a return.
        const SqlRows chosen = co_await in.select(
            QStringLiteral("SELECT d.\"ID\" AS id FROM \"Delivery\" d WHERE d.\"Order_ID\" = ? "
                           "ORDER BY ") +
                kDeliveryIsReturn +
                QStringLiteral(" ASC, d.\"state\" = 'canceled' ASC, d.\"ID\" ASC LIMIT 1"),
            orderId);
        if (chosen.isEmpty()) co_return std::nullopt;
        // A second query is needed because LIMIT 1 on the joined rows would cut the delivery down
        // to its first line.
        const SqlRows rows = co_await in.select(
            QStringLiteral("SELECT ") + kDeliveryHeaderColumns + QStringLiteral(", ") +
                kDeliveryLineColumns + kDeliveryWithLines +
                QStringLiteral(" WHERE d.\"ID\" = ? ORDER BY dl.\"ID\" ASC"),
            chosen.first().value(QStringLiteral("id")).toLongLong());
        const QList<DeliveryModel> deliveries =
            deliveriesOf(rows, DeliveryLineColumns::withoutReturnFields);
        if (deliveries.isEmpty()) co_return std::nullopt;
        co_return deliveries.first();
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get delivery with orderID:%1 ").arg(orderId));
    }
}

QCoro::Task<QList<DeliveryModel>> DeliveryServiceImpl::getDeliveriesAndReturnsByOrderId(
    qint64 orderId) {
    return getDeliveriesAndReturnsByOrderId(orderId, _database.database());
}

// Without the join there is one row per delivery, so the rows map directly to models and no
// grouping is needed. The empty line list of these models says nothing about the stored lines.
QCoro::Task<QList<DeliveryModel>> DeliveryServiceImpl::getDeliveriesAndReturnsByOrderId(
    qint64 orderId, SqlRunner& in) {
    try {
        const SqlRows rows = co_await in.select(
            QStringLiteral("SELECT ") + kDeliveryHeaderColumns +
                QStringLiteral(" FROM \"Delivery\" d WHERE d.\"Order_ID\" = ? ORDER BY d.\"ID\""),
            orderId);
        QList<DeliveryModel> deliveries;
        deliveries.reserve(rows.size());
        for (const SqlRow& row : rows) deliveries.append(deliveryHeaderOf(row));
        co_return deliveries;
    } catch (...) {
        rethrowUnder(
            QStringLiteral("Failed to get deliveries and returns with orderID:%1 ").arg(orderId));
    }
}

QCoro::Task<qint64> DeliveryServiceImpl::addDelivery(DeliveryModel delivery) {
    return addDelivery(std::move(delivery), _database.database());
}

QCoro::Task<qint64> DeliveryServiceImpl::addDelivery(DeliveryModel delivery, SqlRunner& in) {
    // Stands before the try and the transaction: a value out of bounds fails with its own message,
    // without the prefix below, and before anything is written.
    bounds::requireWithin(delivery);
    try {
        const DeliveryModel& d = delivery;
        // The lambda holds `d` by reference, which works because the transaction is awaited here
        // while `delivery` lives in this frame. It is a plain function that returns the task of
        // addIn, so its captures are used before it ends.
        co_return co_await in.transaction([this, &d](Transaction& tx) { return addIn(d, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add delivery: "));
    }
}

// Reference, type and state are written for every delivery; the other columns join them when the
// model holds a value. `columns` and `args` must grow in step, since values are matched to columns
// by position.
QCoro::Task<qint64> DeliveryServiceImpl::addIn(const DeliveryModel& d, Transaction& tx) {
    QStringList columns{QStringLiteral("\"Delivery_ref\""), QStringLiteral("\"DeliveryType\""),
                        QStringLiteral("\"state\"")};
    SqlArgs args{d.deliveryRef(), enumName(d.type()), enumName(d.state())};
    for (const auto& [column, value] : optionalDeliveryColumns(d)) {
        columns.append(QLatin1Char('"') + column + QLatin1Char('"'));
        args.append(value);
    }
    // One mark per column: five columns give "?, " four times and a final "?". The three fixed
    // columns keep the repeat count from falling below 2.
    const QString marks = QStringLiteral("?, ").repeated(columns.size() - 1) + QLatin1Char('?');
    const qint64 id = co_await tx.insertArgs(
        QStringLiteral("INSERT INTO \"Delivery\" (") + columns.join(QStringLiteral(", ")) +
            QStringLiteral(") VALUES (") + marks + QLatin1Char(')'),
        std::move(args));
    // The lines come second because they need the id that the insert has just produced. If they
    // fail, the header goes with them, as both are in `tx`.
    co_await insertNewDeliveryLines(id, d.deliveryLines(), tx);
    co_return id;
}

QCoro::Task<void> DeliveryServiceImpl::updateDelivery(DeliveryModel delivery) {
    return updateDelivery(std::move(delivery), _database.database());
}

QCoro::Task<void> DeliveryServiceImpl::updateDelivery(DeliveryModel delivery, SqlRunner& in) {
    bounds::requireWithin(delivery);
    try {
        // Checked inside the try so that the failure carries the same prefix as the others.
        // updateIn dereferences the id without testing it again.
        if (!delivery.deliveryId()) throw DocumentFailure(QStringLiteral("delivery without id"));
        const DeliveryModel& d = delivery;
        co_await in.transaction([this, &d](Transaction& tx) { return updateIn(d, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to update delivery: "));
    }
}

// Builds the SET list from the three fixed columns and the optional ones that hold a value, then
// replaces the lines if the model brings any.
QCoro::Task<void> DeliveryServiceImpl::updateIn(const DeliveryModel& d, Transaction& tx) {
    QStringList assignments{QStringLiteral("\"Delivery_ref\" = ?"),
                            QStringLiteral("\"DeliveryType\" = ?"),
                            QStringLiteral("\"state\" = ?")};
    SqlArgs args{d.deliveryRef(), enumName(d.type()), enumName(d.state())};
    for (const auto& [column, value] : optionalDeliveryColumns(d)) {
        assignments.append(QLatin1Char('"') + column + QStringLiteral("\" = ?"));
        args.append(value);
    }
    // Has to be appended after all the column values, because the mark in the WHERE clause is the
    // last one of the statement.
    args.append(*d.deliveryId());
    const RowCount updated = co_await tx.updateArgs(QStringLiteral("UPDATE \"Delivery\" SET ") +
                                                        assignments.join(QStringLiteral(", ")) +
                                                        QStringLiteral(" WHERE \"ID\" = ?"),
                                                    std::move(args));
    // Stops here when no row has this id, so that no lines are stored under a delivery that does
    // not exist.
    updated.expectOne(
        DocumentFailure(QStringLiteral("Delivery with ID %1 not found.").arg(*d.deliveryId())));
    // Without this exit, a model read as a header only, such as those of
    // getDeliveriesAndReturnsByOrderId, would wipe the stored lines. The number of rows deleted
    // below is ignored because the delivery may have had none.
    if (d.deliveryLines().isEmpty()) co_return;
    (co_await tx.remove(QStringLiteral("DELETE FROM \"Delivery_line\" WHERE \"delivery_id\" = ?"),
                        *d.deliveryId()))
        .ignored();
    // Has to follow the delete, which goes by delivery id and would otherwise remove the new lines
    // as well.
    co_await insertNewDeliveryLines(*d.deliveryId(), d.deliveryLines(), tx);
}

// Stores the lines under `deliveryId` and disregards the id and delivery id that the line models
// carry, so lines read from one delivery can be stored under another. It opens no transaction
// itself; addIn and updateIn pass theirs.
QCoro::Task<void> DeliveryServiceImpl::insertNewDeliveryLines(qint64 deliveryId,
                                                              QList<DeliveryLineModel> lines,
                                                              SqlRunner& in) {
    if (lines.isEmpty()) co_return;
    BatchedStatements batch;
    const QString sql = QStringLiteral(
        "INSERT INTO \"Delivery_line\" (\"delivery_id\", \"Order_Line_ID\", \"state\", "
        "\"Delivred_Quantity\", \"Quantity_To_Deliver\", \"Quantity_To_Returned\", \"Returned\") "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The quantity to deliver is written for each line, zero included, whereas an unset delivered
    // quantity, return quantity or returned flag is bound as null. The values must follow the
    // column order of the INSERT above.
    for (const DeliveryLineModel& line : lines)
        batch.add(
            sql, {deliveryId, sql::bind(line.orderLineID()), enumName(line.state()),
                  sql::bind(dv::text(line.delivredQuantity())), line.quantityToDeliver().toString(),
                  sql::bind(dv::text(line.quantityToReturned())), sql::bind(line.returned())});
    co_await in.batch(std::move(batch));
}

QCoro::Task<void> DeliveryServiceImpl::cancelDelivery(qint64 deliveryId) {
    return cancelDelivery(deliveryId, _database.database());
}

QCoro::Task<void> DeliveryServiceImpl::cancelDelivery(qint64 deliveryId, SqlRunner& in) {
    // cancelIn adds the failure prefix itself, so there is no catch here. Its result, whether the
    // delivery was found, is dropped.
    co_await in.transaction(
        [this, deliveryId](Transaction& tx) { return cancelIn(deliveryId, tx); });
}

// Looks the delivery up first, outside the try, so a failing read keeps the message of
// getDelivery. The result is needed later to decide on the event.
QCoro::Task<bool> DeliveryServiceImpl::cancelIn(qint64 deliveryId, Transaction& tx) {
    const bool found = (co_await getDelivery(deliveryId, tx)).has_value();
    try {
        const qint64 headers = co_await tx.update(
            QStringLiteral("UPDATE \"Delivery\" SET \"state\" = 'canceled' WHERE \"ID\" = ?"),
            deliveryId);
        const qint64 lines = co_await tx.update(
            QStringLiteral(
                "UPDATE \"Delivery_line\" SET \"state\" = 'canceled' WHERE \"delivery_id\" = ?"),
            deliveryId);
        // Fails when neither update matched a row. SQLite counts matched rows even if the value
        // stays the same, so cancelling a cancelled delivery again succeeds.
        if (headers == 0 && lines == 0)
            throw DocumentFailure(
                QStringLiteral("delivery(lines) with ID %1 not found for cancellation.")
                    .arg(deliveryId));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to cancelled delivery: "));
    }
    // Waits for the commit so that a listener that reads the database finds the cancelled state,
    // and so that a rollback announces nothing. The callback holds `this`, so the service must
    // still exist when the commit happens.
    if (found) tx.afterCommit([this] { _bus.fireEvent(DeliveryCancelledEvent()); });
    co_return found;
}

QCoro::Task<void> DeliveryServiceImpl::sentDelivery(qint64 deliveryId) {
    return sentDelivery(deliveryId, _database.database());
}

QCoro::Task<void> DeliveryServiceImpl::sentDelivery(qint64 deliveryId, SqlRunner& in) {
    try {
        co_await in.transaction([deliveryId](Transaction& tx) { return sentIn(deliveryId, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to sent delivery: "));
    }
}

// The header goes first: its row count shows whether the delivery exists, and a failure there
// leaves the lines untouched. The delivered quantity is replaced, not added to: a line with 2
// delivered and 5 to deliver ends at 5, and a second run leaves it at 5. The line count is
// ignored, as a delivery may have no lines.
QCoro::Task<void> DeliveryServiceImpl::sentIn(qint64 deliveryId, Transaction& tx) {
    const qint64 changed = co_await tx.update(
        QStringLiteral("UPDATE \"Delivery\" SET \"state\" = 'sent' WHERE \"ID\" = ?"), deliveryId);
    if (changed == 0)
        throw DocumentFailure(
            QStringLiteral("delivery with ID %1 not found for sent.").arg(deliveryId));
    // Every line of it, however many.
    (co_await tx.update(QStringLiteral("UPDATE \"Delivery_line\" SET \"state\" = 'sent', "
                                       "\"Delivred_Quantity\" = \"Quantity_To_Deliver\" WHERE "
                                       "\"delivery_id\" = ?"),
                        deliveryId))
        .ignored();
}

QCoro::Task<void> DeliveryServiceImpl::markDelivered(qint64 deliveryId) {
    return markDelivered(deliveryId, _database.database());
}

QCoro::Task<void> DeliveryServiceImpl::markDelivered(qint64 deliveryId, SqlRunner& in) {
    co_await in.transaction(
        [deliveryId](Transaction& tx) { return markDeliveredIn(deliveryId, tx); });
}

// The state is tested in the WHERE clause, so check and change are one statement and nothing can
// come between them. No row changed means an unknown id or another state, and both give the same
// message; a second call fails too, since the state is then `done`. Lines in a state other than
// `sent`, such as cancelled ones, keep it.
QCoro::Task<void> DeliveryServiceImpl::markDeliveredIn(qint64 deliveryId, Transaction& tx) {
    const qint64 changed = co_await tx.update(
        QStringLiteral(
            "UPDATE \"Delivery\" SET \"state\" = 'done' WHERE \"ID\" = ? AND \"state\" = 'sent'"),
        deliveryId);
    if (changed == 0)
        throw AppException(QStringLiteral("Delivery %1 is not in the sent state.").arg(deliveryId));
    (co_await tx.update(QStringLiteral("UPDATE \"Delivery_line\" SET \"state\" = 'done' WHERE "
                                       "\"delivery_id\" = ? AND \"state\" = 'sent'"),
                        deliveryId))
        .ignored();
}

QCoro::Task<void> DeliveryServiceImpl::setParcelWeight(qint64 deliveryId,
                                                       std::optional<Decimal> weight) {
    // Decimal() is zero: a weight of 2.5 is stored as its text, while 0, a negative weight or none
    // becomes NULL. This is how a weight is cleared, as updateDelivery skips unset values.
    const std::optional<QString> stored =
        weight && *weight > Decimal() ? std::optional(weight->toString()) : std::nullopt;
    const RowCount updated = co_await _database.database().update(
        QStringLiteral("UPDATE \"Delivery\" SET \"Weight\" = ? WHERE \"ID\" = ?"), stored,
        deliveryId);
    updated.expectOne(deliveryNotFound(deliveryId));
}

// Writes the NULLs directly because updateDelivery would skip the unset fields and leave the old
// booking in place. A single statement clears all four columns together, so no transaction is
// opened.
QCoro::Task<void> DeliveryServiceImpl::forgetCarrierShipment(qint64 deliveryId) {
    const RowCount updated = co_await _database.database().update(
        QStringLiteral("UPDATE \"Delivery\" SET \"Transport_cost\" = NULL, \"Tracking_ref\" = "
                       "NULL, \"Driver_name\" = NULL, \"Driver_phone\" = NULL WHERE \"ID\" = ?"),
        deliveryId);
    updated.expectOne(deliveryNotFound(deliveryId));
}

QCoro::Task<QHash<qint64, Decimal>> DeliveryServiceImpl::packagedQuantitiesByOrderLine(
    qint64 orderId, DeliveryType type) {
    return packagedQuantitiesByOrderLine(orderId, type, _database.database());
}

// Lines without an order line are left out, as there is no key to count them under. The second
// type mark is a flag, true just for `outgoing`, which lets in deliveries whose type is null.
QCoro::Task<QHash<qint64, Decimal>> DeliveryServiceImpl::packagedQuantitiesByOrderLine(
    qint64 orderId, DeliveryType type, SqlRunner& in) {
    // Summed here, not in SQL: SQLite would add the decimal texts as doubles.
    const SqlRows rows = co_await in.select(
        QStringLiteral(
            "SELECT dl.\"Order_Line_ID\" AS line, dl.\"Quantity_To_Deliver\" AS quantity FROM "
            "\"Delivery_line\" dl INNER JOIN \"Delivery\" d ON d.\"ID\" = dl.\"delivery_id\" "
            "WHERE d.\"Order_ID\" = ? AND d.\"state\" <> 'canceled' AND dl.\"Order_Line_ID\" IS "
            "NOT NULL AND (d.\"DeliveryType\" = ? OR (? AND d.\"DeliveryType\" IS NULL))"),
        orderId, enumName(type), type == DeliveryType::outgoing);
    QHash<qint64, Decimal> packaged;
    for (const SqlRow& row : rows)
        packaged[row.value(QStringLiteral("line")).toLongLong()] +=
            dv::decimalOrZero(row.value(QStringLiteral("quantity")));
    co_return packaged;
}

// Goes through getDelivery because that read fills the `returned` flag of the lines; the listing
// and getDeliveryByOrderId leave it unset, and the answer would then be false for any delivery. An
// unset flag counts as not returned.
QCoro::Task<bool> DeliveryServiceImpl::deliveryHasReturnedLine(qint64 deliveryId) {
    const std::optional<DeliveryModel> delivery = co_await getDelivery(deliveryId);
    if (!delivery) co_return false;
    for (const DeliveryLineModel& line : delivery->deliveryLines())
        if (line.returned().value_or(false)) co_return true;
    co_return false;
}

}  // namespace kordavel
