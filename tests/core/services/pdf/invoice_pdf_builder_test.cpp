/*
 * Builds invoices and credit notes as PDF files and checks the text, page layout and suggested
 * file names that come out. Tests describe an invoice with a small input struct, turn it into a
 * model, and pass it through the fixture's build helper, which runs the builder and wraps the
 * result for text extraction. What is printed also depends on state outside the invoice: the
 * company and its tax regime, the stored stamp duty rules, linked orders and origin rows, the
 * interface language and the time zone. That state has to be in place before the build.
 */
#include "core/services/pdf/invoice_pdf_builder.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/pdf/pdf_common.h"
#include "tests/core/services/pdf/sales_pdf_fixture.h"

#include <ctime>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The total is stored as given and is not worked out from quantity, price and discount, so a
// caller has to pass figures that agree where the test relies on it.
InvoiceLineModel invoiceLine(const char* description, const char* quantity, const char* price,
                             const char* total, const char* discount = "0",
                             std::optional<UnitOfMesure> unit = UnitOfMesure::unit) {
    return InvoiceLineModel({.description = QString::fromUtf8(description),
                             .quantity = d(quantity),
                             .discount = d(discount),
                             .unitOfMesure = unit,
                             .unitPrice = d(price),
                             .totalAmount = d(total)});
}

// Holds the parts of an invoice that the tests vary, with a plain cash invoice as the default.
// Cases use designated initialisers, which C++ requires in declaration order, so moving a field
// breaks the cases that name it.
struct InvoiceInput {
    InvoiceKind kind = InvoiceKind::invoice;
    PaymentMode mode = PaymentMode::cash;
    std::optional<qint64> orderID{};
    std::optional<Decimal> discount{};
    QList<InvoiceLineModel> lines{};
    // Null means that the invoice has no partner, and no customer line is printed.
    std::shared_ptr<const PartnerData> partner{};
    std::optional<qint64> originInvoice{};
    std::optional<qint64> originTicket{};
    QString ref = QStringLiteral("FAC/12/2025");
    // At 09:30 UTC the local day is still 4 March for any offset from -09:30 up to, but not
    // including, +14:30, which keeps the printed date steady on most machines.
    QDateTime date = QDateTime(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC);
};

// The id 9 and the delayed payment term are fixed here and other tests count on them: an invoice
// without a reference takes 9 into its file name, and the term prints as "Différé".
InvoiceModel invoiceOf(const InvoiceInput& in) {
    return InvoiceModel({.id = 9,
                         .invoiceRef = in.ref,
                         .orderID = in.orderID,
                         .partnerData = in.partner,
                         .invoiceDate = in.date,
                         .currencySymbol = QStringLiteral("DA"),
                         .discount = in.discount,
                         .paymentTerm = PaymentTerm::delayed,
                         .paymentMode = in.mode,
                         .invoiceLines = in.lines,
                         .kind = in.kind,
                         .originInvoiceID = in.originInvoice,
                         .originTicketID = in.originTicket});
}

class InvoicePdf : public SalesPdfFixture {
  protected:
    // The builder is a local, so the result is awaited before it goes out of scope.
    PdfFile build(const InvoiceModel& invoice, const QString& name = QStringLiteral("invoice")) {
        InvoicePdfBuilder builder(companies, service);
        return PdfFile(await(builder.build(invoice)), name);
    }
};

// Covers which invoices owe stamp duty and how the totals follow. Lines of 10 x 1000 give 10 000;
// paid in cash, the duty is 1 %, or 100, and the amount due 10 100. An invoice without an order
// owes it too, while a waived order, a cheque or a credit note does not.
TEST_F(InvoicePdf, TotalsFollowTheStoredDiscountAndTheDutyTheInvoiceOwes) {
    // The flag passed to addOrder decides it: true stores an order whose duty is waived, false one
    // that owes it.
    const qint64 waived = addOrder(true);
    const qint64 dutiable = addOrder(false);
    const QList<InvoiceLineModel> tenThousand{invoiceLine("Ciment", "10", "1000", "10000")};
    struct Case {
        const char* name;
        InvoiceInput input;
        TaxRegime regime;
        // Entries here are matched as lines of the page, whereas those in absent must not occur
        // anywhere in the text, even as part of a line.
        QStringList present;
        QStringList absent;
    };
    // The document discount comes off before the duty is taken: 10 000 - 1 000 = 9 000, the duty
    // is 90 and the amount due 9 090. The credit note likewise gives 500 - 50 = 450, with no duty
    // although it is in cash. Without lines the total still prints, as 0,00.
    const Case cases[] = {
        {"waived order",
         {.orderID = waived, .lines = tenThousand},
         TaxRegime::real,
         {"Total HT : 10 000,00 DA", "Total TTC : 10 000,00 DA"},
         {"Droit de timbre", "Net à payer", "TVA"}},
        {"cash with duty (1 %)",
         {.orderID = dutiable, .lines = tenThousand},
         TaxRegime::real,
         {"Total TTC : 10 000,00 DA", "Droit de timbre : 100,00 DA", "Net à payer : 10 100,00 DA"},
         {"Total : "}},
        {"cash without order",
         {.lines = tenThousand},
         TaxRegime::real,
         {"Droit de timbre : 100,00 DA", "Net à payer : 10 100,00 DA"},
         {}},
        {"cheque",
         {.mode = PaymentMode::check, .lines = tenThousand},
         TaxRegime::real,
         {"Total TTC : 10 000,00 DA", "Mode de paiement : Chèque"},
         {"Droit de timbre"}},
        {"document discount",
         {.discount = d("1000"), .lines = tenThousand},
         TaxRegime::real,
         {"Remise : 1 000,00 DA", "Total HT : 9 000,00 DA", "Total TTC : 9 000,00 DA",
          "Droit de timbre : 90,00 DA", "Net à payer : 9 090,00 DA"},
         {}},
        {"under IFU",
         {.mode = PaymentMode::bank, .lines = tenThousand},
         TaxRegime::ifu,
         {"Total TTC : 10 000,00 DA", "Mode de paiement : Banque",
          "Contribuable soumis au régime de l'Impôt Forfaitaire Unique (IFU) – Non assujetti à la "
          "TVA"},
         {"Total : 10000", "Total HT"}},
        {"credit note in cash",
         {.kind = InvoiceKind::creditNote,
          .discount = d("50"),
          .lines = {invoiceLine("Retour", "1", "500", "500")}},
         TaxRegime::real,
         {"FACTURE D'AVOIR", "Total de l'avoir : 450,00 DA"},
         {"Droit de timbre", "Net à payer"}},
        {"no lines", {.mode = PaymentMode::bank}, TaxRegime::real, {"Total TTC : 0,00 DA"}, {}},
    };
    for (const Case& c : cases) {
        // The regime belongs to the company, so it is replaced for each case before the build.
        // Under IFU the total before tax disappears and the notice is printed.
        companies.company = sampleCompany(c.regime);
        const PdfFile file = build(invoiceOf(c.input));
        for (const QString& line : c.present)
            EXPECT_TRUE(file.hasLine(line)) << c.name << ": " << line.toStdString() << "\n"
                                            << file.text().toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(file.text().contains(part)) << c.name << ": " << part.toStdString();
        EXPECT_TRUE(file.hasLine(QStringLiteral("Terme de paiement : Différé"))) << c.name;
    }
}

// The invoice is in cash and has no order, a combination that owes 100 in the test above. Missing
// stamp lines can therefore only come from the rules stored here.
TEST_F(InvoicePdf, StampDutyRulesThatGiveNothingLeaveOutBothStampLines) {
    // Switched off, although it has a bracket that would otherwise apply.
    StampDutyRules::Fields disabled{
        .from = QDate(2000, 1, 1), .enabled = false, .brackets = {StampDutyBracket(0, 1)}};
    // Enabled, but the total of 10 000 lies below the exemption limit of 20 000.
    StampDutyRules::Fields exempt{
        .from = QDate(2000, 1, 1), .exemptBelow = d("20000"), .brackets = {StampDutyBracket(0, 1)}};
    // Enabled and without a limit, but with no bracket there is no rate to apply.
    StampDutyRules::Fields noBracket{.from = QDate(2000, 1, 1)};
    for (const auto& rules : {disabled, exempt, noBracket}) {
        // Stored before the build, and replaced in each round. All three rules start in 2000, well
        // before the invoice's date.
        storeStampDuty(StampDutySettings({StampDutyRules(rules)}));
        const PdfFile file =
            build(invoiceOf({.lines = {invoiceLine("Ciment", "10", "1000", "10000")}}));
        EXPECT_TRUE(file.hasLine(QStringLiteral("Total TTC : 10 000,00 DA")));
        EXPECT_FALSE(file.text().contains(QStringLiteral("Droit de timbre")));
        EXPECT_FALSE(file.text().contains(QStringLiteral("Net à payer")));
    }
}

TEST_F(InvoicePdf, HeaderCustomerAndOriginLines) {
    // A credit note holds only the row ids of its origins. The references that it prints are
    // looked up from these stored rows.
    const qint64 invoiceRow = addInvoiceRow(QStringLiteral("FAC/3/2025"));
    const qint64 ticketRow = addTicketRow(QStringLiteral("TK/8/2025"));
    auto partner = [](const char* company, const char* first) {
        PartnerData row;
        row.companyName = QString::fromUtf8(company);
        row.firstName = QString::fromUtf8(first);
        return std::make_shared<const PartnerData>(row);
    };
    struct Case {
        const char* name;
        InvoiceInput input;
        QStringList present;
        QStringList absent;
    };
    // When both origins are set, the invoice wins and the ticket is not mentioned. An id with no
    // row, such as 999, leaves the whole line out. Customer names are trimmed, so "  Cevital  "
    // prints as "Cevital", and a name of spaces alone counts as none and drops the label too.
    const Case cases[] = {
        {"both origins",
         {.kind = InvoiceKind::creditNote, .originInvoice = invoiceRow, .originTicket = ticketRow},
         {"Avoir sur FAC/3/2025"},
         {"TK/8/2025"}},
        {"ticket origin",
         {.kind = InvoiceKind::creditNote, .originTicket = ticketRow},
         {"Avoir sur TK/8/2025"},
         {}},
        {"origin gone", {.kind = InvoiceKind::creditNote, .originInvoice = 999}, {}, {"Avoir sur"}},
        {"named customer", {.partner = partner("  Cevital  ", "")}, {"Client : Cevital"}, {}},
        {"blank customer", {.partner = partner("  ", "")}, {}, {"Client :"}},
        {"no partner", {}, {}, {"Client :"}},
    };
    for (const Case& c : cases) {
        const PdfFile file = build(invoiceOf(c.input));
        const QString text = file.text();
        for (const QString& line : c.present)
            EXPECT_TRUE(file.hasLine(line)) << c.name << ": " << line.toStdString() << "\n"
                                            << text.toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(text.contains(part)) << c.name << ": " << part.toStdString();
        // The company block, the reference and the date do not depend on the origin or the
        // customer, so they are checked for every case.
        EXPECT_TRUE(text.contains(QStringLiteral("Atlas Négoce"))) << c.name;
        EXPECT_TRUE(text.contains(QStringLiteral("Réf. : FAC/12/2025"))) << c.name;
        EXPECT_TRUE(text.contains(QStringLiteral("04/03/2025"))) << c.name;
        EXPECT_TRUE(text.contains(QStringLiteral("NIF : 000216001234567"))) << c.name;
        EXPECT_TRUE(text.contains(QStringLiteral("12 rue Didouche Alger 16000 DZ"))) << c.name;
    }
}

// The date is the day of the user's calendar: a time read back in UTC, 23:30 on 3 March, is
// already 4 March in Algiers.
TEST_F(InvoicePdf, TheDateIsTheLocalDayOfTheStoredInstant) {
    const QByteArray zone = qgetenv("TZ");
    // An empty TZ and an unset one mean different things to the C library, and the saved bytes
    // alone do not tell them apart. The flag decides between putting the value back and removing
    // the variable.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Africa/Algiers");
    // The C library keeps the zone it read earlier; tzset makes it read the changed variable. The
    // same call is needed after the variable is restored.
    tzset();
    const InvoiceModel invoice =
        invoiceOf({.date = QDateTime(QDate(2025, 3, 3), QTime(23, 30), Qt::UTC)});
    // The build and the text extraction both happen while the Algiers zone is set. The checks wait
    // until the zone is restored, so a failure in them cannot leave it changed for other tests.
    const QString text = build(invoice).text();
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
    EXPECT_TRUE(text.contains(QStringLiteral("04/03/2025"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("03/03/2025"))) << text.toStdString();
}

TEST_F(InvoicePdf, ALongInvoiceRunsOverThreePagesWithTheHeaderOnTheFirstOnly) {
    QList<InvoiceLineModel> lines;
    // Each line is 2.5 x 300 = 750. The first has a discount of 10 and still totals 750, because
    // the stored total is printed and not recomputed. The temporary bytes behind constData live
    // until the call returns, and invoiceLine copies them into a QString.
    for (int i = 1; i <= 70; ++i)
        lines << invoiceLine(QStringLiteral("Article %1").arg(i).toUtf8().constData(), "2.5000",
                             "300", "750", i == 1 ? "10" : "0", UnitOfMesure::kg);
    // The Arabic interface prints French.
    Localization::instance().setLanguage(QStringLiteral("ar"));
    const PdfFile file =
        build(invoiceOf({.mode = PaymentMode::bank, .lines = lines}), "long_invoice");
    file.preview(QStringLiteral("invoice"));
    const QStringList pages = file.pages();
    ASSERT_EQ(file.pageCount(), 3);
    ASSERT_EQ(pages.size(), 3);
    // Built with the translation function that belongs to the PDF code, so the language has to be
    // set before this line for the expected text to be French as well.
    const QString generated =
        pdfTr(QStringLiteral("pdf.generated_on"), {{"date", pdfDate(QDate::currentDate())}});
    // The title and the company appear on the first page alone, while the page number, the
    // generation date and the column headings repeat on all three.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(pages[p].contains(QStringLiteral("FACTURE")), p == 0) << p;
        EXPECT_EQ(pages[p].contains(QStringLiteral("Atlas Négoce")), p == 0) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1/3").arg(p + 1))) << p;
        EXPECT_TRUE(pages[p].contains(generated)) << p;
        // A pattern is used because the gaps between the columns come out of the extraction with
        // varying widths.
        const QRegularExpression header(
            QStringLiteral("Description\\s+Qté\\s+P\\.U\\.\\s+Remise\\s+Total"));
        EXPECT_TRUE(header.match(pages[p]).hasMatch()) << p;
    }
    // The discount as a percentage, none when there is none.
    EXPECT_TRUE(file.hasLine(QStringLiteral("Article 1  2,5 kg  300,00 DA  10 %  750,00 DA")))
        << file.text().toStdString();
    EXPECT_TRUE(file.hasLine(QStringLiteral("Article 2  2,5 kg  300,00 DA  750,00 DA")));
    // 70 lines of 750 make 52 500. Payment is by bank, so no stamp duty is added, and the total
    // comes on the last page.
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Total TTC : 52 500,00 DA")));
    // 595.3 points is the width of an A4 page in portrait: 210 mm / 25.4 x 72.
    for (const QSizeF& size : file.pageSizes()) EXPECT_NEAR(size.width(), 595.3, 0.5);
}

// The English interface prints English; the French and the Arabic interfaces print French. The
// flat-rate notice is French in every language.
TEST_F(InvoicePdf, PrintsInTheInterfaceLanguageAndFrenchForArabic) {
    // IFU makes the notice appear, and the cash order that owes duty makes the stamp lines appear,
    // so one invoice shows all the texts to compare.
    companies.company = sampleCompany(TaxRegime::ifu);
    const qint64 dutiable = addOrder(false);
    const char* notice =
        "Contribuable soumis au régime de l'Impôt Forfaitaire Unique (IFU) – Non assujetti à la "
        "TVA";
    const QStringList french{"FACTURE",
                             "Réf. : FAC/12/2025",
                             "NIF : 000216001234567",
                             "Description  Qté  P.U.  Remise  Total",
                             "Ciment  10  1 000,00 DA  0  10 000,00 DA",
                             "Mode de paiement : Espèces",
                             "Terme de paiement : Différé",
                             "Total TTC : 10 000,00 DA",
                             "Droit de timbre : 100,00 DA",
                             "Net à payer : 10 100,00 DA",
                             "Page 1/1"};
    // The language changes the numbers as well as the words: 10 000,00 in French is 10,000.00 in
    // English, and the space before the colon goes.
    const QStringList english{"INVOICE",
                              "Ref.: FAC/12/2025",
                              "NIF: 000216001234567",
                              "Description  Qty  Unit price  Discount  Total",
                              "Ciment  10  1,000.00 DA  0  10,000.00 DA",
                              "Payment method: Cash",
                              "Payment term: Deferred",
                              "Total incl. tax: 10,000.00 DA",
                              "Stamp duty: 100.00 DA",
                              "Amount due: 10,100.00 DA",
                              "Page 1/1"};
    struct Case {
        const char* language;
        QStringList lines;
        const char* generatedOn;
        // Words of the other language, to catch a document that mixes the two.
        QStringList absent;
    };
    const Case cases[] = {
        {"fr", french, "Généré le", {"INVOICE", "Amount due"}},
        {"en", english, "Generated on", {"FACTURE", "Net à payer", "Réf."}},
        {"ar", french, "Généré le", {"INVOICE", "Amount due"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is shared by the whole program and read during the build, so it is set
        // before each one.
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        const PdfFile file = build(invoiceOf(
            {.orderID = dutiable, .lines = {invoiceLine("Ciment", "10", "1000", "10000")}}));
        for (const QString& line : c.lines)
            EXPECT_TRUE(file.hasLine(line)) << line.toStdString() << "\n"
                                            << file.text().toStdString();
        EXPECT_TRUE(file.text().contains(QStringLiteral("%1 %2").arg(
            QString::fromUtf8(c.generatedOn), pdfDate(QDate::currentDate()))));
        EXPECT_TRUE(file.containsText(QString::fromUtf8(notice)));
        for (const QString& part : c.absent)
            EXPECT_FALSE(file.text().contains(part)) << part.toStdString();
    }
}

TEST_F(InvoicePdf, SuggestedFileNamesNeverHoldAPath) {
    struct Case {
        InvoiceKind kind;
        QString ref;
        // This name changes its prefix with the kind, "facture" or "avoir"; the point of sale name
        // begins with "invoice" for both.
        const char* listName;
        const char* posName;
    };
    // Separators, reserved characters and the tab each become one "-", so the seven characters
    // after "y" give seven dashes. Dots inside the name stay. An empty reference falls back to the
    // invoice's id, 9.
    const Case cases[] = {
        {InvoiceKind::invoice, "FAC/12/2026", "facture_FAC-12-2026.pdf", "invoice_FAC-12-2026.pdf"},
        {InvoiceKind::creditNote, "AV/1/2026", "avoir_AV-1-2026.pdf", "invoice_AV-1-2026.pdf"},
        {InvoiceKind::invoice, "", "facture_9.pdf", "invoice_9.pdf"},
        {InvoiceKind::invoice, "..\\..\\x:y*?\"<>|\t", "facture_..-..-x-y-------.pdf",
         "invoice_..-..-x-y-------.pdf"},
    };
    for (const Case& c : cases) {
        const InvoiceModel invoice = invoiceOf({.kind = c.kind, .ref = c.ref});
        EXPECT_EQ(InvoicePdfBuilder::fileName(invoice), QString::fromUtf8(c.listName));
        EXPECT_EQ(InvoicePdfBuilder::pointOfSaleFileName(invoice), QString::fromUtf8(c.posName));
    }
    // Leading dots are replaced too: the two dots and the slash give three dashes. A name made of
    // dots alone thus cannot stand for a parent folder.
    EXPECT_EQ(pdfFileName(QStringLiteral("../secret.pdf")), QStringLiteral("---secret.pdf"));
    EXPECT_EQ(pdfFileName(QStringLiteral("..")), QStringLiteral("--"));
}

// A name reads as it is stored: the bidi marks, embeddings, overrides and isolates (and every
// other invisible format character) become "-", so a reference cannot turn "fdp.exe" into what
// looks like "exe.pdf"; a long name is cut to 120 characters with its extension kept, never in
// the middle of a character.
TEST_F(InvoicePdf, SuggestedFileNamesHoldNoFormatCharactersAndAreCut) {
    for (const char16_t c :
         {u'\u200E', u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066',
          u'\u2067', u'\u2068', u'\u2069', u'\u061C', u'\u200B', u'\uFEFF'}) {
        // The character is replaced and not removed, so the name keeps its length and shows that
        // something stood there.
        const QString name = QStringLiteral("facture_A") + QChar(c) + QStringLiteral("B.pdf");
        EXPECT_EQ(pdfFileName(name), QStringLiteral("facture_A-B.pdf")) << int(c);
    }
    // The override becomes a dash like the slashes, and the real extension is added after the
    // reference, so the name visibly ends in ".exe.pdf".
    const InvoiceModel reversed = invoiceOf(
        {.ref = QStringLiteral("INV/1/2026") + QChar(u'\u202E') + QStringLiteral("fdp.exe")});
    EXPECT_EQ(InvoicePdfBuilder::fileName(reversed),
              QStringLiteral("facture_INV-1-2026-fdp.exe.pdf"));

    // Arabic letters, the digits and the separators that a reference may hold stay.
    EXPECT_EQ(pdfFileName(QStringLiteral("فاتورة_1-2026.pdf")),
              QStringLiteral("فاتورة_1-2026.pdf"));

    const QString stem = QString(200, u'x');
    struct Length {
        QString name;
        QString expected;
    };
    const QString emoji = QStringLiteral("\U0001F600");  // two UTF-16 units
    // The limit of 120 includes the extension: ".pdf" takes 4 and leaves 116 for the rest. 116
    // letters fit exactly, 117 lose one, and a name without an extension may use all 120. With 115
    // letters and an emoji, a cut at 116 would fall between its two units, so the result stops at
    // 115 + 4 = 119.
    const Length lengths[] = {
        {QString(116, u'x') + QStringLiteral(".pdf"), QString(116, u'x') + QStringLiteral(".pdf")},
        {QString(117, u'x') + QStringLiteral(".pdf"), QString(116, u'x') + QStringLiteral(".pdf")},
        {stem + QStringLiteral(".pdf"), QString(116, u'x') + QStringLiteral(".pdf")},
        {stem, QString(120, u'x')},
        // A character of two units that the cut would split is left out whole.
        {QString(115, u'x') + emoji + QStringLiteral("y.pdf"),
         QString(115, u'x') + QStringLiteral(".pdf")},
    };
    for (const Length& l : lengths) {
        const QString name = pdfFileName(l.name);
        EXPECT_EQ(name, l.expected) << l.name.size();
        // An upper bound and not an equality, because leaving out a split character gives 119.
        EXPECT_LE(name.size(), 120);
    }
    // The cut applies to the finished name: "facture_INV-" takes 12 of the 116 characters, so 104
    // of the 300 nines remain before ".pdf".
    const QString longRef = QStringLiteral("INV/") + QString(300, u'9');
    const QString listed = InvoicePdfBuilder::fileName(invoiceOf({.ref = longRef}));
    EXPECT_EQ(listed.size(), 120);
    EXPECT_TRUE(listed.startsWith(QStringLiteral("facture_INV-999")));
    EXPECT_TRUE(listed.endsWith(QStringLiteral("9.pdf")));
}

}  // namespace
