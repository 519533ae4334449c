/*
 * Keeps the delivery screens' state in step with the services and tells the screens when it
 * changes. Writes to the state go through replace(), which emits changed(). fetchDelivery
 * remembers its request, and the data listener repeats it through reloadList. For editing,
 * loadForEdit copies a delivery into the state, the setters alter single fields, and editDelivery
 * lays them over a delivery and stores it. The two fingerprint methods turn a delivery and the
 * edited state into comparable text. Coroutines either test a QPointer after an await or hold what
 * they need in locals, since the provider may be gone by then.
 */
#include "apps/core/delivery/application/delivery_provider.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/product/product_service.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

namespace kordavel {

namespace {

template <typename T>
QString part(const std::optional<T>& value) {
    if (!value) return QStringLiteral("null");
    // The branches are chosen at compile time, so each type only has to compile in its own. Dates
    // are written in UTC, which gives one instant one text: 10:00 at UTC+1 ends in T09:00:00.000Z,
    // as does 09:00 UTC.
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else if constexpr (std::is_same_v<T, Decimal>)
        return value->toString();
    else if constexpr (std::is_same_v<T, QDateTime>)
        return value->toUTC().toString(Qt::ISODateWithMs);
    else if constexpr (std::is_enum_v<T>)
        return enumName(*value);
    else
        return QString::number(*value);
}

// Both public fingerprints go through here, so the order and format of the parts cannot drift
// apart. A delivery with address 7 and nothing else gives "7" followed by eight times "|null".
QString fingerprint(const std::optional<qint64>& address, const std::optional<QDateTime>& date,
                    const std::optional<DeliveryMethod>& method,
                    const std::optional<qint64>& carrier, const std::optional<Decimal>& cost,
                    const std::optional<Decimal>& weight, const std::optional<QString>& tracking,
                    const std::optional<QString>& driver, const std::optional<QString>& phone) {
    return QStringList{part(address), part(date),     part(method), part(carrier), part(cost),
                       part(weight),  part(tracking), part(driver), part(phone)}
        .join(u'|');
}

// Turns an invalid date into an absent one, so a delivery without a date reads "null" in its
// fingerprint, just like a state without one.
std::optional<QDateTime> dateOf(const QDateTime& date) {
    if (!date.isValid()) return std::nullopt;
    return date;
}

}  // namespace

DeliveryProvider::DeliveryProvider(ScreenServices& services, QObject* parent,
                                   std::chrono::milliseconds reloadDelay)
    : QObject(parent),
      _s(services),
      _lifeCycle(services.database, services.deliveries, services.invoices, services.productStock,
                 services.stockMoves, services.partners, services.companies, services.context,
                 services.seams.clock) {
    _listener = new DataChangeListener(
        services.bus, services.database,
        {.keys = {QStringLiteral("delivery"), QStringLiteral("delivery_line")}},
        [this] {
            // Before the first fetch there is no request to repeat, so no task is started.
            if (!_lastFetch) return;
            startDetached(this, reloadList(), QStringLiteral("Delivery list reload"));
        },
        this, reloadDelay);
}

DeliveryProvider::~DeliveryProvider() = default;

// Stores the state before emitting, so a slot that reads state() sees the new one. Nothing is
// compared: the signal goes out even when the values are equal.
void DeliveryProvider::replace(DeliveryState state) {
    state.remoteID.clear();
    state.deliverySelectAll = false;
    _state = std::move(state);
    emit changed();
}

QCoro::Task<void> DeliveryProvider::reloadList() {
    if (!_lastFetch) co_return;
    // Works on a copy, since fetchDelivery writes _lastFetch itself.
    const LastFetch last = *_lastFetch;
    co_await fetchDelivery(last.pageIndex, last.pageSize, last.type, last.filters, last.sort);
}

QCoro::Task<void> DeliveryProvider::fetchDelivery(int pageIndex, int pageSize, DeliveryType type,
                                                  QList<FilteringField> filtredFields,
                                                  std::optional<SortingField> sortingField) {
    // Recorded before the await, so a data change that arrives during the fetch repeats this
    // request and not an earlier one.
    _lastFetch = LastFetch{pageIndex, pageSize, type, filtredFields, sortingField};
    std::optional<QString> reference;
    std::optional<QString> status;
    std::optional<QDateTime> date;
    QSet<QString> seen;
    for (const FilteringField& filter : filtredFields) {
        // The first filter on a field wins: of two "state" filters with values A and B, only A is
        // used. A field name not handled below is ignored.
        if (seen.contains(filter.field)) continue;
        seen.insert(filter.field);
        if (filter.field == QLatin1String("deliveryRef")) {
            reference = filter.value;
        } else if (filter.field == QLatin1String("state")) {
            status = filter.value;
        } else if (filter.field == QLatin1String("date")) {
            // Day first, with outer spaces allowed: " 05/03/2024 " becomes 5 March 2024 at
            // midnight local time.
            const QDate day =
                QDate::fromString(filter.value.trimmed(), QStringLiteral("dd/MM/yyyy"));
            // An empty text or "2024-03-05" ends here. The exception reaches whoever awaits the
            // task, and the state has not been touched yet.
            if (!day.isValid())
                throw AppException(
                    QStringLiteral("Invalid date \"%1\": expected dd/MM/yyyy.").arg(filter.value));
            date = QDateTime(day, QTime(0, 0));
        }
    }
    QList<SortingProperty> sorts;
    if (sortingField)
        sorts.append(SortingProperty(sortingField->field,
                                     sortingField->direction == SortingDirection::Ascending
                                         ? SortingMode::Ascending
                                         : SortingMode::Descending));
    QPointer<DeliveryProvider> self(this);
    const Pagination<DeliveryModel> page = co_await _s.deliveries.fetchDelivery(
        date, reference, status, pageIndex, pageSize, sorts, type);
    if (!self) co_return;
    // Copied after the await, so setter calls made while the page was loading survive. Index and
    // size are taken from the returned page, not from the request.
    DeliveryState next = _state;
    next.deliveryList = page.items();
    next.deliveryListIndex = page.page();
    next.deliveryListpageSize = page.pageSize();
    next.deliveryListTotalCount = page.total();
    // Counted before replace(), so a slot on changed() already reads the new number.
    ++_fetches;
    replace(std::move(next));
}

// Only records the type and fetches nothing. fetchDelivery does not set it, and reloadListIfShown
// does nothing until it is set.
void DeliveryProvider::setType(DeliveryType type) {
    DeliveryState next = _state;
    next.type = type;
    replace(std::move(next));
}

void DeliveryProvider::setDeliverySelectedList(QList<DeliveryModel> selected) {
    DeliveryState next = _state;
    next.deliverySelectedList = std::move(selected);
    replace(std::move(next));
}

// Each generated setter copies the whole state, changes one field and passes it to replace(), so
// every call emits changed(). Passing std::nullopt clears the field.
#define KORDAVEL_DELIVERY_SETTER(Name, field, Type) \
    void DeliveryProvider::Name(Type value) {       \
        DeliveryState next = _state;                \
        next.field = std::move(value);              \
        replace(std::move(next));                   \
    }
KORDAVEL_DELIVERY_SETTER(setDeliveryAddressID, deliveryAddressID, std::optional<qint64>)
KORDAVEL_DELIVERY_SETTER(setDeliveryDate, deliveryDate, std::optional<QDateTime>)
KORDAVEL_DELIVERY_SETTER(setDeliveryMethod, deliveryMethod, std::optional<DeliveryMethod>)
KORDAVEL_DELIVERY_SETTER(setTransportProviderID, transportProviderID, std::optional<qint64>)
KORDAVEL_DELIVERY_SETTER(setTransportCost, transportCost, std::optional<Decimal>)
KORDAVEL_DELIVERY_SETTER(setWeight, weight, std::optional<Decimal>)
KORDAVEL_DELIVERY_SETTER(setTrackingRef, trackingRef, std::optional<QString>)
KORDAVEL_DELIVERY_SETTER(setDriverName, driverName, std::optional<QString>)
KORDAVEL_DELIVERY_SETTER(setDriverPhone, driverPhone, std::optional<QString>)
#undef KORDAVEL_DELIVERY_SETTER

QCoro::Task<std::optional<DeliveryModel>> DeliveryProvider::getDelivery(qint64 id) {
    co_return co_await _s.deliveries.getDelivery(id);
}

// Starts from the current state, so the list half, the type and isEditMode stay as they are.
void DeliveryProvider::loadForEdit(const DeliveryModel& delivery) {
    DeliveryState next = _state;
    next.id = delivery.deliveryId();
    next.deliveryRef = delivery.deliveryRef();
    next.deliveryAddressID = delivery.deliveryAddressID();
    // An order id of 0 means no order in the model; addOrEditNewDelivery writes that same 0 for an
    // absent id.
    next.orderID =
        delivery.orderId() != 0 ? std::optional<qint64>(delivery.orderId()) : std::nullopt;
    next.deliveryState = delivery.state();
    next.deliveryDate = dateOf(delivery.deliveryDate());
    next.deliveryLines = delivery.deliveryLines();
    next.deliveryMethod = delivery.deliveryMethod();
    next.transportProviderID = delivery.transportProviderID();
    next.transportCost = delivery.transportCost();
    next.weight = delivery.weight();
    next.trackingRef = delivery.trackingRef();
    next.driverName = delivery.driverName();
    next.driverPhone = delivery.driverPhone();
    replace(std::move(next));
}

QCoro::Task<void> DeliveryProvider::editMode(qint64 orderId) {
    QPointer<DeliveryProvider> self(this);
    const std::optional<DeliveryModel> delivery =
        co_await _s.deliveries.getDeliveryByOrderId(orderId);
    if (!self || !delivery) co_return;
    loadForEdit(*delivery);
    // Must be copied after loadForEdit, which replaces _state; an earlier copy would put the old
    // fields back. Listeners hear changed() twice, the first time with the previous isEditMode.
    DeliveryState next = _state;
    next.isEditMode = true;
    replace(std::move(next));
}

QCoro::Task<void> DeliveryProvider::editDelivery(DeliveryModel delivery) {
    // The reference to the state is read only before the first await; weight and the service are
    // held in locals, so nothing of the provider is needed later.
    const DeliveryState& s = _state;
    DeliveryModel::Fields f = fieldsOf(delivery);
    if (s.deliveryAddressID) f.deliveryAddressID = s.deliveryAddressID;
    if (s.deliveryDate) f.deliveryDate = *s.deliveryDate;
    if (s.deliveryMethod) f.deliveryMethod = s.deliveryMethod;
    if (s.transportProviderID) f.transportProviderID = s.transportProviderID;
    if (s.transportCost) f.transportCost = s.transportCost;
    if (s.trackingRef) f.trackingRef = s.trackingRef;
    if (s.driverName) f.driverName = s.driverName;
    if (s.driverPhone) f.driverPhone = s.driverPhone;
    // Weight is left out of the fields above and stored by its own call. Unlike them, an absent
    // weight does not keep the delivery's value in that call.
    const std::optional<Decimal> weight = s.weight;
    const DeliveryModel edited(std::move(f));
    DeliveryService& deliveries = _s.deliveries;
    co_await deliveries.updateDelivery(edited);
    if (edited.deliveryId()) {
        std::optional<Decimal> stored;
        // Only a positive weight is passed on: 2.5 is handed over as 2.5, while 0, a negative or
        // an absent one becomes std::nullopt.
        if (weight && *weight > Decimal()) stored = weight;
        co_await deliveries.setParcelWeight(*edited.deliveryId(), stored);
    }
}

QString DeliveryProvider::fingerprintOf(const DeliveryModel& d) {
    return fingerprint(d.deliveryAddressID(), dateOf(d.deliveryDate()), d.deliveryMethod(),
                       d.transportProviderID(), d.transportCost(), d.weight(), d.trackingRef(),
                       d.driverName(), d.driverPhone());
}

// Equals fingerprintOf of the same delivery right after loadForEdit, because that fills all nine
// fields and normalises the date the same way. A later difference means an edited value.
QString DeliveryProvider::editedFingerprint() const {
    const DeliveryState& s = _state;
    return fingerprint(s.deliveryAddressID, s.deliveryDate, s.deliveryMethod, s.transportProviderID,
                       s.transportCost, s.weight, s.trackingRef, s.driverName, s.driverPhone);
}

// Takes the delivery by value and the services as locals, so the lines and everything used after
// an await outlive the caller's object.
QCoro::Task<QHash<qint64, QString>> DeliveryProvider::lineLabels(DeliveryModel delivery) {
    InvoiceService& invoices = _s.invoices;
    ProductService& products = _s.products;
    QHash<qint64, QString> labels;
    for (const DeliveryLineModel& line : delivery.deliveryLines()) {
        // Several lines may point to one order line; it is looked up once, when its label is first
        // stored.
        if (!line.orderLineID() || labels.contains(*line.orderLineID())) continue;
        const std::optional<OrderLineModel> orderLine =
            co_await invoices.getOrderLine(*line.orderLineID());
        // An order line that is not found gets no entry, so readers must expect missing keys.
        if (!orderLine) continue;
        QString label = orderLine->description();
        if (label.isEmpty()) {
            const std::optional<ProductModel> product =
                co_await products.getProduct(orderLine->productId());
            if (product && product->description()) label = *product->description();
        }
        // Last resort when both descriptions are empty: a translated text carrying the product id.
        if (label.isEmpty())
            label = translate(QStringLiteral("dlv.product_n"),
                              {{QStringLiteral("id"), QString::number(orderLine->productId())}});
        labels.insert(*line.orderLineID(), label);
    }
    co_return labels;
}

QCoro::Task<bool> DeliveryProvider::deliveryHasReturnedLine(qint64 deliveryId) {
    co_return co_await _s.deliveries.deliveryHasReturnedLine(deliveryId);
}

}  // namespace kordavel
