/*
 * Runs PagedQuery against a five-row Item table in a real database and checks the rows, order,
 * totals and exceptions that come back. A test takes a query from the fixture's items(), adds its
 * filters, then asks for a page by sort key, offset and limit. Filters stay on the query object,
 * so cases with different filters start from a new one, while one filtered query can serve several
 * pages. Sort keys are names looked up in a fixed list, and anything outside it must throw before
 * SQL is built.
 */
#include "core/services/database/queries/paged_query.h"
#include "tests/core/services/database/database_fixture.h"

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::await;

namespace {

// A small real table: names with LIKE's special characters, equal sort values, dates written in
// both stored forms.
class PagedQueryTest : public test::DatabaseFixture {
  protected:
    // The base set-up comes first because db() is used right after it. The rows go into an empty
    // table in list order, so they get the ids 1 to 5, which the tie-breaks and the sort without
    // keys depend on.
    void SetUp() override {
        DatabaseFixture::SetUp();
        await(db().execute(QStringLiteral(
            "CREATE TABLE Item (ID INTEGER PRIMARY KEY, Name TEXT, Code TEXT, Price INTEGER, "
            "At TEXT)")));
        const QList<std::tuple<QString, QString, int, QString>> rows{
            {"100% jus", "A_1", 5, "2024-05-02T10:00:00.000Z"},
            {"1000 jus", "A11", 5, "2024-05-02T10:30:00.000 +01:00"},
            {"jus_orange", "B\\2", 3, "2024-05-02T08:00:00.000Z"},
            {"jusXorange", "B2", 3, "2024-05-02T09:15:00.000 +01:00"},
            {"eau", "C3", 1, "2024-05-01T23:59:00.000Z"},
        };
        for (const auto& [name, code, price, at] : rows)
            await(db().insert(QStringLiteral("INSERT INTO Item (Name, Code, Price, At) VALUES "
                                             "(?, ?, ?, ?)"),
                              name, code, price, at));
    }
    // Pairs each public sort key with the SQL expression it stands for. julianday() turns both
    // stored date forms into one number, so "10:30 +01:00" counts as 09:30 UTC. Returned by value,
    // so each call starts without filters.
    PagedQuery items() {
        return PagedQuery(QStringLiteral("Item"),
                          {{"price", "Price"}, {"name", "Name"}, {"at", "julianday(At)"}});
    }
    QStringList names(const Page& page) {
        QStringList list;
        for (const SqlRow& row : page.rows) list.append(row.value("Name").toString());
        return list;
    }
};

TEST_F(PagedQueryTest, ContainsMatchesTheTextLiterally) {
    struct Case {
        QString text;
        QStringList expected;
    };
    // Each text would match more if its special character were left unescaped: as a wildcard,
    // "s_o" would also find "jusXorange" and "0%" would also find "1000 jus". The backslash is
    // found in the code of "jus_orange", and an empty text keeps all five rows.
    const QList<Case> cases{
        {"%", {"100% jus"}},
        {"0%", {"100% jus"}},
        {"_", {"100% jus", "jus_orange"}},  // the code "A_1", the name "jus_orange"
        {"s_o", {"jus_orange"}},
        {"JUS", {"100% jus", "1000 jus", "jus_orange", "jusXorange"}},
        {"\\", {"jus_orange"}},
        {"", {"100% jus", "1000 jus", "jus_orange", "jusXorange", "eau"}},
        {"'; DROP TABLE Item; --", {}},
    };
    for (const Case& c : cases) {
        PagedQuery query = items();
        query.whereContains({"Name", "Code"}, c.text);
        // The limit of 10 is above the table's five rows, so the page holds the full match and can
        // be compared with the total.
        const Page page = await(query.page(db(), QString(), Qt::AscendingOrder, 0, 10));
        QStringList found = names(page);
        QStringList expected = c.expected;
        // Only the set of rows matters here: the cases list names in insertion order, the page
        // returns them in the default sort, so both sides are sorted first.
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected) << c.text.toStdString();
        EXPECT_EQ(page.total, c.expected.size()) << c.text.toStdString();
    }
    // Counts again after the case that carries DROP TABLE: the text must have been handled as
    // data, leaving the five rows in place.
    EXPECT_EQ(await(db().select(QStringLiteral("SELECT count(*) FROM Item")))[0].at(0).toInt(), 5);
}

// A text that cannot be searched is refused with a clear text, never with SQLite's own words nor
// by matching every row: a NUL (SQLite would end the pattern there), more than 20,000
// characters, or a pattern longer than SQLite takes (50,000 bytes) once escaped.
TEST_F(PagedQueryTest, ATextThatCannotBeSearchedIsRefusedClearly) {
    struct Case {
        const char* name;
        QString text;
        const char* refusal;  // none: searched
    };
    // The limits count the escaped UTF-8 pattern with its two enclosing wildcards. 20000 percent
    // signs double to 40000 bytes, plus 2 is 40002, which passes. 16666 characters of three bytes
    // give 49998 + 2 = 50000, exactly the limit; one more character gives 50001 + 2 = 50003 and is
    // refused.
    const QList<Case> cases{
        {"NUL first", QString(QChar(0)) + "jus", "holds a NUL character"},
        {"NUL inside", "jus" + QString(QChar(0)) + "x", "holds a NUL character"},
        {"100 kB", QString(100 * 1024, 'j'), "too long: 102400 characters, at most 20000"},
        {"20001 characters", QString(20001, 'j'), "too long: 20001 characters, at most 20000"},
        {"20000 characters", QString(20000, 'j'), nullptr},
        {"20000 escaped characters", QString(20000, '%'), nullptr},
        {"16666 characters of three bytes", QString(16666, QChar(0x4E2D)), nullptr},
        {"16667 characters of three bytes", QString(16667, QChar(0x4E2D)),
         "too long: 50003 bytes once escaped, at most 50000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls sit in the try, so a refusal may come from adding the filter or from running
        // the page. Reaching the end means the text was searched, which is right only for cases
        // without a refusal, and no name is long enough to match them.
        try {
            PagedQuery query = items();
            query.whereContains({"Name"}, c.text);
            const Page page = await(query.page(db(), "name", Qt::AscendingOrder, 0, 10));
            EXPECT_EQ(c.refusal, nullptr);
            EXPECT_EQ(page.total, 0);
        } catch (const FilterError& error) {
            ASSERT_NE(c.refusal, nullptr);
            EXPECT_TRUE(error.message().contains(QLatin1String(c.refusal))) << error.what();
            // Bounds the message, so a refused text of thousands of characters cannot be echoed in
            // it.
            EXPECT_LE(error.message().size(), 100);
        }
    }
    // The static pattern builder refuses a NUL by itself, without a query around it.
    EXPECT_THROW(PagedQuery::containsPattern(QString(QChar(0))), FilterError);
}

TEST_F(PagedQueryTest, TheSortKeyIsMappedThroughTheAllowedColumns) {
    struct Case {
        QString key;
        Qt::SortOrder order;
        QStringList expected;
    };
    // In UTC the dates of ids 1 to 4 are 10:00, 09:30, 08:00 and 08:15 on one day, and id 5 is the
    // day before. Newest first is therefore 1, 2, 4, 3, 5, while comparing the stored texts would
    // put id 2 ahead of id 1.
    const QList<Case> cases{
        // Equal prices fall back to the id, in the same direction.
        {"price", Qt::AscendingOrder, {"eau", "jus_orange", "jusXorange", "100% jus", "1000 jus"}},
        {"price", Qt::DescendingOrder, {"1000 jus", "100% jus", "jusXorange", "jus_orange", "eau"}},
        // Instants, not texts: "10:30 +01:00" is before "10:00Z".
        {"at", Qt::DescendingOrder, {"100% jus", "1000 jus", "jusXorange", "jus_orange", "eau"}},
        // No key sorts by the default.
        {"", Qt::AscendingOrder, {"eau", "jus_orange", "jusXorange", "100% jus", "1000 jus"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(await(items().page(db(), c.key, c.order, 0, 10))), c.expected)
            << c.key.toStdString();
    // An unknown key, even one that is SQL, is refused: never written, never read as the
    // default.
    EXPECT_EQ(items().sortKeys(), (QStringList{"price", "name", "at"}));
    // Keys must match exactly: "Name" is a real column but not a key, and "price " differs from a
    // key only by its trailing space.
    for (const QString& key : {QStringLiteral("Name; DROP TABLE Item"), QStringLiteral("Name"),
                               QStringLiteral("price ")}) {
        EXPECT_THROW(items().pageSql(key, Qt::AscendingOrder), SortKeyError) << key.toStdString();
        EXPECT_THROW(items().pageSql({{key, Qt::DescendingOrder}, {"price", Qt::AscendingOrder}}),
                     SortKeyError)
            << key.toStdString();
        EXPECT_THROW(await(items().page(db(), key, Qt::AscendingOrder, 0, 10)), SortKeyError);
    }
}

TEST_F(PagedQueryTest, PagesCutOneOrderAndCountTheWholeList) {
    PagedQuery query = items();
    query.where(QStringLiteral("Price >= ?"), {3});
    struct Case {
        qint64 offset;
        qint64 limit;
        QStringList expected;
    };
    // The filter leaves four rows, and the total stays 4 whatever the page, even at offset 4 where
    // the page is empty. A negative offset starts at the first row.
    const QList<Case> cases{
        {0, 2, {"jus_orange", "jusXorange"}},
        {2, 2, {"100% jus", "1000 jus"}},
        {3, 2, {"1000 jus"}},
        {4, 2, {}},
        {-5, 1, {"jus_orange"}},
    };
    QStringList all;
    for (const Case& c : cases) {
        const Page page = await(query.page(db(), "price", Qt::AscendingOrder, c.offset, c.limit));
        EXPECT_EQ(names(page), c.expected) << c.offset;
        EXPECT_EQ(page.total, 4) << c.offset;
    }
    // Joined pages of two must equal the list read in one go. That needs a total order: without
    // the id to separate equal prices, a row could appear on two pages or on none.
    for (qint64 offset = 0; offset < 4; offset += 2)
        all += names(await(query.page(db(), "price", Qt::AscendingOrder, offset, 2)));
    EXPECT_EQ(all, names(await(query.page(db(), "price", Qt::AscendingOrder, 0, 10))));
}

}  // namespace

TEST_F(PagedQueryTest, SeveralSortKeysApplyInTurn) {
    using Key = PagedQuery::SortKey;
    struct Case {
        const char* label;
        QList<Key> keys;
        QStringList expected;
    };
    // Within price 3 the name key puts "jusXorange" before "jus_orange", since "X" sorts before
    // "_" by byte value; the id alone would give the reverse. An empty key list sorts by id,
    // unlike the empty key text, which sorts by price.
    const QList<Case> cases{
        {"price down, then name",
         {{"price", Qt::DescendingOrder}, {"name", Qt::AscendingOrder}},
         {"100% jus", "1000 jus", "jusXorange", "jus_orange", "eau"}},
        {"none: the id", {}, {"100% jus", "1000 jus", "jus_orange", "jusXorange", "eau"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(await(items().page(db(), c.keys, 0, 10))), c.expected) << c.label;
    // An unknown key among known ones refuses the whole sort, before any SQL is written.
    EXPECT_THROW(items().pageSql(QList<Key>{{"Price; DROP TABLE Item", Qt::DescendingOrder},
                                            {"price", Qt::AscendingOrder}}),
                 SortKeyError);
    EXPECT_THROW(
        await(items().page(db(), QList<Key>{{"x; DROP TABLE Item", Qt::AscendingOrder}}, 0, 10)),
        SortKeyError);
}

namespace {

// The total is exact up to the page's bound (1,000 rows, or the page's end deeper in the list)
// and one more than the bound past it, however many rows match: the count never reads the
// whole table.
TEST_F(PagedQueryTest, TheTotalIsExactUpToItsBoundAndSaysMoreBeyond) {
    struct Case {
        qint64 rows;  // of the filtered list
        qint64 offset;
        qint64 limit;
        qint64 total;
    };
    // The bound is the larger of 1000 and offset + limit. At offset 975 it is 1000, so 3000 rows
    // report 1001; at offset 1000 it is 1025, so they report 1026. At offset 2975 it reaches 3000
    // and the total is exact.
    const QList<Case> cases{
        {999, 0, 25, 999},      {1000, 0, 25, 1000},    {1001, 0, 25, 1001},
        {3000, 0, 25, 1001},    {3000, 975, 25, 1001},  {3000, 1000, 25, 1026},
        {3000, 2000, 50, 2051}, {3000, 2975, 25, 3000}, {3000, 2980, 25, 3000},
    };
    // Adds 3000 rows priced 101 to 3100, all above the fixture's own prices. The filter below,
    // from above 100 up to 100 + rows, then keeps exactly the number of rows a case asks for.
    await(db().execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO Item (Name, Price) SELECT 'bulk' || i, 100 + i FROM n")));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows from " + std::to_string(c.offset));
        PagedQuery query = items();
        query.where(QStringLiteral("Price > 100 AND Price <= ?"), {100 + c.rows});
        const Page page = await(query.page(db(), "price", Qt::AscendingOrder, c.offset, c.limit));
        EXPECT_EQ(page.total, c.total);
        // The last page may be short: from offset 2980 of 3000 rows, a limit of 25 gives 20.
        EXPECT_EQ(page.rows.size(), qBound<qint64>(0, c.rows - c.offset, c.limit));
        // A total above the bound is the sign that more rows match than were counted, and it must
        // appear exactly when that is true.
        EXPECT_EQ(page.total > countBound(c.offset, c.limit),
                  c.rows > countBound(c.offset, c.limit));
    }
}

}  // namespace
