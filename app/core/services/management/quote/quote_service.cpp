/*
 * Stores quotes with their lines and takes them through their states: open, declined, accepted.
 * Reads join the quote with its partner and order and map each row to a model; `get` also loads
 * the lines, `list` does not. Saving, converting and deleting each run in one transaction, while a
 * plain change of state is a single conditional UPDATE. Only an open quote can be saved again or
 * turned into an order, and an accepted one cannot be deleted. Conversion writes the order first,
 * then marks the quote accepted with that order's id.
 */
#include "core/services/management/quote/quote_service.h"

#include "core/helpers/clock/clock.h"
#include "core/models/business/amount_bounds.h"

#include "core/models/errors/model_errors.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/db_definition/tables/quote.g.h"
#include "core/services/database/db_definition/text_search_schema.h"
#include "core/services/database/queries/paged_query.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/document_values.h"
#include "core/services/management/invoice/invoice_service.h"

namespace kordavel {

namespace {

namespace dv = document_values;

// Outer joins, so a quote without a partner or an order still appears. The aliases q, p and o are
// used by the column lists and by the search and sort expressions in `list`.
const QString kQuoteJoins = QStringLiteral(
    "\"Quote\" q LEFT OUTER JOIN \"Partner\" p ON p.\"ID\" = q.\"Partner_ID\" LEFT OUTER JOIN "
    "\"Order\" o ON o.\"ID\" = q.\"Order_ID\"");

// Every column of the table under "<alias>.<column>", as the generated `map` reads them.
QString aliasedColumns(const TableInfo& table, const QString& alias) {
    // The quoted alias keeps equal column names of the joined tables apart: column ID under alias
    // q becomes q."ID" AS "q.ID".
    QStringList columns;
    for (const ColumnInfo& column : table.columns())
        columns.append(QStringLiteral("%1.\"%2\" AS \"%1.%2\"").arg(alias, column.name));
    return columns.join(QStringLiteral(", "));
}

// Must be selected from `kQuoteJoins`, since it names all three aliases. `quoteModelOf` reads its
// result by these names.
QString quoteColumns(AppDatabase& db) {
    return aliasedColumns(db.quote(), QStringLiteral("q")) + QStringLiteral(", ") +
           aliasedColumns(db.partner(), QStringLiteral("p")) +
           QStringLiteral(", o.\"Order_ref\" AS orderRef");
}

// Builds the model from one joined row and the lines the caller supplies. Header values missing in
// the row fall back to an empty text, an invalid date, zero amounts, immediate payment or cash.
QuoteModel quoteModelOf(AppDatabase& db, const SqlRow& row, QList<QuoteLineModel> lines) {
    const QuoteData q = db.quote().map(row, QStringLiteral("q"));
    // The outer join fills the partner's columns with NULL when there is no partner, so the row is
    // mapped only if p.ID is set; otherwise the pointer stays null.
    std::shared_ptr<const PartnerData> partner;
    if (!row.value(QStringLiteral("p.ID")).isNull())
        partner = std::make_shared<const PartnerData>(db.partner().map(row, QStringLiteral("p")));
    return QuoteModel({
        .id = q.id,
        .quoteRef = q.quoteRef.value_or(QString()),
        .partnerID = q.partnerID,
        .partnerData = std::move(partner),
        .quoteDate = q.quoteDate.value_or(QDateTime()),
        .validUntil = q.validUntil,
        .invoiceAddressID = q.invoiceAddressID,
        .deliveryAddressID = q.deliveryAddressID,
        .currencySymbol = q.currencySymbol,
        .discount = q.discount.value_or(Decimal()),
        .totalAmount = q.totalAmount.value_or(Decimal()),
        .totalHT = q.totalHT.value_or(Decimal()),
        .totalTax = q.totalTax.value_or(Decimal()),
        .paymentTerm = q.paymentTerm.value_or(PaymentTerm::immediat),
        .paymentMode = q.paymentMode.value_or(PaymentMode::cash),
        .quoteState = q.quoteState,
        .orderID = q.orderID,
        .note = q.note,
        .quoteLines = std::move(lines),
        .orderRef = dv::text(row.value(QStringLiteral("orderRef"))),
    });
}

// Reads a row by the aliases of the line query in `get`. A NULL product becomes id 0, the value
// that `saveIn` skips when it writes lines.
QuoteLineModel quoteLineOf(const SqlRow& row) {
    const std::optional<QString> unit = dv::text(row.value(QStringLiteral("unit")));
    return QuoteLineModel({
        .id = row.value(QStringLiteral("id")).toLongLong(),
        .productId = row.value(QStringLiteral("product")).toLongLong(),
        .description = row.value(QStringLiteral("description")).toString(),
        .quantity = dv::decimalOrZero(row.value(QStringLiteral("quantity"))),
        .discount = dv::decimalOrZero(row.value(QStringLiteral("discount"))),
        .unitOfMesure = unit ? std::optional(enumByName<UnitOfMesure>(*unit)) : std::nullopt,
        .unitPrice = dv::decimal(row.value(QStringLiteral("price"))),
        .taxIds = dv::ids(row.value(QStringLiteral("taxes"))),
        .totalAmount = dv::decimalOrZero(row.value(QStringLiteral("total"))),
        .totalHT = dv::decimalOrZero(row.value(QStringLiteral("totalHT"))),
        .totalTax = dv::decimalOrZero(row.value(QStringLiteral("totalTax"))),
    });
}

// Marked noreturn because callers go straight on to read the row or the optional that they have
// just found empty.
[[noreturn]] void quoteNotFound(qint64 quoteId) {
    throw AppException(QStringLiteral("Quote not found: %1").arg(quoteId));
}

std::optional<QString> unitName(const std::optional<UnitOfMesure>& unit) {
    if (!unit) return std::nullopt;
    return enumName(*unit);
}

// The header columns of a quote, in the order of their statements' placeholders.
SqlArgs quoteHeaderArgs(const QuoteModel& quote, const QString& reference) {
    // A quote without a valid date is stored with the current time, on insert and on update alike.
    // The state and the order id are among the values too, so a save writes those of the model.
    return {reference,
            sql::bind(quote.partnerID()),
            quote.quoteDate().isValid() ? quote.quoteDate() : QDateTime::currentDateTime(),
            sql::bind(quote.validUntil()),
            sql::bind(quote.invoiceAddressID()),
            sql::bind(quote.deliveryAddressID()),
            sql::bind(quote.currencySymbol()),
            quote.discount().toString(),
            quote.totalAmount().toString(),
            quote.totalTax().toString(),
            quote.totalHT().toString(),
            enumName(quote.paymentTerm()),
            enumName(quote.paymentMode()),
            enumName(quote.quoteState()),
            sql::bind(quote.orderID()),
            sql::bind(quote.note())};
}

// Sixteen names, position by position the same as the values of `quoteHeaderArgs`. Both the INSERT
// and the UPDATE in `saveIn` are built from this list, so a new column has to go into both places
// at the same position.
const QStringList kQuoteHeaderColumns = {
    QStringLiteral("\"Quote_ref\""),          QStringLiteral("\"Partner_ID\""),
    QStringLiteral("\"Quote_date\""),         QStringLiteral("\"Valid_until\""),
    QStringLiteral("\"Invoice_address_ID\""), QStringLiteral("\"Delivery_address_ID\""),
    QStringLiteral("\"CurrencySymbol\""),     QStringLiteral("\"Discount\""),
    QStringLiteral("\"Total_amount\""),       QStringLiteral("\"Total_tax\""),
    QStringLiteral("\"Total_HT\""),           QStringLiteral("\"Payment_term\""),
    QStringLiteral("\"Payment_mode\""),       QStringLiteral("\"Quote_state\""),
    QStringLiteral("\"Order_ID\""),           QStringLiteral("\"Note\"")};

}  // namespace

// Pages count from 0, with the newest quote date first. The models returned have no lines; `get`
// loads those.
QCoro::Task<Pagination<QuoteModel>> QuoteService::list(int page, QString search) {
    AppDatabase& db = _database.database();
    // Sorting goes through julianday so that stored dates compare as points in time rather than as
    // text.
    PagedQuery query(kQuoteJoins,
                     {{QStringLiteral("quoteDate"), QStringLiteral("julianday(q.\"Quote_date\")")}},
                     QStringLiteral("q.\"ID\""));
    query.select(quoteColumns(db));
    const QString text = search.trimmed();
    // The quotes that may match: by their reference and their order's through the references'
    // text indexes, and those of the partners whose name holds the text.
    const QString candidates = QStringLiteral(
        "SELECT rowid FROM quote_reference_search WHERE \"Quote_ref\" LIKE ? UNION SELECT "
        "c.\"ID\" FROM \"Quote\" c WHERE c.\"Order_ID\" IN (SELECT rowid FROM "
        "order_reference_search WHERE \"Order_ref\" LIKE ?) UNION SELECT c.\"ID\" FROM \"Quote\" "
        "c WHERE c.\"Partner_ID\" IN (SELECT n.\"ID\" FROM \"Partner\" n WHERE n.\"CompanyName\" "
        "LIKE ? ESCAPE '\\' OR n.\"FirstName\" LIKE ? ESCAPE '\\' OR n.\"LastName\" LIKE ? "
        "ESCAPE '\\')");
    // Stays empty when the text cannot be looked up through the text indexes.
    SqlArgs candidateArgs;
    if (text_search_schema::indexable(text)) {
        const QString indexed = text_search_schema::candidatePattern(text);
        const QString exact = PagedQuery::containsPattern(text);
        // One value for each placeholder of `candidates`, in order: two for the reference indexes,
        // then three for the partner names. The name patterns are built separately because those
        // comparisons declare a backslash as escape character and the index lookups do not.
        candidateArgs = {indexed, indexed, exact, exact, exact};
    }
    // The columns named here are the ones a quote is searched by. A column added here also needs a
    // branch in `candidates`, which gathers the quotes that may match.
    query.whereContainsGathered(
        QStringLiteral("q.\"ID\""),
        {QStringLiteral("q.\"Quote_ref\""), QStringLiteral("p.\"CompanyName\""),
         QStringLiteral("p.\"FirstName\""), QStringLiteral("p.\"LastName\""),
         QStringLiteral("o.\"Order_ref\"")},
        text, candidates, candidateArgs);
    // The page number is widened before the multiplication, so a large one cannot overflow int.
    // Page 0 starts at offset 0.
    const Page found = co_await query.page(db, QStringLiteral("quoteDate"), Qt::DescendingOrder,
                                           qint64(page) * kPageSize, kPageSize);
    QList<QuoteModel> quotes;
    quotes.reserve(found.rows.size());
    for (const SqlRow& row : found.rows) quotes.append(quoteModelOf(db, row, {}));
    co_return Pagination<QuoteModel>(std::move(quotes), page, kPageSize, int(found.total));
}

QCoro::Task<std::optional<QuoteModel>> QuoteService::get(qint64 quoteId) {
    return get(quoteId, _database.database());
}

// Both reads go through `in`, so a caller inside a transaction can pass it and read within it. An
// unknown id gives nullopt rather than an exception.
QCoro::Task<std::optional<QuoteModel>> QuoteService::get(qint64 quoteId, SqlRunner& in) {
    // Used only for the column lists and the row mapping; the statements themselves run on `in`.
    AppDatabase& db = _database.database();
    const SqlRows rows =
        co_await in.select(QStringLiteral("SELECT ") + quoteColumns(db) + QStringLiteral(" FROM ") +
                               kQuoteJoins + QStringLiteral(" WHERE q.\"ID\" = ?"),
                           quoteId);
    if (rows.isEmpty()) co_return std::nullopt;
    // The aliases are the names `quoteLineOf` looks up. Ordering by ID gives the lines a stable
    // order from one read to the next.
    const SqlRows lineRows = co_await in.select(
        QStringLiteral("SELECT \"ID\" AS id, \"Product_ID\" AS product, \"Description\" AS "
                       "description, \"Quantity\" AS quantity, \"Discount\" AS discount, "
                       "\"UnitOfMesure\" AS unit, \"Unit_price\" AS price, \"Tax_ids\" AS taxes, "
                       "\"Total_amount\" AS total, \"Total_HT\" AS totalHT, \"Total_tax\" AS "
                       "totalTax FROM \"Quote_line\" WHERE \"Quote_ID\" = ? ORDER BY \"ID\""),
        quoteId);
    QList<QuoteLineModel> lines;
    lines.reserve(lineRows.size());
    for (const SqlRow& row : lineRows) lines.append(quoteLineOf(row));
    co_return quoteModelOf(db, rows.first(), std::move(lines));
}

// The bounds are checked before the transaction opens. The model is taken by value and kept in
// this coroutine's frame, so the reference handed to `saveIn` holds until the transaction ends.
QCoro::Task<qint64> QuoteService::save(QuoteModel quote) {
    bounds::requireWithin(quote);
    const QuoteModel& q = quote;
    co_return co_await _database.database().transaction(
        [this, &q](Transaction& tx) { return saveIn(q, tx); });
}

// Inserts a quote that has no id and updates one that has, then writes its lines the same way for
// both. Returns the id of the quote, new or existing.
QCoro::Task<qint64> QuoteService::saveIn(const QuoteModel& quote, Transaction& tx) {
    qint64 id = 0;
    if (!quote.id()) {
        // The counter advances with every new quote, also one that brings its own reference.
        const QString next = co_await _context.takeReference(DocumentCounter::quote, tx);
        const QString reference = quote.quoteRef().isEmpty() ? next : quote.quoteRef();
        // One mark for each header column: fifteen times "?, " and a last "?" make sixteen.
        const QString marks =
            QStringLiteral("?, ").repeated(kQuoteHeaderColumns.size() - 1) + QLatin1Char('?');
        id = co_await tx.insertArgs(QStringLiteral("INSERT INTO \"Quote\" (") +
                                        kQuoteHeaderColumns.join(QStringLiteral(", ")) +
                                        QStringLiteral(") VALUES (") + marks + QLatin1Char(')'),
                                    quoteHeaderArgs(quote, reference));
    } else {
        id = *quote.id();
        // The decision rests on the stored state, read inside the transaction, and not on the
        // state the caller's model claims.
        const SqlRows stored = co_await tx.select(
            QStringLiteral("SELECT \"Quote_state\" AS state, \"Quote_ref\" AS ref FROM \"Quote\" "
                           "WHERE \"ID\" = ?"),
            id);
        if (stored.isEmpty()) quoteNotFound(id);
        if (stored.first().value(QStringLiteral("state")).toString() != enumName(QuoteStatus::open))
            throw StateError::refusal(QStringLiteral("quote.not_open"),
                                      QStringLiteral("Quote %1 is not open").arg(id));
        // A model without its reference keeps the stored one rather than blanking it.
        const QString reference = quote.quoteRef().isEmpty()
                                      ? stored.first().value(QStringLiteral("ref")).toString()
                                      : quote.quoteRef();
        // The sixteen header values are followed by the id, the seventeenth placeholder, in the
        // WHERE clause.
        SqlArgs args = quoteHeaderArgs(quote, reference);
        args.append(id);
        // The separator gives every name but the last its " = ?", and the text after the join
        // supplies the last one.
        const RowCount updated =
            co_await tx.updateArgs(QStringLiteral("UPDATE \"Quote\" SET ") +
                                       kQuoteHeaderColumns.join(QStringLiteral(" = ?, ")) +
                                       QStringLiteral(" = ? WHERE \"ID\" = ?"),
                                   std::move(args));
        updated.expectOne(AppException(QStringLiteral("Quote not found: %1").arg(id)));
        // Every line goes, however many there were.
        (co_await tx.remove(QStringLiteral("DELETE FROM \"Quote_line\" WHERE \"Quote_ID\" = ?"),
                            id))
            .ignored();
    }
    // Lines are inserted anew on every save, so an existing line does not keep its id; the ids in
    // the line models are not used here.
    BatchedStatements lines;
    const QString insertLine = QStringLiteral(
        "INSERT INTO \"Quote_line\" (\"Quote_ID\", \"Product_ID\", \"Description\", \"Quantity\", "
        "\"Discount\", \"UnitOfMesure\", \"Unit_price\", \"Tax_ids\", \"Total_amount\", "
        "\"Total_tax\", \"Total_HT\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const QuoteLineModel& line : quote.quoteLines()) {
        // Lines without a product are dropped silently, so a quote can be stored with fewer lines
        // than its model has, or with none.
        if (line.productId() == 0) continue;
        // Eleven values in the order of the column list above, where the tax comes before the HT
        // total.
        lines.add(insertLine, {id, line.productId(), line.description(), line.quantity().toString(),
                               line.discount().toString(), sql::bind(unitName(line.unitOfMesure())),
                               sql::bind(dv::text(line.unitPrice())),
                               sql::bind(dv::text(line.taxIds())), line.totalAmount().toString(),
                               line.totalTax().toString(), line.totalHT().toString()});
    }
    // With no lines left to write, no batch is sent.
    if (!lines.statements.isEmpty()) co_await tx.batch(std::move(lines));
    co_return id;
}

// Tests and changes the state in one statement, so no other change can slip in between. Of two
// calls making the same move, the second finds the state already changed and is refused.
QCoro::Task<void> QuoteService::move(qint64 quoteId, QuoteStatus from, QuoteStatus to) {
    const qint64 changed = co_await _database.database().update(
        QStringLiteral(
            "UPDATE \"Quote\" SET \"Quote_state\" = ? WHERE \"ID\" = ? AND \"Quote_state\" = ?"),
        enumName(to), quoteId, enumName(from));
    // No row changed means either another state or no such quote; both get the same refusal, named
    // after the state that was required.
    if (changed == 0)
        throw StateError::refusal(
            QStringLiteral("quote.not_") + enumName(from),
            QStringLiteral("Quote %1 is not %2").arg(quoteId).arg(enumName(from)));
}

QCoro::Task<void> QuoteService::decline(qint64 quoteId) {
    return move(quoteId, QuoteStatus::open, QuoteStatus::declined);
}

// Only a declined quote can go back to open; an accepted one is refused here and stays tied to its
// order.
QCoro::Task<void> QuoteService::reopen(qint64 quoteId) {
    return move(quoteId, QuoteStatus::declined, QuoteStatus::open);
}

// The checks here run before the transaction and give early, precise refusals. They do not settle
// the matter: the quote may change before the transaction starts, so `createOrderIn` tests the
// state again as it writes.
QCoro::Task<qint64> QuoteService::createOrder(qint64 quoteId) {
    const std::optional<QuoteModel> quote = co_await get(quoteId);
    if (!quote) quoteNotFound(quoteId);
    if (quote->quoteState() != QuoteStatus::open)
        throw StateError::refusal(QStringLiteral("quote.not_open"),
                                  QStringLiteral("Quote %1 is not open").arg(quoteId));
    // Since `saveIn` drops lines without a product, a quote saved with only such lines is refused
    // here.
    if (quote->quoteLines().isEmpty())
        throw StateError::refusal(QStringLiteral("quote.no_lines"),
                                  QStringLiteral("Quote %1 has no lines").arg(quoteId));
    const QuoteModel& q = *quote;
    co_return co_await _database.database().transaction(
        [this, &q](Transaction& tx) { return createOrderIn(q, tx); });
}

// Copies the quote's lines and totals as they stand, without recalculating, so the order carries
// the amounts that were quoted. The line ids are left out because the order's lines are new.
QCoro::Task<qint64> QuoteService::createOrderIn(const QuoteModel& quote, Transaction& tx) {
    QList<OrderLineModel> lines;
    lines.reserve(quote.quoteLines().size());
    for (const QuoteLineModel& line : quote.quoteLines())
        lines.append(OrderLineModel({.productId = line.productId(),
                                     .description = line.description(),
                                     .quantity = line.quantity(),
                                     .discount = line.discount(),
                                     .unitOfMesure = line.unitOfMesure(),
                                     .unitPrice = line.unitPrice(),
                                     .taxIds = line.taxIds(),
                                     .totalAmount = line.totalAmount(),
                                     .totalHT = line.totalHT(),
                                     .totalTax = line.totalTax()}));
    // Taken on the same transaction that inserts the order, so the counter and the order belong to
    // one piece of work.
    const QString reference = co_await _context.takeReference(DocumentCounter::order, tx);
    // The order is a sales draft dated by the service's clock, not by the quote's date.
    const OrderModel order({.orderRef = reference,
                            .partnerID = quote.partnerID(),
                            .orderDate = _clock.now(),
                            .invoiceAddressID = quote.invoiceAddressID(),
                            .deliveryAddressID = quote.deliveryAddressID(),
                            .currencySymbol = quote.currencySymbol(),
                            .discount = quote.discount(),
                            .totalAmount = quote.totalAmount(),
                            .totalHT = quote.totalHT(),
                            .totalTax = quote.totalTax(),
                            .paymentTerm = quote.paymentTerm(),
                            .paymentMode = quote.paymentMode(),
                            .orderState = OrderStatus::draft,
                            .orderType = OrderType::sell,
                            .orderLines = std::move(lines)});
    // The order has to exist first, because the quote's row stores its id.
    const qint64 orderId = co_await _invoices.addOrder(order, tx);
    // Still open: of two conversions started together, only one makes an order.
    const qint64 accepted = co_await tx.update(
        QStringLiteral("UPDATE \"Quote\" SET \"Quote_state\" = 'accepted', \"Order_ID\" = ? WHERE "
                       "\"ID\" = ? AND \"Quote_state\" = 'open'"),
        orderId, *quote.id());
    // The order is already inserted at this point; throwing makes the transaction fail, so the
    // order is not kept without its quote.
    if (accepted == 0)
        throw StateError::refusal(QStringLiteral("quote.not_open"),
                                  QStringLiteral("Quote %1 is no longer open").arg(*quote.id()));
    co_return orderId;
}

QCoro::Task<void> QuoteService::deleteQuote(qint64 quoteId) {
    co_await _database.database().transaction(
        [quoteId](Transaction& tx) { return deleteIn(quoteId, tx); });
}

// The state is read in the same transaction as the deletes, so the check and the removal see the
// same quote. Open and declined quotes can go; an accepted one stays because an order came from
// it.
QCoro::Task<void> QuoteService::deleteIn(qint64 quoteId, Transaction& tx) {
    const SqlRows stored = co_await tx.select(
        QStringLiteral("SELECT \"Quote_state\" AS state FROM \"Quote\" WHERE \"ID\" = ?"), quoteId);
    if (stored.isEmpty()) quoteNotFound(quoteId);
    if (stored.first().value(QStringLiteral("state")).toString() == enumName(QuoteStatus::accepted))
        throw StateError::refusal(QStringLiteral("quote.accepted_kept"),
                                  QStringLiteral("Quote %1 is accepted").arg(quoteId));
    (co_await tx.remove(QStringLiteral("DELETE FROM \"Quote_line\" WHERE \"Quote_ID\" = ?"),
                        quoteId))
        .ignored();
    // The header goes after its lines, so no line is left pointing to a removed quote. Exactly one
    // row must go; any other count raises the not-found error.
    const RowCount removed =
        co_await tx.remove(QStringLiteral("DELETE FROM \"Quote\" WHERE \"ID\" = ?"), quoteId);
    removed.expectOne(AppException(QStringLiteral("Quote not found: %1").arg(quoteId)));
}

// Finds the quote an order came from, as the bare table row without partner or lines. If several
// quotes name the order, the one with the lowest id is returned; if none does, nullopt.
QCoro::Task<std::optional<QuoteData>> QuoteService::quoteOfOrder(qint64 orderId) {
    AppDatabase& db = _database.database();
    const SqlRows rows = co_await db.select(
        QStringLiteral("SELECT ") + aliasedColumns(db.quote(), QStringLiteral("q")) +
            QStringLiteral(" FROM \"Quote\" q WHERE "
                           "q.\"Order_ID\" = ? ORDER BY q.\"ID\""),
        orderId);
    if (rows.isEmpty()) co_return std::nullopt;
    co_return db.quote().map(rows.first(), QStringLiteral("q"));
}

}  // namespace kordavel
