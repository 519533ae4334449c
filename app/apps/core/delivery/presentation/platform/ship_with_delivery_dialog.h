#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/decimal/decimal.h"
#include "core/services/carriers/delivery_place.h"
#include "core/services/carriers/delivery_platform_api.h"

#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class HttpClient;

// The result of a booking on the delivery platform.
struct BookedShipment {
    QString reference;
    std::optional<Decimal> price;
    std::optional<Decimal> cashOnDelivery;
    std::optional<DeliveryPlace> dropoff;
};

struct ShipWithDeliveryRequest {
    QString pickupAddress, pickupContact, pickupPhone;
    QString dropoffAddress, dropoffContact, dropoffPhone;
    std::optional<DeliveryPlace> savedPickup;
    std::function<void(DeliveryPlace)> onPickupChanged;
    std::optional<DeliveryPlace> dropoffPlace;
    Decimal amountDue;
    std::optional<Decimal> weight;
};

// Prices and books one shipment on the delivery platform: the two stops located on its geocoder
// or the map, the parcel, the vehicles and prices quoted, then the booking with a payment method
// or cash on delivery. One booking attempt (its quote, payment method and cash on delivery)
// keeps one idempotency key across retries, so an answer lost after the platform booked never
// books twice.
class ShipWithDeliveryDialog : public AppDialog {
    Q_OBJECT
  public:
    ShipWithDeliveryDialog(QWidget* parent, DeliveryPlatformApi api, HttpClient& http,
                           ShipWithDeliveryRequest request);
    ~ShipWithDeliveryDialog() override;

    static QCoro::Task<std::optional<BookedShipment>> show(QWidget* parent, DeliveryPlatformApi api,
                                                           HttpClient& http,
                                                           ShipWithDeliveryRequest request);

    const std::optional<BookedShipment>& result() const { return _result; }
    bool busy() const { return _busy; }
    QString errorText() const { return _error; }
    const std::optional<QString>& category() const { return _category; }
    const std::optional<QString>& serviceLevel() const { return _serviceLevel; }
    const std::optional<QList<QJsonObject>>& options() const { return _options; }
    bool quoteStale() const { return _quoteStale; }
    const QStringList& paymentMethods() const { return _paymentMethods; }
    std::optional<Decimal> codValue() const;
    std::optional<QString> codProblem() const;
    std::optional<Decimal> optionPrice() const;
    QString currency() const;
    QString mainLabel() const;
    bool mainEnabled() const;
    // A level's label: its translation, else the code with a capital first letter.
    static QString levelLabel(const QString& code);
    // The request of a quote as sent.
    QJsonObject quoteRequest() const;
    // The key the next booking of the current attempt sends.
    QString attemptKey() const { return _attemptKey; }

    struct Stop;

  private:
    QWidget* buildStop(Stop& stop, const QString& titleKey, bool pickup);
    void run(std::function<QCoro::Task<void>()> step);
    QCoro::Task<void> loadServices();
    QCoro::Task<void> locate(Stop* stop);
    QCoro::Task<void> onMap(Stop* stop, QString titleKey);
    QCoro::Task<void> quote();
    QCoro::Task<void> book();
    void select(const std::optional<QJsonObject>& service);
    void invalidateQuote();
    void render();
    void renderOptions();

    DeliveryPlatformApi _api;
    HttpClient& _http;
    ShipWithDeliveryRequest _request;
    std::unique_ptr<Stop> _pickup;
    std::unique_ptr<Stop> _dropoff;
    QList<QJsonObject> _services;
    std::optional<QString> _category;
    std::optional<QString> _serviceLevel;
    std::optional<QList<QJsonObject>> _options;
    std::optional<QJsonObject> _option;
    std::optional<QString> _vehicleType;
    bool _quoteStale = false;
    std::optional<QString> _payment;
    bool _busy = false;
    bool _proposePrice = false;
    QString _error;
    bool _cod;
    QStringList _paymentMethods;
    QString _attemptKey;
    QString _attemptSignature;
    std::optional<BookedShipment> _result;
    bool _rendering = false;

    QWidget* _routeHolder;
    QWidget* _route = nullptr;
    QComboBox* _categoryBox;
    QComboBox* _levelBox;
    QLineEdit* _weight;
    QLineEdit* _description;
    QLabel* _staleNotice;
    QWidget* _optionsBox;
    QVBoxLayout* _optionsLayout;
    QLabel* _error_;
    QCheckBox* _codSwitch;
    QLineEdit* _codAmount;
    QLabel* _codHelp;
    QLabel* _codProblemLabel;
    QLabel* _codBringsBack;
    QWidget* _paymentRow;
    QComboBox* _paymentBox;
    QPushButton* _cancel;
    QPushButton* _main;
};

}  // namespace kordavel
