#include "core/services/management/accounting/report_queries.h"

#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database.h"

#include <QHash>

#include <array>

namespace kordavel {

namespace {

// NULL and empty texts are 0: the text of a NULL is empty, which spares a type call per column.
Decimal reportAmount(const SqlStatement& statement, int column) {
    const QString text = statement.text(column);
    return text.isEmpty() ? Decimal() : Decimal::parse(text);
}

QMap<QString, AccountTotals> sumReportLines(SqlSession& session, const QString& sql,
                                            const SqlArgs& args) {
    // Hashed while summing, a line at a time; ordered once at the end.
    QHash<QString, AccountTotals> sums;
    SqlStatement statement = session.prepare(sql);
    statement.bindArgs(args);
    while (statement.step()) {
        if (statement.isNull(0)) continue;
        AccountTotals& sum = sums[statement.text(0)];
        sum.debit += reportAmount(statement, 1);
        sum.credit += reportAmount(statement, 2);
    }
    QMap<QString, AccountTotals> totals;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) totals.insert(it.key(), it.value());
    return totals;
}

// The G50 accounts, matched exactly; the last two are also summed before the period.
constexpr int kG50Accounts = 7;
const char* const kG50AccountNumbers[kG50Accounts] = {"700",   "4471", "4428", "4449",
                                                      "44575", "4456", "4457"};

void addReportLine(AccountTotals& totals, const SqlStatement& statement) {
    totals.debit += reportAmount(statement, 2);
    totals.credit += reportAmount(statement, 3);
}

// The bounds are compared as the windows of the other reads compare them, by julianday() of the
// stored text and of the bound, but each entry's instant is computed once per line instead of
// once per figure.
G50Totals readG50Totals(SqlSession& session, const SqlArgs& bounds) {
    SqlStatement limits = session.prepare(QStringLiteral("SELECT julianday(?), julianday(?)"));
    limits.bindArgs(bounds);
    limits.step();
    // A bound that is no instant holds nothing, as julianday(NULL) compares false.
    const bool hasStart = !limits.isNull(0);
    const bool hasEnd = !limits.isNull(1);
    const double start = limits.real(0);
    const double end = limits.real(1);
    std::array<AccountTotals, kG50Accounts> within{};
    std::array<AccountTotals, 2> before{};
    if (hasStart) {
        // Each line's account as its place in the list: no text to read for it.
        QString places, accounts;
        for (int k = 0; k < kG50Accounts; ++k) {
            const QString number = u'\'' + QLatin1String(kG50AccountNumbers[k]) + u'\'';
            places += QStringLiteral(" WHEN %1 THEN %2").arg(number).arg(k);
            accounts += (k ? QStringLiteral(", ") : QString()) + number;
        }
        SqlStatement lines = session.prepare(
            QStringLiteral("SELECT CASE l.\"Account\"") + places +
            QStringLiteral(" END, julianday(m.\"creationTime\"), l.\"Debit\", l.\"Credit\" FROM "
                           "\"AccountMoveLine\" l JOIN \"AccountMove\" m ON m.\"ID\" = "
                           "l.\"AccountMove_ID\" WHERE l.\"Account\" IN (") +
            accounts + u')');
        while (lines.step()) {
            if (lines.isNull(1)) continue;
            const double at = lines.real(1);
            if (at >= start && !(hasEnd && at < end)) continue;
            const int slot = int(lines.int64(0));
            if (at >= start)
                addReportLine(within[size_t(slot)], lines);
            else if (slot >= kG50Accounts - 2)
                addReportLine(before[size_t(slot - (kG50Accounts - 2))], lines);
        }
    }
    G50Totals totals;
    totals.turnover = within[0];
    totals.tap = within[1];
    totals.irg = within[2];
    totals.ibs = within[3];
    totals.stamp = within[4];
    totals.deductible = within[5];
    totals.collected = within[6];
    totals.deductibleBefore = before[0];
    totals.collectedBefore = before[1];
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

QCoro::Task<G50Totals> ReportQueries::g50Totals(QDateTime start, QDateTime end) {
    const SqlArgs bounds = SqlRunner::makeArgs(start, end);
    co_return co_await _runner.unitOfWork(
        [&bounds](SqlSession& session) { return readG50Totals(session, bounds); });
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
