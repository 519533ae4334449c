/*
 * Books a parcel shipment from one form in two stages: it asks the platform for priced options
 * between two located stops, then books the chosen one. The chosen option decides which stage the
 * main button runs, and a change to a stop or to the parcel drops the quote and takes the form
 * back to the first stage. Platform calls go through run(), which holds the busy flag and the
 * error text while a coroutine step works. Steps change members, and render() then redraws the
 * widgets from those members, so the widgets are not where selections are kept. A step that
 * resumes after the dialog has gone stops before it touches a member.
 */
#include "apps/core/delivery/presentation/platform/ship_with_delivery_dialog.h"

#include "apps/core/delivery/components/kept_texts.h"
#include "apps/core/delivery/presentation/map/delivery_map_picker.h"
#include "apps/core/delivery/presentation/map/delivery_route_preview.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/format/display_format.h"
#include "core/models/json/ordered_json.h"
#include "core/services/localization/localization.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>

namespace kordavel {

// One end of the trip: its input widgets and the located place behind them. buildStop() fills the
// widget pointers; savedChip stays null for the drop-off. The typed address alone is not enough
// for a quote, because mainEnabled() asks for a place on both stops. The candidates are the hits
// of the last search, kept so the user can switch to another one.
struct ShipWithDeliveryDialog::Stop {
    QLineEdit* address = nullptr;
    QLineEdit* contact = nullptr;
    QLineEdit* phone = nullptr;
    std::optional<DeliveryPlace> place;
    QList<DeliveryPlace> candidates;
    QPushButton* locate = nullptr;
    QPushButton* map = nullptr;
    QLabel* found = nullptr;
    QComboBox* foundBox = nullptr;
    QWidget* previewHolder = nullptr;
    QWidget* preview = nullptr;
    QLabel* savedChip = nullptr;

    // Builds the stop as the quote request carries it. Contact name and phone are left out when
    // they are blank or when deliveryPhone() yields no number, so a phone it does not accept is
    // dropped without an error here.
    QJsonObject toJson() const {
        QJsonObject stop;
        // The label of the place wins over the typed text, so the address and the coordinates sent
        // describe the same point. This matters for a drop-off place handed in by the caller,
        // where the field still shows the caller's own address text.
        stop.insert(QStringLiteral("address"), place ? place->label() : address->text().trimmed());
        if (place)
            stop.insert(QStringLiteral("location"),
                        QJsonObject{{QStringLiteral("lat"), place->lat()},
                                    {QStringLiteral("lng"), place->lng()}});
        const QString name = contact->text().trimmed();
        if (!name.isEmpty()) stop.insert(QStringLiteral("contact_name"), name);
        if (const std::optional<QString> number = deliveryPhone(phone->text()))
            stop.insert(QStringLiteral("contact_phone"), *number);
        return stop;
    }
};

namespace {

// Reads a JSON value as text whether the platform sent a string or a number, so a numeric 42
// becomes "42". A missing value, null, an array or an object gives an empty string.
QString textOf(const QJsonValue& value) {
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// Fixed notation with six decimals keeps large or small numbers out of exponent form: 450.5 is
// parsed from "450.500000". A missing or null amount gives nullopt, which callers treat as an
// unknown price, not as zero.
std::optional<Decimal> decimalOf(const QJsonValue& value) {
    if (value.isDouble()) return Decimal::tryParse(QString::number(value.toDouble(), 'f', 6));
    if (value.isString()) return Decimal::tryParseInput(value.toString());
    return std::nullopt;
}

QLabel* sectionLine(const QString& key, QWidget* parent) {
    auto* label = new PlainLabel(parent);
    keepText(label, key);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QLineEdit* field(const QString& name, const QString& placeholderKey, const QString& text,
                 QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    keepPlaceholder(edit, placeholderKey);
    return edit;
}

}  // namespace

// Builds the form, prefills it, connects the signals and starts loading the catalogue. The
// starting value of _cod is read from _request, since the request parameter has been moved from by
// then; _request must therefore stay declared before _cod. Cash on delivery starts switched on
// when an amount is due.
ShipWithDeliveryDialog::ShipWithDeliveryDialog(QWidget* parent, DeliveryPlatformApi api,
                                               HttpClient& http, ShipWithDeliveryRequest request)
    : AppDialog(parent, trText(QStringLiteral("deliveryp.ship_title")), false),
      _api(std::move(api)),
      _http(http),
      _request(std::move(request)),
      _pickup(std::make_unique<Stop>()),
      _dropoff(std::make_unique<Stop>()),
      _cod(_request.amountDue > Decimal()) {
    setObjectName(QStringLiteral("ship_with_delivery_dialog"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setMinimumWidth(640);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(8);
    column->addWidget(sectionLine(QStringLiteral("deliveryp.section_stops"), body));
    column->addWidget(buildStop(*_pickup, QStringLiteral("deliveryp.pickup"), true));
    column->addWidget(buildStop(*_dropoff, QStringLiteral("deliveryp.dropoff"), false));
    // buildStop() has already connected these fields, but to textEdited, which setText() does not
    // emit. With textChanged, this prefill would drop the places and call render() before the
    // widgets below exist.
    _pickup->address->setText(_request.pickupAddress);
    _pickup->contact->setText(_request.pickupContact);
    _pickup->phone->setText(_request.pickupPhone);
    _dropoff->address->setText(_request.dropoffAddress);
    _dropoff->contact->setText(_request.dropoffContact);
    _dropoff->phone->setText(_request.dropoffPhone);
    // The saved pickup overrides the address text set just above, so the field shows the label of
    // the place that will be sent.
    if (_request.savedPickup) {
        _pickup->place = _request.savedPickup;
        _pickup->address->setText(_request.savedPickup->label());
    }
    if (_request.dropoffPlace) _dropoff->place = _request.dropoffPlace;
    _routeHolder = new QWidget(body);
    _routeHolder->setLayout(new QVBoxLayout);
    _routeHolder->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_routeHolder);

    column->addWidget(sectionLine(QStringLiteral("deliveryp.section_parcel"), body));
    auto* parcel = new QHBoxLayout;
    _categoryBox = new QComboBox(body);
    _categoryBox->setObjectName(QStringLiteral("ship_category"));
    _levelBox = new QComboBox(body);
    _levelBox->setObjectName(QStringLiteral("ship_level"));
    _weight = field(QStringLiteral("ship_weight"), QStringLiteral("deliveryp.weight"),
                    _request.weight ? _request.weight->toString() : QStringLiteral("1"), body);
    _weight->setMaximumWidth(120);
    parcel->addWidget(_categoryBox, 2);
    parcel->addWidget(_levelBox, 2);
    parcel->addWidget(_weight, 1);
    auto* unit = new PlainLabel(body);
    keepText(unit, QStringLiteral("enum.unit.kg"));
    parcel->addWidget(unit);
    column->addLayout(parcel);
    _description = field(QStringLiteral("ship_description"),
                         QStringLiteral("deliveryp.description"), {}, body);
    column->addWidget(_description);
    _staleNotice = new PlainLabel(body);
    keepText(_staleNotice, QStringLiteral("deliveryp.quote_stale"));
    _staleNotice->setObjectName(QStringLiteral("ship_quote_stale"));
    _staleNotice->setWordWrap(true);
    column->addWidget(_staleNotice);
    _optionsBox = new QWidget(body);
    _optionsLayout = new QVBoxLayout(_optionsBox);
    _optionsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_optionsBox);

    // Cash on delivery and the payment method, once an option is chosen.
    _codSwitch = new QCheckBox(body);
    keepText(_codSwitch, QStringLiteral("deliveryp.cod"));
    _codSwitch->setObjectName(QStringLiteral("ship_cod"));
    // Set before the toggled signal is connected further down, so it cannot start a render() while
    // later widgets are still uncreated.
    _codSwitch->setChecked(_cod);
    followLanguage(_codSwitch, [this] {
        _codSwitch->setToolTip(translate(QStringLiteral("deliveryp.cod_help")));
    });
    _codSwitch->setToolTip(translate(QStringLiteral("deliveryp.cod_help")));
    column->addWidget(_codSwitch);
    // Starts with the amount due when that is above zero and is otherwise empty, in which case
    // codProblem() asks for an amount once the user switches cash on delivery on.
    _codAmount =
        field(QStringLiteral("ship_cod_amount"), QStringLiteral("deliveryp.cod_amount"),
              _request.amountDue > Decimal() ? _request.amountDue.toString() : QString(), body);
    column->addWidget(_codAmount);
    _codHelp = new PlainLabel(body);
    keepText(_codHelp, QStringLiteral("deliveryp.cod_from_order"));
    column->addWidget(_codHelp);
    _codProblemLabel = new PlainLabel(body);
    _codProblemLabel->setObjectName(QStringLiteral("ship_cod_problem"));
    column->addWidget(_codProblemLabel);
    _codBringsBack = new PlainLabel(body);
    _codBringsBack->setObjectName(QStringLiteral("ship_cod_brings_back"));
    _codBringsBack->setWordWrap(true);
    column->addWidget(_codBringsBack);
    _paymentRow = new QWidget(body);
    auto* paymentLine = new QHBoxLayout(_paymentRow);
    paymentLine->setContentsMargins(0, 0, 0, 0);
    auto* paymentLabel = new PlainLabel(_paymentRow);
    keepText(paymentLabel, QStringLiteral("deliveryp.payment"));
    paymentLine->addWidget(paymentLabel);
    _paymentBox = new QComboBox(_paymentRow);
    _paymentBox->setObjectName(QStringLiteral("ship_payment"));
    paymentLine->addWidget(_paymentBox, 1);
    column->addWidget(_paymentRow);
    _error_ = new PlainLabel(body);
    _error_->setObjectName(QStringLiteral("ship_error"));
    _error_->setWordWrap(true);
    column->addWidget(_error_);
    column->addStretch(1);
    scroll->setWidget(body);
    setContent(scroll);
    resize(700, 720);

    _cancel = addButton({.objectName = QStringLiteral("ship_cancel"),
                         .label = trText(QStringLiteral("common.cancel")),
                         .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                         .isCancel = true});
    _main = addButton({.objectName = QStringLiteral("ship_main"),
                       .label = [this] { return mainLabel(); },
                       .kind = DialogButton::Kind::filled,
                       .onPressed =
                           [this](AppDialog&) {
                               // Checked again here so the action does not depend on the button
                               // having been disabled by the last render(). The presence of
                               // _option then picks the stage: without one the press asks for a
                               // quote, with one it books.
                               if (!mainEnabled()) return;
                               if (!_option)
                                   run([this] { return quote(); });
                               else
                                   run([this] { return book(); });
                           },
                       .isDefault = true});

    // activated comes only from a choice made by the user. render() clears and refills these
    // boxes, so currentIndexChanged would fire during a redraw and overwrite the very selection
    // being restored.
    connect(_categoryBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString category = _categoryBox->itemData(index).toString();
        for (const QJsonObject& service : _services)
            if (textOf(service.value(QStringLiteral("category"))) == category)
                return select(service);
    });
    connect(_levelBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        _serviceLevel = _levelBox->itemData(index).toString();
        invalidateQuote();
    });
    connect(_weight, &QLineEdit::textEdited, this, [this] { invalidateQuote(); });
    connect(_description, &QLineEdit::textEdited, this, [this] { invalidateQuote(); });
    // Cash on delivery is not part of quoteRequest(), so switching it, like editing its amount or
    // choosing a payment method below, redraws the form and keeps the quote.
    connect(_codSwitch, &QCheckBox::toggled, this, [this](bool on) {
        _cod = on;
        render();
    });
    connect(_codAmount, &QLineEdit::textEdited, this, [this] { render(); });
    connect(_paymentBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0) _payment = _paymentBox->itemData(index).toString();
        render();
    });
    followLanguage(this, [this] { render(); });
    render();
    // Until this step has set a category and a level, mainEnabled() refuses to ask for a quote. If
    // the catalogue cannot be loaded, run() shows the failure and the button stays disabled.
    run([this] { return loadServices(); });
}

ShipWithDeliveryDialog::~ShipWithDeliveryDialog() = default;

// Creates the widgets of one stop and stores them in it. The handlers below keep the address of
// the stop, so it must live as long as they can fire and must not move; the dialog holds both
// stops by unique_ptr for that. The pickup flag chooses the object name prefix and adds the saved
// pickup chip.
QWidget* ShipWithDeliveryDialog::buildStop(Stop& stop, const QString& titleKey, bool pickup) {
    auto* box = new QWidget;
    const QString prefix = pickup ? QStringLiteral("pickup") : QStringLiteral("dropoff");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    auto* head = new QHBoxLayout;
    head->addWidget(sectionLine(titleKey, box));
    if (pickup) {
        stop.savedChip = new PlainLabel(box);
        keepText(stop.savedChip, QStringLiteral("deliveryp.saved_pickup"));
        stop.savedChip->setObjectName(QStringLiteral("pickup_saved_chip"));
        head->addWidget(stop.savedChip);
    }
    head->addStretch(1);
    column->addLayout(head);
    auto* row = new QHBoxLayout;
    stop.address =
        field(prefix + QStringLiteral("_address"), QStringLiteral("deliveryp.address"), {}, box);
    stop.locate = new QPushButton(box);
    keepText(stop.locate, QStringLiteral("deliveryp.locate"));
    stop.locate->setObjectName(prefix + QStringLiteral("_locate"));
    stop.locate->setProperty("variant", "outlined");
    stop.map = new QPushButton(box);
    keepText(stop.map, QStringLiteral("deliveryp.on_map"));
    stop.map->setObjectName(prefix + QStringLiteral("_on_map"));
    stop.map->setProperty("variant", "outlined");
    row->addWidget(stop.address, 1);
    row->addWidget(stop.locate);
    row->addWidget(stop.map);
    column->addLayout(row);
    stop.found = new PlainLabel(box);
    stop.found->setObjectName(prefix + QStringLiteral("_place"));
    column->addWidget(stop.found);
    stop.foundBox = new QComboBox(box);
    stop.foundBox->setObjectName(prefix + QStringLiteral("_found"));
    stop.foundBox->setToolTip(translate(QStringLiteral("deliveryp.located_as")));
    stop.foundBox->setAccessibleName(stop.foundBox->toolTip());
    column->addWidget(stop.foundBox);
    stop.previewHolder = new QWidget(box);
    stop.previewHolder->setLayout(new QVBoxLayout);
    stop.previewHolder->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stop.previewHolder);
    auto* people = new QHBoxLayout;
    stop.contact =
        field(prefix + QStringLiteral("_contact"), QStringLiteral("deliveryp.contact"), {}, box);
    stop.phone =
        field(prefix + QStringLiteral("_phone"), QStringLiteral("deliveryp.phone"), {}, box);
    stop.phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    people->addWidget(stop.contact, 1);
    people->addWidget(stop.phone, 1);
    column->addLayout(people);

    Stop* at = &stop;
    // An edited address no longer matches the place found for it, so the place goes too. The user
    // has to locate the stop again or pick it on the map before a quote can be asked for.
    connect(stop.address, &QLineEdit::textEdited, this, [this, at] {
        at->place.reset();
        at->candidates.clear();
        invalidateQuote();
    });
    // Return does not pass through the locate button, so the conditions under which render()
    // enables that button are repeated here: not busy, and at least three characters after
    // trimming. "Or" is ignored, "Ora" is searched.
    connect(stop.address, &QLineEdit::returnPressed, this, [this, at] {
        if (!_busy && at->address->text().trimmed().size() >= 3)
            run([this, at] { return locate(at); });
    });
    connect(stop.locate, &QPushButton::clicked, this,
            [this, at] { run([this, at] { return locate(at); }); });
    // Started directly and not through run(), so the dialog is not marked busy while the picker is
    // open. onMap() must therefore clear an old error and redraw by itself.
    connect(stop.map, &QPushButton::clicked, this, [this, at, titleKey] {
        startDetached(this, onMap(at, titleKey), QStringLiteral("Booking map"));
    });
    // render() adds the entries in the order of the candidates, so the row index is also the
    // candidate index. The range check covers an index that matches no candidate.
    connect(stop.foundBox, qOverload<int>(&QComboBox::activated), this, [this, at](int index) {
        if (index >= 0 && index < at->candidates.size()) at->place = at->candidates.at(index);
        invalidateQuote();
    });
    // Contact and phone are sent with the stop in the quote request, so changing either one makes
    // the current quote out of date.
    connect(stop.contact, &QLineEdit::textEdited, this, [this] { invalidateQuote(); });
    connect(stop.phone, &QLineEdit::textEdited, this, [this] { invalidateQuote(); });
    return box;
}

// Opens the dialog without a nested event loop: open() returns at once and the task is suspended
// until the dialog closes. The dialog deletes itself on close, so the caller has nothing to free.
QCoro::Task<std::optional<BookedShipment>> ShipWithDeliveryDialog::show(
    QWidget* parent, DeliveryPlatformApi api, HttpClient& http, ShipWithDeliveryRequest request) {
    auto* dialog = new ShipWithDeliveryDialog(parent, std::move(api), http, std::move(request));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Read when it finishes: closing deletes the dialog before this task resumes.
    auto booked = std::make_shared<std::optional<BookedShipment>>();
    // The handler shares ownership of the slot it writes to, so the write stays valid even if the
    // waiting task has already been destroyed.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, booked] { *booked = dialog->result(); });
    dialog->open();
    co_await closed(dialog);
    co_return *booked;
}

// Runs one coroutine as the busy step of the dialog. It does not refuse a second step while one is
// under way; callers have to check _busy or rely on a control that render() has disabled.
void ShipWithDeliveryDialog::run(std::function<QCoro::Task<void>()> step) {
    _busy = true;
    // The old error has to go before the step starts, because a step may write its own message, as
    // loadServices() and locate() do, and still end normally.
    _error.clear();
    render();
    startDetached(this, capture(step), QStringLiteral("Booking on the platform"),
                  [this](Outcome<Outcome<void>> ended) {
                      // The outer outcome belongs to the detached task, the inner one to the step
                      // whose failure capture() turned into a value. When both are good, _error is
                      // left alone so that a message set by the step remains visible.
                      if (!ended.ok())
                          _error = UIHelper::failureText(ended.failure());
                      else if (!ended.value().ok())
                          _error = UIHelper::failureText(ended.value().failure());
                      _busy = false;
                      render();
                  });
}

// Reads the catalogue and chooses the starting service, level and payment method. The local copy
// of the API object lives in the coroutine frame, so the call does not depend on the dialog; after
// the await, members may be used only once self has been checked.
QCoro::Task<void> ShipWithDeliveryDialog::loadServices() {
    DeliveryPlatformApi api = _api;
    QPointer<ShipWithDeliveryDialog> self(this);
    const QJsonObject catalog = co_await api.catalog();
    if (!self) co_return;
    _proposePrice = catalog.value(QStringLiteral("drivers_propose_price")) == QJsonValue(true);
    QSet<QString> methods;
    for (const QJsonValue& code : catalog.value(QStringLiteral("payment_methods")).toArray())
        methods.insert(textOf(code));
    _paymentMethods.clear();
    // The order of this list is the order of preference, and codes outside it are skipped. If the
    // platform lists sender_cash before receiver_cash, _paymentMethods still begins with
    // receiver_cash, which becomes the default payment.
    const QStringList cash{QStringLiteral("receiver_cash"), QStringLiteral("sender_cash")};
    for (const QString& code : cash)
        if (methods.contains(code)) _paymentMethods << code;
    _payment =
        _paymentMethods.isEmpty() ? std::nullopt : std::optional<QString>(_paymentMethods.first());
    if (_paymentMethods.isEmpty())
        _error = translate(QStringLiteral("deliveryp.no_payment_method"));
    _services.clear();
    for (const QJsonValue& service : catalog.value(QStringLiteral("services")).toArray())
        if (service.isObject()) _services.append(service.toObject());
    // The small_parcel service is preselected when offered, otherwise the first one. An empty
    // catalogue leaves this unset, and select() then clears both category and level.
    std::optional<QJsonObject> first;
    for (const QJsonObject& service : _services)
        if (textOf(service.value(QStringLiteral("category"))) == QLatin1String("small_parcel")) {
            first = service;
            break;
        }
    if (!first && !_services.isEmpty()) first = _services.first();
    const QString kept = _error;
    select(first);
    _error = kept;
}

// Makes a service current and picks its level: "standard" wherever it stands in the list,
// otherwise the first. Levels express and standard give standard; express alone gives express.
// Without a service or without levels the level is empty, which keeps the main button disabled.
void ShipWithDeliveryDialog::select(const std::optional<QJsonObject>& service) {
    _category = service ? std::optional<QString>(textOf(service->value(QStringLiteral("category"))))
                        : std::nullopt;
    QStringList levels;
    if (service)
        for (const QJsonValue& level : service->value(QStringLiteral("service_levels")).toArray())
            levels << textOf(level);
    if (levels.contains(QLatin1String("standard")))
        _serviceLevel = QStringLiteral("standard");
    else
        _serviceLevel = levels.isEmpty() ? std::nullopt : std::optional<QString>(levels.first());
    invalidateQuote();
}

// Drops the options and the choice together, since an option is bookable only for the request it
// was quoted for. The stale notice is raised only if there was a quote to lose, so filling in the
// form for the first time does not show it. _vehicleType is kept on purpose: quote() uses it to
// choose the same kind of vehicle again.
void ShipWithDeliveryDialog::invalidateQuote() {
    if (_options) _quoteStale = true;
    _options.reset();
    _option.reset();
    render();
}

// Searches the typed address and takes the first hit as the place; further hits are offered in the
// box below the field. The typed text is not rewritten. When nothing is found the earlier place is
// lost as well, so a quote cannot be made for a point that the text no longer names.
QCoro::Task<void> ShipWithDeliveryDialog::locate(Stop* stop) {
    DeliveryPlatformApi api = _api;
    QPointer<ShipWithDeliveryDialog> self(this);
    const QList<DeliveryPlace> found = co_await api.searchAddress(stop->address->text().trimmed());
    if (!self) co_return;
    stop->candidates = found;
    stop->place = found.isEmpty() ? std::nullopt : std::optional<DeliveryPlace>(found.first());
    if (found.isEmpty()) _error = translate(QStringLiteral("deliveryp.address_not_found"));
    const QString kept = _error;
    invalidateQuote();
    _error = kept;
}

// The title key is taken by value because a coroutine parameter held by reference could dangle
// once the calling handler has returned. Closing the picker without a choice leaves the stop, its
// candidates and the quote untouched.
QCoro::Task<void> ShipWithDeliveryDialog::onMap(Stop* stop, QString titleKey) {
    QPointer<ShipWithDeliveryDialog> self(this);
    MapPickRequest request{.api = &_api,
                           .initial = stop->place,
                           .query = stop->address->text().trimmed(),
                           .title = trText(titleKey)};
    const std::optional<DeliveryPlace> picked = co_await pickDeliveryPlace(this, _http, request);
    if (!self || !picked) co_return;
    stop->place = picked;
    // Hits of an earlier search would keep the results box on show with no matching row, since the
    // picked place need not be among them.
    stop->candidates.clear();
    stop->address->setText(picked->label());
    _error.clear();
    invalidateQuote();
}

// Describes the parcel as a single item of quantity 1 that carries the whole weight. Empty
// category or level strings are only fallbacks: mainEnabled() requires both before a quote is
// requested.
QJsonObject ShipWithDeliveryDialog::quoteRequest() const {
    QJsonObject item{{QStringLiteral("quantity"), 1},
                     {QStringLiteral("weight_kg"), deliveryWeight(_weight->text())}};
    QJsonObject cargo;
    const QString description = _description->text().trimmed();
    if (!description.isEmpty()) cargo.insert(QStringLiteral("description"), description);
    cargo.insert(QStringLiteral("items"), QJsonArray{item});
    return QJsonObject{{QStringLiteral("market"), QStringLiteral("DZ")},
                       {QStringLiteral("category"), _category.value_or(QString())},
                       {QStringLiteral("service_level"), _serviceLevel.value_or(QString())},
                       {QStringLiteral("pickup"), _pickup->toJson()},
                       {QStringLiteral("dropoff"), _dropoff->toJson()},
                       {QStringLiteral("cargo"), cargo}};
}

// Asks for options and preselects one. The request is built before the await, so it holds the form
// as it was when the step began. There is no render() here because run() redraws when the step
// ends.
QCoro::Task<void> ShipWithDeliveryDialog::quote() {
    DeliveryPlatformApi api = _api;
    const QJsonObject request = quoteRequest();
    QPointer<ShipWithDeliveryDialog> self(this);
    const QList<QJsonObject> options = co_await api.quote(request);
    if (!self) co_return;
    _options = options;
    _option.reset();
    // Matches on the vehicle type the user last clicked, so asking again after an edit keeps that
    // choice if it is still offered; otherwise the first option is taken. An empty answer leaves
    // _options set but _option unset: the form says there is no option and the button still asks
    // for a quote.
    for (const QJsonObject& option : options)
        if (_vehicleType && textOf(option.value(QStringLiteral("vehicle_type"))) == *_vehicleType) {
            _option = option;
            break;
        }
    if (!_option && !options.isEmpty()) _option = options.first();
    // Reached only after an answer has arrived. If the call fails, the stale notice stays beside
    // the error.
    _quoteStale = false;
}

// Gives nullopt both when no option is chosen and when its amount cannot be read. A missing price
// object is harmless, because it reads as an empty object and then as a missing amount.
std::optional<Decimal> ShipWithDeliveryDialog::optionPrice() const {
    if (!_option) return std::nullopt;
    return decimalOf(
        _option->value(QStringLiteral("price")).toObject().value(QStringLiteral("amount")));
}

QString ShipWithDeliveryDialog::currency() const {
    if (_option) {
        const QString c = textOf(
            _option->value(QStringLiteral("price")).toObject().value(QStringLiteral("currency")));
        if (!c.isEmpty()) return c;
    }
    return display::currency();
}

// Normalises what people type before parsing: the comma becomes a point, then plain and
// non-breaking spaces used for grouping are removed, so "1 500,50" becomes "1500.50". Zero, a
// negative amount and unreadable text give nullopt, as does a switched-off checkbox; codProblem()
// tells these cases apart.
std::optional<Decimal> ShipWithDeliveryDialog::codValue() const {
    if (!_cod) return std::nullopt;
    QString text = _codAmount->text().trimmed();
    text.replace(u',', u'.');
    text.remove(u' ');
    text.remove(QChar(0x00A0));
    const std::optional<Decimal> value = Decimal::tryParse(text);
    if (!value || *value <= Decimal()) return std::nullopt;
    return value;
}

// Returns the text of the first obstacle to cash on delivery, or nullopt when there is none or it
// is switched off. receiver_cash must be on offer because book() sends that method for such
// shipments.
std::optional<QString> ShipWithDeliveryDialog::codProblem() const {
    if (!_cod) return std::nullopt;
    if (!_paymentMethods.contains(QLatin1String("receiver_cash")))
        return translate(QStringLiteral("deliveryp.cod_unavailable"));
    const std::optional<Decimal> value = codValue();
    if (!value) return translate(QStringLiteral("deliveryp.cod_amount_required"));
    const std::optional<Decimal> price = optionPrice();
    // The amount collected must exceed the delivery price, so equality is refused too: 400
    // collected against a price of 400 leaves nothing to bring back, while 401 leaves 1. With an
    // unreadable price the comparison is skipped.
    if (price && *value <= *price)
        return translate(QStringLiteral("deliveryp.cod_below_price"),
                         {{QStringLiteral("price"), price->toString() + u' ' + currency()}});
    return std::nullopt;
}

QString ShipWithDeliveryDialog::mainLabel() const {
    if (!_option) return translate(QStringLiteral("deliveryp.get_quote"));
    QString label = translate(_proposePrice ? QStringLiteral("deliveryp.publish")
                                            : QStringLiteral("deliveryp.book"));
    if (const std::optional<Decimal> price = optionPrice())
        label += QStringLiteral(" · ") + price->toString() + u' ' + currency();
    return label;
}

// The gate for both stages of the main button. With cash on delivery the chosen payment method is
// not examined, because book() replaces it with receiver_cash and codProblem() has checked that
// this is available.
bool ShipWithDeliveryDialog::mainEnabled() const {
    if (_busy) return false;
    if (!_option) return _pickup->place && _dropoff->place && _category && _serviceLevel;
    if (_cod) return !codProblem().has_value();
    return _payment.has_value();
}

// A translation equal to its key is taken to mean that there is none. The code itself is then
// shown with a capital first letter, so "same_day" reads "Same_day".
QString ShipWithDeliveryDialog::levelLabel(const QString& code) {
    const QString key = QStringLiteral("deliveryp.level_") + code;
    const QString text = translate(key);
    if (text != key) return text;
    return code.isEmpty() ? code : code.left(1).toUpper() + code.mid(1);
}

// Books the chosen option. Option, amount and payment are read before the await, so the request
// and the result describe the same booking whatever is typed meanwhile.
QCoro::Task<void> ShipWithDeliveryDialog::book() {
    if (!_option) co_return;
    const QJsonObject option = *_option;
    const std::optional<Decimal> cod = codValue();
    const QString payment = cod ? QStringLiteral("receiver_cash") : _payment.value_or(QString());
    // The quoted price goes along as the expected price, whether the platform wrote it as a JSON
    // number or as a string. If it cannot be read, the booking is sent without one.
    std::optional<double> expected;
    const QJsonValue amount =
        option.value(QStringLiteral("price")).toObject().value(QStringLiteral("amount"));
    if (amount.isDouble())
        expected = amount.toDouble();
    else if (amount.isString()) {
        bool ok = false;
        const double read = amount.toString().toDouble(&ok);
        if (ok) expected = read;
    }
    std::optional<QString> codText;
    if (cod) codText = cod->toString();
    const QString quoteId = textOf(option.value(QStringLiteral("quote_id")));
    // One attempt, one key: a retry of the same booking is the same request to the platform.
    const QString signature = quoteId + u'|' + payment + u'|' + codText.value_or(QString());
    // For quote q7 and 1500 on delivery the signature is "q7|receiver_cash|1500". Pressing the
    // button again after a failure finds the same signature and reuses the key; changing the
    // amount to 1600 gives a new signature and so a new key.
    if (signature != _attemptSignature || _attemptKey.isEmpty()) {
        _attemptSignature = signature;
        _attemptKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    DeliveryPlatformApi api = _api;
    QPointer<ShipWithDeliveryDialog> self(this);
    const QJsonObject shipment =
        co_await api.book(codText, expected, payment, quoteId, _attemptKey);
    if (!self) co_return;
    // An answer without a reference counts as a failure. The exception reaches run(), which shows
    // it and leaves the dialog open, with the key kept for another press.
    const QJsonValue reference = shipment.value(QStringLiteral("reference"));
    if (!reference.isString() || reference.toString().isEmpty())
        throw DeliveryApiException(
            QStringLiteral("The platform answered a booking without a reference."));
    // The caller hears of a new pickup only after the booking has succeeded, and only if it
    // differs from the saved one. The callback is optional, so it is tested before the call.
    if (_pickup->place && (!_request.savedPickup || !(*_pickup->place == *_request.savedPickup)) &&
        _request.onPickupChanged)
        _request.onPickupChanged(*_pickup->place);
    // Must be filled before finish(), since show() copies the result as soon as the dialog reports
    // that it has finished. The price comes from the shipment the platform returned, not from the
    // quoted option.
    _result = BookedShipment{
        reference.toString(),
        decimalOf(
            shipment.value(QStringLiteral("price")).toObject().value(QStringLiteral("amount"))),
        cod, _dropoff->place};
    finish(QDialog::Accepted);
}

// Rebuilds the list of options from scratch. Old widgets go through deleteLater() because this can
// run inside the toggled signal of one of those radio buttons; deleting it at once would destroy
// the sender while it is still emitting. The layout item is ours to free after takeAt().
void ShipWithDeliveryDialog::renderOptions() {
    while (QLayoutItem* item = _optionsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // No options means that nothing has been quoted and the area stays blank; an empty list is an
    // answer and gets the message below.
    if (!_options) return;
    _optionsLayout->addWidget(sectionLine(QStringLiteral("deliveryp.options"), _optionsBox));
    if (_options->isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("deliveryp.no_option")), _optionsBox);
        none->setObjectName(QStringLiteral("ship_no_option"));
        _optionsLayout->addWidget(none);
    }
    auto* group = new QButtonGroup(_optionsBox);
    int i = 0;
    for (const QJsonObject& option : *_options) {
        const QString title = option.contains(QStringLiteral("vehicle_type_name"))
                                  ? textOf(option.value(QStringLiteral("vehicle_type_name")))
                                  : textOf(option.value(QStringLiteral("vehicle_type")));
        QStringList sub;
        if (option.contains(QStringLiteral("distance_km")))
            sub << textOf(option.value(QStringLiteral("distance_km"))) + QStringLiteral(" km");
        if (_proposePrice) sub << translate(QStringLiteral("deliveryp.suggested_price"));
        const QJsonObject price = option.value(QStringLiteral("price")).toObject();
        const QString money = textOf(price.value(QStringLiteral("amount"))) + u' ' +
                              textOf(price.value(QStringLiteral("currency")));
        auto* radio = new QRadioButton(
            title +
                (sub.isEmpty() ? QString()
                               : QStringLiteral("  —  ") + sub.join(QStringLiteral(" · "))) +
                QStringLiteral("    ") + money,
            _optionsBox);
        radio->setObjectName(QStringLiteral("ship_option_%1").arg(i++));
        // The current option is recognised by its quote id. It is checked before the signal is
        // connected, so restoring the selection does not count as a new choice.
        radio->setChecked(_option && _option->value(QStringLiteral("quote_id")) ==
                                         option.value(QStringLiteral("quote_id")));
        group->addButton(radio);
        // One click toggles two buttons, the one losing the mark and the one gaining it; only the
        // latter is handled. The option is captured by copy, so the handler does not depend on the
        // list it came from.
        connect(radio, &QRadioButton::toggled, this, [this, option](bool on) {
            if (!on || _rendering) return;
            _option = option;
            // Remembered beyond this quote, so that quote() can find the same kind of vehicle in
            // the next answer.
            _vehicleType = textOf(option.value(QStringLiteral("vehicle_type")));
            render();
        });
        _optionsLayout->addWidget(radio);
    }
    if (_proposePrice) {
        auto* note =
            new PlainLabel(translate(QStringLiteral("deliveryp.propose_note")), _optionsBox);
        note->setWordWrap(true);
        _optionsLayout->addWidget(note);
    }
}

// Brings the widgets in line with the members, and can be called after any change of state. The
// flag stops signals raised by these updates from starting a second redraw inside the first.
void ShipWithDeliveryDialog::render() {
    if (_rendering) return;
    _rendering = true;
    for (Stop* stop : {_pickup.get(), _dropoff.get()}) {
        stop->locate->setEnabled(!_busy && stop->address->text().trimmed().size() >= 3);
        stop->map->setEnabled(!_busy);
        // The plain label stands for a single known place, the box for a choice between several.
        // One hit, a saved place or a map pick shows the label; three hits show the box with the
        // current place selected.
        stop->found->setVisible(stop->candidates.size() < 2 && stop->place.has_value());
        if (stop->place) stop->found->setText(QStringLiteral("● ") + stop->place->label());
        stop->foundBox->setVisible(stop->candidates.size() >= 2);
        stop->foundBox->clear();
        for (const DeliveryPlace& candidate : stop->candidates)
            stop->foundBox->addItem(candidate.label());
        if (stop->place)
            stop->foundBox->setCurrentIndex(int(stop->candidates.indexOf(*stop->place)));
        // A stop's own small map while the route cannot be drawn yet.
        const bool preview = stop->place && !(_pickup->place && _dropoff->place);
        // Removes, updates or creates the small map as needed. With only the pickup located, the
        // pickup has its own map; once the drop-off is located too, that map goes and the route is
        // drawn instead. Clearing an address brings the remaining stop's map back.
        auto* shown = qobject_cast<DeliveryPlacePreview*>(stop->preview);
        if (!preview && shown) {
            // The pointer is cleared at once, because the widget lives on until the event loop
            // deletes it and a later redraw must not use it.
            shown->deleteLater();
            stop->preview = nullptr;
        } else if (preview && shown) {
            shown->setPlace(*stop->place);
        } else if (preview) {
            Stop* at = stop;
            const QString title = at == _pickup.get() ? QStringLiteral("deliveryp.pickup")
                                                      : QStringLiteral("deliveryp.dropoff");
            // render() does not disable the small map while a step runs, unlike the map button, so
            // the callback checks _busy itself.
            stop->preview = new DeliveryPlacePreview(_http, *stop->place, [this, at, title] {
                if (!_busy) startDetached(this, onMap(at, title), QStringLiteral("Booking map"));
            });
            stop->previewHolder->layout()->addWidget(stop->preview);
        }
    }
    // The chip is visible only while the pickup still equals the saved one. Locating or picking
    // another place hides it, and coming back to the same place shows it again.
    _pickup->savedChip->setVisible(_pickup->place && _request.savedPickup &&
                                   *_pickup->place == *_request.savedPickup);
    // The route needs both ends. An existing preview is given the new places instead of being
    // replaced, and it is removed as soon as one stop loses its place.
    if (_pickup->place && _dropoff->place) {
        auto* preview = qobject_cast<DeliveryRoutePreview*>(_route);
        if (preview)
            preview->setPlaces(*_pickup->place, *_dropoff->place);
        else {
            _route = new DeliveryRoutePreview(_http, *_pickup->place, *_dropoff->place,
                                              std::nullopt, 200);
            _routeHolder->layout()->addWidget(_route);
        }
    } else if (_route) {
        _route->deleteLater();
        _route = nullptr;
    }
    // Refilling a box loses its selection, which is then restored from _category; an unknown or
    // unset category gives index -1, so nothing is selected. The level box below works the same
    // way with _serviceLevel.
    _categoryBox->clear();
    for (const QJsonObject& service : _services)
        _categoryBox->addItem(textOf(service.value(QStringLiteral("name"))),
                              textOf(service.value(QStringLiteral("category"))));
    _categoryBox->setCurrentIndex(_category ? _categoryBox->findData(*_category) : -1);
    _categoryBox->setToolTip(translate(QStringLiteral("deliveryp.category")));
    _categoryBox->setAccessibleName(_categoryBox->toolTip());
    _levelBox->clear();
    // Lists the levels of the first service with the current category and then stops, the same
    // match the category box makes when the user picks an entry.
    for (const QJsonObject& service : _services)
        if (_category && textOf(service.value(QStringLiteral("category"))) == *_category) {
            for (const QJsonValue& level :
                 service.value(QStringLiteral("service_levels")).toArray())
                _levelBox->addItem(levelLabel(textOf(level)), textOf(level));
            break;
        }
    _levelBox->setCurrentIndex(_serviceLevel ? _levelBox->findData(*_serviceLevel) : -1);
    _levelBox->setToolTip(translate(QStringLiteral("deliveryp.service_level")));
    _levelBox->setAccessibleName(_levelBox->toolTip());
    _staleNotice->setVisible(_quoteStale && !_options);
    renderOptions();
    const bool chosen = _option.has_value();
    _codSwitch->setVisible(chosen);
    _codSwitch->setEnabled(!_busy);
    _codAmount->setVisible(chosen && _cod);
    _codHelp->setVisible(chosen && _cod && _request.amountDue > Decimal());
    const std::optional<QString> problem = codProblem();
    _codProblemLabel->setVisible(chosen && problem.has_value());
    _codProblemLabel->setText(problem.value_or(QString()));
    const std::optional<Decimal> price = optionPrice();
    const std::optional<Decimal> value = codValue();
    // Shows what is left for the sender: 1500 collected at a delivery price of 400 brings back
    // 1100. Price and amount are tested as well as the problem, because codProblem() also reports
    // none when the price is unreadable or the switch is off.
    _codBringsBack->setVisible(chosen && _cod && !problem && price && value);
    if (!problem && price && value)
        _codBringsBack->setText(
            translate(QStringLiteral("deliveryp.cod_brings_back"),
                      {{QStringLiteral("amount"), (*value - *price).toString() + u' ' + currency()},
                       {QStringLiteral("price"), price->toString() + u' ' + currency()}}));
    // Hidden with cash on delivery, where the method is fixed to receiver_cash. The user's own
    // choice stays in _payment and returns when the switch is turned off.
    _paymentRow->setVisible(chosen && !_cod);
    _paymentBox->clear();
    for (const QString& code : _paymentMethods)
        _paymentBox->addItem(translate(QStringLiteral("deliveryp.payment_") + code), code);
    _paymentBox->setCurrentIndex(_payment ? _paymentBox->findData(*_payment) : -1);
    _error_->setText(_error);
    _error_->setVisible(!_error.isEmpty());
    // Both message labels share this palette. The colour is read again on each redraw, so a
    // changed danger colour is picked up then.
    QPalette palette = _error_->palette();
    palette.setColor(QPalette::WindowText, AppColors::danger());
    _error_->setPalette(palette);
    _codProblemLabel->setPalette(palette);
    _cancel->setEnabled(!_busy);
    _main->setText(mainLabel());
    _main->setAccessibleName(_main->text());
    _main->setEnabled(mainEnabled());
    _rendering = false;
}

}  // namespace kordavel
