/*
 * Checks the QR label sheets from catalogue to printed page. Catalogues are first turned into
 * label records, each with a name, a second line and a payload; records are then laid out on
 * pages, and the finished PDF is read back through PdfFile. The last test renders a page and runs
 * an external barcode reader on it, so it covers the printed image as well as the encoded matrix.
 * The layout and decoding tests feed the builder numbered records directly and don't depend on the
 * catalogue rules.
 */
#include "core/services/pdf/qr_label_pdf_builder.h"
#include "tests/core/services/pdf/pdf_probe.h"
#include "tests/support/model_values.h"

#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// An empty list becomes an absent optional, so a variant built without values has no option list
// at all, which differs from one holding an empty list.
ProductModel variant(qint64 id, const char* price, QList<ProductOptionValue> values = {}) {
    return ProductModel({.id = id,
                         .optionsValues = values.isEmpty()
                                              ? std::optional<QList<ProductOptionValue>>()
                                              : std::optional<QList<ProductOptionValue>>(values),
                         .sellPrice = d(price)});
}

// Goes through fromUtf8 so that accented literals would survive the conversion from const char*.
ProductOptionValue optionValue(const char* name, const char* value) {
    return ProductOptionValue(QString::fromUtf8(name), QString::fromUtf8(value));
}

// The second line of a label is the variant's option values joined with " / ", then a dash and the
// price. The values come from the variant: "Blue" and "S" are printed although the catalogue's
// option list knows just "Couleur" with "Red".
TEST(QrLabels, LabelsOfACatalogue) {
    const QList<ProductOptionPtr> options{std::make_shared<TextProductOption>(
        QStringLiteral("Couleur"), QStringList{QStringLiteral("Red")})};
    const QList<ProductModel> three{
        variant(41, "1500", {optionValue("Couleur", "Red"), optionValue("Taille", "S")}),
        variant(42, "1500", {optionValue("Couleur", "Red"), optionValue("Taille", "M")}),
        variant(43, "1500", {optionValue("Couleur", "Blue"), optionValue("Taille", "S")})};
    // Labels are compared as a whole list, so their order and number count as much as their texts.
    struct Case {
        const char* name;
        ProductCatalogModel catalog;
        QList<QrLabelData> labels;
    };
    // With withoutOptions set, three variants yield one label, for the first of them, showing the
    // price alone. A catalogue without a name falls back to its id, 1200.50 loses its trailing
    // zero, an empty option value leaves no separator behind, and a catalogue without variants
    // gives an empty list.
    const Case cases[] = {
        {"variants with options",
         ProductCatalogModel({.id = 7,
                              .name = QStringLiteral("T-shirt"),
                              .withoutOptions = false,
                              .options = options,
                              .products = three}),
         {{"T-shirt", "Red / S — 1 500", "kordavel:product:41"},
          {"T-shirt", "Red / M — 1 500", "kordavel:product:42"},
          {"T-shirt", "Blue / S — 1 500", "kordavel:product:43"}}},
        {"without options flag",
         ProductCatalogModel({.id = 7,
                              .name = QStringLiteral("T-shirt"),
                              .withoutOptions = true,
                              .options = options,
                              .products = three}),
         {{"T-shirt", "1 500", "kordavel:product:41"}}},
        {"no name, price with a half",
         ProductCatalogModel({.id = 12, .products = QList<ProductModel>{variant(5, "1200.50")}}),
         {{"Produit n° 12", "1 200,5", "kordavel:product:5"}}},
        {"variant without values",
         ProductCatalogModel(
             {.id = 8,
              .name = QStringLiteral("Sac"),
              .withoutOptions = false,
              .options = options,
              .products = QList<ProductModel>{variant(9, "300", {optionValue("Couleur", "")})}}),
         {{"Sac", "300", "kordavel:product:9"}}},
        {"no variants", ProductCatalogModel({.id = 8, .name = QStringLiteral("Vide")}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QrLabelPdfBuilder::labelsForCatalog(c.catalog), c.labels) << c.name;
    EXPECT_EQ(QString::fromLatin1(QrLabelPdfBuilder::kPayloadPrefix).size(), 17);
}

// Name, second line and payload all derive from the number, counted from 1, so a label found on a
// page can be traced to its position in the list.
QList<QrLabelData> numbered(int count) {
    QList<QrLabelData> labels;
    for (int i = 1; i <= count; ++i)
        labels.append({QStringLiteral("Produit %1").arg(i), QStringLiteral("%1").arg(i * 100),
                       QStringLiteral("kordavel:product:%1").arg(i)});
    return labels;
}

TEST(QrLabels, FifteenLabelsToASheet) {
    struct Case {
        int labels;
        QList<int> perPage;
    };
    // The counts sit on the edges of a 15-label sheet: a full page, one label over, and two full
    // pages plus one. No labels means a document of zero pages, which is not opened as a PdfFile.
    for (const Case& c : {Case{0, {}}, Case{15, {15}}, Case{16, {15, 1}}, Case{31, {15, 15, 1}}}) {
        const pdf::PdfDocument document = QrLabelPdfBuilder::build(numbered(c.labels));
        ASSERT_EQ(document.pageCount(), c.perPage.size()) << c.labels;
        if (c.labels == 0) continue;
        const PdfFile file(document);
        const QStringList pages = file.pages();
        ASSERT_EQ(pages.size(), c.perPage.size());
        // Running number of the first label on the page. For 31 labels the pages are searched for
        // 1 to 15, 16 to 30 and 31.
        int first = 1;
        for (int p = 0; p < c.perPage.size(); ++p) {
            // The newline or space after the number is part of the match; without it "Produit 1"
            // would also be found in "Produit 10".
            for (int i = first; i < first + c.perPage[p]; ++i)
                EXPECT_TRUE(pages[p].contains(QStringLiteral("Produit %1\n").arg(i)) ||
                            pages[p].contains(QStringLiteral("Produit %1 ").arg(i)))
                    << c.labels << " page " << p << " label " << i;
            first += c.perPage[p];
        }
        // 841.89 is the height of a portrait A4 page in points.
        for (const QSizeF& size : file.pageSizes()) EXPECT_NEAR(size.height(), 841.89, 0.5);
        // The lone label of a second page stands at the top left.
        if (c.labels == 16) {
            // The width splits an A4 page of 595.28 points into three columns: 32 goes to the two
            // side margins of 16 and another 16 to the gaps between columns, which leaves about
            // 182.43 for each label.
            const auto& item = document.pages()[1].items.front();
            EXPECT_NEAR(item.rect.left(), 16, 0.01);
            EXPECT_NEAR(item.rect.top(), 16, 0.01);
            EXPECT_NEAR(item.rect.width(), (595.2755905511810 - 32 - 16) / 3, 0.01);
        }
    }
}

TEST(QrLabels, ThePrintedCodesDecodeToTheirPayloads) {
    const QList<QrLabelData> labels = numbered(3);
    const PdfFile file(QrLabelPdfBuilder::build(labels));
    file.preview(QStringLiteral("qr_labels"));
    // The encoded matrix is the payload's: a version-2 code (25 modules) for these short payloads.
    for (const QrLabelData& label : labels) {
        // Each payload has 18 characters, one more than the 17 bytes a version-1 code can hold.
        // Modules (0, 0) and (6, 6) are opposite corners of the top left finder pattern, and (7,
        // 7) lies in the light separator around it.
        const pdf::QrMatrix matrix = pdf::encodeQr(label.payload);
        EXPECT_EQ(matrix.width, 25);
        EXPECT_TRUE(matrix.dark(0, 0) && matrix.dark(6, 6) && !matrix.dark(7, 7));
    }
    // The checks above need no outside program. From here on the test depends on zbarimg, and
    // GTEST_SKIP leaves the function where it is not found.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    // Owns the rendered image and deletes it at the end of the test, so zbarimg has to finish
    // before this goes out of scope.
    QTemporaryDir dir;
    const QString png = file.render(1, 300, dir.path());
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), png});
    // False on a failed start as well as after 30 seconds; the assertion stops the test before any
    // output is read.
    ASSERT_TRUE(zbar.waitForFinished(30000));
    QStringList decoded =
        QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Sorting makes the comparison independent of the order in which the reader reports the codes.
    // With single-digit ids, text order is also number order.
    decoded.sort();
    EXPECT_EQ(decoded, (QStringList{"QR-Code:kordavel:product:1", "QR-Code:kordavel:product:2",
                                    "QR-Code:kordavel:product:3"}));
    EXPECT_EQ(QrLabelPdfBuilder::fileNameForVariant(42), QStringLiteral("product_42_qr.pdf"));
}

}  // namespace
