/*
 * Turns the variants of a catalog product into QR labels and sets them out in a grid on printable
 * sheets. labelsForCatalog produces plain QrLabelData, with payloads from dataForProduct, and
 * build then places those labels row by row, drawing each through buildLabel. The two steps share
 * no state, so labels from several catalogs can be joined into one list before build is called.
 */
#include "core/services/pdf/qr_label_pdf_builder.h"

#include "core/services/pdf/pdf_common.h"

namespace kordavel {

using namespace pdf;

// A product with id 42 gives "kordavel:product:42"; one without an id counts as 0.
QString QrLabelPdfBuilder::dataForProduct(const ProductModel& product) {
    return QString::fromLatin1(kPayloadPrefix) + QString::number(product.id().value_or(0));
}

QString QrLabelPdfBuilder::fileNameForVariant(qint64 variantId) {
    return pdfFileName(QStringLiteral("product_%1_qr.pdf").arg(variantId));
}

QList<QrLabelData> QrLabelPdfBuilder::labelsForCatalog(const ProductCatalogModel& catalog) {
    const QList<ProductModel> variants = catalog.products().value_or(QList<ProductModel>());
    if (variants.isEmpty()) return {};
    const QString name = catalog.name().value_or(
        pdfTr(QStringLiteral("stock.product_n"),
              {{"id", catalog.id() ? QString::number(*catalog.id()) : QString()}}));
    // Variants get their own labels only when the catalog has options and is not marked as being
    // without them. Otherwise the first variant stands for the whole product and a single label is
    // made.
    const bool perVariant =
        !catalog.withoutOptions() && catalog.options() && !catalog.options()->isEmpty();
    if (!perVariant) {
        const ProductModel& first = variants.front();
        return {{name, pdfDecimal(first.sellPrice()), dataForProduct(first)}};
    }
    QList<QrLabelData> labels;
    for (const ProductModel& variant : variants) {
        QStringList values;
        for (const ProductOptionValue& value :
             variant.optionsValues().value_or(QList<ProductOptionValue>()))
            values << value.value();
        const QString joined = values.join(QStringLiteral(" / "));
        const QString price = pdfDecimal(variant.sellPrice());
        // Option values "Red" and "L" give "Red / L — " followed by the price; a variant without
        // values shows the price alone.
        labels.append({name, joined.isEmpty() ? price : joined + QStringLiteral(" — ") + price,
                       dataForProduct(variant)});
    }
    return labels;
}

BlockPtr QrLabelPdfBuilder::buildLabel(const QrLabelData& label) {
    return box(column({qrCode(label.payload, 70), spacer(4),
                       text(label.name, {8, true}, HAlign::center, 2),
                       text(label.priceLine, {7}, HAlign::center)}),
               6, 0.5);
}

PdfDocument QrLabelPdfBuilder::build(const QList<QrLabelData>& labels) {
    const PageFormat format = PageFormat::qrSheet();
    const QRectF area = format.contentRect();
    constexpr qreal kSpacing = 8;
    // 15 / 3 gives 5 rows. The division must come out even: with 16 labels it would still give 5,
    // and the last label would land in a sixth row that the height below does not allow for.
    constexpr int rows = kLabelsPerPage / kColumns;
    // Three columns have two gaps between them, so 16 is taken off the width before it is shared.
    const qreal cellWidth = (area.width() - kSpacing * (kColumns - 1)) / kColumns;
    const qreal cellHeight =
        std::min(cellWidth * 0.85, (area.height() - kSpacing * (rows - 1)) / rows);

    PdfDocument document;
    document.setTitle(QStringLiteral("QR"));
    // With 17 labels, the first page takes labels 0 to 14 and the second takes 15 and 16.
    for (qsizetype start = 0; start < labels.size(); start += kLabelsPerPage) {
        PdfDocument::Page page;
        page.size = format.size;
        const qsizetype end = std::min<qsizetype>(labels.size(), start + kLabelsPerPage);
        for (qsizetype i = start; i < end; ++i) {
            // Position within the page, filled left to right and then down: index 4 falls in
            // column 1 of row 1, both counted from 0.
            const int index = int(i - start);
            const QRectF cell(area.left() + (index % kColumns) * (cellWidth + kSpacing),
                              area.top() + (index / kColumns) * (cellHeight + kSpacing), cellWidth,
                              cellHeight);
            const BlockPtr block = buildLabel(labels[i]);
            // The box takes only the height its column needs, at the top of its cell.
            page.items.push_back(
                {block,
                 QRectF(cell.topLeft(),
                        QSizeF(cell.width(), std::min(cell.height(), block->height(cellWidth))))});
        }
        document.addPage(std::move(page));
    }
    return document;
}

}  // namespace kordavel
