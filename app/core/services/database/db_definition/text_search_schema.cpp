/*
 * Writes the SQL and the query texts of the FTS5 search indexes; it runs nothing itself. The
 * CREATE statements, triggers, refills and name checks are all derived from two fixed lists, one
 * of references and one of names. An index starts empty: its settings come after its CREATE, then
 * its refill, while its triggers follow later changes to the table. For searches,
 * `wordPrefixQuery` makes a MATCH text for the name indexes, and `indexable` and
 * `candidatePattern` prepare a LIKE for the reference ones.
 */
#include "core/services/database/db_definition/text_search_schema.h"

namespace kordavel::text_search_schema {

namespace {

// The quotes are needed because `Order` is an SQL keyword. A quote inside the name is not doubled,
// so the name must hold none.
QString tableInSql(const QString& table) {
    return QLatin1Char('"') + table + QLatin1Char('"');
}

// `row` is a prefix with its dot, such as "NEW.". The closing semicolon matters: a trigger body
// may join two statements.
QString insertRow(const TextIndex& index, const QString& row) {
    return QStringLiteral("INSERT INTO %1 (rowid, \"%2\") VALUES (%3\"ID\", %3\"%2\");")
        .arg(index.name, index.column, row);
}

// External content: the index forgets a row by being told the text it indexed.
QString deleteRow(const TextIndex& index, const QString& row) {
    // The column named like the index is FTS5's command column. The id and text must be those once
    // indexed, else stale entries stay behind.
    return QStringLiteral(
               "INSERT INTO %1 (%1, rowid, \"%2\") VALUES ('delete', %3\"ID\", %3\"%2\");")
        .arg(index.name, index.column, row);
}

SchemaStatement trigger(const QString& name, const QString& head, const QString& body) {
    return {SchemaStatement::Kind::Trigger, name,
            QStringLiteral("CREATE TRIGGER ") + name + u' ' + head + QStringLiteral(" BEGIN ") +
                body + QStringLiteral(" END")};
}

}  // namespace

const QList<TextIndex>& indexes() {
    // Made on the first call and unchanged afterwards, so the pointers `indexOf` gives out stay
    // valid. Triggers and refills follow this order.
    static const QList<TextIndex> list{
        {QStringLiteral("order_reference_search"), QStringLiteral("Order"),
         QStringLiteral("Order_ref")},
        {QStringLiteral("invoice_reference_search"), QStringLiteral("Invoice"),
         QStringLiteral("Invoice_ref")},
        {QStringLiteral("ticket_reference_search"), QStringLiteral("Ticket"),
         QStringLiteral("Ticket_ref")},
        {QStringLiteral("quote_reference_search"), QStringLiteral("Quote"),
         QStringLiteral("Quote_ref")},
        {QStringLiteral("delivery_reference_search"), QStringLiteral("Delivery"),
         QStringLiteral("Delivery_ref")},
    };
    return list;
}

const TextIndex* indexOf(const QString& table, const QString& column) {
    for (const TextIndex& index : indexes())
        if (index.table == table && index.column == column) return &index;
    return nullptr;
}

QString createStatement(const TextIndex& index) {
    // `content` makes FTS5 read the text from the table instead of storing it. Rows already there
    // are not indexed by this statement; they need the 'rebuild' of `refillStatements`.
    return QStringLiteral(
               "CREATE VIRTUAL TABLE %1 USING fts5(\"%2\", content = '%3', content_rowid = 'ID', "
               "tokenize = 'trigram', detail = none, columnsize = 0)")
        .arg(index.name, index.column, index.table);
}

QList<SchemaStatement> triggersOf(const TextIndex& index) {
    const QString on = tableInSql(index.table);
    // An update acts only when the id or the text really changes; IS NOT also sees a change from
    // or to NULL, which <> would miss. The old entry goes first, as both usually share one rowid.
    return {trigger(index.name + QStringLiteral("_insert"), QStringLiteral("AFTER INSERT ON ") + on,
                    insertRow(index, QStringLiteral("NEW."))),
            trigger(index.name + QStringLiteral("_delete"), QStringLiteral("AFTER DELETE ON ") + on,
                    deleteRow(index, QStringLiteral("OLD."))),
            trigger(index.name + QStringLiteral("_update"),
                    QStringLiteral("AFTER UPDATE OF \"ID\", \"%1\" ON %2 WHEN OLD.\"ID\" IS NOT "
                                   "NEW.\"ID\" OR OLD.\"%1\" IS NOT NEW.\"%1\"")
                        .arg(index.column, on),
                    deleteRow(index, QStringLiteral("OLD.")) +
                        insertRow(index, QStringLiteral("NEW.")))};
}

// An expression may read only the columns listed beside it, since the update trigger watches just
// those. None yields NULL: a partner with a blank company name, first name Ana and no last name is
// indexed as "Ana".
const QList<NameIndex>& nameIndexes() {
    static const QList<NameIndex> list{
        // As the partner is shown: the company's name, else the person's.
        {QStringLiteral("partner_name_search"),
         QStringLiteral("Partner"),
         {QStringLiteral("CompanyName"), QStringLiteral("FirstName"), QStringLiteral("LastName")},
         QStringLiteral("CASE WHEN TRIM(COALESCE(%1\"CompanyName\", '')) <> '' THEN "
                        "TRIM(%1\"CompanyName\") ELSE TRIM(COALESCE(%1\"FirstName\", '') || ' ' || "
                        "COALESCE(%1\"LastName\", '')) END")},
        {QStringLiteral("product_name_search"),
         QStringLiteral("ProductCatalog"),
         {QStringLiteral("Name")},
         QStringLiteral("COALESCE(%1\"Name\", '')")},
    };
    return list;
}

// Contentless: the index keeps the words of the name it was given, and forgets a row by being
// given that name again.
QString createStatement(const NameIndex& index) {
    return QStringLiteral(
               "CREATE VIRTUAL TABLE %1 USING fts5(name, content = '', tokenize = 'unicode61 "
               "remove_diacritics 2', detail = none, columnsize = 0)")
        .arg(index.name);
}

QList<SchemaStatement> triggersOf(const NameIndex& index) {
    const QString on = tableInSql(index.table);
    const QString insert = QStringLiteral("INSERT INTO %1 (rowid, name) VALUES (NEW.\"ID\", %2);")
                               .arg(index.name, index.expression.arg(QStringLiteral("NEW.")));
    // The same expression over OLD gives back the text that was indexed, which a contentless table
    // cannot look up itself.
    const QString remove =
        QStringLiteral("INSERT INTO %1 (%1, rowid, name) VALUES ('delete', OLD.\"ID\", %2);")
            .arg(index.name, index.expression.arg(QStringLiteral("OLD.")));
    // The id is watched too, so that a row given another id takes its entry along. The test
    // compares columns, not the resulting names.
    QStringList columns{QStringLiteral("\"ID\"")};
    QStringList changed{QStringLiteral("OLD.\"ID\" IS NOT NEW.\"ID\"")};
    for (const QString& column : index.columns) {
        columns.append(QLatin1Char('"') + column + QLatin1Char('"'));
        changed.append(QStringLiteral("OLD.\"%1\" IS NOT NEW.\"%1\"").arg(column));
    }
    return {trigger(index.name + QStringLiteral("_insert"), QStringLiteral("AFTER INSERT ON ") + on,
                    insert),
            trigger(index.name + QStringLiteral("_delete"), QStringLiteral("AFTER DELETE ON ") + on,
                    remove),
            trigger(index.name + QStringLiteral("_update"),
                    QStringLiteral("AFTER UPDATE OF %1 ON %2 WHEN %3")
                        .arg(columns.join(QStringLiteral(", ")), on,
                             changed.join(QStringLiteral(" OR "))),
                    remove + insert)};
}

QStringList refillStatements(const NameIndex& index) {
    // A contentless index has nothing to rebuild from, so it is emptied and filled by a SELECT.
    // The empty prefix leaves plain column names, as in COALESCE("Name", '').
    return {QStringLiteral("INSERT INTO %1 (%1) VALUES ('delete-all')").arg(index.name),
            QStringLiteral("INSERT INTO %1 (rowid, name) SELECT \"ID\", %2 FROM %3")
                .arg(index.name, index.expression.arg(QString()), tableInSql(index.table))};
}

// The text `du  Parc` gives "du"* "Parc"*, where the blank between two strings means AND in FTS5.
// Blank text gives an empty query.
QString wordPrefixQuery(const QString& text) {
    QStringList words;
    QString word;
    const auto close = [&] {
        if (!word.isEmpty()) words.append(QLatin1Char('"') + word + QStringLiteral("\"*"));
        word.clear();
    };
    const QString simplified = text.simplified();
    for (qsizetype i = 0; i < simplified.size(); ++i) {
        const QChar c = simplified.at(i);
        if (c == QLatin1Char(' ')) {
            close();
            continue;
        }
        // A letter outside the basic plane takes two QChars, neither a letter alone, so the pair
        // is tested as one. Other pairs fall through to the refusal below.
        if (c.isHighSurrogate() && i + 1 < simplified.size() &&
            QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, simplified.at(i + 1)))) {
            word += c;
            word += simplified.at(++i);
            continue;
        }
        // A non-spacing mark passes, so that an accent typed as a separate character stays in its
        // word. Any other character, as in O'Neil, gives up the whole query; a double quote does
        // too, so the words need no escaping.
        if (!c.isLetterOrNumber() && c.category() != QChar::Mark_NonSpacing) return {};
        word += c;
    }
    close();
    return words.join(QLatin1Char(' '));
}

const QList<SchemaStatement>& triggers() {
    static const QList<SchemaStatement> list = [] {
        QList<SchemaStatement> made;
        for (const TextIndex& index : indexes()) made += triggersOf(index);
        for (const NameIndex& index : nameIndexes()) made += triggersOf(index);
        return made;
    }();
    return list;
}

const QStringList& triggerNames() {
    static const QStringList names = [] {
        QStringList made;
        for (const SchemaStatement& s : triggers()) made.append(s.name);
        return made;
    }();
    return names;
}

bool isSearchEntity(const QString& name) {
    // Case is ignored, as SQLite does for the names of tables and triggers.
    for (const TextIndex& index : indexes())
        if (name.compare(index.name, Qt::CaseInsensitive) == 0) return true;
    for (const NameIndex& index : nameIndexes())
        if (name.compare(index.name, Qt::CaseInsensitive) == 0) return true;
    return triggerNames().contains(name, Qt::CaseInsensitive);
}

bool isShadowTable(const QString& table) {
    QStringList names;
    for (const TextIndex& index : indexes()) names.append(index.name);
    for (const NameIndex& index : nameIndexes()) names.append(index.name);
    for (const QString& name : names)
        for (const char* suffix : {"_data", "_idx", "_docsize", "_config", "_content"})
            if (table.compare(name + QLatin1String(suffix), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QStringList settingStatements(const QString& indexName) {
    // The option travels as a row: its name in the command column, its value in `rank`. Name
    // indexes are not looked up and get no statement.
    for (const TextIndex& index : indexes())
        if (index.name == indexName)
            return {QStringLiteral("INSERT INTO %1 (%1, rank) VALUES ('pgsz', %2)")
                        .arg(index.name)
                        .arg(kReferenceLeafBytes)};
    return {};
}

QStringList refillStatements() {
    QStringList statements;
    for (const TextIndex& index : indexes()) statements += refillStatements(index.name);
    return statements;
}

QString indexedTable(const QString& indexName) {
    for (const TextIndex& index : indexes())
        if (index.name == indexName) return index.table;
    for (const NameIndex& index : nameIndexes())
        if (index.name == indexName) return index.table;
    return {};
}

QStringList refillStatements(const QString& indexName) {
    // The leaf size is set before the rebuild, so that the leaves it writes already follow it.
    for (const TextIndex& index : indexes())
        if (index.name == indexName)
            return settingStatements(indexName) +
                   QStringList{
                       QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')").arg(index.name)};
    for (const NameIndex& index : nameIndexes())
        if (index.name == indexName) return refillStatements(index);
    return {};
}

bool indexable(const QString& text) {
    // Counts the characters since the last wildcard: "A_12" reaches 1, restarts, ends at 2 and is
    // refused, while "FA-102" is accepted at its third character.
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            run = 0;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        if (++run >= kShortestIndexedText) return true;
    }
    return false;
}

// "FA_1" gives "%FA_1%", which also finds FA-1.
QString candidatePattern(const QString& text) {
    return QLatin1Char('%') + text + QLatin1Char('%');
}

}  // namespace kordavel::text_search_schema
