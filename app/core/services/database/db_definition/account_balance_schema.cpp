/*
 * Builds the SQL that keeps the stored account totals and invoice counts equal to a full recount;
 * nothing is run here. Decimal amounts are read in two ways that must agree: inline expressions
 * such as units() and nanos() serve the refill, while the nested selects of stagedAmounts() serve
 * the triggers. A trigger body is a chain of upserts that take the old state away and add the new
 * one. The refills clear their table first and then insert grouped sums, so their statements must
 * run in the order given.
 */
#include "core/services/database/db_definition/account_balance_schema.h"

namespace kordavel::account_balance_schema {

namespace {

// The pieces of a decimal text `x`: its digits without the sign, the sign as a factor, the
// place of the point, the integer digits and the decimals.
QString unsigned_(const QString& x) {
    // substr counts from 1, so '-12.5' gives '12.5'. A leading '+' stays in the digits, where
    // fits() refuses it.
    return QStringLiteral("(CASE WHEN substr(%1, 1, 1) = '-' THEN substr(%1, 2) ELSE %1 END)")
        .arg(x);
}
QString signOf(const QString& x) {
    return QStringLiteral("(CASE WHEN substr(%1, 1, 1) = '-' THEN -1 ELSE 1 END)").arg(x);
}
QString pointOf(const QString& x) {
    // The place is counted in the unsigned text: 3 for both '12.5' and '-12.5', and 0 when there
    // is no point.
    return QStringLiteral("instr(%1, '.')").arg(unsigned_(x));
}
QString integerDigits(const QString& x) {
    // With the point at 3, '12.5' gives its first 2 characters, '12'. '.5' gives '', which fits()
    // refuses.
    return QStringLiteral("(CASE WHEN %1 = 0 THEN %2 ELSE substr(%2, 1, %1 - 1) END)")
        .arg(pointOf(x), unsigned_(x));
}
QString decimals(const QString& x) {
    // '12' and '12.' both give '' here; fits() tells them apart by the place of the point and
    // refuses the second.
    return QStringLiteral("(CASE WHEN %1 = 0 THEN '' ELSE substr(%2, %1 + 1) END)")
        .arg(pointOf(x), unsigned_(x));
}

// Plain notation within the bounds, or no amount at all (NULL and "" count as 0).
QString fits(const QString& x) {
    // The typeof test refuses a value stored as a number, even a whole one. A second point, as in
    // '1.2.3', stays in the decimals ('2.3') and fails the GLOB test, which lets through digits
    // alone; an exponent fails there too.
    const QString i = integerDigits(x);
    const QString f = decimals(x);
    return QStringLiteral(
               "(%1 IS NULL OR %1 = '' OR (typeof(%1) = 'text' AND %2 <> '' AND length(%2) <= 12 "
               "AND length(%3) <= 9 AND NOT (%4 > 0 AND %3 = '') AND (%2 || %3) NOT GLOB "
               "'*[^0-9]*'))")
        .arg(x, i, f, pointOf(x));
}
QString hasAmount(const QString& x) {
    // Narrower than fits(): NULL and '' pass there, so that they are not counted as odd, but they
    // hold no digits to convert.
    return QStringLiteral("(%1 IS NOT NULL AND %1 <> '' AND %2)").arg(x, fits(x));
}
QString units(const QString& x) {
    // The sign goes on the units and on the billionths alike, so '-12.5' is -12 and -500000000. An
    // amount that does not fit adds 0 here and is told by odd() instead.
    return QStringLiteral("(CASE WHEN %1 THEN %2 * CAST(%3 AS INTEGER) ELSE 0 END)")
        .arg(hasAmount(x), signOf(x), integerDigits(x));
}
QString nanos(const QString& x) {
    // Padding on the right before cutting to 9 digits gives each decimal its place: '5' becomes
    // 500000000 and '05' becomes 50000000. Sums are not carried into the units: twice '0.6' is
    // stored as 0 units and 1200000000 billionths, which a reader has to combine.
    return QStringLiteral(
               "(CASE WHEN %1 THEN %2 * CAST(substr(%3 || '000000000', 1, 9) AS INTEGER) ELSE 0 "
               "END)")
        .arg(hasAmount(x), signOf(x), decimals(x));
}
QString odd(const QString& debit, const QString& credit) {
    // A count from 0 to 2 for a line, not a flag, so that taking the line away subtracts exactly
    // what it added.
    return QStringLiteral("((CASE WHEN %1 THEN 0 ELSE 1 END) + (CASE WHEN %2 THEN 0 ELSE 1 END))")
        .arg(fits(debit), fits(credit));
}

QString monthOfMove(const QString& moveId) {
    // COALESCE covers both an entry that is not found and a date that strftime cannot read.
    // strftime applies a zone offset, so '2024-01-01T00:30:00+01:00' falls in 202312. arg()
    // replaces a % followed by a digit, which leaves %Y%m untouched.
    return QStringLiteral(
               "COALESCE((SELECT CAST(strftime('%Y%m', m.\"creationTime\") AS INTEGER) FROM "
               "\"AccountMove\" m WHERE m.\"ID\" = %1), 0)")
        .arg(moveId);
}

// The selects in upsert() and refillStatements() fill these columns by position, so a change of
// order here must be made in both.
const QString kColumns = QStringLiteral(
    "INSERT INTO \"AccountBalance\" (\"Account\", \"Month\", \"DebitUnits\", \"DebitNanos\", "
    "\"CreditUnits\", \"CreditNanos\", \"Odd\", \"Lines\") ");
// The conflict target needs a unique key on account and month. A bare column is the stored value
// and `excluded` the incoming one. A total that falls to zero keeps its row, and a subtraction
// that finds no row inserts a negative one.
const QString kAdd = QStringLiteral(
    " ON CONFLICT (\"Account\", \"Month\") DO UPDATE SET \"DebitUnits\" = \"DebitUnits\" + "
    "excluded.\"DebitUnits\", \"DebitNanos\" = \"DebitNanos\" + excluded.\"DebitNanos\", "
    "\"CreditUnits\" = \"CreditUnits\" + excluded.\"CreditUnits\", \"CreditNanos\" = "
    "\"CreditNanos\" + excluded.\"CreditNanos\", \"Odd\" = \"Odd\" + excluded.\"Odd\", \"Lines\" = "
    "\"Lines\" + excluded.\"Lines\";");

// The same reading of the two amounts, a step at a time through nested selects whose columns
// name each step: written inline, every step repeats the ones before it, and the six triggers
// made most of the schema's text, which SQLite parses at every opening of the file. `d` and `c`
// are the debit and credit texts; the other columns carry the account, the month and the sign.
QString stagedAmounts(const QString& carried, const QString& base) {
    // One template serves both amounts: for "d", %1 becomes the column d, and %1s and %1u become
    // ds (the sign) and du (the digits without it).
    const auto step = [](const QString& x, const QString& body) { return body.arg(x); };
    // 1: the sign and the digits without it.
    const QString signs =
        step(QStringLiteral("d"), QStringLiteral("(CASE WHEN substr(%1, 1, 1) = '-' THEN -1 ELSE 1 "
                                                 "END) AS %1s, (CASE WHEN substr(%1, 1, 1) = '-' "
                                                 "THEN substr(%1, 2) ELSE %1 END) AS %1u")) +
        QStringLiteral(", ") +
        step(QStringLiteral("c"), QStringLiteral("(CASE WHEN substr(%1, 1, 1) = '-' THEN -1 ELSE 1 "
                                                 "END) AS %1s, (CASE WHEN substr(%1, 1, 1) = '-' "
                                                 "THEN substr(%1, 2) ELSE %1 END) AS %1u"));
    // 2: the place of the point.
    const QString points = QStringLiteral("instr(du, '.') AS dp, instr(cu, '.') AS cp");
    // 3: the integer digits and the decimals.
    const QString parts = QStringLiteral(
        "(CASE WHEN dp = 0 THEN du ELSE substr(du, 1, dp - 1) END) AS di, (CASE WHEN dp = 0 THEN "
        "'' ELSE substr(du, dp + 1) END) AS df, (CASE WHEN cp = 0 THEN cu ELSE substr(cu, 1, cp - "
        "1) END) AS ci, (CASE WHEN cp = 0 THEN '' ELSE substr(cu, cp + 1) END) AS cf");
    // 4: plain notation within the bounds, or no amount at all (NULL and "" count as 0).
    const QString fit = QStringLiteral(
        "(%1 IS NULL OR %1 = '' OR (typeof(%1) = 'text' AND %1i <> '' AND length(%1i) <= 12 AND "
        "length(%1f) <= 9 AND NOT (%1p > 0 AND %1f = '') AND (%1i || %1f) NOT GLOB "
        "'*[^0-9]*')) AS %1ok");
    // This local text hides the function fits() but applies the same tests, ending in the columns
    // dok and cok (1 or 0). A bound changed in one must be changed in the other.
    const QString fits =
        fit.arg(QStringLiteral("d")) + QStringLiteral(", ") + fit.arg(QStringLiteral("c"));
    // The original texts d and c pass through every level, because the last steps still test them
    // for NULL and ''.
    const QString all = carried + QStringLiteral(", d, c");
    // Each step needs a select of its own, since SQL cannot use a column alias in the select list
    // that defines it. '-12.5' as debit becomes ds = -1 and du = '12.5', then dp = 3, then di =
    // '12' and df = '5', and finally dok = 1.
    const QString s1 = QStringLiteral("SELECT %1, %2 FROM (%3)").arg(all, signs, base);
    const QString s2 =
        QStringLiteral("SELECT %1, ds, du, cs, cu, %2 FROM (%3)").arg(all, points, s1);
    const QString s3 =
        QStringLiteral("SELECT %1, ds, cs, dp, cp, %2 FROM (%3)").arg(all, parts, s2);
    return QStringLiteral("SELECT %1, ds, cs, di, df, ci, cf, %2 FROM (%3)").arg(all, fits, s3);
}

// A staged amount's units and billionths, from the columns of `stagedAmounts`.
QString stagedUnits(const QString& x) {
    // Must give what units() gives for the same text, or a refill and the triggers would store
    // different totals.
    return QStringLiteral(
               "(CASE WHEN %1 IS NOT NULL AND %1 <> '' AND %1ok THEN %1s * CAST(%1i AS INTEGER) "
               "ELSE 0 END)")
        .arg(x);
}
QString stagedNanos(const QString& x) {
    // For '-0.05' the units are 0 and this gives -50000000, so the sign of an amount below one is
    // kept here alone.
    return QStringLiteral(
               "(CASE WHEN %1 IS NOT NULL AND %1 <> '' AND %1ok THEN %1s * CAST(substr(%1f || "
               "'000000000', 1, 9) AS INTEGER) ELSE 0 END)")
        .arg(x);
}

// Adds (`sign` "1") or takes away ("-1") the line of prefix `row` ("NEW.", "OLD.", "l.") in the
// month `month`; `from` and `where` choose the lines.
QString upsert(const QString& row, const QString& sign, const QString& month, const QString& from,
               const QString& where) {
    // With an empty `from`, the select reads the trigger's own row and gives one row or none, as
    // `where` decides. With kLines it gives a row for each line, and the conflict clause adds them
    // up one by one, even when several share an account.
    const QString base = QStringLiteral(
                             "SELECT %1\"Account\" AS a, %2 AS mo, %1\"Debit\" AS d, "
                             "%1\"Credit\" AS c")
                             .arg(row, month) +
                         from + QStringLiteral(" WHERE ") + where;
    // The WHERE keeps "ON CONFLICT" from being read as a join's constraint.
    return kColumns +
           QStringLiteral(
               "SELECT a, mo, %1 * %2, %1 * %3, %1 * %4, %1 * %5, %1 * ((CASE WHEN dok THEN 0 "
               "ELSE 1 END) + (CASE WHEN cok THEN 0 ELSE 1 END)), %1 FROM (%6) WHERE 1")
               .arg(sign, stagedUnits(QStringLiteral("d")), stagedNanos(QStringLiteral("d")),
                    stagedUnits(QStringLiteral("c")), stagedNanos(QStringLiteral("c")),
                    stagedAmounts(QStringLiteral("a, mo"), base)) +
           kAdd;
}

const QString kLines = QStringLiteral(" FROM \"AccountMoveLine\" l");
// The alias `l` comes from kLines, and callers must pass "l." as the row prefix along with it.
QString whereLinesOf(const QString& moveId) {
    return QStringLiteral("l.\"AccountMove_ID\" = %1 AND l.\"Account\" IS NOT NULL").arg(moveId);
}

// Moves the lines of entry `moveId` from month `from` to month `to`.
QString moveLines(const QString& moveId, const QString& from, const QString& to) {
    // Both halves read the lines as they stand now, so the totals move by their present amounts.
    // With equal months the two cancel out.
    return upsert(QStringLiteral("l."), QStringLiteral("-1"), from, kLines, whereLinesOf(moveId)) +
           upsert(QStringLiteral("l."), QStringLiteral("1"), to, kLines, whereLinesOf(moveId));
}

SchemaStatement trigger(const QString& name, const QString& head, const QString& body) {
    // No semicolon is added before END, so each statement in `body` must bring its own, as kAdd
    // does.
    return {SchemaStatement::Kind::Trigger, name,
            QStringLiteral("CREATE TRIGGER ") + name + u' ' + head + QStringLiteral(" BEGIN ") +
                body + QStringLiteral(" END")};
}

}  // namespace

QString monthOf(const QString& sql) {
    // Must agree with monthOfMove(): the entry triggers use this one and the line triggers the
    // other, and a difference would add a line under one month and take it from another.
    return QStringLiteral("COALESCE(CAST(strftime('%Y%m', %1) AS INTEGER), 0)").arg(sql);
}

const QList<SchemaStatement>& indexAndTriggers() {
    static const QList<SchemaStatement> statements = [] {
        const QString newLine = QStringLiteral("NEW.");
        const QString oldLine = QStringLiteral("OLD.");
        const QString none;
        const QString newMonth = monthOf(QStringLiteral("NEW.\"creationTime\""));
        const QString oldMonth = monthOf(QStringLiteral("OLD.\"creationTime\""));
        QList<SchemaStatement> list;
        // Reports read the entries of a few hours or days by their instant.
        list.append({SchemaStatement::Kind::Index, QStringLiteral("account_move_instant"),
                     QStringLiteral("CREATE INDEX account_move_instant ON AccountMove "
                                    "(julianday(\"creationTime\"))")});
        // The month is looked up from the entry at this moment; a line whose entry is not there
        // yet is added under month 0.
        list.append(trigger(QStringLiteral("account_balance_line_insert"),
                            QStringLiteral("AFTER INSERT ON AccountMoveLine"),
                            upsert(newLine, QStringLiteral("1"),
                                   monthOfMove(QStringLiteral("NEW.\"AccountMove_ID\"")), none,
                                   QStringLiteral("NEW.\"Account\" IS NOT NULL"))));
        list.append(trigger(QStringLiteral("account_balance_line_delete"),
                            QStringLiteral("AFTER DELETE ON AccountMoveLine"),
                            upsert(oldLine, QStringLiteral("-1"),
                                   monthOfMove(QStringLiteral("OLD.\"AccountMove_ID\"")), none,
                                   QStringLiteral("OLD.\"Account\" IS NOT NULL"))));
        // The old values are taken away in full before the new ones are added: a debit going from
        // '10' to '12.5' subtracts 10 units, then adds 12 units and 500000000 billionths. If the
        // account was or becomes NULL, only one half has an effect.
        list.append(trigger(
            QStringLiteral("account_balance_line_update"),
            QStringLiteral("AFTER UPDATE OF \"Account\", \"AccountMove_ID\", \"Debit\", \"Credit\" "
                           "ON AccountMoveLine"),
            upsert(oldLine, QStringLiteral("-1"),
                   monthOfMove(QStringLiteral("OLD.\"AccountMove_ID\"")), none,
                   QStringLiteral("OLD.\"Account\" IS NOT NULL")) +
                upsert(newLine, QStringLiteral("1"),
                       monthOfMove(QStringLiteral("NEW.\"AccountMove_ID\"")), none,
                       QStringLiteral("NEW.\"Account\" IS NOT NULL"))));
        // Lines written before their entry (foreign keys off) wait undated until it comes.
        list.append(
            trigger(QStringLiteral("account_balance_move_insert"),
                    QStringLiteral("AFTER INSERT ON AccountMove WHEN ") + newMonth +
                        QStringLiteral(" <> 0"),
                    moveLines(QStringLiteral("NEW.\"ID\""), QStringLiteral("0"), newMonth)));
        // Lines that outlive their entry go to month 0. If one is deleted later, its own trigger
        // finds no entry and subtracts from month 0 as well. An undated entry's lines are there
        // already, hence the WHEN.
        list.append(
            trigger(QStringLiteral("account_balance_move_delete"),
                    QStringLiteral("AFTER DELETE ON AccountMove WHEN ") + oldMonth +
                        QStringLiteral(" <> 0"),
                    moveLines(QStringLiteral("OLD.\"ID\""), oldMonth, QStringLiteral("0"))));
        // A new date alone moves the lines from the old month to the new one, and the last two
        // upserts select nothing. When the ID changes from 5 to 8 in 202403, the lines of 5 lose
        // their entry and go to month 0, while lines already waiting under 8 go from 0 to 202403.
        list.append(trigger(
            QStringLiteral("account_balance_move_update"),
            QStringLiteral("AFTER UPDATE OF \"ID\", \"creationTime\" ON AccountMove WHEN "
                           "OLD.\"ID\" IS NOT NEW.\"ID\" OR ") +
                oldMonth + QStringLiteral(" <> ") + newMonth,
            moveLines(QStringLiteral("OLD.\"ID\""), oldMonth,
                      QStringLiteral("(CASE WHEN OLD.\"ID\" = NEW.\"ID\" THEN ") + newMonth +
                          QStringLiteral(" ELSE 0 END)")) +
                upsert(QStringLiteral("l."), QStringLiteral("-1"), QStringLiteral("0"), kLines,
                       whereLinesOf(QStringLiteral("NEW.\"ID\"")) +
                           QStringLiteral(" AND OLD.\"ID\" IS NOT NEW.\"ID\"")) +
                upsert(QStringLiteral("l."), QStringLiteral("1"), newMonth, kLines,
                       whereLinesOf(QStringLiteral("NEW.\"ID\"")) +
                           QStringLiteral(" AND OLD.\"ID\" IS NOT NEW.\"ID\""))));
        return list;
    }();
    return statements;
}

const QStringList& triggerNames() {
    static const QStringList names = [] {
        QStringList list;
        // Taken from the statements themselves, so a trigger added there is listed here too; the
        // index is left out.
        for (const SchemaStatement& s : indexAndTriggers())
            if (s.kind == SchemaStatement::Kind::Trigger) list.append(s.name);
        return list;
    }();
    return names;
}

QStringList refillStatements() {
    const QString debit = QStringLiteral("l.\"Debit\"");
    const QString credit = QStringLiteral("l.\"Credit\"");
    // The DELETE must run first: this insert has no conflict clause and would fail on rows already
    // stored. Accounts without lines get no row, whereas the triggers leave a row of zeros behind.
    return {QStringLiteral("DELETE FROM \"AccountBalance\""),
            kColumns +
                QStringLiteral(
                    "SELECT \"Account\", mon, sum(du), sum(dn), sum(cu), sum(cn), sum(odd), "
                    "count(*) FROM (SELECT l.\"Account\" AS \"Account\", %1 AS mon, %2 AS du, %3 "
                    "AS dn, %4 AS cu, %5 AS cn, %6 AS odd FROM \"AccountMoveLine\" l WHERE "
                    "l.\"Account\" IS NOT NULL) GROUP BY \"Account\", mon")
                    .arg(monthOfMove(QStringLiteral("l.\"AccountMove_ID\"")), units(debit),
                         nanos(debit), units(credit), nanos(credit), odd(debit, credit))};
}

}  // namespace kordavel::account_balance_schema

namespace kordavel::invoice_count_schema {

namespace {

// Adds `sign` to the count of the state of `row` ("NEW." or "OLD.") when it counts.
QString count(const QString& row, const QString& sign) {
    // A NULL kind makes the comparison NULL, so such an invoice is not counted. A state whose
    // count falls to 0 keeps its row.
    return QStringLiteral(
               "INSERT INTO \"InvoiceStateCount\" (\"Invoice_state\", \"Invoices\") SELECT "
               "%1\"Invoice_state\", %2 WHERE %1\"Kind\" <> 'creditNote' AND %1\"Invoice_state\" "
               "IS NOT NULL ON CONFLICT (\"Invoice_state\") DO UPDATE SET \"Invoices\" = "
               "\"Invoices\" + excluded.\"Invoices\";")
        .arg(row, sign);
}

SchemaStatement trigger(const QString& name, const QString& head, const QString& body) {
    return {SchemaStatement::Kind::Trigger, name,
            QStringLiteral("CREATE TRIGGER ") + name + u' ' + head + QStringLiteral(" BEGIN ") +
                body + QStringLiteral(" END")};
}

}  // namespace

// An update subtracts under the old state and adds under the new one, so an unchanged state
// cancels out. An invoice turned into a credit note runs only the subtraction, and the reverse
// only the addition.
const QList<SchemaStatement>& triggers() {
    static const QList<SchemaStatement> list{
        trigger(QStringLiteral("invoice_count_insert"), QStringLiteral("AFTER INSERT ON Invoice"),
                count(QStringLiteral("NEW."), QStringLiteral("1"))),
        trigger(QStringLiteral("invoice_count_delete"), QStringLiteral("AFTER DELETE ON Invoice"),
                count(QStringLiteral("OLD."), QStringLiteral("-1"))),
        trigger(QStringLiteral("invoice_count_update"),
                QStringLiteral("AFTER UPDATE OF \"Kind\", \"Invoice_state\" ON Invoice"),
                count(QStringLiteral("OLD."), QStringLiteral("-1")) +
                    count(QStringLiteral("NEW."), QStringLiteral("1")))};
    return list;
}

const QStringList& triggerNames() {
    // Written by hand, unlike the balance names: a trigger added to triggers() must be added here
    // too, since the schema upgrade creates them by these names.
    static const QStringList names{QStringLiteral("invoice_count_insert"),
                                   QStringLiteral("invoice_count_delete"),
                                   QStringLiteral("invoice_count_update")};
    return names;
}

QStringList refillStatements() {
    // The filter must stay the same as in count(), or the triggers would go on from a number they
    // do not keep.
    return {QStringLiteral("DELETE FROM \"InvoiceStateCount\""),
            QStringLiteral("INSERT INTO \"InvoiceStateCount\" (\"Invoice_state\", \"Invoices\") "
                           "SELECT \"Invoice_state\", count(*) FROM \"Invoice\" WHERE \"Kind\" <> "
                           "'creditNote' AND \"Invoice_state\" IS NOT NULL GROUP BY "
                           "\"Invoice_state\"")};
}

}  // namespace kordavel::invoice_count_schema
