#pragma once

#include "core/services/database/db_definition/cash_schema.h"

#include <QList>
#include <QString>
#include <QStringList>

// The text indexes of the lists' searches: SQLite FTS5 tables over a column of a table (their
// rows are the table's rows by id, their text read from the table itself), kept by triggers on
// the table so that every writer (the services, the change feed, a repair, a script) keeps them
// in its own transaction. They are local: never synchronised, never carried by a salvage (the
// salvage and the repair build them again from the rows).
//
// A reference is searched for anywhere inside it, as the lists' "contains" asks: the trigram
// tokenizer answers LIKE through the index for a text with a run of three characters or more
// (letter case aside, as LIKE does for ASCII), instead of through every row. The index keeps no
// positions nor sizes (detail = none, columnsize = 0): LIKE needs neither, and the index costs a
// third of a full one.
namespace kordavel::text_search_schema {

struct TextIndex {
    QString name;    // the FTS5 table
    QString table;   // the indexed table, whose "ID" is the index's rowid
    QString column;  // the indexed column
};

// The references of the orders, invoices, tickets, quotes and deliveries, in schema order.
const QList<TextIndex>& indexes();

// The names found by their words, accents folded: FTS5 tables that keep their own copy of a
// name (`expression` over the row, "NEW." or "OLD." put for %1) under the row's id, with the
// unicode61 tokenizer removing diacritics, so "emilie" finds "Émilie" and "Kadi" finds
// "Sarl Kadi". Kept by triggers like the references.
struct NameIndex {
    QString name;         // the FTS5 table
    QString table;        // the named table, whose "ID" is the index's rowid
    QStringList columns;  // the columns the name is made of
    QString expression;   // the name, "%1" standing for the row
};
// The partners' shown names and the catalogues' names, in schema order.
const QList<NameIndex>& nameIndexes();
QString createStatement(const NameIndex& index);
QList<SchemaStatement> triggersOf(const NameIndex& index);
QStringList refillStatements(const NameIndex& index);
// The FTS5 query that finds the names holding a word that starts with each word of `text`, for
// a text made of words (letters and digits) and blanks alone; empty for any other (its other
// characters are matched as typed, elsewhere). Each word is one quoted string, so that a word
// such as NEAR, OR, AND or NOT is only a word.
QString wordPrefixQuery(const QString& text);
// The index over that table's column, or nullptr.
const TextIndex* indexOf(const QString& table, const QString& column);

QString createStatement(const TextIndex& index);
// The three triggers of the index (insert, delete, update), on its table.
QList<SchemaStatement> triggersOf(const TextIndex& index);
// The triggers of every index (references, then names), in schema order.
const QList<SchemaStatement>& triggers();
const QStringList& triggerNames();
// Whether `name` is one of the indexes (references or names) or of their triggers.
bool isSearchEntity(const QString& name);

// Whether `table` is one of the tables in which SQLite keeps a text index (its "_data", "_idx",
// "_docsize" and "_config"): they hold no rows of the books.
bool isShadowTable(const QString& table);

// The size of a reference index's leaves, in bytes. FTS5 keeps a thousand by default: the many
// small leaves of short references left their pages a third full, a till sale's references then
// grew the file by more than their rows. A larger leaf is read whole by a search that seeks
// into it: 8,000 keeps 1,000 till sales under 1.8 MB at the least cost to a search for one
// reference among a million (16,000 made it six times slower).
constexpr int kReferenceLeafBytes = 8000;
// What a reference index is told once it is made (its leaves' size; kept in the index itself),
// empty for any other name: after its CREATE, and before it is filled.
QStringList settingStatements(const QString& indexName);

// Fills every index again from its table's rows (references, then names).
QStringList refillStatements();
// The table of the index of that name (reference or name index), and the statements that fill
// it again from that table (its settings first); empty when there is no such index.
QString indexedTable(const QString& indexName);
QStringList refillStatements(const QString& indexName);

// The shortest run of characters the trigram index finds.
constexpr qsizetype kShortestIndexedText = 3;
// Whether the index can narrow a search for `text`: whether it holds a run of at least three
// characters (not UTF-16 units) without LIKE's wildcards.
bool indexable(const QString& text);
// The LIKE pattern asked of the index for `text`: the text between two "%", its own "%" and "_"
// left as wildcards, so that it finds every row that contains the text literally (and maybe a
// few more, which the exact test on the row leaves out). Bound as a value, never SQL.
QString candidatePattern(const QString& text);

}  // namespace kordavel::text_search_schema
