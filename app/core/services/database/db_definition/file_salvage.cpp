#include "core/services/database/db_definition/file_salvage.h"

#include "core/services/database/db_definition/account_balance_schema.h"
#include "core/services/database/db_definition/text_search_schema.h"

#include "core/services/database/connection/sql_session.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/tables/table_support.h"

#include "core/errors/app_exception.h"
#include "core/models/decimal/decimal.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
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

QString valuesAsJson(const SqlRow& row) {
    QJsonObject object;
    for (qsizetype c = 0; c < row.size(); ++c) {
        const SqlValue& value = row.at(c);
        if (value.isNull())
            object.insert(row.labels().at(c), QJsonValue::Null);
        else if (value.typeId() == QMetaType::QByteArray)
            object.insert(row.labels().at(c), QString::fromLatin1(value.toByteArray().toBase64()));
        else if (value.typeId() == QMetaType::LongLong)
            object.insert(row.labels().at(c), value.toLongLong());
        else if (value.typeId() == QMetaType::Double)
            object.insert(row.labels().at(c), value.toDouble());
        else
            object.insert(row.labels().at(c), value.toString());
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Rows whose parent is gone leave the books; a row set aside may leave its own children without
// a parent, so the check runs again until it finds nothing.
void setAsideOrphans(SqlSession& session, Salvage& salvage) {
    for (int round = 0; round < 64; ++round) {
        const SqlRows orphans = session.select(QStringLiteral("PRAGMA foreign_key_check"));
        if (orphans.isEmpty()) return;
        QSet<QPair<QString, qint64>> seen;
        bool removed = false;
        for (const SqlRow& orphan : orphans) {
            if (orphan.at(1).isNull()) continue;  // a table without row ids cannot be reached so
            const QString table = orphan.at(0).toString();
            const qint64 rowid = orphan.at(1).toLongLong();
            if (seen.contains({table, rowid})) continue;  // one line for each missing parent
            seen.insert({table, rowid});
            const QString from = quotedName(table);
            const SqlRows rows = session.select(
                QStringLiteral("SELECT * FROM ") + from + QStringLiteral(" WHERE rowid = ?"),
                SqlArgs{rowid});
            salvage.setAside.append(
                {.table = table,
                 .rowid = rowid,
                 .parentTable = orphan.at(2).toString(),
                 .values = rows.isEmpty() ? QString() : valuesAsJson(rows.first())});
            session.execute(
                QStringLiteral("DELETE FROM ") + from + QStringLiteral(" WHERE rowid = ?"), rowid);
            removed = true;
        }
        if (!removed) return;
    }
    throw AppException(QStringLiteral("The rows without a parent could not all be set aside"));
}

QString normalised(QString name) {
    return name.remove(QLatin1Char('_')).toLower();
}

// How a document is named to the user: its reference, else its table and id.
QString referenceOf(const QString& table, const QString& referenceColumn, const SqlRow& row) {
    const QString reference =
        referenceColumn.isEmpty() ? QString() : row.value(referenceColumn).toString();
    if (!reference.isEmpty()) return table + QLatin1Char(' ') + reference;
    return table + QStringLiteral(" #") +
           QString::number(row.value(QStringLiteral("ID")).toLongLong());
}

bool hasColumn(const TableInfo& table, QLatin1String name) {
    for (const ColumnInfo& column : table.columns())
        if (column.name == name) return true;
    return false;
}

// The documents that kept some of their lines but not all: a stored total that is no longer its
// lines' total less the document's discount (never below 0), as an order and a quote keep it, and
// a ticket or an invoice (not a credit note, which credits what it chooses, nor a cancelled
// invoice), which hold one line per line of their order, against their order's total and line
// count. Those left without any line are in `without` already.
QStringList partlyKept(SqlSession& session, const TableInfo& parent, const TableInfo& lines,
                       const QString& link, const QString& parentKey,
                       const QString& referenceColumn, const QSet<qint64>& without) {
    const QString parentTable = quotedName(parent.actualTableName());
    const QString lineTable = quotedName(lines.actualTableName());
    const QString selectReference = referenceColumn.isEmpty()
                                        ? QString()
                                        : QStringLiteral(", p.") + quotedName(referenceColumn);
    const QLatin1String total("Total_amount");
    const bool invoice = parent.actualTableName() == QLatin1String("Invoice");
    const bool mirrors = (parent.actualTableName() == QLatin1String("Ticket") || invoice) &&
                         hasColumn(parent, QLatin1String("Order_ID")) &&
                         hasColumn(lines, QLatin1String("Order_line_ID"));
    QString mirrorsOrder = QStringLiteral(" WHERE 1");
    if (invoice && hasColumn(parent, QLatin1String("Kind")))
        mirrorsOrder += QStringLiteral(" AND p.\"Kind\" IS NOT 'creditNote'");
    if (invoice && hasColumn(parent, QLatin1String("Invoice_state")))
        mirrorsOrder += QStringLiteral(" AND p.\"Invoice_state\" IS NOT 'canceled'");
    // Where the document's stored total is: its own row, or the order it mirrors.
    QString totals;
    if (hasColumn(parent, total))
        totals = QStringLiteral(", p.\"Total_amount\" AS \"total\", ") +
                 (hasColumn(parent, QLatin1String("Discount")) ? QStringLiteral("p.\"Discount\"")
                                                               : QStringLiteral("NULL")) +
                 QStringLiteral(" AS \"discount\"") + selectReference + QStringLiteral(" FROM ") +
                 parentTable + QStringLiteral(" p");
    else if (mirrors)
        totals = QStringLiteral(
                     ", o.\"Total_amount\" AS \"total\", o.\"Discount\" AS "
                     "\"discount\"") +
                 selectReference + QStringLiteral(" FROM ") + parentTable +
                 QStringLiteral(" p JOIN \"Order\" o ON o.\"ID\" = p.\"Order_ID\"") + mirrorsOrder;
    QSet<qint64> listed = without;
    QList<std::pair<qint64, QString>> found;
    if (!totals.isEmpty() && hasColumn(lines, total)) {
        // Summed as decimals, not as SQLite's doubles.
        QHash<qint64, Decimal> sums;
        SqlStatement each = session.prepare(
            QStringLiteral("SELECT l.") + link + QStringLiteral(", l.\"Total_amount\" FROM ") +
            lineTable + QStringLiteral(" l WHERE l.") + link + QStringLiteral(" IS NOT NULL"));
        while (each.step())
            sums[each.int64(0)] += Decimal::tryParse(each.text(1)).value_or(Decimal());
        for (const SqlRow& row :
             session.select(QStringLiteral("SELECT p.\"ID\" AS \"ID\", p.") + parentKey +
                            QStringLiteral(" AS \"key\"") + totals)) {
            const qint64 id = row.value(QStringLiteral("ID")).toLongLong();
            const qint64 key = row.value(QStringLiteral("key")).toLongLong();
            if (!sums.contains(key) || listed.contains(id)) continue;
            const std::optional<Decimal> stored =
                Decimal::tryParse(row.value(QStringLiteral("total")).toString());
            if (!stored) continue;
            Decimal expected = sums.value(key) -
                               Decimal::tryParse(row.value(QStringLiteral("discount")).toString())
                                   .value_or(Decimal());
            if (expected.sign() < 0) expected = Decimal();
            if (expected == *stored) continue;
            listed.insert(id);
            found.append({id, referenceOf(parent.actualTableName(), referenceColumn, row)});
        }
    }
    if (mirrors)
        for (const SqlRow& row : session.select(
                 QStringLiteral("SELECT p.\"ID\" AS \"ID\"") + selectReference +
                 QStringLiteral(" FROM ") + parentTable + QStringLiteral(" p JOIN (SELECT ") +
                 link + QStringLiteral(" AS \"document\", count(*) AS \"n\" FROM ") + lineTable +
                 QStringLiteral(" GROUP BY ") + link +
                 QStringLiteral(") kept ON kept.\"document\" = p.") + parentKey +
                 QStringLiteral(" JOIN (SELECT \"Order_ID\", count(*) AS \"n\" FROM \"Order_line\" "
                                "GROUP BY \"Order_ID\") ordered ON ordered.\"Order_ID\" = "
                                "p.\"Order_ID\"") +
                 mirrorsOrder + QStringLiteral(" AND kept.\"n\" < ordered.\"n\""))) {
            const qint64 id = row.value(QStringLiteral("ID")).toLongLong();
            if (listed.contains(id)) continue;
            listed.insert(id);
            found.append({id, referenceOf(parent.actualTableName(), referenceColumn, row)});
        }
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto& [id, name] : found) names.append(name);
    return names;
}

// The documents and entries that lost lines: every table named as its parent's lines ("Ticket" and
// "Ticket_line", "AccountMove" and "AccountMoveLine") whose rows were lost or set aside.
void listIncomplete(SqlSession& session, Salvage& salvage, const QList<SchemaEntity>& entities) {
    QSet<QString> lostRows;
    for (const SalvagedTable& table : salvage.tables)
        if (!table.complete) lostRows.insert(table.table);
    for (const SetAsideRow& row : salvage.setAside) lostRows.insert(row.table);
    QHash<QString, const TableInfo*> byName;
    for (const SchemaEntity& entity : entities)
        if (entity.kind == SchemaEntityKind::Table)
            byName.insert(normalised(entity.table->actualTableName()), entity.table);
    for (const SchemaEntity& entity : entities) {
        if (entity.kind != SchemaEntityKind::Table) continue;
        const TableInfo& lines = *entity.table;
        if (!lostRows.contains(lines.actualTableName())) continue;
        for (const SqlRow& key :
             session.select(QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM "
                                           "pragma_foreign_key_list(?)"),
                            SqlArgs{lines.actualTableName()})) {
            const QString parentName = key.at(0).toString();
            if (normalised(parentName) + QStringLiteral("line") !=
                normalised(lines.actualTableName()))
                continue;
            const TableInfo* parent = byName.value(normalised(parentName));
            if (!parent) continue;
            QString referenceColumn;
            for (const ColumnInfo& column : parent->columns())
                if (column.name.endsWith(QLatin1String("_ref"), Qt::CaseInsensitive) ||
                    column.name.compare(QLatin1String("Reference"), Qt::CaseInsensitive) == 0)
                    referenceColumn = column.name;
            const QString parentTable = quotedName(parent->actualTableName());
            const QString lineTable = quotedName(lines.actualTableName());
            const QString link = quotedName(key.at(1).toString());
            const QString parentKey = quotedName(
                key.at(2).toString().isEmpty() ? QStringLiteral("ID") : key.at(2).toString());
            const QString selectReference =
                referenceColumn.isEmpty() ? QString()
                                          : QStringLiteral(", p.") + quotedName(referenceColumn);
            QSet<qint64> without;
            for (const SqlRow& row : session.select(
                     QStringLiteral("SELECT p.\"ID\" AS \"ID\"") + selectReference +
                     QStringLiteral(" FROM ") + parentTable +
                     // The lines' parents are gathered once (not every line table
                     // has an index on its parent, and a history has millions).
                     QStringLiteral(" p WHERE p.") + parentKey +
                     QStringLiteral(" NOT IN (SELECT l.") + link + QStringLiteral(" FROM ") +
                     lineTable + QStringLiteral(" l WHERE l.") + link +
                     QStringLiteral(" IS NOT NULL) ORDER BY p.\"ID\""))) {
                without.insert(row.value(QStringLiteral("ID")).toLongLong());
                salvage.documentsWithoutLines.append(
                    referenceOf(parent->actualTableName(), referenceColumn, row));
            }
            salvage.documentsMissingLines +=
                partlyKept(session, *parent, lines, link, parentKey, referenceColumn, without);
            bool balanced = false;
            for (const ColumnInfo& column : lines.columns())
                balanced = balanced || column.name == QLatin1String("Debit");
            if (!balanced) continue;
            // Summed as decimals, not as SQLite's doubles.
            SqlStatement sums =
                session.prepare(QStringLiteral("SELECT l.") + link +
                                QStringLiteral(", l.\"Debit\", l.\"Credit\" FROM ") + lineTable +
                                QStringLiteral(" l ORDER BY l.") + link);
            QList<qint64> unbalanced;
            std::optional<qint64> current;
            Decimal debit;
            Decimal credit;
            const auto close = [&] {
                if (current && debit != credit) unbalanced.append(*current);
            };
            while (sums.step()) {
                const qint64 entry = sums.int64(0);
                if (!current || *current != entry) {
                    close();
                    current = entry;
                    debit = Decimal();
                    credit = Decimal();
                }
                debit += Decimal::tryParse(sums.text(1)).value_or(Decimal());
                credit += Decimal::tryParse(sums.text(2)).value_or(Decimal());
            }
            close();
            for (const qint64 id : unbalanced)
                for (const SqlRow& row : session.select(
                         QStringLiteral("SELECT p.\"ID\" AS \"ID\"") + selectReference +
                             QStringLiteral(" FROM ") + parentTable +
                             QStringLiteral(" p WHERE p.") + parentKey + QStringLiteral(" = ?"),
                         SqlArgs{id}))
                    salvage.unbalancedEntries.append(
                        referenceOf(parent->actualTableName(), referenceColumn, row));
        }
    }
}

}  // namespace

QString Salvage::report(const QString& path, const QString& copyPath) const {
    QString text;
    const auto line = [&text](const QString& content) { text += content + QLatin1Char('\n'); };
    line(QStringLiteral("Repair of %1 on %2 (UTC).")
             .arg(path, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)));
    line(QStringLiteral("The damaged file is kept as %1.").arg(copyPath));
    line(QStringLiteral("Rows carried over: %1.").arg(rowsKept()));
    line(QString());
    line(QStringLiteral("Tables of which some rows could not be read:"));
    for (const QString& table : tablesWithLosses()) line(QStringLiteral("  ") + table);
    line(QString());
    line(
        QStringLiteral("Rows set aside, their parent row being lost (table, row id, missing "
                       "parent, values):"));
    for (const SetAsideRow& row : setAside)
        line(QStringLiteral("  %1\t%2\t%3\t%4")
                 .arg(row.table)
                 .arg(row.rowid)
                 .arg(row.parentTable, row.values));
    line(QString());
    line(QStringLiteral("Documents left without their lines:"));
    for (const QString& document : documentsWithoutLines) line(QStringLiteral("  ") + document);
    line(QString());
    line(QStringLiteral("Documents left with only some of their lines:"));
    for (const QString& document : documentsMissingLines) line(QStringLiteral("  ") + document);
    line(QString());
    line(QStringLiteral("Journal entries left unbalanced:"));
    for (const QString& entry : unbalancedEntries) line(QStringLiteral("  ") + entry);
    return text;
}

qint64 Salvage::rowsKept() const {
    qint64 rows = 0;
    for (const SalvagedTable& table : tables) rows += table.kept;
    return rows - setAside.size();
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
    // The indexes first: the foreign key check looks parents up through them.
    for (const SchemaEntity& entity : entities)
        if (entity.kind == SchemaEntityKind::Index) session.execute(entity.createStatement);
    setAsideOrphans(session, salvage);
    listIncomplete(session, salvage, entities);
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
    // The text indexes are made anew and filled from the carried rows, never read from the copy.
    for (const SchemaEntity& entity : entities) {
        if (entity.kind != SchemaEntityKind::TextIndex) continue;
        session.execute(entity.createStatement);
        for (const QString& statement : text_search_schema::refillStatements(entity.name))
            session.execute(statement);
    }
    for (const SchemaEntity& entity : entities)
        if (entity.kind == SchemaEntityKind::Trigger) session.execute(entity.createStatement);
    session.execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    return salvage;
}

}  // namespace kordavel
