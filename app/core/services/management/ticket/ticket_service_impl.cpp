/*
 * Stores till receipts with their lines and reads them back singly or by page. Writing puts the
 * ticket row first, since its new id links the lines, and both go into one transaction. The two
 * single lookups differ only in their WHERE clause and share withLines(), which checks the number
 * of rows and attaches the lines. The listing goes through PagedQuery and maps the same columns,
 * without reading lines. Failures in the try blocks are rethrown under a prefix naming the
 * operation.
 */
#include "core/services/management/ticket/ticket_service_impl.h"

#include "core/models/business/amount_bounds.h"

#include "core/models/errors/model_errors.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/queries/paged_query.h"
#include "core/services/management/document_values.h"

namespace kordavel {

namespace {

namespace dv = document_values;

// The aliases are the names ticketOf() reads. The single lookups and the paged listing share this
// list, so a renamed alias must change in both places at once.
const QString kTicketFields = QStringLiteral(
    "\"ID\" AS id, \"Ticket_ref\" AS ref, \"Order_ID\" AS orderId, \"Ticket_date\" AS "
    "date, \"CurrencySymbol\" AS currency, \"AccountMove_IDs\" AS moves, \"Payment_mode\" AS "
    "mode, \"Ticket_state\" AS state");
// Must stay below kTicketFields: globals of one source file are initialised in order of
// definition, and this one is built from the other.
const QString kTicketColumns =
    QStringLiteral("SELECT ") + kTicketFields + QStringLiteral(" FROM \"Ticket\"");

// Gives the ticket without its lines; withLines() adds them. A NULL order id reads as 0, the
// counterpart of addIn(), which stores 0 as NULL. A date that cannot be had becomes a null
// QDateTime.
TicketModel ticketOf(const SqlRow& row) {
    return TicketModel({
        .id = row.value(QStringLiteral("id")).toLongLong(),
        .ticketRef = row.value(QStringLiteral("ref")).toString(),
        .orderId = row.value(QStringLiteral("orderId")).toLongLong(),
        .ticketDate = dv::dateTime(row.value(QStringLiteral("date"))).value_or(QDateTime()),
        .currencySymbol = dv::text(row.value(QStringLiteral("currency"))),
        .accountMoveIDs = dv::ids(row.value(QStringLiteral("moves"))),
        .paymentMode = enumByName<PaymentMode>(row.value(QStringLiteral("mode")).toString()),
        .ticketStatus = enumByName<TicketStatus>(row.value(QStringLiteral("state")).toString()),
    });
}

TicketLineModel ticketLineOf(const SqlRow& row) {
    // Kept optional so that a line without a unit does not reach enumByName(), which would be
    // given no name to match.
    const std::optional<QString> unit = dv::text(row.value(QStringLiteral("unit")));
    return TicketLineModel({
        .productId = row.value(QStringLiteral("product")).toLongLong(),
        .description = row.value(QStringLiteral("description")).toString(),
        .quantity = dv::decimalOrZero(row.value(QStringLiteral("quantity"))),
        .discount = dv::decimalOrZero(row.value(QStringLiteral("discount"))),
        .unitOfMesure = unit ? std::optional(enumByName<UnitOfMesure>(*unit)) : std::nullopt,
        .unitPrice = dv::decimalOrZero(row.value(QStringLiteral("price"))),
        .taxIds = dv::ids(row.value(QStringLiteral("taxes"))),
        .totalAmount = dv::decimalOrZero(row.value(QStringLiteral("total"))),
        .orderLineID = dv::id(row.value(QStringLiteral("orderLine"))),
    });
}

}  // namespace

QCoro::Task<qint64> TicketServiceImpl::addTicket(TicketModel ticket) {
    // Not a coroutine itself: it moves the ticket into the other overload's by-value parameter,
    // which that coroutine's frame then owns.
    return addTicket(std::move(ticket), _database.database());
}

QCoro::Task<qint64> TicketServiceImpl::addTicket(TicketModel ticket, SqlRunner& in) {
    // Runs before a transaction is opened, so a ticket it rejects has written nothing.
    bounds::requireWithin(ticket);
    try {
        const TicketModel& t = ticket;
        // The lambda and addIn() only refer to the ticket, which stays alive in this frame while
        // the transaction is awaited. Awaiting here, inside the try, is also what lets the catch
        // see its failures.
        co_return co_await in.transaction([&t](Transaction& tx) { return addIn(t, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add ticket: "));
    }
}

QCoro::Task<qint64> TicketServiceImpl::addIn(const TicketModel& t, Transaction& tx) {
    // An order id of 0 means the ticket has no order; it is stored as NULL, so a lookup by order
    // id cannot match it.
    const std::optional<qint64> order =
        t.orderId() == 0 ? std::nullopt : std::optional<qint64>(t.orderId());
    const qint64 id = co_await tx.insert(
        QStringLiteral("INSERT INTO \"Ticket\" (\"Ticket_ref\", \"Order_ID\", \"Ticket_date\", "
                       "\"CurrencySymbol\", \"Payment_mode\", \"Ticket_state\") VALUES (?, ?, ?, "
                       "?, ?, ?)"),
        t.ticketRef(), order, dv::given(t.ticketDate()), t.currencySymbol().value_or(QString()),
        enumName(t.paymentMode()), enumName(t.ticketStatus()));
    // Leaves before an empty batch is built; a ticket without lines is valid.
    if (t.ticketLines().isEmpty()) co_return id;
    BatchedStatements batch;
    const QString sql = QStringLiteral(
        "INSERT INTO \"Ticket_line\" (\"ticket_ID\", \"Product_ID\", \"Description\", "
        "\"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\", \"Tax_ids\", "
        "\"Total_amount\", \"Order_line_ID\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Batched in the order of the ticket's list; withLines() reads them back by ascending ID.
    for (const TicketLineModel& line : t.ticketLines()) {
        // The unit is stored by its enum name, the form ticketLineOf() passes to enumByName(); a
        // missing unit is bound as an empty optional.
        const std::optional<QString> unit =
            line.unitOfMesure() ? std::optional(enumName(*line.unitOfMesure())) : std::nullopt;
        // The values must follow the column list above one by one. Quantities and amounts are
        // bound as decimal text, so they do not pass through a floating-point number.
        batch.add(sql, {id, line.productId(), line.description(), line.quantity().toString(),
                        line.discount().toString(), sql::bind(unit), line.unitPrice().toString(),
                        sql::bind(dv::text(line.taxIds())), line.totalAmount().toString(),
                        sql::bind(line.orderLineID())});
    }
    // Runs in the transaction of the ticket's insert, so a failing line takes the ticket back with
    // it.
    co_await tx.batch(std::move(batch));
    co_return id;
}

QCoro::Task<std::optional<TicketModel>> TicketServiceImpl::withLines(SqlRows rows, SqlRunner& in) {
    if (rows.isEmpty()) co_return std::nullopt;
    // A lookup by ID cannot normally get here; one by order can, and it fails instead of choosing
    // one of the tickets.
    if (rows.size() > 1) throw StateError(QStringLiteral("Too many elements"));
    const TicketModel ticket = ticketOf(rows.first());
    // A second query on the same runner, so within a caller's transaction it also sees lines not
    // yet committed. The id can be dereferenced because ticketOf() always sets it.
    const SqlRows lines = co_await in.select(
        QStringLiteral("SELECT \"Product_ID\" AS product, \"Description\" AS description, "
                       "\"Quantity\" AS quantity, \"Discount\" AS discount, \"UnitOfMesure\" AS "
                       "unit, \"Unit_price\" AS price, \"Tax_ids\" AS taxes, \"Total_amount\" AS "
                       "total, \"Order_line_ID\" AS orderLine FROM \"Ticket_line\" WHERE "
                       "\"ticket_ID\" = ? ORDER BY \"ID\""),
        *ticket.id());
    QList<TicketLineModel> models;
    models.reserve(lines.size());
    for (const SqlRow& line : lines) models.append(ticketLineOf(line));
    co_return ticket.copyWith({.ticketLines = std::move(models)});
}

QCoro::Task<std::optional<TicketModel>> TicketServiceImpl::getTicket(qint64 ticketId) {
    return getTicket(ticketId, _database.database());
}

QCoro::Task<std::optional<TicketModel>> TicketServiceImpl::getTicket(qint64 ticketId,
                                                                     SqlRunner& in) {
    try {
        SqlRows rows =
            co_await in.select(kTicketColumns + QStringLiteral(" WHERE \"ID\" = ?"), ticketId);
        // Awaited inside the try, so that a failure while reading the lines gets the prefix too.
        co_return co_await withLines(std::move(rows), in);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get Ticket with ID:%1 ").arg(ticketId));
    }
}

QCoro::Task<std::optional<TicketModel>> TicketServiceImpl::getTicketByOrderId(qint64 orderId) {
    return getTicketByOrderId(orderId, _database.database());
}

QCoro::Task<std::optional<TicketModel>> TicketServiceImpl::getTicketByOrderId(qint64 orderId,
                                                                              SqlRunner& in) {
    try {
        // Two rows are enough to tell a single ticket from a duplicate: withLines() accepts one
        // and throws on two, without the rest being fetched.
        SqlRows rows = co_await in.select(
            kTicketColumns + QStringLiteral(" WHERE \"Order_ID\" = ? LIMIT 2"), orderId);
        co_return co_await withLines(std::move(rows), in);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get Ticket with orderID:%1 ").arg(orderId));
    }
}

namespace {

// Maps each public sort key to the SQL it sorts by, and "ticketDate" and "date" to the same
// expression. julianday() turns the stored date into a number, so tickets sort by moment and not
// by the text of the date.
const QList<QPair<QString, QString>>& ticketSortColumns() {
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("ticketDate"), QStringLiteral("julianday(\"Ticket_date\")")},
        {QStringLiteral("date"), QStringLiteral("julianday(\"Ticket_date\")")},
        {QStringLiteral("ticketRef"), QStringLiteral("\"Ticket_ref\"")},
        {QStringLiteral("paymentMode"), QStringLiteral("\"Payment_mode\"")}};
    return columns;
}

}  // namespace

QStringList TicketService::ticketSortKeys() {
    QStringList keys;
    // Taken from the table the query sorts with, so a key added there is accepted by the listing
    // at once.
    for (const auto& column : ticketSortColumns()) keys.append(column.first);
    return keys;
}

QCoro::Task<Pagination<TicketModel>> TicketServiceImpl::fetchTicketsList(
    int page, int pageSize, std::optional<QString> paymentMode, QList<SortingProperty> sorts,
    std::optional<QString> reference) {
    try {
        PagedQuery query(QStringLiteral("\"Ticket\""), ticketSortColumns());
        query.select(kTicketFields);
        // Each filter is added only when given; without either, the listing covers every ticket.
        if (reference)
            query.whereContainsIndexed(QStringLiteral("\"Ticket\""), QStringLiteral("Ticket"),
                                       QStringLiteral("Ticket_ref"), *reference);
        if (paymentMode) query.whereContains({QStringLiteral("\"Payment_mode\"")}, *paymentMode);
        QList<PagedQuery::SortKey> keys;
        for (const SortingProperty& sort : sorts) {
            // Checked for each requested sort before anything is read, so one unknown field fails
            // the whole listing. The keys keep the caller's order.
            PagedQuery::requireSortKey(ticketSortKeys(), sort.field(), QStringLiteral("tickets"));
            // Any mode other than Ascending sorts descending.
            keys.append({.key = sort.field(),
                         .order = sort.mode() == SortingMode::Ascending ? Qt::AscendingOrder
                                                                        : Qt::DescendingOrder});
        }
        // Pages count from 0, so page 2 of 20 starts at row 40. The page is widened to 64 bits
        // before multiplying, so the offset does not overflow an int.
        const Page found =
            co_await query.page(_database.database(), keys, qint64(page) * pageSize, pageSize);
        QList<TicketModel> tickets;
        tickets.reserve(found.rows.size());
        for (const SqlRow& row : found.rows) tickets.append(ticketOf(row));
        co_return Pagination<TicketModel>(std::move(tickets), page, pageSize, int(found.total));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to fetch tickets: "));
    }
}

}  // namespace kordavel
