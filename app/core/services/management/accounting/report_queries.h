#pragma once

#include "core/models/accounting/g50_declaration_model.h"
#include "core/models/decimal/decimal.h"
#include "core/services/database/connection/sql_types.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace kordavel {

class SqlRunner;
class SqlSession;

// The debit and credit totals of some journal lines.
struct AccountTotals {
    Decimal debit;
    Decimal credit;

    Decimal netDebit() const { return debit - credit; }
    Decimal netCredit() const { return credit - debit; }
};

// Lines summed, and how many there were.
struct PeriodSums {
    AccountTotals totals;
    qint64 lines = 0;

    void add(const PeriodSums& other) {
        totals.debit += other.totals.debit;
        totals.credit += other.totals.credit;
        lines += other.lines;
    }
};

// One account's lines cut by ascending instants b0 < b1 < ...: `regions[0]` before b0,
// `regions[i]` in [b(i-1), b(i)), the last one from the last bound on (dated lines only), and
// the lines of undated or unknown entries apart.
struct AccountPeriods {
    QList<PeriodSums> regions;
    PeriodSums undated;

    // Every dated line before bound `bound`.
    PeriodSums before(int bound) const;
    PeriodSums all() const;
};

struct JournalPeriods {
    QHash<QString, AccountPeriods> accounts;
    // The stored months (YYYYMM of UTC, 0 for the undated lines) whose lines do not balance,
    // ascending.
    QList<int> unbalancedMonths;
    // The UTC month of each bound.
    QList<int> boundMonths;
};

// What a G50 return of [start, end) is made of: the totals of its accounts over the period, and
// of the VAT accounts before it.
struct G50Totals {
    AccountTotals turnover;
    AccountTotals collected;
    AccountTotals deductible;
    AccountTotals deductibleBefore;
    AccountTotals collectedBefore;
    AccountTotals tap;
    AccountTotals irg;
    AccountTotals ibs;
    AccountTotals stamp;
    // The months up to the period's end whose lines do not balance (see JournalPeriods).
    QList<int> unbalancedMonths;
};
G50DeclarationModel g50FromTotals(const QDateTime& start, const QDateTime& end,
                                  const G50Totals& totals);

// The reads of the accounting reports on the runner given. Amounts are decimal texts, summed
// exactly on the connection's thread (SQLite would add them as doubles); windows compare
// creation times as instants, and an entry without one is in no window.
class ReportQueries {
  public:
    explicit ReportQueries(SqlRunner& runner) : _runner(runner) {}

    // The journal's lines per account (NULL skipped) cut by `bounds` (ascending), read from the
    // totals kept per month and, for the hours between each bound and the nearest month start,
    // from the lines; only the accounts `wanted` accepts (all without it). None when a bound is
    // no instant.
    QCoro::Task<std::optional<JournalPeriods>> periods(QList<QDateTime> bounds,
                                                       std::function<bool(const QString&)> wanted);

    // Per account number (NULL skipped), the lines of the entries created before `asOf`, or of
    // the whole table without it (lines of unknown or undated entries included).
    QCoro::Task<QMap<QString, AccountTotals>> totalsByAccount(std::optional<QDateTime> asOf);
    // The chart's labels by number ("" for a NULL label; the later row wins).
    QCoro::Task<QMap<QString, QString>> chartLabels();
    // The lines on every account beginning with `prefix` of the entries created in [start, end).
    QCoro::Task<AccountTotals> prefixTotals(QString prefix, QDateTime start, QDateTime end);
    // The totals of a G50 return of [start, end), in one pass over the lines of its accounts.
    QCoro::Task<G50Totals> g50Totals(QDateTime start, QDateTime end);
    // The lines on exactly `account` of the entries created in [yesterday, today) and in
    // [today, tomorrow).
    QCoro::Task<std::pair<AccountTotals, AccountTotals>> dayTotals(QString account,
                                                                   QDateTime yesterday,
                                                                   QDateTime today,
                                                                   QDateTime tomorrow);
    // Per entry id, the lines on accounts beginning with `prefix` of the entries created in
    // [start, end).
    QCoro::Task<QMap<qint64, AccountTotals>> prefixTotalsByEntry(QString prefix, QDateTime start,
                                                                 QDateTime end);

    // The same two reads inside a unit of work already running (several reads in one hop to
    // the connection's thread).
    static std::optional<JournalPeriods> periodsIn(
        SqlSession& session, const QList<QDateTime>& bounds,
        const std::function<bool(const QString&)>& wanted);
    static std::pair<AccountTotals, AccountTotals> dayTotalsIn(SqlSession& session,
                                                               const QString& account,
                                                               const QDateTime& yesterday,
                                                               const QDateTime& today,
                                                               const QDateTime& tomorrow);

    // The condition of a window on the creation time of the entry alias `m`.
    static QString window(bool withStart);
    // `prefix` as a LIKE pattern that matches it literally, followed by anything.
    static QString likePrefix(const QString& prefix);

  private:
    // Sums columns 1 and 2 (Debit, Credit) of `sql` per the text of column 0.
    QCoro::Task<QMap<QString, AccountTotals>> sumByKey(QString sql, SqlArgs args);

    SqlRunner& _runner;
};

}  // namespace kordavel
