/*
 * Changes a product's stored quantity and records the change in a journal that can be listed
 * afterwards. adjust checks permission and input, then opens a transaction in which adjustIn reads
 * the current quantity, compares it, updates it and inserts the journal row. The read, the
 * comparison and both writes must stay in that one transaction, so that an exception between them
 * undoes the whole correction. list reads the journal back and turns stored reasons into enum
 * values through reasonOf.
 */
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"

#include "core/helpers/clock/clock.h"
#include "core/models/business/amount_bounds.h"

#include "core/services/auth/auth_service.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/type_converters/type_converters.h"
#include "core/services/management/product/stock_sql_values.h"
#include "core/services/permissions/permission_service.h"

namespace kordavel {

// An unreadable reason must not make the whole journal fail to load, so it becomes `other` instead
// of an error.
StockAdjustmentReason StockAdjustmentService::reasonOf(const QString& stored) {
    return enumFromName<StockAdjustmentReason>(stored).value_or(StockAdjustmentReason::other);
}

// The permission is tested before the quantity, so a user without it gets the same refusal
// whatever was entered.
QCoro::Task<qint64> StockAdjustmentService::adjust(Decimal newQuantity, QString note,
                                                   qint64 productId, StockAdjustmentReason reason,
                                                   std::optional<Decimal> seen) {
    if (!_permissions.hasPermission(QString::fromLatin1(kPermission)))
        throw AppException(QStringLiteral("stock.err.adjust_forbidden"), {},
                           QStringLiteral("Adjusting stock is not permitted"));
    if (newQuantity < Decimal())
        throw ArgumentError(QStringLiteral("Invalid argument (newQuantity): must not be "
                                           "negative: ") +
                            quotedInput(newQuantity.toString()));
    bounds::requireQuantity(newQuantity, QStringLiteral("The new quantity"));
    // A note of spaces only is stored as NULL, not as empty text.
    const QString trimmed = note.trimmed();
    const std::optional<QString> storedNote =
        trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    const std::optional<QString> user = _auth.currentUserId();
    const Decimal& quantity = newQuantity;
    const std::optional<Decimal>& before = seen;
    // The lambda only starts adjustIn and hands back its task. The references it passes on point
    // into this coroutine's frame, which stays alive because the transaction is awaited here.
    co_return co_await _database.database().transaction(
        [this, &quantity, &storedNote, productId, reason, &user, &before](Transaction& tx) {
            return adjustIn(quantity, storedNote, productId, reason, user, before, tx);
        });
}

QCoro::Task<qint64> StockAdjustmentService::adjustIn(const Decimal& newQuantity,
                                                     const std::optional<QString>& note,
                                                     qint64 productId, StockAdjustmentReason reason,
                                                     const std::optional<QString>& user,
                                                     const std::optional<Decimal>& seen,
                                                     Transaction& tx) {
    const SqlRows rows = co_await tx.select(
        QStringLiteral("SELECT \"Quantity\" AS q FROM \"Product\" WHERE \"ID\" = ?"), productId);
    if (rows.isEmpty()) throw StateError(QStringLiteral("Product %1 not found").arg(productId));
    const Decimal before = storedDecimal(rows.first().value(QStringLiteral("q")));
    // If the user saw 12, a sale left 10 and the user enters 15, then 12 differs from 10 and the
    // correction is refused, with 10 reported as the current quantity. Without `seen` the check is
    // skipped and the new quantity replaces whatever is stored.
    if (seen && *seen != before)
        throw AppException(QStringLiteral("stock.err.changed_meanwhile"),
                           {{QStringLiteral("qty"), before.toString()}},
                           QStringLiteral("The stock of product %1 is %2, not the %3 seen")
                               .arg(productId)
                               .arg(before.toString(), seen->toString()));
    // Tested against the quantity just read, so an entry in the journal always stands for a real
    // difference.
    if (before == newQuantity) throw StateError(QStringLiteral("No change"));
    const RowCount adjusted = co_await tx.update(
        QStringLiteral("UPDATE \"Product\" SET \"Quantity\" = ? WHERE \"ID\" = ?"),
        newQuantity.toString(), productId);
    adjusted.expectOne(StateError(QStringLiteral("Product %1 not found").arg(productId)));
    // The quantity before is the one read in this transaction, so the entry describes exactly the
    // change made by the update above. The reason is written by name, the form reasonOf reads.
    const qint64 id = co_await tx.insert(
        QStringLiteral("INSERT INTO \"StockAdjustment\" (\"Product_ID\", \"AdjustmentDate\", "
                       "\"QuantityBefore\", \"QuantityAfter\", \"Reason\", \"Note\", "
                       "\"CreatedByUserId\") VALUES (?, ?, ?, ?, ?, ?, ?)"),
        productId, _clock.now(), before.toString(), newQuantity.toString(), enumName(reason), note,
        user);
    co_return id;
}

// The left joins keep an entry listed when its product or catalogue row is no longer found; the
// names are then simply absent. Dates are compared as instants through julianday, and the id
// orders entries of the same instant.
QCoro::Task<QList<StockAdjustmentModel>> StockAdjustmentService::list() {
    const SqlRows rows = co_await _database.database().select(QStringLiteral(
        "SELECT a.\"Product_ID\" AS product, a.\"AdjustmentDate\" AS date, a.\"QuantityBefore\" "
        "AS before, a.\"QuantityAfter\" AS after, a.\"Reason\" AS reason, a.\"Note\" AS note, "
        "a.\"CreatedByUserId\" AS user, c.\"Name\" AS catalogName, p.\"Description\" AS "
        "description, p.\"OptionsValues\" AS options FROM \"StockAdjustment\" a "
        "LEFT JOIN \"Product\" p ON p.\"ID\" = a.\"Product_ID\" "
        "LEFT JOIN \"ProductCatalog\" c ON c.\"ID\" = p.\"ProductCatalog_ID\" "
        "ORDER BY julianday(a.\"AdjustmentDate\") DESC, a.\"ID\" DESC"));
    const auto text = [](const QVariant& value) -> std::optional<QString> {
        if (value.isNull()) return std::nullopt;
        return value.toString();
    };
    QList<StockAdjustmentModel> entries;
    entries.reserve(rows.size());
    for (const SqlRow& row : rows) {
        std::optional<QString> name = text(row.value(QStringLiteral("catalogName")));
        // The description steps in only when the catalogue name is NULL; an empty name is kept.
        if (!name) name = text(row.value(QStringLiteral("description")));
        std::optional<QString> label;
        if (const auto options = text(row.value(QStringLiteral("options")));
            options && !options->isEmpty()) {
            // Options with the values "Red", "" and "M" give "Red · M". When no value is left the
            // label stays unset.
            QStringList values;
            for (const ProductOptionValue& value : ProductOptionValuesConverter().fromSql(*options))
                if (!value.value().isEmpty()) values.append(value.value());
            if (!values.isEmpty()) label = values.join(QStringLiteral(" · "));
        }
        entries.append(StockAdjustmentModel(
            {.productId = row.value(QStringLiteral("product")).toLongLong(),
             .date = sql::parseDateTime(row.value(QStringLiteral("date")).toString()),
             .quantityBefore = storedDecimal(row.value(QStringLiteral("before"))),
             .quantityAfter = storedDecimal(row.value(QStringLiteral("after"))),
             .reason = reasonOf(row.value(QStringLiteral("reason")).toString()),
             .note = text(row.value(QStringLiteral("note"))),
             .userId = text(row.value(QStringLiteral("user"))),
             .productName = name,
             .variantLabel = label}));
    }
    co_return entries;
}

}  // namespace kordavel
