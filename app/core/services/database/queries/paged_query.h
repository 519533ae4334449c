#pragma once

#include "core/models/errors/model_errors.h"
#include "core/models/pagination.h"
#include "core/services/database/database.h"

#include <QList>
#include <QPair>
#include <QString>

namespace kordavel {

// A search or filter text that cannot be searched: too long, or holding a NUL.
class FilterError : public ArgumentError {
  public:
    using ArgumentError::ArgumentError;
};

// A sort key that the list does not offer.
class SortKeyError : public ArgumentError {
  public:
    using ArgumentError::ArgumentError;
};

// One page of a list and the number of rows of the whole list, counted up to its bound
// (`countBound`): one more than the bound says "more than the bound".
struct Page {
    SqlRows rows;
    qint64 total = 0;
};

// Builds the count and the page of a filtered, sorted list over one table (or a FROM text with
// joins). Filters are optional conditions with their bound values; the sort key comes from the
// screen and is mapped through the allowed columns (an unknown key is a SortKeyError, it is
// never written into the SQL nor replaced by the default); the unique tiebreaker always
// follows, so that every page is chosen by the same total order.
//
//   PagedQuery query(QStringLiteral("\"Partner\""),
//                    {{"name", "\"CompanyName\""}, {"created", "julianday(\"Created_at\")"}});
//   query.whereContains({"\"CompanyName\"", "\"Email\""}, search);
//   Page page = co_await query.page(db, "name", Qt::AscendingOrder, 50, 25);
class PagedQuery {
  public:
    // `sortColumns`: key -> SQL expression; the first one is the default.
    PagedQuery(QString from, QList<QPair<QString, QString>> sortColumns,
               QString tiebreaker = QStringLiteral("\"ID\""));

    // The selected columns ("*" unless set).
    PagedQuery& select(QString columns);
    // A condition with "?" for each of `args`, joined to the others with AND.
    PagedQuery& where(QString condition, SqlArgs args = {});
    // Rows where one of `columns` contains `text` literally (any case, as LIKE does for ASCII);
    // nothing when `text` is empty. A text that cannot be searched is a FilterError.
    PagedQuery& whereContains(const QStringList& columns, const QString& text);
    // Rows whose `column` of `table` (named `alias` in the FROM text) contains `text`, as
    // whereContains does, found through the column's text index when it has one and the text is
    // long enough for it: the count and a page among few matches are read from the index's
    // matches (the index leads the join). Among many (a count past its bound, see `manyFound`),
    // the page is read in the list's order with the text tested on each row, and found within a
    // few rows, where the matches would all be gathered and sorted. One column a query is read
    // through its index; another is tested on each row.
    PagedQuery& whereContainsIndexed(const QString& alias, const QString& table,
                                     const QString& column, const QString& text);
    // Rows where one of `columns` contains `text`, as whereContains does, among the rows whose
    // `id` is one of `candidates` (a query of ids, with `candidateArgs`, that gathers every row
    // that may match through text indexes) when the text is long enough for them; among many
    // (see `manyFound`) the page is read in the list's order with the text tested on each row.
    PagedQuery& whereContainsGathered(const QString& id, const QStringList& columns,
                                      const QString& text, const QString& candidates,
                                      const SqlArgs& candidateArgs);
    // Whether a count of `total` rows for the page of `limit` rows from `offset` says that the
    // indexed search matched many rows: its page is then read in the list's order.
    bool manyFound(qint64 total, qint64 offset, qint64 limit) const;

    // The longest text a list is searched or filtered by.
    static constexpr qsizetype kMaxFilterLength = 20000;
    // The longest LIKE pattern SQLite takes, in UTF-8 bytes.
    static constexpr qsizetype kMaxPatternBytes = 50000;
    // Throws FilterError for a text longer than kMaxFilterLength, one whose escaped pattern
    // would pass kMaxPatternBytes (long texts of special or non-Latin characters), or one
    // holding a NUL character (SQLite would end the pattern there, and match every row).
    static void requireSearchable(QStringView text);
    // The LIKE pattern text with %, _ and \ taken literally (for ESCAPE '\').
    static QString escapeLike(const QString& text);
    // "%text%" for LIKE ... ESCAPE '\', the text taken literally, once requireSearchable passed.
    static QString containsPattern(const QString& text);

    // One term of a sort on several keys.
    struct SortKey {
        QString key;
        Qt::SortOrder order = Qt::AscendingOrder;
    };

    // The keys the list sorts by, the default first.
    QStringList sortKeys() const;
    // Throws SortKeyError for a key that is not one of `allowed`; `list` names the list.
    static void requireSortKey(const QStringList& allowed, const QString& key, const QString& list);

    // The ORDER BY clause of the key (the default for an empty one; an unknown one is refused).
    QString orderBy(const QString& sortKey, Qt::SortOrder order) const;
    // The ORDER BY clause of the keys in order, then the tiebreaker ascending (alone without a
    // key); an unknown key is refused.
    QString orderBy(const QList<SortKey>& keys) const;
    // The count of the rows up to one more than the bound of the page of `limit` rows from
    // `offset`.
    QString countSql(qint64 offset, qint64 limit) const;
    // The conditions alone, joined with AND ("1" without any), in the page's form (read among
    // many matches when `many`); their values are args(many) less the text index's.
    QString conditionsSql(bool many = false) const;
    // Whether the page's FROM leads with the text index (a search through it among few matches).
    bool readsTextIndex(bool many = false) const { return !many && !_textIndex.isEmpty(); }
    // The page, read among many matches (`manyFound`) in the list's order when `many`.
    QString pageSql(const QString& sortKey, Qt::SortOrder order, bool many = false) const;
    QString pageSql(const QList<SortKey>& keys, bool many = false) const;
    // The bound values of the count, and of the page (read among many matches when `many`);
    // the page adds its LIMIT and OFFSET.
    SqlArgs args(bool many = false) const;

    // The count (bounded) and the page (`limit` rows from `offset`), on the runner given.
    QCoro::Task<Page> page(SqlRunner& runner, QString sortKey, Qt::SortOrder order, qint64 offset,
                           qint64 limit) const;
    QCoro::Task<Page> page(SqlRunner& runner, QList<SortKey> keys, qint64 offset,
                           qint64 limit) const;

  private:
    // A condition with its bound values, and its form in a page read in the list's order.
    struct Condition {
        QString sql;
        SqlArgs args;
        QString inListOrder;
        SqlArgs inListOrderArgs;
    };
    QString whereSql(bool many) const;
    QString fromSql(bool many) const;
    QCoro::Task<Page> run(SqlRunner& runner, std::optional<QString> sortKey, Qt::SortOrder order,
                          QList<SortKey> keys, qint64 offset, qint64 limit) const;

    QString _from;
    QList<QPair<QString, QString>> _sortColumns;
    QString _tiebreaker;
    QString _columns = QStringLiteral("*");
    QList<Condition> _conditions;
    QString _textIndex;       // the text index that leads the join, if any
    QString _textColumn;      // its column
    QString _textCandidates;  // and the pattern it is asked
    bool _gathered = false;   // a condition reads its rows' candidates from text indexes
};

}  // namespace kordavel
