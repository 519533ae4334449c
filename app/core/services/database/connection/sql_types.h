#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kordavel {

// A bound argument or a result value: null (an invalid QVariant or a null one), qint64, double,
// QString or QByteArray. Booleans are bound as 1 and 0.
using SqlValue = QVariant;
using SqlArgs = QList<SqlValue>;
using TableSet = QSet<QString>;

// The text that stands for every bound argument in logs: values never reach the console.
inline constexpr const char* kArgumentMask = "***";

// How many arguments, statements and executions the log shows before "... (n more)".
inline constexpr qsizetype kLoggedArgumentsLimit = 50;
inline constexpr qsizetype kLoggedBatchLimit = 20;

// "[***, ***]" for two arguments, "[]" for none; past the limit "[***, ..., ***, ... (n more)]".
QString maskedArguments(qsizetype count);

// The column labels of one result, shared by all its rows.
struct SqlColumns {
    QStringList labels;
    QHash<QString, int> indexByLabel;
};

// One result row: values by position or by column label.
class SqlRow {
  public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const SqlColumns> columns, QList<SqlValue> values)
        : _columns(std::move(columns)), _values(std::move(values)) {}

    qsizetype size() const { return _values.size(); }
    const SqlValue& at(qsizetype index) const { return _values.at(index); }
    bool contains(const QString& label) const;
    // The value under a label; a null value when the result has no such column.
    SqlValue value(const QString& label) const;
    SqlValue operator[](const QString& label) const { return value(label); }
    const QStringList& labels() const;
    const QList<SqlValue>& values() const { return _values; }
    // The labels of the result the row belongs to; null for a row made empty.
    const std::shared_ptr<const SqlColumns>& columns() const { return _columns; }
    // The value at `index`, a null value for -1.
    SqlValue valueAt(qsizetype index) const { return index < 0 ? SqlValue() : _values.at(index); }

  private:
    std::shared_ptr<const SqlColumns> _columns;
    QList<SqlValue> _values;
};

// Where the columns of a table stand in the rows of a result, with their labels: a mapper that
// reads every row of one result looks each label up once, not once per row.
class SqlColumnPositions {
  public:
    // `names`: the table's columns; `prefix`: their alias in a join ("l" reads "l.ID").
    void find(const SqlRow& row, const QString& prefix, const QString* names, qsizetype count);
    qsizetype position(qsizetype column) const { return _positions[column]; }
    const QString& label(qsizetype column) const { return _labels[column]; }

  private:
    bool _found = false;
    std::shared_ptr<const SqlColumns>
        _columns;  // held, so that another result is never taken for it
    QString _prefix;
    QList<qsizetype> _positions;
    QStringList _labels;
};

using SqlRows = QList<SqlRow>;

// One execution of a batch: which statement, with which arguments.
struct ArgumentsForBatchedStatement {
    int statementIndex = 0;
    SqlArgs arguments;
};

// Prepared statements run one after another in one round trip, each as often as listed.
struct BatchedStatements {
    QStringList statements;
    QList<ArgumentsForBatchedStatement> arguments;

    // Runs `sql` once more with `args`, reusing an earlier identical statement.
    void add(const QString& sql, SqlArgs args = {});
    // "BatchedStatements([sql, ...], [ArgumentsForBatchedStatement(0, [***]), ...])", masked,
    // each list cut after kLoggedBatchLimit items.
    QString describe() const;
};

}  // namespace kordavel
