#include "core/services/management/accounting/report_queries.h"

#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database.h"

namespace kordavel {

namespace {

Decimal reportAmount(const SqlStatement& statement, int column) {
    if (statement.isNull(column)) return Decimal();
    const QString text = statement.text(column);
    return text.isEmpty() ? Decimal() : Decimal::parse(text);
}

QMap<QString, AccountTotals> sumReportLines(SqlSession& session, const QString& sql,
                                            const SqlArgs& args) {
    QMap<QString, AccountTotals> totals;
    SqlStatement statement = session.prepare(sql);
    statement.bindArgs(args);
    while (statement.step()) {
        if (statement.isNull(0)) continue;
        AccountTotals& sum = totals[statement.text(0)];
        sum.debit += reportAmount(statement, 1);
        sum.credit += reportAmount(statement, 2);
    }
    return totals;
}

}  // namespace

QString ReportQueries::window(bool withStart) {
    QString condition = QStringLiteral("julianday(m.\"creationTime\") < julianday(?)");
    if (withStart)
        condition += QStringLiteral(" AND julianday(m.\"creationTime\") >= julianday(?)");
    return condition;
}

QString ReportQueries::likePrefix(const QString& prefix) {
    QString pattern;
    for (const QChar c : prefix) {
        if (c == u'%' || c == u'_' || c == u'\\') pattern += u'\\';
        pattern += c;
    }
    return pattern + u'%';
}

QCoro::Task<QMap<QString, AccountTotals>> ReportQueries::sumByKey(QString sql, SqlArgs args) {
    co_return co_await _runner.unitOfWork(
        [&sql, &args](SqlSession& session) { return sumReportLines(session, sql, args); });
}

QCoro::Task<QMap<QString, AccountTotals>> ReportQueries::totalsByAccount(
    std::optional<QDateTime> asOf) {
    if (!asOf)
        co_return co_await sumByKey(
            QStringLiteral("SELECT \"Account\", \"Debit\", \"Credit\" FROM \"AccountMoveLine\""),
            SqlArgs());
    co_return co_await sumByKey(
        QStringLiteral("SELECT l.\"Account\", l.\"Debit\", l.\"Credit\" FROM \"AccountMoveLine\" l "
                       "JOIN \"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" WHERE ") +
            window(false),
        SqlRunner::makeArgs(*asOf));
}

QCoro::Task<QMap<QString, QString>> ReportQueries::chartLabels() {
    const SqlRows rows = co_await _runner.select(
        "SELECT \"Number\", \"Label\" FROM \"Account\" WHERE \"Number\" IS NOT NULL ORDER BY "
        "\"ID\"");
    QMap<QString, QString> labels;
    for (const SqlRow& row : rows)
        labels.insert(row.at(0).toString(), row.at(1).isNull() ? QString() : row.at(1).toString());
    co_return labels;
}

QCoro::Task<AccountTotals> ReportQueries::accountTotals(QString account, QDateTime end,
                                                        std::optional<QDateTime> from) {
    SqlArgs args = SqlRunner::makeArgs(account, end);
    if (from) args.append(SqlRunner::toSqlValue(*from));
    const QMap<QString, AccountTotals> totals = co_await sumByKey(
        QStringLiteral("SELECT l.\"Account\", l.\"Debit\", l.\"Credit\" FROM \"AccountMoveLine\" l "
                       "JOIN \"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" "
                       "WHERE l.\"Account\" = ? AND ") +
            window(from.has_value()),
        std::move(args));
    co_return totals.value(account);
}

QCoro::Task<AccountTotals> ReportQueries::prefixTotals(QString prefix, QDateTime start,
                                                       QDateTime end) {
    const QMap<QString, AccountTotals> totals = co_await sumByKey(
        QStringLiteral("SELECT '', l.\"Debit\", l.\"Credit\" FROM \"AccountMoveLine\" l "
                       "JOIN \"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" "
                       "WHERE l.\"Account\" LIKE ? ESCAPE '\\' AND ") +
            window(true),
        SqlRunner::makeArgs(likePrefix(prefix), end, start));
    co_return totals.value(QString());
}

QCoro::Task<QMap<qint64, AccountTotals>> ReportQueries::prefixTotalsByEntry(QString prefix,
                                                                            QDateTime start,
                                                                            QDateTime end) {
    const QMap<QString, AccountTotals> byText = co_await sumByKey(
        QStringLiteral("SELECT l.\"AccountMove_ID\", l.\"Debit\", l.\"Credit\" "
                       "FROM \"AccountMoveLine\" l "
                       "JOIN \"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" "
                       "WHERE l.\"Account\" LIKE ? ESCAPE '\\' AND ") +
            window(true),
        SqlRunner::makeArgs(likePrefix(prefix), end, start));
    QMap<qint64, AccountTotals> totals;
    for (auto it = byText.cbegin(); it != byText.cend(); ++it)
        totals.insert(it.key().toLongLong(), it.value());
    co_return totals;
}

}  // namespace kordavel
