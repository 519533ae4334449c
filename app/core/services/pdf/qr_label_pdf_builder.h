#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/models/business/product_model.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QList>
#include <QString>

namespace kordavel {

// One label: the product's name, its price line and the QR payload.
struct QrLabelData {
    QString name;
    QString priceLine;
    QString payload;
    bool operator==(const QrLabelData&) const = default;
};

// Sheets of product QR labels, fifteen to an A4 page.
class QrLabelPdfBuilder {
  public:
    static constexpr int kLabelsPerPage = 15;
    static constexpr int kColumns = 3;
    static constexpr const char* kPayloadPrefix = "kordavel:product:";

    static QString dataForProduct(const ProductModel& product);
    static QList<QrLabelData> labelsForCatalog(const ProductCatalogModel& catalog);
    // No label gives a document without pages.
    static pdf::PdfDocument build(const QList<QrLabelData>& labels);
    static pdf::BlockPtr buildLabel(const QrLabelData& label);

    // The product list's name, and the product editor's for one variant.
    static QString fileName() { return QStringLiteral("product_qr_codes.pdf"); }
    static QString fileNameForVariant(qint64 variantId);
};

}  // namespace kordavel
