/*
 * Reads and writes rows of a synchronised table through the caller's SqlSession, finding them by
 * the server id kept as text in Remote_ID. Table and column names are put into the SQL as quoted
 * identifiers, while values are bound. The central path is upsertPulled: it finds the local row,
 * either named beforehand by KnownPulledRow or looked up, drops columns that must not be
 * overwritten, then updates or inserts. The hint and the last SQL texts live in thread-local
 * variables, so KnownPulledRow only helps an upsert made on its own thread and within its
 * lifetime.
 */
#include "core/services/sync_service/tables/sync_table_config.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace kordavel::sync_rows {

namespace {

// Identifiers cannot be bound as parameters, so they are quoted here, and an inner quote is
// doubled: a"b becomes "a""b".
QString quoted(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Gives the same text as quoted(), but appends in place and copies the name only when it holds a
// quote.
void appendQuoted(QString& into, const QString& name) {
    into += QLatin1Char('"');
    if (name.contains(QLatin1Char('"'))) {
        QString escaped = name;
        into += escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    } else {
        into += name;
    }
    into += QLatin1Char('"');
}

// The ids 3 and 7 become the text [3,7]. Bound as one parameter and unpacked by json_each, it
// keeps the statement the same however many ids there are.
QString idListText(const QList<qint64>& ids) {
    QJsonArray array;
    for (const qint64 id : ids) array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace

namespace {

// Set by KnownPulledRow on the connection's thread, for the upsert that follows.
struct Known {
    // Null means that no row is named. Otherwise this and remoteId point at the strings given to
    // KnownPulledRow's constructor, which must outlive that object.
    const QString* sqlTable = nullptr;
    const QString* remoteId = nullptr;
    // None here means the caller looked and found no row, which is a different thing from no hint
    // at all.
    std::optional<qint64> localId;
};
// One slot per thread: a second KnownPulledRow in the same scope replaces the first, and whichever
// is destroyed first empties it.
thread_local Known known;

// The row KnownPulledRow names for this table and server id, taken once.
std::optional<std::optional<qint64>> takeKnown(const QString& sqlTable, const QString& remoteId) {
    // The outer optional is none when there is no usable hint and the caller must look the row up.
    // An inner none says that no row holds the server id, so the caller inserts.
    if (!known.sqlTable) return std::nullopt;
    const bool same = *known.sqlTable == sqlTable && *known.remoteId == remoteId;
    const std::optional<qint64> localId = known.localId;
    // Emptied even when the hint names another record, so that it cannot be applied to a later
    // one.
    known = {};
    if (!same) return std::nullopt;
    return localId;
}

}  // namespace

KnownPulledRow::KnownPulledRow(const QString& sqlTable, const QString& remoteId,
                               std::optional<qint64> localId) {
    known = {&sqlTable, &remoteId, localId};
}

// Also drops a hint that no upsert took, so the stored pointers do not outlast the scope.
KnownPulledRow::~KnownPulledRow() {
    known = {};
}

std::optional<qint64> localIdForRemoteId(SqlSession& s, const QString& sqlTable,
                                         const QString& remoteId) {
    // Run for every pulled record: the text for the last table is kept.
    thread_local QString lastTable;
    thread_local QString sql;
    // The isEmpty test covers the first call on a thread, before any table has been remembered.
    if (sql.isEmpty() || sqlTable != lastTable) {
        sql.clear();
        sql.reserve(48 + sqlTable.size());
        sql += QStringLiteral("SELECT \"ID\" FROM ");
        appendQuoted(sql, sqlTable);
        sql += QStringLiteral(" WHERE \"Remote_ID\" = ? LIMIT 1");
        lastTable = sqlTable;
    }
    SqlStatement st = s.prepare(sql);
    // With LIMIT 1 and no ordering, a second row holding the same id goes unnoticed here;
    // hasRemoteId is the function that reports it.
    if (!st.bind(remoteId).step()) return std::nullopt;
    return st.int64(0);
}

bool hasRemoteId(SqlSession& s, const QString& sqlTable, const QString& remoteId) {
    // Two rows are enough to tell a single holder from a duplicate, so the search stops there.
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"ID\" FROM ") + quoted(sqlTable) +
                                QStringLiteral(" WHERE \"Remote_ID\" = ? LIMIT 2"));
    if (!st.bind(remoteId).step()) return false;
    if (st.step())
        throw AppException(QStringLiteral("Two rows of %1 hold the server id %2")
                               .arg(sqlTable, remoteId.left(32)));
    return true;
}

qint64 maxRemoteId(SqlSession& s, const QString& sqlTable) {
    // Compared as integers: as texts "7" would beat "12".
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"Remote_ID\" FROM ") + quoted(sqlTable) +
                                QStringLiteral(" WHERE \"Remote_ID\" IS NOT NULL"));
    st.bind();
    // Starting at 0 makes 0 the answer for an empty table and keeps a negative id from being
    // returned. Texts that parseInteger refuses are skipped: "7", "12" and "x9" give 12.
    qint64 greatest = 0;
    while (st.step()) {
        const std::optional<qint64> id = sync_wire::parseInteger(st.text(0));
        if (id) greatest = std::max(greatest, *id);
    }
    return greatest;
}

// Differs from maxRemoteId for mixed texts: SQLite's CAST takes the leading digits, so "12abc"
// counts as 12 here and is skipped there.
qint64 maxRemoteIdCast(SqlSession& s, const QString& sqlTable) {
    SqlStatement st = s.prepare(
        QStringLiteral("SELECT MAX(CAST(\"Remote_ID\" AS INTEGER)) AS m FROM ") + quoted(sqlTable));
    // MAX over no rows, or over nulls alone, still yields one row, whose value is null.
    if (!st.bind().step() || st.isNull(0)) return 0;
    return std::max<qint64>(0, st.int64(0));
}

void setRemoteId(SqlSession& s, const QString& sqlTable, qint64 localId, const QString& remoteId) {
    // The hint may say that no row holds this server id, which the update below can make untrue.
    // An upsert that trusted it would insert a second row for the same record.
    known = {};
    s.execute(QStringLiteral("UPDATE ") + quoted(sqlTable) +
                  QStringLiteral(" SET \"Remote_ID\" = ? WHERE \"ID\" = ?"),
              remoteId, localId);
}

SqlRows rowsByIds(SqlSession& s, const QString& sqlTable, const QList<qint64>& ids) {
    if (ids.isEmpty()) return {};
    return s.select(QStringLiteral("SELECT * FROM ") + quoted(sqlTable) +
                        QStringLiteral(" WHERE \"ID\" IN (SELECT value FROM json_each(?))"),
                    {idListText(ids)});
}

namespace {

// The references of the pulled tables that a record may carry as null only because the row's
// parent had not reached the server yet when the row was sent: column to parent table.
const QHash<QString, QList<std::pair<QString, QString>>>& pulledReferences() {
    // Table and column names are compared with case, so each must be spelled as the upsert
    // receives it, such as Order_Line_ID in Delivery_line. A misspelled entry raises no error: the
    // column merely loses its protection against a pulled null.
    static const QHash<QString, QList<std::pair<QString, QString>>> references = {
        {"Order",
         {{"Partner_ID", "Partner"},
          {"Invoice_address_ID", "Address"},
          {"Delivery_address_ID", "Address"}}},
        {"Invoice",
         {{"Partner_ID", "Partner"},
          {"Order_ID", "Order"},
          {"Origin_invoice_ID", "Invoice"},
          {"Origin_ticket_ID", "Ticket"}}},
        {"Payment", {{"Partner_ID", "Partner"}, {"Invoice_ID", "Invoice"}}},
        {"Quote",
         {{"Partner_ID", "Partner"},
          {"Invoice_address_ID", "Address"},
          {"Delivery_address_ID", "Address"},
          {"Order_ID", "Order"}}},
        {"Ticket", {{"Order_ID", "Order"}}},
        {"Delivery",
         {{"Delivery_address_ID", "Address"},
          {"Order_ID", "Order"},
          {"Transport_provider_ID", "Partner"}}},
        {"Order_line", {{"Order_ID", "Order"}}},
        {"Invoice_line", {{"invoice_ID", "Invoice"}, {"Order_line_ID", "Order_line"}}},
        {"Quote_line", {{"Quote_ID", "Quote"}}},
        {"Ticket_line", {{"ticket_ID", "Ticket"}, {"Order_line_ID", "Order_line"}}},
        {"Delivery_line", {{"delivery_id", "Delivery"}, {"Order_Line_ID", "Order_line"}}},
        {"Product", {{"ProductCatalog_ID", "ProductCatalog"}}},
        {"ProductCatalog", {{"Default_Product_ID", "Product"}}},
        {"AccountMoveLine", {{"AccountMove_ID", "AccountMove"}}},
        {"StockTransformation", {{"Recipe_ID", "StockRecipe"}}},
        {"Partner", {{"Default_Address_ID", "Address"}}},
    };
    return references;
}

// Whether the row's `column` names a parent that has no server id yet: a null pulled for it is
// the server not knowing the parent, not a link taken away.
bool linksUnsentParent(SqlSession& s, const QString& sqlTable, qint64 id, const QString& column,
                       const QString& parent) {
    // The inner join yields nothing when the column is null or its parent row is missing, so true
    // means an existing parent whose Remote_ID is null.
    SqlStatement find =
        s.prepare(QStringLiteral("SELECT 1 FROM ") + quoted(sqlTable) + QStringLiteral(" c JOIN ") +
                  quoted(parent) + QStringLiteral(" p ON p.\"ID\" = c.") + quoted(column) +
                  QStringLiteral(" WHERE c.\"ID\" = ? AND p.\"Remote_ID\" IS NULL"));
    return find.bind(id).step();
}

// The text of a pulled row's insert, or of its update by local id.
struct UpsertText {
    QString table;
    bool update = false;
    QStringList columns;
    QString sql;
};

// For columns A and B this gives UPDATE "T" SET "A" = ?, "B" = ? WHERE "ID" = ?, or INSERT INTO
// "T" ("A", "B") VALUES (?, ?). The values must be bound in column order, with the local ID last
// for an update.
QString upsertText(const QString& sqlTable, bool update, const QStringList& columns) {
    QString sql;
    sql.reserve(48 + sqlTable.size() + 24 * columns.size());
    sql += update ? QStringLiteral("UPDATE ") : QStringLiteral("INSERT INTO ");
    appendQuoted(sql, sqlTable);
    sql += update ? QStringLiteral(" SET ") : QStringLiteral(" (");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0) sql += QStringLiteral(", ");
        appendQuoted(sql, columns.at(i));
        if (update) sql += QStringLiteral(" = ?");
    }
    if (update) {
        sql += QStringLiteral(" WHERE \"ID\" = ?");
        return sql;
    }
    sql += QStringLiteral(") VALUES (");
    for (qsizetype i = 0; i < columns.size(); ++i)
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    sql += QLatin1Char(')');
    return sql;
}

}  // namespace

// An insert needs at least one column besides ID, since the text built from an empty list is not
// valid SQL. For an update, an empty list is handled below.
qint64 upsertPulled(SqlSession& s, const QString& sqlTable, const ColumnValues& partial,
                    const QString& remoteId) {
    const std::optional<std::optional<qint64>> given = takeKnown(sqlTable, remoteId);
    // Testing `given` and not its content matters: a hint that says "no row" must lead straight to
    // the insert without another look-up.
    const std::optional<qint64> found = given ? *given : localIdForRemoteId(s, sqlTable, remoteId);
    const auto watched = pulledReferences().constFind(sqlTable);
    const bool hasReferences = watched != pulledReferences().constEnd();
    SqlArgs values;
    values.reserve(partial.size() + 1);
    QStringList columns;
    columns.reserve(partial.size());
    for (const auto& column : partial) {
        // Named, not bound: a lambda below takes the name.
        const QString& name = column.first;
        const SqlValue& value = column.second;
        // ID is the local key, which other local rows refer to, so a pulled record never sets it.
        if (name == QLatin1String("ID")) continue;
        // Only an update can lose a link; on an insert there is no earlier value to keep, so the
        // null is stored.
        if (found && hasReferences && value.isNull()) {
            const auto reference = std::find_if(watched->cbegin(), watched->cend(),
                                                [&name](const auto& r) { return r.first == name; });
            // Kept: the echo of this device's own push, sent before that parent had its id.
            if (reference != watched->cend() &&
                linksUnsentParent(s, sqlTable, *found, name, reference->second))
                continue;
        }
        // Names and values are appended together, because placeholders are matched to values by
        // position alone.
        columns.append(name);
        values.append(value);
    }
    // Everything was skipped, and an UPDATE without columns would not be valid SQL.
    if (found && values.isEmpty()) return *found;
    // The statement is the same for every record of a page: its text is kept while the table
    // and the columns stay the same, and the connection finds it prepared.
    thread_local UpsertText last;
    // The column list is compared in order. A record that skipped a column above therefore gets
    // its own text, and the next full record builds the longer one again.
    if (last.sql.isEmpty() || last.update != found.has_value() || last.table != sqlTable ||
        last.columns != columns) {
        last.sql = upsertText(sqlTable, found.has_value(), columns);
        last.table = sqlTable;
        last.update = found.has_value();
        // `columns` is moved from here and must not be read below.
        last.columns = std::move(columns);
    }
    if (!found) {
        SqlStatement insert = s.prepare(last.sql);
        insert.bindArgs(values).run();
        return insert.lastInsertId();
    }
    // Bound last, for the WHERE "ID" = ? that ends the update text.
    values.append(*found);
    s.prepare(last.sql).bindArgs(values).run();
    return *found;
}

}  // namespace kordavel::sync_rows
