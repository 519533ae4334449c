#include "core/services/pdf/invoice_pdf_builder.h"
#include "core/services/pdf/ticket_pdf_builder.h"
#include "tests/core/services/management/checkout/checkout_fixture.h"
#include "tests/core/services/pdf/pdf_probe.h"

#include <QRegularExpression>

using namespace kordavel;
using namespace kordavel::test;

namespace printed_amounts_tests {

// The figure printed after a label ("Net à payer : 290,88 DA" gives 290.88); none when the
// label is not printed. A document of an order without currency prints the company's symbol.
std::optional<Decimal> printed(const PdfFile& file, const QString& label) {
    const QRegularExpression re(QRegularExpression::escape(label) +
                                    QStringLiteral(" ?:? +(-?[0-9][0-9 ]*,[0-9]{2})( DA)? *$"),
                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(file.text());
    if (!m.hasMatch()) return std::nullopt;
    return Decimal::tryParse(m.captured(1).remove(u' ').replace(u',', u'.'));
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
        const std::optional<Decimal> total = printed(file, QStringLiteral("Total TTC"));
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

// Under the real regime an invoice and its credit note carry what the law asks of them: the
// total before tax, the VAT of each rate, the stamp duty when due and the total with taxes, each
// as the posting books it, and the seller's and the buyer's NIF, NIS, RC and ART; the lines say
// their totals include the taxes and their discounts read as percentages. Under the flat rate
// the invoice keeps its form and adds the identifiers.
TEST_F(PrintedAmounts, AnInvoiceCarriesItsTaxesAsPostedAndBothPartiesIdentifiers) {
    const qint64 reduced = taxId("TVA_9");
    const ProductModel sugar =
        article({.name = "Sugar", .price = "100", .available = "50", .taxes = {reduced}});
    await(
        db().execute("UPDATE \"Partner\" SET \"NIF\" = '000216001234567', \"NIS\" = "
                     "'000216019876543', \"RC\" = '16/00-1234567B21', \"ART\" = '16012345678' "
                     "WHERE \"ID\" = ?",
                     customer));
    struct Case {
        const char* name;
        TaxRegime regime;
        PaymentMode mode;
        const char* discount;
        bool credit;  // the credit note of the invoice, in full
    };
    const Case cases[] = {
        {"real, cash, two rates and a discount", TaxRegime::real, PaymentMode::cash, "9", false},
        {"real, transfer", TaxRegime::real, PaymentMode::virement, "0", false},
        {"real, the credit note", TaxRegime::real, PaymentMode::virement, "9", true},
        {"flat rate, cash", TaxRegime::ifu, PaymentMode::cash, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSales();
        resetCounters();
        setRegime(c.regime);
        await(
            db().execute("UPDATE \"Company\" SET \"CompanyName\" = 'Atlas SARL', \"NIF\" = "
                         "'000916000111222', \"NIS\" = '000916003334445', \"RC\" = "
                         "'09/00-7654321B19', \"ART\" = '09011223344'"));
        OrderModel order = storeOrder({.discount = c.discount, .mode = c.mode},
                                      {{*oil->id(), "10", "1190", "1000", {vat}, "Huile"},
                                       {sugar.id().value(), "2", "218", "200", {reduced}, "Sucre"},
                                       {*bread->id(), "3", "150", nullptr, {}, "Pain"}});
        await(db().execute("UPDATE \"Order\" SET \"Partner_ID\" = ? WHERE \"ID\" = ?", customer,
                           *order.id()));
        await(
            db().execute("UPDATE \"Order_line\" SET \"Discount\" = '5' WHERE \"Description\" = "
                         "'Pain'"));
        const InvoiceModel draft = await(invoiceCheckout.create(*order.id()));
        qint64 documentId = *await(invoiceCheckout.confirm(draft)).id();
        const char* source = "INVOICE_SALE";
        if (c.credit) {
            documentId = await(credits.creditInvoice(documentId)).creditNoteId;
            source = "CREDIT_NOTE";
        }
        const PdfFile file = printInvoice(documentId);
        file.preview(QStringLiteral("invoice_mentions_%1").arg(&c - cases));
        const QString text = file.text();
        const bool real = c.regime == TaxRegime::real;
        // Amounts as the entry books them; a credit note's entry is the invoice's, mirrored.
        const Decimal receivable = posted(source, documentId, "411", !c.credit);
        const Decimal revenue = posted(source, documentId, "700", c.credit);
        const Decimal vatPosted = posted(source, documentId, "4457", c.credit);
        const Decimal duty = posted(source, documentId, "44575", c.credit);
        ASSERT_GT(receivable, Decimal()) << journalText().toStdString();
        const std::optional<Decimal> total = printed(
            file, c.credit ? QStringLiteral("Total de l'avoir") : QStringLiteral("Total TTC"));
        ASSERT_TRUE(total) << text.toStdString();
        EXPECT_EQ(*total + duty, receivable) << journalText().toStdString() << "\n"
                                             << text.toStdString();
        if (duty > Decimal()) {
            EXPECT_EQ(printed(file, QStringLiteral("Droit de timbre")), duty);
            EXPECT_EQ(printed(file, QStringLiteral("Net à payer")), receivable);
        }
        if (real) {
            EXPECT_EQ(printed(file, QStringLiteral("Total HT")), revenue) << text.toStdString();
            // pdftotext may drop the single space before "%".
            const auto vatAt = [&](const char* rate) -> std::optional<Decimal> {
                const QRegularExpressionMatch m =
                    QRegularExpression(
                        QStringLiteral("TVA %1 ?% ?: +([0-9][0-9 ]*,[0-9]{2})( DA)? *$")
                            .arg(QLatin1String(rate)),
                        QRegularExpression::MultilineOption)
                        .match(text);
                if (!m.hasMatch()) return std::nullopt;
                return Decimal::tryParse(m.captured(1).remove(u' ').replace(u',', u'.'));
            };
            const std::optional<Decimal> standard = vatAt("19");
            const std::optional<Decimal> lower = vatAt("9");
            ASSERT_TRUE(standard && lower) << text.toStdString();
            EXPECT_EQ(*standard + *lower, vatPosted) << journalText().toStdString();
            EXPECT_EQ(revenue + vatPosted, *total);
            EXPECT_TRUE(file.hasLine(QStringLiteral("Total TTC"))) << text.toStdString();
            const QStringList rows = file.lines();
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QString& row) {
                return PdfFile::squeezed(row).contains(QStringLiteral("|5%|"));
            })) << text.toStdString();
        } else {
            for (const char* absent : {"Total HT", "TVA 19", "TVA :"})
                EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
            EXPECT_TRUE(text.contains(QStringLiteral("Non assujetti à la TVA")));
        }
        for (const char* identifier : {"NIF : 000916000111222   NIS : 000916003334445",
                                       "RC : 09/00-7654321B19   ART : 09011223344",
                                       "NIF : 000216001234567   NIS : 000216019876543",
                                       "RC : 16/00-1234567B21   ART : 16012345678"})
            EXPECT_TRUE(file.containsText(QString::fromUtf8(identifier))) << identifier << "\n"
                                                                          << text.toStdString();
    }
}

}  // namespace printed_amounts_tests
