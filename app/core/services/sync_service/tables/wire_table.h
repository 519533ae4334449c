#pragma once

#include "core/models/enums/enum_support.h"
#include "core/models/json/ordered_json.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/sync_service/tables/sync_table_config.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kordavel {

class AppDatabase;
class TableInfo;

// How a column crosses the wire. Stored forms are those of the generated rows: decimals and
// enumerations as text, flags as 0 or 1, date-times in the SQL text form, id lists
// comma-joined.
enum class WireKind {
    Text,
    Decimal,
    Integer,
    Real,
    Bool,
    DateTime,
    Enum,
    // The server id of the row of `parent` that the column names.
    Reference,
    // The server ids of the rows of `parent` that the column lists.
    ReferenceList,
    // Converted by the field's own `toWire` and `fromWire`.
    Custom,
};

// How a pushed reference treats a parent without a usable server id.
enum class WirePush {
    // Null when the parent has no server id yet, is gone or has no numeric one.
    Always,
    // The row waits while the parent is here without a server id; null when it is gone.
    Waits,
    // As Waits, but a parent that is gone leaves the key out.
    WaitsUnlessGone,
    // Sent only once the parent has a server id: null would unset it on the other side.
    WhenKnown,
    // Read from pulled records only.
    Never,
};

// What a pulled value becomes when it is null, absent or unreadable.
enum class WireRead {
    // Null and absent give the fallback (null without one); a value of the wrong kind or that
    // does not read fails the record, but an enumeration with a fallback takes it for a name
    // that names no value. A reference to a server id held by no row here keeps the link the
    // row has.
    Strict,
    // Null and absent fail the record. A reference to a parent not held here yet makes the
    // record wait for it.
    Required,
    // As Required for a reference, but a record naming no parent is not stored (logged).
    RequiredOrSkipped,
    // As RequiredOrSkipped, but a record naming no parent is not stored whatever its other keys
    // hold: it is passed over before any of them is read.
    RequiredOrSkippedFirst,
    // A value that does not read gives the fallback, as null and absent do: a decimal that is
    // no decimal, an enumeration name that names no value, anything but a boolean for a flag.
    Lenient,
    // The row keeps its value when the record has none: null, absent or unreadable (a
    // reference: also one held here by no row; a list: also an empty one for a known row).
    Keeps,
    // An absent key keeps the row's value; null and the rest read as Strict.
    AbsentKeeps,
};

// One key of a record and the column it comes from and goes to.
struct WireField {
    QString key;
    // The local column (SQL name); empty for a Custom field that only a hook reads.
    QString column;
    WireKind kind = WireKind::Text;
    // Reference, ReferenceList: the SQL table referred to.
    QString parent{};
    WirePush push = WirePush::Always;
    WireRead read = WireRead::Strict;
    // Stored for a null or absent value (and under Lenient for an unreadable one).
    SqlValue fallback{};
    // DateTime: sent in UTC, and a zone-less or empty text pulled is read as UTC or null; the
    // back end keeps those times in UTC.
    bool utc = false;
    // DateTime: sent as the local wall-clock time, without a zone designator, whatever the
    // stored form.
    bool localTime = false;
    // DateTime: the time of the pull for a missing value.
    bool nowWhenMissing = false;
    // Text: the empty text goes out as null.
    bool emptyIsNull = false;
    // A null goes out as the fallback.
    bool pushFallback = false;
    // Enum: the stored name of a pulled name; none when it names no value.
    std::function<std::optional<QString>(const QString&)> enumName{};
    // Custom, or any kind sent otherwise than it is stored: the value sent, none to leave the
    // key out; setting `waits` holds the row back.
    std::function<std::optional<OrderedJson>(SqlSession&, const SqlRow&, bool& waits)> toWire{};
    // Custom, or any kind read otherwise: the value stored, none to leave the column as it is.
    std::function<std::optional<SqlValue>(SqlSession&, const PulledRecord&)> fromWire{};
};

// The stored name of a pulled enumeration name: that of the value it names.
template <typename E>
std::function<std::optional<QString>(const QString&)> wireEnumNames() {
    return [](const QString& name) -> std::optional<QString> {
        if (std::optional<E> value = enumFromName<E>(name)) return kordavel::enumName(*value);
        return std::nullopt;
    };
}

// The usual fields, briefly.
namespace wire_field {

inline WireField text(const QString& key, const QString& column, WireRead read = WireRead::Strict,
                      SqlValue fallback = {}) {
    return {.key = key, .column = column, .read = read, .fallback = std::move(fallback)};
}
inline WireField decimal(const QString& key, const QString& column,
                         WireRead read = WireRead::Strict, SqlValue fallback = {}) {
    return {.key = key,
            .column = column,
            .kind = WireKind::Decimal,
            .read = read,
            .fallback = std::move(fallback)};
}
// For a NOT NULL decimal: null and absent store 0.
inline WireField decimalOrZero(const QString& key, const QString& column) {
    return decimal(key, column, WireRead::Strict, QStringLiteral("0"));
}
inline WireField flag(const QString& key, const QString& column, WireRead read = WireRead::Strict,
                      SqlValue fallback = {}) {
    return {.key = key,
            .column = column,
            .kind = WireKind::Bool,
            .read = read,
            .fallback = std::move(fallback)};
}
inline WireField dateTime(const QString& key, const QString& column,
                          WireRead read = WireRead::Strict) {
    return {.key = key, .column = column, .kind = WireKind::DateTime, .read = read};
}
template <typename E>
WireField enumeration(const QString& key, const QString& column, WireRead read = WireRead::Strict,
                      SqlValue fallback = {}) {
    return {.key = key,
            .column = column,
            .kind = WireKind::Enum,
            .read = read,
            .fallback = std::move(fallback),
            .enumName = wireEnumNames<E>()};
}
inline WireField reference(const QString& key, const QString& column, const QString& parent,
                           WirePush push = WirePush::Always, WireRead read = WireRead::Strict) {
    return {.key = key,
            .column = column,
            .kind = WireKind::Reference,
            .parent = parent,
            .push = push,
            .read = read};
}
inline WireField references(const QString& key, const QString& column, const QString& parent,
                            WireRead read = WireRead::Strict) {
    return {.key = key,
            .column = column,
            .kind = WireKind::ReferenceList,
            .parent = parent,
            .read = read};
}
// Read from pulled records only.
inline WireField pulledOnly(WireField field) {
    field.push = WirePush::Never;
    return field;
}

}  // namespace wire_field

// A pulled record read into columns, before it is written.
struct PulledColumns {
    ColumnValues values;
    // Whether the record's column was read (present in `values`).
    bool has(const QString& column) const;
    SqlValue value(const QString& column) const;
    void set(const QString& column, SqlValue value);
};

// A table replicated through the record its fields describe: the fields in wire order after
// "id", the same description building the pushed record and reading the pulled one. Rows are
// raw rows.
struct WireTable {
    QString syncKey;
    QString sqlTable;
    // The local table, whose watchers hear of a delete.
    const TableInfo& (*table)(AppDatabase&) = nullptr;
    QList<WireField> fields;
    int chunkSize = 20;
    int chunksPerCommit = 50;
    // A pulled "id" may also be a text of its digits: both name the same row.
    bool idMayBeText = false;

    // Whether the row must wait before it is pushed, beyond its fields' parents.
    std::function<bool(SqlSession&, const SqlRow&)> waits{};
    // Run on the read columns before the upsert; false stops the record there, written as the
    // hook left it.
    std::function<bool(SqlSession&, const PulledRecord&, PulledColumns&)> beforeWrite{};
    // Run after the upsert with the row's local id.
    std::function<void(SqlSession&, const PulledRecord&, const PulledColumns&, qint64)>
        afterWrite{};

    // The record pushed for a local row; none while a parent it waits for has no server id.
    std::optional<OrderedJson> push(SqlSession& s, const SqlRow& row) const;
    // Writes a server record: upserted by server id, references remapped to local ids.
    void pull(SqlSession& s, const QJsonObject& record) const;
    // The columns a record reads to; none when the record is not stored (a required parent
    // named by none).
    std::optional<PulledColumns> read(SqlSession& s, const PulledRecord& record) const;
};

// The standard slots of a table whose rows travel as raw rows: the key, the table, and the id,
// row and server-id operations on `sqlTable`; chunks of 20, pulled. The caller adds `applyPulled`
// and `toWire`.
SyncTableConfigOf<SqlRow> rawRowSyncSlots(const QString& syncKey, const QString& sqlTable,
                                          const TableInfo& (*table)(AppDatabase&));

// The engines' configuration of a described table: the standard slots over raw rows, with the
// table's own push and pull.
SyncTableConfigOf<SqlRow> wireSyncSlots(const WireTable& table);
SyncTableConfig wireSyncConfig(const WireTable& table);

}  // namespace kordavel
