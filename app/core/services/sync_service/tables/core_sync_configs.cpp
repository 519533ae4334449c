/*
 * Maps stored files, addresses, taxes and accounting entries with their lines to and from wire
 * records, and gives the sync engines a configuration for each. A static WireTable lists a table's
 * fields, and wireSyncConfig turns it into a configuration, built on first use and then shared.
 * Hooks do what a field list cannot: a pulled file or tax may adopt a local row before the write,
 * and an entry whose document is not here notes that afterwards. An entry line waits for its
 * entry's server id and an entry for its document's, so an entry's new id queues its invoice or
 * ticket again.
 */
#include "core/services/sync_service/tables/core_sync_configs.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/database/db_definition/tables/address.g.h"
#include "core/services/database/db_definition/tables/file.g.h"
#include "core/services/database/db_definition/tables/tax.g.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "core/services/sync_service/tables/wire_table.h"

#include <QHash>

namespace kordavel {

namespace {

// Removes one trailing suffix, so a reversal resolves to the same document as the entry it
// reverses: INVOICE_SALE_CANCEL, 19 characters, loses 7 and becomes INVOICE_SALE. The match is
// case-sensitive, and a type without the suffix comes back unchanged.
QString withoutCancel(const QString& sourceType) {
    static const QString suffix = QStringLiteral("_CANCEL");
    return sourceType.endsWith(suffix) ? sourceType.chopped(suffix.size()) : sourceType;
}

// Null and invalid values both become "no text" here, so readText is called only on a value that
// is present. The column name is passed along for the reader.
std::optional<QString> storedText(const SqlValue& value, const QString& column) {
    if (value.isNull() || !value.isValid()) return std::nullopt;
    return sql::readText(value, column);
}

// --- file -------------------------------------------------------------------------------------

WireField fileContent() {
    // The bytes travel as base64 text because JSON has no binary type. An absent content is kept
    // distinct from an empty one: only the absent one takes the early return in either direction.
    return {.key = "content",
            .column = "content",
            .kind = WireKind::Custom,
            .toWire = [](SqlSession&, const SqlRow& row, bool&) -> std::optional<OrderedJson> {
                const SqlValue content = row.value(QStringLiteral("content"));
                if (content.isNull() || !content.isValid()) return OrderedJson();
                return OrderedJson(QString::fromLatin1(
                    sql::readBlob(content, QStringLiteral("content")).toBase64()));
            },
            .fromWire = [](SqlSession&, const PulledRecord& record) -> std::optional<SqlValue> {
                const std::optional<QString> encoded = record.text("content");
                if (!encoded) return SqlValue();
                const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
                    encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                // The length test adds to the decoder's own check, which does not insist on
                // padding: "QUI=" is accepted, while "QUI", though it would decode to the same two
                // bytes, is refused. Text cut short in transfer is thus caught unless the cut
                // falls on a multiple of four. The failure has to leave the function, or the
                // doubtful bytes would be bound below.
                if (!decoded || encoded->size() % 4 != 0)
                    record.fail("content", QStringLiteral("is not base64 text"));
                return sql::bind(*decoded);
            }};
}

// A file held here under its file id keeps what it has: only its server id is recorded.
bool adoptFile(SqlSession& s, const PulledRecord& record, PulledColumns& columns) {
    // The update doubles as the existence test: its count of changed rows tells whether a local
    // file has this file id, with no separate query. Title, mime and content are not in the SET
    // list, so the local ones stay.
    const qint64 adopted =
        s.execute(QStringLiteral("UPDATE \"File\" SET \"Remote_ID\" = ? WHERE \"fileId\" = ?"),
                  record.remoteId(), columns.value(QStringLiteral("fileId")));
    // The result tells the caller whether to go on with the ordinary write: no row changed means
    // the file is new here and has to be written, while one changed row means the work is done.
    return adopted == 0;
}

// --- tax --------------------------------------------------------------------------------------

// Only a tax no server tax holds is adopted, so two server taxes never share a row.
bool adoptTax(SqlSession& s, const PulledRecord& record, PulledColumns& columns) {
    const QString remoteId = record.remoteId();
    // A server tax already linked to a local row must not adopt a second one, or two rows would
    // carry the same server id. The ordinary write handles that case.
    if (sync_rows::localIdForRemoteId(s, QStringLiteral("Tax"), remoteId)) return true;
    // IS is used for the columns that may be null, because in SQL "= NULL" matches nothing and two
    // taxes without data would not be seen as equal. The description is not compared. With equal
    // local taxes 3 and 7, server tax 40 takes row 3, the lowest id; row 3 then has a server id,
    // so an equal server tax 41 takes row 7.
    SqlStatement find = s.prepare(QStringLiteral(
        "SELECT \"ID\" FROM \"Tax\" WHERE \"Remote_ID\" IS NULL AND \"Name\" IS ? AND "
        "\"TaxType\" = ? AND \"Calculator_class\" IS ? AND \"Data\" IS ? ORDER BY \"ID\" "
        "LIMIT 1"));
    if (find.bind(columns.value("Name"), columns.value("TaxType"),
                  columns.value("Calculator_class"), columns.value("Data"))
            .step())
        sync_rows::setRemoteId(s, QStringLiteral("Tax"), find.int64(0), remoteId);
    // Unlike adoptFile, this lets the write go on even after an adoption: the row now carries the
    // server id, so the pulled values can be merged into it instead of making a second tax.
    return true;
}

// --- account moves ----------------------------------------------------------------------------

std::optional<QString> sourceTableOf(const std::optional<QString>& sourceType) {
    // An entry with no source type and one whose type names no synchronised document give the same
    // answer, none, so callers test a single case.
    return sourceType ? accountMoveSourceTable(*sourceType) : std::nullopt;
}

// The source travels as its server id, which every device of the company can resolve; a local
// id would name another document on another device.
WireField moveSource() {
    return {
        .key = "source_id",
        .column = "Source_id",
        .kind = WireKind::Custom,
        .toWire = [](SqlSession& s, const SqlRow& row, bool& waits) -> std::optional<OrderedJson> {
            const SqlValue stored = row.value(QStringLiteral("Source_id"));
            const std::optional<qint64> source =
                stored.isNull() ? std::nullopt
                                : std::optional<qint64>(sql::readInteger(stored, "Source_id"));
            // The type decides how the number is to be read, so it is looked up before the source
            // is translated.
            const std::optional<QString> table =
                sourceTableOf(storedText(row.value(QStringLiteral("Source_type")), "Source_type"));
            // Without a synchronised table there is no server id to translate to, so the stored
            // number goes out as it is, or as an empty value when the entry has no source.
            if (!table) return source ? OrderedJson(*source) : OrderedJson();
            const SyncParentLink link = SyncFkHelpers::parentLink(s, *table, source);
            // A document that has yet to get its server id sets the flag, which holds the entry
            // back until the id can be sent.
            waits = link.pending;
            return link.wire;
        },
        // Translated to this device's document, or, when it is not here, left as the row has
        // it (null for a new row): never a number another device's document could match. A
        // source outside the synchronised documents is never matched by the journal's check of
        // posted sources: its number keeps the link the local row has, and a new row has none.
        .fromWire = [](SqlSession& s, const PulledRecord& record) -> std::optional<SqlValue> {
            const std::optional<qint64> source = record.integer("source_id");
            // An entry the server gives no source clears the local column. This differs from the
            // nullopt returns below, which leave the column out of the write altogether.
            if (!source) return SqlValue();
            const std::optional<QString> table = sourceTableOf(record.text("source_type"));
            if (!table) return std::nullopt;
            const std::optional<qint64> local =
                SyncFkHelpers::localIdForRemoteId(s, *table, source);
            // Leaving the column out is also the signal awaitMoveSource relies on to see that the
            // document was not found. Returning a null value here would wipe an existing link and
            // stop the waiting row from being recorded.
            if (!local) return std::nullopt;
            return SqlValue(*local);
        }};
}

// A document pulled later (entries come before documents) links the entry when it arrives.
void awaitMoveSource(SqlSession& s, const PulledRecord& record, const PulledColumns& columns,
                     qint64 id) {
    const std::optional<qint64> source = record.integer("source_id");
    const std::optional<QString> table = sourceTableOf(record.text("source_type"));
    // Three facts together mean the entry is waiting: the server named a source, its type has a
    // synchronised table, and moveSource left the column out. For source 812 of type INVOICE_SALE
    // with no such invoice here, the row holds the entry's local id, Invoice and "812". In other
    // cases the delete drops a wait left by an earlier pull, so a link since resolved or removed
    // is not overwritten later.
    if (source && table && !columns.has(QStringLiteral("Source_id")))
        s.execute(QStringLiteral("INSERT OR REPLACE INTO \"SyncMoveSource\" (\"AccountMove_ID\", "
                                 "\"Source_table\", \"Source_remote_ID\") VALUES (?, ?, ?)"),
                  id, *table, QString::number(*source));
    else
        s.execute(QStringLiteral("DELETE FROM \"SyncMoveSource\" WHERE \"AccountMove_ID\" = ?"),
                  id);
}

// Contents can be large, so a chunk holds five files and is committed by itself. The file id is
// required because adoptFile looks the local row up by it, and a record without one could not be
// matched.
const WireTable& fileTable() {
    static const WireTable table{
        .syncKey = "file",
        .sqlTable = "File",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.file(); },
        .fields = {{.key = "file_id", .column = "fileId", .read = WireRead::Required},
                   {.key = "title", .column = "title"},
                   {.key = "mime", .column = "mime"},
                   fileContent()},
        .chunkSize = 5,
        .chunksPerCommit = 1,
        .beforeWrite = adoptFile};
    return table;
}

// Only the first address line has a fallback, the empty string; the other fields name none. The
// country is sent as its stored value, not translated through a parent table as a Reference field
// would be.
const WireTable& addressTable() {
    static const WireTable table{
        .syncKey = "address",
        .sqlTable = "Address",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.address(); },
        .fields = {{.key = "address1", .column = "Address1", .fallback = QString("")},
                   {.key = "address2", .column = "Address2"},
                   {.key = "address3", .column = "Address3"},
                   {.key = "city", .column = "City"},
                   {.key = "state", .column = "State"},
                   {.key = "country_id", .column = "Country_ID"},
                   {.key = "postal_code", .column = "PostalCode"},
                   {.key = "latitude", .column = "Latitude", .kind = WireKind::Real},
                   {.key = "longitude", .column = "Longitude", .kind = WireKind::Real}}};
    return table;
}

// The fallback gives a pulled tax without a type a definite one, which adoptTax needs: it compares
// TaxType with a plain equals sign, and a null there would match no local tax.
const WireTable& taxTable() {
    static const WireTable table{
        .syncKey = "tax",
        .sqlTable = "Tax",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.tax(); },
        .fields = {{.key = "name", .column = "Name"},
                   {.key = "description", .column = "Description"},
                   {.key = "tax_type",
                    .column = "TaxType",
                    .kind = WireKind::Enum,
                    .fallback = enumName(TaxType::others),
                    .enumName = wireEnumNames<TaxType>()},
                   {.key = "calculator_class", .column = "Calculator_class"},
                   {.key = "data", .column = "Data"}},
        .beforeWrite = adoptTax};
    return table;
}

// The source needs hooks at two moments: moveSource translates it while the columns are gathered,
// and awaitMoveSource runs after the write because it needs the entry's local id. Both read the
// source type from the pulled record itself, so the order of the fields here does not affect them.
const WireTable& accountMoveTable() {
    static const WireTable table{
        .syncKey = "account_move",
        .sqlTable = "AccountMove",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.accountMove(); },
        .fields = {{.key = "reference", .column = "Reference"},
                   {.key = "journal",
                    .column = "Journal",
                    .kind = WireKind::Enum,
                    .enumName = wireEnumNames<JournalEnum>()},
                   // An entry's accounting date travels as the wall-clock time it was posted at.
                   {.key = "creation_time",
                    .column = "creationTime",
                    .kind = WireKind::DateTime,
                    .localTime = true},
                   {.key = "updated_time", .column = "updatedTime", .kind = WireKind::DateTime},
                   {.key = "source_type", .column = "Source_type"},
                   moveSource()},
        .afterWrite = awaitMoveSource};
    return table;
}

// A line is held back until its entry has a server id, and a pulled line must name its entry. This
// is why the entries stand before their lines in the lists below.
const WireTable& accountMoveLineTable() {
    static const WireTable table{
        .syncKey = "account_move_line",
        .sqlTable = "AccountMoveLine",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.accountMoveLine(); },
        .fields = {{.key = "account", .column = "Account"},
                   {.key = "account_move_id",
                    .column = "AccountMove_ID",
                    .kind = WireKind::Reference,
                    .parent = "AccountMove",
                    .push = WirePush::Waits,
                    .read = WireRead::Required},
                   {.key = "debit", .column = "Debit", .kind = WireKind::Decimal},
                   {.key = "credit", .column = "Credit", .kind = WireKind::Decimal},
                   {.key = "sold", .column = "Sold", .kind = WireKind::Decimal}}};
    return table;
}

}  // namespace

// The comparison is exact once the reversal suffix is gone, so CREDIT_NOTE_CANCEL gives Invoice,
// like CREDIT_NOTE. The names returned are placed in SQL as table names by setAccountMoveRemoteId,
// so they must stay fixed names and not be built from the input.
std::optional<QString> accountMoveSourceTable(const QString& sourceType) {
    const QString type = withoutCancel(sourceType);
    if (type == QLatin1String("INVOICE_SALE") || type == QLatin1String("CREDIT_NOTE") ||
        type == QLatin1String("CREDIT_NOTE_REFUND"))
        return QStringLiteral("Invoice");
    if (type == QLatin1String("INVOICE_PAYMENT") || type == QLatin1String("COD_DELIVERY_FEE"))
        return QStringLiteral("Payment");
    if (type == QLatin1String("TICKET_SALE") || type == QLatin1String("TICKET_PAYMENT"))
        return QStringLiteral("Ticket");
    return std::nullopt;
}

// Only an unclaimed upsert counts as already queued, so running this twice in a row adds nothing
// the second time. A claimed one does not count: a tax whose entry was already taken but which
// still has no server id is queued again.
qint64 queueUnlinkedTaxes(SqlSession& s) {
    return s.execute(QStringLiteral(
        "INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\") SELECT 'tax', "
        "t.\"ID\", "
        "'upsert' FROM \"Tax\" t WHERE t.\"Remote_ID\" IS NULL AND NOT EXISTS (SELECT 1 FROM "
        "\"SyncOutbox\" o WHERE o.\"SyncKey\" = 'tax' AND o.\"RowID\" = t.\"ID\" AND "
        "o.\"Operation\" = 'upsert' AND o.\"Claimed\" = 0)"));
}

// Entries come before their lines, which need the entries' server ids. The pointers stay valid
// because each table is a static built once and kept for the life of the program.
const QList<const WireTable*>& coreWireTables() {
    static const QList<const WireTable*> tables = {&fileTable(), &addressTable(), &taxTable(),
                                                   &accountMoveTable(), &accountMoveLineTable()};
    return tables;
}

// The configuration is built on the first call and the same object is returned afterwards, so
// callers may keep the reference.
const SyncTableConfig& fileSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(fileTable());
    return config;
}

const SyncTableConfig& addressSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(addressTable());
    return config;
}

const SyncTableConfig& taxSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(taxTable());
    return config;
}

namespace {

// An entry waits for its document's server id, so the document went out without the entry's:
// its first server id sends the document again, listing it.
void setAccountMoveRemoteId(SqlSession& s, const SqlRow& row, const QString& remoteId) {
    const qint64 id = sql::readInteger(row.value(QStringLiteral("ID")), "ID");
    // The old server id has to be read before the new one is written, or the comparison below
    // would find them equal each time and the document would not be sent again.
    const std::optional<QString> before = SyncFkHelpers::remoteIdForLocalAccountMoveId(s, id);
    sync_rows::setRemoteId(s, AccountMove::sqlName(), id, remoteId);
    const std::optional<QString> sourceType =
        storedText(row.value(QStringLiteral("Source_type")), "Source_type");
    const SqlValue sourceId = row.value(QStringLiteral("Source_id"));
    // The same id arriving again changes nothing the document lists, so it stops here; otherwise
    // each answer to a push would queue another one. An entry with no source has no document to
    // send.
    if (before == remoteId || !sourceType || sourceId.isNull()) return;
    const std::optional<QString> table = accountMoveSourceTable(*sourceType);
    // Maps a document's table to the sync key its outbox rows carry. Payments are left out on
    // purpose of the lookup below: a payment's entry gets its server id without queuing the
    // payment again.
    static const QHash<QString, QString> listingKeys = {
        {QStringLiteral("Invoice"), QStringLiteral("invoice")},
        {QStringLiteral("Ticket"), QStringLiteral("ticket")}};
    if (!table || !listingKeys.contains(*table)) return;
    const QString key = listingKeys.value(*table);
    // A table name cannot be a bound parameter, so it is inserted into the text; it can only be
    // one of the two names in the map. When entry 15 of invoice 9 gets its first server id, one
    // upsert for invoice 9 is queued, provided the invoice has a server id itself and no unclaimed
    // upsert is waiting. An invoice that no longer exists selects no row, so nothing is queued.
    s.execute(QStringLiteral("INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\") "
                             "SELECT ?, d.\"ID\", 'upsert' FROM %1 d WHERE d.\"ID\" = ? AND "
                             "d.\"Remote_ID\" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                             "\"SyncOutbox\" o WHERE o.\"SyncKey\" = ? AND o.\"RowID\" = d.\"ID\" "
                             "AND o.\"Operation\" = 'upsert' AND o.\"Claimed\" = 0)")
                  .arg(QLatin1Char('"') + *table + QLatin1Char('"')),
              key, sql::readInteger(sourceId, "Source_id"), key);
}

}  // namespace

const SyncTableConfig& accountMoveSyncConfig() {
    static const SyncTableConfig config = [] {
        // The slot is replaced while the configuration is still typed on SqlRow, since the
        // replacement takes such a row; eraseRowType then consumes the typed form.
        SyncTableConfigOf<SqlRow> typed = wireSyncSlots(accountMoveTable());
        typed.setRemoteId = setAccountMoveRemoteId;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& accountMoveLineSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(accountMoveLineTable());
    return config;
}

// Returns copies in the same order as coreWireTables. A table added to one list belongs in the
// other, at the same place.
QList<SyncTableConfig> coreSyncConfigs() {
    return {fileSyncConfig(), addressSyncConfig(), taxSyncConfig(), accountMoveSyncConfig(),
            accountMoveLineSyncConfig()};
}

}  // namespace kordavel
