#pragma once

#include "core/services/database/platform/platform_app.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/database_log_capture.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>

namespace kordavel::test {

// Plain SQLite on the application's database file, for building fixture files and looking
// at them behind the application's back.
class RawFile {
  public:
    RawFile() {
        const QByteArray path = PlatformInterface::databasePath().toUtf8();
        if (sqlite3_open(path.constData(), &_db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.constData();
    }
    explicit RawFile(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &_db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open";
    }
    ~RawFile() { sqlite3_close(_db); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    void exec(const QString& sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // The first column of every row, as text ("NULL" for NULL).
    QStringList column(const QString& sql) {
        QStringList values;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(_db, sql.toUtf8().constData(), -1, &statement, nullptr),
                  SQLITE_OK)
            << sql.toStdString() << ": " << sqlite3_errmsg(_db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            values.append(text ? QString::fromUtf8(reinterpret_cast<const char*>(text))
                               : QStringLiteral("NULL"));
        }
        sqlite3_finalize(statement);
        return values;
    }
    QString value(const QString& sql) { return column(sql).value(0); }

  private:
    sqlite3* _db = nullptr;
};

// The messages of the schema's development log while it lives.
using SchemaLogCapture = DatabaseLogCapture;

}  // namespace kordavel::test
