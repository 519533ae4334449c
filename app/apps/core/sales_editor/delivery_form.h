#pragma once

#include "core/models/business/delivery_model.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace kordavel {

class Clock;
class CurrentContextService;
class DatabaseService;
class DatePicker;
class DeliveryService;
class OrderProvider;
class PartnerService;
class ProductStock;
class ResourcesService;

// The delivery of the order open in the editor as the delivery form fills it: the address and
// the date chosen, the stored delivery it edits, and its save. The delivery screens hold the
// same state for their editor.
class DeliveryDraft {
  public:
    virtual ~DeliveryDraft() = default;
    virtual std::optional<qint64> deliveryAddressID() const = 0;
    virtual void setDeliveryAddressID(std::optional<qint64> id) = 0;
    virtual std::optional<QDateTime> deliveryDate() const = 0;
    virtual void setDeliveryDate(std::optional<QDateTime> date) = 0;
    // Loads the order's delivery and edits it from then on; nothing when the order has none.
    virtual QCoro::Task<void> editMode(qint64 orderId) = 0;
    // Stores a pending delivery of the open order's lines under the next delivery reference, or
    // rewrites the delivery it edits.
    virtual QCoro::Task<void> addOrEditNewDelivery() = 0;
};

struct DeliveryDraftServices {
    OrderProvider& editor;
    DeliveryService& deliveries;
    ProductStock& stock;
    CurrentContextService& context;
    DatabaseService& database;
    Clock& clock;
};

// The editor's own delivery state, over the delivery service.
class OrderDeliveryDraft : public QObject, public DeliveryDraft {
    Q_OBJECT

  public:
    explicit OrderDeliveryDraft(DeliveryDraftServices services, QObject* parent = nullptr);

    std::optional<qint64> deliveryAddressID() const override { return _addressId; }
    void setDeliveryAddressID(std::optional<qint64> id) override { _addressId = id; }
    std::optional<QDateTime> deliveryDate() const override { return _date; }
    void setDeliveryDate(std::optional<QDateTime> date) override { _date = date; }
    QCoro::Task<void> editMode(qint64 orderId) override;
    QCoro::Task<void> addOrEditNewDelivery() override;

    const std::optional<DeliveryModel>& editing() const { return _editing; }

  private:
    DeliveryDraftServices _s;
    std::optional<qint64> _addressId;
    std::optional<QDateTime> _date;
    std::optional<DeliveryModel> _editing;
};

// The texts the delivery form shows, kept by the action bar between two openings.
struct DeliveryFormTexts {
    QString partner;
    QString phone;
    QString address;
    QString date;
};

struct DeliveryFormServices {
    PartnerService& partners;
    ResourcesService& resources;
    DeliveryDraft& delivery;
    DatePicker& dates;
    Clock& clock;
};

// To whom, where and when the order's goods go: the partner, a phone, one of the partner's
// addresses (or a new one) and the date; confirming saves the order's delivery and makes the
// phone and address chosen the partner's defaults. True when it was confirmed.
class DeliveryFormDialog {
  public:
    static QCoro::Task<bool> show(QWidget* context, DeliveryFormServices services,
                                  std::optional<qint64> partnerId,
                                  std::shared_ptr<DeliveryFormTexts> texts);
};

}  // namespace kordavel
