/*
 * Moves product quantities between the available, reserved and incoming figures of the `Product`
 * rows, one batch of requests at a time. `apply` checks the quantities, then hands the batch to
 * `applyAll` inside one unit of work; that reads the figures once into a hash, settles the
 * requests in order against it and returns one outcome for each. A missing product or a short
 * figure is an outcome, not an exception, so the rest of the batch still goes through. Outcomes
 * are logged once the unit of work has returned. Two plain reads tell which products can be
 * shipped and what levels they hold.
 */
#include "core/services/management/product/product_stock_impl.h"

#include "core/errors/app_exception.h"
#include "core/models/business/amount_bounds.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/product/stock_sql_values.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QHash>
#include <QSet>

namespace kordavel {

namespace {

// The running figures of one product during a batch, from `Quantity`, `reservedQuantity` and
// `previewQuantity`. Available does not include reserved: reserving 3 of 10 available with 2
// reserved leaves 7 and 5.
struct HeldFigures {
    Decimal available;
    Decimal reserved;
    Decimal incoming;
};

// Reads the column as text and parses it, so no floating-point value comes between the row and the
// decimal. NULL and the empty text count as zero.
Decimal columnDecimal(const SqlStatement& statement, int column) {
    if (statement.isNull(column)) return Decimal();
    const QString text = statement.text(column);
    return text.isEmpty() ? Decimal() : Decimal::parse(text);
}

// The prefix of a wrapped write failure; empty where the failure propagates as it is.
QString failurePrefix(StockOperation operation) {
    switch (operation) {
        case StockOperation::reserve:
            return QStringLiteral("Failed to add reserved stock: ");
        case StockOperation::releaseReserved:
            return QStringLiteral("Failed to releas reserved stock: ");
        case StockOperation::addPreview:
            return QStringLiteral("Failed to add preview stock: ");
        case StockOperation::releasePreview:
            return QStringLiteral("Failed to releas preview stock: ");
        // Shipping, receiving and adding to stock end here, and the empty prefix makes `applyAll`
        // rethrow their failure with its own type.
        default:
            return {};
    }
}

QString missingWarning(StockOperation operation, qint64 id) {
    const QString number = QString::number(id);
    switch (operation) {
        case StockOperation::reserve:
            return QStringLiteral("Failed to add reserved stock:not exist product with id :") +
                   number;
        case StockOperation::releaseReserved:
            return QStringLiteral("Failed to releas reserved stock:not exist product with id :") +
                   number;
        case StockOperation::addPreview:
            return QStringLiteral("Failed to add preview stock:not exist product with id :") +
                   number;
        case StockOperation::releasePreview:
            return QStringLiteral("Failed to releas preview stock:not exist product with id :") +
                   number;
        case StockOperation::shipReserved:
            return QStringLiteral("Failed to ship reserved stock: no product with id ") + number;
        case StockOperation::receivePreview:
            return QStringLiteral("Failed to receive preview stock: no product with id ") + number;
        case StockOperation::addToStock:
            return QStringLiteral("Failed to add to stock: no product with id ") + number;
    }
    // Reached only by a value outside the cases above. With no `default` in the switch, compilers
    // can warn when a new operation has no text.
    return {};
}

// Missing products and refused requests return early, so the lines that report a movement are
// written only for requests that were carried out.
void logOutcome(const StockOutcome& outcome) {
    const StockRequest& r = outcome.request;
    const QString q = r.quantity.toString();
    const QString id = QString::number(r.productId);
    if (outcome.status == StockOutcome::Status::productMissing) {
        Logger::warning(missingWarning(r.operation, r.productId));
        return;
    }
    if (outcome.status == StockOutcome::Status::notEnough) {
        const QString held = outcome.held.toString();
        // `applyAll` refuses only reserve, releaseReserved and releasePreview, so the final `else`
        // speaks for releasePreview. A new operation that can be refused needs its own branch
        // here.
        if (r.operation == StockOperation::reserve)
            Logger::warning(
                QStringLiteral("Cannot reserve %1 of product %2: %3 available.").arg(q, id, held));
        else if (r.operation == StockOperation::releaseReserved)
            Logger::warning(QStringLiteral("Cannot release %1 reserved of product %2: %3 reserved.")
                                .arg(q, id, held));
        else
            Logger::warning(QStringLiteral("Cannot release %1 incoming of product %2: %3 incoming.")
                                .arg(q, id, held));
        return;
    }
    switch (r.operation) {
        case StockOperation::reserve:
            Logger::info(q + QStringLiteral(" added to reserved stock."));
            break;
        case StockOperation::releaseReserved:
            Logger::info(q + QStringLiteral(" released from reserved stock."));
            break;
        case StockOperation::addPreview:
            Logger::info(q + QStringLiteral(" added to preview stock."));
            break;
        case StockOperation::releasePreview:
            Logger::info(q + QStringLiteral(" released from preview stock."));
            break;
        case StockOperation::shipReserved:
            Logger::info(q + QStringLiteral(" shipped from stock of product ") + id + '.');
            if (!outcome.unrecorded.isZero())
                Logger::warning(
                    QStringLiteral("%1 of the %2 shipped of product %3 were not in stock.")
                        .arg(outcome.unrecorded.toString(), q, id));
            break;
        case StockOperation::receivePreview:
            Logger::info(q + QStringLiteral(" received into stock of product ") + id + '.');
            break;
        case StockOperation::addToStock:
            break;
    }
}

// Runs on the connection's thread, inside the unit of work. Every product's figures are read
// once, in one statement; a later request for the same product starts from what the earlier
// ones wrote.
QList<StockOutcome> applyAll(SqlSession& session, const QList<StockRequest>& requests) {
    // Keeps the distinct ids in the order of their first request; the set only answers whether an
    // id was already taken.
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const StockRequest& request : requests)
        if (!seen.contains(request.productId)) {
            seen.insert(request.productId);
            ids.append(request.productId);
        }
    SqlStatement read = session.prepare(QStringLiteral(
        "SELECT \"ID\", \"Quantity\", \"reservedQuantity\", \"previewQuantity\" FROM "
        "\"Product\" WHERE \"ID\" IN (SELECT value FROM json_each(?))"));
    // A product without a row gets no entry here, which is how the loop below recognises it as
    // missing.
    QHash<qint64, HeldFigures> held;
    read.bind(idListJson(ids));
    while (read.step())
        held.insert(read.int64(0), HeldFigures{columnDecimal(read, 1), columnDecimal(read, 2),
                                               columnDecimal(read, 3)});
    QList<StockOutcome> outcomes;
    outcomes.reserve(requests.size());
    for (const StockRequest& request : requests) {
        StockOutcome outcome;
        outcome.request = request;
        const Decimal& q = request.quantity;
        const auto found = held.find(request.productId);
        if (found == held.end()) {
            outcome.status = StockOutcome::Status::productMissing;
            outcomes.append(std::move(outcome));
            continue;
        }
        // A reference into the hash, so that assigning to it at the end carries the new figures to
        // later requests. Nothing is inserted into the hash during this loop, which keeps the
        // reference valid.
        HeldFigures& f = *found;
        // The figures as they stand once this request is written.
        HeldFigures after = f;

        // The columns to write, as SQL names and values, both in one statement.
        QString sql;
        // The values must follow the order of the names in `sql`, which differs from case to case.
        SqlArgs args;
        // A figure that would pass the bound of quantities is never written.
        auto figure = [&request](const Decimal& value) {
            // Runs while the arguments are built, before the `try` below, so an exception from
            // this check leaves without the prefix given to failed writes.
            bounds::requireQuantity(
                value, QStringLiteral("The stock of product %1").arg(request.productId));
            return value.toString();
        };
        // Leaves `sql` empty, which is what keeps a refused request from writing. The figure that
        // fell short goes into the outcome for the log.
        auto refuse = [&](const Decimal& held) {
            outcome.status = StockOutcome::Status::notEnough;
            outcome.held = held;
        };
        switch (request.operation) {
            case StockOperation::reserve:
                // Equality passes: with 5 available, reserving 5 leaves 0, while reserving 6 is
                // refused with 5 as the held figure.
                if (f.available < q) {
                    refuse(f.available);
                    break;
                }
                after.available = f.available - q;
                after.reserved = f.reserved + q;
                sql = QStringLiteral("\"Quantity\" = ?, \"reservedQuantity\" = ?");
                args = {figure(after.available), figure(after.reserved)};
                break;
            case StockOperation::releaseReserved:
                if (f.reserved < q) {
                    refuse(f.reserved);
                    break;
                }
                // The reverse of reserve: with 7 available and 5 reserved, releasing 2 gives 9 and
                // 3.
                after.reserved = f.reserved - q;
                after.available = f.available + q;
                sql = QStringLiteral("\"reservedQuantity\" = ?, \"Quantity\" = ?");
                args = {figure(after.reserved), figure(after.available)};
                break;
            case StockOperation::addPreview:
                // Only the incoming figure grows; the goods count as available once receivePreview
                // moves them.
                after.incoming = f.incoming + q;
                sql = QStringLiteral("\"previewQuantity\" = ?");
                args = {figure(after.incoming)};
                break;
            case StockOperation::releasePreview:
                if (f.incoming < q) {
                    refuse(f.incoming);
                    break;
                }
                after.incoming = f.incoming - q;
                sql = QStringLiteral("\"previewQuantity\" = ?");
                args = {figure(after.incoming)};
                break;
            // Shipping is not refused for lack of stock. It uses up the reserved figure first,
            // then the available one, and reports what neither covers as `unrecorded`. Shipping 10
            // with 3 reserved and 4 available takes 3 and 4, leaves both at 0 and reports 3.
            case StockOperation::shipReserved: {
                const Decimal fromReserved = q <= f.reserved ? q : f.reserved;
                Decimal rest = q - fromReserved;
                if (rest > f.available) {
                    // A figure at or below zero has nothing to give, so it stays as it is: with 0
                    // reserved and -2 available, shipping 5 takes 0 and reports all 5.
                    const Decimal taken = f.available > Decimal() ? f.available : Decimal();
                    outcome.unrecorded = rest - taken;
                    rest = taken;
                }
                after.reserved = f.reserved - fromReserved;
                after.available = f.available - rest;
                sql = QStringLiteral("\"reservedQuantity\" = ?, \"Quantity\" = ?");
                args = {figure(after.reserved), figure(after.available)};
                break;
            }
            // The whole quantity enters stock, but the incoming figure drops by no more than it
            // holds. Receiving 10 with 4 incoming and 1 available leaves 0 incoming and 11
            // available.
            case StockOperation::receivePreview: {
                const Decimal expected = q < f.incoming ? q : f.incoming;
                after.incoming = f.incoming - expected;
                after.available = f.available + q;
                sql = QStringLiteral("\"previewQuantity\" = ?, \"Quantity\" = ?");
                args = {figure(after.incoming), figure(after.available)};
                break;
            }
            // Unlike receivePreview, this leaves the incoming figure alone.
            case StockOperation::addToStock:
                after.available = f.available + q;
                sql = QStringLiteral("\"Quantity\" = ?");
                args = {figure(after.available)};
                break;
        }
        // An empty `sql` marks a refused request, which writes nothing but still gets its outcome.
        if (!sql.isEmpty()) {
            // The id comes last, for the placeholder of the WHERE clause.
            args.append(request.productId);
            try {
                session
                    .prepare(QStringLiteral("UPDATE \"Product\" SET ") + sql +
                             QStringLiteral(" WHERE \"ID\" = ?"))
                    .bindArgs(args)
                    .run();
            } catch (const std::exception& error) {
                const QString prefix = failurePrefix(request.operation);
                if (prefix.isEmpty()) throw;
                // Only the message survives the wrapping; the type of the original exception is
                // replaced by AppException.
                throw AppException(prefix + messageOf(error));
            }
            // Set only after the write succeeded. With 10 available, two requests to reserve 6
            // then see 10 and 4, and the second is refused.
            f = after;
        }
        // Along with the append for missing products, this keeps one outcome for each request, in
        // the order of the requests.
        outcomes.append(std::move(outcome));
    }
    return outcomes;
}

}  // namespace

// Not a coroutine itself: the list is moved into the by-value parameter of the other overload,
// whose coroutine keeps it alive.
QCoro::Task<QList<StockOutcome>> ProductStockImpl::apply(QList<StockRequest> requests) {
    return apply(std::move(requests), _database.database());
}

QCoro::Task<QList<StockOutcome>> ProductStockImpl::apply(QList<StockRequest> requests,
                                                         SqlRunner& in) {
    if (requests.isEmpty()) co_return QList<StockOutcome>();
    // The whole batch is checked before the unit of work starts, so a quantity out of bounds stops
    // it before any row is read or written.
    for (const StockRequest& request : requests)
        bounds::requireQuantity(
            request.quantity,
            QStringLiteral("The quantity moved of product %1").arg(request.productId));
    // The lambda may hold a reference because `requests` lives in this coroutine's frame until the
    // awaited work is done.
    const QList<StockRequest>& all = requests;
    QList<StockOutcome> outcomes =
        co_await in.unitOfWork([&all](SqlSession& session) { return applyAll(session, all); });
    // Runs after the unit of work, so a batch that ended in an exception reports no movements.
    for (const StockOutcome& outcome : outcomes) logOutcome(outcome);
    co_return outcomes;
}

QCoro::Task<QSet<qint64>> ProductStockImpl::shippableProductIds(QList<qint64> ids) {
    return shippableProductIds(std::move(ids), _database.database());
}

// Returns the subset of the ids whose catalog entry is not a service. The inner join drops
// products without a catalog entry, and unknown ids are simply absent. A NULL type counts as
// shippable and needs its own test, because in SQL `<>` against NULL is not true.
QCoro::Task<QSet<qint64>> ProductStockImpl::shippableProductIds(QList<qint64> ids, SqlRunner& in) {
    const QSet<qint64> distinct(ids.cbegin(), ids.cend());
    QSet<qint64> shippable;
    if (distinct.isEmpty()) co_return shippable;
    const QString list = idListJson(QList<qint64>(distinct.cbegin(), distinct.cend()));
    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT p.\"ID\" AS id FROM \"Product\" p INNER JOIN \"ProductCatalog\" c "
                       "ON c.\"ID\" = p.\"ProductCatalog_ID\" WHERE p.\"ID\" IN (SELECT value "
                       "FROM json_each(?)) AND (c.\"Product_type\" IS NULL OR c.\"Product_type\" "
                       "<> 'service')"),
        list);
    for (const SqlRow& row : rows) shippable.insert(row.value(QStringLiteral("id")).toLongLong());
    co_return shippable;
}

// Ids without a row have no entry in the result, so callers must tell a missing product from one
// whose levels are zero. An id given twice still yields one row.
QCoro::Task<QHash<qint64, StockLevels>> ProductStockImpl::levels(QList<qint64> ids, SqlRunner& in) {
    QHash<qint64, StockLevels> levels;
    if (ids.isEmpty()) co_return levels;
    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT \"ID\" AS id, \"Description\" AS description, \"Quantity\" AS q, "
                       "\"reservedQuantity\" AS r, \"previewQuantity\" AS p FROM \"Product\" "
                       "WHERE \"ID\" IN (SELECT value FROM json_each(?))"),
        idListJson(ids));
    for (const SqlRow& row : rows) {
        // Keeps a NULL description apart from an empty one: only NULL becomes nullopt.
        const QVariant description = row.value(QStringLiteral("description"));
        levels.insert(
            row.value(QStringLiteral("id")).toLongLong(),
            StockLevels{.description = description.isNull() ? std::nullopt
                                                            : std::optional(description.toString()),
                        .quantity = storedDecimal(row.value(QStringLiteral("q"))),
                        .reserved = storedDecimal(row.value(QStringLiteral("r"))),
                        .preview = storedDecimal(row.value(QStringLiteral("p")))});
    }
    co_return levels;
}

}  // namespace kordavel
