/*
 * Drives the page where one delivery is edited: it loads the delivery with its order, partner and
 * destination address, and writes the changes back. Unsaved edits live mostly in the provider's
 * state, while the page keeps its own copy of the stored delivery, the partner and the typed
 * phone. Widgets are built once, and a single render pass redraws them from those sources whenever
 * the provider signals, an access arrives or a load ends. Loads and saves are coroutines that
 * check the page still exists after each wait. When the stored delivery changes underneath,
 * fingerprints decide between ignoring it, reloading quietly and showing a banner.
 */
#include "apps/core/delivery/presentation/editor/delivery_editor_page.h"

#include "apps/core/delivery/application/carrier_access.h"
#include "apps/core/delivery/application/delivery_provider.h"
#include "apps/core/delivery/components/address_line.h"
#include "apps/core/delivery/components/delivery_status.h"
#include "apps/core/delivery/components/kept_texts.h"
#include "apps/core/delivery/presentation/editor/parcel_weight_field.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/stale_data_banner/stale_data_banner.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/resources/resources_service.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// A company name wins when it is present and not empty; otherwise first and last name are joined,
// a missing part counting as empty text.
QString partnerNameOf(const PartnerModel& partner) {
    if (partner.companyName() && !partner.companyName()->isEmpty()) return *partner.companyName();
    return partner.firstName().value_or(QString()) + u' ' + partner.lastName().value_or(QString());
}

// Takes a translation key, not a finished text, and hands it to keepText; the page's own language
// callback does not touch captions. The shared minimum width lines up the fields beside them.
QLabel* caption(const QString& key, QWidget* parent) {
    auto* label = new PlainLabel(parent);
    keepText(label, key);
    label->setMinimumWidth(110);
    return label;
}

// A field the user taps to pick a date.
class DateField : public QLineEdit {
  public:
    // Read-only, so the text changes only through setText; the callback is expected to open the
    // picker.
    DateField(std::function<void()> onTap, QWidget* parent)
        : QLineEdit(parent), _onTap(std::move(onTap)) {
        setReadOnly(true);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class handles the release first, so the line edit has finished its own mouse
        // handling before the callback runs. Other buttons than the left one do not trigger it.
        QLineEdit::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) _onTap();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Space and Return act like a tap and stop here. Other keys still go to the line edit.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) return _onTap();
        QLineEdit::keyPressEvent(event);
    }

  private:
    std::function<void()> _onTap;
};

}  // namespace

// The order matters: buildPage creates the widgets that showDate and render write to, so it comes
// first. The provider and services are held by reference and must outlive the page.
DeliveryEditorPage::DeliveryEditorPage(DeliveryProvider& provider, ScreenServices& services,
                                       DeliveryNavigation navigation,
                                       std::optional<qint64> deliveryId, QWidget* parent,
                                       std::chrono::milliseconds quiet)
    : QWidget(parent),
      _provider(provider),
      _services(services),
      _navigation(std::move(navigation)),
      _deliveryId(deliveryId) {
    setObjectName(QStringLiteral("delivery_editor_page"));
    buildPage();
    showDate();
    // Changes to deliveries or their lines, wherever they were made, lead to onDataChanged, which
    // decides whether the form may be replaced.
    _listener = new DataChangeListener(
        services.bus, services.database,
        {.keys = {QStringLiteral("delivery"), QStringLiteral("delivery_line")}},
        [this] { run(onDataChanged()); }, this, quiet);
    connect(&_provider, &DeliveryProvider::changed, this, [this] { render(); });
    followLanguage(this, [this] {
        // The carrier's panel is made again in the new language.
        _panelKey.clear();
        showDate();
        render();
    });
    // Both accesses are looked up in parallel with the delivery. A failed look-up leaves the
    // integration as it was and still renders, so the page works without it.
    startDetached(this, yalidineAccess(services.database, services.seams.clock),
                  QStringLiteral("Delivery editor: Yalidine's access"),
                  [this](Outcome<std::optional<YalidineIntegration>> got) {
                      if (got.ok()) _yalidineIntegration = got.value();
                      render();
                  });
    startDetached(this, platformAccess(services.database, services.seams.clock),
                  QStringLiteral("Delivery editor: the platform's access"),
                  [this](Outcome<std::optional<DeliveryIntegration>> got) {
                      if (got.ok()) _platformIntegration = got.value();
                      // Dropped before the render, so nothing built before this access arrived is
                      // used again.
                      _carriers.reset();
                      render();
                  });
    // After the first frame, as the page shows.
    QMetaObject::invokeMethod(
        this, [this] { run(initialLoad()); }, Qt::QueuedConnection);
    // This first render runs before initialLoad, which is queued: with no delivery yet, the status
    // pill is hidden, the line grid has only its headers and saving is disabled.
    render();
}

DeliveryEditorPage::~DeliveryEditorPage() = default;

// Slots and callbacks cannot wait for a coroutine, so they hand it over here; the page is passed
// along as its context.
void DeliveryEditorPage::run(QCoro::Task<void> task) {
    startDetached(this, std::move(task), QStringLiteral("Delivery editor"));
}

// ---------------------------------------------------------------------------------------------
// Loading.

QCoro::Task<void> DeliveryEditorPage::initialLoad() {
    // Without an id there is nothing to load, and the page keeps showing what the provider's state
    // holds.
    if (!_deliveryId) co_return;
    // The page can be closed during any wait below. The QPointer turns null then, so it is tested
    // after each co_await before a member is touched.
    QPointer<DeliveryEditorPage> self(this);
    ScreenServices& s = _services;
    std::optional<DeliveryModel> delivery = co_await _provider.getDelivery(*_deliveryId);
    if (!self) co_return;
    // Counted as soon as the answer is in, even when no delivery was found.
    ++_loads;
    if (!delivery) co_return;
    _delivery = delivery;
    // syncFieldTexts reads the provider's state, so the state has to be filled first.
    _provider.loadForEdit(*delivery);
    syncFieldTexts();
    std::optional<OrderModel> order;
    // An order id of 0 means the delivery belongs to no order, and nothing is looked up.
    if (delivery->orderId() != 0) order = co_await s.invoices.getOrder(delivery->orderId());
    if (!self || !order) co_return;
    std::optional<PartnerModel> partner;
    if (order->partnerID()) partner = co_await s.partners.getPartner(*order->partnerID());
    if (!self) co_return;
    const std::optional<AddressModel> destination = co_await destinationOf(order, partner);
    if (!self) co_return;
    // A delivery stored without an address takes the destination found through its order or
    // partner, and this is written at once rather than left for the save.
    if (destination && destination->id() && !delivery->deliveryAddressID()) {
        // An empty list of lines leaves the stored lines as they are.
        DeliveryModel::Fields f = fieldsOf(*delivery);
        f.deliveryAddressID = destination->id();
        f.deliveryLines.clear();
        const DeliveryModel addressed(std::move(f));
        co_await s.deliveries.updateDelivery(addressed);
        if (!self) co_return;
        // Read back so that the page's copy and the provider's form both start from the stored
        // row. The copy is also what onDataChanged compares later changes with.
        const std::optional<DeliveryModel> again = co_await s.deliveries.getDelivery(*_deliveryId);
        if (!self) co_return;
        if (again) {
            _delivery = again;
            _provider.loadForEdit(*again);
            syncFieldTexts();
        }
    }
    if (partner && destination) {
        // The destination may come from the delivery or the order and be absent from the partner's
        // own list. It is appended to the page's copy, since renderHeader can only select an
        // address that is in the list.
        QList<AddressModel> addresses = partner->addresses().value_or(QList<AddressModel>());
        bool listed = false;
        for (const AddressModel& a : addresses)
            if (a.id() == destination->id()) listed = true;
        if (!listed) addresses.append(*destination);
        // In this copy defaultAddress means the address chosen for this delivery. The stored
        // defaultAddressID is not passed here, so save can still see whether it differs from the
        // delivery's address.
        _partner = partner->copyWith({.addresses = addresses, .defaultAddress = destination});
    } else {
        _partner = partner;
    }
    fillHeader();
    render();
}

// Tries the delivery's address, then the order's, then the partner's default. With ids none, 7 and
// 3, the first is skipped, 7 is looked up, and 3 is tried only if 7 is not found. The last resort
// is the address object carried by the partner. Parameters are taken by value because they must
// survive the waits; no member is read after the first wait, so callers check the page themselves.
QCoro::Task<std::optional<AddressModel>> DeliveryEditorPage::destinationOf(
    std::optional<OrderModel> order, std::optional<PartnerModel> partner) {
    ResourcesService& resources = _services.resources;
    QList<std::optional<qint64>> ids;
    if (_delivery) ids << _delivery->deliveryAddressID();
    if (order) ids << order->deliveryAddressID();
    if (partner) ids << partner->defaultAddressID();
    for (const std::optional<qint64>& id : ids) {
        if (!id) continue;
        const std::optional<AddressModel> found = co_await resources.getAddress(id);
        if (found) co_return found;
    }
    if (partner) co_return partner->defaultAddress();
    co_return std::nullopt;
}

// Fills the name, phone and address tooltip from the partner, if there is one; the date is
// refreshed either way.
void DeliveryEditorPage::fillHeader() {
    if (_partner) {
        _partnerName->setText(partnerNameOf(*_partner));
        // Set by hand because setText does not emit textEdited, the signal that otherwise keeps
        // _phone in step with the field.
        _phone = _partner->phoneNumber().value_or(QString());
        _phoneField->setText(_phone);
        QString address;
        if (_partner->defaultAddress()) address = deliveryAddressLine(*_partner->defaultAddress());
        _addressBox->setToolTip(address);
    }
    showDate();
}

// Replaces the whole form with the given stored delivery, dropping unsaved edits and the banner.
// loadForEdit goes first because showDate and syncFieldTexts read the state it fills.
void DeliveryEditorPage::loadForm(const DeliveryModel& delivery) {
    _provider.loadForEdit(delivery);
    showDate();
    _delivery = delivery;
    _elsewhere = DeliveryElsewhere::none;
    ++_formGeneration;
    syncFieldTexts();
    if (_weight) {
        // Once the pointer is null, renderWeight builds a new field from the loaded values instead
        // of updating one that may hold typed text. deleteLater lets an event still running in the
        // old field finish.
        _weight->deleteLater();
        _weight = nullptr;
    }
    render();
}

void DeliveryEditorPage::showDate() {
    // Today until a date is chosen or loaded, in the language's form.
    const std::optional<QDateTime>& chosen = _provider.state().deliveryDate;
    // Today's date is only displayed: nothing is written to the provider, so its date stays empty
    // until one is picked or loaded.
    _date->setText(chosen ? display::date(*chosen)
                          : display::date(_services.seams.clock.now().toLocalTime().date()));
}

// Must follow loadForEdit. An absent cost shows as an empty field, not as 0, so it can be told
// from a cost that was entered.
void DeliveryEditorPage::syncFieldTexts() {
    // Fields whose text lives in the field take the loaded values.
    const DeliveryState& s = _provider.state();
    _cost->setText(s.transportCost ? s.transportCost->toString() : QString());
    _tracking->setText(s.trackingRef.value_or(QString()));
}

// Compares three versions: the stored one known so far, the stored one now, and the form. Say the
// known one is A. If the new one is also A, nothing relevant changed. If the new one is B and the
// form is B, they already agree. If the new one is B and the form still A, nothing was edited and
// B is loaded. If the form is C, both sides changed, and the banner leaves the choice to the user.
QCoro::Task<void> DeliveryEditorPage::onDataChanged() {
    if (!_deliveryId) co_return;
    QPointer<DeliveryEditorPage> self(this);
    const std::optional<DeliveryModel> fresh = co_await _provider.getDelivery(*_deliveryId);
    if (!self) co_return;
    ++_loads;
    if (!fresh) {
        // The last known delivery is kept, so the page still shows it under the banner.
        _elsewhere = DeliveryElsewhere::deleted;
        render();
        co_return;
    }
    const std::optional<DeliveryModel> previous = _delivery;
    // Taken before loadForm can run, since that replaces the state the fingerprint is made from.
    const QString edited = _provider.editedFingerprint();
    const QString now = DeliveryProvider::fingerprintOf(*fresh);
    // Replaced even when the edits are kept: the status, lines and buttons then follow the stored
    // delivery while the form keeps its values, and the next change is compared with this version.
    _delivery = fresh;
    render();
    // No earlier version means the first load has not finished; initialLoad fills the form itself.
    if (!previous) co_return;
    const QString before = DeliveryProvider::fingerprintOf(*previous);
    if (now == before || now == edited) co_return;
    if (edited == before) {
        loadForm(*fresh);
        co_return;
    }
    _elsewhere = DeliveryElsewhere::changed;
    render();
}

// The user's choice in the banner to take the stored version, giving up unsaved edits. If the
// delivery is no longer found, the page stays as it is.
QCoro::Task<void> DeliveryEditorPage::reloadFromBanner() {
    if (!_deliveryId) co_return;
    QPointer<DeliveryEditorPage> self(this);
    const std::optional<DeliveryModel> fresh = co_await _provider.getDelivery(*_deliveryId);
    if (self && fresh) loadForm(*fresh);
}

// Used after a status change. Unlike loadForm it keeps the weight field and leaves the banner
// state alone.
QCoro::Task<void> DeliveryEditorPage::refreshDelivery() {
    if (!_deliveryId) co_return;
    QPointer<DeliveryEditorPage> self(this);
    const std::optional<DeliveryModel> fresh = co_await _provider.getDelivery(*_deliveryId);
    if (!self || !fresh) co_return;
    // A weight typed before shipping waits for the save: the reload of the new status must not
    // take it back, or the save stores none and the reopened editor asks for it again.
    const std::optional<Decimal> typed = _provider.state().weight;
    _provider.loadForEdit(*fresh);
    // For example, with 2.5 typed and no weight stored, loadForEdit leaves the state without one
    // and 2.5 is put back. An empty weight is not restored over a stored one.
    if (typed && typed != fresh->weight()) _provider.setWeight(typed);
    _delivery = fresh;
    render();
}

// ---------------------------------------------------------------------------------------------
// Actions.

QCoro::Task<void> DeliveryEditorPage::changeState(bool ship) {
    if (!_delivery) co_return;
    QPointer<DeliveryEditorPage> self(this);
    // A copy, because _delivery can be replaced by a data change while the call is under way.
    const DeliveryModel delivery = *_delivery;
    Outcome<void> done = Outcome<void>::success();
    if (ship)
        done = co_await capture(_provider.sentDelivery(delivery));
    else
        done = co_await capture(_provider.markDelivered(delivery));
    if (!self) co_return;
    // The failure is shown and the refresh still follows, so the status and buttons match what is
    // stored whether or not the call succeeded.
    if (!done.ok()) UIHelper::showErrorSnackBar(UIHelper::failureText(done.failure()));
    co_await refreshDelivery();
}

// Writes the partner first, if needed, then the delivery, and only then reports success and
// leaves. An exception from either write skips the message and the navigation.
QCoro::Task<void> DeliveryEditorPage::save() {
    if (!_delivery) co_return;
    QPointer<DeliveryEditorPage> self(this);
    ScreenServices& s = _services;
    // A copy, so the address compared and the address written to the partner are the same even if
    // the provider changes during the wait.
    const DeliveryState state = _provider.state();
    // The partner is written only when its default address or phone differs. With default address
    // 4 and delivery address 9, the partner's default becomes 9. When the delivery has no address,
    // the partner's default is left alone.
    if (_partner && (_partner->defaultAddressID() != state.deliveryAddressID ||
                     _partner->phoneNumber().value_or(QString()) != _phone)) {
        PartnerModel changed = _partner->copyWith({.phoneNumber = _phone});
        if (state.deliveryAddressID)
            changed = changed.copyWith({.defaultAddressID = state.deliveryAddressID});
        co_await s.partners.updatePartner(changed);
        if (!self) co_return;
        _partner = changed;
    }
    co_await _provider.editDelivery(*_delivery);
    if (!self) co_return;
    UIHelper::showSuccessSnackBar(translate(QStringLiteral("dlv.saved")));
    _navigation.back();
}

// ---------------------------------------------------------------------------------------------
// The page.

void DeliveryEditorPage::buildPage() {
    // Creates the fixed frame once. Texts, visibility and enabled states that depend on the
    // delivery are left to render.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("delivery_editor_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* bannerBox = new QWidget(content);
    // A box of its own at the top lets render add and remove the banner without disturbing the
    // rest of the column.
    _bannerHost = new QVBoxLayout(bannerBox);
    _bannerHost->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bannerBox);
    column->addWidget(buildHeader());
    column->addWidget(buildTransport());
    _lines = new QWidget(content);
    _lines->setObjectName(QStringLiteral("delivery_lines"));
    // Emptied and filled again by renderLines at each render.
    _linesGrid = new QGridLayout(_lines);
    column->addWidget(_lines);
    _weightHolder = new QWidget(content);
    // Holds the place of the weight field, which renderWeight creates and removes depending on the
    // delivery's type.
    _weightHolder->setLayout(new QVBoxLayout);
    _weightHolder->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_weightHolder);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _carrierNotice = new PlainLabel(content);
    _carrierNotice->setObjectName(QStringLiteral("carrier_notice"));
    actions->addWidget(_carrierNotice);
    _ship = new QPushButton(content);
    _ship->setObjectName(QStringLiteral("delivery_ship"));
    _ship->setProperty("variant", "outlined");
    _markDelivered = new QPushButton(content);
    _markDelivered->setObjectName(QStringLiteral("delivery_mark_delivered"));
    _markDelivered->setProperty("variant", "outlined");
    _save = new QPushButton(content);
    _save->setObjectName(QStringLiteral("delivery_save"));
    actions->addWidget(_ship);
    actions->addWidget(_markDelivered);
    actions->addWidget(_save);
    column->addLayout(actions);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    connect(_ship, &QPushButton::clicked, this, [this] { run(changeState(true)); });
    connect(_markDelivered, &QPushButton::clicked, this, [this] { run(changeState(false)); });
    connect(_save, &QPushButton::clicked, this, [this] { run(save()); });
}

// Builds the two halves of the header in a QBoxLayout whose direction placeSides can turn. The
// widget has no parent until buildPage adds it to the column.
QWidget* DeliveryEditorPage::buildHeader() {
    _sides = new QWidget;
    auto* sides = new QBoxLayout(QBoxLayout::LeftToRight, _sides);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(32);
    auto* left = new QGridLayout;
    left->addWidget(caption(QStringLiteral("dlv.number"), _sides), 0, 0);
    auto* refRow = new QHBoxLayout;
    _ref = new PlainLabel(_sides);
    _ref->setObjectName(QStringLiteral("delivery_ref"));
    QFont bold = _ref->font();
    bold.setBold(true);
    _ref->setFont(bold);
    // Neutral colours to begin with; renderHeader sets those of the status once a delivery is
    // loaded.
    _status = new Pill(QString(),
                       {.text = [] { return AppColors::textPrimary(); },
                        .fill = [] { return AppColors::surfaceMuted(); }},
                       _sides);
    _status->setObjectName(QStringLiteral("delivery_status"));
    refRow->addWidget(_ref);
    refRow->addWidget(_status);
    refRow->addStretch(1);
    left->addLayout(refRow, 0, 1);
    left->addWidget(caption(QStringLiteral("dlv.partner_name"), _sides), 1, 0);
    _partnerName = new PlainLabel(_sides);
    _partnerName->setObjectName(QStringLiteral("delivery_partner"));
    left->addWidget(_partnerName, 1, 1);
    left->addWidget(caption(QStringLiteral("dlv.phone"), _sides), 2, 0);
    _phoneField = new QLineEdit(_sides);
    _phoneField->setObjectName(QStringLiteral("delivery_phone"));
    _phoneField->setFrame(false);
    keepAccessibleName(_phoneField, QStringLiteral("dlv.phone"));
    left->addWidget(_phoneField, 2, 1);
    // textEdited fires for typing only, not for the setText in fillHeader. The number waits in
    // _phone until save compares it with the partner's.
    connect(_phoneField, &QLineEdit::textEdited, this,
            [this](const QString& text) { _phone = text; });

    auto* right = new QVBoxLayout;
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(caption(QStringLiteral("dlv.address"), _sides));
    _addressBox = new QComboBox(_sides);
    _addressBox->setObjectName(QStringLiteral("delivery_address"));
    keepAccessibleName(_addressBox, QStringLiteral("dlv.address"));
    // Sized by a minimum of 18 characters rather than by its longest entry, so a long address does
    // not widen the header.
    _addressBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _addressBox->setMinimumContentsLength(18);
    addressRow->addWidget(_addressBox, 1);
    _addressToggle = new QToolButton(_sides);
    _addressToggle->setObjectName(QStringLiteral("delivery_address_toggle"));
    _addressToggle->setAutoRaise(true);
    addressRow->addWidget(_addressToggle);
    right->addLayout(addressRow);
    // activated comes only from a user's choice, so refilling the box in renderHeader does not end
    // up here. The index matches the partner's list because renderHeader adds the items in that
    // order.
    connect(_addressBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!_partner || !_partner->addresses() || index < 0) return;
        // By position, not by text: two addresses may read the same.
        const QList<AddressModel>& addresses = *_partner->addresses();
        if (index < addresses.size()) {
            const AddressModel& address = addresses.at(index);
            _provider.setDeliveryAddressID(address.id());
            // renderHeader selects by the partner's defaultAddress, so the copy must be changed
            // before the render below, or the box would jump back to the earlier address.
            _partner = _partner->copyWith({.defaultAddress = address});
        }
        render();
    });
    connect(_addressToggle, &QToolButton::clicked, this, [this] {
        // The form is only hidden, so text typed in it is still there when it is opened again.
        _showNewAddressForm = !_showNewAddressForm;
        render();
    });
    _newAddressForm = new QWidget(_sides);
    _newAddressForm->setObjectName(QStringLiteral("new_address_form"));
    auto* form = new QGridLayout(_newAddressForm);
    form->setContentsMargins(0, 0, 0, 0);
    auto make = [this](const char* name, const char* key) {
        auto* edit = new QLineEdit(_newAddressForm);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFixedWidth(200);
        keepPlaceholder(edit, QString::fromLatin1(key));
        return edit;
    };
    _address1 = make("new_address1", "doc.address1");
    keepPlaceholder(_address1, QStringLiteral("doc.address1"), QStringLiteral(" *"));
    _city = make("new_city", "doc.city");
    _stateField = make("new_state", "doc.state");
    _country = make("new_country", "doc.country");
    _postalCode = make("new_postal_code", "doc.postal_code");
    form->addWidget(_address1, 0, 0);
    form->addWidget(_city, 0, 1);
    form->addWidget(_stateField, 1, 0);
    form->addWidget(_country, 1, 1);
    form->addWidget(_postalCode, 2, 0);
    auto* saveAddress = new QPushButton(_newAddressForm);
    keepText(saveAddress, QStringLiteral("doc.save_address"));
    saveAddress->setObjectName(QStringLiteral("save_address"));
    form->addWidget(saveAddress, 2, 1);
    right->addWidget(_newAddressForm);
    connect(saveAddress, &QPushButton::clicked, this, [this] { run(saveNewAddress()); });
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(caption(QStringLiteral("dlv.date"), _sides));
    _date = new DateField([this] { run(pickDate()); }, _sides);
    _date->setObjectName(QStringLiteral("delivery_date"));
    _date->setFrame(false);
    keepAccessibleName(_date, QStringLiteral("dlv.date"));
    dateRow->addWidget(_date, 1);
    right->addLayout(dateRow);
    sides->addLayout(left, 1);
    sides->addLayout(right, 1);
    return _sides;
}

// Stores the address, links it to the partner and then selects it for this delivery. The address
// goes first because the link needs its id, and the partner must already be stored itself.
QCoro::Task<void> DeliveryEditorPage::saveNewAddress() {
    if (!_partner || !_partner->id()) co_return;
    QPointer<DeliveryEditorPage> self(this);
    ScreenServices& s = _services;
    // Blank input becomes no value rather than empty text: two spaces trim to nothing and give
    // nullopt.
    auto text = [](QLineEdit* e) {
        const QString t = e->text().trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    const AddressModel address({.address1 = text(_address1),
                                .city = text(_city),
                                .state = text(_stateField),
                                .postalCode = text(_postalCode)});
    const qint64 id = co_await s.resources.addAddress(address);
    if (!self) co_return;
    // Read back so the lists hold the address as stored, with its id, which the selection in
    // renderHeader matches on.
    const std::optional<AddressModel> stored = co_await s.resources.getAddress(id);
    if (!self || !stored) co_return;
    QList<qint64> ids = _partner->addressesIDs().value_or(QList<qint64>());
    // The ids and the address objects are extended together, so both lists name the new address.
    ids.append(id);
    QList<AddressModel> addresses = _partner->addresses().value_or(QList<AddressModel>());
    addresses.append(*stored);
    const PartnerModel changed = _partner->copyWith({.addresses = addresses,
                                                     .addressesIDs = ids,
                                                     .defaultAddress = stored,
                                                     .defaultAddressID = id});
    co_await s.partners.updatePartner(changed);
    if (!self) co_return;
    // Taken over only after the update has gone through. The partner's default and the delivery's
    // address now carry the same id, so save finds no address difference to write.
    _partner = changed;
    _provider.setDeliveryAddressID(id);
    _showNewAddressForm = false;
    _address1->clear();
    _city->clear();
    _stateField->clear();
    _country->clear();
    _postalCode->clear();
    render();
}

// Opens on the chosen date, or on today when there is none, and allows 2000 to 2100. Closing the
// picker without a choice changes nothing.
QCoro::Task<void> DeliveryEditorPage::pickDate() {
    QPointer<DeliveryEditorPage> self(this);
    const QDate start = _provider.state().deliveryDate
                            ? _provider.state().deliveryDate->toLocalTime().date()
                            : _services.seams.clock.now().toLocalTime().date();
    const QString title = translate(QStringLiteral("dlv.date"));
    const std::optional<QDate> picked = co_await _services.seams.dates.pickDate(
        this, title, start, QDate(2000, 1, 1), QDate(2100, 1, 1));
    if (!self || !picked) co_return;
    // Midnight in local time, which matches the toLocalTime used when the picker is opened again,
    // so the same day comes back.
    _provider.setDeliveryDate(QDateTime(*picked, QTime(0, 0)));
    showDate();
}

void DeliveryEditorPage::placeSides() {
    if (auto* box = qobject_cast<QBoxLayout*>(_sides->layout())) {
        // At 480 pixels and below the halves are stacked with a spacing of 16; from 481 they stand
        // side by side with 32.
        const bool phone = width() <= 480;
        box->setDirection(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        box->setSpacing(phone ? 16 : 32);
    }
}

void DeliveryEditorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSides();
}

void DeliveryEditorPage::render() {
    // The provider's signal is tied to render, so a widget that writes to the provider while being
    // drawn would start it again. Such a nested call is dropped, not queued.
    if (_rendering) return;
    _rendering = true;
    // The banner.
    if (_banner) {
        // deleteLater, not delete: the reload is started by the banner's own callback, and the
        // banner must outlive that call.
        _banner->deleteLater();
        _banner = nullptr;
    }
    if (_elsewhere != DeliveryElsewhere::none) {
        _banner = new StaleDataBanner([this] { run(reloadFromBanner()); },
                                      _elsewhere == DeliveryElsewhere::deleted);
        _banner->setObjectName(QStringLiteral("delivery_stale_banner"));
        _bannerHost->addWidget(_banner);
    }
    renderHeader();
    renderTransport();
    renderLines();
    renderWeight();
    renderActions();
    _rendering = false;
}

void DeliveryEditorPage::renderHeader() {
    const DeliveryState& s = _provider.state();
    // The stored reference is shown once a delivery is loaded; before that, the one in the
    // provider's state.
    _ref->setText(_delivery ? _delivery->deliveryRef() : s.deliveryRef);
    _status->setVisible(_delivery.has_value());
    if (_delivery) {
        const std::optional<DeliveryStatus> status = _delivery->state();
        _status->setText(deliveryStatusLabel(status));
        // The colours are passed as functions and the status is captured by value, so they do not
        // depend on _delivery staying the same.
        _status->setLook(
            {.text = [status] { return deliveryStatusColor(status); },
             .fill =
                 [status] { return AppColors::withOpacity(deliveryStatusColor(status), 0.12); }});
    }
    // Clearing and refilling would otherwise announce index changes that no user made.
    const QSignalBlocker blocker(_addressBox);
    _addressBox->clear();
    // Stays -1, which shows no selection, when there is no chosen address or none matches.
    int current = -1;
    if (_partner) {
        const QList<AddressModel> addresses = _partner->addresses().value_or(QList<AddressModel>());
        const std::optional<AddressModel>& chosen = _partner->defaultAddress();
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            const AddressModel& address = addresses.at(i);
            _addressBox->addItem(deliveryAddressLine(address),
                                 address.id() ? QVariant(*address.id()) : QVariant());
            // The first match is kept, so of two entries that read the same the earlier one is
            // selected. Later items are still added.
            if (current >= 0 || !chosen) continue;
            // The chosen address by its id; one not stored yet by what it says.
            if (chosen->id() ? address.id() == chosen->id()
                             : address.toFormattedString() == chosen->toFormattedString())
                current = int(i);
        }
    }
    _addressBox->setCurrentIndex(current);
    _addressToggle->setIcon(
        appIcon(_showNewAddressForm ? AppIcon::remove : AppIcon::add, AppColors::primary(), 18));
    _addressToggle->setToolTip(translate(QStringLiteral("doc.save_address")));
    _addressToggle->setAccessibleName(_addressToggle->toolTip());
    _newAddressForm->setVisible(_showNewAddressForm);
}

void DeliveryEditorPage::renderLines() {
    // takeAt hands over the layout item, which is deleted here, while its widget belongs to _lines
    // and has to be removed separately.
    while (QLayoutItem* item = _linesGrid->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Two statuses are used: the stored one decides whether the returned and remaining columns
    // exist, giving three columns when pending and five otherwise, while the provider's decides
    // which quantity is shown.
    const bool pending = _delivery && _delivery->state() == DeliveryStatus::pending;
    const bool statePending = _provider.state().deliveryState == DeliveryStatus::pending;
    QStringList headers{QStringLiteral("dlv.product"), QStringLiteral("common.quantity")};
    if (!pending) headers << QStringLiteral("dlv.returned") << QStringLiteral("dlv.rest");
    headers << QStringLiteral("dlv.state");
    for (int c = 0; c < headers.size(); ++c) {
        auto* head = new PlainLabel(translate(headers[c]), _lines);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        _linesGrid->addWidget(head, 0, c);
    }
    _linesGrid->setColumnStretch(0, 2);
    if (!_delivery) return;
    // Labels come from the holder's look-up, as soon as it answers.
    const QList<DeliveryLineModel> lines = _delivery->deliveryLines();
    QList<QLabel*> labels;
    int r = 1;
    for (const DeliveryLineModel& line : lines) {
        int c = 0;
        // The ellipsis stands until the look-up answers, or for good if it fails. A line without
        // an order line has nothing to look up and keeps the dash.
        auto* label =
            new PlainLabel(line.orderLineID() ? QStringLiteral("…") : QStringLiteral("-"), _lines);
        label->setObjectName(QStringLiteral("line_label_%1").arg(r - 1));
        labels << label;
        _linesGrid->addWidget(label, r, c++);
        // While pending, the quantity planned for delivery; afterwards the delivered one, with 0
        // when none was recorded.
        const Decimal quantity =
            statePending ? line.quantityToDeliver() : line.delivredQuantity().value_or(Decimal());
        _linesGrid->addWidget(new PlainLabel(quantity.toString(), _lines), r, c++);
        if (!pending) {
            const Decimal returned = line.quantityToReturned().value_or(Decimal());
            _linesGrid->addWidget(
                new PlainLabel(
                    line.quantityToReturned() ? returned.toString() : QStringLiteral("-"), _lines),
                r, c++);
            // Delivered minus returned: 10 delivered and 3 returned leave 7. With no return
            // recorded the column before shows a dash, but 0 is subtracted, so 10 remain. A
            // canceled line shows 0.
            const Decimal rest = line.state() == DeliveryStatus::canceled
                                     ? Decimal()
                                     : line.delivredQuantity().value_or(Decimal()) - returned;
            _linesGrid->addWidget(new PlainLabel(rest.toString(), _lines), r, c++);
        }
        auto* status = new PlainLabel(deliveryStatusLabel(line.state()), _lines);
        QFont bold = status->font();
        bold.setBold(true);
        status->setFont(bold);
        QPalette p = status->palette();
        p.setColor(QPalette::WindowText, deliveryStatusColor(line.state()));
        status->setPalette(p);
        _linesGrid->addWidget(status, r, c++);
        ++r;
    }
    QPointer<QWidget> holder(_lines);
    // A later render may delete these labels before the answer arrives. The guarded pointers turn
    // null then, and the callback skips them.
    QList<QPointer<QLabel>> guarded;
    for (QLabel* l : labels) guarded << l;
    startDetached(this, _provider.lineLabels(*_delivery), QStringLiteral("Delivery line labels"),
                  [guarded, lines](Outcome<QHash<qint64, QString>> got) {
                      if (!got.ok()) return;
                      for (int i = 0; i < guarded.size() && i < lines.size(); ++i)
                          if (guarded[i] && lines[i].orderLineID() &&
                              got.value().contains(*lines[i].orderLineID()))
                              guarded[i]->setText(got.value().value(*lines[i].orderLineID()));
                  });
}

void DeliveryEditorPage::renderWeight() {
    const DeliveryState& s = _provider.state();
    // Every type except incoming counts as outgoing; without a loaded delivery there is no weight
    // field at all.
    const bool outgoing = _delivery && _delivery->type() != DeliveryType::incoming;
    if (!outgoing) {
        if (_weight) {
            _weight->deleteLater();
            _weight = nullptr;
        }
        return;
    }
    // The weight can be edited only while the state in the provider is pending.
    const bool enabled = s.deliveryState == DeliveryStatus::pending;
    // The field is kept between renders and only given new inputs, since replacing it would take
    // the focus from someone typing.
    if (!_weight) {
        _weight = new ParcelWeightField(
            _services.database, s.deliveryLines, s.weight,
            [this](std::optional<Decimal> weight) { _provider.setWeight(weight); }, enabled,
            _weightHolder);
        _weightHolder->layout()->addWidget(_weight);
    } else {
        _weight->setInputs(s.deliveryLines, s.weight, enabled);
    }
}

void DeliveryEditorPage::renderActions() {
    const bool loaded = _delivery.has_value();
    // Draft stands in until a delivery is loaded, so neither the ship nor the delivered button
    // shows.
    const DeliveryStatus status = loaded ? _delivery->state() : DeliveryStatus::draft;
    const QString reference =
        loaded && _delivery->trackingRef() ? _delivery->trackingRef()->trimmed() : QString();
    const QString carrier = carrierNameOf(reference);
    const bool driven = drives();
    const bool lost = unreachable();
    // The notice appears only while a status change is still ahead, that is for pending and sent
    // deliveries.
    const bool noticed =
        driven && (status == DeliveryStatus::pending || status == DeliveryStatus::sent);
    _carrierNotice->setVisible(noticed);
    QPalette p = _carrierNotice->palette();
    p.setColor(QPalette::WindowText, lost ? AppColors::warningText() : AppColors::textSecondary());
    _carrierNotice->setPalette(p);
    _carrierNotice->setText(translate(
        lost ? QStringLiteral("dlv.carrier_unreachable") : QStringLiteral("dlv.carrier_drives"),
        {{QStringLiteral("carrier"), carrier}}));
    const QString tooltip = driven && !lost ? translate(QStringLiteral("dlv.carrier_drives"),
                                                        {{QStringLiteral("carrier"), carrier}})
                                            : QString();
    // For a return coming in, the same button and action are labelled as receiving it rather than
    // shipping.
    const bool comingBack =
        _delivery && _delivery->isReturn() && _delivery->type() == DeliveryType::incoming;
    _ship->setText(
        translate(comingBack ? QStringLiteral("dlv.receive_return") : QStringLiteral("dlv.ship")));
    _ship->setAccessibleName(_ship->text());
    _ship->setVisible(loaded && status == DeliveryStatus::pending);
    // Disabled only when a carrier drives the status and can be reached. If it drives but is
    // unreachable, the button stays usable so the user can move the status by hand, and the notice
    // switches to the warning text. The delivered button follows the same rule.
    _ship->setEnabled(!(driven && !lost));
    _ship->setToolTip(tooltip);
    _markDelivered->setText(translate(QStringLiteral("dlv.mark_delivered")));
    _markDelivered->setAccessibleName(_markDelivered->text());
    _markDelivered->setVisible(loaded && status == DeliveryStatus::sent);
    _markDelivered->setEnabled(!(driven && !lost));
    _markDelivered->setToolTip(tooltip);
    _save->setText(translate(QStringLiteral("common.save")));
    _save->setAccessibleName(_save->text());
    // save does nothing without a loaded delivery, so the button is disabled until there is one.
    _save->setEnabled(loaded);
}

}  // namespace kordavel
