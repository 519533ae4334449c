/*
 * Carries out the till's longer steps as coroutines: adding a product, changing a quantity,
 * picking a customer, selling for delivery and taking in the drivers' cash. The sale itself lives
 * in a TillSaleHolder, which these functions read and change. Each step may wait on a dialog or a
 * service while the page goes away, so view and holder come as guarded pointers and are tested
 * again before later use. A delivery sale is stored first and booked with the carrier afterwards,
 * so a booking that fails or is given up leaves a stored sale.
 */
#include "apps/core/cash/till/till_checkout.h"

#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/delivery/presentation/cash/cash_to_receive_dialog.h"
#include "apps/core/partners/customer/customer_picker.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/quantity/quantity_entry_dialog.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/models/business/delivery_model.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/cash/cash_exception.h"
#include "core/models/cash/money.h"
#include "core/models/company/company_model.h"
#include "core/models/partner/address_model.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_ticket_link.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/delivery/parcel_weight.h"
#include "core/services/management/resources/resources_service.h"
#include "core/services/management/till/till_sale.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

// A variant without a label of its own goes by the product's name, so its button is not left with
// just a price.
QString tillVariantLabel(const TillProduct& product, const ProductModel& variant) {
    const QString label = variant.variantLabel();
    if (!label.isEmpty()) return label;
    return product.name();
}

}  // namespace

// A place needs both coordinates. An address known only by its text gives none, and tillBook()
// uses that same lack to decide whether to store the point found while booking.
std::optional<DeliveryPlace> tillPlaceOf(const std::optional<AddressModel>& address) {
    if (!address || !address->latitude() || !address->longitude()) return std::nullopt;
    return DeliveryPlace(address->toFormattedString(), *address->latitude(), *address->longitude());
}

// Blank parts are dropped before joining, so no stray commas appear: "12 Main St ", a blank second
// line, "Springfield" and no state give "12 Main St, Springfield".
QString tillDestinationOf(const std::optional<AddressModel>& address) {
    if (!address) return {};
    QStringList parts;
    for (const std::optional<QString>& part :
         {address->address1(), address->address2(), address->city(), address->state()})
        if (part && !part->trimmed().isEmpty()) parts << part->trimmed();
    return parts.join(QStringLiteral(", "));
}

// Shows one button per variant and gives back the one pressed, or nothing when the dialog is
// cancelled.
QCoro::Task<std::optional<ProductModel>> chooseTillVariant(QWidget* context, TillProduct product,
                                                           QString symbol) {
    auto* dialog = new AppDialog(context, plainText(product.name()));
    dialog->setObjectName(QStringLiteral("tillVariantDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(360);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // The buttons write the choice here and the coroutine reads it after closing, when the dialog
    // may already be deleted; the shared pointer keeps the value alive for both.
    auto chosen = std::make_shared<std::optional<ProductModel>>();
    for (const ProductModel& variant : product.variants()) {
        // A price that cannot be turned into minor units shows as "-", and the variant can still
        // be chosen.
        const std::optional<qint64> minor = tillMinor(variant.sellPrice());
        const QString price = minor ? Money::format(*minor, false, symbol) : QStringLiteral("-");
        auto* option =
            new QPushButton(tillVariantLabel(product, variant) + QStringLiteral("  ·  ") + price);
        option->setObjectName(QStringLiteral("tillVariant_") +
                              QString::number(variant.id().value_or(0)));
        option->setAccessibleName(option->text());
        option->setProperty("variant", "outlined");
        option->setMinimumHeight(44);
        QPointer<AppDialog> guard = dialog;
        QObject::connect(option, &QPushButton::clicked, option, [chosen, variant, guard] {
            *chosen = variant;
            // The choice is stored before this call because closing the dialog is what lets the
            // waiting coroutine go on.
            if (guard) guard->finish(QDialog::Accepted);
        });
        column->addWidget(option);
    }
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("tillVariantCancel"),
                       .label = trText(QStringLiteral("cash.common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                       .isCancel = true});
    dialog->open();
    const int result = co_await closed(dialog);
    // Nothing below touches the dialog, which deletes itself on closing.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *chosen;
}

// Settles the variant, then the quantity, and only then adds to the cart, so giving up either
// dialog leaves the cart as it was.
QCoro::Task<void> tillAddProduct(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                 TillProduct product) {
    if (!view || !holder || product.variants().isEmpty()) co_return;
    const QString symbol = holder->currency();
    std::optional<ProductModel> variant;
    // A single variant leaves nothing to choose, so it is taken without a dialog.
    if (product.variants().size() == 1) {
        variant = product.variants().first();
    } else {
        variant = co_await chooseTillVariant(view, product, symbol);
        if (!variant) co_return;
    }
    // Goods sold by the piece are added one at a time without a question; any other unit of
    // measure asks for the amount.
    Decimal quantity(1);
    const UnitOfMesure unit = product.catalogue().unitOfMesure().value_or(UnitOfMesure::unit);
    if (unit != UnitOfMesure::unit) {
        // Tested again because the page may have closed while the variant dialog was open.
        if (!view) co_return;
        // This line of quantity 1 never reaches the cart. It only supplies the description, so the
        // dialog names the product as a ticket line does.
        const QString title = TicketCartLine(*variant, Decimal(1)).description();
        const std::optional<Decimal> entered = co_await QuantityEntryDialog::show(
            view, unit, title, variant->sellPrice(), std::nullopt, symbol);
        if (!entered) co_return;
        quantity = *entered;
    }
    if (holder) holder->add(product, *variant, quantity);
}

// The line is known by its variant's id rather than its position, because positions can shift
// while the quantity dialog is open.
QCoro::Task<void> tillEditQuantity(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                   std::optional<qint64> variantId) {
    if (!view || !holder) co_return;
    const int index = holder->indexOfVariant(variantId);
    if (index < 0) co_return;
    // A copy, not a reference: the cart may change during the wait below, and a reference into it
    // could then dangle.
    const TillCartLine line = holder->state().cart.at(index);
    const QString symbol = holder->currency();
    const std::optional<Decimal> entered =
        co_await QuantityEntryDialog::show(view, line.unit(), line.cartLine().description(),
                                           line.variant.sellPrice(), line.quantity, symbol);
    if (!entered || !holder) co_return;
    // The line may have moved while the dialog was open.
    holder->setQuantity(holder->indexOfVariant(variantId), *entered);
}

QCoro::Task<void> tillPickCustomer(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                   ScreenServices& services) {
    // While a sale is being stored its customer must not change under it, so a busy holder refuses
    // the picker.
    if (!view || !holder || holder->state().busy) co_return;
    CustomerPicker::Options options;
    options.help = translate(QStringLiteral("cash.pos.customer_help"));
    const std::optional<PartnerModel> picked = co_await CustomerPicker::show(
        view, services, [] { return translate(QStringLiteral("cash.pos.customer_title")); },
        options);
    // Cancelling gives no partner and keeps the customer already set.
    if (picked && view && holder) holder->setCustomer(*picked);
}

// Sells the cart for delivery in four steps: make sure there is a customer, store the sale, book
// the shipment, then attach the booking to the delivery. Giving up before the store step keeps the
// cart; after it the sale stands whatever the booking does, and the cart is emptied.
QCoro::Task<void> tillConfirmDelivery(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                      ScreenServices& services) {
    if (!holder) co_return;
    if (holder->state().busy || holder->state().cart.isEmpty() || !holder->state().delivery)
        co_return;
    if (!holder->state().customer) {
        co_await tillPickCustomer(view, holder, services);
        // Closing the picker without a choice ends the attempt, with nothing stored and the holder
        // never marked busy.
        if (!holder || !holder->state().customer) co_return;
    }
    // Asked again because another confirmation may have started while the picker was open. No wait
    // separates this test from setting the flag, so two confirmations cannot both get past it.
    if (holder->state().busy) co_return;
    holder->setBusy(true);
    const PartnerModel customer = *holder->state().customer;
    const DeliveryIntegration integration = *holder->state().delivery;
    const bool stampDuty = holder->state().applyStamp;
    const QString symbol = holder->currency();
    // The lines are copied before the first service call, so what is stored is the cart as it was
    // when confirmed.
    QList<TicketCartLine> lines;
    for (const TillCartLine& line : holder->state().cart) lines.append(line.cartLine());

    TicketCheckout& checkout = services.tillSale.checkout();
    // runCash reports only success or failure, so the stored sale comes out through this variable.
    // It is set whenever the call below returns true.
    std::optional<DeliveredSale> sale;
    // Capturing by reference holds here because the call is awaited in this same function, whose
    // locals stay alive until it is done.
    const std::function<QCoro::Task<void>()> store = [&]() -> QCoro::Task<void> {
        DeliveredSale stored = co_await checkout.checkoutForDelivery(
            lines, customer.defaultAddressID(), customer.id().value_or(0), stampDuty);
        sale = std::move(stored);
    };
    const bool stored = co_await runCash(store);
    if (!holder) co_return;
    // A refused sale gives the till back with its cart untouched, so the cashier can correct it
    // and try again.
    if (!stored) {
        holder->setBusy(false);
        co_return;
    }
    // Set before the booking starts, so the invoice is at hand even if the booking fails.
    holder->setLastInvoice(sale->invoice);

    // The sale is stored whatever happens to its booking: a failure to prepare it is shown and
    // the sale ends as one still to book.
    std::optional<BookedShipment> shipment;
    // The booking needs a page to show its dialog on. Without one it is skipped and the sale is
    // reported as not booked.
    if (view) {
        std::exception_ptr failure;
        try {
            shipment = co_await tillBook(view, services, integration, customer, *sale);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            UIHelper::showErrorSnackBar(
                errorText(failure, QStringLiteral("Cash"), kCashFailureKey));
    }
    if (!holder) co_return;
    // Attaching takes both a booking and a delivery record; lacking either, there is nothing to
    // link.
    if (shipment && sale->deliveryId) {
        CashOnDelivery& cod = services.cashOnDelivery;
        const qint64 deliveryId = *sale->deliveryId;
        const BookedShipment booked = *shipment;
        const std::function<QCoro::Task<void>()> attach = [&cod, deliveryId,
                                                           booked]() -> QCoro::Task<void> {
            co_await cod.attachShipment(deliveryId, booked.price, booked.reference);
        };
        co_await runCash(attach);
        if (!holder) co_return;
    }
    const QString reference = sale->invoice.invoiceRef();
    if (shipment) {
        // A shipment without cash on delivery counts as zero, so the message shows a zero amount
        // rather than a gap.
        const std::optional<qint64> collect =
            tillMinor(shipment->cashOnDelivery.value_or(Decimal()));
        UIHelper::showSuccessSnackBar(translate(
            QStringLiteral("cash.pos.delivery_booked"),
            {{QStringLiteral("ref"), reference},
             {QStringLiteral("shipment"), shipment->reference},
             {QStringLiteral("amount"), Money::format(collect.value_or(0), false, symbol)}}));
    } else {
        UIHelper::showWarningSnackBar(translate(QStringLiteral("cash.pos.delivery_not_booked"),
                                                {{QStringLiteral("ref"), reference}}));
    }
    holder->setBusy(false);
    holder->clear();
}

// Gathers the addresses, contacts and weight for the carrier's dialog, waits for it and returns
// the booking, or nothing if none was made. The sale must already be stored, since its delivery
// record is looked up by id.
QCoro::Task<std::optional<BookedShipment>> tillBook(QPointer<QWidget> view,
                                                    ScreenServices& services,
                                                    DeliveryIntegration integration,
                                                    PartnerModel customer, DeliveredSale sale) {
    const std::optional<CompanyModel> company = co_await services.companies.getCompany();
    const std::optional<AddressModel> destination =
        co_await services.resources.getAddress(customer.defaultAddressID());
    std::optional<qint64> companyAddressId;
    // The company's default address comes first; if none is set, the id of the address held with
    // the company record is used.
    if (company) {
        companyAddressId = company->defaultAddressID();
        if (!companyAddressId && company->address()) companyAddressId = company->address()->id();
    }
    const std::optional<AddressModel> origin =
        co_await services.resources.getAddress(companyAddressId);
    // Stays unset when the sale has no delivery record or that record is not found; the request
    // then goes out without a weight.
    std::optional<Decimal> weight;
    if (sale.deliveryId) {
        const std::optional<DeliveryModel> delivery =
            co_await services.deliveries.getDelivery(*sale.deliveryId);
        if (delivery) {
            const ParcelWeight computed =
                co_await ParcelWeight::of(delivery->deliveryLines(), services.database);
            weight = computed.proposed(delivery->weight());
        }
    }
    // The reads above may take a while, and the dialog needs the page as its parent, so the test
    // comes after them.
    if (!view) co_return std::nullopt;

    ShipWithDeliveryRequest request;
    request.pickupAddress = origin ? origin->toFormattedString() : QString();
    request.pickupContact = company ? company->companyName().value_or(QString()) : QString();
    request.pickupPhone = company ? company->phone().value_or(QString()) : QString();
    request.dropoffAddress = tillDestinationOf(destination);
    request.dropoffContact = customer.displayName();
    request.dropoffPhone = customer.phoneNumber().value_or(QString());
    // A pickup place kept with the integration wins over the company's address, which serves only
    // if it has both coordinates.
    request.savedPickup = integration.pickup ? integration.pickup : tillPlaceOf(origin);
    DatabaseService* database = &services.database;
    Clock* clock = &services.seams.clock;
    // Captures the database and the clock rather than anything local, because the saving runs
    // detached and may go on after this function has returned.
    request.onPickupChanged = [database, clock](DeliveryPlace place) {
        startDetached(
            [database, clock, place]() -> QCoro::Task<void> {
                DeliveryIntegrationStore store(*database, *clock);
                co_await store.savePickup(place);
            },
            QStringLiteral("Keeping the pickup place"));
    };
    request.dropoffPlace = tillPlaceOf(destination);
    request.amountDue = sale.amount;
    request.weight = weight;
    // Made here rather than by its `show`, which deletes it on close before its booking is read.
    auto* dialog =
        new ShipWithDeliveryDialog(view, integration.api(services.http), services.http, request);
    dialog->setDismissible(false);
    // The dialog is a child of the page and would be destroyed with it; the guard is then null and
    // the result is no shipment.
    QPointer<ShipWithDeliveryDialog> guard(dialog);
    dialog->open();
    co_await closed(dialog);
    std::optional<BookedShipment> shipment;
    if (guard) {
        // The result is copied out before the deletion is asked for. This dialog is not set to
        // delete itself, so that step falls to this function.
        shipment = guard->result();
        guard->deleteLater();
    }
    // Keeps the drop-off point for next time, but only for a saved address that lacked a
    // coordinate. One that already has both is left alone, even if another point was picked for
    // this booking.
    if (shipment && shipment->dropoff && destination && destination->id() &&
        (!destination->latitude() || !destination->longitude())) {
        const bool placed = co_await services.resources.setAddressLocation(
            *destination->id(), shipment->dropoff->lat(), shipment->dropoff->lng());
        // Storing the point is an extra: the booking is already made and is returned whether or
        // not it worked.
        Q_UNUSED(placed);
    }
    co_return shipment;
}

// Opens the list of cash brought back by drivers and enters each received amount in the register
// as an invoice sale paid in cash.
QCoro::Task<void> tillDriversCash(QPointer<QWidget> view, QPointer<TillSaleHolder> holder,
                                  ScreenServices& services) {
    if (!view || !holder || !holder->state().delivery) co_return;
    const DeliveryIntegration integration = *holder->state().delivery;
    // The actor and the register are copied when the dialog opens, so each amount goes to the
    // register in use at that moment, even if the till's state changes meanwhile.
    const CashActor actor = holder->actor();
    const QString registerUuid = holder->cashRegister().uuid;
    CashRegisterService& registers = services.cash.services().registers();
    const CashToReceiveDialog::OnReceived received =
        [&registers, actor, registerUuid](QList<CodReceived> items) -> QCoro::Task<void> {
        // Each item is recorded by its own runCash call, so one refused amount does not keep the
        // following ones from being entered.
        for (const CodReceived& item : items) {
            // The register entry refers to the payment by its id; an item without a recorded
            // payment has nothing to refer to and is passed over.
            if (!item.recorded || !item.recorded->payment || !item.recorded->payment->id())
                continue;
            const qint64 paymentId = *item.recorded->payment->id();
            const std::optional<qint64> amount = tillMinor(item.cod.toRemit);
            // The invoice's reference is preferred, so the entry can be matched with the sale; the
            // item's own reference serves when there is no invoice or its reference is empty.
            QString reference = item.reference;
            if (item.recorded->invoice && !item.recorded->invoice->invoiceRef().isEmpty())
                reference = item.recorded->invoice->invoiceRef();
            const std::function<QCoro::Task<void>()> record = [&registers, actor, registerUuid,
                                                               paymentId, amount,
                                                               reference]() -> QCoro::Task<void> {
                // Thrown inside the call handed to runCash, so an amount that does not convert to
                // minor units takes the same path as a refusal by the register.
                if (!amount) throw CashException(QStringLiteral("amount_too_large"));
                co_await registers.recordInvoiceSale(actor, registerUuid, *amount,
                                                     CashPaymentMode::cash, paymentId, reference);
            };
            co_await runCash(record);
        }
    };
    co_await CashToReceiveDialog::show(view, integration.api(services.http),
                                       services.cashOnDelivery, received);
}

}  // namespace kordavel
