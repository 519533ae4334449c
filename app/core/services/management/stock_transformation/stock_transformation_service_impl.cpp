/*
 * Turns stock of some products into stock of others and keeps the recipes for such conversions.
 * Creating stores a header and its lines; stock then moves through two shared steps, consumeInputs
 * and creditOutputs, which read the stored lines, not the caller's model. consumeInputs must come
 * first, because it saves on each input line the unit cost that creditOutputs spreads over the
 * outputs. The two run together at creation or at signing, or apart when the outputs are deferred
 * to completion. The writing methods each run in one transaction, so an error undoes header, lines
 * and stock together.
 */
#include "core/services/management/stock_transformation/stock_transformation_service_impl.h"

#include "core/helpers/clock/clock.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/enums/enum_support.h"
#include "core/services/auth/current_user.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/stock_recipe.g.h"
#include "core/services/database/db_definition/tables/stock_recipe_line.g.h"
#include "core/services/database/db_definition/tables/stock_transformation.g.h"
#include "core/services/database/db_definition/tables/stock_transformation_line.g.h"
#include "core/services/localization/localization.h"
#include "core/services/management/product/product_queries.h"
#include "core/services/management/product/product_service.h"
#include "core/services/permissions/permission_service.h"

#include <QHash>

namespace kordavel {

namespace stock_transformation_imp {

// Creation and completion refuse incomplete lines with this same text.
const QString& invalidLineMessage() {
    static const QString text =
        QStringLiteral("Every line needs a product and a positive quantity.");
    return text;
}

QString notFound(qint64 id) {
    return QStringLiteral("Transformation %1 not found.").arg(id);
}

QString productNotFound(qint64 id) {
    return QStringLiteral("Product %1 not found.").arg(id);
}

// Returns the exception itself, because the cost updates hand it to expectOne.
AppException lineNotFound(qint64 id) {
    return AppException(QStringLiteral("Transformation line %1 not found.").arg(id));
}

// Gives one argument per id, in list order; hydrate pairs them with a placeholder list of the same
// size.
template <typename T>
SqlArgs idArgs(const QList<T>& ids) {
    SqlArgs args;
    for (const T& id : ids) args.append(SqlRunner::toSqlValue(id));
    return args;
}

// A variant's stock is counted in its catalogue's unit (a unit when the catalogue names none).
UnitOfMesure stockUnitOf(const ProductModel& product) {
    if (product.productCatalog() && product.productCatalog()->unitOfMesure())
        return *product.productCatalog()->unitOfMesure();
    return UnitOfMesure::unit;
}

// A line without a unit is taken to be in the stock unit already, so 3 stays 3. Quantities, costs
// and totals are worked out on the converted amount, which can then be added to or taken from the
// product's own quantity.
Decimal inStockUnit(const Decimal& quantity, const std::optional<UnitOfMesure>& lineUnit,
                    UnitOfMesure stockUnit) {
    return convertUnitOfMesure(quantity, lineUnit.value_or(stockUnit), stockUnit);
}

StockTransformationLineModel lineModel(const StockTransformationLineData& row) {
    return StockTransformationLineModel({.id = row.id,
                                         .productId = row.productID,
                                         .quantity = row.quantity,
                                         .role = row.role,
                                         .unitCost = row.unitCost,
                                         .unitOfMesure = row.unitOfMesure});
}

// The role comes from the caller and not from the line, so lines entered at completion are stored
// as produced whatever role they carry. withCost is false for inputs, whose cost consumeInputs
// sets when the stock leaves. A unit or cost that is missing is simply not set on the row.
StockTransformationLineCompanion lineColumns(qint64 transformationId,
                                             const StockTransformationLineModel& line,
                                             StockMoveDirection role, bool withCost) {
    StockTransformationLineCompanion row = StockTransformationLineCompanion::insert(
        transformationId, line.productId(), line.quantity(),
        {.role = std::optional<StockMoveDirection>(role)});
    if (line.unitOfMesure()) row.unitOfMesure = line.unitOfMesure();
    if (withCost && line.unitCost()) row.unitCost = line.unitCost();
    return row;
}

}  // namespace stock_transformation_imp

using namespace stock_transformation_imp;

StockTransformationServiceImpl::StockTransformationServiceImpl(DatabaseService& database,
                                                               ProductService& products,
                                                               CurrentUser& user,
                                                               PermissionService& permissions,
                                                               Clock& clock)
    : _database(database),
      _products(products),
      _user(user),
      _permissions(permissions),
      _clock(clock) {}

// Creating, signing and completing call this before anything else, so a refused user causes no
// read or write.
void StockTransformationServiceImpl::requirePermission() const {
    if (!_permissions.hasPermission(QString::fromLatin1(kPermission)))
        throw AppException(translate(QStringLiteral("stock.err.manage_stock")));
}

// ---- creating ----

QCoro::Task<StockTransformationResult> StockTransformationServiceImpl::createTransformation(
    StockTransformationModel model) {
    requirePermission();
    const bool outputsPending = model.outputsPending().value_or(false);
    const bool requiresSignature = model.requiresSignature().value_or(false);
    // Signing consumes the inputs; with deferred outputs they were consumed at creation.
    if (outputsPending && requiresSignature)
        throw AppException(translate(QStringLiteral("stock.err.signature_and_pending")));
    QList<StockTransformationLineModel> inputs;
    QList<StockTransformationLineModel> outputs;
    // A line with neither role lands in neither list, and createIn does not store it either.
    for (const StockTransformationLineModel& line : model.lines()) {
        if (line.isConsumed()) inputs.append(line);
        if (line.isProduced()) outputs.append(line);
    }
    // An input is needed in every case, an output only when outputs are made now. One input and no
    // output passes with deferred outputs and is refused otherwise.
    if (inputs.isEmpty() || (outputs.isEmpty() && !outputsPending)) {
        throw AppException(translate(outputsPending
                                         ? QStringLiteral("stock.err.need_input")
                                         : QStringLiteral("stock.err.need_input_output")));
    }
    for (const StockTransformationLineModel& line : inputs)
        if (!line.isComplete()) throw AppException(invalidLineMessage());
    // With deferred outputs, produced lines in the model are neither checked here nor stored by
    // createIn; they arrive later through completeTransformation.
    if (!outputsPending) {
        for (const StockTransformationLineModel& line : outputs)
            if (!line.isComplete()) throw AppException(invalidLineMessage());
    }
    // Stored on the header, where signIn later compares it with the signer.
    const std::optional<QString> creator = _user.currentUserId();
    // The name is copied onto the transformation next to the recipe id, so it still reads the same
    // after the recipe is renamed. An id that finds no recipe leaves the name unset.
    std::optional<QString> recipeName;
    AppDatabase& db = _database.database();
    if (model.recipeId()) {
        SqlArgs args{*model.recipeId()};
        const QList<StockRecipeData> recipes =
            co_await db.selectFrom(db.stockRecipe(), QStringLiteral("WHERE \"ID\" = ?"), args);
        if (!recipes.isEmpty()) recipeName = recipes.first().name;
    }
    // The lambda captures by reference: model, creator and recipeName live in this coroutine's
    // frame, which stays suspended until the transaction is over.
    co_return co_await db.transaction(
        [&](Transaction& tx) { return createIn(model, creator, recipeName, tx); });
}

QCoro::Task<StockTransformationResult> StockTransformationServiceImpl::createIn(
    const StockTransformationModel& model, std::optional<QString> creator,
    std::optional<QString> recipeName, Transaction& tx) {
    // The two flags decide what moves here. With deferred outputs only the inputs are consumed,
    // and completeIn credits the rest. With a signature required nothing moves and the warnings
    // stay empty, as signIn does both steps. With neither flag both steps run at once.
    AppDatabase& db = _database.database();
    const bool outputsPending = model.outputsPending().value_or(false);
    const bool requiresSignature = model.requiresSignature().value_or(false);
    // An invalid date falls back to the current local time of the injected clock.
    const QDateTime date = model.transformationDate().isValid() ? model.transformationDate()
                                                                : _clock.now().toLocalTime();
    StockTransformationCompanion header{.recipeID = model.recipeId(),
                                        .transformationDate = std::optional<QDateTime>(date),
                                        .notes = model.notes(),
                                        .createdByUserId = creator,
                                        .requiresSignature = std::optional<bool>(requiresSignature),
                                        .recipeName = recipeName,
                                        .outputsPending = std::optional<bool>(outputsPending)};
    const qint64 id = co_await tx.insertInto(db.stockTransformation(), header);
    // The reference is built from the id that the insert has just given, hence a second statement:
    // id 42 becomes TRF/42.
    const RowCount referenced = co_await tx.update(
        QStringLiteral("UPDATE \"StockTransformation\" SET \"Reference\" = ? WHERE \"ID\" = ?"),
        QStringLiteral("TRF/%1").arg(id), id);
    referenced.expectOne(AppException(notFound(id)));
    QList<StockTransformationLineCompanion> lines;
    for (const StockTransformationLineModel& line : model.lines()) {
        if (line.isConsumed()) lines.append(lineColumns(id, line, kConsumedRole, false));
    }
    // Outputs keep a cost entered by the caller, and creditOutputs then uses it instead of the
    // computed one.
    if (!outputsPending) {
        for (const StockTransformationLineModel& line : model.lines()) {
            if (line.isProduced()) lines.append(lineColumns(id, line, kProducedRole, true));
        }
    }
    // The lines must be stored before any stock moves, since both stock steps read them back from
    // the table.
    if (!lines.isEmpty()) co_await tx.insertAll(db.stockTransformationLine(), std::move(lines));
    QStringList warnings;
    if (outputsPending) {
        warnings = co_await consumeInputs(id, tx);
    } else if (!requiresSignature) {
        warnings = co_await consumeInputs(id, tx);
        co_await creditOutputs(id, tx);
    }
    co_return StockTransformationResult(std::move(warnings));
}

// ---- moving stock ----

QCoro::Task<QStringList> StockTransformationServiceImpl::consumeInputs(qint64 id, SqlRunner& in) {
    // Takes each input line off its product's stock and saves the product's buy price of that
    // moment on the line. It has no check against a second run, which would deduct the stock
    // again, so callers must make sure it runs once per transformation.
    AppDatabase& db = _database.database();
    SqlArgs args{id, enumName(kConsumedRole)};
    const QList<StockTransformationLineData> lines = co_await in.selectFrom(
        db.stockTransformationLine(),
        QStringLiteral("WHERE \"Transformation_ID\" = ? AND \"Role\" = ? ORDER BY \"ID\""), args);
    QStringList warnings;
    // The product is read again for every line through the same runner, so lines of one product
    // add up: with 10 on hand and lines of 6 and 7, the first leaves 4 and the second leaves -3.
    for (const StockTransformationLineData& line : lines) {
        const std::optional<ProductModel> product =
            co_await _products.getProduct(line.productID, in);
        if (!product) throw AppException(productNotFound(line.productID));
        const UnitOfMesure unit = stockUnitOf(*product);
        const Decimal consumed = inStockUnit(line.quantity, line.unitOfMesure, unit);
        const Decimal now = product->quantity() - consumed;
        // Going below zero warns but does not stop the transformation, and the negative quantity
        // is still written. Reaching exactly zero gives no warning. A product without a
        // description is named by its id.
        if (now.sign() < 0) {
            warnings.append(
                translate(QStringLiteral("stock.warn.negative"),
                          {{QStringLiteral("product"),
                            product->description().value_or(QString::number(line.productID))},
                           {QStringLiteral("consumed"), consumed.toString()},
                           {QStringLiteral("unit"), enumName(unit)},
                           {QStringLiteral("onhand"), product->quantity().toString()},
                           {QStringLiteral("now"), now.toString()}}));
        }
        // The price is per stock unit. Saving it here fixes the input cost at the time of
        // consumption, so outputs completed later are not affected by what the product's price has
        // become since.
        const RowCount costed = co_await in.update(
            QStringLiteral(
                "UPDATE \"StockTransformationLine\" SET \"UnitCost\" = ? WHERE \"ID\" = ?"),
            product->buyPrice().toString(), line.id);
        costed.expectOne(lineNotFound(line.id));
        // Only the quantity is replaced, so consuming leaves the buy price as it was.
        ProductModel changed = product->copyWith({.quantity = now});
        co_await _products.updateProduct(std::move(changed), true, in);
    }
    co_return warnings;
}

// Works in two passes: the first sums the input cost and the produced quantity, the second prices
// each output and adds it to stock. consumeInputs must have run before for this id, just now or in
// an earlier transaction, because an input without a saved cost counts as zero. Each run adds the
// quantities again, so signIn and completeIn guard against a repeat with their signed and
// completed marks.
QCoro::Task<void> StockTransformationServiceImpl::creditOutputs(qint64 id, SqlRunner& in) {
    AppDatabase& db = _database.database();
    SqlArgs args{id};
    const QList<StockTransformationLineData> lines = co_await in.selectFrom(
        db.stockTransformationLine(),
        QStringLiteral("WHERE \"Transformation_ID\" = ? ORDER BY \"ID\""), args);
    Decimal inputCost;
    Decimal totalProduced;
    QList<std::pair<StockTransformationLineData, Decimal>> outputs;
    for (const StockTransformationLineData& line : lines) {
        const bool consumed = isConsumedRole(line.role);
        if (!consumed && !isProducedRole(line.role)) continue;
        const std::optional<ProductModel> product =
            co_await _products.getProduct(line.productID, in);
        if (!product) throw AppException(productNotFound(line.productID));
        const Decimal quantity =
            inStockUnit(line.quantity, line.unitOfMesure, stockUnitOf(*product));
        // The saved cost is per stock unit, so it is multiplied by the converted quantity: inputs
        // of 10 at 2 and 5 at 4 give an input cost of 40.
        if (consumed) {
            inputCost += line.unitCost.value_or(Decimal()) * quantity;
        } else {
            totalProduced += quantity;
            outputs.append({line, quantity});
        }
    }
    // The input cost is spread evenly over the produced quantity: 40 over 8 produced gives 5 each.
    // The zero case avoids a division by zero.
    const Decimal defaultCost =
        totalProduced.isZero() ? Decimal() : inputCost.divide(totalProduced, 6);
    for (const auto& [line, produced] : outputs) {
        const Decimal cost = line.unitCost.value_or(defaultCost);
        // A cost already on the line wins and is left alone. Otherwise the computed cost is saved,
        // so the line shows the figure that went into the product's average below.
        if (!line.unitCost) {
            const RowCount costed = co_await in.update(
                QStringLiteral("UPDATE \"StockTransformationLine\" SET \"UnitCost\" = "
                               "? WHERE \"ID\" = ?"),
                cost.toString(), line.id);
            costed.expectOne(lineNotFound(line.id));
        }
        // Read again: two lines of one variant are applied one after the other.
        const std::optional<ProductModel> product =
            co_await _products.getProduct(line.productID, in);
        if (!product) throw AppException(productNotFound(line.productID));
        const Decimal onHand = product->quantity();
        const Decimal after = onHand + produced;
        // The new buy price is the average of the stock held and the stock added, weighted by
        // quantity: 10 on hand at 3 plus 5 produced at 6 is (30 + 30) / 15 = 4. If the resulting
        // quantity is zero there is nothing to divide by, and the old price stays.
        const Decimal buyPrice =
            after.isZero() ? product->buyPrice()
                           : (product->buyPrice() * onHand + cost * produced).divide(after, 6);
        ProductModel changed = product->copyWith({.buyPrice = buyPrice, .quantity = after});
        co_await _products.updateProduct(std::move(changed), true, in);
    }
}

// ---- signing and completing ----

QCoro::Task<QStringList> StockTransformationServiceImpl::signTransformation(qint64 id) {
    requirePermission();
    const std::optional<QString> signer = _user.currentUserId();
    // With nobody logged in the signer becomes an empty string, which signIn refuses once it has
    // checked that the transformation exists and still awaits a signature.
    co_return co_await _database.database().transaction(
        [&](Transaction& tx) { return signIn(id, signer.value_or(QString()), tx); });
}

// The signer is taken by value because the caller passes a temporary; a reference to it could
// dangle once this coroutine has suspended.
QCoro::Task<QStringList> StockTransformationServiceImpl::signIn(qint64 id, QString signer,
                                                                Transaction& tx) {
    AppDatabase& db = _database.database();
    SqlArgs args{id};
    const QList<StockTransformationData> rows =
        co_await tx.selectFrom(db.stockTransformation(), QStringLiteral("WHERE \"ID\" = ?"), args);
    if (rows.isEmpty()) throw AppException(notFound(id));
    const StockTransformationData& row = rows.first();
    if (!row.requiresSignature.value_or(false))
        throw AppException(QStringLiteral("This transformation doesn't require a signature."));
    if (row.signedByUserId)
        throw AppException(QStringLiteral("This transformation has already been signed."));
    if (signer.isEmpty())
        throw AppException(QStringLiteral("You must be logged in to sign a transformation."));
    // Without a known creator nobody can tell that the signer is a second person.
    if (!row.createdByUserId || row.createdByUserId->isEmpty())
        throw AppException(translate(QStringLiteral("stock.err.sign_unknown_creator")));
    if (*row.createdByUserId == signer)
        throw AppException(translate(QStringLiteral("stock.err.sign_self")));
    // Creation only stored the lines of a transformation that needs a signature, so its stock
    // moves for the first time here. Quantities, prices and warnings are therefore those at
    // signing, not at creation.
    QStringList warnings = co_await consumeInputs(id, tx);
    co_await creditOutputs(id, tx);
    // The IS NULL condition repeats the earlier check inside the write itself. If another
    // signature got in between, no row matches, and the exception undoes the stock changes made
    // just above.
    const qint64 signedRows = co_await tx.update(
        QStringLiteral(
            "UPDATE \"StockTransformation\" SET \"SignedByUserId\" = ?, \"SignedAt\" = ? "
            "WHERE \"ID\" = ? AND \"SignedByUserId\" IS NULL"),
        signer, _clock.now().toLocalTime(), id);
    if (signedRows == 0)
        throw AppException(QStringLiteral("This transformation has already been signed."));
    co_return warnings;
}

QCoro::Task<void> StockTransformationServiceImpl::completeTransformation(
    QList<StockTransformationLineModel> lines, qint64 id) {
    requirePermission();
    co_await _database.database().transaction(
        [&](Transaction& tx) { return completeIn(lines, id, tx); });
}

// The inputs were consumed at creation, so only the outputs move here, priced from the costs saved
// on the input lines at that time. That is why consumeInputs is not called and no warnings are
// returned.
QCoro::Task<void> StockTransformationServiceImpl::completeIn(
    const QList<StockTransformationLineModel>& lines, qint64 id, Transaction& tx) {
    AppDatabase& db = _database.database();
    SqlArgs args{id};
    const QList<StockTransformationData> rows =
        co_await tx.selectFrom(db.stockTransformation(), QStringLiteral("WHERE \"ID\" = ?"), args);
    if (rows.isEmpty()) throw AppException(notFound(id));
    // Completion does not clear outputsPending, so completedAt is what tells a finished
    // transformation from a waiting one.
    if (!rows.first().outputsPending.value_or(false) || rows.first().completedAt)
        throw AppException(translate(QStringLiteral("stock.err.not_awaiting")));
    if (lines.isEmpty()) throw AppException(QStringLiteral("Enter at least one produced line."));
    for (const StockTransformationLineModel& line : lines)
        if (!line.isComplete()) throw AppException(invalidLineMessage());
    QList<StockTransformationLineCompanion> outputs;
    for (const StockTransformationLineModel& line : lines)
        outputs.append(lineColumns(id, line, kProducedRole, true));
    // This must precede creditOutputs, which finds the outputs by reading the table.
    co_await tx.insertAll(db.stockTransformationLine(), std::move(outputs));
    co_await creditOutputs(id, tx);
    // As with signing, the condition lets a transformation be completed once: if it was completed
    // in between, no row matches and the exception takes the new lines and stock back.
    const qint64 completed = co_await tx.update(
        QStringLiteral(
            "UPDATE \"StockTransformation\" SET \"CompletedAt\" = ? WHERE \"ID\" = ? AND "
            "\"CompletedAt\" IS NULL"),
        _clock.now().toLocalTime(), id);
    if (completed == 0) throw AppException(translate(QStringLiteral("stock.err.not_awaiting")));
}

// ---- reading ----

QCoro::Task<std::optional<StockTransformationModel>>
StockTransformationServiceImpl::getTransformation(qint64 id) {
    AppDatabase& db = _database.database();
    SqlArgs args{id};
    QList<StockTransformationData> rows =
        co_await db.selectFrom(db.stockTransformation(), QStringLiteral("WHERE \"ID\" = ?"), args);
    if (rows.isEmpty()) co_return std::nullopt;
    // hydrate returns one model per row, so a row found above means there is a first model.
    QList<StockTransformationModel> models = co_await hydrate(std::move(rows), db);
    co_return models.first();
}

QCoro::Task<QList<StockTransformationModel>> StockTransformationServiceImpl::listTransformations() {
    AppDatabase& db = _database.database();
    // julianday() turns the stored date into a number, so the order follows points in time and not
    // text. Equal dates put the higher id first, and rows without a date come last.
    QList<StockTransformationData> rows = co_await db.selectFrom(
        db.stockTransformation(),
        QStringLiteral("ORDER BY julianday(\"TransformationDate\") DESC, \"ID\" DESC"));
    co_return co_await hydrate(std::move(rows), db);
}

// Builds full models from header rows. The lines of all the rows are fetched with one query and
// grouped by transformation, so a long list costs no extra query per row.
QCoro::Task<QList<StockTransformationModel>> StockTransformationServiceImpl::hydrate(
    QList<StockTransformationData> rows, SqlRunner& in) {
    AppDatabase& db = _database.database();
    QList<qint64> ids;
    for (const StockTransformationData& row : rows) ids.append(row.id);
    QHash<qint64, QList<StockTransformationLineModel>> linesOf;
    // Without ids there is nothing to look up, and the IN list would be empty.
    if (!ids.isEmpty()) {
        const QList<StockTransformationLineData> lines = co_await in.selectFrom(
            db.stockTransformationLine(),
            QStringLiteral("WHERE \"Transformation_ID\" IN (") + sqlPlaceholders(ids.size()) +
                QStringLiteral(") ORDER BY \"ID\""),
            idArgs(ids));
        for (const StockTransformationLineData& line : lines)
            linesOf[line.transformationID].append(lineModel(line));
    }
    QList<StockTransformationModel> models;
    // The models keep the order of the rows, on which listTransformations relies for its sorting.
    // A transformation without lines gets an empty list, and a missing date becomes an invalid
    // QDateTime.
    for (const StockTransformationData& row : rows) {
        models.append(StockTransformationModel(
            {.id = row.id,
             .reference = row.reference.value_or(QString()),
             .recipeId = row.recipeID,
             .transformationDate = row.transformationDate.value_or(QDateTime()),
             .notes = row.notes,
             .lines = linesOf.value(row.id),
             .createdByUserId = row.createdByUserId,
             .requiresSignature = row.requiresSignature,
             .signedByUserId = row.signedByUserId,
             .signedAt = row.signedAt,
             .recipeName = row.recipeName,
             .outputsPending = row.outputsPending,
             .completedAt = row.completedAt}));
    }
    co_return models;
}

// ---- recipes ----

QCoro::Task<QList<StockRecipeModel>> StockTransformationServiceImpl::listRecipes() {
    AppDatabase& db = _database.database();
    // Two queries serve any number of recipes, with the lines grouped by recipe in memory. There
    // is no filter on the active flag, so inactive recipes are returned too.
    const QList<StockRecipeData> recipes =
        co_await db.selectFrom(db.stockRecipe(), QStringLiteral("ORDER BY \"ID\""));
    const QList<StockRecipeLineData> lines =
        co_await db.selectFrom(db.stockRecipeLine(), QStringLiteral("ORDER BY \"ID\""));
    QHash<qint64, QList<StockRecipeLineModel>> linesOf;
    for (const StockRecipeLineData& line : lines) {
        linesOf[line.recipeID].append(StockRecipeLineModel({.id = line.id,
                                                            .productId = line.productID,
                                                            .quantity = line.quantity,
                                                            .role = line.role,
                                                            .unitOfMesure = line.unitOfMesure}));
    }
    QList<StockRecipeModel> models;
    for (const StockRecipeData& recipe : recipes) {
        models.append(StockRecipeModel({.id = recipe.id,
                                        .name = recipe.name,
                                        .notes = recipe.notes,
                                        .active = recipe.active,
                                        .lines = linesOf.value(recipe.id)}));
    }
    co_return models;
}

QCoro::Task<qint64> StockTransformationServiceImpl::saveRecipe(StockRecipeModel recipe) {
    co_return co_await _database.database().transaction(
        [&](Transaction& tx) { return saveRecipeIn(recipe, tx); });
}

QCoro::Task<qint64> StockTransformationServiceImpl::saveRecipeIn(const StockRecipeModel& recipe,
                                                                 Transaction& tx) {
    AppDatabase& db = _database.database();
    // Only the values present in the model are set. On an update, a missing name, note or flag
    // leaves the stored column unchanged; it does not clear it.
    StockRecipeCompanion header;
    if (recipe.name()) header.name = recipe.name();
    if (recipe.notes()) header.notes = recipe.notes();
    if (recipe.active()) header.active = recipe.active();
    qint64 id = 0;
    if (!recipe.id()) {
        id = co_await tx.insertInto(db.stockRecipe(), header);
    } else {
        id = *recipe.id();
        SqlArgs args{id};
        // The row counts of the update and delete below are ignored, so an unknown id has to be
        // caught here.
        if ((co_await tx.selectFrom(db.stockRecipe(), QStringLiteral("WHERE \"ID\" = ?"), args))
                .isEmpty())
            throw AppException(QStringLiteral("Recipe %1 not found.").arg(id));
        // Found above; a model without any value changes no column (and counts no row).
        (co_await tx.updateWhere(db.stockRecipe(), header, QStringLiteral("\"ID\" = ?"), args))
            .ignored();
        (co_await tx.remove(
             QStringLiteral("DELETE FROM \"StockRecipeLine\" WHERE \"Recipe_ID\" = ?"), id))
            .ignored();
    }
    // On an update the old lines have been deleted by now, so the lines are inserted as new rows
    // and the line ids in the model are not used.
    QList<StockRecipeLineCompanion> lines;
    for (const StockRecipeLineModel& line : recipe.lines()) {
        // An unfinished line is skipped, not refused: of three lines with one lacking its
        // quantity, two are stored.
        if (!line.productId() || !line.quantity()) continue;
        StockRecipeLineCompanion row =
            StockRecipeLineCompanion::insert(id, *line.productId(), *line.quantity());
        if (line.role()) row.role = line.role();
        if (line.unitOfMesure()) row.unitOfMesure = line.unitOfMesure();
        lines.append(std::move(row));
    }
    // If no line is left, the recipe is still saved, just without lines.
    if (!lines.isEmpty()) co_await tx.insertAll(db.stockRecipeLine(), std::move(lines));
    co_return id;
}

}  // namespace kordavel
