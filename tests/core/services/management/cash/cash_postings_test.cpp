/*
 * Checks the bookkeeping side of cash handling against the fixture's database: which ledger
 * entries CashAccounting writes for gaps, manual movements and reversals, and which amounts
 * CashTicketLink derives from tickets, orders and credit notes. Posting tests take the id a call
 * returns, read the entry back with entry() and compare its header and its lines flattened to
 * text. Where nothing may be posted, or a transaction fails, entries() is compared before and
 * after. Amounts go in as integer minor units (100000) and are stored as decimals (1000), so the
 * conversions at the end of that path have their own tables of rounding and range cases.
 */
#include "core/errors/app_exception.h"
#include "core/models/business/stamp_duty_settings.h"
#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_ticket_link.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "tests/core/services/management/cash/cash_services_fixture.h"
#include "tests/support/fixed_company.h"
#include "tests/support/model_values.h"

#include <limits>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace cash_postings_tests {

// An entry as stored: its header and its lines as "account debit/credit" ("-" for no value).
struct StoredEntry {
    // The posted entries are expected in ESP, so a move stored without a journal falls back to DIV
    // and fails the comparison instead of passing unnoticed.
    JournalEnum journal = JournalEnum::DIV;
    QString source;
    bool hasSourceId = false;
    QString reference;
    QDateTime at;
    // Kept in the order the lines were inserted, so the expected lists also fix which account is
    // written first.
    QStringList lines;
};

// Keeps a missing amount apart from a zero one. A gap stores zero on the unused side and reads "53
// 2.5/0", while a reversed line whose credit was never set reads "53 -/10".
QString amountText(const std::optional<Decimal>& amount) {
    return amount ? amount->toString() : QStringLiteral("-");
}

class CashPostingsTest : public kordavel::test::CashServicesFixture {
  protected:
    // Reads an entry back from the tables rather than from the service that wrote it, so the tests
    // see what was really stored. An unknown id is reported by the EXPECT and gives a default
    // StoredEntry; an ASSERT cannot be used here because it returns void from a function that
    // returns a value.
    StoredEntry entry(qint64 id) {
        const QList<AccountMoveData> moves =
            await(db().selectFrom(db().accountMove(), "WHERE ID = ?", {id}));
        EXPECT_EQ(moves.size(), 1);
        if (moves.isEmpty()) return {};
        const AccountMoveData& move = moves.first();
        StoredEntry stored{.journal = move.journal.value_or(JournalEnum::DIV),
                           .source = move.sourceType.value_or(QString()),
                           .hasSourceId = move.sourceId.has_value(),
                           .reference = move.reference.value_or(QString()),
                           .at = move.creationTime.value_or(QDateTime()),
                           .lines = {}};
        // Without the ORDER BY the database could return the lines in another order, and the list
        // comparisons would no longer be reliable.
        for (const AccountMoveLineData& line : await(db().selectFrom(
                 db().accountMoveLine(), "WHERE AccountMove_ID = ? ORDER BY ID", {id})))
            stored.lines.append(QStringLiteral("%1 %2/%3")
                                    .arg(line.account.value_or(QString()), amountText(line.debit),
                                         amountText(line.credit)));
        return stored;
    }
    // Counts the whole table, whatever the source, so a test that has already posted must take the
    // count before the step it checks and compare with that.
    qint64 entries() {
        return await(db().select("SELECT COUNT(*) AS n FROM AccountMove"))
            .first()
            .value("n")
            .toLongLong();
    }
    // Builds a movement in memory only; nothing is inserted, so postManual works from the values
    // given here. The amount is in minor units. Any direction other than inflow,
    // MovementDirection::none included, gets the kind manualOut.
    CashMovement movement(qint64 amount, MovementDirection direction, CashPaymentMode mode,
                          std::optional<CashCounterpart> counterpart,
                          std::optional<QString> reason = {}) {
        CashMovement row;
        row.reference = QStringLiteral("M-C01-000007");
        row.kind = direction == MovementDirection::inflow ? MovementKind::manualIn
                                                          : MovementKind::manualOut;
        row.direction = direction;
        row.amount = amount;
        row.paymentMode = mode;
        row.counterpart = counterpart;
        row.reason = std::move(reason);
        row.status = MovementStatus::valid;
        row.createdAt = kAt;
        return row;
    }

    // Passed explicitly to the postings and compared with the time read back. It is fixed in UTC,
    // so the result does not depend on the time zone of the machine.
    static inline const QDateTime kAt = QDateTime(QDate(2024, 5, 2), QTime(10, 30), Qt::UTC);
    // Members are constructed in declaration order: journal takes company, and accounting takes
    // journal, so these lines cannot be reordered freely.
    kordavel::test::FixedCompany company;
    AccountingServiceImpl journal{service, clock, company};
    CashAccounting accounting{service, journal};
    CashTicketLink link{service};
};

// The sign of the gap picks the accounts and the line amounts are its absolute value: 250 debits
// 53 and credits 758 with 2.5, while -250 debits 658 and credits 53 with 2.5. The adjustment flag
// changes the source type only.
TEST_F(CashPostingsTest, GapsPostSurplusesAndShortagesInTheCashJournal) {
    struct Case {
        qint64 gap;
        bool adjustment;
        QString source;
        QStringList lines;
    };
    // The last case is the one value whose absolute amount does not fit in qint64:
    // 9223372036854775808 is one more than the maximum. Negating the integer before converting it
    // to a decimal would overflow, so the expected text proves that the full amount survives.
    const QList<Case> cases = {
        {250, false, "CASH_GAP", {"53 2.5/0", "758 0/2.5"}},
        {-250, false, "CASH_GAP", {"658 2.5/0", "53 0/2.5"}},
        {1, true, "CASH_ADJUSTMENT", {"53 0.01/0", "758 0/0.01"}},
        {-123456789, true, "CASH_ADJUSTMENT", {"658 1234567.89/0", "53 0/1234567.89"}},
        {std::numeric_limits<qint64>::min(),
         false,
         "CASH_GAP",
         {"658 92233720368547758.08/0", "53 0/92233720368547758.08"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        const std::optional<qint64> id =
            await(accounting.postGap(c.gap, "CL-C01-000002", kAt, c.adjustment));
        // Must be an ASSERT, since the id is dereferenced just below.
        ASSERT_TRUE(id.has_value());
        const StoredEntry stored = entry(*id);
        EXPECT_EQ(stored.journal, JournalEnum::ESP);
        EXPECT_EQ(stored.source, c.source);
        EXPECT_FALSE(stored.hasSourceId);
        EXPECT_EQ(stored.reference, "CL-C01-000002");
        EXPECT_EQ(stored.at, kAt);
        EXPECT_EQ(stored.lines, c.lines);
    }
    // A gap of zero returns no id and leaves no empty entry behind, with or without the adjustment
    // flag.
    const qint64 before = entries();
    EXPECT_FALSE(await(accounting.postGap(0, "CL-C01-000003", kAt)).has_value());
    EXPECT_FALSE(await(accounting.postGap(0, "CL-C01-000003", kAt, true)).has_value());
    EXPECT_EQ(entries(), before);
}

TEST_F(CashPostingsTest, ManualMovementsPostAgainstTheirCounterpartOnlyWhenPaidInCash) {
    using enum CashCounterpart;
    struct Case {
        std::optional<CashCounterpart> counterpart;
        MovementDirection direction;
        CashPaymentMode mode;
        QString source;  // empty: nothing posted
        QStringList lines;
    };
    const auto in = MovementDirection::inflow;
    const auto out = MovementDirection::outflow;
    const auto cash = CashPaymentMode::cash;
    // Three things lead to no posting: the safe as counterpart, no counterpart at all, and a
    // payment mode other than cash even when the counterpart would otherwise post. Owner movements
    // have a source type for each direction, the others share CASH_MOVEMENT. An expense with
    // direction none is posted like an outflow: 658 is debited and 53 credited.
    const QList<Case> cases = {
        {owner, in, cash, "CAPITAL_INJECTION", {"53 1000/0", "108 0/1000"}},
        {owner, out, cash, "CAPITAL_WITHDRAWAL", {"108 1000/0", "53 0/1000"}},
        {bank, in, cash, "CASH_MOVEMENT", {"53 1000/0", "581 0/1000"}},
        {bank, out, cash, "CASH_MOVEMENT", {"581 1000/0", "53 0/1000"}},
        {expense, out, cash, "CASH_MOVEMENT", {"658 1000/0", "53 0/1000"}},
        {expense, MovementDirection::none, cash, "CASH_MOVEMENT", {"658 1000/0", "53 0/1000"}},
        {otherIncome, in, cash, "CASH_MOVEMENT", {"53 1000/0", "758 0/1000"}},
        {safe, in, cash, "", {}},
        {safe, out, cash, "", {}},
        {std::nullopt, in, cash, "", {}},
        {owner, in, CashPaymentMode::card, "", {}},
        {bank, out, CashPaymentMode::cheque, "", {}},
        {otherIncome, in, CashPaymentMode::transfer, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(c.counterpart ? enumName(*c.counterpart) : QStringLiteral("none"),
                              enumName(c.direction), enumName(c.mode))
                         .toStdString());
        // Taken again for each case, because the earlier cases have already stored entries in the
        // same database.
        const qint64 before = entries();
        const std::optional<qint64> id =
            await(accounting.postManual(movement(100000, c.direction, c.mode, c.counterpart)));
        if (c.source.isEmpty()) {
            EXPECT_FALSE(id.has_value());
            EXPECT_EQ(entries(), before);
            continue;
        }
        ASSERT_TRUE(id.has_value());
        const StoredEntry stored = entry(*id);
        EXPECT_EQ(stored.journal, JournalEnum::ESP);
        EXPECT_EQ(stored.source, c.source);
        EXPECT_FALSE(stored.hasSourceId);
        EXPECT_EQ(stored.at, kAt);
        EXPECT_EQ(stored.lines, c.lines);
        EXPECT_EQ(stored.reference, "M-C01-000007");
    }

    // The reason is trimmed and joined to the movement's reference with a middle dot. A reason of
    // spaces only counts as no reason, so the reference then stands alone without a dangling
    // separator.
    const QList<std::pair<std::optional<QString>, QString>> labels = {
        {QString(" Apport du lundi "), "M-C01-000007 \u00B7 Apport du lundi"},
        {QString("   "), "M-C01-000007"},
        {std::nullopt, "M-C01-000007"},
    };
    for (const auto& [reason, label] : labels) {
        const std::optional<qint64> id = await(accounting.postManual(
            movement(5, MovementDirection::inflow, CashPaymentMode::cash, owner, reason)));
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(entry(*id).reference, label);
        EXPECT_EQ(entry(*id).lines, (QStringList{"53 0.05/0", "108 0/0.05"}));
    }
}

TEST_F(CashPostingsTest, AReversalMirrorsTheEntryAndFallsWithItsCaller) {
    // Each line sets one side only and leaves the other without a value, which lets the test see
    // whether the reversal keeps that absence or turns it into zero.
    const qint64 original = await(journal.addAccountMove(
        AccountMoveModel({.reference = "M-C01-000001",
                          .journal = JournalEnum::ESP,
                          .createdAt = kAt,
                          .lines = {AccountMoveLineModel({.account = "53", .debit = d("10.00")}),
                                    AccountMoveLineModel({.account = "758", .credit = d("10.00")})},
                          .sourceType = "CASH_MOVEMENT"})));
    // An hour after the original, so the check on the time shows that the reversal is dated by its
    // argument and not by the entry it reverses.
    const QDateTime later = kAt.addSecs(3600);
    const qint64 reversal =
        await(accounting.reverse(original, "M-C01-000002 \u00B7 Erreur de saisie", later));
    const StoredEntry stored = entry(reversal);
    EXPECT_EQ(stored.source, "CASH_CORRECTION");
    EXPECT_EQ(stored.journal, JournalEnum::ESP);
    EXPECT_FALSE(stored.hasSourceId);
    EXPECT_EQ(stored.reference, "M-C01-000002 \u00B7 Erreur de saisie");
    EXPECT_EQ(stored.at, later);
    // Debit and credit are swapped line by line, the accounts keep their order, and the missing
    // side stays missing: 53 with 10/- becomes 53 with -/10.
    EXPECT_EQ(stored.lines, (QStringList{"53 -/10", "758 10/-"}));
    // Without a source id, a second reversal is an entry of its own.
    EXPECT_NE(await(accounting.reverse(original, "again", later)), reversal);

    // Inside the caller's transaction, the reversal is undone when the caller fails.
    const qint64 before = entries();
    // The reversal receives tx and so belongs to the caller's transaction. The exception leaves
    // the lambda after the reversal has been written, which rolls it back, and still reaches the
    // caller.
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     co_await accounting.reverse(original, "M-C01-000003", later, tx);
                     throw AppException("the correction failed");
                 })),
                 AppException);
    EXPECT_EQ(entries(), before);

    // Caught by hand rather than with EXPECT_THROW because the message, with the id in it, is
    // checked too. ADD_FAILURE covers the path where nothing is thrown.
    try {
        await(accounting.reverse(9999, "M-C01-000004", later));
        ADD_FAILURE() << "a reversal of no entry";
    } catch (const AppException& error) {
        EXPECT_EQ(error.message(), "Failed to reverse account move: no entry with id 9999");
    }
    EXPECT_EQ(entries(), before);
}

// Two different postings share one transaction, and the failure comes after both have been
// written. The count can be compared with zero because nothing was posted earlier in this test.
TEST_F(CashPostingsTest, PostingsInsideACallersTransactionFallWithIt) {
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     co_await accounting.postGap(-500, "T-C01-000001", kAt, false, tx);
                     co_await accounting.postManual(
                         movement(700, MovementDirection::inflow, CashPaymentMode::cash,
                                  CashCounterpart::owner),
                         tx);
                     throw AppException("the closing failed");
                 })),
                 AppException);
    EXPECT_EQ(entries(), 0);
}

TEST(CashMoneyConversions, MinorUnitsAndDinars) {
    // Halves round away from zero: 12.345 is 1234.5 minor units and gives 1235, and -0.005 gives
    // -1. Rounding happens once on the full value, so 0.014999 is 1.4999 and gives 1. Amounts are
    // written as text because a double could not hold the digits of the two range limits.
    const QList<std::pair<const char*, qint64>> toMinor = {
        {"12.345", 1235},
        {"-12.345", -1235},
        {"-0.005", -1},
        {"0.004", 0},
        {"0.005", 1},
        {"-0.004", 0},
        {"0", 0},
        {"1000", 100000},
        {"2.5", 250},
        {"0.014999", 1},
        {"92233720368547758.07", std::numeric_limits<qint64>::max()},
        {"-92233720368547758.08", std::numeric_limits<qint64>::min()},
    };
    for (const auto& [amount, minor] : toMinor) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(CashTicketLink::toMinor(d(amount)), minor);
    }
    // The first two lie a single minor unit outside the qint64 range. They must raise
    // ArgumentError, not wrap round or stop at the limit.
    for (const char* beyond : {"92233720368547758.08", "-92233720368547758.09", "1e30"})
        EXPECT_THROW(CashTicketLink::toMinor(d(beyond)), ArgumentError) << beyond;

    // This direction is exact, with no rounding, so converting back must return the same integer,
    // up to the largest one.
    const QList<std::pair<qint64, const char*>> toDinars = {
        {0, "0"},
        {1, "0.01"},
        {250, "2.5"},
        {100000, "1000"},
        {123456789, "1234567.89"},
        {std::numeric_limits<qint64>::max(), "92233720368547758.07"},
    };
    for (const auto& [minor, dinars] : toDinars) {
        SCOPED_TRACE(minor);
        EXPECT_EQ(CashAccounting::toDinars(minor), d(dinars));
        EXPECT_EQ(CashTicketLink::toMinor(CashAccounting::toDinars(minor)), minor);
    }
}

// The mapping cannot be undone: bank, virement and others all become transfer. A document without
// a payment mode stays without one and is not given a default.
TEST(CashMoneyConversions, CashModeOfADocumentsPaymentMode) {
    const QList<std::pair<std::optional<PaymentMode>, std::optional<CashPaymentMode>>> cases = {
        {PaymentMode::cash, CashPaymentMode::cash},
        {PaymentMode::check, CashPaymentMode::cheque},
        {PaymentMode::creditCard, CashPaymentMode::card},
        {PaymentMode::bank, CashPaymentMode::transfer},
        {PaymentMode::virement, CashPaymentMode::transfer},
        {PaymentMode::others, CashPaymentMode::transfer},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [mode, cashMode] : cases)
        EXPECT_EQ(CashTicketLink::cashModeOf(mode), cashMode)
            << (mode ? enumName(*mode).toStdString() : "none");
}

// The duty is added only to a cash payment of an order that is not exempt: 1 % of 1500 is 15,
// below the limit, so 1515 is owed, or 151500 minor units. The same order paid by check or card
// owes 150000.
TEST_F(CashPostingsTest, TicketsAreOwedTheirOrdersTotalAndStampDuty) {
    StampDuty::install(StampDutySettings::legacy());  // 1 %, at most 2500
    // Takes a QVariant so that an order can also be stored with a NULL total. It returns the new
    // row's id, which the tickets refer to.
    const auto order = [&](const QVariant& total, bool noStampDuty) {
        return await(
            db().insert("INSERT INTO \"Order\" (Total_amount, Order_date, Order_state, "
                        "No_stamp_duty) VALUES (?, ?, 'blocked', ?)",
                        total, kAt, noStampDuty ? 1 : 0));
    };
    // The ticket exists in memory only; paidMinor has to find the total and the exemption through
    // its orderId.
    const auto ticket = [](qint64 orderId, PaymentMode mode) {
        return TicketModel(
            {.id = 1, .ticketRef = "TK/1/2024", .orderId = orderId, .paymentMode = mode});
    };
    const qint64 plain = order("1500", false);
    const qint64 exempt = order("1500", true);
    const qint64 odd = order("1234.565", false);
    const qint64 empty = order(QVariant(), false);
    struct Case {
        qint64 order;
        PaymentMode mode;
        qint64 owed;
    };
    // The odd total is paid by check so that no duty hides the rounding: 1234.565 is 123456.5
    // minor units and gives 123457. An order with a NULL total owes 0 and is not an error.
    const QList<Case> cases = {
        {plain, PaymentMode::cash, 151500},       {plain, PaymentMode::check, 150000},
        {plain, PaymentMode::creditCard, 150000}, {exempt, PaymentMode::cash, 150000},
        {odd, PaymentMode::check, 123457},        {empty, PaymentMode::cash, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.order).arg(enumName(c.mode)).toStdString());
        EXPECT_EQ(await(link.paidMinor(ticket(c.order, c.mode))), c.owed);
    }
    // Neither id belongs to an order here. Unlike a NULL total, a missing order must raise an
    // error and not count as nothing owed.
    for (const qint64 missing : {qint64(0), qint64(9999)}) {
        try {
            await(link.paidMinor(ticket(missing, PaymentMode::cash)));
            ADD_FAILURE() << missing;
        } catch (const AppException& error) {
            EXPECT_EQ(error.message(), "The ticket has no order.");
        }
    }
}

// A stored reference is returned as it is. With a NULL reference, or no invoice under that id, the
// result is "#" and the id, so the caller still gets a label and no exception.
TEST_F(CashPostingsTest, CreditNotesGiveTheirReferenceAndWhatWasRefunded) {
    const auto creditNote = [&](qint64 id, const QVariant& ref) {
        await(
            db().insert("INSERT INTO Invoice (ID, Invoice_ref, Discount, Payment_term, "
                        "Payment_mode, Invoice_state, Kind) VALUES (?, ?, '0', 'immediat', "
                        "'cash', 'confirmed', 'creditNote')",
                        id, ref));
    };
    creditNote(41, "AV/3/2024");
    creditNote(42, QVariant());
    creditNote(43, "");
    EXPECT_EQ(await(link.creditNoteRef(41)), "AV/3/2024");
    EXPECT_EQ(await(link.creditNoteRef(42)), "#42");
    EXPECT_EQ(await(link.creditNoteRef(43)), "");
    EXPECT_EQ(await(link.creditNoteRef(77)), "#77");

    // Refund entries as they arrive from the devices that made them.
    const auto entryOf = [&](const char* source, qint64 sourceId, QList<QVariant> debits) {
        const qint64 id = await(db().insert(
            "INSERT INTO AccountMove (Reference, Journal, Source_type, Source_id) VALUES "
            "('AV/3/2024', 'ESP', ?, ?)",
            QString::fromLatin1(source), sourceId));
        for (const QVariant& debit : debits)
            await(
                db().insert("INSERT INTO AccountMoveLine (Account, AccountMove_ID, Debit, "
                            "Credit) VALUES ('411', ?, ?, NULL)",
                            id, debit));
    };
    entryOf("CREDIT_NOTE_REFUND", 41, {"15.00"});
    entryOf("CREDIT_NOTE_REFUND", 41, {"5.50", QVariant()});
    entryOf("CREDIT_NOTE", 41, {"100"});
    entryOf("CREDIT_NOTE_REFUND", 42, {"7.005"});
    // Sums the debits of all refund entries of the note: 15.00 + 5.50 gives 2050, with the NULL
    // debit adding nothing and the CREDIT_NOTE entry of 100 left out. For note 42, 7.005 is 700.5
    // minor units and rounds to 701; a note without refunds gives 0.
    EXPECT_EQ(await(link.refundedMinor(41)), 2050);
    EXPECT_EQ(await(link.refundedMinor(42)), 701);
    EXPECT_EQ(await(link.refundedMinor(43)), 0);
}

}  // namespace cash_postings_tests
