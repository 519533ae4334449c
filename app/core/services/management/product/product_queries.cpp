/*
 * Runs the catalogue, variant, category, tax and file reads on the runner it was given, so the
 * same code works on the database or inside an open transaction. Lists of ids travel as one bound
 * JSON text that json_each unpacks, which keeps the statement the same for any number of ids. The
 * two reference checks share one builder of EXISTS tests and differ only in how they join them.
 */
#include "core/services/management/product/product_queries.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/product/stock_sql_values.h"

namespace kordavel {

namespace {

template <typename Row>
std::optional<Row> firstOf(const QList<Row>& rows) {
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

// Every table whose rows name a variant in their `Product_ID`.
const QStringList& tablesNamingVariants() {
    // The order here is the order in which holdersOf reports tables. A table added to the list is
    // covered by isReferenced and holdersOf alike.
    static const QStringList tables{QStringLiteral("Order_line"),
                                    QStringLiteral("Quote_line"),
                                    QStringLiteral("Invoice_line"),
                                    QStringLiteral("Ticket_line"),
                                    QStringLiteral("StockMoveLine"),
                                    QStringLiteral("StockRecipeLine"),
                                    QStringLiteral("StockTransformationLine"),
                                    QStringLiteral("StockAdjustment")};
    return tables;
}

}  // namespace

QCoro::Task<std::optional<ProductData>> ProductQueries::product(qint64 id) {
    SqlArgs args{id};
    co_return firstOf(co_await _runner.selectFrom(_database.product(), "WHERE \"ID\" = ?", args));
}

QCoro::Task<std::optional<ProductCatalogData>> ProductQueries::catalog(qint64 id) {
    SqlArgs args{id};
    co_return firstOf(
        co_await _runner.selectFrom(_database.productCatalog(), "WHERE \"ID\" = ?", args));
}

QCoro::Task<std::optional<ProductCategoryData>> ProductQueries::category(qint64 id) {
    SqlArgs args{id};
    co_return firstOf(
        co_await _runner.selectFrom(_database.productCategory(), "WHERE \"ID\" = ?", args));
}

QCoro::Task<QList<ProductData>> ProductQueries::variantsOf(QList<qint64> catalogIds) {
    // No ids means no rows, so the statement is skipped.
    if (catalogIds.isEmpty()) co_return {};
    const SqlArgs args{idListJson(catalogIds)};
    co_return co_await _runner.selectFrom(
        _database.product(),
        QStringLiteral("WHERE \"ProductCatalog_ID\" IN (SELECT value FROM json_each(?)) ORDER BY "
                       "\"ID\""),
        args);
}

QCoro::Task<QHash<QString, QByteArray>> ProductQueries::fileContents(QStringList fileIds) {
    // Callers collect ids without filtering them; empty and repeated ones are dropped here, and if
    // nothing remains no statement runs.
    fileIds.removeAll(QString());
    fileIds.removeDuplicates();
    QHash<QString, QByteArray> contents;
    if (fileIds.isEmpty()) co_return contents;
    const SqlRows rows = co_await _runner.select(
        QStringLiteral("SELECT \"fileId\", \"content\" FROM \"File\" WHERE \"fileId\" IN "
                       "(SELECT value FROM json_each(?))"),
        textListJson(fileIds));
    for (const SqlRow& row : rows) {
        const QByteArray content = row.at(1).toByteArray();
        // An empty content is treated like a missing file: its id is absent from the result, so
        // callers need only one lookup to cover both.
        if (!content.isEmpty()) contents.insert(row.at(0).toString(), content);
    }
    co_return contents;
}

QCoro::Task<QList<TaxData>> ProductQueries::taxes(QList<qint64> ids) {
    if (ids.isEmpty()) co_return {};
    const SqlArgs args{idListJson(ids)};
    co_return co_await _runner.selectFrom(
        _database.tax(),
        QStringLiteral("WHERE \"ID\" IN (SELECT value FROM json_each(?)) ORDER BY \"ID\""), args);
}

namespace {

// One EXISTS test per table that can hold a variant or the catalogue, with its bound values.
struct HolderTests {
    // `tables[i]` is the table that `tests[i]` looks into; holdersOf relies on the two lists
    // staying in step.
    QStringList tables;
    QStringList tests;
    SqlArgs args;
};

HolderTests holderTests(const QList<qint64>& productIds, std::optional<qint64> catalogId) {
    HolderTests t;
    // Without variants the JSON list isn't bound either, which shifts the coupon's parameter
    // number below.
    if (!productIds.isEmpty()) {
        // One bound list for any number of variants, read by every test.
        t.args.append(idListJson(productIds));
        for (const QString& table : tablesNamingVariants()) {
            t.tables.append(table);
            t.tests.append(QStringLiteral("EXISTS (SELECT 1 FROM \"%1\" WHERE \"Product_ID\" IN "
                                          "(SELECT value FROM json_each(?1)))")
                               .arg(table));
        }
    }
    if (catalogId) {
        // Coupons keep the catalogues they apply to as comma-joined ids.
        t.tables.append(QStringLiteral("Coupon"));
        // Commas around both sides make the match cover whole ids: `3, 12` becomes `,3,12,`, which
        // contains `,12,` but not `,2,`. The parameter number is taken before the value is
        // appended: ?2 after the variants' list, ?1 when there is none.
        t.tests.append(
            QStringLiteral("EXISTS (SELECT 1 FROM \"Coupon\" WHERE instr(',' || replace(ifnull("
                           "\"ProductCatalog_IDs\", ''), ' ', '') || ',', ',' || ?%1 || ',') > 0)")
                .arg(t.args.size() + 1));
        t.args.append(QString::number(*catalogId));
    }
    return t;
}

}  // namespace

QCoro::Task<bool> ProductQueries::isReferenced(QList<qint64> productIds,
                                               std::optional<qint64> catalogId) {
    const HolderTests t = holderTests(productIds, catalogId);
    // Neither variants nor a catalogue given: nothing can refer to them, and a SELECT without
    // tests would not be valid SQL.
    if (t.tests.isEmpty()) co_return false;
    const SqlRows rows = co_await _runner.selectArgs(QStringLiteral("SELECT ") +
                                                         t.tests.join(QStringLiteral(" OR ")) +
                                                         QStringLiteral(" AS used"),
                                                     t.args);
    co_return !rows.isEmpty() && rows.first().at(0).toLongLong() != 0;
}

QCoro::Task<QStringList> ProductQueries::holdersOf(QList<qint64> productIds,
                                                   std::optional<qint64> catalogId) {
    const HolderTests t = holderTests(productIds, catalogId);
    QStringList holders;
    if (t.tests.isEmpty()) co_return holders;
    const SqlRows rows = co_await _runner.selectArgs(
        QStringLiteral("SELECT ") + t.tests.join(QStringLiteral(", ")), t.args);
    if (rows.isEmpty()) co_return holders;
    // The single row has one column per test, so column i answers for `tables[i]`.
    for (int i = 0; i < t.tables.size(); ++i)
        if (rows.first().at(i).toLongLong() != 0) holders.append(t.tables[i]);
    co_return holders;
}

}  // namespace kordavel
