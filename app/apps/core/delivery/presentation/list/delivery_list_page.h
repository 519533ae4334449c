#pragma once

#include "core/components/list/paged_list_holder.h"
#include "core/models/business/delivery_model.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace kordavel {

class CarrierFollowUpRunner;
class DeliveryProvider;
class ListPageHeader;
class ListPageHeaderMobile;
class NotificationsNotifier;
struct ScreenServices;

// Where the delivery screens go: named routes with their parameters and query, a location
// pushed over the page, and back.
struct DeliveryNavigation {
    std::function<void(const QString& name, const QMap<QString, QString>& params,
                       const QMap<QString, QString>& query)>
        go = [](const QString&, const QMap<QString, QString>&, const QMap<QString, QString>&) {};
    std::function<void(const QString& location)> push = [](const QString&) {};
    std::function<void()> back = [] {};
};

// The list of one delivery type as the generic list shows it: the holder's page follows the
// delivery holder's (its own reloads included) and mirrors the ticked rows into its selection.
class DeliveryListHolder : public PagedListHolder<DeliveryModel> {
    Q_OBJECT
  public:
    DeliveryListHolder(DeliveryProvider& provider, QObject* parent = nullptr);

    // Whether the carrier drives a row (its Ship and Mark as delivered are then the carrier's).
    std::function<bool(const DeliveryModel&)> carrierDrives = [](const DeliveryModel&) {
        return false;
    };
    // Redraws the rows (after a follow-up changed what the carrier drives).
    void redraw();

  signals:
    void rowAction(const QString& action, const DeliveryModel& delivery);

  private:
    static QList<ListColumn<DeliveryModel>> columnsFor(DeliveryListHolder* holder);
    void follow();
    void mirrorSelection();

    DeliveryProvider& _provider;
    QList<DeliveryModel> _shown;
};

// The page of a delivery list ("/delivery/:deliveryType"): the header (the way to the orders,
// the drivers' cash of the platform on shipments, the cancel of the selection, the
// notifications), the list in its three layouts, the row buttons with their dialogs, and the
// carrier follow-up of every page fetched.
class DeliveryListPage : public QWidget {
    Q_OBJECT
  public:
    DeliveryListPage(DeliveryProvider& provider, ScreenServices& services,
                     DeliveryNavigation navigation, QString deliveryType,
                     NotificationsNotifier* notifications = nullptr, QWidget* parent = nullptr);
    ~DeliveryListPage() override;

    DeliveryType type() const { return _type; }
    DeliveryListHolder& holder() { return *_holder; }
    CarrierFollowUpRunner& runner() { return *_runner; }
    bool platformUsable() const { return _platformUsable; }
    bool yalidineUsable() const { return _yalidineUsable; }

    QCoro::Task<void> showCancelDialog(DeliveryModel delivery);
    QCoro::Task<void> showCancelLinesDialog(DeliveryModel delivery);
    QCoro::Task<void> cancelSelected();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildHeaders();
    void placeHeader();
    void act(const QString& action, const DeliveryModel& delivery);
    void run(QCoro::Task<void> task);
    QCoro::Task<void> followCarriers(QList<DeliveryModel> deliveries);
    QCoro::Task<void> openCashInbox();
    bool drives(const DeliveryModel& delivery) const;

    DeliveryProvider& _provider;
    ScreenServices& _services;
    DeliveryNavigation _navigation;
    DeliveryType _type;
    NotificationsNotifier* _notifications;
    DeliveryListHolder* _holder;
    CarrierFollowUpRunner* _runner;
    QPointer<QWidget> _wideHeader;
    QPointer<QWidget> _phoneHeader;
    QWidget* _headerHost;
    bool _platformUsable = false;
    bool _yalidineUsable = false;
    QList<DeliveryModel> _followed;
};

}  // namespace kordavel
