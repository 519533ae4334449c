#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enum_support.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kordavel {

// Why an available quantity was corrected; stored by name, an unknown stored text reads as
// `other`. Labels are "enum.stock_adjustment_reason.<name>" (stockAdjustmentReasonLabel).
KORDAVEL_ENUM(StockAdjustmentReason, countError, loss, damaged, theft, found, other)

// One entry of the stock correction journal, as listed.
class StockAdjustmentModel {
  public:
    struct Fields {
        qint64 productId = 0;
        QDateTime date{};
        Decimal quantityBefore{};
        Decimal quantityAfter{};
        StockAdjustmentReason reason = StockAdjustmentReason::other;
        std::optional<QString> note{};
        std::optional<QString> userId{};
        std::optional<QString> productName{};
        std::optional<QString> variantLabel{};
    };

    explicit StockAdjustmentModel(Fields fields) : _f(std::move(fields)) {}

    qint64 productId() const { return _f.productId; }
    const QDateTime& date() const { return _f.date; }
    const Decimal& quantityBefore() const { return _f.quantityBefore; }
    const Decimal& quantityAfter() const { return _f.quantityAfter; }
    StockAdjustmentReason reason() const { return _f.reason; }
    const std::optional<QString>& note() const { return _f.note; }
    const std::optional<QString>& userId() const { return _f.userId; }
    const std::optional<QString>& productName() const { return _f.productName; }
    const std::optional<QString>& variantLabel() const { return _f.variantLabel; }
    Decimal delta() const { return _f.quantityAfter - _f.quantityBefore; }

  private:
    Fields _f;
};

}  // namespace kordavel
