#include "core/services/database/db_definition/file_salvage.h"

#include "core/services/database/db_definition/account_balance_schema.h"

#include "core/services/database/connection/sql_session.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/tables/table_support.h"

#include <QSet>

#include <sqlite3.h>

#include <limits>
#include <optional>

namespace kordavel {

namespace {

constexpr qint64 kFirstRowid = std::numeric_limits<qint64>::min();
constexpr qint64 kLastRowid = std::numeric_limits<qint64>::max();

QString quotedName(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The damaged copy, read on a connection of its own: a read that runs into a damaged page ends
// only that read, while a transaction that had read it could no longer commit.
class Source {
  public:
    explicit Source(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(_db));
            sqlite3_close_v2(_db);
            _db = nullptr;
            throw SqliteException(SQLITE_CANTOPEN, message);
        }
    }
    ~Source() {
        for (sqlite3_stmt* statement : _statements) sqlite3_finalize(statement);
        sqlite3_close_v2(_db);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    sqlite3_stmt* prepare(const QString& sql) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(_db, text.constData(), int(text.size()), &statement, nullptr) !=
            SQLITE_OK)
            fail();
        _statements.append(statement);
        return statement;
    }
    // One step: true on a row; throws SqliteException when the read fails.
    bool step(sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail();
    }
    [[noreturn]] void fail() const {
        throw SqliteException(sqlite3_extended_errcode(_db),
                              QString::fromUtf8(sqlite3_errmsg(_db)));
    }

  private:
    sqlite3* _db = nullptr;
    QList<sqlite3_stmt*> _statements;
};

SqlValue valueOf(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return SqlValue(qint64(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return SqlValue(sqlite3_column_double(statement, column));
        case SQLITE_TEXT:
            return SqlValue(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                sqlite3_column_bytes(statement, column)));
        case SQLITE_BLOB:
            return SqlValue(
                QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                           sqlite3_column_bytes(statement, column)));
        default:
            return SqlValue();
    }
}

// Where a seek for the first row at or after a rowid lands.
struct Seek {
    enum class Kind { Damaged, End, Row } kind = Kind::End;
    qint64 rowid = 0;
};

Seek seek(Source& source, sqlite3_stmt* probe, qint64 from) {
    sqlite3_reset(probe);
    sqlite3_bind_int64(probe, 1, from);
    try {
        if (!source.step(probe)) return {Seek::Kind::End, 0};
        return {Seek::Kind::Row, sqlite3_column_int64(probe, 0)};
    } catch (const SqliteException& error) {
        if (!error.reportsDamage()) throw;
        return {Seek::Kind::Damaged, 0};
    }
}

// The first row that can be read after `failed`, a position whose read ran into damage: seeks
// further and further ahead until one gets past the damaged pages, then narrows back down to the
// first position past them, so that the rows just beyond the damage are not skipped.
std::optional<qint64> firstReadableAfter(Source& source, sqlite3_stmt* probe, qint64 failed) {
    qint64 gap = 1;
    qint64 passed = 0;
    Seek landed;
    for (;;) {
        if (failed == kLastRowid) return std::nullopt;
        passed = gap > kLastRowid - failed ? kLastRowid : failed + gap;
        landed = seek(source, probe, passed);
        if (landed.kind != Seek::Kind::Damaged) break;
        failed = passed;
        if (gap < (kLastRowid >> 1)) gap *= 2;
    }
    while (passed - failed > 1) {
        const qint64 middle = failed + (passed - failed) / 2;
        const Seek at = seek(source, probe, middle);
        if (at.kind == Seek::Kind::Damaged) {
            failed = middle;
        } else {
            passed = middle;
            landed = at;
        }
    }
    if (landed.kind == Seek::Kind::End) return std::nullopt;
    return landed.rowid;
}

// The columns of the copy's table that the schema's table also has, in the schema's order; none
// when the copy has no such table. Throws SqliteException when the copy's schema cannot be read.
QStringList sharedColumns(Source& source, const TableInfo& table) {
    sqlite3_stmt* info = source.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    const QByteArray name = table.actualTableName().toUtf8();
    sqlite3_bind_text(info, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QSet<QString> stored;
    while (source.step(info))
        stored.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)))
                          .toLower());
    QStringList columns;
    for (const ColumnInfo& column : table.columns())
        if (stored.contains(column.name.toLower())) columns.append(column.name);
    return columns;
}

SalvagedTable carryTable(SqlSession& session, Source& source, const TableInfo& table) {
    SalvagedTable carried{.table = table.actualTableName()};
    QStringList columns;
    try {
        columns = sharedColumns(source, table);
    } catch (const SqliteException& error) {
        if (!error.reportsDamage()) throw;
        carried.complete = false;
        return carried;
    }
    if (columns.isEmpty()) return carried;
    QStringList names;
    QStringList marks;
    for (const QString& column : columns) {
        names.append(quotedName(column));
        marks.append(QStringLiteral("?"));
    }
    const QString from = quotedName(table.actualTableName());
    sqlite3_stmt* read = source.prepare(
        QStringLiteral("SELECT rowid, ") + names.join(QStringLiteral(", ")) +
        QStringLiteral(" FROM ") + from + QStringLiteral(" WHERE rowid >= ? ORDER BY rowid"));
    sqlite3_stmt* probe =
        source.prepare(QStringLiteral("SELECT rowid FROM ") + from +
                       QStringLiteral(" WHERE rowid >= ? ORDER BY rowid LIMIT 1"));
    // A row the new table refuses (a constraint the damage broke) is left out, counted as lost.
    SqlStatement write =
        session.prepare(QStringLiteral("INSERT OR IGNORE INTO ") + from + QStringLiteral(" (") +
                        names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                        marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    SqlArgs values;
    values.resize(columns.size());
    qint64 start = kFirstRowid;
    for (;;) {
        qint64 last = start;
        bool readAny = false;
        sqlite3_reset(read);
        sqlite3_bind_int64(read, 1, start);
        try {
            while (source.step(read)) {
                last = sqlite3_column_int64(read, 0);
                readAny = true;
                for (int c = 0; c < columns.size(); ++c) values[c] = valueOf(read, c + 1);
                if (write.bindArgs(values).run() > 0)
                    ++carried.kept;
                else
                    carried.complete = false;
            }
            return carried;  // the whole rest of the table was read
        } catch (const SqliteException& error) {
            if (!error.reportsDamage()) throw;
            carried.complete = false;
        }
        // The read stopped on a damaged page after `last`, or at `start` itself; the next row
        // that can be read lies beyond, so every round moves on.
        const std::optional<qint64> next =
            firstReadableAfter(source, probe, readAny ? last : start);
        if (!next) return carried;
        start = *next;
    }
}

// The counters of AUTOINCREMENT tables go on from the damaged file's, so that no id of a lost
// row is handed out again.
void carrySequences(SqlSession& session, Source& source) {
    try {
        sqlite3_stmt* read =
            source.prepare(QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        while (source.step(read)) {
            const SqlArgs args{valueOf(read, 1), valueOf(read, 0)};
            if (session
                    .prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE "
                                            "name = ?"))
                    .bindArgs(args)
                    .run() == 0)
                session
                    .prepare(
                        QStringLiteral("INSERT INTO sqlite_sequence (seq, name) VALUES (?, ?)"))
                    .bindArgs(args)
                    .run();
        }
    } catch (const SqliteException&) {
        // A file without such counters, or with them unreadable: the ids go on from the rows.
    }
}

}  // namespace

qint64 Salvage::rowsKept() const {
    qint64 rows = 0;
    for (const SalvagedTable& table : tables) rows += table.kept;
    return rows;
}

QStringList Salvage::tablesWithLosses() const {
    QStringList names;
    for (const SalvagedTable& table : tables)
        if (!table.complete) names.append(table.table);
    return names;
}

Salvage salvageInto(SqlSession& session, const QString& copyPath,
                    const QList<SchemaEntity>& entities, int schemaVersion) {
    Salvage salvage;
    for (const SchemaEntity& entity : entities)
        if (entity.kind == SchemaEntityKind::Table)
            session.execute(entity.table->createTableStatement());
    // A copy whose schema cannot be read gives nothing: the failure ends the salvage, and the
    // file is built anew as for a first start.
    Source source(copyPath);
    source.step(source.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master")));
    for (const SchemaEntity& entity : entities)
        if (entity.kind == SchemaEntityKind::Table)
            salvage.tables.append(carryTable(session, source, *entity.table));
    carrySequences(session, source);
    for (const SchemaEntity& entity : entities) {
        // The root of the product categories, which every category path starts from.
        if (entity.kind == SchemaEntityKind::Table &&
            entity.name == QLatin1String("ProductCategory"))
            session.execute(QStringLiteral(
                "INSERT OR IGNORE INTO \"ProductCategory\" (\"ID\", \"Name\", \"Path\", "
                "\"parent_ID\") VALUES (1, 'Tous les produits', '', NULL)"));
    }
    // The journal's totals follow the lines that could be carried, not the totals that could.
    const auto hasTable = [&entities](QLatin1String name) {
        return std::any_of(entities.begin(), entities.end(), [name](const SchemaEntity& e) {
            return e.kind == SchemaEntityKind::Table && e.name == name;
        });
    };
    if (hasTable(QLatin1String("AccountBalance")) && hasTable(QLatin1String("AccountMoveLine")) &&
        hasTable(QLatin1String("AccountMove")))
        for (const QString& statement : account_balance_schema::refillStatements())
            session.execute(statement);
    if (hasTable(QLatin1String("InvoiceStateCount")) && hasTable(QLatin1String("Invoice")))
        for (const QString& statement : invoice_count_schema::refillStatements())
            session.execute(statement);
    for (const SchemaEntity& entity : entities)
        if (entity.kind != SchemaEntityKind::Table) session.execute(entity.createStatement);
    session.execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    return salvage;
}

}  // namespace kordavel
