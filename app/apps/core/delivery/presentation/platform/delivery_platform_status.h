#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/services/carriers/delivery_platform_api.h"

#include <QHash>
#include <QJsonObject>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class BusyIndicator;
class CashOnDelivery;
class Clipboard;
class HttpClient;
class UrlOpener;

// What the platform panel tells its editor.
struct PlatformStatusCallbacks {
    std::function<void(Decimal)> onOfferAccepted = [](Decimal) {};
    std::function<void(QList<DeliveryStatus>)> onSteps = [](QList<DeliveryStatus>) {};
    std::function<void(QString, std::optional<QString>)> onDriver = [](QString,
                                                                       std::optional<QString>) {};
    std::function<void()> onBookAgain = [] {};
    std::function<void(bool)> onFollowing = [](bool) {};
};

struct PlatformStatusDeps {
    HttpClient& http;
    CashOnDelivery& cash;
    Clipboard& clipboard;
    UrlOpener& urls;
};

// The live panel of a shipment booked on the delivery platform: its progress, driver, price,
// cash on delivery and public link, the drivers' offers, cancel, rating, cash confirmation,
// chat, proofs and timeline. It polls every 20 s while a driver is sought and every 60 s while
// the shipment is open (60 s after a failed load), on the screens' timer. Cancel and accepted
// offers keep one idempotency key per attempt across retries.
class DeliveryPlatformStatus : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSearchingMs = 20000;
    static constexpr int kOpenMs = 60000;

    DeliveryPlatformStatus(PlatformStatusDeps deps, DeliveryPlatformApi api, QString reference,
                           std::optional<DeliveryStatus> deliveryStatus,
                           std::optional<QString> driverName, std::optional<QString> driverPhone,
                           PlatformStatusCallbacks callbacks, QWidget* parent = nullptr);
    ~DeliveryPlatformStatus() override;

    const std::optional<QJsonObject>& shipment() const { return _shipment; }
    const QList<QJsonObject>& offers() const { return _offers; }
    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    QString statusLine() const;
    // The delay of the load now armed (none: no polling).
    std::optional<int> pollingMs() const { return _pollingMs; }
    int loads() const { return _loads; }

    QCoro::Task<void> load();
    void accept(const QJsonObject& offer);
    void decline(const QJsonObject& offer);
    QCoro::Task<void> cancelShipment();
    QCoro::Task<void> rate();
    QCoro::Task<void> confirmCod();
    void toggleEvents();
    void toggleProofs();

  private:
    void act(std::function<QCoro::Task<void>()> action, bool reload);
    void arm(std::optional<int> ms);
    void follow(const QJsonObject& shipment);
    void render();
    QString id() const;
    QString status() const;
    bool can(const QString& action) const;
    QString keyFor(const QString& attempt);

    PlatformStatusDeps _deps;
    DeliveryPlatformApi _api;
    QString _reference;
    std::optional<DeliveryStatus> _deliveryStatus;
    std::optional<QString> _driverName;
    std::optional<QString> _driverPhone;
    PlatformStatusCallbacks _callbacks;
    std::optional<QJsonObject> _shipment;
    std::optional<QJsonObject> _driverLocation;
    QList<QJsonObject> _offers;
    std::optional<QList<QJsonObject>> _events;
    std::optional<QList<QJsonObject>> _proofs;
    bool _loading = true;
    bool _busy = false;
    bool _rated = false;
    QString _error;
    int _timerGeneration = 0;
    std::optional<int> _pollingMs;
    int _loads = 0;
    QHash<QString, QString> _attemptKeys;

    QToolButton* _refresh;
    BusyIndicator* _spinner;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
};

// The messages between the user and the driver of one shipment, refreshed every 10 s.
class DriverChatDialog : public AppDialog {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 10000;
    DriverChatDialog(QWidget* parent, DeliveryPlatformApi api, QString shipmentId,
                     QString reference);

    QCoro::Task<void> load();
    QCoro::Task<void> send();
    const QList<QJsonObject>& messages() const { return _messages; }
    bool canSend() const { return _canSend; }
    QString errorText() const { return _error; }
    QLineEdit* input() const { return _text; }

  private:
    void schedule();
    void render();

    DeliveryPlatformApi _api;
    QString _shipmentId;
    QList<QJsonObject> _messages;
    bool _canSend = false;
    bool _sending = false;
    QString _error;
    QWidget* _list;
    QVBoxLayout* _listLayout;
    QLabel* _errorLabel;
    QLineEdit* _text;
    QToolButton* _send;
    QLabel* _closed;
};

}  // namespace kordavel
