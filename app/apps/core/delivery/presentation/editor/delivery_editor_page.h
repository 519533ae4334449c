/*
 * Declares the delivery editor, a widget whose coroutines write edits into the provider's state,
 * save them, read the stored delivery back and render from both. The provider's state holds what
 * the form says, _delivery holds the stored copy last read, and the two integrations say which
 * carrier API can be used. The transport methods combine them: apiFor() finds the API, isManual()
 * decides whether it is used, and the result selects a status panel, a booking card or manual
 * fields. Transport coroutines that go on using the page after a wait hold a QPointer to it,
 * because the widget can be destroyed meanwhile.
 */
#pragma once

#include "apps/core/delivery/presentation/list/delivery_list_page.h"
#include "core/models/business/delivery_model.h"
#include "core/models/business/order_model.h"
#include "core/models/partner/partner_model.h"
#include "core/services/carriers/integration_stores.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class DataChangeListener;
class DeliveryProvider;
class ParcelWeightField;
class Pill;
struct ScreenServices;

// What the stale-data banner says (the sales editor has its own of the same form).
enum class DeliveryElsewhere { none, changed, deleted };

// The editor of one delivery ("delivery_edit"): its destination, date, transport and parcel
// weight, Save, Ship and Mark as delivered, the carrier booking of the transport section and the
// carrier's status panel. It follows the stored delivery: a change made elsewhere reloads an
// untouched form and otherwise shows the changed banner.
class DeliveryEditorPage : public QWidget {
    Q_OBJECT
  public:
    enum class CarrierApi { delivery, yalidine };

    DeliveryEditorPage(DeliveryProvider& provider, ScreenServices& services,
                       DeliveryNavigation navigation, std::optional<qint64> deliveryId,
                       QWidget* parent = nullptr,
                       std::chrono::milliseconds quiet = std::chrono::milliseconds(400));
    ~DeliveryEditorPage() override;

    const std::optional<DeliveryModel>& delivery() const { return _delivery; }
    DeliveryElsewhere elsewhere() const { return _elsewhere; }
    const std::optional<PartnerModel>& partner() const { return _partner; }
    bool perishable() const { return _perishable; }
    const std::optional<QList<PartnerModel>>& carriers() const { return _carriers; }
    // Empty when no carrier API serves the delivery: another method than external transport, an
    // integration that is not usable, or a carrier without one.
    std::optional<CarrierApi> apiFor() const;
    // Also true when apiFor() is empty, so a delivery without a carrier API counts as manual.
    bool manual() const;
    // Looks at the stored delivery, so unsaved edits in the form do not change the answer.
    bool drives() const;
    // Needs a negative report from a status panel; a reference without any report does not count
    // as unreachable.
    bool unreachable() const;
    // Steps of the loads that ended (the initial load, the stale-data checks).
    int loads() const { return _loads; }

    QCoro::Task<void> save();
    QCoro::Task<void> changeState(bool ship);
    QCoro::Task<void> shipWithPlatform();
    QCoro::Task<void> createYalidineParcel();
    QCoro::Task<void> linkPlatformRef();
    // Steps are tried in the order given, and one that does not fit the stored state is passed
    // over.
    QCoro::Task<void> followCarrier(QList<DeliveryStatus> steps, QString carrier);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Loading and following the store.
    QCoro::Task<void> initialLoad();
    QCoro::Task<void> onDataChanged();
    QCoro::Task<void> reloadFromBanner();
    QCoro::Task<std::optional<AddressModel>> destinationOf(std::optional<OrderModel> order,
                                                           std::optional<PartnerModel> partner);
    void loadForm(const DeliveryModel& delivery);
    void syncFieldTexts();
    void showDate();
    QCoro::Task<void> refreshDelivery();
    void fillHeader();
    QCoro::Task<void> saveNewAddress();
    QCoro::Task<void> pickDate();

    // The page.
    void buildPage();
    QWidget* buildHeader();
    QWidget* buildTransport();
    void render();
    void renderHeader();
    void renderLines();
    void renderTransport();
    void renderActions();
    void renderWeight();
    void placeSides();

    // The transport section.
    QCoro::Task<void> loadCarriers();
    QCoro::Task<bool> checkPerishable();
    bool shipsWithPlatform() const;
    bool platformBooked() const;
    bool apiShipmentExists(CarrierApi api, const std::optional<QString>& reference) const;
    // An existing carrier shipment wins over the user's choice, and that choice wins over what the
    // reference suggests.
    bool isManual(CarrierApi api, const std::optional<QString>& reference) const;
    bool carrierTakes(const PartnerModel& carrier, bool perishable) const;
    QCoro::Task<std::optional<qint64>> deliveryCarrierId();
    QCoro::Task<void> chooseMethod(QString method);
    QCoro::Task<void> setTracking(QString tracking);
    QCoro::Task<void> keepDriver(QString name, std::optional<QString> phone);
    QCoro::Task<void> onOfferAccepted(Decimal price);
    QCoro::Task<void> forgetShipment();
    void apiFollowing(const QString& reference, bool found);
    QCoro::Task<std::optional<Decimal>> parcelWeightKg();
    // A save after a booking that fails keeps the carrier's reference in the state and says so.
    QCoro::Task<bool> storeBooked(QString reference);
    void run(QCoro::Task<void> task);

    DeliveryProvider& _provider;
    ScreenServices& _services;
    DeliveryNavigation _navigation;
    std::optional<qint64> _deliveryId;
    // The stored delivery as last read. It can differ from the provider's state, which carries the
    // unsaved edits.
    std::optional<DeliveryModel> _delivery;
    std::optional<PartnerModel> _partner;
    QString _phone;
    bool _showNewAddressForm = false;
    int _formGeneration = 0;
    DeliveryElsewhere _elsewhere = DeliveryElsewhere::none;
    int _loads = 0;

    // Unset means not loaded. Resetting it makes the next render that shows the carrier box load
    // the list again.
    std::optional<QList<PartnerModel>> _carriers;
    bool _carriersLoading = false;
    bool _perishable = false;
    // The order line ids of the last perishable check, joined by commas; unset before the first
    // check.
    std::optional<QString> _perishableKey;
    std::optional<DeliveryIntegration> _platformIntegration;
    std::optional<YalidineIntegration> _yalidineIntegration;
    // Ids of the partners that stand for the two known carriers, empty when no partner matches.
    // Test them before comparing, since two empty optionals are equal.
    std::optional<qint64> _platformCarrierId;
    std::optional<qint64> _yalidineCarrierId;
    // Keeps the platform selected from the moment its entry is picked, even before its partner id
    // is known.
    bool _platformChosen = false;
    // Unset means the user has not chosen, true means manual entry and false means the carrier's
    // API.
    std::optional<bool> _manualChoice;
    // Part of the panel key: raising it forces a new panel even for the same reference and state.
    int _panelGeneration = 0;
    // Set while followCarrier() runs. It turns away a second run and keepDriver().
    bool _following = false;
    // Last panel report for each trimmed reference; a missing key means no report yet.
    QHash<QString, bool> _apiReachable;
    // Identifies the panel or card now in _apiLayout, empty for none.
    QString _panelKey;

    DataChangeListener* _listener = nullptr;
    QWidget* _banner = nullptr;
    QVBoxLayout* _bannerHost = nullptr;
    QWidget* _sides = nullptr;
    QLabel* _ref = nullptr;
    Pill* _status = nullptr;
    QLabel* _partnerName = nullptr;
    QLineEdit* _phoneField = nullptr;
    QComboBox* _addressBox = nullptr;
    QToolButton* _addressToggle = nullptr;
    QWidget* _newAddressForm = nullptr;
    QLineEdit* _address1 = nullptr;
    QLineEdit* _city = nullptr;
    QLineEdit* _stateField = nullptr;
    QLineEdit* _country = nullptr;
    QLineEdit* _postalCode = nullptr;
    QLineEdit* _date = nullptr;
    QComboBox* _method = nullptr;
    QComboBox* _carrier = nullptr;
    QLabel* _perishableNotice = nullptr;
    QWidget* _connectHint = nullptr;
    QWidget* _modeRow = nullptr;
    QRadioButton* _modeApi = nullptr;
    QRadioButton* _modeManual = nullptr;
    QWidget* _manualRow = nullptr;
    QLineEdit* _cost = nullptr;
    QWidget* _platformRefBox = nullptr;
    QLineEdit* _platformRef = nullptr;
    QLineEdit* _tracking = nullptr;
    QWidget* _apiHolder = nullptr;
    QVBoxLayout* _apiLayout = nullptr;
    QWidget* _lines = nullptr;
    QGridLayout* _linesGrid = nullptr;
    QWidget* _weightHolder = nullptr;
    ParcelWeightField* _weight = nullptr;
    QLabel* _carrierNotice = nullptr;
    QPushButton* _ship = nullptr;
    QPushButton* _markDelivered = nullptr;
    QPushButton* _save = nullptr;
    // While set, the mode buttons ignore their toggled signals, which then come from the code and
    // not from the user.
    bool _rendering = false;
};

}  // namespace kordavel
