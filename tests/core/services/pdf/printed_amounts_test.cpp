#include "core/services/pdf/invoice_pdf_builder.h"
#include "core/services/pdf/ticket_pdf_builder.h"
#include "tests/core/services/management/checkout/checkout_fixture.h"
#include "tests/core/services/pdf/pdf_probe.h"

#include <QRegularExpression>

using namespace kordavel;
using namespace kordavel::test;

namespace printed_amounts_tests {

// The figure printed after a label ("Net à payer : 290.88 DA" gives 290.88); none when the
// label is not printed. A document of an order without currency prints no symbol.
std::optional<Decimal> printed(const PdfFile& file, const QString& label) {
    const QRegularExpression re(
        QRegularExpression::escape(label) + QStringLiteral(" ?:? +(-?[0-9.]+)( DA)? *$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(file.text());
    if (!m.hasMatch()) return std::nullopt;
    return Decimal::tryParse(m.captured(1));
}

// What the printed documents say is owed, against what the postings charged: documents made by
// the real checkouts on a real database file, printed, and read back with pdftotext.
class PrintedAmounts : public CheckoutFixture {
  protected:
    void SetUp() override {
        CheckoutFixture::SetUp();
        Localization::instance().setLanguage(QStringLiteral("fr"));
        vat = taxId("TVA_19");
        customer =
            await(db().insert("INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES "
                              "('Sonatrach', 'customer')"));
        oil = article({.name = "Olive oil", .price = "100", .available = "50", .taxes = {vat}});
        bread = article({.name = "Bread", .price = "50", .available = "50", .taxes = {}});
    }
    void TearDown() override {
        StampDuty::install(StampDutySettings::legacy());
        // The other documents of this suite print as the French interface does.
        Localization::instance().setLanguage(QStringLiteral("fr"));
        CheckoutFixture::TearDown();
    }
    // Two litres of oil at 100 with VAT and one bread at 50 without: 250 net, 38 VAT.
    QList<TicketCartLine> cart() {
        return {TicketCartLine(*oil, d("2")), TicketCartLine(*bread, d("1"))};
    }
    // The debit (or the credit) of an account in the entry of a source; 0 when it has none.
    Decimal posted(const char* sourceType, qint64 sourceId, const char* account, bool debit) {
        Decimal sum;
        for (const AccountMoveModel& move : await(journal.listAllMoves())) {
            if (move.sourceType() != QLatin1String(sourceType) || move.sourceId() != sourceId)
                continue;
            for (const AccountMoveLineModel& line : move.lines())
                if (line.account() == QLatin1String(account))
                    sum += debit ? line.debit() : line.credit();
        }
        return sum;
    }
    // The invoice as the screens print it: reloaded with its lines.
    PdfFile printInvoice(qint64 invoiceId) {
        const std::optional<InvoiceModel> stored = await(sales.getInvoice(invoiceId));
        if (!stored) throw std::runtime_error("invoice missing");
        InvoicePdfBuilder builder(companies, service);
        return PdfFile(await(builder.build(*stored)), QStringLiteral("invoice"));
    }
    PdfFile printTicket(qint64 ticketId) {
        const std::optional<TicketModel> stored = await(tickets.getTicket(ticketId));
        if (!stored) throw std::runtime_error("ticket missing");
        TicketPdfBuilder builder(companies, service);
        return PdfFile(await(builder.build(*stored)), QStringLiteral("ticket"));
    }

    qint64 vat = 0;
    qint64 customer = 0;
    std::optional<ProductModel> oil;
    std::optional<ProductModel> bread;
};

// An invoice's "Net à payer" (its total line when it owes no stamp duty) is the amount due that
// its sale entry puts on the customer's account, and its stamp duty the duty that entry posts:
// for an order invoiced at the desk, with or without a document discount, and for a till sale
// to a known customer, under both regimes.
TEST_F(PrintedAmounts, AnInvoiceNetToPayIsThePostedAmountDue) {
    enum class Road { desk, till };
    struct Case {
        const char* name;
        Road road;
        TaxRegime regime;
        PaymentMode mode;
        const char* discount;
        bool noStampDuty;
        bool owesDuty;
    };
    const Case cases[] = {
        {"desk, cash", Road::desk, TaxRegime::real, PaymentMode::cash, "0", false, true},
        {"desk, cash with a discount", Road::desk, TaxRegime::real, PaymentMode::cash, "9", false,
         true},
        {"desk, cash under the flat rate", Road::desk, TaxRegime::ifu, PaymentMode::cash, "0",
         false, true},
        {"desk, cash waived", Road::desk, TaxRegime::real, PaymentMode::cash, "0", true, false},
        {"desk, transfer", Road::desk, TaxRegime::real, PaymentMode::virement, "0", false, false},
        {"till, cash", Road::till, TaxRegime::real, PaymentMode::cash, "0", false, true},
        {"till, cash under the flat rate", Road::till, TaxRegime::ifu, PaymentMode::cash, "0",
         false, true},
        {"till, card", Road::till, TaxRegime::real, PaymentMode::creditCard, "0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSales();
        resetCounters();
        setRegime(c.regime);
        qint64 invoiceId = 0;
        if (c.road == Road::desk) {
            const OrderModel order =
                storeOrder({.discount = c.discount, .mode = c.mode, .noStampDuty = c.noStampDuty},
                           {{*oil->id(), "10", "1190", "1000", {vat}}, {*bread->id(), "3", "150"}});
            const InvoiceModel invoice = await(invoiceCheckout.create(*order.id()));
            invoiceId = *await(invoiceCheckout.confirm(invoice)).id();
        } else {
            invoiceId =
                *await(till.checkoutForCustomer(cart(), customer, c.mode, true)).invoice.id();
        }
        const PdfFile file = printInvoice(invoiceId);

        const Decimal due = posted("INVOICE_SALE", invoiceId, "411", true);
        const Decimal duty = posted("INVOICE_SALE", invoiceId, "44575", false);
        ASSERT_GT(due, Decimal()) << journalText().toStdString();
        EXPECT_EQ(duty > Decimal(), c.owesDuty) << journalText().toStdString();
        const QString totalLabel =
            c.regime == TaxRegime::ifu ? QStringLiteral("Total TTC") : QStringLiteral("Total");
        const std::optional<Decimal> total = printed(file, totalLabel);
        ASSERT_TRUE(total) << file.text().toStdString();
        if (c.owesDuty) {
            EXPECT_EQ(printed(file, QStringLiteral("Net à payer")), due)
                << journalText().toStdString() << "\n"
                << file.text().toStdString();
            EXPECT_EQ(printed(file, QStringLiteral("Droit de timbre")), duty);
            EXPECT_EQ(*total + duty, due);
        } else {
            EXPECT_EQ(*total, due) << file.text().toStdString();
            EXPECT_FALSE(file.text().contains(QStringLiteral("Net à payer")));
        }
    }
}

// A receipt's stamp duty is the duty the till's sale entry posts, and its total the amount the
// till's payment entry took in (cash to 53, a cheque to 511).
TEST_F(PrintedAmounts, AReceiptShowsTheStampDutyTheTillCharged) {
    struct Case {
        const char* name;
        TaxRegime regime;
        PaymentMode mode;
        bool stampDuty;
        const char* takenInto;
        const char* duty;  // as the entries of the till's own tests post it
    };
    const Case cases[] = {
        {"cash", TaxRegime::real, PaymentMode::cash, true, "53", "2.88"},
        {"cash under the flat rate", TaxRegime::ifu, PaymentMode::cash, true, "53", "2.5"},
        {"cash, the till's stamp-duty setting off", TaxRegime::real, PaymentMode::cash, false, "53",
         "0"},
        {"cheque", TaxRegime::real, PaymentMode::check, true, "511", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSales();
        resetCounters();
        setRegime(c.regime);
        const TicketModel sold = await(till.checkout(cart(), c.mode, c.stampDuty));
        const qint64 ticketId = *sold.id();
        const PdfFile file = printTicket(ticketId);

        const Decimal duty = posted("TICKET_SALE", ticketId, "44575", false);
        const Decimal taken = posted("TICKET_PAYMENT", ticketId, c.takenInto, true);
        EXPECT_EQ(duty, d(c.duty)) << journalText().toStdString();
        ASSERT_GT(taken, Decimal()) << journalText().toStdString();
        if (duty > Decimal())
            EXPECT_EQ(printed(file, QStringLiteral("Droit de timbre")), duty)
                << file.text().toStdString();
        else
            EXPECT_FALSE(file.text().contains(QStringLiteral("Droit de timbre")))
                << file.text().toStdString();
        EXPECT_EQ(printed(file, QStringLiteral("TOTAL")), taken)
            << journalText().toStdString() << "\n"
            << file.text().toStdString();
    }
}

}  // namespace printed_amounts_tests
