/*
 * Shows an address's map point and lets the user choose, move or remove it through a picker passed
 * in as functions. Clicks end in the owner's callback and leave the widget's own coordinates
 * alone; the owner answers with setPoint or setLabel, and render redraws everything from that
 * state. pick reads the stored platform access, opens the picker and reports the choice, checking
 * after each wait that the widget still exists. addressMapOf supplies the application's real
 * picker and platform lookup.
 */
#include "apps/core/partners/address/address_point_field.h"

#include "apps/core/delivery/presentation/map/delivery_map_picker.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/helpers/async/detached.h"
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The store lives in this coroutine's frame, so the inner co_await is needed: handing back get()'s
// task directly would destroy the store before the read finished.
QCoro::Task<std::optional<DeliveryIntegration>> storedPlatform(DatabaseService& database,
                                                               Clock& clock) {
    DeliveryIntegrationStore store(database, clock);
    co_return co_await store.get();
}

// A free coroutine, so that nothing it needs lives in a lambda that may be gone when it resumes.
QCoro::Task<std::optional<DeliveryPlace>> openDeliveryMap(HttpClient* http, QWidget* context,
                                                          DeliveryMapRequest request) {
    // pick.api points into this frame, so api has to stay here until the awaited picker has
    // completed. It stays empty without usable access, and the picker then gets a null api.
    std::optional<DeliveryPlatformApi> api;
    if (request.platform && request.platform->usable()) api.emplace(request.platform->api(*http));
    const QString title = request.title;
    MapPickRequest pick{.api = api ? &*api : nullptr,
                        .initial = std::move(request.start),
                        .query = request.search,
                        .title = [title] { return title; }};
    co_return co_await pickDeliveryPlace(context, *http, std::move(pick));
}

}  // namespace

// The closures keep the database, clock and HTTP client by address, so those three must outlive
// every AddressMap made here.
AddressMap addressMapOf(ScreenServices& services) {
    DatabaseService& database = services.database;
    Clock& clock = services.seams.clock;
    HttpClient* http = &services.http;
    return {.open =
                [http](QWidget* context, DeliveryMapRequest request) {
                    return openDeliveryMap(http, context, std::move(request));
                },
            .platform = [&database, &clock] { return storedPlatform(database, clock); }};
}

// For example 36.7525 and 3.04197 give "36.75250, 3.04197". pick compares labels with this exact
// text, so a change of format here also changes which places count as unnamed.
QString AddressPointField::coordinatesText(double latitude, double longitude) {
    return QString::number(latitude, 'f', 5) + QStringLiteral(", ") +
           QString::number(longitude, 'f', 5);
}

AddressPointField::AddressPointField(std::optional<double> latitude,
                                     std::optional<double> longitude, QString label,
                                     OnChanged onChanged, AddressMap map, QWidget* parent)
    : QWidget(parent),
      _latitude(latitude),
      _longitude(longitude),
      _label(std::move(label)),
      _onChanged(std::move(onChanged)),
      _map(std::move(map)) {
    setObjectName(QStringLiteral("address_point_field"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    _preview = new QPushButton(this);
    _preview->setObjectName(QStringLiteral("address_point_preview"));
    _preview->setProperty("variant", QStringLiteral("outlined"));
    _preview->setMinimumHeight(56);
    _remove = new QPushButton(this);
    _remove->setObjectName(QStringLiteral("address_point_remove"));
    _remove->setProperty("variant", QStringLiteral("text"));
    _remove->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    _remove->setIconSize(QSize(18, 18));
    _place = new QPushButton(this);
    _place->setObjectName(QStringLiteral("address_point_place"));
    _place->setProperty("variant", QStringLiteral("outlined"));
    _place->setIcon(QIcon::fromTheme(QStringLiteral("mark-location")));
    _column->addWidget(_preview);
    _column->addWidget(_remove, 0, Qt::AlignTrailing);
    _column->addWidget(_place, 0, Qt::AlignLeading);
    connect(_preview, &QPushButton::clicked, this,
            [this] { startDetached(this, pick(), QStringLiteral("Placing an address")); });
    connect(_place, &QPushButton::clicked, this,
            [this] { startDetached(this, pick(), QStringLiteral("Placing an address")); });
    // Only reports the removal. The point stays on screen until the owner calls setPoint without
    // coordinates.
    connect(_remove, &QPushButton::clicked, this, [this] {
        if (_onChanged) _onChanged(std::nullopt);
    });
    render();
}

// Does not call _onChanged, so the owner can call it from inside that callback without a loop.
void AddressPointField::setPoint(std::optional<double> latitude, std::optional<double> longitude) {
    _latitude = latitude;
    _longitude = longitude;
    render();
}

void AddressPointField::setLabel(const QString& label) {
    _label = label;
    render();
}

// Without a picker an existing point stays visible but cannot be clicked, and the place button
// stays hidden; removal works either way.
void AddressPointField::render() {
    const bool point = hasPoint();
    const bool map = bool(_map.open);
    _preview->setVisible(point);
    _preview->setEnabled(map);
    _remove->setVisible(point);
    _place->setVisible(!point && map);
    if (point) {
        const QString where = coordinatesText(*_latitude, *_longitude);
        // A blank label leaves the coordinates alone on the button; otherwise they go on a second
        // line under the label.
        _preview->setText(_label.trimmed().isEmpty() ? where : _label + u'\n' + where);
        _preview->setAccessibleName(translate(QStringLiteral("customer.map_title")));
    }
    _remove->setText(translate(QStringLiteral("customer.remove_point")));
    _remove->setAccessibleName(_remove->text());
    _place->setText(translate(QStringLiteral("customer.place_on_map")));
    _place->setAccessibleName(_place->text());
}

void AddressPointField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

QCoro::Task<void> AddressPointField::pick() {
    if (!_map.open) co_return;
    QPointer<AddressPointField> self(this);
    // Copied into the frame so that the opener's closure survives if this field is destroyed while
    // the picker is open.
    const DeliveryMapOpener open = _map.open;
    std::optional<DeliveryIntegration> platform;
    if (_map.platform) platform = co_await _map.platform();
    if (!self) co_return;
    // The platform's search and naming only while its integration is switched on.
    if (platform && !platform->usable()) platform.reset();
    DeliveryMapRequest request{.platform = std::move(platform),
                               .search = _label,
                               .title = translate(QStringLiteral("customer.map_title"))};
    // Read after the platform lookup, so a point or label set during that wait is the one the map
    // starts from.
    if (hasPoint()) request.start = DeliveryPlace(_label, *_latitude, *_longitude);
    const std::optional<DeliveryPlace> place = co_await open(this, std::move(request));
    if (!self || !place) co_return;
    MapPoint point{.latitude = place->lat(), .longitude = place->lng()};
    // A label equal to the formatted coordinates is no real name, so it is left out; otherwise the
    // owner could take "36.75250, 3.04197" for an address line.
    if (place->label() != coordinatesText(place->lat(), place->lng())) point.label = place->label();
    if (_onChanged) _onChanged(point);
}

}  // namespace kordavel
