// What a program killed in the middle of its work leaves in its file: every transaction it had
// committed, whole, and nothing of the one it was writing. A child process (this program again,
// running only the writer below) writes batches of rows, one transaction each, and says on its
// standard output which batch it has committed; it is killed with SIGKILL while it writes, and
// the file is opened again as the application opens it.
#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"
#include "tests/support/async.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace kordavel {
namespace {

constexpr int kRowsPerBatch = 40;
const char* const kFileVariable = "KORDAVEL_DURABILITY_FILE";
const char* const kModeVariable = "KORDAVEL_DURABILITY_JOURNAL";

std::unique_ptr<AppDatabase> openFile(const QString& path) {
    return std::make_unique<AppDatabase>(std::make_unique<LazyConnection>([path] { return path; }));
}

// The child's work, run only when the parent starts this program for it.
TEST(JournalDurability, WriterForTheKillTest) {
    const QString path = qEnvironmentVariable(kFileVariable);
    if (path.isEmpty()) GTEST_SKIP() << "the writer the kill test starts in a process of its own";
    StatementLog::setEnabled(false);
    std::unique_ptr<AppDatabase> db = openFile(path);
    test::await(db->execute("SELECT 1"));
    const QString mode = qEnvironmentVariable(kModeVariable);
    if (!mode.isEmpty()) test::await(db->select("PRAGMA journal_mode = " + mode));
    const QString inForce =
        test::await(db->select("PRAGMA journal_mode")).value(0).at(0).toString();
    std::printf("journal %s\n", qPrintable(inForce));
    const QString padding(300, QLatin1Char('x'));
    for (int batch = 1; batch <= 100000; ++batch) {
        test::await(db->unitOfWork([batch, &padding](SqlSession& s) {
            SqlStatement insert = s.prepare(QStringLiteral(
                "INSERT INTO \"Address\" (\"Address1\", \"City\", \"State\") VALUES (?, ?, ?)"));
            for (int i = 0; i < kRowsPerBatch; ++i)
                insert.bind(QStringLiteral("batch %1").arg(batch), QString::number(batch), padding)
                    .run();
        }));
        std::printf("committed %d\n", batch);
        std::fflush(stdout);
    }
}

// The rows of each batch found in the file, by batch.
QMap<int, int> batchesIn(AppDatabase& db) {
    QMap<int, int> rows;
    for (const SqlRow& row : test::await(db.select(
             "SELECT CAST(\"City\" AS INTEGER), count(*) FROM \"Address\" WHERE \"Address1\" LIKE "
             "'batch %' GROUP BY 1")))
        rows.insert(int(row.at(0).toLongLong()), int(row.at(1).toLongLong()));
    return rows;
}

TEST(JournalDurability, AProgramKilledMidWorkLosesNoCommittedTransactionAndLeavesNoneHalfWritten) {
    struct Case {
        const char* name;
        const char* mode;     // the journal the writer uses; empty: the application's own
        const char* written;  // the journal mode the writer reports
    };
    const Case cases[] = {
        {"the application's journal", "", "wal"},
        {"the rollback journal", "delete", "delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("kordavel.sqlite");
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kFileVariable, path);
        environment.insert(kModeVariable, c.mode);
        writer.setProcessEnvironment(environment);
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.setArguments({"--gtest_filter=JournalDurability.WriterForTheKillTest"});
        writer.start();
        ASSERT_TRUE(writer.waitForStarted(10000));
        // Killed once it has committed a few dozen batches, while it writes the next ones.
        int committed = 0;
        QByteArray output;
        while (committed < 30 && writer.waitForReadyRead(30000)) {
            output += writer.readAllStandardOutput();
            committed = int(output.count("committed "));
        }
        ASSERT_GE(committed, 30) << output.toStdString();
        EXPECT_TRUE(output.contains(QByteArray("journal ") + c.written + '\n'))
            << output.toStdString();
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);
        output += writer.readAllStandardOutput();
        // The last batch it said it committed (a line cut by the kill does not count).
        int lastSaid = 0;
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("committed ") && output.contains(line + '\n'))
                lastSaid = std::max(lastSaid, line.mid(10).toInt());
        ASSERT_GE(lastSaid, 30);

        std::unique_ptr<AppDatabase> db = openFile(path);
        EXPECT_EQ(test::await(db->select("PRAGMA integrity_check")).value(0).at(0).toString(),
                  "ok");
        const QMap<int, int> found = batchesIn(*db);
        for (int batch = 1; batch <= lastSaid; ++batch)
            EXPECT_EQ(found.value(batch), kRowsPerBatch) << "batch " << batch;
        // Committed but not said yet, whole; the one being written, absent.
        for (auto it = found.constBegin(); it != found.constEnd(); ++it)
            EXPECT_EQ(it.value(), kRowsPerBatch) << "batch " << it.key();
        EXPECT_LE(found.size(), lastSaid + 1);
        EXPECT_TRUE(db->rebuilds().isEmpty());
        test::await(db->close());
    }
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file found damaged at opening while its write-ahead log still holds committed pages (the
// program that wrote them ended before they reached the file): its copy keeps the log beside it,
// and the new file is whole on disk, not only in a log.
TEST(JournalDurability, ADamagedFilesCopyKeepsItsLogAndTheNewFileIsWhole) {
    QTemporaryDir folder;
    const QString path = folder.filePath("kordavel.sqlite");
    {
        std::unique_ptr<AppDatabase> db = openFile(path);
        test::await(db->execute("INSERT INTO \"Address\" (\"Address1\") VALUES ('in the file')"));
        test::await(db->close());
    }
    QByteArray file;
    QByteArray log;
    {
        test::RawFile raw(path);
        raw.exec("PRAGMA wal_autocheckpoint = 0");
        raw.exec("INSERT INTO \"Address\" (\"Address1\") VALUES ('in the log')");
        file = contentOf(path);
        log = contentOf(path + "-wal");
    }
    ASSERT_GT(log.size(), 0);
    // The pages of the schema after the first one, damaged in the file.
    file.replace(4096, 9 * 4096, QByteArray(9 * 4096, '\xff'));
    write(path, file);
    write(path + "-wal", log);
    QFile::remove(path + "-shm");

    std::unique_ptr<AppDatabase> db = openFile(path);
    test::await(db->execute("SELECT 1"));
    ASSERT_EQ(db->rebuilds().size(), 1);
    const QString copy = db->rebuilds().first().copyPath;
    EXPECT_EQ(contentOf(copy), file);
    EXPECT_EQ(contentOf(copy + "-wal"), log);
    // Rebuilt in the file itself: its schema and seeds are there without any log.
    EXPECT_GT(QFileInfo(path).size(), 64 * 1024);
    EXPECT_EQ(test::await(db->select("PRAGMA journal_mode")).value(0).at(0).toString(), "wal");
    test::await(db->execute("INSERT INTO \"Address\" (\"Address1\") VALUES ('after')"));
    // Another connection sees the new file as it is, log included.
    {
        test::RawFile raw(path);
        EXPECT_EQ(raw.column("SELECT \"Address1\" FROM \"Address\""), QStringList{"after"});
        EXPECT_EQ(raw.column("PRAGMA integrity_check"), QStringList{"ok"});
    }
    test::await(db->close());
    std::unique_ptr<AppDatabase> again = openFile(path);
    EXPECT_EQ(test::await(again->select("SELECT count(*) FROM \"Address\"")).value(0).at(0).toInt(),
              1);
    EXPECT_TRUE(again->rebuilds().isEmpty());
    test::await(again->close());
}

}  // namespace
}  // namespace kordavel
