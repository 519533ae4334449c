/*
 * Reads rows of the tax table and turns them into models, decoding the stored rule each time.
 * Single lookups and listings both pass through modelOf(), so they reject the same rows. Each
 * catches its own failures and rethrows them under a prefix that names the operation.
 */
#include "core/services/management/tax_service/tax_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/tax.g.h"
#include "core/services/management/tax_service/taxes/business_tax.h"

namespace kordavel {

TaxModel TaxServiceImpl::modelOf(const TaxData& row) {
    // NULL and empty are both refused here, whereas a class name that loadData() does not know
    // passes and gives a model with a null rule.
    if (!row.calculatorClass || row.calculatorClass->isEmpty())
        throw AppException(QStringLiteral("The tax %1 has no calculator class").arg(row.id));
    return TaxModel({.id = row.id,
                     .name = row.name,
                     .description = row.description,
                     .tax = business_tax::loadData(*row.calculatorClass, row.data)});
}

QCoro::Task<TaxModel> TaxServiceImpl::getTax(qint64 id) {
    co_return co_await getTax(id, _database.database());
}

QCoro::Task<TaxModel> TaxServiceImpl::getTax(qint64 id, SqlRunner& in) {
    // Declared outside the try because the value is returned after it, and optional because there
    // is no tax until a row has been decoded.
    std::optional<TaxModel> tax;
    try {
        const QList<TaxData> rows =
            co_await in.selectFrom(_database.database().tax(), QStringLiteral("WHERE \"ID\" = ?"),
                                   SqlRunner::makeArgs(id));
        // Thrown within the try, so a missing row gets the same prefix as a failed read or an
        // unreadable rule.
        if (rows.isEmpty()) throw AppException(QStringLiteral("No tax with id %1").arg(id));
        tax.emplace(modelOf(rows.first()));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get tax: "));
    }
    co_return std::move(*tax);
}

QCoro::Task<Pagination<TaxModel>> TaxServiceImpl::listTaxes(TaxListRequest request) {
    AppDatabase& db = _database.database();
    // Stays empty without a type filter. The filter ends in a space because ORDER BY is appended
    // directly to it below.
    QString where;
    SqlArgs args;
    if (request.taxType) {
        where = QStringLiteral("WHERE \"TaxType\" = ? ");
        args.append(enumName(*request.taxType));
    }
    try {
        const SqlRows count =
            co_await db.select(QStringLiteral("SELECT count(*) AS n FROM \"Tax\" ") + where, args);
        // The count binds only the filter, the page two more values in the order of its
        // placeholders: the filter value, then 10 and 0 for the default page size.
        SqlArgs pageArgs = args;
        pageArgs << qint64(request.pageSize) << qint64(0);
        const QList<TaxData> rows = co_await db.selectFrom(
            db.tax(), where + QStringLiteral("ORDER BY \"ID\" LIMIT ? OFFSET ?"), pageArgs);
        QList<TaxModel> items;
        items.reserve(rows.size());
        // One row that cannot be decoded fails the whole listing; it is not skipped.
        for (const TaxData& row : rows) items.append(modelOf(row));
        // The total comes from the count and not from the page: with 25 matching taxes and a page
        // size of 10, the result holds 10 items and a total of 25.
        co_return Pagination<TaxModel>(std::move(items), 1, request.pageSize,
                                       int(count.first().value(QStringLiteral("n")).toLongLong()));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to list taxes: "));
    }
}

}  // namespace kordavel
