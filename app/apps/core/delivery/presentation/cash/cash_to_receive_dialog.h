#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/carriers/delivery_platform_api.h"

#include <QJsonObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class BusyIndicator;

// One row confirmed in the drivers' cash inbox: the shipment reference, the figures and what
// was recorded locally (none when no local delivery carries the reference).
struct CodReceived {
    QString reference;
    CodInfo cod;
    std::optional<CodRecorded> recorded;
};

// The cash drivers collected on delivery and still have to bring back, grouped by driver: the
// user ticks what was handed over, the platform is told in one call, then every ticked row is
// recorded as a payment of its order. A row whose recording fails does not stop the others: it
// is named for a retry, and only the recorded rows reach the callback.
class CashToReceiveDialog : public AppDialog {
    Q_OBJECT
  public:
    using OnReceived = std::function<QCoro::Task<void>(QList<CodReceived>)>;

    CashToReceiveDialog(QWidget* parent, DeliveryPlatformApi api, CashOnDelivery& cash,
                        OnReceived onReceived = {});

    // Shows the dialog and completes when it closes.
    static QCoro::Task<void> show(QWidget* parent, DeliveryPlatformApi api, CashOnDelivery& cash,
                                  OnReceived onReceived = {});

    const std::optional<QList<QJsonObject>>& rows() const { return _rows; }
    const QSet<QString>& ticked() const { return _ticked; }
    void setTicked(const QString& shipmentId, bool ticked);
    bool busy() const { return _busy; }
    QString errorText() const;
    // The amount to remit of the ticked rows, and the currency shown.
    Decimal total() const;
    QString currency() const;

    QCoro::Task<void> load();
    QCoro::Task<void> confirm();

  private:
    void render();
    void setBusy(bool busy);

    DeliveryPlatformApi _api;
    CashOnDelivery& _cash;
    OnReceived _onReceived;
    std::optional<QList<QJsonObject>> _rows;
    QSet<QString> _ticked;
    bool _busy = false;
    QString _error;
    QToolButton* _refresh;
    BusyIndicator* _spinner;
    QWidget* _list;
    QVBoxLayout* _listLayout;
    QLabel* _errorLabel;
    QPushButton* _close;
    QPushButton* _confirm;
};

}  // namespace kordavel
