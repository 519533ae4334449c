// A file damaged inside a data or an index page while in use: the opening does not notice it,
// a statement or the start's check does, and the repair keeps a copy, rebuilds the indexes or
// carries every row that can still be read into a new file, and tells the user what was kept.
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"

#include <QDir>
#include <QFile>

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

}  // namespace
}  // namespace kordavel::test
