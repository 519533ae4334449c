/*
 * Converts the category tree to flat database rows and back, and replaces or reads the stored
 * tree. Writing flattens the tree and swaps the whole table in one transaction; reading selects
 * sorted rows and hangs each child under its parent by id. Both directions handle two levels, top
 * categories and their children.
 */
#include "core/services/database/db_definition/tamsira/tamsira_category_rows.h"

#include "core/services/database/db_definition/app_database.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kordavel {

namespace {

// The children are not part of the row; the link is kept by the child's own parent id. Without
// attributes the column stays NULL instead of holding an empty array.
TamsiraCategoryCompanion rowOf(const TamsiraCategory& category) {
    std::optional<QString> attributes;
    if (!category.attributes().isEmpty()) {
        OrderedJson array = OrderedJson::array();
        for (const TamsiraAttribute& attribute : category.attributes())
            array.append(attribute.toJson());
        attributes = QString::fromUtf8(array.toJson());
    }
    return TamsiraCategoryCompanion::insert(category.slug(), category.nameFr(),
                                            {.id = category.id(),
                                             .parentID = category.parentId(),
                                             .nameEn = category.nameEn(),
                                             .nameAr = category.nameAr(),
                                             .position = qint64(category.position()),
                                             .attributes = attributes});
}

TamsiraCategory categoryOf(const TamsiraCategoryData& row, QList<TamsiraCategory> children) {
    QList<TamsiraAttribute> attributes;
    if (row.attributes) {
        QJsonParseError error;
        // Text that does not parse, or is not an array, makes document.array() empty, so the
        // category is read without attributes instead of failing.
        const QJsonDocument document = QJsonDocument::fromJson(row.attributes->toUtf8(), &error);
        for (const QJsonValue& attribute : document.array())
            attributes.append(TamsiraAttribute::fromJson(attribute.toObject()));
    }
    return TamsiraCategory({.id = row.id,
                            .parentId = row.parentID,
                            .slug = row.slug,
                            .nameFr = row.nameFr,
                            .nameEn = row.nameEn,
                            .nameAr = row.nameAr,
                            .position = int(row.position),
                            .attributes = std::move(attributes),
                            .children = std::move(children)});
}

}  // namespace

// Puts each top category directly before its children, so a parent's row is inserted ahead of the
// rows that refer to it.
QList<TamsiraCategoryCompanion> tamsiraCategoryRows(const QList<TamsiraCategory>& tree) {
    QList<TamsiraCategoryCompanion> rows;
    for (const TamsiraCategory& top : tree) {
        rows.append(rowOf(top));
        for (const TamsiraCategory& child : top.children()) rows.append(rowOf(child));
    }
    return rows;
}

TamsiraCategoryQueries::TamsiraCategoryQueries(AppDatabase& database)
    : TamsiraCategoryQueries(database, database) {}

QCoro::Task<void> TamsiraCategoryQueries::replace(QList<TamsiraCategory> tree) {
    // Built before the transaction opens, so the conversion does not lengthen it.
    const QList<TamsiraCategoryCompanion> rows = tamsiraCategoryRows(tree);
    TamsiraCategoryTable& table = _database.tamsiraCategory();
    // Captured by reference: both outlive the transaction, which this frame awaits.
    co_await _runner.transaction([&table, &rows](Transaction& tx) -> QCoro::Task<void> {
        (co_await tx.deleteWhere(table, QStringLiteral("1"))).ignored();
        // The delete above uses the condition 1, which is true for every row, so an empty tree
        // leaves the table empty.
        if (!rows.isEmpty()) co_await tx.insertAll(table, rows);
    });
}

// Keeps the order of the rows at both levels, so the caller has to pass them sorted. A row whose
// parent is absent or is itself a child does not appear in the tree.
QList<TamsiraCategory> tamsiraCategoryTree(const QList<TamsiraCategoryData>& rows) {
    QList<TamsiraCategory> tree;
    for (const TamsiraCategoryData& top : rows) {
        if (top.parentID) continue;
        QList<TamsiraCategory> children;
        for (const TamsiraCategoryData& child : rows) {
            if (child.parentID == top.id) children.append(categoryOf(child, {}));
        }
        tree.append(categoryOf(top, std::move(children)));
    }
    return tree;
}

QCoro::Task<QList<TamsiraCategory>> TamsiraCategoryQueries::tree() {
    // The name and then the id settle equal positions, so the same rows give the same tree at
    // every read.
    const QList<TamsiraCategoryData> rows = co_await _runner.selectFrom(
        _database.tamsiraCategory(),
        QStringLiteral("ORDER BY \"Position\" ASC, \"NameFr\" ASC, \"ID\" ASC"));
    co_return tamsiraCategoryTree(rows);
}

}  // namespace kordavel
