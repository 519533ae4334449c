/*
 * Translates cash and integration rows between SQLite and the back end's JSON, driven by one
 * descriptor per table instead of a class per table. On the way out a row is walked column by
 * column into an ordered JSON object; on the way in a JSON record is checked against the table's
 * schema and written as one upsert keyed on the natural key. Both directions skip the same
 * device-local columns and carry the server id separately. The descriptors are turned into
 * type-erased configs whose slots call back into these two conversions.
 */
#include "core/services/sync_service/tables/cash_sync_tables.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/cash_audit_logs.g.h"
#include "core/services/database/db_definition/tables/cash_closings.g.h"
#include "core/services/database/db_definition/tables/cash_counts.g.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_settings.g.h"
#include "core/services/database/db_definition/tables/cash_transfers.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"
#include "core/services/database/db_definition/tables/integrations.g.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "core/services/sync_service/tables/wire_table.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace kordavel {

namespace {

// Local links and markers: they never travel, in either direction.
bool cashColumnStaysHere(const QString& name) {
    // Remote_ID is listed although it does travel: push and pull each handle it outside their
    // column loops, so the loops must not treat it as an ordinary column. The match is
    // case-sensitive.
    static const QSet<QString> local = {"ID", "Remote_ID", "source_local_id", "account_move_id",
                                        "from_sync"};
    return local.contains(name);
}

// Makes a name safe to splice into SQL as an identifier, since identifiers cannot be bound as
// arguments. Inner quotes are doubled, so a"b becomes "a""b".
QString quotedCashName(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Picks the JSON type from the type the stored value has at run time, not from the schema. Null
// and invalid values both become JSON null, byte arrays are read as UTF-8, and whatever has no
// case of its own goes out as text.
OrderedJson cashWireValue(const SqlValue& value) {
    if (value.isNull() || !value.isValid()) return OrderedJson();
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return OrderedJson(value.toLongLong());
        case QMetaType::Double:
            return OrderedJson(value.toDouble());
        case QMetaType::QByteArray:
            return OrderedJson(QString::fromUtf8(value.toByteArray()));
        default:
            return OrderedJson(value.toString());
    }
}

// The integer a JSON number holds exactly; none for a fraction.
std::optional<qint64> cashWholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // 3.0 passes as 3, while 3.5 is refused because truncating changes it. The limit is 2^53,
    // beyond which a double can no longer tell neighbouring integers apart.
    if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0) return std::nullopt;
    return value.toInteger();
}

// Gives each table type a plain function whose address fits the descriptor's schema field, so pull
// can look up columns without a database object.
template <typename Table>
const TableInfo& cashSchema() {
    return syncSchemaOf<Table>();
}

}  // namespace

// Builds the wire record in the row's own column order. The id is written first, and only when the
// row has a Remote_ID; a row without one is sent with no id.
OrderedJson CashSyncTable::push(const SqlRow& row) const {
    OrderedJson record = OrderedJson::object();
    const SqlValue remoteId = row.value(QStringLiteral("Remote_ID"));
    if (!remoteId.isNull() && remoteId.isValid())
        sync_wire::putId(record, std::optional<QString>(remoteId.toString()));
    const QStringList& labels = row.labels();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString& name = labels.at(i);
        if (cashColumnStaysHere(name)) continue;
        const SqlValue& value = row.at(i);
        if (boolColumns.contains(name)) {
            // Only 1 or the text "true" counts as true. Null, 0 and any other number go out as
            // false, so a boolean column is never sent as null.
            record.insert(name, !value.isNull() && value.isValid() &&
                                    (value.toLongLong() == 1 || value.toString() == "true"));
        } else if (encryptedColumns.contains(name)) {
            // A key this machine cannot read is left out rather than sent undecrypted.
            if (value.isNull() || !value.isValid()) {
                // A stored null is sent as an explicit null, which keeps it distinct from a value
                // that could not be decrypted, whose key is absent from the record.
                record.insert(name, OrderedJson());
            } else if (const std::optional<QString> plain =
                           ColumnCipher::decrypt(value.toString())) {
                record.insert(name, *plain);
            }
        } else {
            record.insert(name, cashWireValue(value));
        }
    }
    return record;
}

// Validates the whole record before any SQL runs, then inserts it or updates the row with the same
// natural key. The code after each record.fail relies on that call not returning: the integer
// case, for one, dereferences its optional with no further check.
void CashSyncTable::pull(SqlSession& s, const QJsonObject& json) const {
    const PulledRecord record(syncKey, json);
    const QString remoteId = record.remoteId();
    const TableInfo& columns = schema();

    QStringList keys;
    SqlArgs values;
    QSet<QString> defaulted;
    QSet<QString> times;
    // keys and values run in parallel: the value at index i is bound to the i-th placeholder.
    // Putting a key again replaces its value in place, so a column is listed once and the two
    // lists stay the same length.
    const auto put = [&](const QString& key, SqlValue value) {
        const qsizetype at = keys.indexOf(key);
        if (at >= 0) {
            values[at] = std::move(value);
        } else {
            keys.append(key);
            values.append(std::move(value));
        }
    };

    // Only the table's own columns, matched exactly: the server's keys never reach the SQL.
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const ColumnInfo* column = columns.columnByName(it.key());
        if (!column || cashColumnStaysHere(column->name)) continue;
        const QString& name = column->name;
        const QJsonValue value = it.value();
        if (value.isNull() || value.isUndefined()) {
            // A required time that arrives as null gets the current time so that the insert can
            // succeed. The column is remembered as defaulted and left out of the update, so a row
            // already here keeps its own time.
            if (column->type == SqlType::DateTime && !column->nullable) {
                put(name, sql::dateTimeText(QDateTime::currentDateTime()));
                defaulted.insert(name);
            } else {
                put(name, SqlValue());
            }
            continue;
        }
        if (boolColumns.contains(name) || column->type == SqlType::Bool) {
            // Accepts true, false, 0 and 1, stored as the integers 0 or 1. A 2, a 0.5 or the text
            // "true" fails the record.
            const std::optional<qint64> number = cashWholeNumber(value);
            if (value.isBool())
                put(name, qint64(value.toBool() ? 1 : 0));
            else if (number && (*number == 0 || *number == 1))
                put(name, *number);
            else
                record.fail(name, QStringLiteral("is not a boolean"));
            continue;
        }
        if (encryptedColumns.contains(name)) {
            if (!value.isString()) record.fail(name, QStringLiteral("is not a text"));
            // Encrypted again before it is stored, the counterpart of the decryption in push, so
            // the plain text is not what lands in the column.
            put(name, ColumnCipher::encrypt(value.toString()));
            continue;
        }
        switch (column->type) {
            case SqlType::Integer: {
                const std::optional<qint64> number = cashWholeNumber(value);
                if (!number) record.fail(name, QStringLiteral("is not an integer"));
                put(name, *number);
                break;
            }
            case SqlType::Real:
                if (!value.isDouble()) record.fail(name, QStringLiteral("is not a number"));
                put(name, value.toDouble());
                break;
            case SqlType::DateTime: {
                if (!value.isString()) record.fail(name, QStringLiteral("is not a date-time text"));
                QString stored;
                try {
                    // Parsing and formatting again brings each accepted time into the one text
                    // form used for storage, whatever form the server sent.
                    stored = sql::dateTimeText(sql::parseDateTime(value.toString()));
                } catch (const std::exception&) {
                    record.fail(name, QStringLiteral("is not a date-time"));
                }
                put(name, stored);
                // Only times really parsed from the record are compared as instants in the update;
                // a null for a nullable time takes the plain assignment and clears the column.
                times.insert(name);
                break;
            }
            default:
                // Objects and arrays are kept as compact JSON text, so {"a": 1} is stored as
                // {"a":1}. A bare number or boolean in a text column fails the record.
                if (value.isString()) {
                    put(name, value.toString());
                } else if (value.isObject() || value.isArray()) {
                    const QJsonDocument document = value.isObject()
                                                       ? QJsonDocument(value.toObject())
                                                       : QJsonDocument(value.toArray());
                    put(name, QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
                } else {
                    record.fail(name, QStringLiteral("is not a text"));
                }
                break;
        }
    }
    // The upsert finds the existing row by this column. SQL treats nulls in a unique index as
    // distinct, so a null key would never conflict and could add a new row on each pull.
    if (!keys.contains(naturalKey) || values.at(keys.indexOf(naturalKey)).isNull())
        record.fail(naturalKey, QStringLiteral("is missing"));
    // Added after the loop, which skips this column. It is neither a natural key nor defaulted, so
    // the update always has at least one assignment, even for a record that carries nothing but
    // its key.
    put(QStringLiteral("Remote_ID"), remoteId);
    if (marksFromSync) put(QStringLiteral("from_sync"), qint64(1));

    QStringList names;
    QStringList marks;
    QStringList updates;
    for (const QString& key : keys) {
        names.append(quotedCashName(key));
        marks.append(QStringLiteral("?"));
        // The natural key is what matched, so it needs no update, and a defaulted time must not
        // overwrite the stored one. Both still take part in the insert.
        if (key == naturalKey || defaulted.contains(key)) continue;
        const QString column = quotedCashName(key);
        // A row written here in an older form of the same instant keeps its text: the frozen rows'
        // triggers compare it.
        if (times.contains(key))
            updates.append(column + QStringLiteral(" = CASE WHEN julianday(excluded.") + column +
                           QStringLiteral(") IS julianday(") + column + QStringLiteral(") THEN ") +
                           column + QStringLiteral(" ELSE excluded.") + column +
                           QStringLiteral(" END"));
        else
            updates.append(column + QStringLiteral(" = excluded.") + column);
    }
    // With the keys uuid and Remote_ID this gives INSERT INTO "cash_counts" ("uuid", "Remote_ID")
    // VALUES (?, ?) ON CONFLICT("uuid") DO UPDATE SET "Remote_ID" = excluded."Remote_ID". SQLite
    // accepts the conflict target only if a unique index or primary key covers that column.
    // Columns the server did not send are not named, so an existing row keeps them and a new row
    // gets their defaults.
    const QString sql = QStringLiteral("INSERT INTO ") + quotedCashName(sqlTable) +
                        QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                        QStringLiteral(") ON CONFLICT(") + quotedCashName(naturalKey) +
                        QStringLiteral(") DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    s.prepare(sql).bindArgs(values).run();
}

// Built once, on the first call, and shared afterwards. The natural key is uuid except for
// settings, keyed by setting_key, and integrations, keyed by provider. Names in boolColumns and
// encryptedColumns must match the column names exactly, or the column is handled as an ordinary
// value.
const QList<CashSyncTable>& cashSyncTables() {
    static const QList<CashSyncTable> tables = {
        {.syncKey = "cash_setting",
         .sqlTable = "cash_settings",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashSettings(); },
         .schema = &cashSchema<CashSettings>,
         .naturalKey = "setting_key"},
        {.syncKey = "cash_user",
         .sqlTable = "cash_users",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashUsers(); },
         .schema = &cashSchema<CashUsers>,
         .boolColumns = {"active"},
         .naturalKey = "uuid"},
        {.syncKey = "cash_register",
         .sqlTable = "cash_registers",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashRegisters(); },
         .schema = &cashSchema<CashRegisters>,
         .boolColumns = {"archived"},
         .naturalKey = "uuid"},
        {.syncKey = "cash_session",
         .sqlTable = "cash_sessions",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashSessions(); },
         .schema = &cashSchema<CashSessions>,
         .naturalKey = "uuid",
         .marksFromSync = true},
        {.syncKey = "cash_transfer",
         .sqlTable = "cash_transfers",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashTransfers(); },
         .schema = &cashSchema<CashTransfers>,
         .naturalKey = "uuid",
         .marksFromSync = true},
        {.syncKey = "cash_movement",
         .sqlTable = "cash_movements",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashMovements(); },
         .schema = &cashSchema<CashMovements>,
         .naturalKey = "uuid"},
        {.syncKey = "cash_count",
         .sqlTable = "cash_counts",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashCounts(); },
         .schema = &cashSchema<CashCounts>,
         .naturalKey = "uuid"},
        {.syncKey = "cash_closing",
         .sqlTable = "cash_closings",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashClosings(); },
         .schema = &cashSchema<CashClosings>,
         .naturalKey = "uuid"},
        {.syncKey = "cash_audit_log",
         .sqlTable = "cash_audit_logs",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.cashAuditLogs(); },
         .schema = &cashSchema<CashAuditLogs>,
         .naturalKey = "uuid"},
        {.syncKey = "integration",
         .sqlTable = "integrations",
         .table = [](AppDatabase& db) -> const TableInfo& { return db.integrations(); },
         .schema = &cashSchema<Integrations>,
         .boolColumns = {"enabled"},
         .naturalKey = "provider",
         .encryptedColumns = {"api_key"}},
    };
    return tables;
}

// Starts from the generic raw-row slots and replaces the three that depend on the descriptor. The
// lambdas capture copies, so the config stays valid after the descriptor passed in is gone.
SyncTableConfig cashSyncConfig(const CashSyncTable& descriptor) {
    SyncTableConfigOf<SqlRow> typed =
        rawRowSyncSlots(descriptor.syncKey, descriptor.sqlTable, descriptor.table);
    const QString sqlTable = descriptor.sqlTable;
    // pull binds Remote_ID as text, and compared as text "9" sorts above "10", so the greatest id
    // has to be found by numeric value.
    typed.maxRemoteId = [sqlTable](SqlSession& s) {
        return sync_rows::maxRemoteIdCast(s, sqlTable);
    };
    typed.applyPulled = [descriptor](SqlSession& s, const QJsonObject& record) {
        descriptor.pull(s, record);
    };
    // The slot may return no record, but push always builds one, so no cash row is held back here.
    typed.toWire = [descriptor](SqlSession&, const SqlRow& row) -> std::optional<OrderedJson> {
        return descriptor.push(row);
    };
    return eraseRowType(std::move(typed));
}

}  // namespace kordavel
