/*
 * Reads and writes partner rows and joins each one to its logo file and addresses to build the
 * model that callers see. An overload without a runner passes the database itself to the overload
 * that takes one. A write or a listing then opens a transaction and leaves the work to a private
 * coroutine, so that every statement of it runs on one runner. Page and single reads both end in
 * modelOf. Writes fill a companion row, in which a field left unassigned is not the same as a
 * field assigned none, and settle the logo file before the row that names it. Deletion checks for
 * uses, reads the partner, removes the row and queues the event, in that order.
 */
#include "core/services/management/partner/partner_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"
#include "core/models/enums/enum_support.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/partner_deleted_event.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/queries/paged_query.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/file/stored_logo.h"
#include "core/services/management/resources/resources_service.h"

#include <QSet>

namespace kordavel {

namespace {

// Shared by the update and the deletion, so a missing row reads the same from both: id 7 gives
// "Partner with ID 7 not found."
QString notFound(qint64 id) {
    return QStringLiteral("Partner with ID %1 not found.").arg(id);
}

// Qualified by its table because the listing joins "Address", which has an "ID" column too; the
// bare name would be ambiguous there.
const QString kPartnerIdColumn = QStringLiteral("\"Partner\".\"ID\"");

// The listing's sort keys and the expressions they stand for; nothing else reaches the SQL.
const QList<QPair<QString, QString>>& sortColumns() {
    // Built once, so the reference returned stays valid. The check in listPartners, the public key
    // list and the paged query all read this table: a key added here is accepted everywhere at
    // once, provided its expression names a column of the two tables that pageInside joins.
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("firstlastName"), QStringLiteral("\"Partner\".\"FirstName\"")},
        {QStringLiteral("address"), QStringLiteral("\"Address\".\"Address1\"")}};
    return columns;
}

// An empty list is turned into none, so that "no types" has a single stored form. The way back is
// in modelOf, which reads an absent list as an empty one, and the type filter of the listing
// covers the null column with COALESCE.
std::optional<QList<PartnerType>> storedTypes(const std::optional<QList<PartnerType>>& types) {
    if (!types || types->isEmpty()) return std::nullopt;
    return types;
}

}  // namespace

// The keys come out in the order of the table above, without the SQL expressions behind them.
QStringList PartnerService::partnerSortKeys() {
    QStringList keys;
    for (const auto& column : sortColumns()) keys.append(column.first);
    return keys;
}

PartnerServiceImpl::PartnerServiceImpl(BusService& bus, DatabaseService& database,
                                       FilesService& files, ResourcesService& resources)
    : _bus(bus), _database(database), _files(files), _resources(resources) {}

const QList<QPair<QString, QString>>& PartnerServiceImpl::referencingColumns() {
    // canDeletePartner makes one EXISTS test of each pair, so a new table that refers to partners
    // needs its entry here or its rows will not hold back a deletion. The names are pasted into
    // the SQL text, not bound, and must stay constants.
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("Order"), QStringLiteral("Partner_ID")},
        {QStringLiteral("Quote"), QStringLiteral("Partner_ID")},
        {QStringLiteral("Invoice"), QStringLiteral("Partner_ID")},
        {QStringLiteral("Payment"), QStringLiteral("Partner_ID")},
        {QStringLiteral("Delivery"), QStringLiteral("Transport_provider_ID")}};
    return columns;
}

// The row is taken by value because the coroutine suspends between lookups and needs its own copy.
// Every lookup goes through the runner given, so inside a transaction the logo and addresses are
// read in the same state as the row.
QCoro::Task<PartnerModel> PartnerServiceImpl::modelOf(PartnerData row, SqlRunner& in) {
    std::optional<QByteArray> logo;
    // An absent or empty id means no logo. An id whose file is not found also leaves the logo
    // empty instead of failing the whole read.
    if (row.logoId && !row.logoId->isEmpty()) {
        const std::optional<FileModel> file = co_await _files.getFile(*row.logoId, in);
        if (file) logo = file->content();
    }
    std::optional<AddressModel> defaultAddress;
    if (row.defaultAddressID)
        defaultAddress = co_await _resources.getAddress(row.defaultAddressID, in);
    const QList<qint64> addressIds = row.addresses.value_or(QList<qint64>());
    QList<AddressModel> addresses;
    // An address that is not found is skipped here, while its id stays in addressesIDs. With ids 4
    // and 9 and no address 9, the model carries one address and both ids, so the two lists must
    // not be paired by position.
    for (const qint64 addressId : addressIds) {
        if (std::optional<AddressModel> address = co_await _resources.getAddress(addressId, in))
            addresses.append(std::move(*address));
    }
    co_return PartnerModel(
        PartnerModel::Fields{.id = row.id,
                             .partnerType = row.partnerType.value_or(QList<PartnerType>()),
                             .companyName = row.companyName,
                             .firstName = row.firstName,
                             .lastName = row.lastName,
                             .logo = std::move(logo),
                             .sectorOfActivity = row.sectorOfActivity,
                             .rib = row.rib,
                             .art = row.art,
                             .nif = row.nif,
                             .nis = row.nis,
                             .rc = row.rc,
                             .email = row.email,
                             .phoneNumber = row.phoneNumber,
                             .activityCategory = row.activityCategory,
                             .defaultAddressID = row.defaultAddressID,
                             .defaultAddress = std::move(defaultAddress),
                             .addresses = std::move(addresses),
                             .addressesIDs = addressIds,
                             .companyLegal = row.companyLegal,
                             .isCompany = row.isCompany});
}

// The sort keys are checked before the transaction opens, yet inside the try, so a refused key is
// reported under the same prefix as a failed query. An empty sorting list passes the check.
QCoro::Task<Pagination<PartnerModel>> PartnerServiceImpl::listPartners(int pageSize,
                                                                       ListQuery query) {
    try {
        for (const SortingProperty& sort : query.sortingList) {
            bool known = false;
            for (const auto& allowed : sortColumns())
                known = known || allowed.first == sort.field();
            if (!known)
                throw AppException(QStringLiteral("Unknown sort key for partners: \"%1\".")
                                       .arg(quotedInput(sort.field())));
        }
        // The count, the page and what its partners name are read in one snapshot.
        co_return co_await _database.database().transaction(
            [&](Transaction& tx) { return pageInside(pageSize, query, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to list partners: "));
    }
}

// Runs inside the transaction of listPartners, which has already checked the sort fields.
QCoro::Task<Pagination<PartnerModel>> PartnerServiceImpl::pageInside(int pageSize,
                                                                     const ListQuery& query,
                                                                     SqlRunner& in) {
    AppDatabase& db = _database.database();
    // The join is an outer one so that a partner without a default address still shows in the page
    // and counts in the total.
    PagedQuery paged(QStringLiteral("\"Partner\" LEFT JOIN \"Address\" ON \"Address\".\"ID\" = "
                                    "\"Partner\".\"Default_Address_ID\""),
                     sortColumns(), kPartnerIdColumn);
    // Only the partner's columns are selected: the address serves to filter and sort, and its own
    // "ID" must not mix with the partner's when the row is mapped.
    paged.select(QStringLiteral("\"Partner\".*"));
    // The columns given in one call are alternatives, while separate calls narrow the result
    // further.
    if (query.firstlastName)
        paged.whereContains({QStringLiteral("\"Partner\".\"FirstName\""),
                             QStringLiteral("\"Partner\".\"LastName\"")},
                            *query.firstlastName);
    if (query.address)
        paged.whereContains(
            {QStringLiteral("\"Address\".\"Address1\""), QStringLiteral("\"Address\".\"Address2\""),
             QStringLiteral("\"Address\".\"Address3\""), QStringLiteral("\"Address\".\"City\""),
             QStringLiteral("\"Address\".\"PostalCode\""),
             QStringLiteral("\"Address\".\"Country_ID\"")},
            *query.address);
    if (query.nif) paged.whereContains({QStringLiteral("\"Partner\".\"NIF\"")}, *query.nif);
    if (query.rc) paged.whereContains({QStringLiteral("\"Partner\".\"RC\"")}, *query.rc);
    // The types are stored comma-joined by name: the type is one whole item of that list, so
    // the page is full and the total counts that type alone.
    if (query.partnerType)
        paged.where(QStringLiteral("instr(',' || COALESCE(\"Partner\".\"PartnerType\", '') || ',', "
                                   "?) > 0"),
                    {QStringLiteral(",%1,").arg(enumName(*query.partnerType))});
    // The order of the list is the order of precedence: the first key sorts, the next ones settle
    // its ties. Any mode other than Ascending sorts downwards.
    QList<PagedQuery::SortKey> keys;
    for (const SortingProperty& sort : query.sortingList)
        keys.append({sort.field(), sort.mode() == SortingMode::Ascending ? Qt::AscendingOrder
                                                                         : Qt::DescendingOrder});
    // Negative values are raised to 0. The size is held in 64 bits, so the offset is multiplied in
    // 64 bits as well: page 2 with a size of 20 starts at row 40.
    const qint64 size = qMax(pageSize, 0);
    const int pageNumber = qMax(query.page, 0);
    const Page page = co_await paged.page(in, keys, size * pageNumber, size);

    QList<PartnerModel> partners;
    // Keeps the first row of each partner id and drops a repeated one before its logo and
    // addresses are read, without disturbing the order of the page.
    QSet<qint64> seen;
    for (const SqlRow& row : page.rows) {
        PartnerData partner = db.partner().map(row);
        if (seen.contains(partner.id)) continue;
        seen.insert(partner.id);
        // Each partner kept costs its own lookups for the logo and the addresses, one after the
        // other, so the page size drives the number of reads.
        partners.append(co_await modelOf(std::move(partner), in));
    }
    // The page number reported is the one raised to 0, while the page size is returned as the
    // caller gave it.
    co_return Pagination<PartnerModel>(std::move(partners), pageNumber, pageSize, int(page.total));
}

QCoro::Task<std::optional<PartnerModel>> PartnerServiceImpl::getPartner(qint64 id) {
    co_return co_await getPartner(id, _database.database());
}

QCoro::Task<std::optional<PartnerModel>> PartnerServiceImpl::getPartner(qint64 id, SqlRunner& in) {
    try {
        co_return co_await readInside(id, in);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get partner: "));
    }
}

// Adds no prefix of its own, because deleteInside calls it too and its failures should then carry
// only the prefix of the deletion. An unknown id gives none, not a failure, unlike in the update
// and the deletion.
QCoro::Task<std::optional<PartnerModel>> PartnerServiceImpl::readInside(qint64 id, SqlRunner& in) {
    SqlArgs args{id};
    const QList<PartnerData> rows = co_await in.selectFrom(
        _database.database().partner(), QStringLiteral("WHERE \"ID\" = ?"), std::move(args));
    if (rows.isEmpty()) co_return std::nullopt;
    co_return co_await modelOf(rows.first(), in);
}

QCoro::Task<qint64> PartnerServiceImpl::addPartner(PartnerModel partner) {
    co_return co_await addPartner(std::move(partner), _database.database());
}

// The lambda moves the partner into addInside, so it is good for a single run: a second call would
// pass on a model already emptied.
QCoro::Task<qint64> PartnerServiceImpl::addPartner(PartnerModel partner, SqlRunner& in) {
    try {
        co_return co_await in.transaction(
            [&](Transaction& tx) { return addInside(std::move(partner), tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add partner: "));
    }
}

// An absent field is left unassigned in the companion, where updateInside would assign none to it.
QCoro::Task<qint64> PartnerServiceImpl::addInside(PartnerModel p, SqlRunner& in) {
    PartnerCompanion row;
    if (const std::optional<QList<PartnerType>> types = storedTypes(p.partnerType()))
        row.partnerType = types;
    if (p.companyName()) row.companyName = p.companyName();
    if (p.firstName()) row.firstName = p.firstName();
    if (p.lastName()) row.lastName = p.lastName();
    if (p.sectorOfActivity()) row.sectorOfActivity = p.sectorOfActivity();
    if (p.nif()) row.nif = p.nif();
    if (p.nis()) row.nis = p.nis();
    if (p.rc()) row.rc = p.rc();
    if (p.art()) row.art = p.art();
    if (p.rib()) row.rib = p.rib();
    if (p.email()) row.email = p.email();
    if (p.phoneNumber()) row.phoneNumber = p.phoneNumber();
    if (p.activityCategory()) row.activityCategory = p.activityCategory();
    if (p.defaultAddressID()) row.defaultAddressID = p.defaultAddressID();
    if (p.addressesIDs()) row.addresses = p.addressesIDs();
    if (p.companyLegal()) row.companyLegal = p.companyLegal();
    if (p.isCompany()) row.isCompany = p.isCompany();
    // A new partner has no earlier logo, hence the none given as the current id. The file comes
    // first because the row stores its id, and it goes through the same runner as the insert.
    row.logoId = co_await replaceLogo(_files, p.logo(), p.companyName(), std::nullopt, in);
    co_return co_await in.insertInto(_database.database().partner(), std::move(row));
}

QCoro::Task<void> PartnerServiceImpl::updatePartner(PartnerModel partner) {
    co_await updatePartner(std::move(partner), _database.database());
}

QCoro::Task<void> PartnerServiceImpl::updatePartner(PartnerModel partner, SqlRunner& in) {
    try {
        co_await in.transaction(
            [&](Transaction& tx) { return updateInside(std::move(partner), tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to update partner: "));
    }
}

// The order matters: the id is required, the stored logo id is read, the logo is settled against
// it, and only then is the row written.
QCoro::Task<void> PartnerServiceImpl::updateInside(PartnerModel p, SqlRunner& in) {
    if (!p.id()) throw AppException(QStringLiteral("A partner without an ID cannot be updated."));
    const qint64 id = *p.id();
    // The model carries logo bytes but not the id of their file, so the id has to come from the
    // stored row for replaceLogo to compare against. An unknown partner is refused here, before
    // any file is touched.
    const SqlRows current = co_await in.select(
        QStringLiteral("SELECT \"LogoId\" FROM \"Partner\" WHERE \"ID\" = ?"), id);
    if (current.isEmpty()) throw AppException(notFound(id));
    const SqlValue storedLogo = current.first().value(QStringLiteral("LogoId"));
    // A null column has to become none, since converting it to text would give an empty id
    // instead.
    const std::optional<QString> logoId =
        storedLogo.isNull() ? std::nullopt : std::optional<QString>(storedLogo.toString());

    PartnerCompanion row;
    // These fields are assigned even when absent, so the caller must pass the complete partner: a
    // model holding only an id and an email would erase the names, the tax numbers, the address
    // list and the logo.
    row.partnerType = storedTypes(p.partnerType());
    row.companyName = p.companyName();
    row.firstName = p.firstName();
    row.lastName = p.lastName();
    row.logoId = co_await replaceLogo(_files, p.logo(), p.companyName(), logoId, in);
    row.sectorOfActivity = p.sectorOfActivity();
    row.nif = p.nif();
    row.nis = p.nis();
    row.rc = p.rc();
    row.email = p.email();
    row.phoneNumber = p.phoneNumber();
    row.activityCategory = p.activityCategory();
    row.defaultAddressID = p.defaultAddressID();
    row.addresses = p.addressesIDs();
    row.companyLegal = p.companyLegal();
    if (p.art()) row.art = p.art();
    if (p.rib()) row.rib = p.rib();
    if (p.isCompany()) row.isCompany = p.isCompany();
    SqlArgs args{id};
    const qint64 updated = co_await in.updateWhere(_database.database().partner(), std::move(row),
                                                   QStringLiteral("\"ID\" = ?"), std::move(args));
    // A write that matched no row is reported as a missing partner, so it cannot pass for a
    // success.
    if (updated == 0) throw AppException(notFound(id));
}

QCoro::Task<bool> PartnerServiceImpl::canDeletePartner(qint64 id) {
    co_return co_await canDeletePartner(id, _database.database());
}

// Joins one EXISTS per referencing column with OR into a single query, starting with EXISTS
// (SELECT 1 FROM "Order" WHERE "Partner_ID" = ?1). The numbered parameter lets all the tests share
// the one id bound; a plain ? would ask for a value per table.
QCoro::Task<bool> PartnerServiceImpl::canDeletePartner(qint64 id, SqlRunner& in) {
    QStringList uses;
    for (const auto& [table, column] : referencingColumns())
        uses.append(
            QStringLiteral("EXISTS (SELECT 1 FROM \"%1\" WHERE \"%2\" = ?1)").arg(table, column));
    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT ") + uses.join(QStringLiteral(" OR ")) + QStringLiteral(" AS used"),
        id);
    // The OR gives 1 when some table names the partner and 0 otherwise. An id that belongs to no
    // partner therefore counts as deletable, and deleteInside finds that out from its row count.
    co_return rows.value(0).value(QStringLiteral("used")).toLongLong() == 0;
}

QCoro::Task<void> PartnerServiceImpl::deletePartner(qint64 id) {
    co_await deletePartner(id, _database.database());
}

QCoro::Task<void> PartnerServiceImpl::deletePartner(qint64 id, SqlRunner& in) {
    try {
        co_await in.transaction([&](Transaction& tx) { return deleteInside(id, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to delete partner: "));
    }
}

QCoro::Task<void> PartnerServiceImpl::deleteInside(qint64 id, SqlRunner& in) {
    // The check and the deletion share the transaction: nothing can start using the partner
    // in between.
    if (!co_await canDeletePartner(id, in))
        throw AppException(QStringLiteral("Can't delete partner with ID: %1").arg(id));
    // Read before the deletion, because the event needs the types and names and the row is gone
    // afterwards.
    const std::optional<PartnerModel> partner = co_await readInside(id, in);
    SqlArgs args{id};
    const qint64 deleted = co_await in.deleteWhere(_database.database().partner(),
                                                   QStringLiteral("\"ID\" = ?"), std::move(args));
    // An unknown id passes the check for uses and reads as none, and is refused here when no row
    // is deleted.
    if (deleted == 0) throw AppException(notFound(id));
    if (!partner) co_return;
    // The event carries only the id, the types and the names, so its listeners cannot count on the
    // logo, the addresses or the company name.
    const PartnerModel announced(PartnerModel::Fields{.id = partner->id(),
                                                      .partnerType = partner->partnerType(),
                                                      .firstName = partner->firstName(),
                                                      .lastName = partner->lastName()});
    // The model is captured by value because the callback may run after this coroutine has ended.
    // The service and its bus must still exist at that moment.
    in.afterCommit([this, announced] { _bus.fireEvent(PartnerDeletedEvent(announced)); });
}

}  // namespace kordavel
