// The records of partners and delivery lines.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/delivery_line.g.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QStringList>

namespace kordavel {

namespace {

namespace doc_tables = doc_sync::tables;

OrderedJson partnerToWire(SqlSession& s, const PartnerData& row) {
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    QStringList types;
    for (const PartnerType type : row.partnerType.value_or(QList<PartnerType>()))
        types.append(enumName(type));
    r.insert("partner_type", types.join(QLatin1Char(',')));
    r.insert("company_name", sync_wire::text(row.companyName));
    r.insert("first_name", sync_wire::text(row.firstName));
    r.insert("last_name", sync_wire::text(row.lastName));
    r.insert("sector_of_activity", sync_wire::text(row.sectorOfActivity));
    r.insert("nif", sync_wire::text(row.nif));
    r.insert("nis", sync_wire::text(row.nis));
    r.insert("rc", sync_wire::text(row.rc));
    r.insert("art", sync_wire::text(row.art));
    r.insert("rib", sync_wire::text(row.rib));
    r.insert("email", sync_wire::text(row.email));
    r.insert("phone_number", sync_wire::text(row.phoneNumber));
    r.insert("activity_category", sync_wire::text(row.activityCategory));
    r.insert("company_legal", sync_wire::enumeration(row.companyLegal));
    r.insert("active", doc_sync::flag(row.active));
    r.insert("archived", doc_sync::flag(row.archived));
    r.insert("is_company", doc_sync::flag(row.isCompany));
    // Sent only once the address is known to the back end: null would unset it there.
    const std::optional<QString> defaultAddress =
        SyncFkHelpers::remoteIdForLocalAddressId(s, row.defaultAddressID);
    if (defaultAddress) r.insert("default_address_id", sync_wire::serverId(defaultAddress));
    r.insert("addresses", sync_wire::idList(doc_sync::serverIdsOf(
                              s, doc_tables::address, row.addresses.value_or(QList<qint64>()))));
    return r;
}

QList<PartnerType> pulledPartnerTypes(const PulledRecord& record) {
    QList<PartnerType> types;
    const std::optional<QString> text = record.text("partner_type");
    if (!text) return types;
    for (const QString& piece : text->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<PartnerType> type = enumFromName<PartnerType>(piece);
        if (!type)
            record.fail("partner_type", QStringLiteral("names no partner type: \"%1\"").arg(piece));
        types.append(*type);
    }
    return types;
}

// The pulled values are merged with the row they update: a pull never drops the default
// address, the addresses or the legal form that a known partner has.
void applyPulledPartner(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("partner", json);
    const QString remoteId = record.remoteId();
    const bool known = localIdForRemoteId(s, syncSchemaOf<Partner>(), remoteId).has_value();

    PartnerCompanion row;
    row.remoteID = std::optional<QString>(remoteId);
    row.defaultAddressID =
        SyncFkHelpers::pulledReference(s, record, "default_address_id", doc_tables::address);
    if (row.defaultAddressID.present() && !row.defaultAddressID.value()) {
        row.defaultAddressID = Value<std::optional<qint64>>::absent();
    }
    const QList<qint64> addresses =
        doc_sync::localIdsOf(s, doc_tables::address, record.serverIds("addresses"));
    if (!addresses.isEmpty() || !known) row.addresses = std::optional<QList<qint64>>(addresses);
    if (const std::optional<QString> legal = record.text("company_legal")) {
        if (const std::optional<CompanyLegal> value = enumFromName<CompanyLegal>(*legal))
            row.companyLegal = std::optional<CompanyLegal>(value);
    }
    row.partnerType = std::optional<QList<PartnerType>>(pulledPartnerTypes(record));
    row.companyName = record.text("company_name");
    row.firstName = record.text("first_name");
    row.lastName = record.text("last_name");
    row.sectorOfActivity = record.text("sector_of_activity");
    row.nif = record.text("nif");
    row.nis = record.text("nis");
    row.rc = record.text("rc");
    row.art = record.text("art");
    row.rib = record.text("rib");
    row.email = record.text("email");
    row.phoneNumber = record.text("phone_number");
    row.activityCategory = record.text("activity_category");
    row.active = std::optional<bool>(record.flag("active").value_or(true));
    row.archived = std::optional<bool>(record.flag("archived").value_or(false));
    row.isCompany = std::optional<bool>(record.flag("is_company").value_or(false));
    upsertPulled(s, syncSchemaOf<Partner>(), row, remoteId);
}

// A line waits for its delivery to reach the back end, so that it never arrives there unlinked.
std::optional<OrderedJson> deliveryLineToWire(SqlSession& s, const DeliveryLineData& row) {
    const SyncParentLink delivery =
        SyncFkHelpers::parentLink(s, doc_tables::delivery, row.deliveryId);
    if (delivery.pending) return std::nullopt;
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("delivred_quantity", sync_wire::decimal(row.delivredQuantity));
    r.insert("quantity_to_deliver", sync_wire::decimal(row.quantityToDeliver));
    r.insert("quantity_to_returned", sync_wire::decimal(row.quantityToReturned));
    r.insert("returned", doc_sync::flag(row.returned));
    r.insert("delivery_id", delivery.wire);
    r.insert("order_line_id", doc_sync::reference(s, doc_tables::orderLine, row.orderLineID));
    r.insert("state", sync_wire::enumeration(row.state));
    return r;
}

void applyPulledDeliveryLine(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("delivery_line", json);
    DeliveryLineCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.deliveryId =
        SyncFkHelpers::pulledReference(s, record, "delivery_id", doc_tables::delivery, true);
    row.orderLineID =
        SyncFkHelpers::pulledReference(s, record, "order_line_id", doc_tables::orderLine);
    row.delivredQuantity = record.decimal("delivred_quantity");
    row.quantityToDeliver = record.decimal("quantity_to_deliver");
    row.quantityToReturned = record.decimal("quantity_to_returned");
    row.returned = record.flag("returned");
    row.state = doc_sync::requiredEnumeration<DeliveryStatus>(record, "state");
    upsertPulled(s, syncSchemaOf<DeliveryLine>(), row, record.remoteId());
}

}  // namespace

const SyncTableConfig& partnerSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<Partner>(
            "partner", [](AppDatabase& db) -> const TableInfo& { return db.partner(); });
        typed.toWire = [](SqlSession& s, const PartnerData& row) -> std::optional<OrderedJson> {
            return partnerToWire(s, row);
        };
        typed.applyPulled = applyPulledPartner;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

const SyncTableConfig& deliveryLineSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<DeliveryLine>(
            "delivery_line", [](AppDatabase& db) -> const TableInfo& { return db.deliveryLine(); });
        typed.toWire = deliveryLineToWire;
        typed.applyPulled = applyPulledDeliveryLine;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

}  // namespace kordavel
