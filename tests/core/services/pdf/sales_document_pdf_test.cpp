/*
 * Prints orders and quotes built in memory and checks the text of the pages. A model first passes
 * through the builder's static documentOf, which makes the document, and then through
 * SalesDocumentPdf::build, which lays it out with the company held in the fixture's `companies`.
 * The tax regime belongs to that company, so a test assigns it before printing. The remaining
 * tests cover the calendar day shown for a stored instant and the names given to the files.
 */
#include "core/services/pdf/sales_document_pdf.h"
#include "tests/core/services/pdf/sales_pdf_fixture.h"

#include <ctime>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The amounts are fixed and agree for 2 x 1000: 2000 before tax, 380 of tax, 2380 in total. The
// discount does not change them, so a line with "10" still prints 2 000,00 DA next to its 10 %;
// the print shows stored amounts and does not recompute them.
OrderLineModel orderLine(const char* description, const char* discount) {
    return OrderLineModel({.description = QString::fromUtf8(description),
                           .quantity = d("2"),
                           .discount = d(discount),
                           .unitPrice = d("1000"),
                           .totalAmount = d("2380"),
                           .totalHT = d("2000"),
                           .totalTax = d("380")});
}

// The totals are the sum of the two lines: 2 x 2000 = 4000, 2 x 380 = 760 and 2 x 2380 = 4760. The
// order's own discount is an amount, printed as "Remise : 100,00 DA", while a line's discount is a
// percentage. It does not lower the totals given here.
OrderModel orderOf(std::optional<OrderType> type, PaymentMode mode, bool noStamp,
                   const char* discount = "0",
                   QDateTime at = QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC)) {
    return OrderModel({.id = 17,
                       .orderRef = QStringLiteral("CMD/12/2025"),
                       .orderDate = at,
                       .currencySymbol = QStringLiteral("DA"),
                       .discount = d(discount),
                       .totalAmount = d("4760"),
                       .totalHT = d("4000"),
                       .totalTax = d("760"),
                       .paymentTerm = PaymentTerm::immediat,
                       .paymentMode = mode,
                       .orderType = type,
                       .orderLines = QList<OrderLineModel>{orderLine("Peinture", "0"),
                                                           orderLine("Rouleau", "10")},
                       .noStampDuty = noStamp});
}

// The rc value is a single blank on purpose: the purchase order case expects no "RC :" at all, so
// blank text has to count as missing. The address has just a street and a town, which are expected
// on one line with one space between them.
PartnerModel fullPartner() {
    return PartnerModel(
        {.companyName = QStringLiteral("Cevital"),
         .art = QStringLiteral("16001"),
         .nif = QStringLiteral("NIF9"),
         .nis = QStringLiteral("NIS9"),
         .rc = QStringLiteral(" "),
         .email = QStringLiteral("achats@cevital.dz"),
         .phoneNumber = QStringLiteral("0550 00 00 00"),
         .defaultAddress = AddressModel(AddressModel::Fields{
             .address1 = QStringLiteral("Zone industrielle"), .city = QStringLiteral("Béjaïa")})});
}

class SalesDocumentPdfTest : public SalesPdfFixture {
  protected:
    // The layout is local to the call; await ends the build before it goes out of scope. It is
    // made from `companies`, so the company in place at the time of the call is the one printed.
    PdfFile order(const OrderPdfSource& source, const QString& name = QStringLiteral("order")) {
        SalesDocumentPdf layout(companies);
        return PdfFile(await(layout.build(OrderPdfBuilder::documentOf(source))), name);
    }
    PdfFile quote(const QuoteModel& q, const std::optional<PartnerModel>& partner) {
        SalesDocumentPdf layout(companies);
        return PdfFile(await(layout.build(QuotePdfBuilder::documentOf(q, partner))),
                       QStringLiteral("quote"));
    }
};

// Each case is a combination of order type, payment mode, duty waiver and tax regime. Texts in
// `present` are looked up with hasLine, those in `absent` as a fragment anywhere in the page text,
// so a short label such as "TVA :" is enough to rule out a whole row.
TEST_F(SalesDocumentPdfTest, OrdersAndPurchaseOrders) {
    struct Case {
        const char* name;
        OrderPdfSource source;
        TaxRegime regime;
        QStringList present;
        QStringList absent;
    };
    // Only the third case owes stamp duty: 1 % of 4760 is 47,60, which makes 4 807,60 to pay. The
    // first is a purchase paid through the bank and the second is cash with the duty waived. The
    // third also has no partner and no quote, and under IFU its lines show a single total without
    // the amount before tax.
    const Case cases[] = {
        {"purchase order",
         {orderOf(OrderType::buy, PaymentMode::bank, false), fullPartner(), std::nullopt},
         TaxRegime::real,
         {"BON DE COMMANDE FOURNISSEUR", "Fournisseur : Cevital", "Zone industrielle Béjaïa",
          "Tél : 0550 00 00 00", "achats@cevital.dz", "NIF : NIF9 NIS : NIS9", "ART : 16001",
          "Le vendeur  Le fournisseur", "Total HT : 4 000,00 DA", "TVA : 760,00 DA",
          "Total : 4 760,00 DA", "Mode de paiement : Banque", "Terme de paiement : Immédiat"},
         {"Client :", "RC :", "Bon pour accord", "Droit de timbre"}},
        {"customer order from a quote, cash, waived",
         {orderOf(OrderType::sell, PaymentMode::cash, true, "100"),
          PartnerModel({.firstName = QStringLiteral("Amine"), .lastName = QStringLiteral("Kaci")}),
          QStringLiteral("DV/4/2025")},
         TaxRegime::real,
         {"BON DE COMMANDE", "Client : Amine Kaci", "Selon notre devis DV/4/2025.",
          "Ce bon de commande n'est pas une facture.", "Le vendeur  Bon pour accord, le client",
          "Remise : 100,00 DA", "Peinture  2  1 000,00 DA  2 000,00 DA  2 380,00 DA",
          "Rouleau  2  1 000,00 DA  10 %  2 000,00 DA  2 380,00 DA"},
         {"FOURNISSEUR", "Droit de timbre", "NIS :"}},
        {"cash order under IFU",
         {orderOf(OrderType::sell, PaymentMode::cash, false), std::nullopt, std::nullopt},
         TaxRegime::ifu,
         {"Total TTC : 4 760,00 DA", "Droit de timbre : 47,60 DA", "Net à payer : 4 807,60 DA",
          "Peinture  2  1 000,00 DA  2 380,00 DA",
          "Contribuable soumis au régime de l'Impôt Forfaitaire Unique (IFU) – Non assujetti à la "
          "TVA"},
         {"Total HT", "TVA :", "Client :", "Selon notre devis"}},
    };
    for (const Case& c : cases) {
        // Assigned before order() is called, because the regime decides which columns, totals and
        // closing note are printed.
        companies.company = sampleCompany(c.regime);
        const PdfFile file = order(c.source);
        // Comparing with the order type checks both directions: the purchase order must carry this
        // request to the supplier, and the customer orders must not.
        EXPECT_EQ(
            file.containsText(QStringLiteral(
                "Merci de livrer les articles ci-dessus aux conditions indiquées et de joindre "
                "ce numéro de commande à votre facture.")),
            c.source.order.orderType() == OrderType::buy)
            << c.name;
        for (const QString& line : c.present)
            EXPECT_TRUE(file.hasLine(line)) << c.name << ": " << line.toStdString() << "\n"
                                            << file.text().toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(file.text().contains(part)) << c.name << ": " << part.toStdString();
    }
    // The column headings are matched with free spacing between them. With the real regime two
    // totals close the row; under IFU the pattern ends in a line break right after "Total", so a
    // further column would fail it.
    const QRegularExpression real(
        QStringLiteral("Description\\s+Qté\\s+P\\.U\\.\\s+Remise\\s+Total HT\\s+Total TTC"));
    // The loop leaves the IFU company of its last case behind, so the regime is set again before
    // each heading check.
    companies.company = sampleCompany(TaxRegime::real);
    EXPECT_TRUE(real.match(order(cases[0].source).text()).hasMatch());
    const QRegularExpression ifu(
        QStringLiteral("Description\\s+Qté\\s+P\\.U\\.\\s+Remise\\s+Total\\n"));
    companies.company = sampleCompany(TaxRegime::ifu);
    const PdfFile ifuFile = order(cases[2].source, QStringLiteral("ifu_order"));
    EXPECT_TRUE(ifu.match(ifuFile.text()).hasMatch()) << ifuFile.text().toStdString();
    ifuFile.preview(QStringLiteral("order"));
}

TEST_F(SalesDocumentPdfTest, Quotes) {
    // The amounts agree: 8403.36 plus 1596.64 of tax gives 10000. The line has no unit price,
    // which is why the expected row shows 0,00 DA in that column.
    auto quoteOf = [](std::optional<QDateTime> validUntil, PaymentMode mode) {
        return QuoteModel({.id = 3,
                           .quoteRef = QStringLiteral("DV/4/2025"),
                           .quoteDate = QDateTime(QDate(2025, 4, 1), QTime(9, 0), Qt::UTC),
                           .validUntil = validUntil,
                           .currencySymbol = QStringLiteral("DA"),
                           .totalAmount = d("10000"),
                           .totalHT = d("8403.36"),
                           .totalTax = d("1596.64"),
                           .paymentMode = mode,
                           .quoteLines = {QuoteLineModel({.description = QStringLiteral("Pose"),
                                                          .quantity = d("1"),
                                                          .totalAmount = d("10000"),
                                                          .totalHT = d("8403.36")})}});
    };
    const PdfFile dated =
        quote(quoteOf(QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::UTC), PaymentMode::cash),
              PartnerModel({.companyName = QStringLiteral("Sonatrach")}));
    // The quote is to be paid in cash, so it announces the duty as well: 1 % of 10000 is 100,00,
    // and 10 100,00 is left to pay.
    for (const char* line : {"DEVIS", "Réf. : DV/4/2025", "01/04/2025", "Client : Sonatrach",
                             "Offre valable jusqu'au 01/05/2025.",
                             "Ce devis n'est pas une facture. Bon pour accord : date, signature et "
                             "cachet du client.",
                             "Droit de timbre : 100,00 DA", "Net à payer : 10 100,00 DA",
                             "Pose  1  0,00 DA  8 403,36 DA  10 000,00 DA"})
        EXPECT_TRUE(dated.hasLine(QString::fromUtf8(line))) << line << "\n"
                                                            << dated.text().toStdString();
    // A partner with a name only: the box holds the title line alone.
    const QStringList lines = dated.lines();
    const qsizetype at = lines.indexOf(QStringLiteral("Client : Sonatrach"));
    // indexOf gives -1 when the line is missing, and lines[at + 1] would then look at the first
    // line of the page; stopping here keeps the failure clear.
    ASSERT_GE(at, 0);
    EXPECT_TRUE(lines[at + 1].startsWith(QStringLiteral("Description")));

    // Without validity date, partner or cash payment, the print falls back to the sentence for an
    // open offer and leaves out both the client box and the duty.
    const PdfFile open = quote(quoteOf(std::nullopt, PaymentMode::check), std::nullopt);
    EXPECT_TRUE(open.hasLine(QStringLiteral("Offre sans date de validité.")));
    EXPECT_FALSE(open.text().contains(QStringLiteral("Droit de timbre")));
    EXPECT_FALSE(open.text().contains(QStringLiteral("Client :")));
}

// The header's date is the day of the user's calendar: 23:30 UTC on 31 May is 1 June in Algiers.
TEST_F(SalesDocumentPdfTest, TheDateIsTheLocalDayOfTheStoredInstant) {
    // qgetenv returns an empty array for an unset variable and for an empty one, so whether TZ was
    // set is kept apart. It decides below between putting the value back and removing the
    // variable.
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Africa/Algiers");
    // Changing the environment is not enough on its own: tzset makes the C library read TZ again.
    tzset();
    const OrderModel sold = orderOf(OrderType::sell, PaymentMode::cash, false, "0",
                                    QDateTime(QDate(2025, 5, 31), QTime(23, 30), Qt::UTC));
    // The text is taken while the Algiers zone is in force. One hour ahead of UTC, 23:30 on 31 May
    // becomes 00:30 on 1 June.
    const QString text = order({sold, fullPartner(), std::nullopt}).text();
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    // The zone is put back before the checks, so tests that run later in this process get the zone
    // they started with.
    tzset();
    EXPECT_TRUE(text.contains(QStringLiteral("01/06/2025"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("31/05/2025"))) << text.toStdString();
}

// Slashes and colons in a reference become dashes, as in CMD/12/2025 to CMD-12-2025. An order
// whose reference is absent or empty is named by its id, 17 here, and the last argument of the
// order version selects the supplier prefix.
TEST_F(SalesDocumentPdfTest, FileNames) {
    EXPECT_EQ(OrderPdfBuilder::fileName(QStringLiteral("CMD/12/2025"), 17, false),
              QStringLiteral("bon_commande_CMD-12-2025.pdf"));
    EXPECT_EQ(OrderPdfBuilder::fileName(std::nullopt, 17, false),
              QStringLiteral("bon_commande_17.pdf"));
    EXPECT_EQ(OrderPdfBuilder::fileName(QString(), 17, true),
              QStringLiteral("bon_commande_fournisseur_17.pdf"));
    EXPECT_EQ(
        QuotePdfBuilder::fileName(QuoteModel({.id = 3, .quoteRef = QStringLiteral("DV:4/25")})),
        QStringLiteral("devis_DV-4-25.pdf"));
}

}  // namespace
