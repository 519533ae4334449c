/*
 * Converts local rows to the records exchanged with the back end and pulled records to local
 * columns, both driven by the field list of a WireTable. Going out, push walks the fields in order
 * and gives one JSON object, or nothing when the row has to wait. Coming in, pull has read turn
 * the record into PulledColumns, plain values before references, then upserts them by server id
 * with the optional hooks on either side. An empty result means that the row waits or the record
 * is skipped, while a bad record is reported by an exception. The last functions pack a
 * description into the slots of a sync configuration.
 */
#include "core/services/sync_service/tables/wire_table.h"

#include "core/models/decimal/decimal.h"
#include "core/services/database/type_converters/type_converters.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonArray>

namespace kordavel {

namespace {

// An invalid value counts as null, so a field without a column takes the same path in push as a
// NULL column.
bool wireNull(const SqlValue& value) {
    return value.isNull() || !value.isValid();
}

// The stored text is parsed and written out again, so the wire gets the plain decimal form
// whatever the stored spelling.
OrderedJson wireDecimalOf(const SqlValue& stored, const QString& column) {
    if (wireNull(stored)) return OrderedJson();
    return sync_wire::decimal(Decimal::parse(sql::readText(stored, column)));
}

OrderedJson wireDateTimeOf(const SqlValue& stored, const WireField& field) {
    if (wireNull(stored)) return OrderedJson();
    const QDateTime value = sql::readDateTime(stored, field.column);
    // `utc` wins over `localTime`; with neither set, the designator follows the value as it was
    // read. On a device one hour ahead of UTC, a local 10:00 goes out as "09:00:00.000Z" under
    // `utc` and as "10:00:00.000" under `localTime`.
    if (field.utc) return OrderedJson(sync_wire::dateTimeText(value.toUTC()));
    if (field.localTime) return OrderedJson(sync_wire::dateTimeText(value.toLocalTime()));
    return OrderedJson(sync_wire::dateTimeText(value));
}

QList<qint64> wireIdsOf(const SqlValue& stored, const QString& column) {
    // A NULL column reads as no ids, so push sends an empty list for it and not null.
    if (wireNull(stored)) return {};
    return ListIDsConverter().fromSql(sql::readText(stored, column));
}

// A value pushed as it is stored, by its SQL kind.
OrderedJson wirePlainOf(const WireField& field, const SqlValue& stored) {
    if (wireNull(stored)) return OrderedJson();
    switch (field.kind) {
        case WireKind::Integer:
            return OrderedJson(sql::readInteger(stored, field.column));
        case WireKind::Real:
            return OrderedJson(sql::readReal(stored, field.column));
        case WireKind::Bool:
            return OrderedJson(sql::readBool(stored, field.column));
        // Text and Enum arrive here: an enumeration goes out under its stored name, without
        // passing through `enumName`.
        default: {
            const QString text = sql::readText(stored, field.column);
            if (field.emptyIsNull && text.isEmpty()) return OrderedJson();
            return OrderedJson(text);
        }
    }
}

// The parent's server id as pushed; none when the key is left out, `waits` while the parent
// has none yet.
std::optional<OrderedJson> wireReferenceOf(SqlSession& s, const WireField& field,
                                           const SqlValue& stored, bool& waits) {
    const std::optional<qint64> localId =
        wireNull(stored) ? std::nullopt
                         : std::optional<qint64>(sql::readInteger(stored, field.column));
    switch (field.push) {
        case WirePush::Waits:
        case WirePush::WaitsUnlessGone: {
            // A row that names no parent has nothing to wait for: it sends an explicit null.
            if (!localId) return OrderedJson();
            const SyncParentLink link = SyncFkHelpers::parentLink(s, field.parent, localId);
            if (link.pending) {
                waits = true;
                return std::nullopt;
            }
            // A null link alone does not show that the parent is gone, hence the second lookup:
            // the key is left out only when there is no remote id either. A parent that has one
            // which gives no usable number still goes out as null.
            if (field.push == WirePush::WaitsUnlessGone && link.wire.isNull() &&
                !SyncFkHelpers::remoteIdForLocalId(s, field.parent, localId))
                return std::nullopt;
            return link.wire;
        }
        case WirePush::WhenKnown: {
            const std::optional<QString> remote =
                SyncFkHelpers::remoteIdForLocalId(s, field.parent, localId);
            // Leaving the key out differs from sending null: the link held on the other side stays
            // as it is. A remote id that is not a number does still send null.
            if (!remote) return std::nullopt;
            return sync_wire::serverId(remote);
        }
        // Always ends here, as push passes over Never before calling. It does not wait: a parent
        // without a server id goes out as null.
        default: {
            const std::optional<qint64> id =
                SyncFkHelpers::serverIdForLocalId(s, field.parent, localId);
            return id ? OrderedJson(*id) : OrderedJson();
        }
    }
}

QList<qint64> wireServerIdsOf(SqlSession& s, const QString& sqlTable,
                              const QList<qint64>& localIds) {
    QList<qint64> ids;
    // Rows without a server id drop out and the others keep their order: of local ids 3, 5 and 8,
    // with none for 5, two ids are sent. A list does not hold the row back.
    for (const qint64 localId : localIds) {
        if (const std::optional<qint64> id =
                SyncFkHelpers::serverIdForLocalId(s, sqlTable, localId))
            ids.append(*id);
    }
    return ids;
}

QList<qint64> wireLocalIdsOf(SqlSession& s, const QString& sqlTable,
                             const QList<qint64>& serverIds) {
    QList<qint64> ids;
    // Server ids held by no local row are dropped in the same way, so the stored list may be
    // shorter than the pulled one.
    for (const qint64 serverId : serverIds) {
        if (const std::optional<qint64> id =
                SyncFkHelpers::localIdForRemoteId(s, sqlTable, serverId))
            ids.append(*id);
    }
    return ids;
}

bool skipsUnnamed(const WireField& field) {
    return field.read == WireRead::RequiredOrSkipped ||
           field.read == WireRead::RequiredOrSkippedFirst;
}

void logSkipped(const PulledRecord& record, const QString& remoteId, const QString& key) {
    Logger::warning(QStringLiteral("Pulled %1 record %2 skipped: it names no \"%3\"")
                        .arg(record.syncKey(), remoteId, key));
}

// The stored value of a pulled key that is not a reference; none to keep the row's value.
std::optional<SqlValue> wireStoredValue(SqlSession& s, const WireField& field,
                                        const PulledRecord& record) {
    const QString& key = field.key;
    const bool lenient = field.read == WireRead::Lenient || field.read == WireRead::Keeps;
    // This test precedes the hook, so under AbsentKeeps `fromWire` is not called for an absent
    // key. For the other modes the hook runs before the null handling and must deal with null and
    // absent keys itself, even when the field is Required.
    if (field.read == WireRead::AbsentKeeps && !record.has(key)) return std::nullopt;
    if (field.fromWire) return field.fromWire(s, record);
    // The order decides: a required field fails first, then Keeps leaves the column alone, and
    // only then does the time of the pull take precedence over the fallback.
    const auto missing = [&]() -> std::optional<SqlValue> {
        if (field.read == WireRead::Required || skipsUnnamed(field))
            record.fail(key, QStringLiteral("is missing"));
        if (field.read == WireRead::Keeps) return std::nullopt;
        if (field.nowWhenMissing) return sql::bind(QDateTime::currentDateTime());
        return field.fallback;
    };
    if (record.isNull(key)) return missing();
    const QJsonValue value = record.value(key);
    // The fallback for a value that does not read, or none to keep the row's.
    const auto unread = [&]() -> std::optional<SqlValue> {
        // Unlike `missing`, this neither fails the record nor takes the current time.
        if (field.read == WireRead::Keeps) return std::nullopt;
        return field.fallback;
    };
    switch (field.kind) {
        case WireKind::Decimal: {
            if (lenient) {
                const std::optional<Decimal> decimal = record.lenientDecimal(key);
                if (!decimal) return unread();
                return SqlValue(decimal->toString());
            }
            // Dereferencing is sound here and in the strict cases below: null has already gone to
            // `missing`, and the accessors fail the record on a value they cannot read.
            return SqlValue(record.decimal(key)->toString());
        }
        case WireKind::Integer:
            return SqlValue(*record.integer(key));
        case WireKind::Real:
            return SqlValue(*record.real(key));
        case WireKind::Bool:
            // The kind is tested before `flag` is called, so a number or a text gives the fallback
            // instead of reaching an accessor that may fail the record.
            if (lenient && !value.isBool()) return unread();
            return sql::bind(*record.flag(key));
        case WireKind::DateTime: {
            if (field.utc) {
                const QString text = *record.text(key);
                // An empty text counts as a missing value: it fails a Required field, leaves a
                // Keeps column alone and otherwise gives the pull time or the fallback.
                if (text.isEmpty()) return missing();
                // The text is read as UTC and stored as local time: "2024-05-02T09:00:00" becomes
                // 10:00 on a device one hour ahead.
                const std::optional<QDateTime> local = serverUtcToLocal(text);
                if (!local)
                    record.fail(key,
                                QStringLiteral("is not a date-time: \"%1\"").arg(text.left(40)));
                return sql::bind(*local);
            }
            if (lenient) {
                const std::optional<QDateTime> parsed =
                    value.isString() ? sync_wire::parseDateTime(value.toString()) : std::nullopt;
                if (!parsed) return unread();
                return sql::bind(*parsed);
            }
            return sql::bind(*record.dateTime(key));
        }
        case WireKind::Enum: {
            const QString name = *record.text(key);
            // An Enum field must have `enumName` set, since calling an empty std::function throws
            // std::bad_function_call.
            if (const std::optional<QString> stored = field.enumName(name))
                return SqlValue(*stored);
            // A non-null fallback also covers an unknown name outside the lenient modes; without
            // one, the name fails the record.
            if (lenient || !field.fallback.isNull()) return unread();
            record.fail(key, QStringLiteral("names no value: \"%1\"").arg(name));
        }
        default:
            return SqlValue(*record.text(key));
    }
}

}  // namespace

bool PulledColumns::has(const QString& column) const {
    for (const auto& value : values)
        if (value.first == column) return true;
    return false;
}

// A column that was not read gives a default SqlValue, much like one read as null; `has` tells the
// two apart.
SqlValue PulledColumns::value(const QString& column) const {
    for (const auto& value : values)
        if (value.first == column) return value.second;
    return SqlValue();
}

// Replaces the value in place when the column is already held, so each column set this way appears
// once and the last value wins, be it from a later field or from a hook.
void PulledColumns::set(const QString& column, SqlValue value) {
    for (auto& held : values) {
        if (held.first == column) {
            held.second = std::move(value);
            return;
        }
    }
    values.append({column, std::move(value)});
}

std::optional<OrderedJson> WireTable::push(SqlSession& s, const SqlRow& row) const {
    // Asked first, so a row held back by its table costs no parent lookups.
    if (waits && waits(s, row)) return std::nullopt;
    OrderedJson record = OrderedJson::object();
    const SqlValue remoteId = row.value(QStringLiteral("Remote_ID"));
    if (!wireNull(remoteId))
        sync_wire::putId(record, std::optional<QString>(sql::readText(remoteId, "Remote_ID")));
    for (const WireField& field : fields) {
        if (field.push == WirePush::Never) continue;
        SqlValue stored = field.column.isEmpty() ? SqlValue() : row.value(field.column);
        // Applies to the conversions by kind only: a `toWire` hook receives the row itself and
        // does not see the substituted fallback.
        if (field.pushFallback && wireNull(stored)) stored = field.fallback;
        // A hook replaces the conversion by kind, whatever the kind is.
        if (field.toWire) {
            bool held = false;
            const std::optional<OrderedJson> value = field.toWire(s, row, held);
            // One waiting field abandons the whole record, so nothing is sent with a link missing
            // that should follow later.
            if (held) return std::nullopt;
            if (value) record.insert(field.key, *value);
            continue;
        }
        switch (field.kind) {
            case WireKind::Decimal:
                record.insert(field.key, wireDecimalOf(stored, field.column));
                break;
            case WireKind::DateTime:
                record.insert(field.key, wireDateTimeOf(stored, field));
                break;
            case WireKind::Reference: {
                bool held = false;
                const std::optional<OrderedJson> value = wireReferenceOf(s, field, stored, held);
                if (held) return std::nullopt;
                if (value) record.insert(field.key, *value);
                break;
            }
            case WireKind::ReferenceList:
                record.insert(field.key, sync_wire::idList(wireServerIdsOf(
                                             s, field.parent, wireIdsOf(stored, field.column))));
                break;
            // A Custom field without a `toWire` hook adds no key.
            case WireKind::Custom:
                break;
            default:
                record.insert(field.key, wirePlainOf(field, stored));
                break;
        }
    }
    return record;
}

std::optional<PulledColumns> WireTable::read(SqlSession& s, const PulledRecord& record) const {
    PulledColumns columns;
    columns.values.reserve(fields.size() + 1);
    const QString remoteId = record.remoteId();
    // A separate pass ahead of all conversions: a bad value under another key cannot fail a record
    // that is to be passed over anyway.
    for (const WireField& field : fields) {
        if (field.read == WireRead::RequiredOrSkippedFirst && record.isNull(field.key)) {
            logSkipped(record, remoteId, field.key);
            return std::nullopt;
        }
    }
    columns.set(QStringLiteral("Remote_ID"), remoteId);
    std::optional<bool> known;
    // Looked up at most once per record, and only when a Keeps list comes out empty.
    const auto isKnown = [&] {
        if (!known) known = sync_rows::localIdForRemoteId(s, sqlTable, remoteId).has_value();
        return *known;
    };
    // The values first: a bad value fails the record before a missing parent makes it wait.
    const auto isReference = [](const WireField& field) {
        // A reference with its own `fromWire` counts as a plain value and is read in the first
        // loop.
        return !field.fromWire &&
               (field.kind == WireKind::Reference || field.kind == WireKind::ReferenceList);
    };
    for (const WireField& field : fields) {
        if (isReference(field)) continue;
        const std::optional<SqlValue> value = wireStoredValue(s, field, record);
        // A field without a column is still read, so its checks and its hook run, but the result
        // is not stored.
        if (value && !field.column.isEmpty()) columns.set(field.column, *value);
    }
    bool skipped = false;
    for (const WireField& field : fields) {
        if (!isReference(field)) continue;
        if (field.kind == WireKind::ReferenceList) {
            const QList<qint64> ids = wireLocalIdsOf(s, field.parent, record.serverIds(field.key));
            // For a known row an empty list leaves the stored one in place; a new row has none to
            // keep, so the empty list is written.
            if (field.read == WireRead::Keeps && ids.isEmpty() && isKnown()) continue;
            columns.set(field.column, ListIDsConverter().toSql(ids));
            continue;
        }
        if (field.read == WireRead::AbsentKeeps && !record.has(field.key)) continue;
        const bool required = field.read == WireRead::Required || skipsUnnamed(field);
        const Value<std::optional<qint64>> local =
            SyncFkHelpers::pulledReference(s, record, field.key, field.parent, required);
        // Not present differs from present but empty: here the column stays out of the result and
        // the row keeps its link, while below the record names no parent.
        if (!local.present()) continue;
        if (!local.value()) {
            if (field.read == WireRead::Keeps) continue;
            if (skipsUnnamed(field)) {
                if (!skipped) logSkipped(record, remoteId, field.key);
                // The loop goes on, so a later reference can still fail the record or make it
                // wait; the flag also limits the log to one line per record.
                skipped = true;
                continue;
            }
            // Null is set explicitly, so that an existing row loses its old link.
            columns.set(field.column, SqlValue());
            continue;
        }
        columns.set(field.column, *local.value());
    }
    if (skipped) return std::nullopt;
    return columns;
}

void WireTable::pull(SqlSession& s, const QJsonObject& json) const {
    QJsonObject normalised = json;
    // The id is rewritten as an integer before the record is read, because `id()` requires one:
    // "42" and 42 both give the Remote_ID "42" and reach the same row.
    if (idMayBeText) {
        const PulledRecord received(syncKey, json);
        const std::optional<qint64> id = received.serverId(QStringLiteral("id"));
        if (!id) received.fail(QStringLiteral("id"), QStringLiteral("is missing"));
        normalised.insert(QStringLiteral("id"), *id);
    }
    const PulledRecord record(syncKey, normalised);
    std::optional<PulledColumns> columns = read(s, record);
    // A skipped record returns normally, so the caller sees no error and neither hook runs.
    if (!columns) return;
    // The hook may change the columns, and the upsert and `afterWrite` both use them as it leaves
    // them.
    if (beforeWrite && !beforeWrite(s, record, *columns)) return;
    const qint64 id = sync_rows::upsertPulled(s, sqlTable, columns->values, record.remoteId());
    if (afterWrite) afterWrite(s, record, *columns, id);
}

SyncTableConfigOf<SqlRow> rawRowSyncSlots(const QString& syncKey, const QString& sqlTable,
                                          const TableInfo& (*table)(AppDatabase&)) {
    SyncTableConfigOf<SqlRow> typed;
    typed.syncKey = syncKey;
    typed.table = table;
    typed.localIdOf = [](const SqlRow& row) {
        return row.value(QStringLiteral("ID")).toLongLong();
    };
    // The table name is captured by value, since these functions outlive the call and its
    // reference parameters.
    typed.rowsByIds = [sqlTable](SqlSession& s, const QList<qint64>& ids) {
        return sync_rows::rowsByIds(s, sqlTable, ids);
    };
    typed.setRemoteId = [sqlTable](SqlSession& s, const SqlRow& row, const QString& remoteId) {
        sync_rows::setRemoteId(s, sqlTable, row.value(QStringLiteral("ID")).toLongLong(), remoteId);
    };
    typed.maxRemoteId = [sqlTable](SqlSession& s) { return sync_rows::maxRemoteId(s, sqlTable); };
    typed.hasRemoteId = [sqlTable](SqlSession& s, const QString& remoteId) {
        return sync_rows::hasRemoteId(s, sqlTable, remoteId);
    };
    return typed;
}

SyncTableConfigOf<SqlRow> wireSyncSlots(const WireTable& described) {
    SyncTableConfigOf<SqlRow> typed =
        rawRowSyncSlots(described.syncKey, described.sqlTable, described.table);
    // Both lambdas hold their own copy of the description, hooks included, so the caller may pass
    // a temporary; changing the original later has no effect on them.
    typed.applyPulled = [described](SqlSession& s, const QJsonObject& record) {
        described.pull(s, record);
    };
    typed.toWire = [described](SqlSession& s, const SqlRow& row) { return described.push(s, row); };
    typed.chunkSize = described.chunkSize;
    typed.chunksPerCommit = described.chunksPerCommit;
    return typed;
}

SyncTableConfig wireSyncConfig(const WireTable& described) {
    return eraseRowType(wireSyncSlots(described));
}

}  // namespace kordavel
