/*
 * Runs a dialog in which the user pins one point on a map and gets it back as a labelled place. A
 * point comes from a tap on the map or from an address search, and both paths store a pin and a
 * label, then call refresh(), which redraws the marker, texts and buttons from that state. Search
 * and reverse look-up run as detached tasks through an optional platform API; without one, the map
 * still works and the coordinates serve as the label. The coroutines at the end open the dialog,
 * wait for it to close and return the choice, or nothing if none was confirmed.
 */
#include "apps/core/delivery/presentation/map/delivery_map_picker.h"

#include "apps/core/delivery/components/kept_looks.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/map/map_view.h"
#include "core/components/map/tile_source.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/localization/localization.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

// Only the opening view when there is no pin yet. It is not stored as a pin, so the confirm button
// stays disabled until a point is chosen.
constexpr GeoPoint kAlgiers{36.7538, 3.0588};

// The text is taken by value so that the suspended coroutine owns its copy. The API is a bare
// pointer and must outlive the task.
QCoro::Task<QList<DeliveryPlace>> searchOn(DeliveryPlatformApi* api, QString text) {
    co_return co_await api->searchAddress(text);
}

QCoro::Task<std::optional<DeliveryPlace>> reverseOn(DeliveryPlatformApi* api, double lat,
                                                    double lng) {
    co_return co_await api->reverse(lat, lng);
}

}  // namespace

// Uses five decimals and a point whatever the language, so 36.7538 and 3.0588 give "36.75380,
// 3.05880".
QString coordinatesLabel(double lat, double lng) {
    return QStringLiteral("%1, %2").arg(lat, 0, 'f', 5).arg(lng, 0, 'f', 5);
}

// An initial place wins over the query: the pin starts there and the query is neither shown nor
// searched. Without an API no search row is built, so later code has to test _search before using
// it.
DeliveryMapPicker::DeliveryMapPicker(QWidget* parent, HttpClient& http, DeliveryPlatformApi* api,
                                     TextSource title, std::optional<DeliveryPlace> initial,
                                     QString query)
    : AppDialog(parent, {}, true), _api(api) {
    setObjectName(QStringLiteral("deliveryMapPicker"));
    if (initial) {
        _pin = GeoPoint{initial->lat(), initial->lng()};
        _label = initial->label();
    }
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* close = new QToolButton(body);
    close->setObjectName(QStringLiteral("mapPickerClose"));
    keepIcon(
        close, AppIcon::close, [] { return AppColors::textPrimary(); }, 20);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { finish(QDialog::Rejected); });
    auto* titleLabel = new ElidedLabel(title ? title() : QString(), body);
    titleLabel->setObjectName(QStringLiteral("mapPickerTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleLabel->setFont(titleFont);
    head->addWidget(close);
    head->addWidget(titleLabel, 1);
    column->addLayout(head);

    if (_api) {
        auto* searchRow = new QHBoxLayout;
        _search = new QLineEdit(body);
        _search->setObjectName(QStringLiteral("mapPickerSearch"));
        keepIcon(
            _search->addAction(QIcon(), QLineEdit::LeadingPosition), _search, AppIcon::info,
            [] { return AppColors::textSecondary(); }, 16);
        _search->setClearButtonEnabled(true);
        if (!initial) _search->setText(query);
        _searchBusy = new BusyIndicator(18, {}, body);
        _searchBusy->hide();
        searchRow->addWidget(_search, 1);
        searchRow->addWidget(_searchBusy);
        column->addLayout(searchRow);
        // textEdited fires for the user's typing but not for setText, so the prefilled query does
        // not start a delayed search here; the end of the constructor searches it directly.
        connect(_search, &QLineEdit::textEdited, this, &DeliveryMapPicker::onQuery);
        // Return searches at once instead of waiting for the typing delay, with the same minimum
        // of three characters.
        connect(_search, &QLineEdit::returnPressed, this, [this] {
            const QString text = _search->text().trimmed();
            if (text.size() >= 3) find(text);
        });
    }

    auto* mapHolder = new QWidget(body);
    auto* stack = new QGridLayout(mapHolder);
    stack->setContentsMargins(0, 0, 0, 0);
    _map = new MapView(*TileSource::configured(http, this), mapHolder);
    _map->setObjectName(QStringLiteral("mapPickerMap"));
    if (_pin)
        _map->setCamera(*_pin, 16);
    else
        _map->setCamera(kAlgiers, 11);
    connect(_map, &MapView::tapped, this, &DeliveryMapPicker::place);
    // The map and the result list share one grid cell, so the results lie over the top of the map
    // and do not push it down when they appear.
    stack->addWidget(_map, 0, 0);
    _resultList = new QListWidget(mapHolder);
    _resultList->setObjectName(QStringLiteral("mapPickerResults"));
    _resultList->setMaximumHeight(240);
    _resultList->setWordWrap(true);
    _resultList->hide();
    connect(_resultList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row serves as an index into _results because showResults() fills the widget in the
        // same order. Change one without the other and a click picks the wrong place.
        const int row = _resultList->row(item);
        if (row >= 0 && row < _results.size()) select(_results.at(row));
    });
    stack->addWidget(_resultList, 0, 0, Qt::AlignTop);
    column->addWidget(mapHolder, 1);

    auto* bar = new QHBoxLayout;
    _barIcon = new IconView(
        AppIcon::info, 22, [] { return AppColors::primary(); }, body);
    auto* texts = new QVBoxLayout;
    _barText = new ElidedLabel(QString(), body);
    _barText->setObjectName(QStringLiteral("mapPickerLabel"));
    _barText->setMaxLines(2);
    _barCoordinates = new ElidedLabel(QString(), body);
    _barCoordinates->setObjectName(QStringLiteral("mapPickerCoordinates"));
    _barCoordinates->setColour([] { return AppColors::textSecondary(); });
    texts->addWidget(_barText);
    texts->addWidget(_barCoordinates);
    _confirm = new QPushButton(body);
    _confirm->setObjectName(QStringLiteral("mapPickerConfirm"));
    _confirm->setIcon(appIcon(AppIcon::check, AppColors::white(), 18));
    connect(_confirm, &QPushButton::clicked, this, &DeliveryMapPicker::confirm);
    bar->addWidget(_barIcon);
    bar->addLayout(texts, 1);
    bar->addWidget(_confirm);
    column->addLayout(bar);
    setContent(body);
    // The title is a callable, so it can be asked again for its text in the new language;
    // refresh() renews the other texts.
    followLanguage(this, [this, titleLabel, title] {
        if (title) titleLabel->setText(title());
        refresh();
    });
    refresh();

    const QString asked = query.trimmed();
    // A query such as "Alg" is searched straight away, while "Al" is too short. A single match
    // then becomes the pin without a click.
    if (_api && !initial && asked.size() > 2) find(asked);
}

DeliveryMapPicker::~DeliveryMapPicker() = default;

void DeliveryMapPicker::onQuery(const QString& text) {
    // Each edit takes a new number, and a timer searches only if its number is still current.
    // Typing "Alge" then "Alger" within the delay gives 1 and 2, so the first timer finds 1 != 2
    // and does nothing. The increment comes before the short-text return so that deleting the text
    // also cancels a waiting search.
    const int generation = ++_queryGeneration;
    const QString asked = text.trimmed();
    if (asked.size() <= 2) {
        _results.clear();
        showResults();
        return;
    }
    UIHelper::timer().after(std::chrono::milliseconds(kSearchDelayMs), this,
                            [this, generation, asked] {
                                if (generation == _queryGeneration) find(asked);
                            });
}

void DeliveryMapPicker::find(QString text) {
    if (!_api) return;
    ++_queryGeneration;  // a search asked now replaces the one still waiting
    _searching = true;
    refresh();
    startDetached(this, searchOn(_api, text), QStringLiteral("Map address search"),
                  [this](Outcome<QList<DeliveryPlace>> outcome) {
                      _searching = false;
                      if (!outcome.ok()) {
                          UIHelper::showErrorSnackBar(UIHelper::failureText(outcome.failure()));
                          refresh();
                          return;
                      }
                      _results = outcome.value();
                      // A lone match is taken directly only while there is no pin. Once a point is
                      // chosen, even one match is listed, so a search cannot move the pin without
                      // a click.
                      if (_results.size() == 1 && !_pin) {
                          select(_results.first());
                          return;
                      }
                      showResults();
                  });
}

// Rebuilds the widget from _results and hides it when there are none, so clearing _results and
// calling this closes the list.
void DeliveryMapPicker::showResults() {
    _resultList->clear();
    for (const DeliveryPlace& result : _results) {
        auto* item = new QListWidgetItem(appIcon(AppIcon::info, AppColors::primary(), 18),
                                         result.label(), _resultList);
        item->setToolTip(result.label());
    }
    _resultList->setVisible(!_results.isEmpty());
    refresh();
}

void DeliveryMapPicker::select(const DeliveryPlace& place) {
    // The argument may refer to an element of _results, so its position and label must be copied
    // before the list is cleared below.
    _pin = GeoPoint{place.lat(), place.lng()};
    _label = place.label();
    _results.clear();
    showResults();
    _map->setCamera(*_pin, 16);
    if (_search) _search->clearFocus();
    _map->setFocus();
    refresh();
}

void DeliveryMapPicker::place(const GeoPoint& point) {
    // Numbers the taps so that late answers can be told apart. If tap 2 comes before the answer to
    // tap 1, that answer is dropped and _resolving stays set until the second one arrives.
    const int tap = ++_taps;
    _pin = point;
    // The old address belongs to the previous point and must not be shown or confirmed with the
    // new one.
    _label.clear();
    _results.clear();
    showResults();
    _resolving = _api != nullptr;
    refresh();
    if (!_api) return;
    startDetached(this, reverseOn(_api, point.lat, point.lng),
                  QStringLiteral("Map reverse look-up"),
                  [this, tap](Outcome<std::optional<DeliveryPlace>> outcome) {
                      // Only the latest tap's answer may name the point.
                      if (tap != _taps) return;
                      // A failed look-up or one without a result leaves the label empty. The bar
                      // then says there is no address, and the point can still be confirmed by its
                      // coordinates.
                      if (outcome.ok() && outcome.value()) _label = outcome.value()->label();
                      _resolving = false;
                      refresh();
                  });
}

// Derives the whole display from the current state, so it can be called repeatedly and in any
// order. Code that changes the pin, the label or a busy flag has to call it afterwards.
void DeliveryMapPicker::refresh() {
    if (_search) {
        _search->setPlaceholderText(translate(QStringLiteral("deliveryp.map_search")));
        _search->setAccessibleName(_search->placeholderText());
        _searchBusy->setVisible(_searching);
    }
    QList<MapMarker> markers;
    if (_pin)
        markers.append(MapMarker{.at = *_pin,
                                 .kind = MapMarker::Kind::pin,
                                 .fill = [] { return AppColors::danger(); },
                                 .size = 44});
    _map->setMarkers(markers);
    _barIcon->setIcon(_pin ? AppIcon::checkCircle : AppIcon::info);
    QString text;
    // The order matters: during a look-up the label is empty too, so _resolving is tested before
    // the label to show the loading text and not the missing address.
    if (!_pin)
        text = translate(QStringLiteral("deliveryp.map_hint"));
    else if (_resolving)
        text = translate(QStringLiteral("deliveryp.loading_status"));
    else if (!_label.trimmed().isEmpty())
        text = _label;
    else
        text = translate(QStringLiteral("deliveryp.map_no_address"));
    _barText->setText(text);
    _barCoordinates->setText(_pin ? coordinatesLabel(_pin->lat, _pin->lng) : QString());
    _barCoordinates->setVisible(_pin.has_value());
    _confirm->setText(translate(QStringLiteral("deliveryp.map_confirm")));
    _confirm->setAccessibleName(_confirm->text());
    _confirm->setEnabled(_pin.has_value() && !_resolving);
    // The close button is a local of the constructor, so it is found by object name. The two
    // strings must match, or its tooltip and accessible name are silently left unset.
    if (auto* close = findChild<QToolButton*>(QStringLiteral("mapPickerClose"))) {
        close->setToolTip(translate(QStringLiteral("common.close")));
        close->setAccessibleName(close->toolTip());
    }
}

void DeliveryMapPicker::confirm() {
    // Repeats the condition that enables the button, so a point whose address is still being
    // looked up is not accepted.
    if (!_pin || _resolving) return;
    const QString label =
        _label.trimmed().isEmpty() ? coordinatesLabel(_pin->lat, _pin->lng) : _label;
    // Must be set before finish(), because pickDeliveryPlace() reads picked() when the dialog
    // finishes.
    _picked = DeliveryPlace(label, _pin->lat, _pin->lng);
    finish(QDialog::Accepted);
}

// Yields nothing when the dialog is closed without confirming. The HTTP client and the request's
// API are used by the dialog while it is open, so the caller must keep both alive until this task
// ends.
QCoro::Task<std::optional<DeliveryPlace>> pickDeliveryPlace(QWidget* parent, HttpClient& http,
                                                            MapPickRequest request) {
    auto* picker = new DeliveryMapPicker(parent, http, request.api, request.title, request.initial,
                                         request.query);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* window = parent ? parent->window() : nullptr;
    const int width = window ? window->width() : UIHelper::appWidth();
    if (width >= DeliveryMapPicker::kWideFrom) {
        picker->resize(760, 620);
    } else {
        // The whole window, without a frame around it.
        picker->setWindowFlag(Qt::FramelessWindowHint);
        if (window) picker->setGeometry(window->geometry());
    }
    // Read when it finishes: closing deletes the dialog before this task resumes.
    auto picked = std::make_shared<std::optional<DeliveryPlace>>();
    // The handler and this coroutine share the result, so it outlives the dialog. The connection
    // is made before open() so that the finish cannot be missed.
    QObject::connect(picker, &QDialog::finished, picker,
                     [picker, picked] { *picked = picker->picked(); });
    picker->open();
    co_await closed(picker);
    co_return *picked;
}

namespace {

QCoro::Task<std::optional<DeliveryPlace>> pickWithIntegration(QWidget* parent,
                                                              ScreenServices* services,
                                                              TextSource title,
                                                              std::optional<DeliveryPlace> start) {
    QPointer<QWidget> guard(parent);
    std::optional<DeliveryIntegration> integration;
    try {
        integration =
            co_await DeliveryIntegrationStore(services->database, services->seams.clock).get();
    } catch (...) {
        // Failing to read the platform's access is logged and not passed on; the picker then opens
        // without address search.
        logFailure(QStringLiteral("Map picker: the delivery platform's access"),
                   std::current_exception());
    }
    // The parent may have been destroyed during the wait above, in which case no dialog is opened.
    // A parent that was null from the start is allowed.
    if (parent && !guard) co_return std::nullopt;
    std::optional<DeliveryPlatformApi> api;
    // The API object lives in this coroutine's frame and the dialog only gets a pointer to it, so
    // the frame has to last until the picker has closed, which the co_await below ensures.
    if (integration && integration->usable()) api.emplace(integration->api(services->http));
    MapPickRequest request{.api = api ? &*api : nullptr, .initial = start, .title = title};
    std::optional<DeliveryPlace> picked =
        co_await pickDeliveryPlace(parent, services->http, request);
    co_return picked;
}

}  // namespace

DeliveryPlacePicker deliveryPlacePicker(ScreenServices& services, TextSource title) {
    // The returned function keeps only a pointer, so the services must outlive it and the tasks it
    // starts. The integration is read again on each call, so changed access applies the next time
    // the picker opens.
    ScreenServices* held = &services;
    return [held, title](QWidget* parent, std::optional<DeliveryPlace> start) {
        return pickWithIntegration(parent, held, title, std::move(start));
    };
}

}  // namespace kordavel
