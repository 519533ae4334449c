// The records of partners and delivery lines.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/delivery_line.g.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/wire_table.h"

#include <QStringList>

namespace kordavel {

namespace {

namespace doc_tables = doc_sync::tables;

// Stored as the pushed text, the names joined by commas; no types go out as the empty text.
WireField partnerTypes() {
    // A Custom field brings its own conversion for both directions. The two must agree on the
    // comma-separated form, because a pushed text is later read back by fromWire.
    return {.key = "partner_type",
            .column = "PartnerType",
            .kind = WireKind::Custom,
            .toWire = [](SqlSession&, const SqlRow& row, bool&) -> std::optional<OrderedJson> {
                const SqlValue stored = row.value(QStringLiteral("PartnerType"));
                if (stored.isNull()) return OrderedJson(QString());
                return OrderedJson(sql::readText(stored, QStringLiteral("PartnerType")));
            },
            .fromWire = [](SqlSession&, const PulledRecord& record) -> std::optional<SqlValue> {
                // Names are collected and joined again at the end, so what is stored is rebuilt
                // from recognised types and is not the received text itself.
                QStringList types;
                const std::optional<QString> text = record.text("partner_type");
                // A missing text is treated like an empty one and gives no types instead of
                // failing. Empty pieces are dropped, so "a,,b" counts as two names; the pieces are
                // not trimmed here.
                for (const QString& piece :
                     text.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const std::optional<PartnerType> type = enumFromName<PartnerType>(piece);
                    // One unknown name rejects the record's field as a whole; it is not dropped
                    // while the others are kept. The line after this check dereferences the type,
                    // so it relies on fail() not returning.
                    if (!type)
                        record.fail("partner_type",
                                    QStringLiteral("names no partner type: \"%1\"").arg(piece));
                    // Order and repetitions are kept as received.
                    types.append(enumName(*type));
                }
                // With no names the result is still a value, not nullopt.
                return SqlValue(types.join(QLatin1Char(',')));
            }};
}

// The pulled values are merged with the row they update: a pull never drops the default
// address, the addresses or the legal form that a known partner has.
const WireTable& partnerTable() {
    // Merging rests on the three fields marked Keeps: the legal form, the default address and the
    // address list. Taking that mark off one of them would let a pull that lacks the value clear
    // it. The flags have fallbacks that describe an ordinary partner: 1 for Active, 0 for Archived
    // and IsCompany. The default address is pushed WhenKnown, so the partner does not wait for its
    // address. Fields that name only a key and a column use the default kind of WireField.
    static const WireTable table{
        .syncKey = "partner",
        .sqlTable = "Partner",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.partner(); },
        .fields = {
            partnerTypes(),
            {.key = "company_name", .column = "CompanyName"},
            {.key = "first_name", .column = "FirstName"},
            {.key = "last_name", .column = "LastName"},
            {.key = "sector_of_activity", .column = "SectorOfActivity"},
            {.key = "nif", .column = "NIF"},
            {.key = "nis", .column = "NIS"},
            {.key = "rc", .column = "RC"},
            {.key = "art", .column = "ART"},
            {.key = "rib", .column = "RIB"},
            {.key = "email", .column = "Email"},
            {.key = "phone_number", .column = "PhoneNumber"},
            {.key = "activity_category", .column = "ActivityCategory"},
            {.key = "company_legal",
             .column = "Company_legal",
             .kind = WireKind::Enum,
             .read = WireRead::Keeps,
             .enumName = wireEnumNames<CompanyLegal>()},
            {.key = "active", .column = "Active", .kind = WireKind::Bool, .fallback = 1},
            {.key = "archived", .column = "Archived", .kind = WireKind::Bool, .fallback = 0},
            {.key = "is_company", .column = "IsCompany", .kind = WireKind::Bool, .fallback = 0},
            {.key = "default_address_id",
             .column = "Default_Address_ID",
             .kind = WireKind::Reference,
             .parent = doc_tables::address,
             .push = WirePush::WhenKnown,
             .read = WireRead::Keeps},
            {.key = "addresses",
             .column = "Addresses",
             .kind = WireKind::ReferenceList,
             .parent = doc_tables::address,
             .read = WireRead::Keeps}}};
    return table;
}

// A line waits for its delivery to reach the back end, so that it never arrives there unlinked.
const WireTable& deliveryLineTable() {
    // The delivery reference is strict both ways: Waits on push and Required on pull, so a line is
    // not stored without its delivery. The order line reference keeps the defaults. The spelling
    // of keys and columns, such as "delivred_quantity" and the lower-case "delivery_id", has to
    // match the wire format and the database exactly, because both are looked up by these strings.
    // The state is Required too, and is checked against the names of DeliveryStatus.
    static const WireTable table{
        .syncKey = "delivery_line",
        .sqlTable = "Delivery_line",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.deliveryLine(); },
        .fields = {
            {.key = "delivred_quantity", .column = "Delivred_Quantity", .kind = WireKind::Decimal},
            {.key = "quantity_to_deliver",
             .column = "Quantity_To_Deliver",
             .kind = WireKind::Decimal},
            {.key = "quantity_to_returned",
             .column = "Quantity_To_Returned",
             .kind = WireKind::Decimal},
            {.key = "returned", .column = "Returned", .kind = WireKind::Bool},
            {.key = "delivery_id",
             .column = "delivery_id",
             .kind = WireKind::Reference,
             .parent = doc_tables::delivery,
             .push = WirePush::Waits,
             .read = WireRead::Required},
            {.key = "order_line_id",
             .column = "Order_Line_ID",
             .kind = WireKind::Reference,
             .parent = doc_tables::orderLine},
            {.key = "state",
             .column = "state",
             .kind = WireKind::Enum,
             .read = WireRead::Required,
             .enumName = wireEnumNames<DeliveryStatus>()}}};
    return table;
}

}  // namespace

const SyncTableConfig& partnerSyncConfig() {
    // The configuration is derived once from the table; later calls return the same object.
    static const SyncTableConfig config = wireSyncConfig(partnerTable());
    return config;
}

const SyncTableConfig& deliveryLineSyncConfig() {
    // Uses the same one-time construction as the partner configuration, and the returned reference
    // stays valid until the program ends.
    static const SyncTableConfig config = wireSyncConfig(deliveryLineTable());
    return config;
}

const QList<const WireTable*>& partnerWireTables() {
    // The pointers lead to the statics inside the two table functions, so the list owns nothing
    // and its entries stay valid.
    static const QList<const WireTable*> tables = {&partnerTable(), &deliveryLineTable()};
    return tables;
}

}  // namespace kordavel
