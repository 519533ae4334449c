#pragma once

#include "apps/core/delivery/application/delivery_state.h"
#include "core/components/list/list_definitions.h"
#include "core/models/business/delivery_model.h"
#include "core/models/decimal/decimal.h"
#include "core/services/management/delivery_life_cycle/delivery_life_cycle.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace kordavel {

class DataChangeListener;
struct ScreenServices;

// The one state holder of the delivery screens (the lists of both types, the carrier follow-up,
// the editor, the order editor's delivery step). It keeps one DeliveryState, replaced whole
// after the awaited calls of an operation have returned, so a failure leaves it as it was and
// reaches the caller. Made once for the application's life; a change of the deliveries' tables
// repeats the last list fetch 400 ms after the last one.
//
// Shipping, marking delivered, cancelling and returning each run in one transaction: the stock,
// the stock moves, the states and the reverse delivery with its number, so a failure part-way
// leaves nothing done and takes no number.
class DeliveryProvider : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kReloadDelay{400};

    explicit DeliveryProvider(ScreenServices& services, QObject* parent = nullptr,
                              std::chrono::milliseconds reloadDelay = kReloadDelay);
    ~DeliveryProvider() override;

    const DeliveryState& state() const { return _state; }

    // One page of the deliveries of that type that are not cancelled. Filters: "deliveryRef"
    // (contained text), "date" ("dd/MM/yyyy"; another form fails) and "state". Remembered as the
    // fetch a change of the data repeats.
    QCoro::Task<void> fetchDelivery(int pageIndex, int pageSize, DeliveryType type,
                                    QList<FilteringField> filtredFields = {},
                                    std::optional<SortingField> sortingField = std::nullopt);
    // How many fetches have completed (the automatic reloads included).
    int fetches() const { return _fetches; }

    void setType(DeliveryType type);
    void setDeliverySelectedList(QList<DeliveryModel> selected);
    void setDeliveryAddressID(std::optional<qint64> id);
    void setDeliveryDate(std::optional<QDateTime> date);
    void setDeliveryMethod(std::optional<DeliveryMethod> method);
    void setTransportProviderID(std::optional<qint64> id);
    void setTransportCost(std::optional<Decimal> cost);
    void setWeight(std::optional<Decimal> weight);
    void setTrackingRef(std::optional<QString> reference);
    void setDriverName(std::optional<QString> name);
    void setDriverPhone(std::optional<QString> phone);

    QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64 id);
    // The delivery into the editor half; absent values clear the state's fields.
    void loadForEdit(const DeliveryModel& delivery);
    // Loads the order's delivery for editing; an order without one changes nothing.
    QCoro::Task<void> editMode(qint64 orderId);
    // Stores the delivery with the edited fields of the state (absent ones keep the delivery's)
    // and the parcel weight.
    QCoro::Task<void> editDelivery(DeliveryModel delivery);

    // What the editor edits, as one text: address, date, method, carrier, cost, weight,
    // tracking reference, driver name and phone, "null" for an absent one.
    static QString fingerprintOf(const DeliveryModel& delivery);
    QString editedFingerprint() const;
    // Order-line id -> the product label of the delivery's lines.
    QCoro::Task<QHash<qint64, QString>> lineLabels(DeliveryModel delivery);
    QCoro::Task<bool> deliveryHasReturnedLine(qint64 deliveryId);

    // The delivery of the order open in the order editor: created (with the next delivery
    // number, in the transaction that stores it) or rewritten with fresh lines.
    QCoro::Task<void> addOrEditNewDelivery(std::optional<qint64> orderId);
    QCoro::Task<void> sentDelivery(DeliveryModel delivery);
    QCoro::Task<void> markDelivered(DeliveryModel delivery);
    QCoro::Task<void> cancelDelivery(qint64 deliveryId);
    QCoro::Task<int> cancelSelected();
    QCoro::Task<void> cancelDeliveryLinesWithQuantities(qint64 deliveryId,
                                                        QHash<qint64, Decimal> quantities);

    // The order editor's reload of its deliveries after a return created one.
    void setOrderDeliveriesReload(std::function<void(qint64 orderId)> reload) {
        _orderDeliveriesReload = std::move(reload);
    }

  signals:
    void changed();

  private:
    struct LastFetch {
        int pageIndex;
        int pageSize;
        DeliveryType type;
        QList<FilteringField> filters;
        std::optional<SortingField> sort;
    };
    void replace(DeliveryState state);
    QCoro::Task<void> reloadList();
    // The page shown again, without filters or sort, when a list type is set.
    QCoro::Task<void> reloadListIfShown();
    void reloadOrderDeliveries(qint64 orderId);

    ScreenServices& _s;
    DeliveryLifeCycle _lifeCycle;
    DeliveryState _state;
    std::optional<LastFetch> _lastFetch;
    int _fetches = 0;
    DataChangeListener* _listener;
    std::function<void(qint64)> _orderDeliveriesReload;
};

}  // namespace kordavel
