// The text indexes of the references on real files: every writer keeps them, the upgrade and the
// repair fill them from the stored rows, and a search through them finds what a search row by
// row finds, page by page, whatever the text holds.
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/text_search_schema.h"
#include "core/services/database/queries/paged_query.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"

#include <QStringList>

#include <algorithm>

namespace kordavel::test {
namespace {

class TextSearchTest : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        await(db().select(QStringLiteral("SELECT 1")));
    }
    qint64 addTicket(const QString& ref, const QString& date = "2025-03-01T10:00:00.000Z") {
        return await(db().insert(QStringLiteral("INSERT INTO \"Ticket\" (\"Ticket_ref\", "
                                                "\"Ticket_date\", \"Payment_mode\", "
                                                "\"Ticket_state\") VALUES (?, ?, 'cash', "
                                                "'confirmed')"),
                                 ref, date));
    }
    static QString columnOf(const QString& index) {
        for (const text_search_schema::TextIndex& i : text_search_schema::indexes())
            if (i.name == index) return i.column;
        return {};
    }
    // The ids the index finds for the text (its candidates, tested), and those a LIKE over every
    // row finds.
    QList<qint64> found(const QString& index, const QString& text) {
        QList<qint64> ids;
        for (const SqlRow& row : await(db().select(
                 QStringLiteral("SELECT rowid FROM %1 WHERE \"%2\" LIKE ?1 AND \"%2\" LIKE ?2 "
                                "ESCAPE '\\' ORDER BY rowid")
                     .arg(index, columnOf(index)),
                 text_search_schema::candidatePattern(text), PagedQuery::containsPattern(text))))
            ids.append(row.at(0).toLongLong());
        return ids;
    }
    QList<qint64> scanned(const QString& table, const QString& column, const QString& text) {
        QList<qint64> ids;
        for (const SqlRow& row : await(db().select(
                 QStringLiteral("SELECT \"ID\" FROM \"%1\" WHERE \"%2\" LIKE ? ESCAPE '\\' ORDER "
                                "BY \"ID\"")
                     .arg(table, column),
                 PagedQuery::containsPattern(text))))
            ids.append(row.at(0).toLongLong());
        return ids;
    }
    // Every reference index writes leaves of its own size, not FTS5's thousand bytes.
    void expectLargeLeaves() {
        for (const text_search_schema::TextIndex& index : text_search_schema::indexes())
            EXPECT_EQ(await(db().select(QStringLiteral("SELECT v FROM %1_config WHERE k = 'pgsz'")
                                            .arg(index.name)))
                          .value(0)
                          .at(0)
                          .toInt(),
                      text_search_schema::kReferenceLeafBytes)
                << index.name.toStdString();
    }
    // The tickets whose reference contains each text, through the index (or, for a text too
    // short for it, row by row) and by a LIKE over every row: the same.
    void expectTicketsIndexed(const QStringList& texts) {
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            PagedQuery query(QStringLiteral("\"Ticket\""), {{"ref", "\"Ticket_ref\""}});
            query.select(QStringLiteral("\"ID\""));
            query.whereContainsIndexed(QStringLiteral("\"Ticket\""), QStringLiteral("Ticket"),
                                       QStringLiteral("Ticket_ref"), text);
            QList<qint64> ids;
            for (const SqlRow& row :
                 await(query.page(db(), QString(), Qt::AscendingOrder, 0, 1000)).rows)
                ids.append(row.at(0).toLongLong());
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, scanned("Ticket", "Ticket_ref", text));
            if (text_search_schema::indexable(text)) {
                EXPECT_EQ(found("ticket_reference_search", text), ids);
            }
        }
    }
};

// Texts that are query syntax to FTS5 are searched for as they are typed.
const QStringList kTexts = {
    "TCK/12/2025", "tck/12",    "/2025", "K/1",    "A\"B", "\"",    "\"\"",         "B*C",
    "*",           "NEAR(x y)", "NEAR",  "x OR y", " OR ", "AND",   "NOT x",        "-neg-",
    "-",           "col:umn",   ":",     "(x",     "x)",   "'; --", "été",          "%",
    "100%_1",      "00%_",      "0X1",   "_1",     "\\",   "12/",   "nothing here",
};

TEST_F(TextSearchTest, TheIndexFollowsEveryWriterAndFindsWhatTheScanFinds) {
    const QStringList refs = {
        "TCK/12/2025", "TCK/120/2025", "A\"B*C", "NEAR(x y)", "x OR y AND NOT x",
        "-neg-",       "col:umn",      "(x)",    "É-été",     "'; --",
        "100%_1\\2",   "TCK/7/2024",   "1000X1"};
    QList<qint64> ids;
    for (const QString& ref : refs) ids.append(addTicket(ref));
    expectTicketsIndexed(kTexts);
    // LIKE's wildcards in the text are literal: the decoy they would match is left out.
    EXPECT_EQ(found("ticket_reference_search", "100%_1").size(), 1);

    // The application's own updates and deletes.
    EXPECT_EQ(await(db().update(QStringLiteral("UPDATE \"Ticket\" SET \"Ticket_ref\" = "
                                               "'TCK/99/2026' WHERE \"ID\" = ?"),
                                ids[0])),
              1);
    EXPECT_EQ(await(db().update(QStringLiteral("UPDATE \"Ticket\" SET \"Payment_mode\" = "
                                               "'check' WHERE \"ID\" = ?"),
                                ids[1])),
              1);
    EXPECT_EQ(await(db().update(QStringLiteral("UPDATE \"Ticket\" SET \"Ticket_ref\" = NULL "
                                               "WHERE \"ID\" = ?"),
                                ids[2])),
              1);
    EXPECT_EQ(await(db().remove(QStringLiteral("DELETE FROM \"Ticket\" WHERE \"ID\" = ?"), ids[3])),
              1);
    expectTicketsIndexed(kTexts + QStringList{"TCK/99", "TCK/12/"});
    EXPECT_TRUE(found("ticket_reference_search", "NEAR(x").isEmpty());
    EXPECT_TRUE(found("ticket_reference_search", "A\"B").isEmpty());

    // A script on a connection of its own, in one transaction with a row moved to a new id.
    await(service.close());
    {
        RawFile raw;
        raw.exec(
            "BEGIN; INSERT INTO Ticket (Ticket_ref, Payment_mode, Ticket_state) VALUES "
            "('SCRIPT/1', 'cash', 'confirmed'); UPDATE Ticket SET ID = 1000 WHERE Ticket_ref = "
            "'TCK/7/2024'; DELETE FROM Ticket WHERE Ticket_ref = '-neg-'; COMMIT;");
    }
    expectTicketsIndexed(kTexts + QStringList{"SCRIPT", "TCK/7/"});
    EXPECT_EQ(found("ticket_reference_search", "TCK/7/"), (QList<qint64>{1000}));

    // Letter case aside for ASCII, as LIKE does.
    EXPECT_EQ(found("ticket_reference_search", "script/1"),
              found("ticket_reference_search", "SCRIPT/1"));
    EXPECT_EQ(found("ticket_reference_search", "É-été").size(), 1);
}

// Every reference index, its table written by plain SQL (inserts, a reference changed, one
// cleared, a row moved to a new id, one deleted): the index finds what a LIKE over every row
// finds.
TEST_F(TextSearchTest, EveryReferenceIndexFollowsTheWritesOfItsTable) {
    const struct {
        const char* table;
        const char* insert;  // of a row with the reference as ?
    } cases[] = {
        {"Order",
         "INSERT INTO \"Order\" (Order_ref, Order_state, OrderType) VALUES (?, 'confirmed', "
         "'sell')"},
        {"Invoice",
         "INSERT INTO Invoice (Invoice_ref, Invoice_state, Kind, Discount, Payment_term, "
         "Payment_mode) VALUES (?, 'confirmed', 'invoice', '0', 'immediat', 'cash')"},
        {"Ticket",
         "INSERT INTO Ticket (Ticket_ref, Payment_mode, Ticket_state) VALUES (?, 'cash', "
         "'confirmed')"},
        {"Quote", "INSERT INTO Quote (Quote_ref, Quote_state) VALUES (?, 'open')"},
        {"Delivery",
         "INSERT INTO Delivery (Delivery_ref, DeliveryType, state) VALUES (?, 'outgoing', "
         "'pending')"},
    };
    ASSERT_EQ(std::size(cases), std::size_t(text_search_schema::indexes().size()));
    expectLargeLeaves();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        const text_search_schema::TextIndex* index = nullptr;
        for (const text_search_schema::TextIndex& i : text_search_schema::indexes())
            if (i.table == table) index = &i;
        ASSERT_NE(index, nullptr);
        QList<qint64> ids;
        for (const char* ref :
             {"REF/12/2025", "REF/120/2025", "x OR y", "É-été", "100%_1", "REF/7/2024"})
            ids.append(await(db().insert(QString::fromLatin1(c.insert), QString::fromUtf8(ref))));
        const auto expectSame = [&](const QStringList& texts) {
            for (const QString& text : texts) {
                SCOPED_TRACE(text.toStdString());
                EXPECT_EQ(found(index->name, text), scanned(table, index->column, text));
            }
        };
        const QStringList texts = {"REF/12", "/2025", "été", "100%_1", "OR y", "REF/7/", "nothing"};
        expectSame(texts);
        const QString set = QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE \"ID\" = ?")
                                .arg(table, index->column);
        EXPECT_EQ(await(db().update(set, QStringLiteral("REF/99/2026"), ids[0])), 1);
        EXPECT_EQ(await(db().update(set, SqlValue(), ids[1])), 1);
        EXPECT_EQ(await(db().update(
                      QStringLiteral("UPDATE \"%1\" SET \"ID\" = 5000 WHERE \"ID\" = ?").arg(table),
                      ids[5])),
                  1);
        EXPECT_EQ(await(db().remove(
                      QStringLiteral("DELETE FROM \"%1\" WHERE \"ID\" = ?").arg(table), ids[2])),
                  1);
        expectSame(texts + QStringList{"REF/99", "x OR"});
        EXPECT_EQ(found(index->name, QStringLiteral("REF/7/")), (QList<qint64>{5000}));
    }
}

// A file of version 13 has no index of the quotes' and deliveries' references: its upgrade
// makes them and fills them from the stored rows, with the indexes of a quote's partner and
// order, and has every reference index write larger leaves, without a repair.
TEST_F(TextSearchTest, AFileOfVersionThirteenGainsTheQuoteAndDeliveryIndexes) {
    await(db().execute(QStringLiteral(
        "INSERT INTO Quote (Quote_ref, Quote_state) VALUES ('DV/41/2024', 'open')")));
    await(service.close());
    {
        RawFile raw;
        for (const char* name : {"quote_reference_search", "delivery_reference_search"}) {
            raw.exec(QStringLiteral("DROP TABLE ") + QLatin1String(name));
            for (const char* trigger : {"_insert", "_delete", "_update"})
                raw.exec(QStringLiteral("DROP TRIGGER ") + QLatin1String(name) +
                         QLatin1String(trigger));
        }
        // The older indexes wrote FTS5's small leaves.
        for (const char* name :
             {"order_reference_search", "invoice_reference_search", "ticket_reference_search"})
            raw.exec(
                QStringLiteral("DELETE FROM %1_config WHERE k = 'pgsz'").arg(QLatin1String(name)));
        raw.exec("DROP INDEX quote_partner");
        raw.exec("DROP INDEX quote_order");
        raw.exec("INSERT INTO Quote (Quote_ref, Quote_state) VALUES ('DV/42/2024', 'open')");
        raw.exec(
            "INSERT INTO Delivery (Delivery_ref, DeliveryType, state) VALUES ('BL/42/2024', "
            "'outgoing', 'pending')");
        raw.exec("PRAGMA user_version = 13");
    }
    SchemaLogCapture logCapture;
    await(db().select(QStringLiteral("SELECT 1")));
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    EXPECT_TRUE(logCapture.captured().filter("Schema repaired").isEmpty());
    EXPECT_EQ(found("quote_reference_search", "/2024").size(), 2);
    EXPECT_EQ(found("delivery_reference_search", "bl/42").size(), 1);
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('quote_partner', "
                        "'quote_order')"),
              "2");
    expectLargeLeaves();
    // And they follow the writes from then on.
    (void)await(db().insert(QStringLiteral(
        "INSERT INTO Quote (Quote_ref, Quote_state) VALUES ('DV/43/2024', 'open')")));
    EXPECT_EQ(found("quote_reference_search", "/2024").size(), 3);
}

// A file of version 12 holds references the indexes never saw: its upgrade makes the indexes
// and fills them from the stored rows, without a repair; the three lists find their documents
// through them.
TEST_F(TextSearchTest, AFileOfVersionTwelveGainsTheIndexesFilledByItsUpgrade) {
    const qint64 first = addTicket(QStringLiteral("TCK/41/2024"));
    await(service.close());
    {
        RawFile raw;
        for (const text_search_schema::TextIndex& index : text_search_schema::indexes())
            raw.exec(QStringLiteral("DROP TABLE ") + index.name);
        for (const text_search_schema::NameIndex& index : text_search_schema::nameIndexes())
            raw.exec(QStringLiteral("DROP TABLE ") + index.name);
        for (const QString& trigger : text_search_schema::triggerNames())
            raw.exec(QStringLiteral("DROP TRIGGER ") + trigger);
        raw.exec(
            "INSERT INTO Ticket (Ticket_ref, Payment_mode, Ticket_state) VALUES ('TCK/42/2024', "
            "'cash', 'confirmed')");
        raw.exec(
            "INSERT INTO \"Order\" (Order_ref, Order_state, OrderType) VALUES ('CMD/42/2024', "
            "'confirmed', 'sell')");
        raw.exec(
            "INSERT INTO Invoice (Invoice_ref, Invoice_state, Kind, Discount, Payment_term, "
            "Payment_mode) VALUES ('FAC/42/2024', 'confirmed', 'invoice', '0', 'immediat', "
            "'cash')");
        raw.exec("INSERT INTO Partner (FirstName, LastName) VALUES ('Élodie', 'Hamdi')");
        raw.exec("INSERT INTO ProductCatalog (Name) VALUES ('Pâte à tartiner')");
        raw.exec("PRAGMA user_version = 12");
    }
    SchemaLogCapture logCapture;
    await(db().select(QStringLiteral("SELECT 1")));
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    EXPECT_TRUE(logCapture.captured().filter("Schema repaired").isEmpty());
    EXPECT_EQ(found("ticket_reference_search", "/2024").size(), 2);
    EXPECT_EQ(found("ticket_reference_search", "41/"), (QList<qint64>{first}));
    EXPECT_EQ(found("order_reference_search", "MD/42").size(), 1);
    EXPECT_EQ(found("invoice_reference_search", "ac/42").size(), 1);
    EXPECT_EQ(raw.value("SELECT count(*) FROM partner_name_search WHERE partner_name_search MATCH "
                        "'\"elodie\"* \"ham\"*'"),
              "1");
    EXPECT_EQ(raw.value("SELECT count(*) FROM product_name_search WHERE product_name_search MATCH "
                        "'\"pate\"* \"a\"*'"),
              "1");
    // And they follow the writes from then on.
    addTicket(QStringLiteral("TCK/43/2024"));
    EXPECT_EQ(found("ticket_reference_search", "/2024").size(), 3);
}

// An index with its triggers, or one trigger that keeps it, lost behind the application's back: the
// repair of the next opening makes it again and fills it from the rows, the writes it missed
// included.
TEST_F(TextSearchTest, TheRepairMakesAMissingIndexOrTriggerAndFillsItAgain) {
    const struct {
        const char* name;
        const char* drop;
    } cases[] = {
        {"index",
         "DROP TABLE ticket_reference_search; DROP TRIGGER "
         "ticket_reference_search_insert; DROP TRIGGER ticket_reference_search_delete; "
         "DROP TRIGGER ticket_reference_search_update"},
        {"trigger", "DROP TRIGGER ticket_reference_search_insert"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addTicket(QStringLiteral("KEPT/%1").arg(++round));
        await(service.close());
        {
            RawFile raw;
            raw.exec(QString::fromLatin1(c.drop));
            raw.exec(QStringLiteral("INSERT INTO Ticket (Ticket_ref, Payment_mode, Ticket_state) "
                                    "VALUES ('MISSED/%1', 'cash', 'confirmed')")
                         .arg(round));
        }
        SchemaLogCapture logCapture;
        await(db().select(QStringLiteral("SELECT 1")));
        EXPECT_FALSE(logCapture.captured().filter("Schema repaired").isEmpty());
        expectTicketsIndexed({"KEPT/", "MISSED/", QStringLiteral("MISSED/%1").arg(round)});
        EXPECT_EQ(found("ticket_reference_search", "MISSED/").size(), round);
    }
}

// The words of a name are found by their starts, accents folded; a word that is query syntax to
// FTS5 is only a word, and a text holding anything but words and blanks asks nothing.
TEST_F(TextSearchTest, NameWordsAreOnlyWords) {
    for (const char* name : {"Near East", "Or Blanc", "Café Noir", "Not Here", "Ænd Co"})
        (void)await(
            db().insert(QStringLiteral("INSERT INTO \"Partner\" (\"CompanyName\") VALUES (?)"),
                        QString::fromUtf8(name)));
    const struct {
        const char* text;
        QStringList names;  // none: no query
        bool asked = true;
    } cases[] = {
        {"near", {"Near East"}},  {"NEAR", {"Near East"}},       {"or", {"Or Blanc"}},
        {"OR", {"Or Blanc"}},     {"not", {"Not Here"}},         {"and", {}},
        {"NEAR OR", {}},          {"cafe  NOIR", {"Café Noir"}}, {"e", {"Near East"}},
        {"\"", {}, false},        {"near*", {}, false},          {"-near", {}, false},
        {"name:near", {}, false}, {"(near)", {}, false},         {"near\"", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString query = text_search_schema::wordPrefixQuery(QString::fromUtf8(c.text));
        EXPECT_EQ(!query.isEmpty(), c.asked) << query.toStdString();
        if (query.isEmpty()) continue;
        QStringList names;
        for (const SqlRow& row : await(db().select(
                 QStringLiteral("SELECT p.\"CompanyName\" FROM partner_name_search s JOIN "
                                "\"Partner\" p ON p.\"ID\" = s.rowid WHERE partner_name_search "
                                "MATCH ? ORDER BY p.\"ID\""),
                 query)))
            names.append(row.at(0).toString());
        EXPECT_EQ(names, c.names);
    }
    EXPECT_TRUE(
        text_search_schema::wordPrefixQuery(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
            .isEmpty());
}

class ReferencePagesTest : public TextSearchTest {
  protected:
    // 1,200 tickets over 100 days, their references "TCK/<n>/<year>".
    void SetUp() override {
        TextSearchTest::SetUp();
        await(service.close());
        RawFile raw;
        raw.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
            "INSERT INTO Ticket (ID, Ticket_ref, Ticket_date, Payment_mode, Ticket_state) SELECT "
            "i, 'TCK/' || i || '/' || (2020 + i % 6), strftime('%Y-%m-%dT%H:%M:%fZ', "
            "'2025-01-01', '+' || ((i * 37) % 100) || ' days'), CASE i % 2 WHEN 0 THEN 'cash' "
            "ELSE 'check' END, 'confirmed' FROM n");
    }
    PagedQuery tickets(const QString& text, bool indexed, const QString& mode) {
        PagedQuery query(QStringLiteral("\"Ticket\""),
                         {{"date", "julianday(\"Ticket_date\")"}, {"ref", "\"Ticket_ref\""}});
        query.select(QStringLiteral("\"ID\""));
        if (!mode.isEmpty()) query.whereContains({QStringLiteral("\"Payment_mode\"")}, mode);
        if (indexed)
            query.whereContainsIndexed(QStringLiteral("\"Ticket\""), QStringLiteral("Ticket"),
                                       QStringLiteral("Ticket_ref"), text);
        else
            query.whereContains({QStringLiteral("\"Ticket_ref\"")}, text);
        return query;
    }
    static QList<qint64> ids(const Page& page) {
        QList<qint64> list;
        for (const SqlRow& row : page.rows) list.append(row.at(0).toLongLong());
        return list;
    }
};

// Among few matches the page is read from the index; among more than the count's bound it is
// read in the list's order: either way, each page and its bounded total are the row-by-row
// search's.
TEST_F(ReferencePagesTest, EveryPageIsTheRowByRowSearchsPage) {
    const struct {
        QString text;
        QString mode;
        qint64 total;  // 1001: more than the bound
    } cases[] = {
        {"TCK", "", 1001},     {"tck/1", "", 312},  {"/2021", "", 200}, {"/2021", "check", 200},
        {"/2022", "check", 0}, {"TCK/11", "", 111}, {"11", "", 120},    {"K/1199/", "", 1},
        {"9\"", "", 0},        {"TCK/", "c", 1001}, {"/7", "cash", 55},
    };
    for (const auto& c : cases) {
        for (const auto& [key, order] : {std::pair{QStringLiteral("date"), Qt::DescendingOrder},
                                         std::pair{QStringLiteral("ref"), Qt::AscendingOrder}}) {
            for (const qint64 offset : {0, 25, 1000}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                                 .arg(c.text, c.mode, key)
                                 .arg(offset)
                                 .toStdString());
                const Page indexed =
                    await(tickets(c.text, true, c.mode).page(db(), key, order, offset, 25));
                const Page scanned =
                    await(tickets(c.text, false, c.mode).page(db(), key, order, offset, 25));
                EXPECT_EQ(ids(indexed), ids(scanned));
                EXPECT_EQ(indexed.total, scanned.total);
                if (offset == 0) {
                    EXPECT_EQ(indexed.total, c.total);
                }
            }
        }
    }
}

// The count goes through the index, the index leading: it never reads every ticket.
TEST_F(ReferencePagesTest, TheCountReadsTheIndexNotTheTable) {
    const PagedQuery query = tickets(QStringLiteral("TCK/11"), true, QStringLiteral("cash"));
    QStringList plan;
    for (const SqlRow& step : await(db().selectArgs(
             QStringLiteral("EXPLAIN QUERY PLAN ") + query.countSql(0, 25), query.args())))
        plan.append(step["detail"].toString());
    ASSERT_GE(plan.size(), 2);
    EXPECT_TRUE(plan.join(" | ").contains("SCAN ticket_reference_search VIRTUAL TABLE INDEX 0:L"))
        << plan.join(" | ").toStdString();
    EXPECT_TRUE(plan.join(" | ").contains("SEARCH Ticket USING INTEGER PRIMARY KEY"))
        << plan.join(" | ").toStdString();
    // A text too short for the index, or one that cannot be searched, is not asked of it.
    for (const char* text : {"11", "1%11", "ab_cd"})
        EXPECT_FALSE(tickets(QString::fromLatin1(text), true, {})
                         .countSql(0, 25)
                         .contains("ticket_reference_search"))
            << text;
    EXPECT_TRUE(tickets(QStringLiteral("1%111"), true, {})
                    .countSql(0, 25)
                    .contains("ticket_reference_search"));
    EXPECT_THROW(tickets(QStringLiteral("TCK") + QChar(0), true, {}), FilterError);
}

}  // namespace
}  // namespace kordavel::test
