// A file damaged inside a data or an index page while in use: the opening does not notice it,
// a statement or the start's check does, and the repair keeps a copy, rebuilds the indexes or
// carries every row that can still be read into a new file, and tells the user what was kept.
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/text_search_schema.h"
#include "core/services/localization/localization.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <functional>

namespace kordavel::test {
namespace {

class DamageRepairTest : public DatabaseFixture {
  protected:
    static constexpr int kPartners = 3000;

    void SetUp() override {
        DatabaseFixture::SetUp();
        // What the start-up would show the user of each rebuild.
        service.setRebuildNotice([this](const DatabaseRebuild& rebuild) {
            told = translate(rebuild.noticeKey(),
                             rebuild.noticeArgs(QDir::toNativeSeparators(rebuild.copyPath)));
        });
        // A file of a device bound to its company, with 3000 partners, each with the server id
        // "srv-00001" and so on, closed.
        await(db().execute(QStringLiteral(
            "INSERT INTO SyncState (ID, DeviceID, CompanyID) VALUES (1, 'device', 1)")));
        await(db().execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO Partner (CompanyName, Remote_ID) SELECT 'Partner ' || i, "
            "printf('srv-%05d', i) FROM n")));
        taxes = count("Tax");
        outbox = count("SyncOutbox");
        for (TableInfo* table : db().allTables())
            rows += count(table->actualTableName().toLatin1().constData());
        await(service.close());
        RawFile raw;
        pageSize = raw.value(QStringLiteral("PRAGMA page_size")).toInt();
    }
    void TearDown() override {
        service.setRebuildNotice(nullptr);
        DatabaseFixture::TearDown();
    }

    qint64 count(const char* table) {
        return await(db().select(
                         QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table))))
            .value(0)
            .at(0)
            .toLongLong();
    }
    // The pages of a table or an index, as "page cells", in page order.
    QStringList pagesOf(const char* name, const char* type) {
        RawFile raw;
        return raw.column(QStringLiteral("SELECT pageno || ' ' || ncell FROM dbstat WHERE name = "
                                         "'%1' AND pagetype = '%2' ORDER BY pageno")
                              .arg(QLatin1String(name), QLatin1String(type)));
    }
    QByteArray fileBytes() {
        QFile file(PlatformInterface::databasePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void writeFile(const QByteArray& bytes) {
        QFile file(PlatformInterface::databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void zeroPage(int page) {
        QByteArray bytes = fileBytes();
        bytes.replace(qsizetype(page - 1) * pageSize, pageSize, QByteArray(pageSize, '\0'));
        writeFile(bytes);
    }
    QStringList integrity() {
        QStringList findings;
        for (const SqlRow& row : await(db().select(QStringLiteral("PRAGMA integrity_check"))))
            findings.append(row.at(0).toString());
        return findings;
    }
    QString backup() const {
        const QStringList names =
            QDir(support.path()).entryList({QStringLiteral("kordavel.sqlite.*.bak")}, QDir::Files);
        return names.size() == 1 ? QDir(support.path()).filePath(names.first()) : QString();
    }
    // The copy's bytes, but for the header's fields that SQLite rewrites when the copy folds the
    // write-ahead log into the file (the versions of the journal mode, the change counters).
    QByteArray backupBytes() const {
        QFile file(backup());
        return file.open(QIODevice::ReadOnly) ? withoutModeFields(file.readAll()) : QByteArray();
    }
    static QByteArray withoutModeFields(QByteArray bytes) {
        for (const auto& [at, size] : {std::pair{18, 2}, std::pair{24, 4}, std::pair{92, 4}})
            if (bytes.size() >= at + size) bytes.replace(at, size, QByteArray(size, '\0'));
        return bytes;
    }
    // What the user reads, and the text a key gives for that copy.
    QString notice() const { return told; }
    static QString text(const char* key, const QString& copy, TranslationArgs more = {}) {
        more.insert(QStringLiteral("copy"), QDir::toNativeSeparators(copy));
        return translate(QString::fromLatin1(key), more);
    }
    // The file still takes the writes of a working day: a partner, queued for the back end
    // while the device is still bound (a file built anew is bound to nobody), with an id after
    // those of the file (`firstId`).
    void expectWritesWork(qint64 firstId = kPartners + 1) {
        const qint64 before = count("SyncOutbox");
        const qint64 bound =
            await(db().select(QStringLiteral("SELECT count(*) FROM SyncState WHERE CompanyID = 1")))
                .value(0)
                .at(0)
                .toLongLong();
        EXPECT_EQ(await(db().insert(QStringLiteral("INSERT INTO Partner (CompanyName) VALUES "
                                                   "('After the repair')"))),
                  firstId);
        EXPECT_EQ(count("SyncOutbox"), before + bound);
    }

    QString told;
    qint64 taxes = 0;
    qint64 outbox = 0;
    qint64 rows = 0;  // in every table
    int pageSize = 4096;
};

// A zeroed page of partners: the opening does not read it; the first statement that does fails,
// and the file is built again with every other row, its copy kept as it was.
TEST_F(DamageRepairTest, AZeroedDataPageIsFoundByAStatementAndEveryOtherRowIsCarriedOver) {
    const QStringList leaves = pagesOf("Partner", "leaf");
    ASSERT_GT(leaves.size(), 10);
    const QStringList middle = leaves.at(leaves.size() / 2).split(' ');
    const int lost = middle.at(1).toInt();
    ASSERT_GT(lost, 0);
    zeroPage(middle.at(0).toInt());
    const QByteArray damaged = fileBytes();

    EXPECT_EQ(await(db().select(QStringLiteral("PRAGMA user_version"))).value(0).at(0).toInt(),
              AppDatabase::kSchemaVersion);
    EXPECT_TRUE(db().rebuilds().isEmpty());
    EXPECT_THROW(await(db().select(QStringLiteral("SELECT sum(length(CompanyName)) FROM Partner"))),
                 SqliteException);
    ASSERT_TRUE(settleDetached());

    ASSERT_EQ(db().rebuilds().size(), 1);
    const DatabaseRebuild& rebuild = db().rebuilds().first();
    EXPECT_EQ(rebuild.kind, DatabaseRebuild::Kind::RowsCarried);
    EXPECT_EQ(rebuild.tablesWithLosses, QStringList{QStringLiteral("Partner")});
    EXPECT_EQ(rebuild.copyPath, backup());
    EXPECT_EQ(backupBytes(), withoutModeFields(damaged));
    EXPECT_EQ(integrity(), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(count("Partner"), kPartners - lost);
    EXPECT_EQ(rebuild.rowsKept, rows - lost);
    // Rows on both sides of the damage are there, with their own ids.
    EXPECT_EQ(await(db().select(QStringLiteral("SELECT CompanyName FROM Partner WHERE ID = 1")))
                  .value(0)
                  .at(0)
                  .toString(),
              QStringLiteral("Partner 1"));
    EXPECT_EQ(await(db().select(QStringLiteral("SELECT Remote_ID FROM Partner WHERE ID = 3000")))
                  .value(0)
                  .at(0)
                  .toString(),
              QStringLiteral("srv-03000"));
    EXPECT_EQ(count("Tax"), taxes);
    EXPECT_EQ(count("SyncOutbox"), outbox);
    expectWritesWork();
    EXPECT_EQ(notice(), text("database.repaired_partly", rebuild.copyPath,
                             {{QStringLiteral("kept"), QString::number(rebuild.rowsKept)},
                              {QStringLiteral("tables"), QStringLiteral("Partner")}}));
}

// A zeroed page of an index: the start's check finds it, and every row is kept.
TEST_F(DamageRepairTest, AZeroedIndexPageIsFoundByTheStartCheckAndEveryRowIsKept) {
    const QStringList leaves = pagesOf("sync_remote_id_partner", "leaf");
    ASSERT_GT(leaves.size(), 2);
    zeroPage(leaves.at(1).split(' ').at(0).toInt());
    const QByteArray damaged = fileBytes();

    await(db().checkForDamage());
    ASSERT_EQ(db().rebuilds().size(), 1);
    const DatabaseRebuild& rebuild = db().rebuilds().first();
    EXPECT_TRUE(rebuild.everyRowKept());
    EXPECT_EQ(backupBytes(), withoutModeFields(damaged));
    EXPECT_EQ(integrity(), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(count("Partner"), kPartners);
    EXPECT_EQ(count("SyncOutbox"), outbox);
    EXPECT_EQ(await(db().select(QStringLiteral("SELECT ID FROM Partner WHERE Remote_ID = ?"),
                                QStringLiteral("srv-02999")))
                  .value(0)
                  .at(0)
                  .toLongLong(),
              2999);
    expectWritesWork();
    EXPECT_EQ(notice(), text("database.repaired", rebuild.copyPath));

    // A whole file passes the check untouched.
    await(db().checkForDamage());
    EXPECT_EQ(db().rebuilds().size(), 1);
}

// The start's check reads the whole file on a connection of its own: none of its reading goes
// through the application's connection, whose statements are answered meanwhile, and a file
// whose damage it finds is repaired as a statement's finding is.
TEST_F(DamageRepairTest,
       TheStartCheckReadsOnAConnectionOfItsOwnWhileTheApplicationsStatementsGoOn) {
    log.clear();
    QCoro::Task<void> check = db().checkForDamage();
    EXPECT_EQ(count("Partner"), kPartners);
    EXPECT_FALSE(check.isReady());
    await(std::move(check));
    EXPECT_TRUE(db().rebuilds().isEmpty());
    EXPECT_TRUE(log.filter(QStringLiteral("quick_check")).isEmpty())
        << log.join('\n').toStdString();

    await(service.close());
    const QStringList leaves = pagesOf("Partner", "leaf");
    zeroPage(leaves.at(leaves.size() / 3).split(' ').at(0).toInt());
    log.clear();
    await(db().checkForDamage());
    ASSERT_EQ(db().rebuilds().size(), 1);
    EXPECT_EQ(db().rebuilds().first().kind, DatabaseRebuild::Kind::RowsCarried);
    EXPECT_TRUE(log.filter(QStringLiteral("quick_check")).isEmpty());
    EXPECT_EQ(integrity(), QStringList{QStringLiteral("ok")});
    expectWritesWork();
}

// An index whose entry no longer matches its row (its pages still well formed): deleting the row
// finds it out, the indexes are rebuilt from the tables in place, and the delete then works.
TEST_F(DamageRepairTest, AnIndexEntryThatNoLongerMatchesItsRowIsRebuiltInPlace) {
    // The entry of partner 1500 changed to a key that keeps the index in order.
    QByteArray bytes = fileBytes();
    int changed = 0;
    for (const char* type : {"leaf", "internal"}) {
        for (const QString& entry : pagesOf("sync_remote_id_partner", type)) {
            const qsizetype start = qsizetype(entry.split(' ').at(0).toInt() - 1) * pageSize;
            const qsizetype at = bytes.indexOf("srv-01500", start);
            if (at < 0 || at >= start + pageSize) continue;
            bytes[at + 8] = '/';
            ++changed;
        }
    }
    ASSERT_EQ(changed, 1);
    writeFile(bytes);

    EXPECT_THROW(
        await(db().remove(QStringLiteral("DELETE FROM Partner WHERE ID = 1500"))).ignored(),
        SqliteException);
    ASSERT_TRUE(settleDetached());
    ASSERT_EQ(db().rebuilds().size(), 1);
    EXPECT_EQ(db().rebuilds().first().kind, DatabaseRebuild::Kind::Reindexed);
    EXPECT_EQ(backupBytes(), withoutModeFields(bytes));
    EXPECT_EQ(integrity(), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(await(db().remove(QStringLiteral("DELETE FROM Partner WHERE ID = 1500"))), 1);
    EXPECT_EQ(count("Partner"), kPartners - 1);
    EXPECT_EQ(notice(), text("database.repaired", db().rebuilds().first().copyPath));
}

// A file whose first page, its schema's, is destroyed while in use: nothing can be carried, so
// it is built anew and seeded as for a first start; the copy keeps the rest.
TEST_F(DamageRepairTest, AFileWhoseSchemaIsLostInUseIsBuiltAnewAndSeeded) {
    EXPECT_EQ(count("Partner"), kPartners);
    // Every page in the file itself, and none kept in the connection's cache: the next statement
    // reads the first page from the disk, as after a while of other work.
    await(db().select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    zeroPage(1);
    const QByteArray damaged = fileBytes();
    await(db().select(QStringLiteral("PRAGMA shrink_memory")));
    EXPECT_THROW(await(db().select(QStringLiteral("SELECT count(*) FROM Partner"))),
                 SqliteException);
    ASSERT_TRUE(settleDetached());
    ASSERT_EQ(db().rebuilds().size(), 1);
    const DatabaseRebuild& rebuild = db().rebuilds().first();
    EXPECT_EQ(rebuild.kind, DatabaseRebuild::Kind::RebuiltEmpty);
    EXPECT_FALSE(rebuild.everyRowKept());
    EXPECT_EQ(backupBytes(), withoutModeFields(damaged));
    EXPECT_EQ(integrity(), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(await(db().select(QStringLiteral("PRAGMA user_version"))).value(0).at(0).toInt(),
              AppDatabase::kSchemaVersion);
    EXPECT_EQ(count("Partner"), 0);
    EXPECT_EQ(count("Tax"), taxes);
    expectWritesWork(1);
    EXPECT_EQ(notice(), text("database.rebuilt", rebuild.copyPath));
}

// A zeroed page of journal lines: the lines that could be carried make the journal's totals
// again, not the totals that were kept for the lines now lost.
TEST_F(DamageRepairTest, TheJournalsTotalsFollowTheLinesThatTheSalvageCarries) {
    await(db().execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
        "INSERT INTO AccountMove (ID, Reference, Journal, creationTime) SELECT 100 + i, 'E' || i, "
        "'VTE', strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || (i * 7) || ' hours') FROM n")));
    await(db().execute(QStringLiteral(
        "INSERT INTO AccountMoveLine (Account, AccountMove_ID, Debit, Credit) SELECT a.account, "
        "m.ID, a.debit, a.credit FROM AccountMove m, (SELECT '411' AS account, '119.50' AS debit, "
        "NULL AS credit UNION ALL SELECT '700', NULL, '100.42' UNION ALL SELECT '4457', NULL, "
        "'19.08') a WHERE m.ID > 100")));
    await(service.close());
    const QStringList leaves = pagesOf("AccountMoveLine", "leaf");
    ASSERT_GT(leaves.size(), 10);
    zeroPage(leaves.at(leaves.size() / 2).split(' ').at(0).toInt());

    EXPECT_THROW(
        await(db().select(QStringLiteral("SELECT sum(length(Debit)) FROM AccountMoveLine"))),
        SqliteException);
    ASSERT_TRUE(settleDetached());
    ASSERT_EQ(db().rebuilds().size(), 1);
    EXPECT_EQ(db().rebuilds().first().tablesWithLosses,
              QStringList{QStringLiteral("AccountMoveLine")});
    const auto byAccount = [&](const char* sql) {
        QStringList text;
        for (const SqlRow& row : await(db().select(QString::fromLatin1(sql))))
            text << row.at(0).toString() + u' ' + row.at(1).toString();
        return text.join(u',').toStdString();
    };
    EXPECT_EQ(byAccount("SELECT Account, sum(Lines) FROM AccountBalance GROUP BY Account"),
              byAccount("SELECT Account, count(*) FROM AccountMoveLine GROUP BY Account"));
    EXPECT_EQ(byAccount("SELECT Account, sum(DebitUnits) * 100 + sum(DebitNanos) / 10000000 FROM "
                        "AccountBalance GROUP BY Account"),
              byAccount("SELECT Account, sum(CAST(round(COALESCE(Debit, 0) * 100) AS INTEGER)) "
                        "FROM AccountMoveLine GROUP BY Account"));
}

// A file with the books of a shop: tickets of five lines each and journal entries of a debit and
// a credit, next to the partners.
class SalvageTest : public DamageRepairTest, public ::testing::WithParamInterface<const char*> {
  protected:
    static constexpr int kTickets = 1000;
    static constexpr int kLinesPerTicket = 5;
    static constexpr int kEntries = 1500;

    void SetUp() override {
        DamageRepairTest::SetUp();
        RawFile raw;
        raw.exec(
            QStringLiteral(
                "INSERT INTO Product (ID, BuyPrice, SellPrice) VALUES (1, '10.00', '12.00');"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO Ticket (ID, Ticket_ref, Payment_mode, Ticket_state) SELECT i, "
                "printf('T-%05d', i), 'cash', 'confirmed' FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %2 - 1) "
                "INSERT INTO Ticket_line (ID, Description, Quantity, Discount, Total_amount, "
                "UnitOfMesure, Unit_price, Product_ID, ticket_ID) SELECT i + 1, 'Line ' || i || "
                "' of a ticket, with a description of some length', '1', '0', '12.00', 'pcs', "
                "'12.00', 1, i / %3 + 1 FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %4) "
                "INSERT INTO AccountMove (ID, Reference, Journal) SELECT i, printf('E-%05d', i), "
                "'VTE' FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2 * %4 - "
                "1) "
                "INSERT INTO AccountMoveLine (ID, Account, AccountMove_ID, Debit, Credit) SELECT "
                "i + 1, CASE i % 2 WHEN 0 THEN '411000 customers of the shop' ELSE '700000 sales "
                "of goods' END, i / 2 + 1, CASE i % 2 WHEN 0 THEN '14.28' ELSE '0' END, CASE i % 2 "
                "WHEN 0 THEN '0' ELSE '14.28' END FROM n;")
                .arg(kTickets)
                .arg(kTickets * kLinesPerTicket)
                .arg(kLinesPerTicket)
                .arg(kEntries));
        raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        rows = 0;
        // The rows of the books: the text indexes are built again, not carried.
        for (const QString& table : raw.column(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                 "'sqlite_%' AND sql NOT LIKE 'CREATE VIRTUAL TABLE%'")))
            if (!text_search_schema::isShadowTable(table))
                rows += raw.value(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table))
                            .toLongLong();
        for (const char* table :
             {"Partner", "Ticket", "Ticket_line", "AccountMove", "AccountMoveLine"})
            ids.insert(QString::fromLatin1(table), idsOf(table));
    }

    QSet<qint64> idsOf(const char* table) {
        RawFile raw;
        QSet<qint64> found;
        for (const QString& id :
             raw.column(QStringLiteral("SELECT ID FROM \"%1\"").arg(QLatin1String(table))))
            found.insert(id.toLongLong());
        return found;
    }
    // The rows of `table` that the repaired file no longer has.
    QSet<qint64> lost(const char* table) {
        QSet<qint64> now;
        for (const SqlRow& row :
             await(db().select(QStringLiteral("SELECT ID FROM \"%1\"").arg(QLatin1String(table)))))
            now.insert(row.at(0).toLongLong());
        return ids.value(QString::fromLatin1(table)) - now;
    }
    // The page of a table's leaves, in the order of their rows, whose first row is the first
    // past the middle of the table that `starts` takes.
    int middleLeaf(const char* table, const std::function<bool(qint64)>& starts) {
        RawFile raw;
        const QStringList leaves = raw.column(
            QStringLiteral("SELECT pageno || ' ' || ncell FROM dbstat WHERE name = '%1' AND "
                           "pagetype = 'leaf' ORDER BY path")
                .arg(QLatin1String(table)));
        const qint64 total = ids.value(QString::fromLatin1(table)).size();
        qint64 first = 1;  // ids run from 1 without gaps
        for (const QString& leaf : leaves) {
            if (first > total / 2 && starts(first)) return leaf.split(' ').at(0).toInt();
            first += leaf.split(' ').at(1).toLongLong();
        }
        return 0;
    }
    static QString reference(const char* prefix, qint64 id) {
        return QStringLiteral("%1 %2-%3")
            .arg(QLatin1String(prefix[0] == 'T' ? "Ticket" : "AccountMove"))
            .arg(QLatin1Char(prefix[0]))
            .arg(id, 5, 10, QLatin1Char('0'));
    }
    static QString readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QHash<QString, QSet<qint64>> ids;
};

// A zeroed page of tickets, of their lines, of journal lines or of an index, found by the start's
// check: what lost its parent leaves the books for the report beside the copy, and every
// ticket left without lines and every entry left without lines or unbalanced is named in the
// notice and in that report.
TEST_P(SalvageTest, AZeroedPageLeavesNoOrphanInTheBooksAndNamesWhatItLeftIncomplete) {
    const QString damagedName = QString::fromLatin1(GetParam());
    const bool index = damagedName == QLatin1String("account_move_line_move");
    int page = 0;
    if (index) {
        const QStringList leaves = pagesOf(GetParam(), "leaf");
        ASSERT_GT(leaves.size(), 3);
        page = leaves.at(leaves.size() / 2).split(' ').at(0).toInt();
    } else {
        // Journal lines: a page that starts on an entry's credit, so that the entry before it
        // keeps its debit alone.
        const bool entryLines = damagedName == QLatin1String("AccountMoveLine");
        page =
            middleLeaf(GetParam(), [entryLines](qint64 id) { return !entryLines || id % 2 == 0; });
    }
    ASSERT_GT(page, 0) << GetParam();
    zeroPage(page);

    await(db().checkForDamage());
    ASSERT_EQ(db().rebuilds().size(), 1);
    const DatabaseRebuild& rebuild = db().rebuilds().first();
    EXPECT_EQ(integrity(), QStringList{QStringLiteral("ok")});
    EXPECT_TRUE(await(db().select(QStringLiteral("PRAGMA foreign_key_check"))).isEmpty());
    if (index) {
        // Rebuilt in place, or carried whole when the damaged page stays in the file's way.
        EXPECT_TRUE(rebuild.everyRowKept());
        EXPECT_TRUE(rebuild.reportPath.isEmpty());
        EXPECT_EQ(notice(), text("database.repaired", rebuild.copyPath));
        for (const char* table : {"Ticket", "Ticket_line", "AccountMove", "AccountMoveLine"})
            EXPECT_TRUE(lost(table).isEmpty()) << table;
        return;
    }
    ASSERT_EQ(rebuild.kind, DatabaseRebuild::Kind::RowsCarried);
    EXPECT_EQ(rebuild.tablesWithLosses, QStringList{damagedName});

    // What the damage took, read against the file as it was.
    const QSet<qint64> lostTickets = lost("Ticket");
    const QSet<qint64> lostTicketLines = lost("Ticket_line");
    const QSet<qint64> lostEntryLines = lost("AccountMoveLine");
    EXPECT_TRUE(lost("AccountMove").isEmpty());
    EXPECT_TRUE(lost("Partner").isEmpty());
    qint64 setAside = 0;
    QStringList incomplete;
    QStringList unbalanced;
    if (damagedName == QLatin1String("Ticket")) {
        EXPECT_FALSE(lostTickets.isEmpty());
        // Their lines left the books with them; no ticket still there lost one.
        EXPECT_EQ(lostTicketLines.size(), lostTickets.size() * kLinesPerTicket);
        for (const qint64 line : lostTicketLines)
            EXPECT_TRUE(lostTickets.contains((line - 1) / kLinesPerTicket + 1)) << line;
        setAside = lostTicketLines.size();
    } else if (damagedName == QLatin1String("Ticket_line")) {
        EXPECT_TRUE(lostTickets.isEmpty());
        EXPECT_FALSE(lostTicketLines.isEmpty());
        for (qint64 ticket = 1; ticket <= kTickets; ++ticket) {
            int gone = 0;
            for (int l = 1; l <= kLinesPerTicket; ++l)
                gone += lostTicketLines.contains((ticket - 1) * kLinesPerTicket + l) ? 1 : 0;
            if (gone == kLinesPerTicket) incomplete.append(reference("T", ticket));
        }
        EXPECT_FALSE(incomplete.isEmpty());
    } else {
        EXPECT_FALSE(lostEntryLines.isEmpty());
        for (qint64 entry = 1; entry <= kEntries; ++entry) {
            const int gone = (lostEntryLines.contains(2 * entry - 1) ? 1 : 0) +
                             (lostEntryLines.contains(2 * entry) ? 1 : 0);
            if (gone == 2) incomplete.append(reference("E", entry));
            if (gone == 1) unbalanced.append(reference("E", entry));
        }
        EXPECT_FALSE(unbalanced.isEmpty());
    }
    incomplete += unbalanced;
    EXPECT_EQ(rebuild.rowsSetAside, setAside);
    EXPECT_EQ(rebuild.incomplete, incomplete);
    EXPECT_EQ(rebuild.rowsKept,
              rows - lostTickets.size() - lostTicketLines.size() - lostEntryLines.size());

    QStringList named = incomplete.mid(0, DatabaseRebuild::kNamedInNotice);
    if (incomplete.size() > DatabaseRebuild::kNamedInNotice)
        named.append(
            QStringLiteral("(+%1)").arg(incomplete.size() - DatabaseRebuild::kNamedInNotice));
    EXPECT_EQ(notice(),
              text("database.repaired_incomplete", rebuild.copyPath,
                   {{QStringLiteral("kept"), QString::number(rebuild.rowsKept)},
                    {QStringLiteral("tables"), damagedName},
                    {QStringLiteral("aside"), QString::number(setAside)},
                    {QStringLiteral("documents"),
                     named.isEmpty() ? QStringLiteral("-") : named.join(QStringLiteral(", "))},
                    {QStringLiteral("report"), QDir::toNativeSeparators(rebuild.reportPath)}}));

    // The report beside the copy holds every name and every row set aside, with its values.
    EXPECT_EQ(rebuild.reportPath, rebuild.copyPath + QStringLiteral(".report.txt"));
    EXPECT_EQ(QFile::permissions(rebuild.reportPath),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
    const QString report = readAll(rebuild.reportPath);
    for (const QString& name : incomplete)
        EXPECT_TRUE(report.contains(QStringLiteral("  ") + name + QLatin1Char('\n')))
            << name.toStdString();
    if (damagedName == QLatin1String("Ticket")) {
        for (const qint64 line : lostTicketLines)
            EXPECT_TRUE(report.contains(QStringLiteral("  Ticket_line\t%1\tTicket\t{").arg(line)))
                << line;
    }
    expectWritesWork();
}

INSTANTIATE_TEST_SUITE_P(Pages, SalvageTest,
                         ::testing::Values("Ticket", "Ticket_line", "AccountMoveLine",
                                           "account_move_line_move"));

// Orders of eight lines, half of them with a discount, each sold at the till as a ticket of the
// same eight lines and billed on an invoice of them: a zeroed page of lines that starts in the
// middle of a document cuts it in half, and whatever kept only some of its lines is named like
// what lost them all. A credit note of some lines of an order is never partly kept.
class PartlyKeptTest : public DamageRepairTest, public ::testing::WithParamInterface<const char*> {
  protected:
    static constexpr int kDocuments = 400;
    static constexpr int kLines = 8;

    void SetUp() override {
        DamageRepairTest::SetUp();
        RawFile raw;
        raw.exec(
            QStringLiteral(
                "INSERT INTO Product (ID, BuyPrice, SellPrice) VALUES (1, '10.00', '12.00');"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO \"Order\" (ID, Order_ref, Order_state, OrderType, No_stamp_duty, "
                "Discount, Total_amount) SELECT i, printf('O-%05d', i), 'confirmed', 'sell', 0, "
                "CASE i % 2 WHEN 1 THEN '10.00' ELSE '0' END, CASE i % 2 WHEN 1 THEN '86.00' "
                "ELSE '96.00' END FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 * %2 "
                "- 1) INSERT INTO Order_line (ID, Order_ID, Product_ID, Description, Quantity, "
                "Discount, Unit_price, Total_amount, Total_tax, Total_HT) SELECT i + 1, i / %2 + "
                "1, 1, 'Line ' || i || ' of an order, with a description of some length' || "
                "substr('.............', 1, i % 13), '1', "
                "'0', '12.00', '12.00', '1.92', '10.08' FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO Ticket (ID, Ticket_ref, Order_ID, Payment_mode, Ticket_state) SELECT "
                "i, printf('T-%05d', i), i, 'cash', 'confirmed' FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 * %2 "
                "- 1) INSERT INTO Ticket_line (ID, Description, Quantity, Discount, Total_amount, "
                "UnitOfMesure, Unit_price, Product_ID, ticket_ID, Order_line_ID) SELECT i + 1, "
                "'Line ' || i || ' of a ticket, with a description of some length', '1', '0', "
                "'12.00', 'pcs', '12.00', 1, i / %2 + 1, i + 1 FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO Invoice (ID, Invoice_ref, Order_ID, Discount, Payment_term, "
                "Payment_mode, Invoice_state, Kind) SELECT i, printf('I-%05d', i), i, CASE i % 2 "
                "WHEN 1 THEN '10.00' ELSE '0' END, 'immediat', 'cash', 'confirmed', 'invoice' "
                "FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 * %2 "
                "- 1) INSERT INTO Invoice_line (ID, Description, Quantity, Discount, Total_amount, "
                "UnitOfMesure, Unit_price, Product_ID, invoice_ID, Order_line_ID) SELECT i + 1, "
                "'Line ' || i || ' of an invoice, with a description of some length', '1', '0', "
                "'12.00', 'pcs', '12.00', 1, i / %2 + 1, i + 1 FROM n;"
                "INSERT INTO Invoice (ID, Invoice_ref, Order_ID, Discount, Payment_term, "
                "Payment_mode, Invoice_state, Kind) VALUES (%1 + 1, 'AV-1', 1, '0', 'immediat', "
                "'cash', 'confirmed', 'creditNote');"
                "INSERT INTO Invoice_line (ID, Description, Quantity, Discount, Total_amount, "
                "UnitOfMesure, Unit_price, Product_ID, invoice_ID, Order_line_ID) VALUES (%1 * %2 "
                "+ 1, 'A credited line', '1', '0', '12.00', 'pcs', '12.00', 1, %1 + 1, 1);")
                .arg(kDocuments)
                .arg(kLines));
        raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    // A leaf of the table past its middle whose first row is the fifth line of a document.
    int halvingLeaf(const char* table) {
        RawFile raw;
        const QStringList leaves = raw.column(
            QStringLiteral("SELECT pageno || ' ' || ncell FROM dbstat WHERE name = '%1' AND "
                           "pagetype = 'leaf' ORDER BY path")
                .arg(QLatin1String(table)));
        qint64 first = 1;  // ids run from 1 without gaps
        for (const QString& leaf : leaves) {
            const qint64 cells = leaf.split(' ').at(1).toLongLong();
            if (first > kDocuments * kLines / 2 && (first - 1) % kLines == kLines / 2 &&
                cells >= kLines)
                return leaf.split(' ').at(0).toInt();
            first += cells;
        }
        return 0;
    }
    QSet<qint64> remaining(const char* table) {
        QSet<qint64> ids;
        for (const SqlRow& row :
             await(db().select(QStringLiteral("SELECT ID FROM \"%1\"").arg(QLatin1String(table)))))
            ids.insert(row.at(0).toLongLong());
        return ids;
    }
    static QString readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_P(PartlyKeptTest, ADocumentCutInHalfIsNamedInTheNoticeAndTheReport) {
    const QString damaged = QString::fromLatin1(GetParam());
    const int page = halvingLeaf(GetParam());
    ASSERT_GT(page, 0);
    zeroPage(page);

    await(db().checkForDamage());
    ASSERT_EQ(db().rebuilds().size(), 1);
    const DatabaseRebuild& rebuild = db().rebuilds().first();
    ASSERT_EQ(rebuild.kind, DatabaseRebuild::Kind::RowsCarried);
    EXPECT_EQ(rebuild.tablesWithLosses, QStringList{damaged});
    EXPECT_TRUE(await(db().select(QStringLiteral("PRAGMA foreign_key_check"))).isEmpty());

    // A ticket's and an invoice's line go with their order's line: lost with it, or set aside
    // for want of it.
    const QSet<qint64> orderLines = remaining("Order_line");
    const QSet<qint64> ticketLines = remaining("Ticket_line");
    QSet<qint64> invoiceLines = remaining("Invoice_line");
    const bool creditedLineKept = invoiceLines.remove(kDocuments * kLines + 1);
    EXPECT_EQ(remaining("Order").size(), kDocuments);
    EXPECT_EQ(remaining("Ticket").size(), kDocuments);
    EXPECT_EQ(remaining("Invoice").size(), kDocuments + 1);
    const bool ordersLost = damaged == QLatin1String("Order_line");
    // The credit note credits the first line of the first order, which the page never takes.
    ASSERT_TRUE(creditedLineKept);
    EXPECT_EQ(rebuild.rowsSetAside,
              ordersLost ? 2 * kDocuments * kLines - ticketLines.size() - invoiceLines.size()
                         : qint64(0));

    // Table by table as the schema creates them: those left without lines, then those left
    // with some.
    QStringList without;
    QStringList some;
    QStringList tables;
    for (const SqlRow& row : await(db().select(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                            "('Order_line', 'Ticket_line', 'Invoice_line') ORDER BY rowid"))))
        tables << row.at(0).toString();
    ASSERT_EQ(tables.size(), 3);
    int cut = 0;
    for (const QString& table : tables) {
        const bool orders = table == QLatin1String("Order_line");
        if (orders && !ordersLost) continue;
        const QString parent = table.chopped(5);
        const QSet<qint64>& kept = orders                                  ? orderLines
                                   : table == QLatin1String("Ticket_line") ? ticketLines
                                                                           : invoiceLines;
        for (qint64 document = 1; document <= kDocuments; ++document) {
            int gone = 0;
            for (int l = 1; l <= kLines; ++l)
                gone += kept.contains((document - 1) * kLines + l) ? 0 : 1;
            const QString name = QStringLiteral("%1 %2-%3")
                                     .arg(parent)
                                     .arg(parent.front())
                                     .arg(document, 5, 10, QLatin1Char('0'));
            if (gone == kLines) without << name;
            if (gone > 0 && gone < kLines) some << name;
            if (gone == kLines / 2) ++cut;
        }
    }
    EXPECT_GE(cut, 1) << "no document was cut in half";
    ASSERT_FALSE(some.isEmpty());
    EXPECT_EQ(rebuild.incomplete, without + some);

    const QStringList incomplete = without + some;
    QStringList named = incomplete.mid(0, DatabaseRebuild::kNamedInNotice);
    if (incomplete.size() > DatabaseRebuild::kNamedInNotice)
        named.append(
            QStringLiteral("(+%1)").arg(incomplete.size() - DatabaseRebuild::kNamedInNotice));
    EXPECT_EQ(notice(),
              text("database.repaired_incomplete", rebuild.copyPath,
                   {{QStringLiteral("kept"), QString::number(rebuild.rowsKept)},
                    {QStringLiteral("tables"), damaged},
                    {QStringLiteral("aside"), QString::number(rebuild.rowsSetAside)},
                    {QStringLiteral("documents"), named.join(QStringLiteral(", "))},
                    {QStringLiteral("report"), QDir::toNativeSeparators(rebuild.reportPath)}}));

    // The report names each under its own heading.
    const QString report = readAll(rebuild.reportPath);
    const qsizetype noLines = report.indexOf(QStringLiteral("Documents left without their lines:"));
    const qsizetype someLines =
        report.indexOf(QStringLiteral("Documents left with only some of their lines:"));
    const qsizetype entries = report.indexOf(QStringLiteral("Journal entries left unbalanced:"));
    ASSERT_TRUE(noLines >= 0 && someLines > noLines && entries > someLines) << report.toStdString();
    for (const QString& name : without) {
        const qsizetype at = report.indexOf(QStringLiteral("  ") + name + QLatin1Char('\n'));
        EXPECT_TRUE(at > noLines && at < someLines) << name.toStdString();
    }
    for (const QString& name : some) {
        const qsizetype at = report.indexOf(QStringLiteral("  ") + name + QLatin1Char('\n'));
        EXPECT_TRUE(at > someLines && at < entries) << name.toStdString();
    }
    expectWritesWork();
}

INSTANTIATE_TEST_SUITE_P(Lines, PartlyKeptTest,
                         ::testing::Values("Order_line", "Ticket_line", "Invoice_line"));

}  // namespace
}  // namespace kordavel::test
