/*
 * Keeps a two-level category tree in one SQL table and judges catalogues against it. A refresh
 * parses the back end's JSON list into a tree, which replaces the stored rows inside a
 * transaction; reading goes the other way, from flat rows to nested categories. The attributes
 * travel as JSON text in one column. categories() joins both ways, refreshing first and then
 * reading, and readinessOf() builds on it, so a readiness check can also send a request.
 */
#include "core/services/tamsira/tamsira_category_service_impl.h"

#include "core/models/json/json_read.h"
#include "core/models/tamsira/tamsira_attribute_values.h"
#include "core/services/api/backend_client.h"
#include "core/services/api/token_source.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/product_catalog.g.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace kordavel {

namespace {

std::optional<QString> attributesText(const QList<TamsiraAttribute>& attributes) {
    // An empty list is stored as SQL null, not as "[]"; attributesOf() turns null back into an
    // empty list.
    if (attributes.isEmpty()) return std::nullopt;
    QList<OrderedJson> elements;
    elements.reserve(attributes.size());
    for (const TamsiraAttribute& attribute : attributes) elements.append(attribute.toJson());
    return OrderedJson::array(std::move(elements)).toJsonString();
}

QList<TamsiraAttribute> attributesOf(const SqlValue& text) {
    QList<TamsiraAttribute> attributes;
    if (text.isNull()) return attributes;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8(), &error);
    // Broken text throws instead of counting as no attributes, so one damaged row makes the whole
    // of cached() fail.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw AppException(
            QStringLiteral("The stored attributes of a marketplace category are "
                           "not a JSON list."));
    for (const QJsonValue& element : document.array())
        attributes.append(
            TamsiraAttribute::fromJson(json::objectElement(element, QStringLiteral("attributes"))));
    return attributes;
}

// The children come from the caller, as a row knows only its parent. Null columns become empty
// optionals rather than 0 or empty text.
TamsiraCategory categoryOf(const SqlRow& row, QList<TamsiraCategory> children) {
    const SqlValue parent = row.value(QStringLiteral("Parent_ID"));
    const SqlValue nameEn = row.value(QStringLiteral("NameEn"));
    const SqlValue nameAr = row.value(QStringLiteral("NameAr"));
    return TamsiraCategory(TamsiraCategory::Fields{
        .id = row.value(QStringLiteral("ID")).toLongLong(),
        .parentId = parent.isNull() ? std::nullopt : std::optional<qint64>(parent.toLongLong()),
        .slug = row.value(QStringLiteral("Slug")).toString(),
        .nameFr = row.value(QStringLiteral("NameFr")).toString(),
        .nameEn = nameEn.isNull() ? std::nullopt : std::optional<QString>(nameEn.toString()),
        .nameAr = nameAr.isNull() ? std::nullopt : std::optional<QString>(nameAr.toString()),
        .position = row.value(QStringLiteral("Position")).toInt(),
        .attributes = attributesOf(row.value(QStringLiteral("Attributes"))),
        .children = std::move(children)});
}

QList<TamsiraCategory> treeOf(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw AppException(
            QStringLiteral("The marketplace categories answer is not a JSON list of categories."));
    QList<TamsiraCategory> tree;
    for (const QJsonValue& element : document.array())
        tree.append(
            TamsiraCategory::fromJson(json::objectElement(element, QStringLiteral("categories"))));
    return tree;
}

void addRow(BatchedStatements& batch, const TamsiraCategory& category,
            std::optional<qint64> parent) {
    static const QString insert = QStringLiteral(
        "INSERT INTO \"TamsiraCategory\" (\"ID\", \"Parent_ID\", \"Slug\", \"NameFr\", "
        "\"NameEn\", \"NameAr\", \"Position\", \"Attributes\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The values must stay in the column order of the statement above.
    batch.add(insert, SqlArgs{category.id(), SqlRunner::toSqlValue(parent), category.slug(),
                              category.nameFr(), SqlRunner::toSqlValue(category.nameEn()),
                              SqlRunner::toSqlValue(category.nameAr()), category.position(),
                              SqlRunner::toSqlValue(attributesText(category.attributes()))});
}

}  // namespace

QCoro::Task<QList<TamsiraCategory>> TamsiraCategoryServiceImpl::categories() {
    try {
        // Only the refresh is guarded: a failure to read the stored tree below still reaches the
        // caller.
        co_await refresh();
    } catch (const std::exception& error) {
        Logger::warning(QStringLiteral("Marketplace categories not refreshed, the stored ones "
                                       "are served: %1")
                            .arg(messageOf(error)));
    }
    co_return co_await cached();
}

QCoro::Task<QList<TamsiraCategory>> TamsiraCategoryServiceImpl::cached() {
    const SqlRows rows = co_await _database.database().select(
        QStringLiteral("SELECT * FROM \"TamsiraCategory\" ORDER BY \"Position\" ASC, \"NameFr\" "
                       "ASC, \"ID\" ASC"));
    QList<TamsiraCategory> tree;
    // One query serves both levels. Each top row scans all rows for its children, which keeps the
    // query's order inside each parent too. A row whose parent is not itself a top row lands
    // nowhere: with 1 on top, 2 under 1 and 3 under 2, the tree holds 1 and 2 only.
    for (const SqlRow& top : rows) {
        if (!top.value(QStringLiteral("Parent_ID")).isNull()) continue;
        const qint64 id = top.value(QStringLiteral("ID")).toLongLong();
        QList<TamsiraCategory> children;
        for (const SqlRow& row : rows) {
            const SqlValue parent = row.value(QStringLiteral("Parent_ID"));
            if (!parent.isNull() && parent.toLongLong() == id) children.append(categoryOf(row, {}));
        }
        tree.append(categoryOf(top, std::move(children)));
    }
    co_return tree;
}

QCoro::Task<void> TamsiraCategoryServiceImpl::refresh() {
    if (!_backend.tokens().isLoggedIn()) co_return;
    BackendRequest request{.method = "GET", .path = QString::fromLatin1(kPath)};
    const HttpResponse response = co_await _backend.send(std::move(request));
    // Another status is logged, not thrown, so categories() goes on to the stored tree without its
    // own warning.
    if (response.status != 200) {
        Logger::warning(QStringLiteral("Marketplace categories answered with status %1; the "
                                       "stored ones stay.")
                            .arg(response.status));
        co_return;
    }
    co_await replaceCache(treeOf(response.body));
}

QCoro::Task<void> TamsiraCategoryServiceImpl::replaceCache(QList<TamsiraCategory> tree) {
    // The lambda borrows the tree by reference; that holds because this coroutine owns it and
    // waits for the transaction to end.
    co_await _database.database().transaction(
        [&](Transaction& tx) { return replaceInside(tree, tx); });
}

QCoro::Task<void> TamsiraCategoryServiceImpl::replaceInside(const QList<TamsiraCategory>& tree,
                                                            Transaction& tx) {
    co_await tx.execute(QStringLiteral("DELETE FROM \"TamsiraCategory\""));
    // The nesting of the tree decides the parent; a third level is not kept.
    BatchedStatements batch;
    for (const TamsiraCategory& top : tree) {
        // A top category is written with a null parent whatever its own parentId says; the null is
        // what cached() looks for.
        addRow(batch, top, std::nullopt);
        for (const TamsiraCategory& child : top.children()) addRow(batch, child, top.id());
    }
    // An empty tree just leaves the table cleared, with no batch to run.
    if (!batch.statements.isEmpty()) co_await tx.batch(std::move(batch));
}

QCoro::Task<TamsiraReadiness> TamsiraCategoryServiceImpl::readinessOf(qint64 catalogId) {
    AppDatabase& db = _database.database();
    SqlArgs catalogArgs{catalogId};
    const QList<ProductCatalogData> catalogs = co_await db.selectFrom(
        db.productCatalog(), QStringLiteral("WHERE \"ID\" = ?"), std::move(catalogArgs));
    // A catalogue that is not found gets the same answer as one without a known category.
    if (catalogs.isEmpty()) co_return TamsiraReadiness(false);
    const ProductCatalogData& catalog = catalogs.first();

    const QList<TamsiraCategory> tree = co_await categories();
    // With no tree to check against, a chosen category is accepted as known and no missing
    // attributes are passed on.
    if (tree.isEmpty()) co_return TamsiraReadiness(catalog.tamsiraCategoryID.has_value());
    bool known = false;
    if (catalog.tamsiraCategoryID) {
        for (const TamsiraCategory& category : TamsiraCategory::flatten(tree))
            known = known || category.id() == *catalog.tamsiraCategoryID;
    }
    // Reached with no category chosen, or with an id the tree does not hold; the attributes are
    // not looked at then.
    if (!known) co_return TamsiraReadiness(false);

    SqlArgs variantArgs{catalogId};
    const QList<ProductData> variants = co_await db.selectFrom(
        db.product(), QStringLiteral("WHERE \"ProductCatalog_ID\" = ? ORDER BY \"ID\""),
        std::move(variantArgs));
    const QList<TamsiraAttribute> attributes =
        TamsiraCategory::effectiveAttributes(tree, catalog.tamsiraCategoryID);
    const QJsonObject catalogValues = TamsiraAttributeValues::decode(catalog.tamsiraAttributes);
    QList<QJsonObject> variantValues;
    // Variant values count only when there are several: with three variants three sets are passed,
    // in ID order, while with none or one the list stays empty and the catalogue's values stand
    // alone.
    if (variants.size() > 1) {
        for (const ProductData& variant : variants)
            variantValues.append(TamsiraAttributeValues::decode(variant.tamsiraAttributes));
    }
    co_return TamsiraReadiness(
        true, TamsiraAttributeValues::missingRequired(attributes, catalogValues, variantValues));
}

}  // namespace kordavel
