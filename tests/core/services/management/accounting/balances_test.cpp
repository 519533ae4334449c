// The totals kept per account and month against the same figures summed from the lines, over
// random histories written by every kind of writer.
#include "core/errors/app_exception.h"
#include "core/services/database/db_definition/account_balance_schema.h"
#include "core/services/management/accounting/report_queries.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"
#include "tests/core/services/management/accounting/reports_fixture.h"

#include <QHash>
#include <QMap>

#include <random>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

// One journal line joined to its entry, from which the expected figures are summed. Its rows come
// from the line and entry tables and not from AccountBalance, so an error in the kept totals
// cannot appear on both sides of a comparison.
struct ReferenceLine {
    std::optional<QString> account;
    int month = 0;  // its entry's UTC month as YYYYMM, 0 when undated or unknown
    // The instant as SQLite's julian day, absent when the entry is missing or its time is NULL or
    // no date. julian() gives report bounds on the same scale, so the two compare directly as
    // doubles.
    std::optional<double> at;
    Decimal debit;
    Decimal credit;
};

// Writes random histories and holds two checks against them: the kept totals against a fresh
// refill, and the reports against sums made here in C++ from the lines. Writers are expected to
// leave both in agreement, whichever route they took into the file.
class BalancesTest : public kordavel::test::ReportsFixture {
  protected:
    // Each test seeds this again before it writes, which keeps its draws apart from those of the
    // others. The SQL statements with ORDER BY random() draw from SQLite's own generator, which
    // this seed does not govern.
    std::mt19937 random{1};

    // Gives 0 to n - 1, both included. n must be at least 1, so callers that pick from a list make
    // sure first that it is not empty.
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); }

    // An amount as some writer stores it.
    QString amount() {
        const int kind = pick(100);
        // Usually below 5000; one time in ten a multiple of 1000 is added, reaching at most
        // 89999000 + 4999 = 90003999, so that large and small amounts meet in one total.
        const qint64 whole = pick(5000) + (pick(10) == 0 ? qint64(pick(90000)) * 1000 : 0);
        // The zero fill matters: a draw of 7 must give "12.07", where an unpadded one would give
        // "12.7".
        if (kind < 60)
            return QStringLiteral("%1.%2").arg(whole).arg(pick(100), 2, 10, QLatin1Char('0'));
        if (kind < 75) return QString::number(whole);
        // Converted from a foreign currency: up to six decimals.
        if (kind < 92)
            return QStringLiteral("%1.%2").arg(whole).arg(pick(1000000), 6, 10, QLatin1Char('0'));
        // Texts that the kept totals cannot hold as integers.
        const char* const odd[] = {"1.5e2", "12345678901234.5", "0.0000000001", "-0", "007.50"};
        // A text added to the list must also be one that Decimal::parse reads, because writeLines
        // adds it to the credit of the entry, and the 5 must follow the length of the list.
        return QString::fromLatin1(odd[pick(5)]);
    }

    // Counts years of 365 days, so instant(2021, 5) spans 1825 days and ends at 2025-12-31 00:00
    // UTC. The shift to a month start below can also land just before the first year, as in the
    // last second of December 2020.
    QDateTime instant(int fromYear, int years) {
        const QDateTime start(QDate(fromYear, 1, 1), QTime(0, 0), Qt::UTC);
        const qint64 span = qint64(years) * 365 * 86400;
        QDateTime at = start.addSecs(std::uniform_int_distribution<qint64>(0, span)(random));
        // Three draws in ten go to a local month border, two to a UTC one and five stay where they
        // fell. Lines are grouped by UTC month while reports ask for local months, so the hours
        // between the two borders are where a total could count a line on the wrong side.
        const int near = pick(10);
        if (near < 3) {
            // At a local month start, or a second either side of it.
            const QDateTime local = at.toLocalTime();
            at = QDateTime(QDate(local.date().year(), local.date().month(), 1), QTime(0, 0),
                           Qt::LocalTime)
                     .addSecs(pick(3) - 1)
                     .toUTC();
        } else if (near < 5) {
            // pick(3) - 1 is -1, 0 or 1 second, which covers the last second of a month, its exact
            // start and the second after.
            at = QDateTime(QDate(at.date().year(), at.date().month(), 1), QTime(0, 0), Qt::UTC)
                     .addSecs(pick(3) - 1);
        }
        return at;
    }

    // The stored text of an instant in one of the two forms.
    QString stamp(const QDateTime& at) {
        if (pick(2) == 0)
            return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
        // The hour added to the clock time is taken back by the offset, so both forms name the
        // same instant. 2023-04-30T23:30 UTC becomes "2023-05-01T00:30:00.000 +01:00", whose text
        // says May though its UTC month is April: a month cut from the text would be wrong.
        return at.toUTC().addSecs(3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
               QStringLiteral(" +01:00");
    }

    // Three in a hundred are NULL and one is no date. Both leave the entry without an instant, so
    // its lines fall in month 0: they count in totals without a date bound and in none that has
    // one.
    std::optional<QString> timeText() {
        const int kind = pick(100);
        if (kind < 3) return std::nullopt;
        if (kind < 4) return QStringLiteral("not a date");
        return stamp(instant(2021, 5));
    }

    // Mixes accounts that are read by their exact number with longer ones that begin alike: 4457
    // beside 44571 and 44575, 700 beside 7001. "6" is itself a whole prefix. A report that
    // confuses equality with a prefix gives a different sum. The bound of 18 must follow the
    // length of the list.
    QString account() {
        const char* const accounts[] = {"700",   "4457", "4456", "411",   "401",  "512",
                                        "53",    "601",  "642",  "4471",  "4428", "4449",
                                        "44575", "706",  "108",  "44571", "7001", "6"};
        return QString::fromLatin1(accounts[pick(18)]);
    }

    // A balanced entry stored by SQL, as the change feed or a script writes it.
    qint64 writeEntry(std::optional<qint64> id = std::nullopt) {
        const std::optional<QString> time = timeText();
        // A given id lets the entry arrive under a number that existing lines already refer to.
        // Without one the file numbers the entry, and the number returned is what its lines are
        // tied to.
        const qint64 move =
            id ? await(db().insert("INSERT INTO \"AccountMove\" (\"ID\", \"Reference\", "
                                   "\"Journal\", \"creationTime\") VALUES (?, 'X', 'DIV', ?)",
                                   *id, time))
               : await(db().insert("INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", "
                                   "\"creationTime\", \"Source_type\", \"Source_id\") VALUES "
                                   "('X', 'DIV', ?, 'INVOICE_SALE', ?)",
                                   time, qint64(pick(1000000))));
        writeLines(move);
        return move;
    }

    // Writes one to three debits on random accounts and a single credit for their sum. The sum is
    // taken over the parsed values, so the entry balances however the debits are spelled: "1.5e2"
    // and "007.50" are met by a credit of 157.5.
    void writeLines(qint64 move) {
        const int debits = 1 + pick(3);
        Decimal total;
        for (int k = 0; k < debits; ++k) {
            const QString text = amount();
            total += Decimal::parse(text);
            insertLine(move, account(), text, std::nullopt);
        }
        // Now and then a line without an account, which the reports skip.
        if (pick(20) == 0) insertLine(move, std::nullopt, QStringLiteral("3"), QStringLiteral("3"));
        // The unused debit is NULL one time in fifteen and "0" otherwise; both have to count as
        // nothing.
        insertLine(move, account(),
                   pick(15) == 0 ? std::nullopt : std::optional(QStringLiteral("0")),
                   total.toString());
    }

    // An unset optional is stored as NULL. The insert is plain SQL and does not pass through the
    // journal service, so the kept totals can follow it only by the triggers of the file.
    void insertLine(qint64 move, std::optional<QString> account, std::optional<QString> debit,
                    std::optional<QString> credit) {
        await(
            db().insert("INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", "
                        "\"Debit\", \"Credit\") VALUES (?, ?, ?, ?)",
                        account, move, debit, credit));
    }

    QList<qint64> moves() {
        QList<qint64> ids;
        for (const SqlRow& row : await(db().select("SELECT \"ID\" FROM \"AccountMove\"")))
            ids.append(row.at(0).toLongLong());
        return ids;
    }

    // A history of several years: sales and purchases, credit notes, cancellations, entries
    // edited and deleted, lines moved between entries, and lines written before their entry.
    // `unbalancing`: scripts also edit single amounts and move single lines between entries, as
    // a salvage that lost lines leaves them.
    void writeHistory(int entries, bool unbalancing = false) {
        for (int i = 0; i < entries; ++i) {
            // The bands in a hundred: 60 new entries, 8 credit notes, 6 deletions, 6 edits through
            // the service, 6 changes of time, 6 edits of a line, 4 with lines ahead of their entry
            // and 4 raw deletions.
            const int kind = pick(100);
            // Read again at each step, because earlier steps may have added or removed entries.
            const QList<qint64> ids = moves();
            // With no entry left a new one is written whatever was drawn, which also guarantees
            // the branches below a list they can pick from.
            if (kind < 60 || ids.isEmpty()) {
                writeEntry();
            } else if (kind < 68) {
                // A credit note: the mirror of an entry through the service, at a later time.
                clock.set(instant(2021, 5));
                // The entry is first relabelled as a CREDIT_NOTE whose source number is its own
                // ID, so that the type and number then handed to the service point at the entry
                // chosen here.
                const qint64 source = ids[pick(int(ids.size()))];
                (void)await(
                    db().update("UPDATE \"AccountMove\" SET \"Source_type\" = 'CREDIT_NOTE', "
                                "\"Source_id\" = ? WHERE \"ID\" = ?",
                                source, source));
                // An entry edited by a script may no longer balance: the service refuses to
                // mirror it, and writes nothing.
                try {
                    (void)await(
                        journal.reverseMoveForSource(QStringLiteral("CREDIT_NOTE"), source));
                } catch (const AppException&) {
                }
            } else if (kind < 74) {
                await(journal.deleteAccountMove(ids[pick(int(ids.size()))]));
            } else if (kind < 80) {
                // The edit gives the entry new lines and a new instant together, so its old
                // amounts must leave one month while 10.25 on each side enters another, possibly
                // the same.
                const QDateTime at = instant(2021, 5);
                await(journal.updateAccountMove(
                    ids[pick(int(ids.size()))],
                    AccountMoveModel({.reference = QStringLiteral("E"),
                                      .journal = JournalEnum::DIV,
                                      .createdAt = at,
                                      .lines = {test::moveLine("512", "10.25", nullptr),
                                                test::moveLine("700", nullptr, "10.25")}})));
            } else if (kind < 86) {
                // Moves all lines of the entry to another month at once, and into or out of month
                // 0 when a time is missing or unreadable. Debits and credits move together, so
                // balanced months stay balanced.
                const std::optional<QString> time = timeText();
                (void)await(
                    db().update("UPDATE \"AccountMove\" SET \"creationTime\" = ? WHERE \"ID\" = ?",
                                time, ids[pick(int(ids.size()))]));
            } else if (kind < 92) {
                // A line edited in place: its amount, its account or its entry.
                const SqlRows lines = await(db().select(
                    "SELECT \"ID\" FROM \"AccountMoveLine\" ORDER BY random() LIMIT 1"));
                // The step is used up without a write, so a history may hold fewer writes than
                // `entries`.
                if (lines.isEmpty()) continue;
                const qint64 line = lines[0].at(0).toLongLong();
                // Without `unbalancing` only the account changes, which leaves the debits and
                // credits of the month as they were. A new debit on one line, or a line moved to
                // another entry, can break the balance.
                const int what = unbalancing ? pick(3) : 1;
                if (what == 0)
                    (void)await(
                        db().update("UPDATE \"AccountMoveLine\" SET \"Debit\" = ? WHERE \"ID\" = ?",
                                    amount(), line));
                else if (what == 1)
                    (void)await(db().update(
                        "UPDATE \"AccountMoveLine\" SET \"Account\" = ? WHERE \"ID\" = ?",
                        account(), line));
                else
                    (void)await(db().update(
                        "UPDATE \"AccountMoveLine\" SET \"AccountMove_ID\" = ? WHERE \"ID\" = ?",
                        ids[pick(int(ids.size()))], line));
            } else if (kind < 96) {
                // A script with foreign keys off: the lines first, their entry after.
                const qint64 future = 100000 + i;
                {
                    // These lines name an entry that does not exist yet, so they belong to month 0
                    // until it arrives. At 4.5 on each side they keep that month balanced.
                    test::RawFile raw;
                    raw.exec(QStringLiteral("INSERT INTO AccountMoveLine (Account, AccountMove_ID, "
                                            "Debit, Credit) VALUES ('512', %1, '4.5', NULL), "
                                            "('700', %1, NULL, '4.5')")
                                 .arg(future));
                }
                // Half the time the entry follows, and its insert alone must carry the waiting
                // lines from month 0 to its own month. Otherwise they stay without an entry.
                if (pick(2) == 0) writeEntry(future);
            } else {
                // An entry deleted behind the application's back, its lines left.
                test::RawFile raw;
                // The remaining lines lose their instant with the entry and must pass to month 0,
                // though no line was written.
                raw.exec(QStringLiteral("DELETE FROM AccountMove WHERE ID = %1")
                             .arg(ids[pick(int(ids.size()))]));
            }
        }
    }

    // Every line with its entry's instant, as the reports read them from the lines alone.
    QList<ReferenceLine> referenceLines() {
        // The left join keeps lines whose entry is gone, with no instant and month 0. SQLite turns
        // the stored offset into UTC in both julianday and strftime, so the two forms of stamp()
        // give the same instant and month.
        QList<ReferenceLine> lines;
        for (const SqlRow& row : await(db().select(
                 "SELECT l.\"Account\", julianday(m.\"creationTime\"), l.\"Debit\", l.\"Credit\", "
                 "COALESCE(CAST(strftime('%Y%m', m.\"creationTime\") AS INTEGER), 0) "
                 "FROM \"AccountMoveLine\" l LEFT JOIN \"AccountMove\" m ON m.\"ID\" = "
                 "l.\"AccountMove_ID\""))) {
            ReferenceLine line;
            if (!row.at(0).isNull()) line.account = row.at(0).toString();
            if (!row.at(1).isNull()) line.at = row.at(1).toDouble();
            // NULL and an empty text both read as zero, so neither reaches Decimal::parse.
            const auto value = [](const QVariant& v) {
                return v.isNull() || v.toString().isEmpty() ? Decimal()
                                                            : Decimal::parse(v.toString());
            };
            line.debit = value(row.at(2));
            line.credit = value(row.at(3));
            line.month = row.at(4).toInt();
            lines.append(line);
        }
        return lines;
    }

    // Leaves the month to SQLite, so it follows the same UTC rule as ReferenceLine::month. The
    // local start of May 2023 in Algiers is 23:00 UTC on 30 April and gives 202304; in São Paulo
    // it is 03:00 UTC on 1 May and gives 202305.
    int monthOf(const QDateTime& at) {
        return await(db().select("SELECT CAST(strftime('%Y%m', ?) AS INTEGER)", at))
            .value(0)
            .at(0)
            .toInt();
    }

    // What a report refuses to read: the first month up to `upTo` (all, undated included,
    // without it) whose lines do not balance.
    static std::string refusalOf(const QList<ReferenceLine>& lines, std::optional<int> upTo) {
        // The map runs in rising month order, with 0 for undated lines ahead of the rest, so the
        // loop below meets the earliest unbalanced month first. Lines without an account are left
        // out here as in sums().
        QMap<int, Decimal> net;
        for (const ReferenceLine& line : lines)
            if (line.account) net[line.month] += line.debit - line.credit;
        for (auto it = net.cbegin(); it != net.cend(); ++it) {
            // `upTo` is itself included. With 0, 202203 and 202205 out of balance, a bound of
            // 202204 gives "refused 2022-03", while no bound gives "refused undated".
            if (it->isZero() || (upTo && (it.key() == 0 || it.key() > *upTo))) continue;
            return it.key() == 0 ? "refused undated"
                                 : QStringLiteral("refused %1-%2")
                                       .arg(it.key() / 100)
                                       .arg(it.key() % 100, 2, 10, QLatin1Char('0'))
                                       .toStdString();
        }
        return {};
    }
    // Turns the two refusals for unbalanced months into the same texts that refusalOf() builds, so
    // figures and refusals compare as plain strings. An exception with another key is thrown on
    // and fails the test.
    template <typename Read, typename Describe>
    static std::string readOrRefusal(Read read, Describe describe) {
        try {
            return describe(read());
        } catch (const AppException& e) {
            if (e.key() == u"fin.err.unbalanced_undated") return "refused undated";
            if (e.key() == u"fin.err.unbalanced")
                return "refused " + e.args().value(QStringLiteral("month")).toStdString();
            throw;
        }
    }
    std::string trialBalance(std::optional<QDateTime> asOf) {
        return readOrRefusal(
            [&] { return await(journal.fetchTrialBalance(asOf)); },
            [](const QList<TrialBalanceRowModel>& rows) { return describe(rows); });
    }
    // A refusal takes the place of the figures altogether. The G50 checks go through here; trial
    // balances are compared with the sums themselves, so a refusal there shows as a difference.
    static std::string expected(const QList<ReferenceLine>& lines, std::optional<int> upTo,
                                const std::string& figures) {
        const std::string refusal = refusalOf(lines, upTo);
        return refusal.empty() ? figures : refusal;
    }

    // Converted by SQLite and not in C++, so that a bound and a line at the same instant give the
    // same double. A difference in the last bits would put a line at an exact month start on the
    // wrong side.
    double julian(const QDateTime& at) {
        return await(db().select("SELECT julianday(?)", at)).value(0).at(0).toDouble();
    }

    // Per account, the lines of [start, end) (no bound: open on that side; `dated` only the
    // lines of dated entries).
    static QMap<QString, std::pair<AccountTotals, int>> sums(const QList<ReferenceLine>& lines,
                                                             std::optional<double> start,
                                                             std::optional<double> end,
                                                             bool dated) {
        QMap<QString, std::pair<AccountTotals, int>> out;
        for (const ReferenceLine& line : lines) {
            if (!line.account) continue;
            if (dated && !line.at) continue;
            // Written as a negation so that an undated line fails it too. The start is included
            // and the end is not: a line at exactly midnight on the first belongs to the new month
            // only.
            if (start && !(line.at && *line.at >= *start)) continue;
            if (end && !(line.at && *line.at < *end)) continue;
            // The entry is created on the first line that qualifies, so an account whose lines add
            // up to nothing still has its row, as a trial balance is expected to show it.
            auto& sum = out[*line.account];
            sum.first.debit += line.debit;
            sum.first.credit += line.credit;
            ++sum.second;
        }
        return out;
    }

    // Keeps the order of the report, so comparing the texts checks the order of the accounts as
    // well as their amounts.
    static std::string describe(const QList<TrialBalanceRowModel>& rows) {
        QStringList text;
        for (const TrialBalanceRowModel& row : rows)
            text << QStringLiteral("%1 %2 %3")
                        .arg(row.account(), row.debit().toString(), row.credit().toString());
        return text.join(u'\n').toStdString();
    }
    // The map orders accounts as text and not as numbers: 4457, 44571, 44575, 4471, then 512, 53
    // and 6. Trial balance rows have to come in this order to match.
    static std::string describe(const QMap<QString, std::pair<AccountTotals, int>>& sums) {
        QStringList text;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            text << QStringLiteral("%1 %2 %3")
                        .arg(it.key(), it->first.debit.toString(), it->first.credit.toString());
        return text.join(u'\n').toStdString();
    }
    static std::string describe(const G50DeclarationModel& m) {
        return QStringList{m.turnover().toString(),      m.vatCollected().toString(),
                           m.vatDeductible().toString(), m.vatCreditPrevious().toString(),
                           m.vatDue().toString(),        m.vatCreditCarry().toString(),
                           m.tap().toString(),           m.irg().toString(),
                           m.ibs().toString(),           m.stampDuty().toString()}
            .join(u' ')
            .toStdString();
    }

    // The kept totals equal the totals summed again from the lines.
    void expectTotalsMatchTheLines() {
        test::RawFile raw;
        // Rows that are zero throughout are left out on this side only. A month whose lines have
        // all gone may thus keep an empty row or have none, and both count as correct.
        const QString kept =
            raw.column(
                   "SELECT group_concat(r, ';') FROM (SELECT Account || ' ' || Month || ' ' || "
                   "DebitUnits || ' ' || DebitNanos || ' ' || CreditUnits || ' ' || "
                   "CreditNanos || ' ' || Odd || ' ' || Lines AS r FROM AccountBalance WHERE "
                   "Lines <> 0 OR DebitUnits <> 0 OR DebitNanos <> 0 OR CreditUnits <> 0 OR "
                   "CreditNanos <> 0 OR Odd <> 0 ORDER BY Account, Month)")
                .value(0);
        // The refill runs inside a transaction that is rolled back after the second reading.
        // Without that the check would itself mend wrong totals, and the report checks that follow
        // would no longer see them.
        raw.exec("BEGIN");
        for (const QString& statement : account_balance_schema::refillStatements())
            raw.exec(statement);
        const QString again =
            raw.column(
                   "SELECT group_concat(r, ';') FROM (SELECT Account || ' ' || Month || ' ' || "
                   "DebitUnits || ' ' || DebitNanos || ' ' || CreditUnits || ' ' || "
                   "CreditNanos || ' ' || Odd || ' ' || Lines AS r FROM AccountBalance ORDER "
                   "BY Account, Month)")
                .value(0);
        raw.exec("ROLLBACK");
        EXPECT_EQ(kept.toStdString(), again.toStdString());
    }

    void expectFiguresMatchTheLines() {
        // Read once for all comparisons below, which only read, so the list stays true to the file
        // throughout.
        const QList<ReferenceLine> lines = referenceLines();
        EXPECT_EQ(trialBalance(std::nullopt),
                  describe(sums(lines, std::nullopt, std::nullopt, false)));
        ReportQueries queries(db());
        // The instants lie between the end of 2020 and the end of 2025, so the range takes in a
        // year with nothing after it and months from before the history begins.
        for (int year = 2020; year <= 2026; ++year) {
            SCOPED_TRACE(year);
            const QDateTime yearStart(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime);
            const QDateTime yearEnd(QDate(year + 1, 1, 1), QTime(0, 0), Qt::LocalTime);
            Decimal turnover, charges;
            // toStdMap() gives pairs that can be unpacked into account and sum, which iterating a
            // QMap directly does not.
            for (const auto& [account, sum] :
                 sums(lines, julian(yearStart), julian(yearEnd), true).toStdMap()) {
                // A prefix takes in 700, 7001 and 706 alike, whereas the G50 below reads account
                // 700 alone.
                if (account.startsWith(QLatin1String("70"))) turnover += sum.first.netCredit();
                if (account.startsWith(u'6')) charges += sum.first.netDebit();
            }
            EXPECT_EQ(await(journal.yearTurnover(year)), turnover);
            EXPECT_EQ(
                await(queries.prefixTotals(QStringLiteral("6"), yearStart, yearEnd)).netDebit(),
                charges);
            for (int month = 1; month <= 12; ++month) {
                SCOPED_TRACE(month);
                const QDateTime start(QDate(year, month, 1), QTime(0, 0), Qt::LocalTime);
                const QDateTime end = start.addMonths(1);
                const double js = julian(start), je = julian(end);
                // The instant asked for is not included: a line at exactly `start` is missing from
                // this balance and appears in the next month's.
                EXPECT_EQ(trialBalance(start), describe(sums(lines, std::nullopt, js, true)));
                const auto within = sums(lines, js, je, true);
                const auto before = sums(lines, std::nullopt, js, true);
                // Amounts of the month come from exact accounts, and an account without lines
                // gives zero. The two "before" totals take everything dated earlier than the
                // month, which the declaration needs for the VAT credit brought forward.
                G50Totals t;
                t.turnover = within.value("700").first;
                t.collected = within.value("4457").first;
                t.deductible = within.value("4456").first;
                t.tap = within.value("4471").first;
                t.irg = within.value("4428").first;
                t.ibs = within.value("4449").first;
                t.stamp = within.value("44575").first;
                t.deductibleBefore = before.value("4456").first;
                t.collectedBefore = before.value("4457").first;
                // The end comes first in computeG50Declaration and second in g50FromTotals; both
                // are QDateTime, so a swap would compile. The expected figures use g50FromTotals
                // as well, so this checks the totals fed into the declaration and not its formula.
                EXPECT_EQ(
                    readOrRefusal([&] { return await(journal.computeG50Declaration(end, start)); },
                                  [](const G50DeclarationModel& m) { return describe(m); }),
                    expected(lines, monthOf(end), describe(g50FromTotals(start, end, t))));
            }
        }
        // Instants that are no month start: a day, an hour, a second.
        for (int k = 0; k < 12; ++k) {
            const QDateTime at = instant(2021, 5);
            // From nothing up to two days, 1 hour, 59 minutes and 59 seconds. Such a span mostly
            // covers part of a month, so whole monthly totals cannot answer it, and an empty span
            // must give zero.
            const QDateTime later = at.addSecs(qint64(pick(3)) * 86400 + pick(7200));
            EXPECT_EQ(trialBalance(at), describe(sums(lines, std::nullopt, julian(at), true)));
            const auto within = sums(lines, julian(at), julian(later), true);
            Decimal sales;
            for (const auto& [account, sum] : within.toStdMap())
                if (account.startsWith(u'7')) sales += sum.first.netCredit();
            EXPECT_EQ(await(queries.prefixTotals(QStringLiteral("7"), at, later)).netCredit(),
                      sales);
        }
    }

    void expectDashboardMatchesTheLines(const QDateTime& now) {
        // Has to come before the summary is computed, since the service takes the present from
        // this clock.
        clock.set(now);
        const QList<ReferenceLine> lines = referenceLines();
        const DashboardSummaryModel summary = await(journal.computeDashboardSummary());
        const QDate date = now.toLocalTime().date();
        const QDateTime month(QDate(date.year(), date.month(), 1), QTime(0, 0), Qt::LocalTime);
        // Asserted and not just expected, because the loop below indexes all twelve entries.
        ASSERT_EQ(summary.monthlySales().size(), 12);
        for (int k = 0; k < 12; ++k) {
            // The last entry is the current month and the first lies eleven months back: in March
            // 2022, k = 0 is April 2021 and k = 11 is March 2022.
            const QDateTime start = month.addMonths(k - 11);
            const auto within = sums(lines, julian(start), julian(start.addMonths(1)), true);
            EXPECT_EQ(summary.monthlySales()[k].amount(), within.value("700").first.netCredit())
                << k;
        }
        const QDateTime today(date, QTime(0, 0), Qt::LocalTime);
        // The end is the next local midnight and not 24 hours later, since a day on which summer
        // time begins or ends lasts 23 or 25 hours.
        const auto day = sums(lines, julian(today),
                              julian(QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime)), true);
        EXPECT_EQ(summary.todaySales().value(), day.value("700").first.netCredit());
        // Receivables and treasury carry no date bound, so lines later than `now` and undated ones
        // count in them too.
        const auto all = sums(lines, std::nullopt, std::nullopt, false);
        EXPECT_EQ(summary.receivables().value(), all.value("411").first.netDebit());
        Decimal treasury;
        for (const auto& [account, sum] : all.toStdMap())
            if (account.startsWith(u'5')) treasury += sum.first.netDebit();
        EXPECT_EQ(summary.treasury().value(), treasury);
        // The tax due is the G50 of the month still running, taken to its end and not only up to
        // `now`.
        const auto within = sums(lines, julian(month), julian(month.addMonths(1)), true);
        const auto before = sums(lines, std::nullopt, julian(month), true);
        G50Totals t;
        t.turnover = within.value("700").first;
        t.collected = within.value("4457").first;
        t.deductible = within.value("4456").first;
        t.tap = within.value("4471").first;
        t.irg = within.value("4428").first;
        t.ibs = within.value("4449").first;
        t.stamp = within.value("44575").first;
        t.deductibleBefore = before.value("4456").first;
        t.collectedBefore = before.value("4457").first;
        EXPECT_EQ(summary.taxDue().value(),
                  g50FromTotals(month, month.addMonths(1), t).totalAPayer());
    }
};

TEST_F(BalancesTest, KeptTotalsGiveEveryFigureOfTheLinesOverRandomHistories) {
    struct Case {
        unsigned seed;
        const char* zone;
        int entries;
        bool unbalancing;
    };
    // Algiers, a zone behind UTC, and one with summer time; histories that a salvage left
    // unbalanced, whose trial balance and G50 say so.
    const Case cases[] = {{1, "Africa/Algiers", 220, false},
                          {2, "Africa/Algiers", 160, true},
                          {3, "America/Sao_Paulo", 160, false},
                          {4, "Europe/Paris", 160, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        // Qt::LocalTime follows the zone of the process, so it is set before the history is
        // written: instant() places lines at local month borders, and these must be the borders
        // the reports then use.
        qputenv("TZ", c.zone);
        tzset();
        random.seed(c.seed);
        // Lines go before the entries they refer to. The totals of the previous case must sink to
        // zero with them, or the comparison after the next history would find the remainder.
        await(db().execute("DELETE FROM \"AccountMoveLine\""));
        await(db().execute("DELETE FROM \"AccountMove\""));
        writeHistory(c.entries, c.unbalancing);
        // The kept totals are checked first, which tells a wrong total in the file apart from a
        // report that reads right totals wrongly.
        expectTotalsMatchTheLines();
        expectFiguresMatchTheLines();
        expectDashboardMatchesTheLines(instant(2022, 3));
    }
}

// The same history read under another zone than the one it was written in: the stored months
// do not depend on the machine's zone.
TEST_F(BalancesTest, AHistoryWrittenUnderOneZoneReadsRightUnderAnother) {
    random.seed(7);
    writeHistory(150);
    // Nothing is written between the zones, so the same stored totals must serve all three. 1 May
    // begins at 15:00 UTC on 30 April in Tokyo and at 10:00 UTC on 1 May in Honolulu, which puts
    // the local border on both sides of the UTC one.
    for (const char* zone : {"Asia/Tokyo", "Pacific/Honolulu", "Africa/Algiers"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        tzset();
        expectFiguresMatchTheLines();
    }
}

}  // namespace

namespace {

// The invoices counted by state follow every insert, change of kind or state, and delete.
TEST_F(BalancesTest, InvoiceCountsFollowEveryWrite) {
    random.seed(5);
    const char* const states[] = {"draft", "confirmed", "partiallyPaid", "paid", "canceled"};
    // A text that names no kind reads as an invoice.
    const char* const kinds[] = {"invoice", "creditNote", "older"};
    for (int i = 0; i < 300; ++i) {
        const int what = pick(10);
        const SqlRows ids =
            await(db().select("SELECT \"ID\" FROM \"Invoice\" ORDER BY random() LIMIT 1"));
        // Six draws in ten insert, two change the state, one the kind and one deletes. A change of
        // kind counts only when it crosses to or from creditNote; between "invoice" and "older"
        // the counts must stay.
        if (what < 6 || ids.isEmpty()) {
            const QString state = QString::fromLatin1(states[pick(5)]);
            const QString kind = QString::fromLatin1(kinds[pick(3)]);
            (void)await(db().insert(
                "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", \"Payment_mode\", "
                "\"Invoice_state\", \"Kind\") VALUES ('0', 'immediat', 'cash', ?, ?)",
                state, kind));
        } else if (what < 8) {
            (void)await(db().update("UPDATE \"Invoice\" SET \"Invoice_state\" = ? WHERE \"ID\" = ?",
                                    QString::fromLatin1(states[pick(5)]), ids[0].at(0)));
        } else if (what < 9) {
            (void)await(db().update("UPDATE \"Invoice\" SET \"Kind\" = ? WHERE \"ID\" = ?",
                                    QString::fromLatin1(kinds[pick(3)]), ids[0].at(0)));
        } else {
            (void)await(db().remove("DELETE FROM \"Invoice\" WHERE \"ID\" = ?", ids[0].at(0)));
        }
    }
    // Joins the two columns of each row into one text such as "draft 12,paid 30", so a mismatch
    // shows every state at once.
    const auto breakdown = [&](const char* sql) {
        QStringList text;
        for (const SqlRow& row : await(db().select(QString::fromLatin1(sql))))
            text << row.at(0).toString() + u' ' + row.at(1).toString();
        return text.join(u',').toStdString();
    };
    // Zero counts are dropped from the kept side because a grouped count has no row for a state
    // that no invoice is in.
    EXPECT_EQ(breakdown("SELECT \"Invoice_state\", \"Invoices\" FROM \"InvoiceStateCount\" WHERE "
                        "\"Invoices\" <> 0 ORDER BY 1"),
              breakdown("SELECT \"Invoice_state\", count(*) FROM \"Invoice\" WHERE \"Kind\" <> "
                        "'creditNote' AND \"Invoice_state\" IS NOT NULL GROUP BY 1 ORDER BY 1"));
}

// A file of the version before the kept totals, holding a history, gains them at its opening's
// upgrade; a file whose totals lost a trigger has them summed again by the repair.
TEST_F(BalancesTest, AnOlderFileGainsItsTotalsByTheUpgradeAndARepairSumsThemAgain) {
    random.seed(11);
    writeHistory(120);
    // Kept to show later that the entry written behind the totals is really part of the reopened
    // balance.
    const std::string before = trialBalance(std::nullopt);
    // Closed before the file is altered from outside, so that the next query opens it again and
    // runs the schema checks made at opening.
    await(service.close());
    {
        test::RawFile raw;
        raw.exec("DROP TABLE AccountBalance");
        // These have to be dropped by name: SQLite drops a trigger only with the table it is
        // attached to, and those left on the journal tables would go on writing to the missing
        // AccountBalance.
        for (const QString& name : account_balance_schema::triggerNames())
            raw.exec(QStringLiteral("DROP TRIGGER ") + name);
        raw.exec("DROP INDEX account_move_instant");
        raw.exec("DROP TABLE InvoiceStateCount");
        for (const QString& name : invoice_count_schema::triggerNames())
            raw.exec(QStringLiteral("DROP TRIGGER ") + name);
        raw.exec("DROP INDEX invoice_instant");
        raw.exec("DROP INDEX order_kind_instant");
        // Two paid invoices and a paid credit note: the upgrade must count 2, since credit notes
        // stay out of the counts.
        raw.exec(
            "INSERT INTO Invoice (Discount, Payment_term, Payment_mode, Invoice_state, Kind) "
            "VALUES ('0', 'immediat', 'cash', 'paid', 'invoice'), ('0', 'immediat', 'cash', "
            "'paid', 'invoice'), ('0', 'immediat', 'cash', 'paid', 'creditNote')");
        // Written by the older version: no totals kept.
        raw.exec(
            "INSERT INTO AccountMove (ID, Reference, Journal, creationTime) VALUES (900000, "
            "'OLD', 'DIV', '2023-04-30T23:30:00.000Z')");
        // Both sides are 12.5, so the entry balances. At 23:30 UTC on 30 April it belongs to month
        // 202304, yet in a zone an hour ahead it is already 1 May, so the upgrade has to file it
        // by UTC and the reports by local time.
        raw.exec(
            "INSERT INTO AccountMoveLine (Account, AccountMove_ID, Debit, Credit) VALUES "
            "('512', 900000, '12.5', NULL), ('700', 900000, NULL, '12.5')");
        // Marks the file as older than the current schema, which is what makes the next opening
        // take the upgrade.
        raw.exec("PRAGMA user_version = 11");
    }
    {
        test::SchemaLogCapture logCapture;
        // This call opens the file again and so runs the upgrade. The balance must differ from the
        // earlier one, because accounts 512 and 700 have each gained 12.5.
        EXPECT_NE(trialBalance(std::nullopt), before);
        // The upgrade alone has to bring back tables, triggers and indexes; a repair in the log
        // would mean that it had left something out.
        EXPECT_TRUE(logCapture.captured().filter("Schema repaired").isEmpty());
    }
    {
        test::RawFile raw;
        EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
        EXPECT_EQ(raw.value("SELECT Invoices FROM InvoiceStateCount WHERE Invoice_state = 'paid'"),
                  "2");
        for (const char* index : {"account_move_instant", "invoice_instant", "order_kind_instant"})
            EXPECT_EQ(
                raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'")
                              .arg(QLatin1String(index))),
                "1");
    }
    expectTotalsMatchTheLines();
    expectFiguresMatchTheLines();

    await(service.close());
    {
        test::RawFile raw;
        // The version number stays current this time, so no upgrade is due and only the missing
        // trigger can give the damage away. The two lines that follow enter without being counted.
        raw.exec("DROP TRIGGER account_balance_line_insert");
        raw.exec(
            "INSERT INTO AccountMoveLine (Account, AccountMove_ID, Debit, Credit) VALUES "
            "('53', 900000, '1', NULL), ('700', 900000, NULL, '1')");
    }
    {
        test::SchemaLogCapture logCapture;
        (void)trialBalance(std::nullopt);
        // The repair must name the lost trigger exactly once.
        EXPECT_EQ(logCapture.captured().filter("account_balance_line_insert").size(), 1);
    }
    // Putting the trigger back would not be enough: accounts 53 and 700 would each lack the 1
    // written while it was gone, so this passes only if the totals were summed again.
    expectTotalsMatchTheLines();
    expectFiguresMatchTheLines();
}

}  // namespace
