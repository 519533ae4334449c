/*
 * Exercises TamsiraCategoryService against a scripted backend peer and an SQL database, checking
 * both what the service returns and what ends up in the TamsiraCategory table. The fixture starts
 * a session for each test and closes the database afterwards. Tests that sign in get their tree
 * from the peer; the others work with an empty table or with rows they put in themselves. Small
 * helpers reduce trees, stored rows and readiness answers to lists of ids or keys, so that content
 * and order are compared together. Service calls go through await, so that a step has finished
 * before the next one looks at its effects.
 */
#include "core/services/tamsira/tamsira_category_service.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/support/auth_session.h"
#include "tests/support/failures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

class TamsiraCategoryServiceTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so nothing runs on a session that
    // did not start. TearDown runs all the same.
    void SetUp() override { ASSERT_TRUE(session.start()); }
    // The close is waited for while the session member still exists: the fixture is destroyed only
    // after TearDown returns.
    void TearDown() override { await(locator<DatabaseService>().close()); }

    // Both accessors ask the locator at each call instead of keeping a reference, so nothing is
    // looked up before SetUp has started the session.
    TamsiraCategoryService& categories() { return locator<TamsiraCategoryService>(); }
    AppDatabase& db() { return locator<DatabaseService>().database(); }
    // Reads the table directly, past the service, so a test can tell what is stored from what is
    // served. Sorting by ID keeps the result independent of insertion and display order.
    QList<qint64> storedIds() {
        QList<qint64> ids;
        for (const SqlRow& row :
             await(db().select("SELECT \"ID\" FROM \"TamsiraCategory\" ORDER BY \"ID\"")))
            ids.append(row.at(0).toLongLong());
        return ids;
    }
    // Puts each top category before its own children and sorts nothing, so a comparison also
    // checks the served order: 20 without children, then 10 with child 11, gives {20, 10, 11}. It
    // goes down two levels only; anything deeper would not show up in the list.
    static QList<qint64> idsOf(const QList<TamsiraCategory>& tree) {
        QList<qint64> ids;
        for (const TamsiraCategory& top : tree) {
            ids.append(top.id());
            for (const TamsiraCategory& child : top.children()) ids.append(child.id());
        }
        return ids;
    }
    // Returns the new row's id, which is what readinessOf takes. The category id need not exist in
    // TamsiraCategory: tests pass 77 or 999 on purpose, and an empty QVariant for a catalogue
    // without a category.
    qint64 catalogue(const QVariant& categoryId, const QVariant& values) {
        return await(
            db().insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"TamsiraCategory_ID\", "
                        "\"TamsiraAttributes\") VALUES ('c', ?, ?)",
                        categoryId, values));
    }
    // The prices are the same for every row, since the readiness cases differ only in the
    // attribute values and in how many variants a catalogue has.
    void variant(qint64 catalogId, const QVariant& values) {
        await(
            db().insert("INSERT INTO \"Product\" (\"ProductCatalog_ID\", \"BuyPrice\", "
                        "\"SellPrice\", \"TamsiraAttributes\") VALUES (?, '1', '2', ?)",
                        catalogId, values));
    }
    // Keeps the order in which missing() reports the attributes, so expectations on several keys
    // would depend on it.
    static QStringList keysOf(const TamsiraReadiness& readiness) {
        QStringList keys;
        for (const TamsiraAttribute& attribute : readiness.missing()) keys.append(attribute.key());
        return keys;
    }

    AuthSession session;
};

// Signed out nothing is asked and the stored tree (empty here) is served; with nothing stored a
// catalogue is ready exactly when it names a category.
TEST_F(TamsiraCategoryServiceTest, SignedOutServesTheStoredTreeWithoutAsking) {
    // Forgets what the peer has recorded so far, so the count of 0 at the end speaks for this
    // test's calls alone.
    session.peer.clearRequests();
    EXPECT_TRUE(await(categories().categories()).isEmpty());
    // No category 77 is stored, yet this catalogue counts as ready because there is no tree to
    // check it against. Once a tree is stored an unknown id is turned down, as category 999 shows
    // in the readiness test.
    const qint64 named = catalogue(77, {});
    const qint64 unnamed = catalogue({}, {});
    const TamsiraReadiness withCategory = await(categories().readinessOf(named));
    EXPECT_TRUE(withCategory.hasCategory());
    EXPECT_TRUE(withCategory.ready());
    EXPECT_FALSE(await(categories().readinessOf(unnamed)).hasCategory());
    // No catalogue has the id 9999. The answer is a plain "no category", not an exception.
    EXPECT_FALSE(await(categories().readinessOf(9999)).hasCategory());
    EXPECT_EQ(session.peer.requests().size(), 0);
}

// The fetched tree is stored two levels deep with the nesting's parents, the position read as 0
// when absent, attributes as JSON (none as NULL), and read back in position, then name order.
TEST_F(TamsiraCategoryServiceTest, RefreshStoresTwoLevelsAndServesThemInOrder) {
    session.signIn(BackendPeer::alice());
    // Has to come after signIn, so that requests made while signing in are not counted with the
    // single GET expected below.
    session.peer.clearRequests();
    const QList<TamsiraCategory> tree = await(categories().categories());
    const QJsonArray requests = session.peer.requests();
    // Fatal, because the next lines index the first request.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["method"].toString(), QStringLiteral("GET"));
    EXPECT_EQ(requests[0]["path"].toString(), QStringLiteral("/tamsira/categories"));
    EXPECT_TRUE(requests[0]["authorization"].toString().startsWith(QStringLiteral("Bearer ")));

    EXPECT_EQ(storedIds(), (QList<qint64>{10, 11, 20}));
    const SqlRows rows = await(db().select(
        "SELECT \"Parent_ID\", \"Position\", \"Attributes\" FROM \"TamsiraCategory\" ORDER BY "
        "\"ID\""));
    // Rows come by ID, so rows[0] is 10, rows[1] is 11 and rows[2] is 20. The columns are parent,
    // position and attributes, in the order of the SELECT.
    EXPECT_TRUE(rows[0].at(0).isNull());
    EXPECT_EQ(rows[1].at(0).toLongLong(), 10);
    EXPECT_EQ(rows[2].at(1).toInt(), 0);
    EXPECT_TRUE(rows[2].at(2).isNull());

    // "Maison" has no position (0) and comes before "Mode" (1).
    ASSERT_EQ(idsOf(tree), (QList<qint64>{20, 10, 11}));
    EXPECT_TRUE(tree[0].attributes().isEmpty());
    EXPECT_TRUE(tree[0].children().isEmpty());
    // The fatal check on the ids has already fixed the layout: tree[1] is 10 and its one child is
    // 11, so both indexes are in range.
    const TamsiraCategory& shoes = tree[1].children().at(0);
    EXPECT_EQ(shoes.parentId(), 10);
    EXPECT_EQ(shoes.nameEn(), QStringLiteral("Shoes"));
    // An Arabic name may be missing, and then tests false. The parent, checked further down, has
    // one.
    EXPECT_FALSE(shoes.nameAr());
    EXPECT_TRUE(shoes.children().isEmpty());
    ASSERT_EQ(shoes.attributes().size(), 1);
    const TamsiraAttribute& size = shoes.attributes().first();
    EXPECT_EQ(size.kind(), TamsiraAttributeKind::choice);
    EXPECT_EQ(size.unit(), QStringLiteral("EU"));
    EXPECT_TRUE(size.perVariant());
    ASSERT_EQ(size.options().size(), 2);
    EXPECT_EQ(size.options()[1].key(), QStringLiteral("41"));
    EXPECT_EQ(tree[1].nameAr(), QString::fromUtf8("موضة"));
    // Reading the tree back from the table must give the same order as the answer that followed
    // the fetch.
    EXPECT_EQ(idsOf(await(categories().cached())), idsOf(tree));
}

// Equal positions are ordered by French name; a stored row whose parent is itself a child is
// never served.
TEST_F(TamsiraCategoryServiceTest, EqualPositionsSortByNameAndDeeperRowsAreNotServed) {
    // Bois (5) leads with position 1. Acier (2) and Zinc (1) share position 2, so the name
    // decides, and Cuivre (3) follows its parent Zinc. Deep (4) hangs under 3, which is itself a
    // child, and is left out. Neither the ids nor the insertion order would give {5, 2, 1, 3}.
    await(db().execute(
        "INSERT INTO \"TamsiraCategory\" (\"ID\", \"Parent_ID\", \"Slug\", \"NameFr\", "
        "\"Position\") VALUES (1, NULL, 'z', 'Zinc', 2), (2, NULL, 'a', 'Acier', 2), (3, 1, 'c', "
        "'Cuivre', 0), (4, 3, 'd', 'Deep', 0), (5, NULL, 'b', 'Bois', 1)"));
    EXPECT_EQ(idsOf(await(categories().cached())), (QList<qint64>{5, 2, 1, 3}));
}

// An answer other than 200 leaves the stored tree; an answer that cannot be read fails the
// refresh before anything is replaced; either way the stored tree is served.
TEST_F(TamsiraCategoryServiceTest, FailedAnswersKeepTheStoredTree) {
    session.signIn(BackendPeer::alice());
    // Fills the table with a good tree first; the ids taken next are the baseline that each
    // failure must leave untouched.
    await(categories().refresh());
    const QList<qint64> stored = storedIds();
    // The failure is what the peer is told to answer, still without its path, which the loop adds.
    // refreshFails says whether refresh() must throw.
    struct Case {
        const char* name;
        QJsonObject failure;
        bool refreshFails;
    };
    // The first three are answers other than 200, after which refresh() returns normally. The
    // others are a 200 whose body is no valid category list, or no answer at all, and there it
    // must throw.
    const Case cases[] = {
        {"server error", {{"status", 500}, {"json", QJsonObject{{"message", "INTERNAL"}}}}, false},
        {"html not found", {{"status", 404}, {"html", "<html>Not found</html>"}}, false},
        {"refused twice", {{"status", 401}, {"times", 2}}, false},
        {"html with 200", {{"status", 200}, {"html", "<html>maintenance</html>"}}, true},
        {"an object, not a list", {{"status", 200}, {"json", QJsonObject{{"id", 1}}}}, true},
        {"a category without slug",
         {{"status", 200}, {"json", QJsonArray{QJsonObject{{"id", 1}, {"name_fr", "Sans slug"}}}}},
         true},
        {"a child of the wrong kind",
         {{"status", 200},
          {"json", QJsonArray{QJsonObject{
                       {"id", 1}, {"slug", "s"}, {"name_fr", "S"}, {"children", QJsonArray{7}}}}}},
         true},
        // The network layer sends a GET once more when a kept-alive connection drops.
        {"connection dropped", {{"close", true}, {"times", 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject failure = c.failure;
        failure.insert("path", "/tamsira/categories");
        ASSERT_TRUE(session.peer.addFailure(failure));
        bool failed = false;
        try {
            await(categories().refresh());
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.refreshFails);
        EXPECT_EQ(storedIds(), stored);
        // Cleared and planted again, so that the second half meets the failure in full, however
        // many of its "times" the refresh has used up.
        session.peer.clearFailures();
        ASSERT_TRUE(session.peer.addFailure(failure));
        // Unlike refresh(), categories() must not throw in any of the cases, including those with
        // refreshFails set: it falls back to the stored tree, in its usual order.
        EXPECT_EQ(idsOf(await(categories().categories())), (QList<qint64>{20, 10, 11}));
        session.peer.clearFailures();
    }
}

// A replacement that fails part-way (two categories with one id) keeps the previous tree whole.
TEST_F(TamsiraCategoryServiceTest, AFailedReplacementKeepsThePreviousTree) {
    // Fills in only the id, slug and French name; the other fields keep their defaults.
    const auto category = [](qint64 id, const char* name) {
        return TamsiraCategory(
            {.id = id, .slug = QString::fromLatin1(name), .nameFr = QString::fromLatin1(name)});
    };
    await(categories().replaceCache({category(1, "Un"), category(2, "Deux")}));
    // The second category with id 3 breaks the table's uniqueness. Finding 1 and 2 afterwards, and
    // no 3, shows that the row inserted before the failure did not stay either.
    EXPECT_TRUE(test::failureDetailOf([&] {
                    await(categories().replaceCache({category(3, "Trois"), category(3, "Encore")}));
                }).contains(QStringLiteral("UNIQUE constraint failed")));
    EXPECT_EQ(storedIds(), (QList<qint64>{1, 2}));
    // An empty list is a valid replacement and empties the table; it is not taken as "nothing to
    // do".
    await(categories().replaceCache({}));
    EXPECT_TRUE(storedIds().isEmpty());
}

// Readiness against the served tree: the category must be known, and every required attribute
// of it and its parent needs a non-blank value, per variant only when there are several.
TEST_F(TamsiraCategoryServiceTest, ReadinessNeedsAKnownCategoryAndItsRequiredValues) {
    session.signIn(BackendPeer::alice());
    // The category and catalogueValues make one catalogue row, and each entry of variantValues one
    // product under it. The expected ready() is not listed, as it follows from the other two: a
    // known category and nothing missing.
    struct Case {
        const char* name;
        QVariant category;
        QVariant catalogueValues;
        QList<QVariant> variantValues;
        bool hasCategory;
        QStringList missing;
    };
    // Values are JSON objects keyed by attribute id: 110 is "size", required by category 11, and
    // 100 is "brand", required by its parent 10.
    const QVariant sized = QStringLiteral("{\"110\":\"40\"}");
    // Category 11 needs its own size and its parent's brand. With Nike on the catalogue and 40 on
    // both variants nothing is missing. With a single variant its 40 does not count, so size is
    // missing until the catalogue itself carries 110, as the "42" does in the fourth case.
    const Case cases[] = {
        {"both values, two sized variants",
         11,
         QStringLiteral("{\"100\":\"Nike\"}"),
         {sized, sized},
         true,
         {}},
        {"per variant needs several variants",
         11,
         QStringLiteral("{\"100\":\"Nike\"}"),
         {sized},
         true,
         {"size"}},
        {"one variant without size",
         11,
         QStringLiteral("{\"100\":\"Nike\"}"),
         {sized, {}},
         true,
         {"size"}},
        {"catalogue value stands for variants",
         11,
         QStringLiteral("{\"100\":\"Nike\",\"110\":\"42\"}"),
         {{}},
         true,
         {}},
        {"spaces are no value",
         11,
         QStringLiteral("{\"100\":\"   \"}"),
         {sized, sized},
         true,
         {"brand"}},
        {"top category: its own attributes", 10, QStringLiteral("{}"), {}, true, {"brand"}},
        {"no attributes", 20, {}, {}, true, {}},
        {"unknown category", 999, QStringLiteral("{\"100\":\"Nike\"}"), {}, false, {}},
        {"a third level is unknown", 12, QStringLiteral("{\"100\":\"Nike\"}"), {}, false, {}},
        {"no category", {}, {}, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a catalogue of its own, so variants left in the table by earlier cases do
        // not count towards it.
        const qint64 id = catalogue(c.category, c.catalogueValues);
        for (const QVariant& values : c.variantValues) variant(id, values);
        // The test never asks for the tree itself. The cases with ids 999 and 12 come out as
        // unknown only if readinessOf has a tree to check against.
        const TamsiraReadiness readiness = await(categories().readinessOf(id));
        EXPECT_EQ(readiness.hasCategory(), c.hasCategory);
        EXPECT_EQ(keysOf(readiness), c.missing);
        EXPECT_EQ(readiness.ready(), c.hasCategory && c.missing.isEmpty());
    }
}

}  // namespace
