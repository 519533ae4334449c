#pragma once

#include "core/models/search/search_hit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// The search box of the shell: one text looked up in partners, catalogues, quotes, orders and
// invoices, and the product behind a scanned label or a typed SKU. Reads only.
class GlobalSearchService {
  public:
    virtual ~GlobalSearchService() = default;

    // Hits grouped by kind in the kinds' order, a few of each (5; partners and orders share 10
    // rows between their two kinds); the text, trimmed, matches literally and in any case of
    // ASCII letters. Fewer than 2 characters give nothing without a query.
    virtual QCoro::Task<QList<SearchHit>> search(QString text) = 0;
    // "kordavel:product:<variant id>" or a variant's exact SKU, in a catalogue not archived.
    virtual QCoro::Task<std::optional<ScannedProduct>> productForCode(QString code) = 0;
};

}  // namespace kordavel
