#pragma once

#include "core/models/enums/enum_support.h"

#include <QString>

#include <optional>

namespace kordavel {

// The kinds of hits, in the order the merged result shows them.
KORDAVEL_ENUM(SearchHitKind, customer, supplier, product, quote, sale, purchase, invoice)

// One hit of the global search. `id` is the partner, quote, order or invoice id, or for a
// product its lowest variant id (the catalogue id when it has none).
class SearchHit {
  public:
    struct Fields {
        SearchHitKind kind = SearchHitKind::customer;
        qint64 id = 0;
        QString title{};
        std::optional<QString> subtitle{};
        std::optional<qint64> catalogId{};
        std::optional<QString> phone{};
        std::optional<QString> email{};
        std::optional<qint64> orderId{};
    };

    explicit SearchHit(Fields fields) : _f(std::move(fields)) {}

    SearchHitKind kind() const { return _f.kind; }
    qint64 id() const { return _f.id; }
    const QString& title() const { return _f.title; }
    const std::optional<QString>& subtitle() const { return _f.subtitle; }
    const std::optional<qint64>& catalogId() const { return _f.catalogId; }
    const std::optional<QString>& phone() const { return _f.phone; }
    const std::optional<QString>& email() const { return _f.email; }
    const std::optional<qint64>& orderId() const { return _f.orderId; }

  private:
    Fields _f;
};

// The variant a scanned or typed code names, with its catalogue.
class ScannedProduct {
  public:
    ScannedProduct(qint64 productId, qint64 catalogId, QString catalogName)
        : _productId(productId), _catalogId(catalogId), _catalogName(std::move(catalogName)) {}

    qint64 productId() const { return _productId; }
    qint64 catalogId() const { return _catalogId; }
    const QString& catalogName() const { return _catalogName; }

  private:
    qint64 _productId;
    qint64 _catalogId;
    QString _catalogName;
};

}  // namespace kordavel
