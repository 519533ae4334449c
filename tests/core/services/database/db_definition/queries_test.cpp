/*
 * Runs the product category path and marketplace category queries against the fixture's database
 * and checks what they return. Rows are seeded by raw SQL or through a query object and then read
 * back. A small builder supplies nested marketplace categories, which are flattened to rows,
 * stored and rebuilt as a tree. The last test hands the same query objects a transaction and
 * compares what they see inside it with what is left after the rollback.
 */
#include "core/services/database/db_definition/product/product_category_path.h"
#include "core/services/database/db_definition/tamsira/tamsira_category_rows.h"
#include "tests/core/services/database/db_definition/tables_fixture.h"
#include "tests/support/failures.h"

using namespace kordavel;
using kordavel::test::await;

namespace {

class TablesQueriesTest : public kordavel::test::TablesFixture {};

TEST_F(TablesQueriesTest, CategoryPathsNameTheAncestorsBelowTheRoot) {
    AppDatabase& d = db();
    // The parents form the chain 4, 3, 2, 1, with row 3 named 'all' in the middle, so a path below
    // row 4 has to pass over both 'all' and the root.
    await(
        d.execute("INSERT INTO ProductCategory (ID, Name, Path, parent_ID) VALUES "
                  "(1, 'Tous les produits', '', NULL), (2, 'Boissons', 'Boissons', 1), "
                  "(3, 'all', 'all', 2), (4, 'Jus', 'Boissons > Jus', 3)"));
    EXPECT_EQ(await(ProductCategoryQueries(d).path("Jus", qint64(2))), "Boissons > Jus");
    EXPECT_EQ(await(ProductCategoryQueries(d).path("Boissons", qint64(1))), "Boissons");
    // A category itself called "All" gets its bare name, without "Boissons", although parent 2
    // exists.
    EXPECT_EQ(await(ProductCategoryQueries(d).path("All", qint64(2))), "All");
    EXPECT_EQ(await(ProductCategoryQueries(d).path("Frais", qint64(4))), "Boissons > Jus > Frais");
    EXPECT_EQ(await(ProductCategoryQueries(d).path("Seule", std::nullopt)), "");
    // Parent 99 has no row, so no ancestor is found and the name stands alone.
    EXPECT_EQ(await(ProductCategoryQueries(d).path("Perdue", qint64(99))), "Perdue");

    // A loop in the stored parents ends the walk instead of hanging.
    const auto looping = [](qint64 id) -> std::optional<ProductCategoryData> {
        // Each id is its own parent, so the walk from 5 meets 5 again; "x" appears only once in
        // the result.
        return ProductCategoryData{.id = id, .name = "x", .parentID = id};
    };
    EXPECT_EQ(productCategoryPath("y", qint64(5), looping), "x > y");
}

// The parent id is given apart from the nesting, and the calls below keep the two in agreement: 12
// names parent 10 and sits among the children of 10.
TamsiraCategory category(qint64 id, std::optional<qint64> parent, QString name, int position,
                         QList<TamsiraCategory> children = {},
                         QList<TamsiraAttribute> attributes = {}) {
    return TamsiraCategory({.id = id,
                            .parentId = parent,
                            .slug = name.toLower(),
                            .nameFr = name,
                            .position = position,
                            .attributes = std::move(attributes),
                            .children = std::move(children)});
}

TEST_F(TablesQueriesTest, MarketplaceCategoriesAreReplacedAndReadAsATwoLevelTree) {
    AppDatabase& d = db();
    const TamsiraAttribute bio({.id = 9,
                                .categoryId = 10,
                                .key = "bio",
                                .nameFr = "Bio",
                                .kind = TamsiraAttributeKind::boolean,
                                .required = true});
    // Siblings are listed against their reading order: 20 has position 1 but precedes 10 with
    // position 0, and Sucre precedes Huile at equal position. A tree read back in insertion order
    // would fail.
    const QList<TamsiraCategory> tree = {
        category(20, std::nullopt, "Maison", 1),
        category(10, std::nullopt, "Epicerie", 0,
                 {category(12, 10, "Sucre", 0),
                  category(11, 10, "Huile", 0, {category(13, 11, "Olive", 0)})},
                 {bio}),
    };
    // Each top category followed by its children; the third level is not kept.
    QList<qint64> ids;
    for (const TamsiraCategoryCompanion& row : tamsiraCategoryRows(tree))
        ids.append(row.id.value());
    EXPECT_EQ(ids, QList<qint64>({20, 10, 12, 11}));
    await(TamsiraCategoryQueries(d).replace(tree));
    const QList<TamsiraCategoryData> rows =
        await(d.selectFrom(d.tamsiraCategory(), "ORDER BY \"ID\""));
    // By ID the rows are 10, 11, 12, 20, so index 0 is Epicerie with its attribute and index 3 is
    // Maison, whose empty attribute list is stored as NULL.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].attributes->startsWith("[{\"id\":9,\"category_id\":10,\"key\":\"bio\""));
    EXPECT_FALSE(rows[3].attributes.has_value());

    // An orphan whose parent is no top category belongs to no branch.
    await(d.insertInto(d.tamsiraCategory(), TamsiraCategoryCompanion::insert(
                                                "o", "Orphelin", {.id = 30, .parentID = 12})));
    const QList<TamsiraCategory> read = await(TamsiraCategoryQueries(d).tree());
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].id(), 10);  // position, then French name
    ASSERT_EQ(read[0].children().size(), 2);
    EXPECT_EQ(read[0].children()[0].nameFr(), "Huile");
    EXPECT_EQ(read[0].children()[1].nameFr(), "Sucre");
    ASSERT_EQ(read[0].attributes().size(), 1);
    EXPECT_TRUE(read[0].attributes()[0].required());
    EXPECT_EQ(read[0].attributes()[0].kind(), TamsiraAttributeKind::boolean);
    EXPECT_EQ(read[1].id(), 20);
    EXPECT_TRUE(read[1].children().isEmpty());

    // A refresh starts from an empty table inside its transaction; an empty tree empties it.
    await(TamsiraCategoryQueries(d).replace(tree));
    // Four rows, not five: the orphan 30 went with the old content.
    EXPECT_EQ(await(d.selectFrom(d.tamsiraCategory())).size(), 4);
    await(TamsiraCategoryQueries(d).replace({}));
    EXPECT_TRUE(await(d.selectFrom(d.tamsiraCategory())).isEmpty());
}

// The query objects run inside a caller's transaction: they read what it wrote, and its
// rollback takes their writes back.
TEST_F(TablesQueriesTest, QueryObjectsRunInsideTheCallersTransaction) {
    AppDatabase& d = db();
    const QList<TamsiraCategory> tree = {category(20, std::nullopt, "Maison", 1)};
    // Starts at -1 so that a body which never reaches the read cannot pass for a count.
    int readInside = -1;
    QString pathInside;
    EXPECT_EQ(test::failureDetailOf([&] {
                  await(d.transaction([&](Transaction& tx) -> QCoro::Task<void> {
                      co_await tx.execute(
                          "INSERT INTO ProductCategory (ID, Name, Path, parent_ID) VALUES "
                          "(1, 'Tous les produits', '', NULL), (2, 'Boissons', 'Boissons', 1)");
                      pathInside = co_await ProductCategoryQueries(d, tx).path("Jus", qint64(2));
                      TamsiraCategoryQueries tamsira(d, tx);
                      co_await tamsira.replace(tree);
                      readInside = int((co_await tamsira.tree()).size());
                      // The exception makes the transaction roll back and still reaches
                      // failureDetailOf, which is how its text can be compared.
                      throw AppException(QStringLiteral("rolled back"));
                  }));
              }),
              "rolled back");
    EXPECT_EQ(pathInside, "Boissons > Jus");
    EXPECT_EQ(readInside, 1);
    EXPECT_TRUE(await(TamsiraCategoryQueries(d).tree()).isEmpty());
    // Category 2 was rolled back, so parent 2 is unknown again and "Jus" loses its "Boissons"
    // prefix.
    EXPECT_EQ(await(ProductCategoryQueries(d).path("Jus", qint64(2))), "Jus");
}

}  // namespace
