/*
 * Reads and writes the company row together with its logo, kept in the file store, and its default
 * address, reached through the resources service. Overloads without a runner pass on the database
 * itself, so both forms share one path. Adding, updating and setting the address open a
 * transaction on the runner and leave the work to an `...Inside` method, which hands that same
 * transaction to the services it calls; row, logo and address therefore change together or not at
 * all. Reads fetch the plain row first and let `modelOf` add the logo bytes and the address.
 * Failures leave the public methods with a prefix naming the operation.
 */
#include "core/services/management/company/company_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/address.g.h"
#include "core/services/database/db_definition/tables/company.g.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/file/stored_logo.h"
#include "core/services/management/operation_failure.h"
#include "core/services/management/resources/resources_service.h"

namespace kordavel {

namespace {

// The local company lives under this fixed id: `getCompany` reads no other row, and `addCompany`
// writes here whatever id its model carries.
constexpr qint64 kCompanyRow = 1;

// Words the id as the caller gave it, so a model without an id reads "Company with ID null not
// found."
QString notFound(const std::optional<qint64>& id) {
    return QStringLiteral("Company with ID %1 not found.")
        .arg(id ? QString::number(*id) : QStringLiteral("null"));
}

// The columns a write takes from the model: those whose value is there, so that a write never
// clears one.
CompanyCompanion givenColumns(const CompanyModel& c) {
    // A column not assigned here stays out of the write. The id, logo, administrator, code and
    // address fields of the model are not taken over: callers set the first three themselves, and
    // an address given in the model has to go through `setAddress`. A text that is present but
    // empty still counts as a value and overwrites the column.
    CompanyCompanion row;
    if (c.nif()) row.nif = c.nif();
    if (c.nis()) row.nis = c.nis();
    if (c.rc()) row.rc = c.rc();
    if (c.art()) row.art = c.art();
    if (c.companyName()) row.companyName = c.companyName();
    if (c.phone()) row.phone = c.phone();
    if (c.activityCategory()) row.activityCategory = c.activityCategory();
    if (c.currencySymbol()) row.currencySymbol = c.currencySymbol();
    if (c.email()) row.email = c.email();
    if (c.website()) row.website = c.website();
    if (c.taxRegime()) row.taxRegime = c.taxRegime();
    if (c.ifuActivity()) row.ifuActivity = c.ifuActivity();
    if (c.ifuThreshold()) row.ifuThreshold = c.ifuThreshold();
    if (c.ifuMinimumTax()) row.ifuMinimumTax = c.ifuMinimumTax();
    return row;
}

// Gives an empty string rather than a null one, which a default-built `QString` would be.
QString part(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral(""));
}

}  // namespace

CompanyServiceImpl::CompanyServiceImpl(FilesService& files, DatabaseService& database,
                                       ResourcesService& resources)
    : _files(files), _database(database), _resources(resources) {}

// Turns a table row into the full model with up to two further reads, both on `in`, so that inside
// a transaction they see what it has already written. The row is taken by value because the
// coroutine needs it after each suspension.
QCoro::Task<CompanyModel> CompanyServiceImpl::modelOf(CompanyData row, SqlRunner& in) {
    std::optional<QByteArray> logo;
    if (row.logoId) {
        const std::optional<FileModel> file = co_await _files.getFile(*row.logoId, in);
        // A logo id whose file is not found leaves the model without a logo; the read itself still
        // succeeds.
        if (file) logo = file->content();
    }
    std::optional<AddressModel> address;
    if (row.defaultAddressID) address = co_await _resources.getAddress(row.defaultAddressID, in);
    co_return CompanyModel(CompanyModel::Fields{.id = row.id,
                                                .nif = row.nif,
                                                .nis = row.nis,
                                                .logo = std::move(logo),
                                                .rc = row.rc,
                                                .art = row.art,
                                                .adminUser = row.adminUser,
                                                .companyName = row.companyName,
                                                .address = std::move(address),
                                                .phone = row.phone,
                                                .email = row.email,
                                                .website = row.website,
                                                .code = row.code,
                                                .activityCategory = row.activityCategory,
                                                .currencySymbol = row.currencySymbol,
                                                .defaultAddressID = row.defaultAddressID,
                                                .addressesIDs = row.addresses,
                                                .taxRegime = row.taxRegime,
                                                .ifuActivity = row.ifuActivity,
                                                .ifuThreshold = row.ifuThreshold,
                                                .ifuMinimumTax = row.ifuMinimumTax});
}

QCoro::Task<std::optional<CompanyModel>> CompanyServiceImpl::getCompany() {
    co_return co_await getCompany(_database.database());
}

// An absent row is an ordinary answer, which `addInside` relies on to choose between insert and
// update; only a failing query throws.
QCoro::Task<std::optional<CompanyModel>> CompanyServiceImpl::getCompany(SqlRunner& in) {
    try {
        SqlArgs args{kCompanyRow};
        // The database object only names the table here. The query runs on `in`, so a caller's
        // open transaction is respected.
        const QList<CompanyData> rows = co_await in.selectFrom(
            _database.database().company(), QStringLiteral("WHERE \"ID\" = ?"), std::move(args));
        if (rows.isEmpty()) co_return std::nullopt;
        co_return co_await modelOf(rows.first(), in);
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to get company: "));
    }
}

// Answers the id to write into the row, or none when the logo column must be left as it is.
QCoro::Task<std::optional<QString>> CompanyServiceImpl::storeLogo(const CompanyModel& company,
                                                                  std::optional<QString> current,
                                                                  SqlRunner& in) {
    // No logo and a logo of zero bytes are treated alike: both keep the stored one, so an update
    // cannot remove a logo by sending empty bytes.
    if (!company.logo() || company.logo()->isEmpty()) co_return std::nullopt;
    co_return co_await replaceLogo(_files, company.logo(), company.companyName(),
                                   std::move(current), in);
}

QCoro::Task<qint64> CompanyServiceImpl::addCompany(CompanyModel company) {
    co_return co_await addCompany(std::move(company), _database.database());
}

// Insert or update is decided inside the transaction, together with the write that follows from
// it.
QCoro::Task<qint64> CompanyServiceImpl::addCompany(CompanyModel company, SqlRunner& in) {
    try {
        // Awaiting inside the `try` is what lets the handler see a failure; returning the bare
        // task would let it escape without the prefix. The lambda may capture by reference because
        // this coroutine's frame, which holds `company`, stays alive until the transaction ends.
        // It moves the model out, so it can serve one run only.
        co_return co_await in.transaction(
            [&](Transaction& tx) { return addInside(std::move(company), tx); });
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to add company: "));
    }
}

// Works on row 1 whatever the model says: a company handed in with id 7 updates row 1 when that
// exists and is otherwise inserted as row 1.
QCoro::Task<qint64> CompanyServiceImpl::addInside(CompanyModel company, SqlRunner& in) {
    if (co_await getCompany(in)) {
        // Only the id is replaced; the other fields reach the update as given.
        const CompanyModel::Changes rowOne{.id = kCompanyRow};
        co_await updateInside(company.copyWith(rowOne), in);
        co_return kCompanyRow;
    }
    // A first insert has no earlier logo to compare with or replace, hence the empty `current`
    // passed to `storeLogo`.
    CompanyCompanion row = givenColumns(company);
    row.id = kCompanyRow;
    if (const std::optional<QString> logoId = co_await storeLogo(company, std::nullopt, in))
        row.logoId = logoId;
    co_await in.insertInto(_database.database().company(), std::move(row));
    co_return kCompanyRow;
}

QCoro::Task<void> CompanyServiceImpl::updateCompany(CompanyModel company) {
    co_await updateCompany(std::move(company), _database.database());
}

QCoro::Task<void> CompanyServiceImpl::updateCompany(CompanyModel company, SqlRunner& in) {
    try {
        co_await in.transaction(
            [&](Transaction& tx) { return updateInside(std::move(company), tx); });
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to update company: "));
    }
}

// Shared by `updateCompany` and by `addCompany` on an existing row, and must run in a transaction
// because it may replace the logo file before it knows that the row exists.
QCoro::Task<void> CompanyServiceImpl::updateInside(CompanyModel company, SqlRunner& in) {
    CompanyCompanion row = givenColumns(company);
    // A model without an id means the local company.
    const qint64 id = company.id().value_or(kCompanyRow);
    // The stored logo id is read first because `storeLogo` needs it to recognise unchanged bytes
    // and to know which file a new logo replaces.
    const SqlRows current = co_await in.select(
        QStringLiteral("SELECT \"LogoId\" FROM \"Company\" WHERE \"ID\" = ?"), id);
    const SqlValue stored = current.value(0).value(QStringLiteral("LogoId"));
    std::optional<QString> currentLogo;
    // A NULL column must become "no current logo", not an empty file id.
    if (!stored.isNull()) currentLogo = stored.toString();
    // The same bytes keep their file; new ones replace it, the old file going with the change.
    std::optional<QString> logoId = co_await storeLogo(company, std::move(currentLogo), in);
    // Without a new id the column is left out, which keeps the present logo.
    if (logoId) row.logoId = std::move(logoId);
    // This assigns a value that holds none, so the column is written as NULL. Leaving the field
    // unassigned, as `givenColumns` does for absent values, would keep the old administrator.
    row.adminUser = std::optional<QString>();
    SqlArgs args{id};
    const RowCount updated = co_await in.updateWhere(_database.database().company(), std::move(row),
                                                     QStringLiteral("\"ID\" = ?"), std::move(args));
    // The logo stored above goes with the rollback this failure causes.
    updated.expectOne(OperationFailure(notFound(company.id())));
}

QCoro::Task<void> CompanyServiceImpl::setAddress(qint64 companyId, AddressModel address) {
    co_await setAddress(companyId, std::move(address), _database.database());
}

QCoro::Task<void> CompanyServiceImpl::setAddress(qint64 companyId, AddressModel address,
                                                 SqlRunner& in) {
    try {
        co_await in.transaction(
            [&](Transaction& tx) { return setAddressInside(companyId, std::move(address), tx); });
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to get company: "));
    }
}

// Has two paths once the company is found: without a linked address it inserts one and links it,
// otherwise it rewrites the linked row in place, so the company's link keeps its id.
QCoro::Task<void> CompanyServiceImpl::setAddressInside(qint64 companyId, AddressModel address,
                                                       SqlRunner& in) {
    AppDatabase& db = _database.database();
    // Passed by copy to the query and moved only into the linking update, since both look for the
    // same company.
    SqlArgs companyArgs{companyId};
    const QList<CompanyData> rows =
        co_await in.selectFrom(db.company(), QStringLiteral("WHERE \"ID\" = ?"), companyArgs);
    // Leaving before anything is written means an unknown company never gains a stray address row.
    if (rows.isEmpty()) co_return;
    // Both paths use these filled-in parts, so a part missing from the new address blanks the old
    // text instead of surviving from it. It also makes `address1` certain to hold a value when the
    // rewrite dereferences it.
    const AddressModel parts(AddressModel::Fields{.address1 = part(address.address1()),
                                                  .address2 = part(address.address2()),
                                                  .address3 = part(address.address3()),
                                                  .city = part(address.city()),
                                                  .state = part(address.state()),
                                                  // A country id names a country row: an
                                                  // empty text would name none.
                                                  .countryId = address.countryId(),
                                                  .postalCode = part(address.postalCode())});
    const std::optional<qint64> linked = rows.first().defaultAddressID;
    if (!linked) {
        // The address has to exist first, as its new id is what the company row stores.
        const qint64 id = co_await _resources.addAddress(parts, in);
        CompanyCompanion link{.defaultAddressID = std::optional<qint64>(id)};
        const RowCount linkedNow = co_await in.updateWhere(
            db.company(), std::move(link), QStringLiteral("\"ID\" = ?"), std::move(companyArgs));
        // A failure here also undoes the address just inserted, as both belong to one transaction.
        linkedNow.expectOne(OperationFailure(notFound(companyId)));
        co_return;
    }
    // The position and the server's id of the address stay as they are.
    AddressCompanion rewrite{.address1 = *parts.address1(),
                             .address2 = parts.address2(),
                             .address3 = parts.address3(),
                             .city = parts.city(),
                             .state = parts.state(),
                             .countryID = parts.countryId(),
                             .postalCode = parts.postalCode()};
    SqlArgs addressArgs{*linked};
    // A link to an address row that is gone fails here; no replacement is created.
    const RowCount updated = co_await in.updateWhere(
        db.address(), std::move(rewrite), QStringLiteral("\"ID\" = ?"), std::move(addressArgs));
    updated.expectOne(
        OperationFailure(QStringLiteral("Address with ID %1 not found.").arg(*linked)));
}

QCoro::Task<Pagination<CompanyModel>> CompanyServiceImpl::listCompanies() {
    try {
        AppDatabase& db = _database.database();
        // The count and the rows are read in one transaction, so that they agree.
        co_return co_await db.transaction([&](Transaction& tx) { return pageInside(tx); });
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to list companies: "));
    }
}

// Builds the single page offered. With 14 companies it carries the 10 lowest ids and a total of
// 14.
QCoro::Task<Pagination<CompanyModel>> CompanyServiceImpl::pageInside(SqlRunner& in) {
    const SqlRows counted =
        co_await in.select(QStringLiteral("SELECT count(\"ID\") AS n FROM \"Company\""));
    const int total = counted.value(0).value(QStringLiteral("n")).toInt();
    SqlArgs args{qint64(kPageSize)};
    // Ordering by id keeps the same companies on the page from one call to the next, which LIMIT
    // alone does not promise.
    const QList<CompanyData> rows =
        co_await in.selectFrom(_database.database().company(),
                               QStringLiteral("ORDER BY \"ID\" LIMIT ? OFFSET 0"), std::move(args));
    QList<CompanyModel> companies;
    companies.reserve(rows.size());
    // Each row may cost a logo and an address read, one after the other; the page size bounds that
    // work.
    for (const CompanyData& row : rows) companies.append(co_await modelOf(row, in));
    co_return Pagination<CompanyModel>(std::move(companies), 1, kPageSize, total);
}

// Unlike `setAddress`, an id without a row is an error here. After row 1 is deleted, `getCompany`
// answers none and the next `addCompany` inserts it afresh.
QCoro::Task<void> CompanyServiceImpl::deleteCompany(qint64 id) {
    try {
        SqlArgs args{id};
        const RowCount deleted = co_await _database.database().deleteWhere(
            _database.database().company(), QStringLiteral("\"ID\" = ?"), std::move(args));
        deleted.expectOne(OperationFailure(notFound(id)));
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to delete company: "));
    }
}

}  // namespace kordavel
