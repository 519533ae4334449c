/*
 * Turns a typed text into SQLite queries and their rows into search hits. search builds one
 * escaped LIKE pattern, awaits partners, products, quotes, orders and invoices in turn on the same
 * database, then sorts the joined hits by kind. Partners and products add a full-text word lookup
 * to the pattern, while the three document kinds go through matchingDocuments, which chooses
 * between gathering candidates and reading by date. In these queries ?1 is the pattern and ?2,
 * where present, the text for an index, so SQL fragments and bound arguments must be kept in step.
 * productForCode stands apart and looks up one variant by id or SKU.
 */
#include "core/services/management/search/global_search_service_impl.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/text_search_schema.h"
#include "core/services/database/queries/paged_query.h"

#include <algorithm>

namespace kordavel {

namespace {

// The partner's display name in SQL: the trimmed company name when it is not empty, else the
// first and last names joined by a space and trimmed.
QString displayName(const QString& alias) {
    // A company name " Acme " gives "Acme"; with no company name, first name "Ana" and no last
    // name give "Ana", the outer TRIM removing the joining space. The COALESCEs keep the result
    // from being null, so a missing partner row yields empty text.
    return QStringLiteral(
               "(CASE WHEN TRIM(COALESCE(%1.\"CompanyName\", '')) <> '' THEN "
               "TRIM(%1.\"CompanyName\") ELSE TRIM(COALESCE(%1.\"FirstName\", '') || ' ' || "
               "COALESCE(%1.\"LastName\", '')) END)")
        .arg(alias);
}

// Whether an expression contains the search pattern, bound once as ?1.
QString matches(const QString& expression) {
    // The numbered ?1 lets one statement repeat this condition for several columns with a single
    // bound value. The column is lowered here and search lowers the typed text, so both sides meet
    // in lower case; a null column counts as empty text. The ESCAPE clause must name the character
    // that escape() inserts.
    return QStringLiteral("LOWER(COALESCE(%1, '')) LIKE ?1 ESCAPE '\\'").arg(expression);
}

// Keeps SQL NULL apart from an empty text, which stays a value.
std::optional<QString> optionalText(const SqlValue& value) {
    if (value.isNull()) return std::nullopt;
    return value.toString();
}

// Without the null test a missing id would come out as 0, indistinguishable from a number read
// from the row.
std::optional<qint64> optionalId(const SqlValue& value) {
    if (value.isNull()) return std::nullopt;
    return value.toLongLong();
}

// A null or blank reference falls back to the id, so document 42 without a reference is titled
// "#42". A reference with other characters is returned as stored, spaces included.
QString documentTitle(const SqlValue& reference, qint64 id) {
    const QString text = reference.isNull() ? QString() : reference.toString();
    if (text.trimmed().isEmpty()) return QStringLiteral("#") + QString::number(id);
    return text;
}

// A partner is a customer when one of its types is "customer" or it has none, a supplier
// when it has other types only.
SearchHitKind partnerKind(const SqlValue& types) {
    // "supplier, customer" gives customer and "supplier" gives supplier. Blank parts do not count
    // as types, so a stored "," is treated like no type at all and gives customer.
    bool typed = false;
    const QStringList parts = types.isNull() ? QStringList() : types.toString().split(u',');
    for (const QString& part : parts) {
        const QString name = part.trimmed();
        if (name == QStringLiteral("customer")) return SearchHitKind::customer;
        typed = typed || !name.isEmpty();
    }
    return typed ? SearchHitKind::supplier : SearchHitKind::customer;
}

// Blank parts are left out so that the separator appears only between two real values. With
// neither phone nor email the result is empty text.
QString contactLine(const std::optional<QString>& phone, const std::optional<QString>& email) {
    QStringList parts;
    if (phone && !phone->trimmed().isEmpty()) parts.append(*phone);
    if (email && !email->trimmed().isEmpty()) parts.append(*email);
    return parts.join(QStringLiteral(" · "));
}

// The documents' shared shape: the reference and the partner's name are matched, the newest
// first (dates compared as instants). `candidates`, when given, is the condition that gathers
// the matching documents instead of testing every document.
QString documentSql(const QString& table, const QString& reference, const QString& date,
                    const QString& extraColumns, int limit, const QString& candidates = {}) {
    // The default condition tests reference and partner name on the joined row. The LEFT JOIN
    // keeps documents without a partner, which can then match by reference only, since their
    // partner name is empty and the pattern is not.
    const QString where = candidates.isEmpty()
                              ? matches(QStringLiteral("d.\"") + reference + QLatin1Char('"')) +
                                    QStringLiteral(" OR ") +
                                    matches(displayName(QStringLiteral("p")))
                              : candidates;
    // The multi-argument arg() fills the markers in one pass, so inserted SQL is not scanned again
    // for markers. The id breaks ties between equal dates, which keeps the rows under LIMIT the
    // same from one run to the next.
    return QStringLiteral(
               "SELECT d.\"ID\" AS id, d.\"%2\" AS reference, p.\"ID\" AS partner, %4 AS "
               "partnerName%5 FROM \"%1\" d LEFT JOIN \"Partner\" p ON p.\"ID\" = d.\"Partner_ID\" "
               "WHERE %6 ORDER BY julianday(d.\"%3\") DESC, d.\"ID\" DESC LIMIT %7")
        .arg(table, reference, date, displayName(QStringLiteral("p")), extraColumns, where,
             QString::number(limit));
}

// The documents whose reference contains the text (the candidates of the reference's text index,
// each tested) or whose
// partner's name does (the partners found first, then their documents by partner), newest
// first. Among few of them (each part counted to its bound), they are gathered and sorted; among
// more, or for a text too short for the index, the documents are read newest first and each is
// tested, which finds the newest within a few rows.
QCoro::Task<SqlRows> matchingDocuments(SqlRunner& in, QString table, QString reference,
                                       QString date, QString extraColumns, int limit,
                                       QString pattern, QString text) {
    // Gathering needs both an index on this very column and a text long enough for it. Otherwise
    // the plain form runs, which mentions ?1 only and so is given the pattern alone.
    const text_search_schema::TextIndex* index = text_search_schema::indexOf(table, reference);
    if (!index || !text_search_schema::indexable(text))
        co_return co_await in.select(documentSql(table, reference, date, extraColumns, limit),
                                     pattern);
    // Uses ?1, while the index lookup below uses ?2; statements that combine the two bind the
    // pattern first and the candidate text second.
    const QString partners = QStringLiteral(
                                 "SELECT c.\"ID\" FROM \"%1\" c WHERE c.\"Partner_ID\" IN "
                                 "(SELECT p.\"ID\" FROM \"Partner\" p WHERE %2)")
                                 .arg(table, matches(displayName(QStringLiteral("p"))));
    // The index's candidates, tested exactly on their rows below.
    const QString found =
        QStringLiteral("SELECT rowid FROM %1 WHERE \"%2\" LIKE ?2").arg(index->name, index->column);
    // Both subqueries stop one row past the bound, so counting stays cheap however common the text
    // is, and one part reaching kExactCountRows + 1 is enough to exceed the bound. A document
    // found both by reference and by partner counts twice, which can only tip the choice towards
    // reading by date; the hits are the same either way.
    const SqlRows counted = co_await in.select(
        QStringLiteral("SELECT (SELECT count(*) FROM (%1 LIMIT %3)) + (SELECT count(*) FROM (%2 "
                       "LIMIT %3))")
            .arg(found, partners, QString::number(kExactCountRows + 1)),
        pattern, text_search_schema::candidatePattern(text));
    const qint64 candidates = counted.isEmpty() ? 0 : counted.first().at(0).toLongLong();
    if (candidates > kExactCountRows)
        co_return co_await in.select(documentSql(table, reference, date, extraColumns, limit),
                                     pattern);
    // UNION drops a document found by both parts. The exact conditions are applied again because
    // the index lookup only proposes rows; without them a candidate that does not contain the
    // typed text literally could be shown.
    const QString gathered =
        QStringLiteral("d.\"ID\" IN (%1 UNION %2) AND (%3 OR %4)")
            .arg(found, partners, matches(QStringLiteral("d.\"") + reference + QLatin1Char('"')),
                 matches(displayName(QStringLiteral("p"))));
    co_return co_await in.select(documentSql(table, reference, date, extraColumns, limit, gathered),
                                 pattern, text_search_schema::candidatePattern(text));
}

// Expects the column names chosen in documentSql. Only invoices pass an order id.
SearchHit documentHit(SearchHitKind kind, const SqlRow& row,
                      std::optional<qint64> orderId = std::nullopt) {
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    std::optional<QString> partner;
    // The partner's id decides, not the name: displayName gives empty text instead of NULL when no
    // partner row was joined, so testing the name would give such a document an empty subtitle
    // instead of none.
    if (!row.value(QStringLiteral("partner")).isNull())
        partner = row.value(QStringLiteral("partnerName")).toString();
    return SearchHit({.kind = kind,
                      .id = id,
                      .title = documentTitle(row.value(QStringLiteral("reference")), id),
                      .subtitle = partner,
                      .orderId = orderId});
}

}  // namespace

// Turns "50%_a" into "50\%\_a", so the typed signs are looked for as themselves and do not act as
// wildcards.
QString GlobalSearchServiceImpl::escape(const QString& text) {
    QString escaped = text;
    // The backslash must be doubled first. Done last, it would also double the backslashes just
    // put before "%" and "_", and these would become wildcards again.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped;
}

// The text is taken by value and the pattern and trimmed text live in this coroutine's frame, so
// the references handed to the helpers stay valid while each one is awaited.
QCoro::Task<QList<SearchHit>> GlobalSearchServiceImpl::search(QString text) {
    const QString trimmed = text.trimmed();
    PagedQuery::requireSearchable(trimmed);
    // The length is taken after trimming, so " a " counts as one character and returns before the
    // database is touched.
    if (trimmed.size() < 2) co_return QList<SearchHit>();
    const QString pattern = QLatin1Char('%') + escape(trimmed.toLower()) + QLatin1Char('%');
    AppDatabase& db = _database.database();
    QList<SearchHit> hits = co_await partners(pattern, trimmed, db);
    hits += co_await products(pattern, trimmed, db);
    hits += co_await quotes(pattern, trimmed, db);
    hits += co_await orders(pattern, trimmed, db);
    hits += co_await invoices(pattern, trimmed, db);
    // The sort puts the kinds in the enum's order whatever order the helpers ran in. It must be
    // stable: within a kind the hits already stand in their query's order, by name or newest
    // first, and that order has to survive.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        return enumIndex(a.kind()) < enumIndex(b.kind());
    });
    co_return hits;
}

// Matches name, phone, email or NIF by the pattern, or the name by its words. The rows are then
// split into customers and suppliers, with customers returned first.
QCoro::Task<QList<SearchHit>> GlobalSearchServiceImpl::partners(const QString& pattern,
                                                                const QString& text,
                                                                SqlRunner& in) {
    const QString name = displayName(QStringLiteral("p"));
    // Also the names holding words that start with the typed ones, accents folded.
    const QString words = text_search_schema::wordPrefixQuery(text);
    // The clause is added only when the text yields words, because it brings ?2 into the
    // statement. The argument list below follows the same test, so placeholders and values agree
    // in number.
    const QString byWords = words.isEmpty()
                                ? QString()
                                : QStringLiteral(
                                      " OR p.\"ID\" IN (SELECT rowid FROM partner_name_search "
                                      "WHERE partner_name_search MATCH ?2)");
    // Both kinds share one limit of 10 rows, applied by name before the split. If the first ten
    // matches are all customers, five are shown and no supplier appears, even when one matches
    // further down.
    const QString sql =
        QStringLiteral(
            "SELECT p.\"ID\" AS id, %1 AS name, p.\"PartnerType\" AS types, p.\"PhoneNumber\" AS "
            "phone, p.\"Email\" AS email, p.\"NIF\" AS nif FROM \"Partner\" p WHERE "
            "COALESCE(p.\"Archived\", 0) = 0 AND (%2 OR %3 OR %4 OR %5%7) ORDER BY name, p.\"ID\" "
            "LIMIT %6")
            .arg(name, matches(name), matches(QStringLiteral("p.\"PhoneNumber\"")),
                 matches(QStringLiteral("p.\"Email\"")), matches(QStringLiteral("p.\"NIF\"")),
                 QString::number(2 * kHitsPerKind), byWords);
    SqlArgs args{pattern};
    if (!words.isEmpty()) args.append(words);
    const SqlRows rows = co_await in.selectArgs(sql, std::move(args));
    QList<SearchHit> customers;
    QList<SearchHit> suppliers;
    for (const SqlRow& row : rows) {
        const SearchHitKind kind = partnerKind(row.value(QStringLiteral("types")));
        QList<SearchHit>& list = kind == SearchHitKind::customer ? customers : suppliers;
        // Skips the row but goes on reading, since later rows may still belong to the other kind.
        if (list.size() >= kHitsPerKind) continue;
        const std::optional<QString> phone = optionalText(row.value(QStringLiteral("phone")));
        const std::optional<QString> email = optionalText(row.value(QStringLiteral("email")));
        list.append(SearchHit({.kind = kind,
                               .id = row.value(QStringLiteral("id")).toLongLong(),
                               .title = row.value(QStringLiteral("name")).toString(),
                               .subtitle = contactLine(phone, email),
                               .phone = phone,
                               .email = email}));
    }
    co_return customers + suppliers;
}

// Returns one hit per catalogue, not per variant, so several variants with matching SKUs do not
// repeat the same product.
QCoro::Task<QList<SearchHit>> GlobalSearchServiceImpl::products(const QString& pattern,
                                                                const QString& text,
                                                                SqlRunner& in) {
    const QString words = text_search_schema::wordPrefixQuery(text);
    // As for partners, the word clause and its ?2 argument are present together or not at all.
    const QString byWords = words.isEmpty()
                                ? QString()
                                : QStringLiteral(
                                      " OR c.\"ID\" IN (SELECT rowid FROM product_name_search "
                                      "WHERE product_name_search MATCH ?2)");
    // Per catalogue the lowest variant id and SKU; a catalogue matches by its name or by the SKU
    // of any of its variants.
    const QString sql =
        QStringLiteral(
            "SELECT c.\"ID\" AS catalogId, c.\"Name\" AS name, (SELECT MIN(v.\"ID\") FROM "
            "\"Product\" v WHERE v.\"ProductCatalog_ID\" = c.\"ID\") AS variantId, (SELECT "
            "MIN(v.\"sku\") FROM \"Product\" v WHERE v.\"ProductCatalog_ID\" = c.\"ID\") AS sku "
            "FROM \"ProductCatalog\" c WHERE COALESCE(c.\"Archived\", 0) = 0 AND (%1 OR EXISTS "
            "(SELECT 1 FROM \"Product\" v WHERE v.\"ProductCatalog_ID\" = c.\"ID\" AND %2)%4) "
            "ORDER BY c.\"Name\", c.\"ID\" LIMIT %3")
            .arg(matches(QStringLiteral("c.\"Name\"")), matches(QStringLiteral("v.\"sku\"")),
                 QString::number(kHitsPerKind), byWords);
    SqlArgs args{pattern};
    if (!words.isEmpty()) args.append(words);
    const SqlRows rows = co_await in.selectArgs(sql, std::move(args));
    QList<SearchHit> hits;
    for (const SqlRow& row : rows) {
        const qint64 catalogId = row.value(QStringLiteral("catalogId")).toLongLong();
        const std::optional<qint64> variant = optionalId(row.value(QStringLiteral("variantId")));
        // The hit's id is a variant's when the catalogue has one, else the catalogue's own;
        // catalogId is set in both cases. The SKU shown is the lowest of the catalogue, which need
        // not be the one that matched.
        hits.append(SearchHit({.kind = SearchHitKind::product,
                               .id = variant.value_or(catalogId),
                               .title = row.value(QStringLiteral("name")).isNull()
                                            ? QString(QStringLiteral(""))
                                            : row.value(QStringLiteral("name")).toString(),
                               .subtitle = optionalText(row.value(QStringLiteral("sku"))),
                               .catalogId = catalogId}));
    }
    co_return hits;
}

// Needs no extra columns, so matchingDocuments gets an empty text for them and the rows carry just
// what documentHit reads.
QCoro::Task<QList<SearchHit>> GlobalSearchServiceImpl::quotes(const QString& pattern,
                                                              const QString& text, SqlRunner& in) {
    const SqlRows rows = co_await matchingDocuments(
        in, QStringLiteral("Quote"), QStringLiteral("Quote_ref"), QStringLiteral("Quote_date"),
        QString(), kHitsPerKind, pattern, text);
    QList<SearchHit> hits;
    for (const SqlRow& row : rows) hits.append(documentHit(SearchHitKind::quote, row));
    co_return hits;
}

QCoro::Task<QList<SearchHit>> GlobalSearchServiceImpl::orders(const QString& pattern,
                                                              const QString& text, SqlRunner& in) {
    // Sales and purchases share the rows: the newest matches decide which kinds show.
    const SqlRows rows = co_await matchingDocuments(
        in, QStringLiteral("Order"), QStringLiteral("Order_ref"), QStringLiteral("Order_date"),
        QStringLiteral(", d.\"OrderType\" AS type"), 2 * kHitsPerKind, pattern, text);
    // Of ten rows with eight purchases and two sales, five purchases and both sales are kept. The
    // rows come newest first, so the ones dropped are the oldest of their kind.
    QList<SearchHit> sales;
    QList<SearchHit> purchases;
    for (const SqlRow& row : rows) {
        // Only the exact text "buy" makes a purchase; other values, a null type included, are
        // listed as sales.
        const bool buy = row.value(QStringLiteral("type")).toString() == QStringLiteral("buy");
        QList<SearchHit>& list = buy ? purchases : sales;
        if (list.size() < kHitsPerKind)
            list.append(documentHit(buy ? SearchHitKind::purchase : SearchHitKind::sale, row));
    }
    co_return sales + purchases;
}

// Also selects the order's id, so that the hit carries it; an invoice without an order gets no
// value there.
QCoro::Task<QList<SearchHit>> GlobalSearchServiceImpl::invoices(const QString& pattern,
                                                                const QString& text,
                                                                SqlRunner& in) {
    const SqlRows rows = co_await matchingDocuments(
        in, QStringLiteral("Invoice"), QStringLiteral("Invoice_ref"),
        QStringLiteral("Invoice_date"), QStringLiteral(", d.\"Order_ID\" AS orderId"), kHitsPerKind,
        pattern, text);
    QList<SearchHit> hits;
    for (const SqlRow& row : rows)
        hits.append(documentHit(SearchHitKind::invoice, row,
                                optionalId(row.value(QStringLiteral("orderId")))));
    co_return hits;
}

// The prefix alone decides how the code is read: a text that starts with it is looked up by id and
// is not tried as a SKU afterwards.
QCoro::Task<std::optional<ScannedProduct>> GlobalSearchServiceImpl::productForCode(QString code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    const QString prefix = QString::fromLatin1(kProductQrPrefix);
    QString condition;
    SqlValue argument;
    if (trimmed.startsWith(prefix)) {
        bool ok = false;
        const qint64 id = trimmed.mid(prefix.size()).toLongLong(&ok);
        condition = QStringLiteral("v.\"ID\" = ?");
        // "kordavel:product:12" looks up variant 12. When the rest is not a number, as in
        // "kordavel:product:12x", the id -1 stands in, so the query still runs and finds nothing
        // as long as stored ids are positive.
        argument = ok ? id : qint64(-1);
    } else {
        // Exact: a SKU that differs in letter case is another product's.
        condition = QStringLiteral("v.\"sku\" = ?");
        argument = trimmed;
    }
    // The inner join leaves out a variant without a catalogue. Should several variants share the
    // SKU, the ordering makes the lowest id the answer.
    const SqlRows rows = co_await _database.database().select(
        QStringLiteral("SELECT v.\"ID\" AS productId, c.\"ID\" AS catalogId, c.\"Name\" AS name "
                       "FROM \"Product\" v JOIN \"ProductCatalog\" c ON c.\"ID\" = "
                       "v.\"ProductCatalog_ID\" WHERE %1 AND COALESCE(c.\"Archived\", 0) = 0 "
                       "ORDER BY v.\"ID\" LIMIT 1")
            .arg(condition),
        argument);
    if (rows.isEmpty()) co_return std::nullopt;
    const SqlRow& row = rows.first();
    co_return ScannedProduct(row.value(QStringLiteral("productId")).toLongLong(),
                             row.value(QStringLiteral("catalogId")).toLongLong(),
                             row.value(QStringLiteral("name")).toString());
}

}  // namespace kordavel
