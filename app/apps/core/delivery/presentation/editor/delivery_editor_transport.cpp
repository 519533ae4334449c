// The transport section of the delivery editor and its carrier actions: which carrier drives
// the delivery, booking on the platform, the Yalidine parcel, a platform reference linked by
// hand, the carriers' status panels and their follow-up.
#include "apps/core/delivery/application/delivery_provider.h"
#include "apps/core/delivery/components/address_line.h"
#include "apps/core/delivery/components/carrier_card.h"
#include "apps/core/delivery/components/delivery_status.h"
#include "apps/core/delivery/components/kept_texts.h"
#include "apps/core/delivery/presentation/editor/delivery_editor_page.h"
#include "apps/core/delivery/presentation/platform/delivery_platform_status.h"
#include "apps/core/delivery/presentation/platform/ship_with_delivery_dialog.h"
#include "apps/core/delivery/presentation/yalidine/yalidine_parcel_dialog.h"
#include "apps/core/delivery/presentation/yalidine/yalidine_parcel_status.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/enums/enum_support.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/carriers/shipment_status.h"
#include "core/services/carriers/yalidine_api.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/delivery/parcel_weight.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/resources/resources_service.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Item data of the platform's own entry in the method box. It stands for no DeliveryMethod, so
// chooseMethod() must test for it before turning the text into the enum.
const QString kPlatformEntry = QStringLiteral("deliveryPlatform");

// An empty company name counts as missing and falls through to the first and last name.
QString carrierName(const PartnerModel& carrier) {
    if (carrier.companyName() && !carrier.companyName()->isEmpty()) return *carrier.companyName();
    return carrier.firstName().value_or(QString()) + u' ' + carrier.lastName().value_or(QString());
}

// A field with its name above it: the placeholder alone goes once the field is filled.
QWidget* labelled(QLineEdit* field, const QString& key, QWidget* parent) {
    auto* box = new QWidget(parent);
    // The names derive from the field's: transport_cost gives transport_cost_box and
    // transport_cost_label. The field must therefore have its object name before it is passed in.
    box->setObjectName(field->objectName() + QStringLiteral("_box"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new PlainLabel(box);
    title->setObjectName(field->objectName() + QStringLiteral("_label"));
    keepText(title, key);
    title->setBuddy(field);
    // The field moves from its first parent into the box, so hiding the box hides title and field
    // together. renderTransport() relies on this through _tracking->parentWidget().
    field->setParent(box);
    column->addWidget(title);
    column->addWidget(field);
    return box;
}

// Case and outer spaces do not matter, so " YALIDINE " matches; a partner without a company name
// does not.
bool isYalidine(const PartnerModel& carrier) {
    return carrier.companyName().value_or(QString()).trimmed().toLower() ==
           QLatin1String("yalidine");
}

// Both coordinates are required, and one alone gives no place. An empty label is replaced by the
// address's own text.
std::optional<DeliveryPlace> placeOf(const std::optional<AddressModel>& address, QString label) {
    if (!address || !address->latitude() || !address->longitude()) return std::nullopt;
    if (label.isEmpty()) label = address->toFormattedString();
    return DeliveryPlace(label, *address->latitude(), *address->longitude());
}

// No delivery and no reference both give an empty string, so callers need no null test. The
// trimmed form is also the key under which apiFollowing() files its reports.
QString trimmedRef(const std::optional<DeliveryModel>& delivery) {
    return delivery && delivery->trackingRef() ? delivery->trackingRef()->trimmed() : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Who drives the delivery.

bool DeliveryEditorPage::platformBooked() const {
    // Reads the form's state and not the stored delivery, so a reference counts before it is
    // saved. The prefix test is case-sensitive: DL1042 passes, dl1042 does not.
    const DeliveryState& s = _provider.state();
    return s.deliveryMethod == DeliveryMethod::externalTransport && s.trackingRef &&
           s.trackingRef->startsWith(QLatin1String("DL"));
}

// One of three signs is enough: the user picked the platform entry, the reference is a platform
// one, or the carrier is the platform's partner. Any method other than external transport rules it
// out first, whatever carrier id is still in the state.
bool DeliveryEditorPage::shipsWithPlatform() const {
    const DeliveryState& s = _provider.state();
    if (s.deliveryMethod != DeliveryMethod::externalTransport) return false;
    if (_platformChosen || platformBooked()) return true;
    // The id is tested before the comparison because two empty optionals are equal: a delivery
    // without a carrier would otherwise pass for the platform's.
    return _platformCarrierId && s.transportProviderID == _platformCarrierId;
}

// The order of the tests decides. A stored Yalidine tracking number comes first, so with that
// integration usable the answer stays yalidine even if the form now names the platform's partner.
// Signs of the platform come next, and the chosen carrier last.
std::optional<DeliveryEditorPage::CarrierApi> DeliveryEditorPage::apiFor() const {
    const DeliveryState& s = _provider.state();
    if (s.deliveryMethod != DeliveryMethod::externalTransport) return std::nullopt;
    const bool yalidine = _yalidineIntegration && _yalidineIntegration->usable();
    const bool platform = _platformIntegration && _platformIntegration->usable();
    // Uses the stored reference, so a Yalidine number still being typed does not switch the API
    // through this test.
    if (_delivery && YalidineIntegration::isTracking(_delivery->trackingRef()) && yalidine)
        return CarrierApi::yalidine;
    // Once the platform is recognised the search ends here: without a usable integration the
    // answer is empty, and the Yalidine test below is not reached.
    if (shipsWithPlatform())
        return platform ? std::optional<CarrierApi>(CarrierApi::delivery) : std::nullopt;
    if (_yalidineCarrierId && s.transportProviderID == _yalidineCarrierId && yalidine)
        return CarrierApi::yalidine;
    return std::nullopt;
}

// Judged from the form of the reference alone, without asking the carrier. For the API in charge,
// true locks the method and carrier boxes in renderTransport() and rules out manual mode.
bool DeliveryEditorPage::apiShipmentExists(CarrierApi api,
                                           const std::optional<QString>& reference) const {
    if (api == CarrierApi::yalidine) return YalidineIntegration::isTracking(reference);
    return reference && reference->startsWith(QLatin1String("DL"));
}

// With no choice made, a stored ABC-7 under the platform API gives true, since a reference was
// entered that the API does not recognise. An empty or blank reference gives false, which leads a
// pending delivery to the booking card.
bool DeliveryEditorPage::isManual(CarrierApi api, const std::optional<QString>& reference) const {
    if (apiShipmentExists(api, reference)) return false;
    if (_manualChoice) return *_manualChoice;
    return reference && !reference->trimmed().isEmpty();
}

bool DeliveryEditorPage::manual() const {
    const std::optional<CarrierApi> api = apiFor();
    // The stored reference is used, as in renderTransport(), so both reach the same answer.
    const std::optional<QString> stored = _delivery ? _delivery->trackingRef() : std::nullopt;
    return !api || isManual(*api, stored);
}

// Choosing another method without saving does not release the delivery from its carrier. A return
// is excluded before its reference is looked at, because that reference belongs to the parcel of
// its source.
bool DeliveryEditorPage::drives() const {
    if (!_delivery || _delivery->deliveryMethod() != DeliveryMethod::externalTransport ||
        _delivery->isReturn())
        return false;
    return carrierDrives(trimmedRef(_delivery),
                         _platformIntegration && _platformIntegration->usable(),
                         _yalidineIntegration && _yalidineIntegration->usable());
}

bool DeliveryEditorPage::unreachable() const {
    if (!drives()) return false;
    // Looked up by the trimmed reference, so a report about an earlier parcel with another
    // reference has no effect.
    const auto found = _apiReachable.constFind(trimmedRef(_delivery));
    return found != _apiReachable.cend() && !*found;
}

// The carrier rules are consulted only for perishable goods. The flag is a parameter so that
// loadCarriers() can pass the result it has just waited for, while rendering passes the kept one.
bool DeliveryEditorPage::carrierTakes(const PartnerModel& carrier, bool perishable) const {
    return !perishable || CarrierRules::acceptsPerishable(carrier.companyName());
}

// Rendering calls this on every pass, so the answer is kept under the ids of the order lines.
// Lines with ids 12, none and 15 give the key "12,null,15", and the same key returns the kept
// answer without a query. The order counts too: "15,null,12" is another key.
QCoro::Task<bool> DeliveryEditorPage::checkPerishable() {
    QList<std::optional<qint64>> ids;
    QStringList parts;
    for (const DeliveryLineModel& line : _provider.state().deliveryLines) {
        ids << line.orderLineID();
        parts << (line.orderLineID() ? QString::number(*line.orderLineID())
                                     : QStringLiteral("null"));
    }
    const QString key = parts.join(u',');
    // An unset optional differs from any string, even an empty one, so the first call goes on to
    // the query also for a delivery without lines.
    if (key == _perishableKey) co_return _perishable;
    // Stored before the wait, so that renders happening meanwhile find the same key and do not
    // start the same query again.
    _perishableKey = key;
    QPointer<DeliveryEditorPage> self(this);
    CarrierRules& rules = _services.carrierRules;
    const bool perishable = co_await rules.holdsPerishable(ids);
    // A new render is needed only when the answer has turned, as the carrier entries and the
    // notice depend on it. The result is returned even if the page is gone, so callers make that
    // test themselves.
    if (self && perishable != _perishable) {
        _perishable = perishable;
        render();
    }
    co_return perishable;
}

// Reads the transport partners, adds a carrier where one is needed, notes the ids of the two known
// carriers and preselects one. After an addition or a renaming the list is read again, so the
// later steps work on stored partners with their ids.
QCoro::Task<void> DeliveryEditorPage::loadCarriers() {
    // renderTransport() can ask again while a load is waiting. The second call ends here, which
    // keeps the carriers below from being added twice.
    if (_carriersLoading) co_return;
    _carriersLoading = true;
    QPointer<DeliveryEditorPage> self(this);
    ScreenServices& s = _services;
    // Waited for first, because the preselection further down must know whether a carrier has to
    // accept perishable goods.
    const bool perishable = co_await checkPerishable();
    if (!self) co_return;
    PartnerListQuery query;
    query.partnerType = PartnerType::transportProvider;
    auto list = [&s, query]() { return s.partners.listPartners(100, query); };
    QList<PartnerModel> carriers = (co_await list()).items();
    if (!self) co_return;
    auto addCarrier = [&s](QString name) {
        return s.partners.addPartner(
            PartnerModel({.partnerType = QList<PartnerType>{PartnerType::transportProvider},
                          .companyName = name,
                          .isCompany = true}));
    };
    // With no transport partner at all a first one is created, so that there is a carrier to
    // offer.
    if (carriers.isEmpty()) {
        co_await addCarrier(QStringLiteral("Yalidine"));
        carriers = (co_await list()).items();
        if (!self) co_return;
    }
    bool platformCarrier = false;
    for (const PartnerModel& c : carriers)
        if (DeliveryIntegration::isCarrier(c.companyName())) platformCarrier = true;
    // The platform's partner is added only when its integration is usable and no listed company
    // name matches. Otherwise the present list goes through the renaming, and is read again only
    // if that changed something.
    if (_platformIntegration && _platformIntegration->usable() && !platformCarrier) {
        co_await addCarrier(QString::fromLatin1(CashOnDelivery::kCarrierName));
        carriers = (co_await list()).items();
    } else {
        const bool renamed = co_await s.cashOnDelivery.renameLegacyCarrier(carriers);
        if (renamed) carriers = (co_await list()).items();
    }
    if (!self) co_return;
    // Cleared first, so an id from an earlier load does not survive when no partner matches now.
    // With several matches the first in the list wins.
    _platformCarrierId.reset();
    for (const PartnerModel& c : carriers)
        if (DeliveryIntegration::isCarrier(c.companyName())) {
            _platformCarrierId = c.id();
            break;
        }
    std::optional<qint64> yalidineId;
    for (const PartnerModel& c : carriers)
        if (isYalidine(c)) {
            yalidineId = c.id();
            break;
        }
    // Assigned even when empty, which drops an id from an earlier load as well.
    _yalidineCarrierId = yalidineId;
    // A carrier already in the state is kept. Otherwise Yalidine is preferred if it takes the
    // goods, then the first listed carrier that does. If the list is Yalidine and a local courier,
    // and Yalidine refuses a perishable parcel, the courier is chosen; if all refuse, the state
    // stays without a carrier.
    if (!_provider.state().transportProviderID && !carriers.isEmpty()) {
        std::optional<qint64> chosen;
        for (const PartnerModel& c : carriers)
            if (carrierTakes(c, perishable) &&
                c.companyName().value_or(QString()).toLower() == QLatin1String("yalidine")) {
                chosen = c.id();
                break;
            }
        if (!chosen)
            for (const PartnerModel& c : carriers)
                if (carrierTakes(c, perishable)) {
                    chosen = c.id();
                    break;
                }
        if (chosen) _provider.setTransportProviderID(chosen);
    }
    // The list is set before the flag is cleared and the page rendered: with the list unset and
    // the flag down, renderTransport() would start another load.
    _carriers = carriers;
    _carriersLoading = false;
    render();
}

// Keeps the id as well as returning it, since shipsWithPlatform() and the carrier box compare
// against the member. The id comes back even if the page has gone, so the caller must test for
// that before using it.
QCoro::Task<std::optional<qint64>> DeliveryEditorPage::deliveryCarrierId() {
    QPointer<DeliveryEditorPage> self(this);
    const std::optional<qint64> id = co_await _services.cashOnDelivery.deliveryCarrierId();
    if (self) _platformCarrierId = id;
    co_return id;
}

// ---------------------------------------------------------------------------------------------
// The section.

QWidget* DeliveryEditorPage::buildTransport() {
    // Builds the widgets and wires their signals, while contents, visibility and enabled state are
    // left to renderTransport(). That method uses the pointers set here without testing them, so
    // this must run first. The box has no parent yet; the caller has to give it one.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("transport_section"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 20, 0, 0);
    auto* title = new PlainLabel(box);
    keepText(title, QStringLiteral("dlv.shipping"));
    QFont bold = title->font();
    bold.setBold(true);
    // Relative to the label's own font: 10 points become 11.
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    title->setFont(bold);
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    _method = new QComboBox(box);
    _method->setObjectName(QStringLiteral("delivery_method"));
    keepAccessibleName(_method, QStringLiteral("dlv.method"), true);
    _carrier = new QComboBox(box);
    _carrier->setObjectName(QStringLiteral("delivery_carrier"));
    keepAccessibleName(_carrier, QStringLiteral("dlv.carrier"), true);
    row->addWidget(_method, 1);
    row->addWidget(_carrier, 1);
    column->addLayout(row);
    _perishableNotice = new PlainLabel(box);
    keepText(_perishableNotice, QStringLiteral("carrier.perishable_parcel"));
    _perishableNotice->setObjectName(QStringLiteral("perishable_notice"));
    _perishableNotice->setWordWrap(true);
    column->addWidget(_perishableNotice);
    _connectHint = new QWidget(box);
    auto* hint = new QHBoxLayout(_connectHint);
    hint->setContentsMargins(0, 0, 0, 0);
    auto* hintText = new PlainLabel(_connectHint);
    keepText(hintText, QStringLiteral("yal.connect_hint"));
    hintText->setWordWrap(true);
    auto* connectButton = new QPushButton(_connectHint);
    keepText(connectButton, QStringLiteral("yal.connect"));
    connectButton->setObjectName(QStringLiteral("yalidine_connect"));
    connectButton->setProperty("variant", "text");
    hint->addWidget(hintText, 1);
    hint->addWidget(connectButton);
    column->addWidget(_connectHint);
    // Opens the settings page where the integration is configured; the hint is shown while
    // Yalidine is chosen but not usable.
    connect(connectButton, &QPushButton::clicked, this,
            [this] { _navigation.push(QStringLiteral("/setting/delivery_platform")); });
    _modeRow = new QWidget(box);
    auto* modes = new QHBoxLayout(_modeRow);
    modes->setContentsMargins(0, 0, 0, 0);
    _modeApi = new QRadioButton(_modeRow);
    _modeApi->setObjectName(QStringLiteral("mode_api"));
    _modeManual = new QRadioButton(_modeRow);
    keepText(_modeManual, QStringLiteral("dlv.mode_manual"));
    _modeManual->setObjectName(QStringLiteral("mode_manual"));
    // The group is exclusive, so checking one button unchecks the other and both emit toggled.
    auto* group = new QButtonGroup(_modeRow);
    group->addButton(_modeApi);
    group->addButton(_modeManual);
    modes->addWidget(_modeApi);
    modes->addWidget(_modeManual);
    modes->addStretch(1);
    column->addWidget(_modeRow);
    connect(_modeApi, &QRadioButton::toggled, this, [this](bool on) {
        // The button going off is ignored, and the one going on records the choice. _rendering
        // filters out the setChecked() calls of renderTransport(), which would otherwise be taken
        // for a choice of the user.
        if (_rendering || !on) return;
        _manualChoice = false;
        render();
    });
    connect(_modeManual, &QRadioButton::toggled, this, [this](bool on) {
        if (_rendering || !on) return;
        _manualChoice = true;
        render();
    });
    _manualRow = new QWidget(box);
    auto* manualLine = new QHBoxLayout(_manualRow);
    manualLine->setContentsMargins(0, 0, 0, 0);
    _cost = new QLineEdit(_manualRow);
    _cost->setObjectName(QStringLiteral("transport_cost"));
    keepPlaceholder(_cost, QStringLiteral("dlv.cost"));
    _cost->setMaximumWidth(200);
    manualLine->addWidget(labelled(_cost, QStringLiteral("dlv.cost"), _manualRow), 0,
                          Qt::AlignBottom);
    // textEdited reports typing and not setText(), so filling the field from code does not write
    // back into the state.
    connect(_cost, &QLineEdit::textEdited, this, [this](const QString& text) {
        _provider.setTransportCost(Decimal::tryParseInput(text));
    });
    _platformRefBox = new QWidget(_manualRow);
    auto* refColumn = new QVBoxLayout(_platformRefBox);
    refColumn->setContentsMargins(0, 0, 0, 0);
    auto* refLine = new QHBoxLayout;
    _platformRef = new QLineEdit(_platformRefBox);
    _platformRef->setObjectName(QStringLiteral("platform_ref"));
    keepPlaceholder(_platformRef, QStringLiteral("deliveryp.manual_ref"));
    auto* link = new QPushButton(_platformRefBox);
    keepText(link, QStringLiteral("deliveryp.link"));
    link->setObjectName(QStringLiteral("platform_link"));
    refLine->addWidget(_platformRef, 1);
    refLine->addWidget(link);
    refColumn->addLayout(refLine);
    auto* refHelp = new PlainLabel(_platformRefBox);
    keepText(refHelp, QStringLiteral("deliveryp.manual_ref_help"));
    refHelp->setWordWrap(true);
    refColumn->addWidget(refHelp);
    manualLine->addWidget(_platformRefBox, 1);
    connect(link, &QPushButton::clicked, this, [this] { run(linkPlatformRef()); });
    _tracking = new QLineEdit(_manualRow);
    _tracking->setObjectName(QStringLiteral("tracking_ref"));
    keepPlaceholder(_tracking, QStringLiteral("dlv.tracking"));
    manualLine->addWidget(labelled(_tracking, QStringLiteral("dlv.tracking"), _manualRow), 1,
                          Qt::AlignBottom);
    // The text reaches the state at each edit, not the store. platformBooked() reads it there, so
    // a typed DL1042 counts as a platform reference before Save.
    connect(_tracking, &QLineEdit::textEdited, this,
            [this](const QString& text) { _provider.setTrackingRef(text); });
    column->addWidget(_manualRow);
    _apiHolder = new QWidget(box);
    _apiLayout = new QVBoxLayout(_apiHolder);
    _apiLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_apiHolder);

    // activated is emitted for a choice by the user and not for setCurrentIndex(), so refilling
    // the box starts nothing here.
    connect(_method, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0) run(chooseMethod(_method->itemData(index).toString()));
    });
    connect(_carrier, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index < 0) return;
        _provider.setTransportProviderID(_carrier->itemData(index).toLongLong());
        // The earlier choice between API and manual entry was made for another carrier. Without
        // it, isManual() decides again from the stored reference.
        _manualChoice.reset();
        render();
    });
    return box;
}

// Takes the item data of the method box: either the platform's marker or the name of a
// DeliveryMethod.
QCoro::Task<void> DeliveryEditorPage::chooseMethod(QString method) {
    _manualChoice.reset();
    if (method == kPlatformEntry) {
        // Set before the wait below, so the delivery counts as the platform's while the partner id
        // is still being asked for.
        _platformChosen = true;
        _provider.setDeliveryMethod(DeliveryMethod::externalTransport);
        QPointer<DeliveryEditorPage> self(this);
        const std::optional<qint64> id = co_await deliveryCarrierId();
        // Without an id the carrier in the state stays as it was, and _platformChosen alone keeps
        // the platform selected.
        if (self && id) _provider.setTransportProviderID(id);
        co_return;
    }
    _platformChosen = false;
    _provider.setDeliveryMethod(enumFromName<DeliveryMethod>(method));
    // Leaving the platform must drop its partner too. Otherwise shipsWithPlatform() would still
    // recognise the id, and choosing plain external transport would lead straight back to the
    // platform entry.
    if (_platformCarrierId && _provider.state().transportProviderID == _platformCarrierId)
        _provider.setTransportProviderID(std::nullopt);
}

// Brings the section in line with three sources: the state gives the selected method and carrier,
// the stored delivery tells whether a shipment exists, and the integrations tell what can be used.
// Most widgets are updated in place, but the carrier's panel or card is replaced when its key
// changes.
void DeliveryEditorPage::renderTransport() {
    const DeliveryState& s = _provider.state();
    const bool platformUsable = _platformIntegration && _platformIntegration->usable();
    const bool yalidineUsable = _yalidineIntegration && _yalidineIntegration->usable();
    const bool platform = platformUsable && shipsWithPlatform();
    const std::optional<CarrierApi> api = apiFor();
    const std::optional<QString> stored = _delivery ? _delivery->trackingRef() : std::nullopt;
    // Tied to the API now in charge: without one this is false, and the method and carrier boxes
    // stay enabled even if some reference is stored.
    const bool exists = api && apiShipmentExists(*api, stored);
    const bool isManualMode = !api || isManual(*api, stored);
    const bool pending = _delivery && _delivery->state() == DeliveryStatus::pending;
    const bool external = s.deliveryMethod == DeliveryMethod::externalTransport;
    // The perishable check reads the store only when the lines changed.
    startDetached(this, checkPerishable(), QStringLiteral("Perishable goods"));

    {
        // clear() and addItem() change the current index; the blocker keeps the refill from
        // emitting signals until this block ends.
        const QSignalBlocker blocker(_method);
        _method->clear();
        for (const DeliveryMethod m : enumValues<DeliveryMethod>())
            _method->addItem(translate(QStringLiteral("enum.delivery_method.") + enumName(m)),
                             enumName(m));
        if (platformUsable)
            _method->addItem(translate(QStringLiteral("deliveryp.method")), kPlatformEntry);
        // In the state the platform is external transport, so its entry needs a value of its own
        // here. An unset method is shown as own delivery without being written to the state.
        const QString value =
            platform ? kPlatformEntry
                     : enumName(s.deliveryMethod.value_or(DeliveryMethod::ownDelivery));
        _method->setCurrentIndex(_method->findData(value));
        // Locked while a carrier shipment exists, because the stored reference belongs to that
        // carrier.
        _method->setEnabled(!exists);
    }
    const bool showCarrier = !platform && external;
    _carrier->setVisible(showCarrier);
    // Loads the list when it is first needed, and again after a booking or forgetShipment() has
    // reset _carriers.
    if (showCarrier && !_carriers && !_carriersLoading) run(loadCarriers());
    {
        const QSignalBlocker blocker(_carrier);
        _carrier->clear();
        auto* model = qobject_cast<QStandardItemModel*>(_carrier->model());
        for (const PartnerModel& c : _carriers.value_or(QList<PartnerModel>())) {
            // The platform is chosen through the method box, so its partner is not offered as a
            // carrier as well.
            if (_platformCarrierId && c.id() == _platformCarrierId) continue;
            const bool takes = carrierTakes(c, _perishable);
            _carrier->addItem(takes ? carrierName(c)
                                    : translate(QStringLiteral("carrier.refuses_perishable"),
                                                {{QStringLiteral("name"), carrierName(c)}}),
                              c.id().value_or(0));
            // A refusing carrier stays visible with the reason in its text but cannot be picked.
            // The entry just added is the last one, hence count() - 1: row 2 when there are three.
            if (!takes && model) {
                QStandardItem* item = model->item(_carrier->count() - 1);
                item->setEnabled(false);
                item->setForeground(AppColors::textMuted());
            }
        }
        // findData() gives -1 for a carrier that is not listed, for example while the list is
        // still loading, and the box then shows no selection.
        _carrier->setCurrentIndex(s.transportProviderID ? _carrier->findData(*s.transportProviderID)
                                                        : -1);
        _carrier->setEnabled(!exists);
    }
    _perishableNotice->setVisible(_perishable && !platform && external);
    // _yalidineCarrierId is tested before the comparison, since an unknown id and an unset carrier
    // would compare equal and show the hint without cause.
    _connectHint->setVisible(!platform && external && _yalidineCarrierId &&
                             s.transportProviderID == _yalidineCarrierId && !yalidineUsable);
    // The choice is offered until a shipment exists or the delivery leaves the pending state.
    _modeRow->setVisible(api && !exists && pending);
    if (api) {
        _modeApi->setText(translate(*api == CarrierApi::delivery
                                        ? QStringLiteral("deliveryp.mode_api")
                                        : QStringLiteral("yal.mode_api")));
        // These calls emit toggled without a blocker, so _rendering must be set while this method
        // runs to keep the handlers from recording a choice.
        _modeApi->setChecked(!isManualMode);
        _modeManual->setChecked(isManualMode);
    }
    // Covers carriers without an API too, since an empty api makes isManualMode true.
    _manualRow->setVisible(isManualMode && external);
    // A platform reference entered by hand goes through linkPlatformRef(), which looks it up
    // first, so the reference box takes the place of the free tracking field.
    const bool platformRef = api == CarrierApi::delivery;
    _platformRefBox->setVisible(platformRef);
    // The parent is the box made by labelled(), so the title disappears with its field.
    _tracking->parentWidget()->setVisible(!platformRef);

    // The carrier's panel, or its booking card; a panel is made anew for a new shipment.
    QString key;
    // A return keeps its source's reference for the record: no panel follows that parcel.
    const bool returned = _delivery && _delivery->isReturn();
    // The key says what the holder should contain, and an empty one means nothing. A stored DL1042
    // at generation 0 gives "panel-dl|DL1042|0|" and the name of the state, so a change of any of
    // these makes a new panel. The cards have fixed keys and stay through repeated renders.
    if (api && !isManualMode && !returned) {
        if (exists)
            key = (*api == CarrierApi::delivery ? QStringLiteral("panel-dl|")
                                                : QStringLiteral("panel-yal|")) +
                  stored->trimmed() + u'|' + QString::number(_panelGeneration) + u'|' +
                  enumName(_delivery->state());
        else if (pending)
            key = *api == CarrierApi::delivery ? QStringLiteral("card-dl")
                                               : QStringLiteral("card-yal");
    }
    // A panel's report can reach render() through apiFollowing(). Stopping at an unchanged key
    // leaves that panel in place instead of replacing it in answer to its own report.
    if (key == _panelKey) return;
    _panelKey = key;
    // takeAt() hands over the layout item but does not delete the widget, so both are disposed of.
    // deleteLater() is needed because this render may have been started by a signal or callback of
    // that very widget, which has to return first.
    while (QLayoutItem* item = _apiLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (key.isEmpty()) return;
    if (key.startsWith(QLatin1String("panel-dl"))) {
        PlatformStatusCallbacks callbacks;
        // The callbacks hold the page pointer directly: the panel is a child of _apiHolder and
        // does not outlive the page.
        callbacks.onOfferAccepted = [this](Decimal price) { run(onOfferAccepted(price)); };
        callbacks.onSteps = [this](QList<DeliveryStatus> steps) {
            run(followCarrier(steps, QStringLiteral("Velkar")));
        };
        callbacks.onDriver = [this](QString name, std::optional<QString> phone) {
            run(keepDriver(name, phone));
        };
        callbacks.onBookAgain = [this] { run(forgetShipment()); };
        // Captured by value, so a late report is filed under the reference this panel was made
        // for, even if the page now shows another.
        const QString reference = *stored;
        callbacks.onFollowing = [this, reference](bool found) { apiFollowing(reference, found); };
        // The state is part of the key, so a change of state gives a new panel. The driver is not,
        // so keepDriver() can store a name without replacing the panel that reported it.
        _apiLayout->addWidget(new DeliveryPlatformStatus(
            {_services.http, _services.cashOnDelivery, _services.seams.clipboard,
             _services.seams.urls},
            _platformIntegration->api(_services.http), *stored, _delivery->state(),
            _delivery->driverName(), _delivery->driverPhone(), callbacks, _apiHolder));
    } else if (key.startsWith(QLatin1String("panel-yal"))) {
        YalidineStatusCallbacks callbacks;
        callbacks.onSteps = [this](QList<DeliveryStatus> steps) {
            run(followCarrier(steps, QStringLiteral("Yalidine")));
        };
        callbacks.onDeleted = [this] { run(forgetShipment()); };
        const QString reference = stored->trimmed();
        callbacks.onFound = [this, reference](bool found) { apiFollowing(reference, found); };
        _apiLayout->addWidget(new YalidineParcelStatus(
            _yalidineIntegration->api(_services.http), reference, _delivery->state(),
            _services.seams.clipboard, _services.seams.urls, callbacks, _apiHolder));
    } else {
        // The empty key and both panels are dealt with above, so what remains is one of the two
        // booking cards.
        const bool onPlatform = key == QLatin1String("card-dl");
        auto* card = new CarrierCard(
            onPlatform ? AppIcon::storefront : AppIcon::receipt,
            plainText(onPlatform ? QStringLiteral("Velkar") : QStringLiteral("Yalidine")), nullptr,
            _apiHolder);
        auto* intro = new PlainLabel(translate(onPlatform ? QStringLiteral("deliveryp.ship_intro")
                                                          : QStringLiteral("yal.create_intro")),
                                     card);
        intro->setWordWrap(true);
        card->addBody(intro);
        auto* book = new QPushButton(translate(onPlatform ? QStringLiteral("deliveryp.ship_with")
                                                          : QStringLiteral("yal.create")),
                                     card);
        book->setObjectName(onPlatform ? QStringLiteral("ship_with_platform")
                                       : QStringLiteral("create_yalidine"));
        connect(book, &QPushButton::clicked, this, [this, onPlatform] {
            run(onPlatform ? shipWithPlatform() : createYalidineParcel());
        });
        card->addBody(book);
        _apiLayout->addWidget(card);
    }
}

// ---------------------------------------------------------------------------------------------
// What the carrier says.

QCoro::Task<void> DeliveryEditorPage::followCarrier(QList<DeliveryStatus> steps, QString carrier) {
    // Carries the steps a carrier reported over to the stored delivery, then loads the form from
    // the store once at the end. The panel may report again while a step is being saved, and
    // _following turns that second call away.
    if (_following || !_delivery || !_deliveryId) co_return;
    _following = true;
    QPointer<DeliveryEditorPage> self(this);
    // Copied before the first wait, so the whole run stays with one delivery.
    const qint64 id = *_deliveryId;
    DeliveryProvider& provider = _provider;
    std::exception_ptr failure;
    for (const DeliveryStatus step : steps) {
        // Read before each step because the previous one may have changed the state. From pending,
        // the steps sent and done are both applied in turn; from sent, the first is passed over
        // and only done is applied.
        const std::optional<DeliveryModel> now = co_await provider.getDelivery(id);
        if (!self) co_return;
        // The delivery is no longer in the store, so nothing is left to follow. The flag is
        // released or later reports would be turned away.
        if (!now) {
            _following = false;
            co_return;
        }
        // Starts as a success with no message, so a step that fits neither case below passes
        // without effect.
        Outcome<void> done = Outcome<void>::success();
        QString message;
        if (step == DeliveryStatus::sent && now->state() == DeliveryStatus::pending) {
            done = co_await capture(provider.sentDelivery(*now));
            message = QStringLiteral("dlv.follow_sent");
        } else if (step == DeliveryStatus::done && now->state() == DeliveryStatus::sent) {
            done = co_await capture(provider.markDelivered(*now));
            message = QStringLiteral("dlv.follow_done");
        }
        if (!self) co_return;
        // A failed step ends the loop, as the next one builds on the state this one was to reach.
        // The failure is kept and shown after the form has been refreshed.
        if (!done.ok()) {
            failure = done.failure();
            break;
        }
        if (!message.isEmpty())
            UIHelper::showSnackBar(translate(message, {{QStringLiteral("carrier"), carrier}}));
    }
    // Read even after a failure, because earlier steps of the same run may have been stored.
    const std::optional<DeliveryModel> fresh = co_await provider.getDelivery(id);
    if (!self) co_return;
    if (fresh) loadForm(*fresh);
    if (failure) UIHelper::showErrorSnackBar(UIHelper::failureText(failure));
    // Released after the form is loaded, so a report arriving during the reload is still turned
    // away.
    _following = false;
}

QCoro::Task<void> DeliveryEditorPage::keepDriver(QString name, std::optional<QString> phone) {
    // Gives way to followCarrier(), which saves and rereads the same delivery.
    if (!_delivery || _following) co_return;
    _provider.setDriverName(name);
    // A missing phone leaves the number already in the state.
    if (phone) _provider.setDriverPhone(phone);
    QPointer<DeliveryEditorPage> self(this);
    co_await _provider.editDelivery(*_delivery);
    if (!self || !_deliveryId) co_return;
    const std::optional<DeliveryModel> fresh = co_await _provider.getDelivery(*_deliveryId);
    if (!self || !fresh) co_return;
    // Only the stored copy is replaced and the page rendered; the form is not loaded anew here,
    // unlike in onOfferAccepted().
    _delivery = fresh;
    render();
}

// The accepted price becomes the transport cost and is saved at once, without waiting for Save.
// The form is then loaded from the stored result.
QCoro::Task<void> DeliveryEditorPage::onOfferAccepted(Decimal price) {
    if (!_delivery) co_return;
    _provider.setTransportCost(price);
    QPointer<DeliveryEditorPage> self(this);
    co_await _provider.editDelivery(*_delivery);
    if (!self || !_deliveryId) co_return;
    const std::optional<DeliveryModel> fresh = co_await _provider.getDelivery(*_deliveryId);
    if (self && fresh) loadForm(*fresh);
}

// Drops the stored link to a carrier's shipment and rereads the delivery, after which it can be
// booked again. The page's own fields are reset only once the reread has succeeded.
QCoro::Task<void> DeliveryEditorPage::forgetShipment() {
    if (!_delivery || !_deliveryId) co_return;
    QPointer<DeliveryEditorPage> self(this);
    co_await _services.deliveries.forgetCarrierShipment(*_deliveryId);
    if (!self) co_return;
    const std::optional<DeliveryModel> fresh = co_await _provider.getDelivery(*_deliveryId);
    if (!self || !fresh) co_return;
    // The generation keeps the next panel's key apart from the old one. The manual choice and the
    // carrier list go too, before loadForm(), so that the form comes up without leftovers of the
    // former shipment.
    ++_panelGeneration;
    _manualChoice.reset();
    _carriers.reset();
    loadForm(*fresh);
}

void DeliveryEditorPage::apiFollowing(const QString& reference, bool found) {
    const QString key = reference.trimmed();
    // The default is the opposite of found, so an unknown reference never looks like a repeat: a
    // first true for DL1042 is compared with false and gets stored. A repeated answer returns
    // without a render.
    if (_apiReachable.value(key, !found) == found && _apiReachable.contains(key)) return;
    _apiReachable.insert(key, found);
    render();
}

// ---------------------------------------------------------------------------------------------
// Booking.

QCoro::Task<std::optional<Decimal>> DeliveryEditorPage::parcelWeightKg() {
    // Lines and typed weight are copied from the state before the wait, so both belong to the same
    // moment and the page is not used afterwards. proposed() then settles the weight, given the
    // typed one.
    const QList<DeliveryLineModel> lines = _provider.state().deliveryLines;
    const std::optional<Decimal> typed = _provider.state().weight;
    const ParcelWeight weight = co_await ParcelWeight::of(lines, _services.database);
    co_return weight.proposed(typed);
}

// The caller must have put the reference into the state already, and _delivery must be set. False
// covers a failed save as well as a page that has gone, so callers test their own QPointer too.
QCoro::Task<bool> DeliveryEditorPage::storeBooked(QString reference) {
    QPointer<DeliveryEditorPage> self(this);
    Outcome<void> saved = co_await capture(_provider.editDelivery(*_delivery));
    if (!self) co_return false;
    if (!saved.ok()) {
        // The carrier holds the shipment: the state keeps its reference so that Save stores it.
        UIHelper::showErrorSnackBar(
            translate(QStringLiteral("dlv.booking_not_saved"),
                      {{QStringLiteral("reference"), reference},
                       {QStringLiteral("error"), UIHelper::failureText(saved.failure())}}));
        co_return false;
    }
    co_return true;
}

// Gathers both ends of the trip, the weight and the amount due, lets the dialog book, then writes
// the booking into the state, saves and reloads.
QCoro::Task<void> DeliveryEditorPage::shipWithPlatform() {
    if (!_delivery || !_platformIntegration) co_return;
    QPointer<DeliveryEditorPage> self(this);
    ScreenServices& s = _services;
    // A copy, so that one booking uses the same integration throughout, even if onPickupChanged
    // replaces _platformIntegration while the dialog is open.
    const DeliveryIntegration integration = *_platformIntegration;
    const std::optional<CompanyModel> company = co_await s.companies.getCompany();
    const std::optional<qint64> orderId =
        _delivery->orderId() != 0 ? std::optional<qint64>(_delivery->orderId()) : std::nullopt;
    const Decimal due = co_await s.cashOnDelivery.amountToCollect(orderId);
    std::optional<OrderModel> order;
    if (orderId) order = co_await s.invoices.getOrder(*orderId);
    if (!self) co_return;
    // The first address found wins: the one chosen in the form, then the stored delivery's, then
    // the order's. The partner's default address serves only when none of these leads to an
    // address.
    std::optional<qint64> destinationId = _provider.state().deliveryAddressID;
    if (!destinationId) destinationId = _delivery->deliveryAddressID();
    if (!destinationId && order) destinationId = order->deliveryAddressID();
    std::optional<AddressModel> destination = co_await s.resources.getAddress(destinationId);
    if (!self) co_return;
    if (!destination && _partner) destination = _partner->defaultAddress();
    std::optional<qint64> originId;
    if (company) originId = company->defaultAddressID();
    // Stands in when the company has no default address id.
    if (!originId && company && company->address()) originId = company->address()->id();
    const std::optional<AddressModel> origin = co_await s.resources.getAddress(originId);
    if (!self) co_return;
    QStringList typed;
    // The index is used directly in the partner's address list, so the box must keep its rows in
    // that order. An index out of range, such as -1 for no selection, gives an empty text.
    const int chosen = _addressBox->currentIndex();
    const QList<AddressModel> addresses =
        _partner ? _partner->addresses().value_or(QList<AddressModel>()) : QList<AddressModel>();
    // The chosen address as it reads, without the marks that keep it in order on screen.
    typed << (chosen >= 0 && chosen < addresses.size() ? deliveryAddressText(addresses.at(chosen))
                                                       : QString())
          << _address1->text() << _city->text() << _stateField->text();
    // Blank pieces are dropped before joining: no chosen address, then "Depot", "Oran" and a blank
    // state give "Depot, Oran".
    QStringList parts;
    for (const QString& text : typed)
        if (!text.trimmed().isEmpty()) parts << text.trimmed();
    QString destinationText = parts.join(QStringLiteral(", "));
    // What the form says goes first, and the stored address serves only when the form gives no
    // text at all.
    if (destinationText.isEmpty() && destination)
        destinationText = destination->toFormattedString();
    const std::optional<Decimal> weight = co_await parcelWeightKg();
    if (!self) co_return;
    const QString companyAddress =
        company && company->address() ? company->address()->toFormattedString() : QString();
    ShipWithDeliveryRequest request;
    request.pickupAddress = companyAddress;
    request.pickupContact = company ? company->companyName().value_or(QString()) : QString();
    request.pickupPhone = company ? company->phone().value_or(QString()) : QString();
    request.dropoffAddress = destinationText;
    // Contact and phone are taken from the page as they stand, so a phone number not yet saved is
    // used as well.
    request.dropoffContact = _partnerName->text().trimmed();
    request.dropoffPhone = _phoneField->text().trimmed();
    // A pickup point kept in the integration wins. The company's address replaces it only if it
    // has both coordinates; otherwise the dialog starts without one.
    request.savedPickup = integration.pickup ? integration.pickup : placeOf(origin, companyAddress);
    // Bound here so that the callback below does not have to reach them through the page, which
    // may be gone when it runs.
    Clock& clock = s.seams.clock;
    DatabaseService& database = s.database;
    // The new pickup point is saved on its own, whether or not a booking follows. The integration
    // is then read back so that _platformIntegration includes it, but only if the page still
    // exists.
    request.onPickupChanged = [this, self, &database, &clock](DeliveryPlace place) {
        startDetached(
            [self, this, &database, &clock, place]() -> QCoro::Task<void> {
                DeliveryIntegrationStore store(database, clock);
                co_await store.savePickup(place);
                const std::optional<DeliveryIntegration> again = co_await store.get();
                if (self) _platformIntegration = again;
            },
            QStringLiteral("The usual pickup point"));
    };
    request.dropoffPlace = placeOf(destination, destinationText);
    request.amountDue = due;
    request.weight = weight;
    const std::optional<BookedShipment> booked =
        co_await ShipWithDeliveryDialog::show(this, integration.api(s.http), s.http, request);
    if (!self || !booked || !_delivery) co_return;
    // Fills in the location the address lacked from the drop-off of the booking, so that placeOf()
    // finds one next time. An address that already has both coordinates is left alone.
    if (booked->dropoff && destination && destination->id() &&
        (!destination->latitude() || !destination->longitude()))
        co_await s.resources.setAddressLocation(*destination->id(), booked->dropoff->lat(),
                                                booked->dropoff->lng());
    if (!self) co_return;
    const std::optional<qint64> carrier = co_await deliveryCarrierId();
    if (!self) co_return;
    // Method and reference go in together, as platformBooked() requires external transport besides
    // the DL prefix.
    _provider.setDeliveryMethod(DeliveryMethod::externalTransport);
    _provider.setTransportProviderID(carrier);
    _provider.setTrackingRef(booked->reference);
    // A booking without a price leaves the transport cost as it was.
    if (booked->price) _provider.setTransportCost(booked->price);
    const bool stored = co_await storeBooked(booked->reference);
    if (!self || !stored) co_return;
    UIHelper::showSuccessSnackBar(translate(QStringLiteral("deliveryp.booked"),
                                            {{QStringLiteral("reference"), booked->reference}}));
    Outcome<std::optional<DeliveryModel>> fresh =
        co_await capture(_provider.getDelivery(*_deliveryId));
    if (!self) co_return;
    if (!fresh.ok()) {
        UIHelper::showErrorSnackBar(
            translate(QStringLiteral("dlv.booking_not_saved"),
                      {{QStringLiteral("reference"), booked->reference},
                       {QStringLiteral("error"), UIHelper::failureText(fresh.failure())}}));
        co_return;
    }
    if (fresh.value()) {
        // A new generation gives a new panel, and the carriers are read again when next shown. The
        // manual choice needs no reset, since isManual() ignores it once a DL reference is stored.
        ++_panelGeneration;
        _carriers.reset();
        loadForm(*fresh.value());
    }
}

// Checks that a parcel can be made, collects its contents, recipient and amount, and lets the
// dialog create it. Saving the result is left to setTracking().
QCoro::Task<void> DeliveryEditorPage::createYalidineParcel() {
    if (!_delivery || !_yalidineIntegration) co_return;
    // The carrier box only disables a refusing carrier in its list; one already in the state stays
    // selected. The rule is therefore tested again before a parcel is made.
    if (_perishable && !CarrierRules::acceptsPerishable(QStringLiteral("Yalidine"))) {
        UIHelper::showErrorSnackBar(
            translate(QStringLiteral("carrier.refuses_perishable"),
                      {{QStringLiteral("name"), QStringLiteral("Yalidine")}}));
        co_return;
    }
    QPointer<DeliveryEditorPage> self(this);
    ScreenServices& s = _services;
    const YalidineIntegration integration = *_yalidineIntegration;
    const std::optional<CompanyModel> company = co_await s.companies.getCompany();
    if (!self) co_return;
    // The wilaya set in the integration wins, and the state of the company's address stands in for
    // it. If both are blank the user is sent to the settings, as the parcel needs an origin.
    QString origin = integration.fromWilaya.value_or(QString());
    if (origin.isEmpty() && company && company->address())
        origin = company->address()->state().value_or(QString());
    if (origin.trimmed().isEmpty()) {
        UIHelper::showWarningSnackBar(translate(QStringLiteral("yal.no_from_wilaya")));
        _navigation.push(QStringLiteral("/setting/delivery_platform"));
        co_return;
    }
    std::optional<OrderModel> order;
    if (_delivery->orderId() != 0) order = co_await s.invoices.getOrder(_delivery->orderId());
    if (!self) co_return;
    QStringList products;
    QSet<qint64> carried;
    for (const DeliveryLineModel& line : _delivery->deliveryLines())
        if (line.orderLineID()) carried.insert(*line.orderLineID());
    // The quantity is the order line's less what was cancelled: 5 ordered and 2 cancelled read "3
    // x" and the description. A missing cancelled quantity counts as zero.
    if (order && order->orderLines())
        for (const OrderLineModel& line : *order->orderLines())
            if (line.id() && carried.contains(*line.id()))
                products
                    << (line.quantity() - line.cancelledQuantity().value_or(Decimal())).toString() +
                           QStringLiteral(" x ") + line.description();
    const std::optional<AddressModel> destination =
        _partner ? _partner->defaultAddress() : std::nullopt;
    const std::optional<Decimal> weight = co_await parcelWeightKg();
    if (!self) co_return;
    // What the carrier collects is what the order still owes, in whole dinars.
    const std::optional<qint64> orderId =
        _delivery->orderId() != 0 ? std::optional<qint64>(_delivery->orderId()) : std::nullopt;
    const Decimal due = co_await s.cashOnDelivery.amountToCollect(orderId);
    if (!self) co_return;
    YalidineParcelInputs inputs;
    inputs.weight = weight;
    inputs.fromWilaya = origin;
    // Takes the first reference there is: the delivery's own, then the order's, and at last the
    // delivery's id as text.
    inputs.orderId =
        !_delivery->deliveryRef().isEmpty()
            ? _delivery->deliveryRef()
            : (order && order->orderRef() ? *order->orderRef() : QString::number(*_deliveryId));
    inputs.recipientName = _partnerName->text().trimmed();
    inputs.recipientPhone = _phoneField->text().trimmed();
    QStringList lines;
    if (destination) {
        if (!destination->address1().value_or(QString()).trimmed().isEmpty())
            lines << destination->address1()->trimmed();
        if (!destination->address2().value_or(QString()).trimmed().isEmpty())
            lines << destination->address2()->trimmed();
    }
    inputs.address = lines.join(QStringLiteral(", "));
    inputs.city = destination ? destination->city().value_or(QString()) : QString();
    inputs.state = destination ? destination->state().value_or(QString()) : QString();
    inputs.products = products.join(QStringLiteral(", "));
    // Rounding comes first because toLongLong() gives 0 for text with a fraction: 1250.4 becomes
    // 1250 and can then be read.
    inputs.amountToCollect = due.round(0).toString().toLongLong();
    const std::optional<YalidineParcel> parcel =
        co_await YalidineParcelDialog::show(this, integration.api(s.http), inputs);
    if (!self || !parcel) co_return;
    // The parcel exists from here on, so its number is shown before the save, which can still
    // fail.
    UIHelper::showSuccessSnackBar(
        translate(QStringLiteral("yal.created"), {{QStringLiteral("tracking"), parcel->tracking}}));
    co_await setTracking(parcel->tracking);
}

// Links an existing platform shipment by its reference. The state is left untouched until the
// shipment is found and the partner id is known, so a failure on the way keeps the form as it was.
QCoro::Task<void> DeliveryEditorPage::linkPlatformRef() {
    if (!_platformIntegration) co_return;
    // The DL test in apiShipmentExists() is case-sensitive, so a typed dl1042 has to become DL1042
    // before it is stored.
    const QString reference = _platformRef->text().trimmed().toUpper();
    if (reference.isEmpty()) co_return;
    QPointer<DeliveryEditorPage> self(this);
    DeliveryPlatformApi api = _platformIntegration->api(_services.http);
    Outcome<std::optional<QJsonObject>> found =
        co_await capture(api.shipmentByReference(reference));
    if (!self) co_return;
    if (!found.ok()) {
        UIHelper::showErrorSnackBar(UIHelper::failureText(found.failure()));
        co_return;
    }
    // The lookup itself worked but found no such shipment, which calls for another message than
    // the failed call above.
    if (!found.value()) {
        UIHelper::showWarningSnackBar(translate(QStringLiteral("deliveryp.ref_not_found"),
                                                {{QStringLiteral("reference"), reference}}));
        co_return;
    }
    // If the price or its amount is missing, Qt gives an undefined value here, neither test below
    // matches, and the transport cost is left alone.
    const QJsonValue amount =
        found.value()->value(QStringLiteral("price")).toObject().value(QStringLiteral("amount"));
    std::optional<Decimal> price;
    // Fixed notation with six decimals turns 450.5 into 450.500000. The default format would write
    // a million as 1e+06.
    if (amount.isDouble()) price = Decimal::tryParse(QString::number(amount.toDouble(), 'f', 6));
    if (amount.isString()) price = Decimal::tryParseInput(amount.toString());
    Outcome<std::optional<qint64>> carrier = co_await capture(deliveryCarrierId());
    if (!self) co_return;
    if (!carrier.ok()) {
        UIHelper::showErrorSnackBar(UIHelper::failureText(carrier.failure()));
        co_return;
    }
    _provider.setTransportProviderID(carrier.value());
    if (price) _provider.setTransportCost(price);
    _platformRef->clear();
    _manualChoice.reset();
    // Carrier and cost must be in the state by now, since setTracking() adds the reference and
    // saves them together.
    co_await setTracking(reference);
}

// The common end of a Yalidine booking and a platform link made by hand: the reference goes into
// the state, is saved, and the delivery is read back. A failed save stops before the reload, which
// would otherwise fill the form from a stored delivery that lacks the reference.
QCoro::Task<void> DeliveryEditorPage::setTracking(QString tracking) {
    if (!_delivery || !_deliveryId) co_return;
    _provider.setDeliveryMethod(DeliveryMethod::externalTransport);
    _provider.setTrackingRef(tracking);
    QPointer<DeliveryEditorPage> self(this);
    const bool stored = co_await storeBooked(tracking);
    if (!self || !stored) co_return;
    const std::optional<DeliveryModel> fresh = co_await _provider.getDelivery(*_deliveryId);
    if (!self || !fresh) co_return;
    // Done only with the fresh copy in hand, so if the delivery cannot be found the current panel
    // and choice remain.
    ++_panelGeneration;
    _manualChoice.reset();
    loadForm(*fresh);
}

}  // namespace kordavel
