/*
 * Implements the rows, label lookups and batches that pass between the database object and SQLite,
 * and the masked texts that describe them in logs. Rows of one result share one SqlColumns: a
 * label leads to a position there, and the position to the row's own value. The log texts show how
 * many arguments were bound, not what they were.
 */
#include "core/services/database/connection/sql_types.h"

#include <algorithm>

namespace kordavel {

namespace {

// ", ... (7 more)" after the items shown, when some are left out.
void appendRest(QString& text, qsizetype shown, qsizetype total) {
    if (total <= shown) return;
    if (shown > 0) text += QStringLiteral(", ");
    text += QStringLiteral("... (%1 more)").arg(total - shown);
}

}  // namespace

QString maskedArguments(qsizetype count) {
    const qsizetype shown = std::min(count, kLoggedArgumentsLimit);
    QString text;
    // Two brackets, five characters for each "***, " and 20 for the trailer: three arguments
    // reserve 2 + 15 + 20 = 37.
    text.reserve(2 + shown * 5 + 20);
    text += QLatin1Char('[');
    for (qsizetype i = 0; i < shown; ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += QLatin1String(kArgumentMask);
    }
    appendRest(text, shown, count);
    text += QLatin1Char(']');
    return text;
}

bool SqlRow::contains(const QString& label) const {
    return _columns && _columns->indexByLabel.contains(label);
}

SqlValue SqlRow::value(const QString& label) const {
    if (!_columns) return {};
    const auto it = _columns->indexByLabel.constFind(label);
    if (it == _columns->indexByLabel.constEnd()) return {};
    return _values.at(*it);
}

void SqlColumnPositions::find(const SqlRow& row, const QString& prefix, const QString* names,
                              qsizetype count) {
    // The same SqlColumns object means the same result, so the earlier lookup still holds. Only
    // the number of names is compared, not the names, so one object has to be kept to one table.
    if (_found && row.columns() == _columns && prefix == _prefix && _labels.size() == count) return;
    _found = true;
    _columns = row.columns();
    _prefix = prefix;
    _labels.clear();
    _positions.clear();
    _labels.reserve(count);
    _positions.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        _labels.append(prefix.isEmpty() ? names[i] : prefix + QLatin1Char('.') + names[i]);
        // -1 marks a column that the result lacks; SqlRow::valueAt() turns it into a null value.
        qsizetype position = -1;
        if (_columns) {
            const auto it = _columns->indexByLabel.constFind(_labels.last());
            if (it != _columns->indexByLabel.constEnd()) position = *it;
        }
        _positions.append(position);
    }
}

const QStringList& SqlRow::labels() const {
    // Returned by reference, so the empty list for a row without columns has to outlive the call.
    static const QStringList none;
    return _columns ? _columns->labels : none;
}

void BatchedStatements::add(const QString& sql, SqlArgs args) {
    // Adding A, B and A again leaves the statements [A, B] and executions with the indexes 0, 1,
    // 0: the text is shared, the order of execution is kept.
    qsizetype index = statements.lastIndexOf(sql);
    if (index < 0) {
        statements.append(sql);
        index = statements.size() - 1;
    }
    arguments.append({int(index), std::move(args)});
}

QString BatchedStatements::describe() const {
    QString text = QStringLiteral("BatchedStatements([");
    const qsizetype statementsShown = std::min(statements.size(), kLoggedBatchLimit);
    text += statements.mid(0, statementsShown).join(QStringLiteral(", "));
    appendRest(text, statementsShown, statements.size());
    text += QStringLiteral("], [");
    const qsizetype executionsShown = std::min(arguments.size(), kLoggedBatchLimit);
    for (qsizetype i = 0; i < executionsShown; ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += QStringLiteral("ArgumentsForBatchedStatement(");
        // The index counts in the full statement list, so it can point past the statements shown
        // above.
        text += QString::number(arguments[i].statementIndex);
        text += QStringLiteral(", ");
        text += maskedArguments(arguments[i].arguments.size());
        text += QLatin1Char(')');
    }
    appendRest(text, executionsShown, arguments.size());
    text += QStringLiteral("])");
    return text;
}

}  // namespace kordavel
