/*
 * Reads and writes the shared reference rows and turns them into models. An overload without a
 * runner passes the database itself to the overload that takes one, and that one does the work, so
 * both answer alike. Adding a category first climbs its parents to build the display path, stores
 * that text with the row, then reads the row back, all on the same runner. Operations that run
 * under a try hand a failure to rethrowUnder with a text naming the operation; building a path and
 * setting a position have no such step of their own.
 */
#include "core/services/management/resources/resources_service_imp.h"

#include "core/errors/app_exception.h"
#include "core/models/errors/model_errors.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/address.g.h"
#include "core/services/database/db_definition/tables/country.g.h"
#include "core/services/database/db_definition/tables/currency.g.h"
#include "core/services/database/db_definition/tables/product_category.g.h"
#include "core/services/database/queries/paged_query.h"

#include <QSet>

namespace kordavel {

namespace {

// A NULL name becomes a null QString, and createPathCategory relies on that to notice a category
// without a name.
ProductCategoryModel categoryOf(const ProductCategoryData& row) {
    return ProductCategoryModel(row.id, row.name.value_or(QString()), row.path.value_or(QString()),
                                row.parentID);
}

// Designated initialisers must follow the order in which AddressModel::Fields declares its
// members, so a new field has to be added here at its declared place.
AddressModel addressOf(const AddressData& row) {
    return AddressModel(AddressModel::Fields{.id = row.id,
                                             .address1 = row.address1,
                                             .address2 = row.address2,
                                             .address3 = row.address3,
                                             .city = row.city,
                                             .state = row.state,
                                             .countryId = row.countryID,
                                             .postalCode = row.postalCode,
                                             .latitude = row.latitude,
                                             .longitude = row.longitude});
}

// Compares the whole name after lowering its case: "All" and "ALL" match, "All goods" does not.
bool namedAll(const QString& name) {
    return name.toLower() == QLatin1String("all");
}

// A value of a reference list that the lists cannot show without.
QString required(const SqlValue& value, const char* what) {
    // The listing methods call this inside their try, so one row with a missing value fails the
    // whole list under that method's failure text; the row is not skipped.
    if (value.isNull())
        throw TypeError(QStringLiteral("A stored %1 is missing.").arg(QLatin1String(what)));
    return value.toString();
}

// The query has to name its count "n", because the result is looked up by that name. The text is
// taken by value so that the suspended coroutine owns it.
QCoro::Task<int> countOf(SqlRunner& in, QString sql) {
    const SqlRows rows = co_await in.select(std::move(sql));
    co_return rows.value(0).value(QStringLiteral("n")).toInt();
}

}  // namespace

QCoro::Task<std::optional<ProductCategoryModel>> ResourcesServiceImpl::getCategory(qint64 id) {
    co_return co_await getCategory(id, _database.database());
}

QCoro::Task<std::optional<ProductCategoryModel>> ResourcesServiceImpl::getCategory(qint64 id,
                                                                                   SqlRunner& in) {
    try {
        SqlArgs args{id};
        const QList<ProductCategoryData> rows =
            co_await in.selectFrom(_database.database().productCategory(),
                                   QStringLiteral("WHERE \"ID\" = ?"), std::move(args));
        // An id without a row is an ordinary answer, not an error; createPathCategory uses it to
        // end its climb at a parent that is not stored.
        if (rows.isEmpty()) co_return std::nullopt;
        co_return categoryOf(rows.first());
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get category: "));
    }
}

QCoro::Task<QList<ProductCategoryModel>> ResourcesServiceImpl::listCategories(
    std::optional<QString> pathCategory) {
    try {
        AppDatabase& db = _database.database();
        // Stays empty without a filter, so the statement is then only the ORDER BY and reads the
        // whole table.
        QString where;
        SqlArgs args;
        if (pathCategory) {
            // The text is matched as it stands: "%" or "_" in a name are no wildcards.
            where = QStringLiteral("WHERE \"Path\" LIKE ? ESCAPE '\\' ");
            // Added in the same branch as the condition, so placeholders and arguments agree in
            // number in both cases. SQLite's LIKE by default ignores case for ASCII letters only:
            // "office" finds "Office > Chairs", but "é" does not find "É". A row whose path is
            // NULL does not match.
            args.append(PagedQuery::containsPattern(*pathCategory));
        }
        const QList<ProductCategoryData> rows = co_await db.selectFrom(
            db.productCategory(), where + QStringLiteral("ORDER BY \"ID\""), std::move(args));
        QList<ProductCategoryModel> categories;
        categories.reserve(rows.size());
        for (const ProductCategoryData& row : rows) categories.append(categoryOf(row));
        co_return categories;
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to list Categories: "));
    }
}

QCoro::Task<std::optional<ProductCategoryModel>> ResourcesServiceImpl::addCategory(
    ProductCategoryModel category) {
    co_return co_await addCategory(std::move(category), _database.database());
}

// The stored path is worked out once, from the parents as they stand at the insert. A parent must
// therefore be stored before its child: a parent id without a row ends the climb, and the names
// above it would be absent from the path.
QCoro::Task<std::optional<ProductCategoryModel>> ResourcesServiceImpl::addCategory(
    ProductCategoryModel category, SqlRunner& in) {
    try {
        // Runs on the caller's runner, so a parent inserted earlier in the same open transaction
        // is found.
        const QString path = co_await createPathCategory(category, in);
        ProductCategoryCompanion row{.name = std::optional<QString>(category.name()),
                                     .path = std::optional<QString>(path),
                                     .parentID = category.parentId()};
        const qint64 id =
            co_await in.insertInto(_database.database().productCategory(), std::move(row));
        // Read back by its new id, so the answer shows the row as stored, not the argument.
        co_return co_await getCategory(id, in);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add category: "));
    }
}

QCoro::Task<QString> ResourcesServiceImpl::createPathCategory(ProductCategoryModel category) {
    co_return co_await createPathCategory(std::move(category), _database.database());
}

// Climbs from the category towards its root, putting each name in front of those already gathered.
// For "Chairs" under "Office" under the root "All", the list is [Chairs], then [Office, Chairs];
// "All" has no parent, so the loop ends before adding it and the path is "Office > Chairs". A
// starting category without a parent gives an empty path unless it is named "all".
QCoro::Task<QString> ResourcesServiceImpl::createPathCategory(ProductCategoryModel category,
                                                              SqlRunner& in) {
    const auto requireName = [](const ProductCategoryModel& c) {
        if (c.name().isNull())
            throw ArgumentError(QStringLiteral("The category with ID %1 has no name.").arg(c.id()));
    };
    requireName(category);
    // Answers the name as it is spelled, so "ALL" stays "ALL". The loop below leaves such names
    // out, so this case has to be settled first.
    if (namedAll(category.name())) co_return category.name();
    QStringList names;
    std::optional<ProductCategoryModel> current = std::move(category);
    // A chain that comes back on itself (rows written elsewhere) ends where it loops.
    QSet<qint64> visited;
    while (current && current->parentId()) {
        // Repeated for each ancestor that has a parent, since a stored one may have a NULL name
        // too. A root ends the loop before this check.
        requireName(*current);
        if (!namedAll(current->name())) names.prepend(current->name());
        const qint64 parent = *current->parentId();
        // With category 5 under 7, and 7 stored as its own parent, 7 is followed once and its name
        // added; meeting 7 a second time ends the climb. Without this the loop would not end.
        if (visited.contains(parent)) break;
        visited.insert(parent);
        current = co_await getCategory(parent, in);
    }
    co_return names.join(QStringLiteral(" > "));
}

QCoro::Task<std::optional<AddressModel>> ResourcesServiceImpl::getAddress(
    std::optional<qint64> id) {
    // Settled before the database is asked for, so a missing id costs no query.
    if (!id) co_return std::nullopt;
    co_return co_await getAddress(id, _database.database());
}

QCoro::Task<std::optional<AddressModel>> ResourcesServiceImpl::getAddress(std::optional<qint64> id,
                                                                          SqlRunner& in) {
    // Tested again because callers with a runner reach this overload directly, and the id is
    // dereferenced below.
    if (!id) co_return std::nullopt;
    try {
        SqlArgs args{*id};
        const QList<AddressData> rows = co_await in.selectFrom(
            _database.database().address(), QStringLiteral("WHERE \"ID\" = ?"), std::move(args));
        if (rows.isEmpty()) co_return std::nullopt;
        co_return addressOf(rows.first());
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get address: "));
    }
}

QCoro::Task<qint64> ResourcesServiceImpl::addAddress(AddressModel address) {
    co_return co_await addAddress(std::move(address), _database.database());
}

QCoro::Task<qint64> ResourcesServiceImpl::addAddress(AddressModel address, SqlRunner& in) {
    try {
        // Parts that are not set are never assigned to the companion. The first line is unwrapped
        // before it is assigned, while the other parts are handed over as optionals.
        AddressCompanion row;
        if (address.address1()) row.address1 = *address.address1();
        if (address.address2()) row.address2 = address.address2();
        if (address.address3()) row.address3 = address.address3();
        if (address.city()) row.city = address.city();
        if (address.state()) row.state = address.state();
        if (address.countryId()) row.countryID = address.countryId();
        if (address.postalCode()) row.postalCode = address.postalCode();
        // Half a position is no position.
        if (address.latitude() && address.longitude()) {
            row.latitude = address.latitude();
            row.longitude = address.longitude();
        }
        co_return co_await in.insertInto(_database.database().address(), std::move(row));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add address: "));
    }
}

// Puts only the two coordinates in the companion and writes them in one update, so they change
// together. An id without a row updates nothing and answers false; a failing update reaches the
// caller without an added text.
QCoro::Task<bool> ResourcesServiceImpl::setAddressLocation(qint64 id, double latitude,
                                                           double longitude) {
    AddressCompanion position{.latitude = std::optional<double>(latitude),
                              .longitude = std::optional<double>(longitude)};
    SqlArgs args{id};
    const qint64 updated = co_await _database.database().updateWhere(
        _database.database().address(), std::move(position), QStringLiteral("\"ID\" = ?"),
        std::move(args));
    co_return updated > 0;
}

QCoro::Task<Pagination<CountryModel>> ResourcesServiceImpl::listCountries() {
    try {
        AppDatabase& db = _database.database();
        const int total =
            co_await countOf(db, QStringLiteral("SELECT count(\"ID\") AS n FROM \"Country\""));
        // Every country: the partner and company forms offer the whole list.
        const SqlRows rows = co_await db.select(
            QStringLiteral("SELECT \"ID\", \"Label\" FROM \"Country\" ORDER BY rowid"));
        QList<CountryModel> countries;
        countries.reserve(rows.size());
        for (const SqlRow& row : rows)
            countries.append(CountryModel(required(row[QStringLiteral("ID")], "country id"),
                                          required(row[QStringLiteral("Label")], "country label")));
        // Taken before the list is moved into the page: inside the call below, the move could
        // happen before the size is read.
        const int size = int(countries.size());
        co_return Pagination<CountryModel>(std::move(countries), 1, size, total);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to list countries: "));
    }
}

QCoro::Task<Pagination<CurrencyModel>> ResourcesServiceImpl::listCurrencies(int pageSize) {
    try {
        AppDatabase& db = _database.database();
        const int total = co_await countOf(
            db, QStringLiteral("SELECT count(\"CurrencySymbol\") AS n FROM \"Currency\""));
        // SQLite takes a negative LIMIT as no limit, so -1 would fetch the whole table; raised to
        // 0, it fetches no rows.
        SqlArgs args{qint64(qMax(0, pageSize))};
        const SqlRows rows = co_await db.select(
            QStringLiteral("SELECT \"CurrencySymbol\", \"Label\" FROM \"Currency\" ORDER BY rowid "
                           "LIMIT ? OFFSET 0"),
            std::move(args));
        QList<CurrencyModel> currencies;
        currencies.reserve(rows.size());
        for (const SqlRow& row : rows)
            currencies.append(
                CurrencyModel(required(row[QStringLiteral("CurrencySymbol")], "currency symbol"),
                              required(row[QStringLiteral("Label")], "currency label")));
        // The total counts the whole table, not the rows fetched: with 150 stored currencies and a
        // page size of 20, the list holds 20 and the total is 150.
        co_return Pagination<CurrencyModel>(std::move(currencies), 1, pageSize, total);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to list currencies: "));
    }
}

}  // namespace kordavel
