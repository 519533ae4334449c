#pragma once

#include "core/models/business/tax_model.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace kordavel {

// Translated labels of the enumerations, looked up when asked for so that a change of language
// shows at the next rebuild (the unit's, `label(UnitOfMesure)`, is the model's own).
QString label(DeliveryStatus value);
QString label(DeliveryMethod value);
QString label(InvoiceStatus value);
QString label(OrderStatus value);
QString label(TicketStatus value);
QString label(PaymentState value);
QString label(PaymentMode value);
QString label(PartnerType value);
QString label(ProductType value);
QString label(IfuActivity value);
// A tax as a user reads it: its translated name and its rate ("TVA 19 %" for "TVA_19"), the
// stored code for a tax of no known family.
QString label(const TaxModel& tax);
// The same with the family's abbreviation, for a chip: "TVA 19 %", "ر.ق.م 19 %".
QString shortLabel(const TaxModel& tax);

// Enumerations of other subsystems, labelled by their value names.
QString stockAdjustmentReasonLabel(QStringView reasonName);
QString capitalMovementKindLabel(QStringView kindName);
// "enum.order_progress.buy.<name>" for a purchase, ".sell." for a sale or no order type.
QString orderProgressLabel(QStringView progressName, std::optional<OrderType> orderType);

QString businessProfileTitle(BusinessProfile profile);
QString businessProfileDescription(BusinessProfile profile);
QStringList businessProfileHighlights(BusinessProfile profile);

// The formatted quantity, followed by a space and the unit's label unless the unit is absent or
// `unit`.
QString quantityLabel(const Decimal& quantity, std::optional<UnitOfMesure> unit);

}  // namespace kordavel
