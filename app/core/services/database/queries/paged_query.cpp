/*
 * Turns a list's filters, sort and page window into SQL text and the values bound to it, then runs
 * the count and the page. Each condition is stored in two forms: one that may go through a text
 * index, used by the count and by a page among few matches, and one that tests rows directly, used
 * by a page among many. The count therefore runs first, and its result picks the form. The FROM,
 * the WHERE and the values have to be built with the same `many`, because the placeholders are
 * matched by position alone.
 */
#include "core/services/database/queries/paged_query.h"

#include "core/services/database/db_definition/text_search_schema.h"

namespace kordavel {

PagedQuery::PagedQuery(QString from, QList<QPair<QString, QString>> sortColumns, QString tiebreaker)
    : _from(std::move(from)),
      _sortColumns(std::move(sortColumns)),
      _tiebreaker(std::move(tiebreaker)) {}

PagedQuery& PagedQuery::select(QString columns) {
    _columns = std::move(columns);
    return *this;
}

PagedQuery& PagedQuery::where(QString condition, SqlArgs args) {
    // The parentheses keep an OR inside the condition from mixing with the ANDs around it: `a OR
    // b` joined to `c` has to read `(a OR b) AND c`.
    const QString sql = QLatin1Char('(') + condition + QLatin1Char(')');
    _conditions.append({sql, args, sql, args});
    return *this;
}

namespace {

// Any of the columns holding the text, each bound to one escaped pattern.
QPair<QString, SqlArgs> anyContains(const QStringList& columns, const QString& pattern) {
    QStringList any;
    SqlArgs args;
    for (const QString& column : columns) {
        any.append(column + QStringLiteral(" LIKE ? ESCAPE '\\'"));
        args.append(pattern);
    }
    return {any.join(QStringLiteral(" OR ")), args};
}

}  // namespace

PagedQuery& PagedQuery::whereContains(const QStringList& columns, const QString& text) {
    // Without columns the condition would be an empty pair of parentheses, which is not valid SQL.
    if (text.isEmpty() || columns.isEmpty()) return *this;
    auto [any, args] = anyContains(columns, containsPattern(text));
    return where(any, args);
}

PagedQuery& PagedQuery::whereContainsIndexed(const QString& alias, const QString& table,
                                             const QString& column, const QString& text) {
    const QString qualified = alias + QStringLiteral(".\"") + column + QLatin1Char('"');
    const text_search_schema::TextIndex* index = text_search_schema::indexOf(table, column);
    // Only one index can lead the join, so a second indexed search in the same query falls back to
    // testing each row, as do a column without an index and a text the index cannot serve.
    if (!index || !_textIndex.isEmpty() || !text_search_schema::indexable(text))
        return whereContains({qualified}, text);
    // Built before the members change, so a text refused with a FilterError leaves the query as it
    // was.
    const QString pattern = containsPattern(text);
    _textIndex = index->name;
    _textColumn = column;
    _textCandidates = text_search_schema::candidatePattern(text);
    // The first form needs the join that fromSql adds and an "ID" column in the aliased table; the
    // second leaves out text_found, which is absent from the FROM when the page is read among
    // many.
    _conditions.append({QStringLiteral("(%1.\"ID\" = text_found.found_id AND %2 LIKE ? ESCAPE "
                                       "'\\')")
                            .arg(alias, qualified),
                        SqlArgs{pattern},
                        QStringLiteral("(") + qualified + QStringLiteral(" LIKE ? ESCAPE '\\')"),
                        SqlArgs{pattern}});
    return *this;
}

PagedQuery& PagedQuery::whereContainsGathered(const QString& id, const QStringList& columns,
                                              const QString& text, const QString& candidates,
                                              const SqlArgs& candidateArgs) {
    if (text.isEmpty() || columns.isEmpty()) return *this;
    if (!text_search_schema::indexable(text)) return whereContains(columns, text);
    const auto [any, args] = anyContains(columns, containsPattern(text));
    const QString exact = QLatin1Char('(') + any + QLatin1Char(')');
    _gathered = true;
    // The values of the candidates query go first because its placeholders stand before those of
    // the LIKE tests. One arg call fills all three parts, so a %1 inside one of them is not taken
    // for a placeholder.
    _conditions.append({QStringLiteral("(%1 IN (%2) AND %3)").arg(id, candidates, exact),
                        candidateArgs + args, exact, args});
    return *this;
}

bool PagedQuery::manyFound(qint64 total, qint64 offset, qint64 limit) const {
    // Without an index or gathered candidates both forms are alike, so the answer is false
    // whatever the total. With a bound of 1000, a total of 1001 means many and 1000 does not.
    return (!_textIndex.isEmpty() || _gathered) && total > countBound(offset, limit);
}

void PagedQuery::requireSearchable(QStringView text) {
    if (text.size() > kMaxFilterLength)
        throw FilterError(QStringLiteral("The search text is too long: %1 characters, at most %2.")
                              .arg(text.size())
                              .arg(kMaxFilterLength));
    if (text.contains(QChar(0)))
        throw FilterError(
            QStringLiteral("The search text holds a NUL character, which cannot be searched."));
    // The pattern's length in UTF-8: "%", the text with its escapes, "%".
    qsizetype bytes = 2;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // A surrogate counts 2, so a pair makes the 4 bytes of its character. For `a%é` the sum is
        // 2 + 1 + 2 + 2 = 7. Of three-byte characters, 16666 give exactly 50000 and pass, while
        // 16667 are refused although the text is under the length limit.
        bytes += unit < 0x80 ? 1 : (unit < 0x800 || c.isSurrogate()) ? 2 : 3;
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) ++bytes;
    }
    if (bytes > kMaxPatternBytes)
        throw FilterError(QStringLiteral("The search text is too long: %1 bytes once escaped, at "
                                         "most %2.")
                              .arg(bytes)
                              .arg(kMaxPatternBytes));
}

QString PagedQuery::containsPattern(const QString& text) {
    requireSearchable(text);
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

QString PagedQuery::escapeLike(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped too, or one in the text would act on the character after it:
        // `5%\` becomes `5\%\\`.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

QStringList PagedQuery::sortKeys() const {
    QStringList keys;
    for (const auto& allowed : _sortColumns) keys.append(allowed.first);
    return keys;
}

void PagedQuery::requireSortKey(const QStringList& allowed, const QString& key,
                                const QString& list) {
    if (allowed.contains(key)) return;
    throw SortKeyError(
        QStringLiteral("Unknown sort key for %1: \"%2\".").arg(list, quotedInput(key)));
}

QString PagedQuery::orderBy(const QString& sortKey, Qt::SortOrder order) const {
    QString column = _sortColumns.isEmpty() ? QString() : _sortColumns.first().second;
    if (!sortKey.isEmpty()) {
        requireSortKey(sortKeys(), sortKey, QStringLiteral("list"));
        for (const auto& allowed : _sortColumns)
            if (allowed.first == sortKey) column = allowed.second;
    }
    const QString direction =
        order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QString clause = QStringLiteral(" ORDER BY ");
    // The tiebreaker takes the same direction, so a descending list is the exact reverse of the
    // ascending one. When the sort column is the tiebreaker itself, it is written once: `"ID"
    // DESC`, not `"ID" DESC, "ID" DESC`.
    if (!column.isEmpty() && column != _tiebreaker)
        clause += column + direction + QStringLiteral(", ");
    return clause + _tiebreaker + direction;
}

QString PagedQuery::orderBy(const QList<SortKey>& keys) const {
    QStringList terms;
    const QStringList allowedKeys = sortKeys();
    for (const SortKey& key : keys) {
        requireSortKey(allowedKeys, key.key, QStringLiteral("list"));
        for (const auto& allowed : _sortColumns) {
            if (allowed.first != key.key) continue;
            terms.append(allowed.second + (key.order == Qt::DescendingOrder
                                               ? QStringLiteral(" DESC")
                                               : QStringLiteral(" ASC")));
            break;
        }
    }
    terms.append(_tiebreaker + QStringLiteral(" ASC"));
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QString PagedQuery::whereSql(bool many) const {
    if (_conditions.isEmpty()) return QString();
    QStringList all;
    for (const Condition& condition : _conditions)
        all.append(many ? condition.inListOrder : condition.sql);
    return QStringLiteral(" WHERE ") + all.join(QStringLiteral(" AND "));
}

// The text index leads the join: its candidates are read first, each joined to its row and
// tested there exactly, so that a count stops at its bound without gathering every match. They
// come as one column of their own, so that the index's column never makes the list's column
// names ambiguous.
QString PagedQuery::fromSql(bool many) const {
    if (many || _textIndex.isEmpty()) return _from;
    // SQLite does not reorder the tables of a CROSS JOIN, which is what keeps the index first.
    // `_from` is added after arg has run, so percent signs in it are left alone.
    return QStringLiteral(
               "(SELECT rowid AS found_id FROM %1 WHERE \"%2\" LIKE ?) AS text_found CROSS JOIN ")
               .arg(_textIndex, _textColumn) +
           _from;
}

QString PagedQuery::conditionsSql(bool many) const {
    const QString where = whereSql(many);
    return where.isEmpty() ? QStringLiteral("1") : where.mid(QStringLiteral(" WHERE ").size());
}

SqlArgs PagedQuery::args(bool many) const {
    SqlArgs all;
    // The pattern for the index goes first because its placeholder is in the FROM, ahead of those
    // in the WHERE.
    if (!many && !_textIndex.isEmpty()) all.append(_textCandidates);
    for (const Condition& condition : _conditions)
        all += many ? condition.inListOrderArgs : condition.args;
    return all;
}

QString PagedQuery::countSql(qint64 offset, qint64 limit) const {
    // Counting stops past the bound: a long history is never counted whole for one page.
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ") + fromSql(false) +
           whereSql(false) + QStringLiteral(" LIMIT %1)").arg(countBound(offset, limit) + 1);
}

QString PagedQuery::pageSql(const QString& sortKey, Qt::SortOrder order, bool many) const {
    return QStringLiteral("SELECT ") + _columns + QStringLiteral(" FROM ") + fromSql(many) +
           whereSql(many) + orderBy(sortKey, order) + QStringLiteral(" LIMIT ? OFFSET ?");
}

QString PagedQuery::pageSql(const QList<SortKey>& keys, bool many) const {
    return QStringLiteral("SELECT ") + _columns + QStringLiteral(" FROM ") + fromSql(many) +
           whereSql(many) + orderBy(keys) + QStringLiteral(" LIMIT ? OFFSET ?");
}

// Not a coroutine itself, so an unknown key throws at the call and not when the task is awaited.
QCoro::Task<Page> PagedQuery::page(SqlRunner& runner, QString sortKey, Qt::SortOrder order,
                                   qint64 offset, qint64 limit) const {
    // Checked before anything is asked of the database.
    orderBy(sortKey, order);
    return run(runner, std::move(sortKey), order, {}, offset, limit);
}

QCoro::Task<Page> PagedQuery::page(SqlRunner& runner, QList<SortKey> keys, qint64 offset,
                                   qint64 limit) const {
    orderBy(keys);
    // The missing sort key tells run to use `keys`; an empty string could not, since it stands for
    // the default sort.
    return run(runner, std::nullopt, Qt::AscendingOrder, std::move(keys), offset, limit);
}

// The coroutine goes on using this query and the runner after it suspends, so both have to outlive
// the task.
QCoro::Task<Page> PagedQuery::run(SqlRunner& runner, std::optional<QString> sortKey,
                                  Qt::SortOrder order, QList<SortKey> keys, qint64 offset,
                                  qint64 limit) const {
    Page result;
    const SqlRows count = co_await runner.selectArgs(countSql(offset, limit), args(false));
    result.total = count.isEmpty() ? 0 : count.first().at(0).toLongLong();
    const bool many = manyFound(result.total, offset, limit);
    QString sql = sortKey ? pageSql(*sortKey, order, many) : pageSql(keys, many);
    SqlArgs pageArgs = args(many);
    // SQLite reads a negative LIMIT as no limit at all, so it is raised to 0 and gives no rows.
    // The order matches the trailing `LIMIT ? OFFSET ?`.
    pageArgs.append(qMax<qint64>(limit, 0));
    pageArgs.append(qMax<qint64>(offset, 0));
    result.rows = co_await runner.selectArgs(std::move(sql), std::move(pageArgs));
    co_return result;
}

}  // namespace kordavel
