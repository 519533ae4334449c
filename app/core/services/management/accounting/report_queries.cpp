/*
 * Sums journal lines per account over time windows, mostly from integer totals stored per month.
 * readPeriods does the main work: it places the stored months in the regions between bounds, sums
 * from their lines the months whose totals are not usable, then moves the lines lying between a
 * bound and its nearest month start. The account, prefix and G50 totals go through periods() and
 * pick regions by index, so they depend on ascending bounds. Day totals and per-entry totals leave
 * the stored months aside and sum lines directly through sumReportLines.
 */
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
        // Without this skip, lines with no account would be gathered under the empty text as if it
        // were an account number.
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

// Exact sums in billionths, as the kept totals hold them.
struct Nanos {
    // Wider than 64 bits because amounts are scaled by a billion: a qint64 would overflow just
    // above 9.22 billion units.
    __int128 debit = 0;
    __int128 credit = 0;
    qint64 lines = 0;
};

constexpr qint64 kNanosPerUnit = 1000000000;

// Builds the decimal text digit by digit, with nine digits after the point: -1500000000 gives
// "1500000000", then "1.500000000", then "-1.500000000".
Decimal decimalOfNanos(__int128 value) {
    if (value == 0) return Decimal();
    const bool negative = value < 0;
    // The smallest negative value has no positive counterpart in the signed type, so one is added
    // before negating and given back once the result is unsigned.
    unsigned __int128 magnitude = negative ? (unsigned __int128)(-(value + 1)) + 1 : value;
    QString digits;
    while (magnitude > 0) {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    }
    while (digits.size() < 10) digits.prepend(u'0');
    // The padding to ten digits leaves at least one before the point: 5 becomes 0000000005, then
    // 0.000000005.
    digits.insert(digits.size() - 9, u'.');
    if (negative) digits.prepend(u'-');
    return Decimal::parse(digits);
}

// A month's lines of every account, exactly: what the kept totals give, and the decimal sums of
// the lines read one by one.
struct MonthBalance {
    // Debit minus credit over all accounts. In a balanced month `net` and `extra` add up to zero,
    // though neither has to be zero alone.
    __int128 net = 0;
    Decimal extra;
};

struct Bound {
    double instant;  // julianday of the bound
    // Stored totals can only be cut at a month start, so they are cut here and the lines between
    // this and `instant` are moved afterwards.
    double month;    // julianday of the nearest UTC month start
    int key;         // that month as YYYYMM
};

// The region of a stored month: how many bounds' months it has reached.
int regionOfMonth(const QList<Bound>& bounds, int month) {
    // A whole month goes to one region: with keys 202401 and 202403, month 202402 gives 1 and
    // month 202403 gives 2.
    int region = 0;
    while (region < bounds.size() && bounds[region].key <= month) ++region;
    return region;
}

// A line exactly on a bound belongs to the region that starts there, which keeps the regions
// half-open.
int regionOfInstant(const QList<Bound>& bounds, double at) {
    int region = 0;
    while (region < bounds.size() && bounds[region].instant <= at) ++region;
    return region;
}

QString monthStartText(int month) {
    return QStringLiteral("%1-%2-01T00:00:00.000Z")
        .arg(month / 100, 4, 10, QLatin1Char('0'))
        .arg(month % 100, 2, 10, QLatin1Char('0'));
}

// A bound of 20 March is 19 days from 1 March and 12 from 1 April, so its key is April: the March
// totals first count as before the bound, and the lines from 20 March on are then moved past it.
std::optional<JournalPeriods> readPeriods(SqlSession& session, const SqlArgs& boundArgs,
                                          const std::function<bool(const QString&)>& wanted) {
    QList<Bound> bounds;
    QList<int> boundMonths;
    SqlStatement limits = session.prepare(QStringLiteral(
        "SELECT julianday(?1), julianday(?1, 'start of month'), julianday(?1, 'start of month', "
        "'+1 month'), CAST(strftime('%Y%m', ?1, 'start of month') AS INTEGER), "
        "CAST(strftime('%Y%m', ?1, 'start of month', '+1 month') AS INTEGER), "
        "CAST(strftime('%Y%m', ?1) AS INTEGER)"));
    for (const SqlValue& value : boundArgs) {
        SqlArgs one;
        one.append(value);
        limits.bindArgs(one);
        limits.step();
        // SQLite gives NULL for a text it cannot read as a time. One such bound abandons the whole
        // read, since the regions around it would have no limit.
        if (limits.isNull(0)) return std::nullopt;
        const double at = limits.real(0);
        // On a tie the earlier month start wins. Taking the nearer one keeps the lines to re-read
        // within about half a month per bound.
        const bool earlier = at - limits.real(1) <= limits.real(2) - at;
        bounds.append({at, limits.real(earlier ? 1 : 2), int(limits.int64(earlier ? 3 : 4))});
        // The month the bound itself lies in, which differs from its key after rounding up: 20
        // March keeps 202403 here while its key is 202404.
        boundMonths.append(int(limits.int64(5)));
    }
    // Two bounds make three regions, 0 to 2, and the lists below get a fourth slot, index 3.
    const int regions = int(bounds.size()) + 1;
    const auto accepts = [&wanted](const QString& account) { return !wanted || wanted(account); };

    // Region `regions` holds the undated lines.
    QHash<QString, QList<Nanos>> exact;
    QHash<QString, QList<PeriodSums>> read;
    // Lists are sized at first use, so an account is either absent or has all its slots. Use the
    // returned reference before another account is inserted, which can move the contents of the
    // hash.
    const auto exactOf = [&](const QString& account) -> QList<Nanos>& {
        QList<Nanos>& list = exact[account];
        if (list.isEmpty()) list.resize(regions + 1);
        return list;
    };
    const auto readOf = [&](const QString& account) -> QList<PeriodSums>& {
        QList<PeriodSums>& list = read[account];
        if (list.isEmpty()) list.resize(regions + 1);
        return list;
    };
    QMap<int, MonthBalance> months;
    struct OddMonth {
        QString account;
        int month;
    };
    QList<OddMonth> odd;

    // Column 7 is 1 only if the row is not flagged odd and its four amounts are stored as
    // integers; SQLite can hold another type in a column whatever its declaration.
    SqlStatement kept = session.prepare(QStringLiteral(
        "SELECT \"Account\", \"Month\", \"DebitUnits\", \"DebitNanos\", \"CreditUnits\", "
        "\"CreditNanos\", \"Lines\", \"Odd\" = 0 AND typeof(\"DebitUnits\") = 'integer' AND "
        "typeof(\"DebitNanos\") = 'integer' AND typeof(\"CreditUnits\") = 'integer' AND "
        "typeof(\"CreditNanos\") = 'integer' FROM \"AccountBalance\""));
    while (kept.step()) {
        const QString account = kept.text(0);
        const int month = int(kept.int64(1));
        if (kept.int64(7) == 0) {
            odd.append({account, month});
            continue;
        }
        const __int128 debit = __int128(kept.int64(2)) * kNanosPerUnit + kept.int64(3);
        const __int128 credit = __int128(kept.int64(4)) * kNanosPerUnit + kept.int64(5);
        // Counted before the account filter because a balance needs both sides: a debit of 100 on
        // a wanted account with its credit on an unwanted one would otherwise look unbalanced.
        months[month].net += debit - credit;
        if (!accepts(account)) continue;
        Nanos& sums = exactOf(account)[month == 0 ? regions : regionOfMonth(bounds, month)];
        sums.debit += debit;
        sums.credit += credit;
        sums.lines += kept.int64(6);
    }

    // A month whose totals could not be kept as integers is summed from its lines.
    for (const OddMonth& o : odd) {
        // Both statements take three parameters, so the binding below serves either. For month 0
        // the null tests merely use up the two spare ones, and NOT EXISTS takes in undated entries
        // as well as lines whose entry is missing. In the dated statement the unary plus keeps
        // SQLite from using an index on the account, leaving the search to the creation time.
        SqlStatement lines =
            o.month == 0
                ? session.prepare(QStringLiteral(
                      "SELECT l.\"Debit\", l.\"Credit\" FROM \"AccountMoveLine\" l WHERE "
                      "l.\"Account\" = ?1 AND ?2 IS NULL AND ?3 IS NULL AND NOT EXISTS (SELECT 1 "
                      "FROM \"AccountMove\" m WHERE m.\"ID\" = l.\"AccountMove_ID\" AND "
                      "julianday(m.\"creationTime\") IS NOT NULL)"))
                : session.prepare(QStringLiteral(
                      "SELECT l.\"Debit\", l.\"Credit\" FROM \"AccountMove\" m JOIN "
                      "\"AccountMoveLine\" l ON l.\"AccountMove_ID\" = m.\"ID\" WHERE "
                      "julianday(m.\"creationTime\") >= julianday(?2) AND "
                      "julianday(m.\"creationTime\") < julianday(?3) AND +l.\"Account\" = ?1"));
        SqlArgs args;
        args.append(o.account);
        if (o.month == 0) {
            args.append(SqlValue());
            args.append(SqlValue());
        } else {
            // December rolls over to the next year: 202412 gives 202501, while 202411 gives
            // 202412.
            const int next = o.month % 100 == 12 ? (o.month / 100 + 1) * 100 + 1 : o.month + 1;
            args.append(monthStartText(o.month));
            args.append(monthStartText(next));
        }
        lines.bindArgs(args);
        PeriodSums sums;
        while (lines.step()) {
            sums.totals.debit += reportAmount(lines, 0);
            sums.totals.credit += reportAmount(lines, 1);
            ++sums.lines;
        }
        months[o.month].extra += sums.totals.netDebit();
        if (!accepts(o.account)) continue;
        // Placed by whole month like the stored totals, so the correction around the bounds below
        // holds for these months too.
        readOf(o.account)[o.month == 0 ? regions : regionOfMonth(bounds, o.month)].add(sums);
    }

    // The hours between each bound and its month start, each line read once: moved from the
    // region of its month to the region of its instant.
    QList<std::pair<double, double>> edges;
    for (const Bound& b : bounds)
        if (b.instant != b.month)
            edges.append({std::min(b.instant, b.month), std::max(b.instant, b.month)});
    std::sort(edges.begin(), edges.end());
    QList<std::pair<double, double>> merged;
    // Ranges that overlap or touch are joined. Bounds on 10 and 12 March both go back to 1 March;
    // read separately, a line of 5 March would be moved twice.
    for (const auto& edge : edges) {
        if (!merged.isEmpty() && edge.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, edge.second);
        else
            merged.append(edge);
    }
    if (!merged.isEmpty()) {
        SqlStatement lines = session.prepare(QStringLiteral(
            "SELECT l.\"Account\", CAST(strftime('%Y%m', m.\"creationTime\") AS INTEGER), "
            "julianday(m.\"creationTime\"), l.\"Debit\", l.\"Credit\" FROM \"AccountMove\" m "
            "JOIN \"AccountMoveLine\" l ON l.\"AccountMove_ID\" = m.\"ID\" WHERE "
            "julianday(m.\"creationTime\") >= ?1 AND julianday(m.\"creationTime\") < ?2 AND "
            "+l.\"Account\" IS NOT NULL"));
        for (const auto& edge : merged) {
            lines.bind(edge.first, edge.second);
            while (lines.step()) {
                const QString account = lines.text(0);
                if (!accepts(account)) continue;
                const int from = regionOfMonth(bounds, int(lines.int64(1)));
                const int to = regionOfInstant(bounds, lines.real(2));
                if (from == to) continue;
                const Decimal debit = reportAmount(lines, 3);
                const Decimal credit = reportAmount(lines, 4);
                // With a bound on 10 March, a debit of 100 dated 5 March was counted in region 1
                // with the rest of its month: region 0 gains 100 and region 1 loses 100. Sums here
                // may be negative until the stored totals are added at the end.
                QList<PeriodSums>& sums = readOf(account);
                sums[to].totals.debit += debit;
                sums[to].totals.credit += credit;
                ++sums[to].lines;
                sums[from].totals.debit -= debit;
                sums[from].totals.credit -= credit;
                --sums[from].lines;
            }
        }
    }

    JournalPeriods periods;
    periods.boundMonths = boundMonths;
    // The map's order makes the list ascending. Stored and line-read parts are added before the
    // test, as 5 in one and -5 in the other still balance.
    for (auto it = months.cbegin(); it != months.cend(); ++it)
        if (it->net != 0 || !it->extra.isZero())
            if (!(decimalOfNanos(it->net) + it->extra).isZero())
                periods.unbalancedMonths.append(it.key());
    // An account can be in just one of the two maps, for example when all its months are odd, so
    // names come from both.
    QSet<QString> names;
    for (auto it = exact.cbegin(); it != exact.cend(); ++it) names.insert(it.key());
    for (auto it = read.cbegin(); it != read.cend(); ++it) names.insert(it.key());
    for (const QString& account : names) {
        AccountPeriods& target = periods.accounts[account];
        target.regions.resize(regions);
        const QList<Nanos> fromKept = exact.value(account);
        const QList<PeriodSums> fromLines = read.value(account);
        // The last slot, r == regions, goes to `undated`, which is why the loop runs one past the
        // regions.
        for (int r = 0; r <= regions; ++r) {
            PeriodSums sums;
            if (!fromKept.isEmpty()) {
                sums.totals.debit = decimalOfNanos(fromKept[r].debit);
                sums.totals.credit = decimalOfNanos(fromKept[r].credit);
                sums.lines = fromKept[r].lines;
            }
            if (!fromLines.isEmpty()) sums.add(fromLines[r]);
            (r == regions ? target.undated : target.regions[r]) = sums;
        }
    }
    return periods;
}

}  // namespace

// The size test lets a bound past the end mean all dated lines, which all() relies on.
PeriodSums AccountPeriods::before(int bound) const {
    PeriodSums sum;
    for (int r = 0; r <= bound && r < regions.size(); ++r) sum.add(regions[r]);
    return sum;
}

PeriodSums AccountPeriods::all() const {
    PeriodSums sum = before(int(regions.size()));
    sum.add(undated);
    return sum;
}

// The lambda refers to the parameters, which are held by value in the coroutine's frame until the
// awaited work is done.
QCoro::Task<std::optional<JournalPeriods>> ReportQueries::periods(
    QList<QDateTime> bounds, std::function<bool(const QString&)> wanted) {
    co_return co_await _runner.unitOfWork(
        [&bounds, &wanted](SqlSession& session) { return periodsIn(session, bounds, wanted); });
}

std::optional<JournalPeriods> ReportQueries::periodsIn(
    SqlSession& session, const QList<QDateTime>& bounds,
    const std::function<bool(const QString&)>& wanted) {
    SqlArgs args;
    for (const QDateTime& bound : bounds) args.append(SqlRunner::toSqlValue(bound));
    return readPeriods(session, args, wanted);
}

// The placeholder of the end comes first, so callers must bind the end before the start.
QString ReportQueries::window(bool withStart) {
    QString condition = QStringLiteral("julianday(m.\"creationTime\") < julianday(?)");
    if (withStart)
        condition += QStringLiteral(" AND julianday(m.\"creationTime\") >= julianday(?)");
    return condition;
}

// Escapes with a backslash, so the query must say so in its ESCAPE clause: 44_5 becomes 44\_5%. An
// empty prefix gives a lone % and matches any text.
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
    QList<QDateTime> bounds;
    if (asOf) bounds.append(*asOf);
    // An empty function accepts all accounts.
    const std::function<bool(const QString&)> every;
    const std::optional<JournalPeriods> periods = co_await this->periods(bounds, every);
    QMap<QString, AccountTotals> totals;
    if (!periods) co_return totals;
    for (auto it = periods->accounts.cbegin(); it != periods->accounts.cend(); ++it) {
        const PeriodSums sums = asOf ? it->before(0) : it->all();
        // An account whose lines all come after `asOf` is still in the result with a count of zero
        // and is left out here. The count decides, not the amounts, so an account with lines
        // adding up to zero stays.
        if (sums.lines > 0) totals.insert(it.key(), sums.totals);
    }
    co_return totals;
}

QCoro::Task<QMap<QString, QString>> ReportQueries::chartLabels() {
    const SqlRows rows = co_await _runner.select(
        "SELECT \"Number\", \"Label\" FROM \"Account\" WHERE \"Number\" IS NOT NULL ORDER BY "
        "\"ID\"");
    QMap<QString, QString> labels;
    // Inserting replaces an earlier label, so the ID order of the query decides which row wins.
    for (const SqlRow& row : rows)
        labels.insert(row.at(0).toString(), row.at(1).isNull() ? QString() : row.at(1).toString());
    co_return labels;
}

QCoro::Task<AccountTotals> ReportQueries::prefixTotals(QString prefix, QDateTime start,
                                                       QDateTime end) {
    AccountTotals sum;
    // An empty or reversed window holds nothing, and stopping here also keeps the bounds
    // ascending.
    if (!(start < end)) co_return sum;
    const QList<QDateTime> bounds{start, end};
    const std::function<bool(const QString&)> wanted = [&prefix](const QString& account) {
        return account.startsWith(prefix);
    };
    const std::optional<JournalPeriods> periods = co_await this->periods(bounds, wanted);
    if (!periods) co_return sum;
    // Region 1 of the two bounds is [start, end); regions 0 and 2 lie outside the window.
    for (const AccountPeriods& account : periods->accounts) {
        sum.debit += account.regions[1].totals.debit;
        sum.credit += account.regions[1].totals.credit;
    }
    co_return sum;
}

QCoro::Task<G50Totals> ReportQueries::g50Totals(QDateTime start, QDateTime end) {
    G50Totals totals;
    QList<QDateTime> bounds{start};
    // An end at or before the start holds nothing; the credit before the start still counts.
    const bool within = start < end;
    // Without the end there are only two regions, and region 1 then runs from the start with no
    // limit. That is why `in` below returns zeros unless `within` holds.
    if (within) bounds.append(end);
    const std::function<bool(const QString&)> wanted = [](const QString& account) {
        for (const char* number : kG50AccountNumbers)
            if (account == QLatin1String(number)) return true;
        return false;
    };
    const std::optional<JournalPeriods> periods = co_await this->periods(bounds, wanted);
    if (!periods) co_return totals;
    // The undated lines, month 0, belong to no period. The comparison uses the last bound's own
    // UTC month, not its rounded key, and includes that month.
    for (const int month : periods->unbalancedMonths)
        if (month != 0 && month <= periods->boundMonths.last())
            totals.unbalancedMonths.append(month);
    // An account with no lines comes back as a default value with no regions, so the list is
    // tested before it is indexed.
    const auto in = [&](const char* account) {
        const AccountPeriods found = periods->accounts.value(QString::fromLatin1(account));
        return within && !found.regions.isEmpty() ? found.regions[1].totals : AccountTotals();
    };
    const auto before = [&](const char* account) {
        const AccountPeriods found = periods->accounts.value(QString::fromLatin1(account));
        return found.regions.isEmpty() ? AccountTotals() : found.regions[0].totals;
    };
    totals.turnover = in("700");
    totals.tap = in("4471");
    totals.irg = in("4428");
    totals.ibs = in("4449");
    totals.stamp = in("44575");
    totals.deductible = in("4456");
    totals.collected = in("4457");
    totals.deductibleBefore = before("4456");
    totals.collectedBefore = before("4457");
    co_return totals;
}

QCoro::Task<std::pair<AccountTotals, AccountTotals>> ReportQueries::dayTotals(QString account,
                                                                              QDateTime yesterday,
                                                                              QDateTime today,
                                                                              QDateTime tomorrow) {
    co_return co_await _runner.unitOfWork([&](SqlSession& session) {
        return dayTotalsIn(session, account, yesterday, today, tomorrow);
    });
}

// Labels each line 't' or 'y' by whether it reaches `today`, and lets the label serve as the
// summing key. The numbered parameters follow the order of the arguments: account, yesterday,
// today, tomorrow.
std::pair<AccountTotals, AccountTotals> ReportQueries::dayTotalsIn(SqlSession& session,
                                                                   const QString& account,
                                                                   const QDateTime& yesterday,
                                                                   const QDateTime& today,
                                                                   const QDateTime& tomorrow) {
    // Through the entries of the two days, never through every line of the account.
    const QMap<QString, AccountTotals> days = sumReportLines(
        session,
        QStringLiteral("SELECT CASE WHEN julianday(m.\"creationTime\") >= julianday(?3) THEN 't' "
                       "ELSE 'y' END, l.\"Debit\", l.\"Credit\" FROM \"AccountMove\" m JOIN "
                       "\"AccountMoveLine\" l ON l.\"AccountMove_ID\" = m.\"ID\" WHERE "
                       "julianday(m.\"creationTime\") >= julianday(?2) AND "
                       "julianday(m.\"creationTime\") < julianday(?4) AND +l.\"Account\" = ?1"),
        SqlRunner::makeArgs(account, yesterday, today, tomorrow));
    // Yesterday comes first in the pair; a day with no lines yields zero totals.
    return std::pair(days.value(QStringLiteral("y")), days.value(QStringLiteral("t")));
}

QCoro::Task<QMap<qint64, AccountTotals>> ReportQueries::prefixTotalsByEntry(QString prefix,
                                                                            QDateTime start,
                                                                            QDateTime end) {
    // The arguments follow the placeholders: the pattern, then the end and the start in the order
    // window() puts them.
    const QMap<QString, AccountTotals> byText = co_await sumByKey(
        QStringLiteral("SELECT l.\"AccountMove_ID\", l.\"Debit\", l.\"Credit\" "
                       "FROM \"AccountMove\" m "
                       "JOIN \"AccountMoveLine\" l ON l.\"AccountMove_ID\" = m.\"ID\" "
                       "WHERE +l.\"Account\" LIKE ? ESCAPE '\\' AND ") +
            window(true),
        SqlRunner::makeArgs(likePrefix(prefix), end, start));
    QMap<qint64, AccountTotals> totals;
    // sumByKey groups by text, so the entry ids are turned back into numbers here.
    for (auto it = byText.cbegin(); it != byText.cend(); ++it)
        totals.insert(it.key().toLongLong(), it.value());
    co_return totals;
}

}  // namespace kordavel
