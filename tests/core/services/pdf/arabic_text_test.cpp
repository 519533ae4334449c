/*
 * Builds invoices, receipts, orders and QR labels from Arabic data and inspects the resulting PDF
 * files for their fonts and their extracted text. The fixture supplies an Arabic company and one
 * helper per sales document, and the tests run these helpers under a chosen interface language and
 * layout direction. Both settings are application-wide and must be made before a document is
 * built. Extracted text is compared by its Arabic letters alone, so spacing and glyph forms do not
 * matter, while letter order does.
 */
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/pdf/invoice_pdf_builder.h"
#include "core/services/pdf/qr_label_pdf_builder.h"
#include "core/services/pdf/sales_document_pdf.h"
#include "core/services/pdf/ticket_pdf_builder.h"
#include "tests/core/services/pdf/sales_pdf_fixture.h"

#include <QGuiApplication>

#include <functional>

using namespace kordavel;
using namespace kordavel::test;

namespace arabic_text_tests {

// The same constants feed the documents and serve as the expected words, so a change here keeps
// both sides in step.
const QString kCompany = QStringLiteral("مؤسسة الأطلس للتجارة");
const QString kStreet = QStringLiteral("شارع ديدوش مراد");
const QString kCustomer = QStringLiteral("محمد بن علي");
const QString kProduct = QStringLiteral("زيت الزيتون");

CompanyModel arabicCompany() {
    return CompanyModel(CompanyModel::Fields{
        .companyName = kCompany,
        .address = AddressModel(
            AddressModel::Fields{.address1 = kStreet, .city = QStringLiteral("الجزائر")}),
        .taxRegime = TaxRegime::real,
    });
}

// What the bidi algorithm and the shaping do not change: the letters in their order, once the
// presentation forms that a text extractor may give are folded back (NFKC).
QString letters(const QString& text) {
    // Normalising comes first, so that presentation forms are back to base letters before the
    // filter looks at them. The filter then drops spaces, digits, Latin text and vowel marks: the
    // three words of the customer's name become one unbroken run of letters.
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC))
        if (c.script() == QChar::Script_Arabic && c.isLetter()) out += c;
    return out;
}

// True when the Arabic words come out of the page as they were stored, in reading order.
bool printedInReadingOrder(const QString& pageText, const QString& words) {
    // Since both sides are reduced to letters, a name still matches when it wraps onto another
    // line. The words must hold at least one Arabic letter, because an empty run is contained in
    // any text.
    const QString wanted = letters(words);
    return letters(pageText).contains(wanted);
}

class ArabicText : public SalesPdfFixture {
  protected:
    void SetUp() override {
        SalesPdfFixture::SetUp();
        // Replaces the company after the base set-up. The builders are given companies, so this
        // has to happen before a document is built.
        companies.company = arabicCompany();
    }
    void TearDown() override {
        // The direction belongs to the application and not to the fixture; left as it is,
        // right-to-left would carry over into later tests of the same process.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        SalesPdfFixture::TearDown();
    }
    // One line of 2 at 600, total 1200, paid by cheque. The customer is given as partner data on
    // the invoice itself.
    pdf::PdfDocument invoice() {
        PartnerData partner;
        partner.companyName = kCustomer;
        InvoicePdfBuilder builder(companies, service);
        return await(builder.build(InvoiceModel(
            {.id = 3,
             .invoiceRef = QStringLiteral("INV/3/2026"),
             .partnerData = std::make_shared<const PartnerData>(partner),
             .invoiceDate = QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC),
             .currencySymbol = QStringLiteral("DA"),
             .paymentMode = PaymentMode::check,
             .invoiceLines = QList<InvoiceLineModel>{InvoiceLineModel({.description = kProduct,
                                                                       .quantity = d("2"),
                                                                       .unitPrice = d("600"),
                                                                       .totalAmount = d("1200")})},
             .kind = InvoiceKind::invoice})));
    }
    // A receipt names no customer, which is why its expected words below leave the customer out.
    // It refers to an order that addOrder stores first and whose id it returns.
    pdf::PdfDocument receipt() {
        TicketPdfBuilder builder(companies, service);
        return await(builder.build(TicketModel(
            {.id = 4,
             .ticketRef = QStringLiteral("TCK/4/2026"),
             .orderId = addOrder(true),
             .currencySymbol = QStringLiteral("DA"),
             .paymentMode = PaymentMode::cash,
             .ticketLines = QList<TicketLineModel>{TicketLineModel({.description = kProduct,
                                                                    .quantity = d("1"),
                                                                    .unitPrice = d("600"),
                                                                    .totalAmount = d("600")})}})));
    }
    // Takes a different route from the two above: documentOf turns the order and its partner into
    // a description of the document, and SalesDocumentPdf lays that out. The street comes from the
    // partner's default address as well as from the company.
    pdf::PdfDocument order() {
        SalesDocumentPdf layout(companies);
        const OrderModel model(
            {.id = 17,
             .orderRef = QStringLiteral("CMD/17/2026"),
             .orderDate = QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC),
             .currencySymbol = QStringLiteral("DA"),
             .discount = d("0"),
             .totalAmount = d("1200"),
             .totalHT = d("1200"),
             .totalTax = d("0"),
             .paymentMode = PaymentMode::check,
             .orderType = OrderType::sell,
             .orderLines = QList<OrderLineModel>{OrderLineModel({.description = kProduct,
                                                                 .quantity = d("2"),
                                                                 .unitPrice = d("600"),
                                                                 .totalAmount = d("1200"),
                                                                 .totalHT = d("1200")})}});
        const PartnerModel partner(
            {.companyName = kCustomer,
             .defaultAddress = AddressModel(AddressModel::Fields{.address1 = kStreet})});
        return await(layout.build(OrderPdfBuilder::documentOf({model, partner, std::nullopt})));
    }
};

// Names, addresses and descriptions in Arabic print in the bundled Cairo face, embedded in the
// file, whatever fonts the machine has (this one has DejaVu Sans, which has Arabic letters too),
// and read back in their order; the labels stay in Liberation Sans.
TEST_F(ArabicText, DataInArabicPrintsInTheEmbeddedCairoFace) {
    struct Case {
        const char* name;
        // A callable and not a finished document, because each case is built again under each
        // language, after the language and the direction have been set.
        std::function<pdf::PdfDocument()> build;
        QStringList words;
    };
    const Case cases[] = {
        {"invoice", [this] { return invoice(); }, {kCompany, kStreet, kCustomer, kProduct}},
        {"receipt", [this] { return receipt(); }, {kCompany, kStreet, kProduct}},
        {"order", [this] { return order(); }, {kCompany, kStreet, kCustomer, kProduct}},
        {"QR labels",
         [] {
             return QrLabelPdfBuilder::build(
                 {{kProduct, QStringLiteral("1500"), QStringLiteral("kordavel:product:7")}});
         },
         {kProduct}},
    };
    // Two languages by four documents gives eight files.
    for (const char* language : {"fr", "ar"}) {
        Localization::instance().setLanguage(QString::fromLatin1(language));
        // The Arabic interface lays its screens out right to left, as the application root sets.
        QGuiApplication::setLayoutDirection(
            QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            // Spaces are replaced in the name given to the file, so "QR labels" becomes
            // "QR_labels".
            const PdfFile file(c.build(), QString::fromLatin1(c.name).replace(u' ', u'_'));
            // The conversion to std::string makes this compare the characters; two const char*
            // would compare addresses.
            if (c.name == std::string("invoice")) file.preview(QStringLiteral("arabic_invoice"));
            QStringList families;
            for (const PdfFile::UsedFont& font : file.usedFonts()) {
                EXPECT_TRUE(font.embedded) << font.name.toStdString();
                // Keeps the family and drops the style: a name such as "LiberationSans-Bold"
                // counts as "LiberationSans".
                families << font.name.section(u'-', 0, 0);
            }
            // Without duplicates and in sorted order, the list no longer depends on where each
            // font is first met. The exact comparison then fails both when a third family slips in
            // and when one of the two is missing.
            families.removeDuplicates();
            families.sort();
            EXPECT_EQ(families.join(u' '), QStringLiteral("Cairo LiberationSans"))
                << file.fonts().toStdString();
            const QString text = file.text();
            // The order of the letters must hold in both layout directions, so the same words are
            // expected under French and Arabic.
            for (const QString& words : c.words)
                EXPECT_TRUE(printedInReadingOrder(text, words)) << words.toStdString() << "\n"
                                                                << text.toStdString();
        }
    }
}

// A French document printed from the Arabic interface reads left to right: a sentence keeps its
// final point at its end, a label its colon before its value.
TEST_F(ArabicText, FrenchTextsOfTheArabicInterfaceReadLeftToRight) {
    // Both settings are needed to reproduce the Arabic interface: the language picks the texts,
    // the direction is what could move their punctuation.
    Localization::instance().setLanguage(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const PdfFile file(order());
    // The three lines cover a final point, a colon before a Latin reference, and a colon before an
    // amount with its currency. Punctuation has no direction of its own, so under a right-to-left
    // base it would move to the other end.
    for (const char* line :
         {"Ce bon de commande n'est pas une facture.", "Réf. : CMD/17/2026", "Total : 1 200,00 DA"})
        EXPECT_TRUE(file.hasLine(QString::fromUtf8(line))) << line << "\n"
                                                           << file.text().toStdString();
}

}  // namespace arabic_text_tests
