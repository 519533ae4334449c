/*
 * Checks how orders, payments and refunds become journal entries, by posting each one through
 * SaleAccountingMoves and reading the stored entry back. The two static helpers, discount sharing
 * and line merging, are tested first without a database. The remaining tests use a fixture with
 * seeded taxes, a few special ones and a captured log. An entry is identified by its source type
 * and source id, and a second posting for the same pair returns the first entry, so loops need a
 * fresh id for each case.
 */
#include "core/services/management/accounting/sale_accounting_moves.h"
#include "core/errors/app_exception.h"
#include "core/services/database/database.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/tax_service/tax_service_impl.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/core/services/management/accounting/accounting_fixture.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;
using kordavel::test::describeLines;
using kordavel::test::moveLine;

namespace {

// Builds an order line from its total with tax and its net amount. The two are given separately
// and nothing checks that they agree with the taxes, so a case can choose any gap between them.
OrderLineModel saleLine(const char* total, const char* net, QList<qint64> taxIds) {
    return OrderLineModel(
        {.productId = 1, .taxIds = std::move(taxIds), .totalAmount = d(total), .totalHT = d(net)});
}

// Sum of the line totals less the discount, as an order stores it. Passing "0" gives the plain
// sum.
Decimal totalOf(const QList<OrderLineModel>& lines, const char* discount) {
    Decimal total;
    for (const OrderLineModel& line : lines) total += line.totalAmount();
    return total - d(discount);
}

OrderModel orderOf(QList<OrderLineModel> lines, const char* discount = "0",
                   bool noStampDuty = false) {
    // Computed before the lines are moved into the model below; afterwards the list may be empty
    // and the total would be wrong.
    const Decimal total = totalOf(lines, discount);
    return OrderModel({.orderDate = QDateTime(QDate(2025, 2, 1), QTime(10, 0)),
                       .discount = d(discount),
                       .totalAmount = total,
                       .orderLines = std::move(lines),
                       .noStampDuty = noStampDuty});
}

// Fixture that posts against a real journal and tax service. It sets the stamp duty rules and the
// log sink, both of which are shared by the whole process.
class SaleAccountingMovesTest : public kordavel::test::AccountingFixture {
  protected:
    void SetUp() override {
        AccountingFixture::SetUp();
        // Fixes the stamp duty rules for every test, so the expected stamps do not depend on
        // settings installed earlier. In the cases here they come to 1 % of the total paid in
        // cash.
        StampDuty::install(StampDutySettings::legacy());
        // The sink captures this object, so TearDown has to remove it before the fixture is
        // destroyed.
        ConsoleLogger::setSink([this](const QString& text) { logged << text; });
        // Looked up before noRule is added under the same name. Done later, the query would match
        // two rows and could return the one that has no rule.
        vat19 = taxId("TVA_19");
        tap = taxId("TAP");
        // A tax that can be calculated but whose name leads to no account.
        unknownName = addTax("ECO_1", "fixed_tax", R"({"value":"1"})");
        // The reverse: the name is one that has an account, but the calculator is not one that can
        // produce an amount.
        noRule = addTax("TVA_19", "other_tax", R"({"value":"19"})");
        // Two open-ended ranges, 5 % from 0 and 10 % from 1000. A base of exactly 1000 falls in
        // the second.
        scale = addTax("IRG", "progressive_tax",
                       R"({"ranges":[{"start":"0","end":null,"pourcentage":"5"},)"
                       R"({"start":"1000","end":null,"pourcentage":"10"}]})");
    }
    void TearDown() override {
        ConsoleLogger::setSink(nullptr);
        AccountingFixture::TearDown();
    }

    qint64 taxId(const char* name) {
        return await(db().select("SELECT \"ID\" FROM \"Tax\" WHERE \"Name\" = ?",
                                 QString::fromUtf8(name)))
            .value(0)
            .value("ID")
            .toLongLong();
    }
    qint64 addTax(const char* name, const char* calculator, const char* data) {
        return await(db().insert(
            "INSERT INTO \"Tax\" (\"Name\", \"TaxType\", "
            "\"Calculator_class\", \"Data\") VALUES (?, 'others', ?, ?)",
            QString::fromUtf8(name), QString::fromLatin1(calculator), QString::fromLatin1(data)));
    }
    // Replaces the company row, so each case starts from a known regime. Without a value no row is
    // left, which stands for a company that has not been set up.
    void setRegime(std::optional<TaxRegime> regime) {
        await(db().execute("DELETE FROM \"Company\""));
        if (regime)
            await(db().execute("INSERT INTO \"Company\" (\"ID\", \"Tax_regime\") VALUES (1, ?)",
                               enumName(*regime)));
    }
    // Reads the entry back from the journal, so the checks see what was stored and not what was
    // passed in. A missing id throws and ends the test instead of returning an empty entry.
    AccountMoveModel entry(qint64 id) {
        for (const AccountMoveModel& move : await(journal.listAllMoves()))
            if (move.id() == id) return move;
        throw AppException("no such entry");
    }

    // Declared before moves, which receives it on construction; members are initialised in the
    // order of their declaration.
    TaxServiceImpl taxes{service};
    SaleAccountingMoves moves{journal, taxes, service};
    QStringList logged;
    qint64 vat19 = 0;
    qint64 tap = 0;
    qint64 unknownName = 0;
    qint64 noRule = 0;
    qint64 scale = 0;
};

// Each share is the discount times line total over sum of totals, rounded to cents, and the last
// line takes what is left so that the cents add up.
TEST(DiscountSharesTest, SharesFollowTheLineTotalsAndAddUpToTheDiscount) {
    struct Case {
        QList<const char*> totals;
        const char* discount;
        QStringList shares;
    };
    // With three lines of 100 and a discount of 10, the first two get 3.33 and the last 10 - 6.66
    // = 3.34. With three lines of 0.01 and a discount of 0.02, two shares round up to 0.01 and the
    // last gets 0. A discount of zero or less, or lines that sum to zero, gives zero shares, so
    // there is no division by zero; no lines give no shares.
    const Case cases[] = {
        {{"100", "200"}, "10", {"3.33", "6.67"}},
        {{"100", "100", "100"}, "10", {"3.33", "3.33", "3.34"}},
        {{"0.01", "0.01", "0.01"}, "0.02", {"0.01", "0.01", "0"}},
        {{"33.33", "66.67", "19.99"}, "7.77", {"2.16", "4.32", "1.29"}},
        {{"100", "200"}, "0", {"0", "0"}},
        {{"100", "200"}, "-5", {"0", "0"}},
        {{"0", "0"}, "10", {"0", "0"}},
        {{}, "10", {}},
    };
    for (const Case& c : cases) {
        QList<OrderLineModel> lines;
        for (const char* total : c.totals) lines << saleLine(total, total, {});
        const QList<Decimal> shares =
            SaleAccountingMoves::discountShares(orderOf(lines, c.discount));
        QStringList texts;
        Decimal sum;
        for (const Decimal& share : shares) {
            texts << share.toString();
            sum += share;
        }
        EXPECT_EQ(texts, c.shares) << c.discount;
        // The sum can only equal the discount when there is something to share and something to
        // share it over, so the zero, negative and empty cases are left out.
        if (!c.totals.isEmpty() && d(c.discount).sign() > 0 && totalOf(lines, "0").sign() > 0) {
            EXPECT_EQ(sum, d(c.discount));
        }
    }
}

// Account 700 has credits of 8 and 4 and a debit of 1. It keeps two lines, C 12 and D 1, and is
// not reduced to C 11. Lines with no amount, whether null or zero on both sides, disappear: 53 is
// missing from the result and 4457 keeps only its credit of 2.
TEST(MergeLinesTest, OneDebitAndOneCreditLinePerAccountNeverNetted) {
    const QList<AccountMoveLineModel> merged = SaleAccountingMoves::merge(
        {moveLine("411", "10", nullptr), moveLine("700", nullptr, "8"),
         moveLine("4457", nullptr, "2"), moveLine("411", "5", "0"), moveLine("700", "1", "4"),
         moveLine("4457", nullptr, nullptr), moveLine("53", "0", "0")});
    EXPECT_EQ(describeLines(merged), (QStringList{"D 411 15", "D 700 1", "C 700 12", "C 4457 2"}));
}

// Every invoice rule, on the seeded taxes and a real company row: each case posts one entry and
// reads its merged lines back from the journal.
TEST_F(SaleAccountingMovesTest, AnInvoiceBecomesOneMergedEntry) {
    struct Case {
        const char* name;
        bool purchase;
        std::optional<TaxRegime> regime;
        OrderModel order;
        std::optional<PaymentMode> mode;
        // A stamp given here replaces the calculated one, whatever the payment mode: zero removes
        // it from a cash sale, and 7 is added to one paid by check. Left unset, it is calculated
        // from the order and the mode.
        InvoicePostingOptions options;
        QStringList lines;
    };
    // Two lines totalling 361, with VAT of 19 + 38 = 57 and TAP of 4, shared by the sale and the
    // credit note that mirrors it.
    const auto twoLines = [&] {
        return QList<OrderLineModel>{saleLine("119", "100", {vat19}),
                                     saleLine("242", "200", {vat19, tap})};
    };
    // Taxes are calculated on the net amount and revenue takes the rest of the total, so a tax
    // that cannot be posted stays in 700: 101 with an unmapped tax, 119 with no rule or under the
    // flat-rate regime. A discount of 11.90 on 119 lowers both parts by a tenth, to 90 and 17.1.
    // Stamp duty comes on top: 361 in cash gives 3.61 and a receivable of 364.61. On a purchase it
    // goes to 645, so 242 becomes 244.42 owed to 401.
    const Case cases[] = {
        {"one VAT line",
         false,
         TaxRegime::real,
         orderOf({saleLine("119", "100", {vat19})}),
         PaymentMode::check,
         {},
         {"D 411 119", "C 700 100", "C 4457 19"}},
        {"a share of the discount",
         false,
         TaxRegime::real,
         orderOf({saleLine("119", "100", {vat19})}, "11.90"),
         PaymentMode::check,
         {},
         {"D 411 107.1", "C 700 90", "C 4457 17.1"}},
        {"a tax name without account",
         false,
         std::nullopt,
         orderOf({saleLine("101", "100", {unknownName})}),
         PaymentMode::check,
         {},
         {"D 411 101", "C 700 101"}},
        {"a tax without rule",
         false,
         TaxRegime::real,
         orderOf({saleLine("119", "100", {noRule})}),
         PaymentMode::bank,
         {},
         {"D 411 119", "C 700 119"}},
        {"a progressive tax on the whole base",
         false,
         TaxRegime::real,
         orderOf({saleLine("1100", "1000", {scale})}),
         std::nullopt,
         {},
         {"D 411 1100", "C 700 1000", "C 4428 100"}},
        {"the flat-rate regime posts no tax",
         false,
         TaxRegime::ifu,
         orderOf({saleLine("119", "100", {vat19})}),
         PaymentMode::check,
         {},
         {"D 411 119", "C 700 119"}},
        {"two lines with TAP and cash stamp duty",
         false,
         TaxRegime::real,
         orderOf(twoLines()),
         PaymentMode::cash,
         {},
         {"D 411 364.61", "C 700 300", "C 4457 57", "C 4471 4", "C 44575 3.61"}},
        {"a credit note mirrors it",
         false,
         TaxRegime::real,
         orderOf(twoLines()),
         PaymentMode::cash,
         {.reverse = true, .stamp = d("3.61")},
         {"D 700 300", "D 4457 57", "D 4471 4", "D 44575 3.61", "C 411 364.61"}},
        {"no stamp duty on a flagged order",
         false,
         TaxRegime::real,
         orderOf({saleLine("119", "100", {vat19})}, "0", true),
         PaymentMode::cash,
         {},
         {"D 411 119", "C 700 100", "C 4457 19"}},
        {"a stamp argument of zero",
         false,
         TaxRegime::real,
         orderOf({saleLine("119", "100", {vat19})}),
         PaymentMode::cash,
         {.stamp = Decimal()},
         {"D 411 119", "C 700 100", "C 4457 19"}},
        {"a given stamp is used as it is",
         false,
         TaxRegime::real,
         orderOf({saleLine("119", "100", {vat19})}),
         PaymentMode::check,
         {.stamp = d("7")},
         {"D 411 126", "C 700 100", "C 4457 19", "C 44575 7"}},
        {"no lines and no stamp", false, TaxRegime::real, orderOf({}), PaymentMode::check, {}, {}},
        {"a purchase",
         true,
         TaxRegime::real,
         orderOf({saleLine("119", "100", {vat19})}),
         PaymentMode::virement,
         {},
         {"D 601 100", "D 4456 19", "C 401 119"}},
        {"a purchase under the flat-rate regime",
         true,
         TaxRegime::ifu,
         orderOf({saleLine("119", "100", {vat19})}),
         PaymentMode::check,
         {},
         {"D 601 119", "C 401 119"}},
        {"a purchase paid in cash",
         true,
         TaxRegime::real,
         orderOf({saleLine("242", "200", {vat19, tap})}),
         PaymentMode::cash,
         {},
         {"D 601 200", "D 4456 38", "D 4471 4", "D 645 2.42", "C 401 244.42"}},
    };
    qint64 source = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRegime(c.regime);
        const QDateTime date(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
        // Only the chosen branch runs, so the source id goes up once per case. A repeated id would
        // return an earlier case's entry. The source type is stored as given, which is why a
        // purchase can use the same text here.
        const qint64 id = c.purchase
                              ? await(moves.postInvoiceBuy(c.order, "INV/1/2025", date, c.mode,
                                                           ++source, "INVOICE_SALE", c.options))
                              : await(moves.postInvoiceSell(c.order, "INV/1/2025", date, c.mode,
                                                            ++source, "INVOICE_SALE", c.options));
        const AccountMoveModel move = entry(id);
        EXPECT_EQ(describeLines(move.lines()), c.lines);
        EXPECT_EQ(move.journal(), c.purchase ? JournalEnum::ACH : JournalEnum::VTE);
        EXPECT_EQ(move.reference(), "INV/1/2025");
        EXPECT_EQ(move.createdAt(), date);
        EXPECT_EQ(move.sourceType(), "INVOICE_SALE");
        EXPECT_EQ(move.sourceId(), source);
    }
    // The tax without account is named in the log with the document; no other tax is.
    const QStringList warnings = logged.filter("maps to no account");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("ECO_1")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("INV/1/2025"));
}

// A tax that cannot be read stops the posting: nothing is stored, and the caller's transaction
// rolls back. A posting again for the same source stores nothing more.
TEST_F(SaleAccountingMovesTest, AnUnreadableTaxStopsThePostingAndASourceIsPostedOnce) {
    // The rate is a JSON number, while the taxes that can be read hold it as a text.
    const qint64 broken = addTax("TVA_9", "fixed_tax", R"({"value":9})");
    struct Case {
        const char* name;
        qint64 tax;
    };
    for (const Case& c : {Case{"no such tax", 9999}, Case{"a number for a decimal", broken}}) {
        SCOPED_TRACE(c.name);
        // The first line is valid and the second is not, so the failure comes on an order that
        // could have been posted in part.
        const OrderModel order =
            orderOf({saleLine("119", "100", {vat19}), saleLine("119", "100", {c.tax})});
        const InvoicePostingOptions options;
        EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                         // A write by the caller in the same transaction. Finding no company row
                         // afterwards shows that the exception left the lambda and rolled
                         // everything back, not just the posting. It also lets the second case
                         // insert the same id again.
                         co_await tx.execute("INSERT INTO \"Company\" (\"ID\") VALUES (1)");
                         co_await moves.postInvoiceSell(order, "INV/2/2025", std::nullopt,
                                                        PaymentMode::cash, 5, "INVOICE_SALE",
                                                        options, tx);
                     })),
                     AppException);
        EXPECT_EQ(count("AccountMove"), 0);
        EXPECT_EQ(count("Company"), 0);
    }

    const OrderModel order = orderOf({saleLine("119", "100", {vat19})});
    const qint64 first = await(moves.postInvoiceSell(order, "INV/3/2025", std::nullopt,
                                                     PaymentMode::cash, 6, "INVOICE_SALE"));
    // Same source, but a different payment mode. The stored entry is returned untouched: it still
    // has the cash stamp of 1.19, 1 % of 119, which a check would not have produced.
    EXPECT_EQ(await(moves.postInvoiceSell(order, "INV/3/2025", std::nullopt, PaymentMode::check, 6,
                                          "INVOICE_SALE")),
              first);
    EXPECT_EQ(count("AccountMove"), 1);
    EXPECT_EQ(describeLines(entry(first).lines()),
              (QStringList{"D 411 120.19", "C 700 100", "C 4457 19", "C 44575 1.19"}));
}

// Payments and refunds: the mode's account and journal against the partner's account.
TEST_F(SaleAccountingMovesTest, PaymentsAndRefundsUseTheModesAccountAndJournal) {
    // The four directions money can take. A sale payment and a purchase refund debit the mode's
    // account; a purchase payment and a sale refund credit it.
    enum class Kind { SalePayment, PurchasePayment, SaleRefund, PurchaseRefund };
    struct Case {
        Kind kind;
        std::optional<PaymentMode> mode;
        JournalEnum journal;
        QStringList lines;
    };
    // Cash uses 53 and journal ESP. Check uses 511, while bank, credit card and virement use 512,
    // all in BAQ. The others mode and a missing mode both end in 467 and DIV.
    const Case cases[] = {
        {Kind::SalePayment, PaymentMode::cash, JournalEnum::ESP, {"D 53 500", "C 411 500"}},
        {Kind::SalePayment, PaymentMode::creditCard, JournalEnum::BAQ, {"D 512 500", "C 411 500"}},
        {Kind::SalePayment, PaymentMode::bank, JournalEnum::BAQ, {"D 512 500", "C 411 500"}},
        {Kind::SalePayment, std::nullopt, JournalEnum::DIV, {"D 467 500", "C 411 500"}},
        {Kind::PurchasePayment, PaymentMode::check, JournalEnum::BAQ, {"D 401 500", "C 511 500"}},
        {Kind::PurchasePayment, PaymentMode::others, JournalEnum::DIV, {"D 401 500", "C 467 500"}},
        {Kind::SaleRefund, PaymentMode::check, JournalEnum::BAQ, {"D 411 500", "C 511 500"}},
        {Kind::PurchaseRefund, PaymentMode::cash, JournalEnum::ESP, {"D 53 500", "C 401 500"}},
        {Kind::PurchaseRefund, PaymentMode::virement, JournalEnum::BAQ, {"D 512 500", "C 401 500"}},
    };
    // Sale and purchase payments are posted with the same source type, so only a new id per case
    // keeps the second from returning the first one's entry.
    qint64 source = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(", ").toStdString());
        ++source;
        const QDateTime date(QDate(2025, 4, 2), QTime(9, 0), Qt::UTC);
        qint64 id = 0;
        QString sourceType = "INVOICE_PAYMENT";
        switch (c.kind) {
            case Kind::SalePayment:
                id = await(moves.postPaymentSell("INV/9/2025", d("500"), date, c.mode, source,
                                                 "INVOICE_PAYMENT"));
                break;
            case Kind::PurchasePayment:
                id = await(moves.postPaymentBuy("INV/9/2025", d("500"), date, c.mode, source,
                                                "INVOICE_PAYMENT"));
                break;
            case Kind::SaleRefund:
            case Kind::PurchaseRefund:
                // Refunds take no source type from the caller; the entry is expected to carry
                // CREDIT_NOTE_REFUND. The order type decides between 411 and 401.
                id = await(
                    moves.postRefund(c.kind == Kind::SaleRefund ? OrderType::sell : OrderType::buy,
                                     "AV/1/2025", d("500"), date, c.mode, source));
                sourceType = "CREDIT_NOTE_REFUND";
                break;
        }
        const AccountMoveModel move = entry(id);
        EXPECT_EQ(describeLines(move.lines()), c.lines);
        EXPECT_EQ(move.journal(), c.journal);
        EXPECT_EQ(move.sourceType(), sourceType);
        EXPECT_EQ(move.sourceId(), source);
        EXPECT_EQ(move.createdAt(), date);
        // The static lookup has to give the same journal as the stored entry, so code that asks it
        // directly agrees with what is posted.
        EXPECT_EQ(SaleAccountingMoves::paymentAccount(c.mode).second, c.journal);
    }
}

// The ticket flow: the sale with its stamp duty, then the amount due as its payment, so the
// receivable of a cash ticket is cleared exactly.
TEST_F(SaleAccountingMovesTest, ACashTicketClearsItsReceivable) {
    // The total is just under 10000 on purpose: 1 % is 99.9999, which rounds to 100, so the amount
    // due is 10099.99. Any difference in rounding between the sale and its payment would leave a
    // remainder on 411.
    const OrderModel order = orderOf({saleLine("9999.99", "8403.35", {vat19})});
    EXPECT_EQ(SaleAccountingMoves::amountDue(order, PaymentMode::cash), d("10099.99"));
    EXPECT_EQ(SaleAccountingMoves::amountDue(order, PaymentMode::check), d("9999.99"));
    EXPECT_EQ(SaleAccountingMoves::amountDue(orderOf(order.orderLines().value(), "0", true),
                                             PaymentMode::cash),
              d("9999.99"));

    // Sale and payment share the source id 4 and differ only in source type, which is enough to
    // make them two entries.
    await(moves.postInvoiceSell(order, "TCK/4/2025", std::nullopt, PaymentMode::cash, 4,
                                "TICKET_SALE"));
    // The payment is the amount due with the stamp, not the order total; paying 9999.99 would
    // leave 100 open on the receivable.
    await(moves.postPaymentSell("TCK/4/2025",
                                SaleAccountingMoves::amountDue(order, PaymentMode::cash),
                                std::nullopt, PaymentMode::cash, 4, "TICKET_PAYMENT"));
    Decimal receivable;
    // The journal returns whole entries that touch 411, with their other lines, so each line is
    // filtered by account before it is added.
    for (const AccountMoveModel& move : await(journal.listAccountMove("411")))
        for (const AccountMoveLineModel& line : move.lines())
            if (line.account() == "411") receivable += line.debit() - line.credit();
    EXPECT_TRUE(receivable.isZero()) << receivable.toString().toStdString();
}

}  // namespace
