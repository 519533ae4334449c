#pragma once

#include "apps/core/cash/till/till_sale_state.h"
#include "apps/core/delivery/presentation/platform/ship_with_delivery_dialog.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

struct ScreenServices;

// The steps of the till's sale that ask the person something: each goes on only while the view
// that asked and the sale it works on are still there.

// The variant of a catalogue with several (none when the choice is dismissed).
QCoro::Task<std::optional<ProductModel>> chooseTillVariant(QWidget* context, TillProduct product,
                                                           QString symbol);
// The tile's product into the cart: its variant, then its quantity for a measured product.
QCoro::Task<void> tillAddProduct(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                 TillProduct product);
// A new quantity for the line of that variant.
QCoro::Task<void> tillEditQuantity(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                   std::optional<qint64> variantId);
// The customer of an invoice or delivery sale.
QCoro::Task<void> tillPickCustomer(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                   ScreenServices& services);
// The sale to deliver: the customer first, then the order, its invoice and its pending
// delivery, then the booking on the delivery platform. No cash enters the drawer now.
QCoro::Task<void> tillConfirmDelivery(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                      ScreenServices& services);
// The booking dialog of a stored delivery sale; none when closed without a booking.
QCoro::Task<std::optional<BookedShipment>> tillBook(QPointer<QWidget> view,
                                                    ScreenServices& services,
                                                    DeliveryIntegration integration,
                                                    PartnerModel customer, DeliveredSale sale);
// The drivers' cash brought back, each payment recorded in the drawer on its own.
QCoro::Task<void> tillDriversCash(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                  ScreenServices& services);

// The platform's place of an address with both coordinates, else none.
std::optional<DeliveryPlace> tillPlaceOf(const std::optional<AddressModel>& address);
// The first and second lines, the city and the state of the address, joined by ", ".
QString tillDestinationOf(const std::optional<AddressModel>& address);

}  // namespace kordavel
