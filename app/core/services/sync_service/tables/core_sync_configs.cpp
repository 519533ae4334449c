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

#include <QHash>

namespace kordavel {

namespace {

const QString kFile = QStringLiteral("file");
const QString kAddress = QStringLiteral("address");
const QString kTax = QStringLiteral("tax");
const QString kAccountMove = QStringLiteral("account_move");
const QString kAccountMoveLine = QStringLiteral("account_move_line");

OrderedJson recordWithId(const std::optional<QString>& remoteId) {
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, remoteId);
    return record;
}

// --- file -------------------------------------------------------------------------------------

std::optional<OrderedJson> fileToWire(SqlSession&, const FileData& row) {
    OrderedJson record = recordWithId(row.remoteID);
    record.insert("file_id", sync_wire::text(row.fileId));
    record.insert("title", sync_wire::text(row.title));
    record.insert("mime", sync_wire::text(row.mime));
    record.insert("content", row.content ? OrderedJson(QString::fromLatin1(row.content->toBase64()))
                                         : OrderedJson());
    return record;
}

void fileApplyPulled(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kFile, json);
    const QString remoteId = record.remoteId();
    const std::optional<QString> fileId = record.text("file_id");
    if (!fileId) record.fail("file_id", QStringLiteral("is missing"));
    std::optional<QByteArray> content;
    if (const std::optional<QString> encoded = record.text("content")) {
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || encoded->size() % 4 != 0)
            record.fail("content", QStringLiteral("is not base64 text"));
        content = *decoded;
    }
    FileCompanion partial;
    partial.remoteID = std::optional<QString>(remoteId);
    partial.fileId = fileId;
    partial.title = record.text("title");
    partial.mime = record.text("mime");
    partial.content = content;
    // A file held here under its file id keeps what it has: only its server id is recorded.
    const qint64 adopted =
        s.execute(QStringLiteral("UPDATE \"File\" SET \"Remote_ID\" = ? WHERE \"fileId\" = ?"),
                  remoteId, *fileId);
    if (adopted > 0) return;
    upsertPulled(s, syncSchemaOf<File>(), partial, remoteId);
}

// --- address ----------------------------------------------------------------------------------

std::optional<OrderedJson> addressToWire(SqlSession&, const AddressData& row) {
    OrderedJson record = recordWithId(row.remoteID);
    record.insert("address1", OrderedJson(row.address1));
    record.insert("address2", sync_wire::text(row.address2));
    record.insert("address3", sync_wire::text(row.address3));
    record.insert("city", sync_wire::text(row.city));
    record.insert("state", sync_wire::text(row.state));
    record.insert("country_id", sync_wire::text(row.countryID));
    record.insert("postal_code", sync_wire::text(row.postalCode));
    record.insert("latitude", row.latitude ? OrderedJson(*row.latitude) : OrderedJson());
    record.insert("longitude", row.longitude ? OrderedJson(*row.longitude) : OrderedJson());
    return record;
}

void addressApplyPulled(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kAddress, json);
    const QString remoteId = record.remoteId();
    AddressCompanion partial;
    partial.remoteID = std::optional<QString>(remoteId);
    partial.address1 = record.textOrEmpty("address1");
    partial.address2 = record.text("address2");
    partial.address3 = record.text("address3");
    partial.city = record.text("city");
    partial.state = record.text("state");
    partial.countryID = record.text("country_id");
    partial.postalCode = record.text("postal_code");
    partial.latitude = record.real("latitude");
    partial.longitude = record.real("longitude");
    upsertPulled(s, syncSchemaOf<Address>(), partial, remoteId);
}

// --- tax --------------------------------------------------------------------------------------

std::optional<OrderedJson> taxToWire(SqlSession&, const TaxData& row) {
    OrderedJson record = recordWithId(row.remoteID);
    record.insert("name", sync_wire::text(row.name));
    record.insert("description", sync_wire::text(row.description));
    record.insert("tax_type", sync_wire::enumeration(row.taxType));
    record.insert("calculator_class", sync_wire::text(row.calculatorClass));
    record.insert("data", sync_wire::text(row.data));
    return record;
}

void taxApplyPulled(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kTax, json);
    const QString remoteId = record.remoteId();
    TaxCompanion partial;
    partial.remoteID = std::optional<QString>(remoteId);
    partial.name = record.text("name");
    partial.description = record.text("description");
    partial.taxType = record.enumerationOr("tax_type", TaxType::others);
    partial.calculatorClass = record.text("calculator_class");
    partial.data = record.text("data");
    if (!sync_rows::localIdForRemoteId(s, QStringLiteral("Tax"), remoteId)) {
        // Only a tax no server tax holds is adopted, so two server taxes never share a row.
        SqlStatement find = s.prepare(QStringLiteral(
            "SELECT \"ID\" FROM \"Tax\" WHERE \"Remote_ID\" IS NULL AND \"Name\" IS ? AND "
            "\"TaxType\" = ? AND \"Calculator_class\" IS ? AND \"Data\" IS ? ORDER BY \"ID\" "
            "LIMIT 1"));
        if (find.bind(partial.name.value(), enumName(partial.taxType.value()),
                      partial.calculatorClass.value(), partial.data.value())
                .step()) {
            const qint64 local = find.int64(0);
            sync_rows::setRemoteId(s, QStringLiteral("Tax"), local, remoteId);
        }
    }
    upsertPulled(s, syncSchemaOf<Tax>(), partial, remoteId);
}

// --- account moves ----------------------------------------------------------------------------

QString withoutCancel(const QString& sourceType) {
    static const QString suffix = QStringLiteral("_CANCEL");
    return sourceType.endsWith(suffix) ? sourceType.chopped(suffix.size()) : sourceType;
}

std::optional<OrderedJson> accountMoveToWire(SqlSession& s, const AccountMoveData& row) {
    OrderedJson record = recordWithId(row.remoteID);
    record.insert("reference", sync_wire::text(row.reference));
    record.insert("journal", sync_wire::enumeration(row.journal));
    record.insert("creation_time", sync_wire::dateTime(row.creationTime));
    record.insert("updated_time", sync_wire::dateTime(row.updatedTime));
    record.insert("source_type", sync_wire::text(row.sourceType));
    // The source travels as its server id, which every device of the company can resolve; a
    // local id would name another document on another device.
    OrderedJson source;
    if (const std::optional<QString> table =
            row.sourceType ? accountMoveSourceTable(*row.sourceType) : std::nullopt) {
        const SyncParentLink link = SyncFkHelpers::parentLink(s, *table, row.sourceId);
        if (link.pending) return std::nullopt;
        source = link.wire;
    } else if (row.sourceId) {
        source = OrderedJson(*row.sourceId);
    }
    record.insert("source_id", source);
    return record;
}

void accountMoveApplyPulled(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kAccountMove, json);
    AccountMoveCompanion partial;
    partial.remoteID = std::optional<QString>(record.remoteId());
    partial.reference = record.text("reference");
    partial.journal = record.enumeration<JournalEnum>("journal");
    partial.creationTime = record.dateTime("creation_time");
    partial.updatedTime = record.dateTime("updated_time");
    partial.sourceType = record.text("source_type");
    const std::optional<qint64> source = record.integer("source_id");
    const std::optional<QString> table = partial.sourceType.value()
                                             ? accountMoveSourceTable(*partial.sourceType.value())
                                             : std::nullopt;
    bool sourceAwaited = false;
    if (!source) {
        partial.sourceId = std::optional<qint64>();
    } else if (table) {
        // Translated to this device's document, or, when it is not here, left as the row has
        // it (null for a new row): never a number another device's document could match.
        if (const std::optional<qint64> local =
                SyncFkHelpers::localIdForRemoteId(s, *table, source))
            partial.sourceId = std::optional<qint64>(local);
        else
            sourceAwaited = true;
    }
    // A source outside the synchronised documents is never matched by the journal's check of
    // posted sources: its number keeps the link the local row has, and a new row has none.
    const qint64 id = upsertPulled(s, syncSchemaOf<AccountMove>(), partial, record.remoteId());
    // A document pulled later (entries come before documents) links the entry when it arrives.
    if (sourceAwaited)
        s.execute(QStringLiteral("INSERT OR REPLACE INTO \"SyncMoveSource\" (\"AccountMove_ID\", "
                                 "\"Source_table\", \"Source_remote_ID\") VALUES (?, ?, ?)"),
                  id, *table, QString::number(*source));
    else
        s.execute(QStringLiteral("DELETE FROM \"SyncMoveSource\" WHERE \"AccountMove_ID\" = ?"),
                  id);
}

std::optional<OrderedJson> accountMoveLineToWire(SqlSession& s, const AccountMoveLineData& row) {
    const SyncParentLink move =
        SyncFkHelpers::parentLink(s, QStringLiteral("AccountMove"), row.accountMoveID);
    if (move.pending) return std::nullopt;
    OrderedJson record = recordWithId(row.remoteID);
    record.insert("account", sync_wire::text(row.account));
    record.insert("account_move_id", move.wire);
    record.insert("debit", sync_wire::decimal(row.debit));
    record.insert("credit", sync_wire::decimal(row.credit));
    record.insert("sold", sync_wire::decimal(row.sold));
    return record;
}

void accountMoveLineApplyPulled(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kAccountMoveLine, json);
    AccountMoveLineCompanion partial;
    partial.remoteID = std::optional<QString>(record.remoteId());
    partial.account = record.text("account");
    partial.accountMoveID = SyncFkHelpers::pulledReference(s, record, "account_move_id",
                                                           QStringLiteral("AccountMove"), true);
    partial.debit = record.decimal("debit");
    partial.credit = record.decimal("credit");
    partial.sold = record.decimal("sold");
    upsertPulled(s, syncSchemaOf<AccountMoveLine>(), partial, record.remoteId());
}

template <typename Table, typename ToWire, typename Apply>
SyncTableConfig build(const QString& key, const TableInfo& (*table)(AppDatabase&), ToWire toWire,
                      Apply apply, int chunkSize = 20, int chunksPerCommit = 50) {
    SyncTableConfigOf<typename Table::Row> config = standardSyncSlots<Table>(key, table);
    config.toWire = toWire;
    config.applyPulled = apply;
    config.chunkSize = chunkSize;
    config.chunksPerCommit = chunksPerCommit;
    return eraseRowType(std::move(config));
}

}  // namespace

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

qint64 queueUnlinkedTaxes(SqlSession& s) {
    return s.execute(QStringLiteral(
        "INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\") SELECT 'tax', "
        "t.\"ID\", "
        "'upsert' FROM \"Tax\" t WHERE t.\"Remote_ID\" IS NULL AND NOT EXISTS (SELECT 1 FROM "
        "\"SyncOutbox\" o WHERE o.\"SyncKey\" = 'tax' AND o.\"RowID\" = t.\"ID\" AND "
        "o.\"Operation\" = 'upsert' AND o.\"Claimed\" = 0)"));
}

const SyncTableConfig& fileSyncConfig() {
    static const SyncTableConfig config = build<File>(
        kFile, [](AppDatabase& db) -> const TableInfo& { return db.file(); }, fileToWire,
        fileApplyPulled, 5, 1);
    return config;
}

const SyncTableConfig& addressSyncConfig() {
    static const SyncTableConfig config = build<Address>(
        kAddress, [](AppDatabase& db) -> const TableInfo& { return db.address(); }, addressToWire,
        addressApplyPulled);
    return config;
}

const SyncTableConfig& taxSyncConfig() {
    static const SyncTableConfig config = build<Tax>(
        kTax, [](AppDatabase& db) -> const TableInfo& { return db.tax(); }, taxToWire,
        taxApplyPulled);
    return config;
}

namespace {

// An entry waits for its document's server id, so the document went out without the entry's:
// its first server id sends the document again, listing it.
void setAccountMoveRemoteId(SqlSession& s, const AccountMoveData& row, const QString& remoteId) {
    const std::optional<QString> before = SyncFkHelpers::remoteIdForLocalAccountMoveId(s, row.id);
    sync_rows::setRemoteId(s, AccountMove::sqlName(), row.id, remoteId);
    if (before == remoteId || !row.sourceType || !row.sourceId) return;
    const std::optional<QString> table = accountMoveSourceTable(*row.sourceType);
    static const QHash<QString, QString> listingKeys = {
        {QStringLiteral("Invoice"), QStringLiteral("invoice")},
        {QStringLiteral("Ticket"), QStringLiteral("ticket")}};
    if (!table || !listingKeys.contains(*table)) return;
    const QString key = listingKeys.value(*table);
    s.execute(QStringLiteral("INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\") "
                             "SELECT ?, d.\"ID\", 'upsert' FROM %1 d WHERE d.\"ID\" = ? AND "
                             "d.\"Remote_ID\" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                             "\"SyncOutbox\" o WHERE o.\"SyncKey\" = ? AND o.\"RowID\" = d.\"ID\" "
                             "AND o.\"Operation\" = 'upsert' AND o.\"Claimed\" = 0)")
                  .arg(QLatin1Char('"') + *table + QLatin1Char('"')),
              key, *row.sourceId, key);
}

}  // namespace

const SyncTableConfig& accountMoveSyncConfig() {
    static const SyncTableConfig config = [] {
        SyncTableConfigOf<AccountMoveData> typed = standardSyncSlots<AccountMove>(
            kAccountMove, [](AppDatabase& db) -> const TableInfo& { return db.accountMove(); });
        typed.toWire = accountMoveToWire;
        typed.applyPulled = accountMoveApplyPulled;
        typed.setRemoteId = setAccountMoveRemoteId;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& accountMoveLineSyncConfig() {
    static const SyncTableConfig config = build<AccountMoveLine>(
        kAccountMoveLine, [](AppDatabase& db) -> const TableInfo& { return db.accountMoveLine(); },
        accountMoveLineToWire, accountMoveLineApplyPulled);
    return config;
}

QList<SyncTableConfig> coreSyncConfigs() {
    return {fileSyncConfig(), addressSyncConfig(), taxSyncConfig(), accountMoveSyncConfig(),
            accountMoveLineSyncConfig()};
}

}  // namespace kordavel
