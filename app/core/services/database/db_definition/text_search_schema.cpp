#include "core/services/database/db_definition/text_search_schema.h"

namespace kordavel::text_search_schema {

namespace {

QString tableInSql(const QString& table) {
    return QLatin1Char('"') + table + QLatin1Char('"');
}

QString insertRow(const TextIndex& index, const QString& row) {
    return QStringLiteral("INSERT INTO %1 (rowid, \"%2\") VALUES (%3\"ID\", %3\"%2\");")
        .arg(index.name, index.column, row);
}

// External content: the index forgets a row by being told the text it indexed.
QString deleteRow(const TextIndex& index, const QString& row) {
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
    static const QList<TextIndex> list{
        {QStringLiteral("order_reference_search"), QStringLiteral("Order"),
         QStringLiteral("Order_ref")},
        {QStringLiteral("invoice_reference_search"), QStringLiteral("Invoice"),
         QStringLiteral("Invoice_ref")},
        {QStringLiteral("ticket_reference_search"), QStringLiteral("Ticket"),
         QStringLiteral("Ticket_ref")},
    };
    return list;
}

const TextIndex* indexOf(const QString& table, const QString& column) {
    for (const TextIndex& index : indexes())
        if (index.table == table && index.column == column) return &index;
    return nullptr;
}

QString createStatement(const TextIndex& index) {
    return QStringLiteral(
               "CREATE VIRTUAL TABLE %1 USING fts5(\"%2\", content = '%3', content_rowid = 'ID', "
               "tokenize = 'trigram', detail = none, columnsize = 0)")
        .arg(index.name, index.column, index.table);
}

QList<SchemaStatement> triggersOf(const TextIndex& index) {
    const QString on = tableInSql(index.table);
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

const QList<SchemaStatement>& triggers() {
    static const QList<SchemaStatement> list = [] {
        QList<SchemaStatement> made;
        for (const TextIndex& index : indexes()) made += triggersOf(index);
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
    for (const TextIndex& index : indexes())
        if (name.compare(index.name, Qt::CaseInsensitive) == 0) return true;
    return triggerNames().contains(name, Qt::CaseInsensitive);
}

bool isShadowTable(const QString& table) {
    for (const TextIndex& index : indexes())
        for (const char* suffix : {"_data", "_idx", "_docsize", "_config", "_content"})
            if (table.compare(index.name + QLatin1String(suffix), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QStringList refillStatements() {
    QStringList statements;
    for (const TextIndex& index : indexes())
        statements.append(QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')").arg(index.name));
    return statements;
}

bool indexable(const QString& text) {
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

QString candidatePattern(const QString& text) {
    return QLatin1Char('%') + text + QLatin1Char('%');
}

}  // namespace kordavel::text_search_schema
