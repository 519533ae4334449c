/*
 * Shows one shipment of the delivery platform, found by its reference, and lets the user act on
 * it. The status widget works in a cycle: load() fetches the shipment with its offers and driver
 * position, render() rebuilds the body from the fields, the callbacks inform the owner, and arm()
 * plans the next poll. User actions pass through act(), which blocks the buttons, runs the request
 * and, where the shipment may have changed, loads again. The chat dialog runs a smaller loop of
 * its own with load(), render() and schedule(). A widget may be gone when a request returns, so
 * coroutines test a QPointer before they use its members again.
 */
#include "apps/core/delivery/presentation/platform/delivery_platform_status.h"

#include "apps/core/delivery/components/carrier_card.h"
#include "apps/core/delivery/components/kept_looks.h"
#include "apps/core/delivery/presentation/map/delivery_route_preview.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/seams/url_opener.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/carriers/shipment_status.h"
#include "core/services/localization/localization.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QToolButton>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Accepts a field sent either as text or as a number. Twelve significant digits keep a whole
// number of up to twelve digits free of an exponent: 1234567 stays "1234567". A missing or null
// value becomes an empty string, which callers test for.
QString textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 12);
    return value.toVariant().toString();
}

// An amount of "1500" with currency "XOF" reads "1500 XOF". Anything that is not an object gives
// an empty string, which callers use to hide the price or try another field.
QString money(const QJsonValue& value) {
    if (!value.isObject()) return {};
    const QJsonObject m = value.toObject();
    return textOf(m.value(QStringLiteral("amount"))) + u' ' +
           textOf(m.value(QStringLiteral("currency")));
}

// Makes a platform code readable without a translation: "NO_DRIVER_AVAILABLE" becomes "no driver
// available".
QString labelOf(QString code) {
    return code.toLower().replace(u'_', u' ');
}

// Times are converted to the user's time zone and shown without the year. Text that is not an ISO
// date gives an empty string rather than an error.
QString dateOf(const QJsonValue& value) {
    const QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!at.isValid()) return {};
    return at.toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

// The states in which a driver position is no longer requested. It overlaps with
// endedWithoutDelivery() but is not the same set: DELIVERED and RETURNED are only here,
// NO_DRIVER_AVAILABLE only there. Polling stops on either, so a new final state has to be added to
// at least one of them.
bool closedForTracking(const QString& s) {
    return s == QLatin1String("DELIVERED") || s == QLatin1String("CANCELLED") ||
           s == QLatin1String("RETURNED") || s == QLatin1String("PICKUP_FAILED");
}

// These states get the "ended" wording and may offer a new booking. A returned parcel is not among
// them.
bool endedWithoutDelivery(const QString& s) {
    return s == QLatin1String("CANCELLED") || s == QLatin1String("NO_DRIVER_AVAILABLE") ||
           s == QLatin1String("PICKUP_FAILED");
}

// A JSON number goes through fixed notation with six decimals, since a short format could yield an
// exponent: 12.5 is parsed from "12.500000". Text takes the parser meant for typed input, and
// other types give none.
std::optional<Decimal> decimalOf(const QJsonValue& value) {
    if (value.isDouble()) return Decimal::tryParse(QString::number(value.toDouble(), 'f', 6));
    if (value.isString()) return Decimal::tryParseInput(value.toString());
    return std::nullopt;
}

// Reduces the stops to one pair: the first pickup and the last stop of any other kind. With pickup
// P, then drop-offs D and E, the result is P and E. Stops whose coordinates are not JSON numbers
// are skipped, and if one end is missing there is no pair and render() leaves the map out.
std::optional<QPair<DeliveryPlace, DeliveryPlace>> stopsOf(const QJsonObject& shipment) {
    std::optional<DeliveryPlace> pickup, dropoff;
    for (const QJsonValue& value : shipment.value(QStringLiteral("stops")).toArray()) {
        const QJsonObject stop = value.toObject();
        const QJsonValue lat = stop.value(QStringLiteral("lat")),
                         lng = stop.value(QStringLiteral("lng"));
        if (!lat.isDouble() || !lng.isDouble()) continue;
        const DeliveryPlace place(textOf(stop.value(QStringLiteral("address"))), lat.toDouble(),
                                  lng.toDouble());
        if (stop.value(QStringLiteral("kind")).toString() == QLatin1String("pickup")) {
            if (!pickup) pickup = place;
        } else {
            dropoff = place;
        }
    }
    if (!pickup || !dropoff) return std::nullopt;
    return qMakePair(*pickup, *dropoff);
}

// Gathers the replies of one round, so load() changes its fields only after all the requests have
// succeeded.
struct Loaded {
    std::optional<QJsonObject> shipment;
    QList<QJsonObject> offers;
    std::optional<QJsonObject> tracking;
};

// Takes the client and the reference by value, so the running task needs nothing from the widget
// that started it. The requests run one after another because the later ones need the id and
// status from the first.
QCoro::Task<Loaded> loadFrom(DeliveryPlatformApi api, QString reference) {
    Loaded loaded;
    loaded.shipment = co_await api.shipmentByReference(reference);
    // An unknown reference is a normal result with an empty shipment, not a failure.
    if (!loaded.shipment) co_return loaded;
    const QString status = textOf(loaded.shipment->value(QStringLiteral("status")));
    const QString id = textOf(loaded.shipment->value(QStringLiteral("id")));
    // Offers are requested only while a driver is being sought. In other states the list stays
    // empty, which also removes offers shown earlier.
    if (status == QLatin1String("SEARCHING_FOR_DRIVER")) loaded.offers = co_await api.offers(id);
    // A position needs an assigned driver and a shipment still under way; otherwise the request is
    // spared.
    if (loaded.shipment->value(QStringLiteral("driver")).isObject() && !closedForTracking(status))
        loaded.tracking = co_await api.tracking(id);
    co_return loaded;
}

// The text is translated once, at creation. That is enough here because a language change runs
// render(), which creates these buttons again.
QPushButton* actionButton(const QString& name, const QString& key, QWidget* parent) {
    auto* button = new QPushButton(translate(key), parent);
    button->setObjectName(name);
    button->setProperty("variant", "outlined");
    button->setAccessibleName(button->text());
    return button;
}

// A short question answered by a text of at least three characters.
QCoro::Task<std::optional<QString>> askReason(QWidget* parent, QString title, QString label) {
    auto* dialog = new AppDialog(parent, plainText(title));
    dialog->setObjectName(QStringLiteral("cancel_reason_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("cancel_reason"));
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    dialog->setContent(field);
    dialog->addButton({.objectName = QStringLiteral("cancel_reason_back"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    QPushButton* confirm = dialog->addButton({.objectName = QStringLiteral("cancel_reason_confirm"),
                                              .label = trText(QStringLiteral("common.confirm")),
                                              .kind = DialogButton::Kind::filled,
                                              .onPressed =
                                                  [field](AppDialog& d) {
                                                      if (field->text().trimmed().size() >= 3)
                                                          d.finish(QDialog::Accepted);
                                                  },
                                              .isDefault = true});
    confirm->setEnabled(false);
    // The length is counted without surrounding blanks, so three spaces do not enable the button.
    // The button's own handler applies the same limit, and the two have to change together.
    QObject::connect(field, &QLineEdit::textChanged, confirm, [confirm](const QString& text) {
        confirm->setEnabled(text.trimmed().size() >= 3);
    });
    // Read when it finishes: closing deletes the dialog and its field before this task resumes.
    auto reason = std::make_shared<QString>();
    // The string is shared between this handler and the coroutine's frame, so it remains readable
    // after the dialog is gone.
    QObject::connect(dialog, &QDialog::finished, field,
                     [field, reason] { *reason = field->text().trimmed(); });
    dialog->open();
    field->setFocus();
    const int result = co_await closed(dialog);
    std::optional<QString> answer;
    // The handler stores the text on cancelling too, so the dialog's result decides whether it
    // counts as an answer.
    if (result == QDialog::Accepted) answer = *reason;
    co_return answer;
}

// Asks for a score from one to five and an optional comment. Cancelling gives none; confirming
// without touching anything gives five and an empty comment.
QCoro::Task<std::optional<QPair<int, QString>>> askRating(QWidget* parent) {
    auto* dialog = new AppDialog(parent, trText(QStringLiteral("deliveryp.rate")));
    dialog->setObjectName(QStringLiteral("rate_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    auto* stars = new QHBoxLayout;
    // Held by shared pointer because the star handlers change it, paint reads it, and the
    // coroutine needs it after the dialog has been deleted.
    auto score = std::make_shared<int>(5);
    QList<QToolButton*> buttons;
    for (int n = 1; n <= 5; ++n) {
        auto* star = new QToolButton(body);
        star->setObjectName(QStringLiteral("rate_star_%1").arg(n));
        star->setAutoRaise(true);
        star->setAccessibleName(QString::number(n));
        buttons << star;
        stars->addWidget(star);
    }
    // Fills the stars below the score: with a score of 3, indexes 0 to 2 are filled, 3 and 4
    // hollow. It captures a copy of the button list but shares the score, so it sees later clicks.
    auto paint = [buttons, score] {
        for (int i = 0; i < buttons.size(); ++i) {
            buttons[i]->setText(i < *score ? QStringLiteral("★") : QStringLiteral("☆"));
            QPalette p = buttons[i]->palette();
            p.setColor(QPalette::ButtonText, AppColors::warning());
            buttons[i]->setPalette(p);
        }
    };
    for (int i = 0; i < buttons.size(); ++i)
        QObject::connect(buttons[i], &QToolButton::clicked, body, [score, paint, i] {
            *score = i + 1;
            paint();
        });
    paint();
    column->addLayout(stars);
    auto* comment = new QLineEdit(body);
    comment->setObjectName(QStringLiteral("rate_comment"));
    comment->setPlaceholderText(translate(QStringLiteral("deliveryp.comment")));
    comment->setAccessibleName(comment->placeholderText());
    column->addWidget(comment);
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("rate_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("rate_ok"),
                       .label = trText(QStringLiteral("common.ok")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    // Read when it finishes: closing deletes the dialog and its field before this task resumes.
    auto said = std::make_shared<QString>();
    QObject::connect(dialog, &QDialog::finished, comment,
                     [comment, said] { *said = comment->text(); });
    dialog->open();
    const int result = co_await closed(dialog);
    std::optional<QPair<int, QString>> answer;
    if (result == QDialog::Accepted) answer = qMakePair(*score, *said);
    co_return answer;
}

}  // namespace

DeliveryPlatformStatus::DeliveryPlatformStatus(PlatformStatusDeps deps, DeliveryPlatformApi api,
                                               QString reference,
                                               std::optional<DeliveryStatus> deliveryStatus,
                                               std::optional<QString> driverName,
                                               std::optional<QString> driverPhone,
                                               PlatformStatusCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      _deps(deps),
      _api(std::move(api)),
      _reference(std::move(reference)),
      _deliveryStatus(deliveryStatus),
      _driverName(std::move(driverName)),
      _driverPhone(std::move(driverPhone)),
      _callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("delivery_platform_status"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _refresh = new QToolButton;
    _refresh->setObjectName(QStringLiteral("platform_refresh"));
    _refresh->setAutoRaise(true);
    keepIcon(
        _refresh, AppIcon::syncProblem, [] { return AppColors::textPrimary(); }, 18);
    connect(_refresh, &QToolButton::clicked, this,
            [this] { startDetached(this, load(), QStringLiteral("Platform status")); });
    const QString title = QStringLiteral("Delivery · ") + _reference;
    auto* card = new CarrierCard(AppIcon::storefront, plainText(title), _refresh, this);
    _spinner = new BusyIndicator(16, {}, card);
    _spinner->hide();
    card->addBody(_spinner);
    // This container stays for the widget's whole life while render() replaces what is in it. The
    // spinner and the refresh button lie outside it and are only updated.
    _body = new QWidget(card);
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    card->addBody(_body);
    column->addWidget(card);
    followLanguage(this, [this] { render(); });
    // Drawn once before the request so the card has content during the wait. The spinner and body
    // must exist by now, since render() uses both.
    render();
    startDetached(this, load(), QStringLiteral("Platform status"));
}

DeliveryPlatformStatus::~DeliveryPlatformStatus() = default;

// Empty until a shipment has been loaded. Actions read it when they start and carry the copy
// along.
QString DeliveryPlatformStatus::id() const {
    return _shipment ? textOf(_shipment->value(QStringLiteral("id"))) : QString();
}

QString DeliveryPlatformStatus::status() const {
    return _shipment ? textOf(_shipment->value(QStringLiteral("status"))) : QString();
}

// The platform decides what is allowed, and the buttons follow its list rather than rules kept
// here. Without a shipment or without the list the answer is no.
bool DeliveryPlatformStatus::can(const QString& action) const {
    if (!_shipment) return false;
    for (const QJsonValue& code : _shipment->value(QStringLiteral("allowed_actions")).toArray())
        if (textOf(code) == action) return true;
    return false;
}

// Gives each distinct attempt one random key and returns the same one when the attempt is
// repeated. Pressing accept again for the same offer after a failure sends the earlier key, while
// another offer gets a new one. Keys last as long as this widget.
QString DeliveryPlatformStatus::keyFor(const QString& attempt) {
    auto found = _attemptKeys.constFind(attempt);
    if (found != _attemptKeys.cend()) return *found;
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    _attemptKeys.insert(attempt, key);
    return key;
}

// Plans the next load, or stops polling when given none. Earlier timers are not cancelled but
// outdated by the counter: if a manual refresh arms timer 5 while 4 is still waiting, 4 fires,
// finds 5 and does nothing. So only the newest timer can start a load.
void DeliveryPlatformStatus::arm(std::optional<int> ms) {
    const int generation = ++_timerGeneration;
    _pollingMs = ms;
    if (!ms) return;
    UIHelper::timer().after(std::chrono::milliseconds(*ms), this, [this, generation] {
        if (generation != _timerGeneration) return;
        // No poll is pending from here until the load that follows arms the next one.
        _pollingMs.reset();
        startDetached(this, load(), QStringLiteral("Platform status"));
    });
}

// One round of fetching, drawing, reporting and re-arming. Both outcomes finish by calling arm(),
// unless the widget has gone, so this is where polling is kept alive or ended.
QCoro::Task<void> DeliveryPlatformStatus::load() {
    QPointer<DeliveryPlatformStatus> self(this);
    ++_loads;
    Outcome<Loaded> outcome = co_await capture(loadFrom(_api, _reference));
    if (!self) co_return;
    // A failure leaves the last good shipment and offers in place and tries again after the usual
    // interval. The owner is told that following has stopped even though the old state may still
    // be on screen.
    if (!outcome.ok()) {
        _loading = false;
        _error = UIHelper::failureText(outcome.failure());
        render();
        _callbacks.onFollowing(false);
        // The callback runs the owner's code, which may delete this widget, hence the new test.
        if (self) arm(kOpenMs);
        co_return;
    }
    Loaded loaded = outcome.value();
    _shipment = loaded.shipment;
    // Answered offers are dropped: of three with PENDING, DECLINED and PENDING, two remain and are
    // numbered 0 and 1 on screen.
    _offers.clear();
    for (const QJsonObject& offer : loaded.offers)
        if (textOf(offer.value(QStringLiteral("status"))) == QLatin1String("PENDING"))
            _offers.append(offer);
    // Cleared first, so the old position disappears once the platform stops sending one.
    _driverLocation.reset();
    if (loaded.tracking && loaded.tracking->value(QStringLiteral("driver_location")).isObject())
        _driverLocation = loaded.tracking->value(QStringLiteral("driver_location")).toObject();
    _loading = false;
    _error.clear();
    render();
    // Reported after render(), because the owner may react by removing this widget. Each callback
    // from here on is followed by a test before members are used again.
    _callbacks.onFollowing(_shipment.has_value());
    if (!self) co_return;
    if (_shipment) {
        follow(*_shipment);
        if (!self) co_return;
        // A settled cash on delivery is recorded at every load; the recording is idempotent.
        if (const std::optional<CodInfo> cod = CodInfo::of(_shipment->value(QStringLiteral("cod")));
            cod && cod->status == QLatin1String("SETTLED")) {
            // Binds the service itself instead of reaching it through this widget, and starts the
            // task without a widget as its context. The service therefore has to outlive the
            // recording.
            CashOnDelivery& cash = _deps.cash;
            startDetached([&cash, info = *cod,
                           reference = _reference]() { return cash.record(info, reference); },
                          QStringLiteral("Settled cash on delivery"));
        }
    }
    // Polling ends when there is no shipment or it has reached a final state; after that only the
    // refresh button or an action loads again. While a driver is being sought the interval for
    // that phase applies, and every other open state uses the normal one.
    const QString s = status();
    if (!_shipment || closedForTracking(s) || endedWithoutDelivery(s))
        arm(std::nullopt);
    else
        arm(s == QLatin1String("SEARCHING_FOR_DRIVER") ? kSearchingMs : kOpenMs);
}

// Carries the platform's progress over to the owner's delivery: first the steps still to take from
// its own status, then the driver. A missing delivery status is treated as a draft.
void DeliveryPlatformStatus::follow(const QJsonObject& shipment) {
    const QList<DeliveryStatus> steps =
        DeliveryShipmentStatus::steps(textOf(shipment.value(QStringLiteral("status"))),
                                      _deliveryStatus.value_or(DeliveryStatus::draft));
    if (!steps.isEmpty()) _callbacks.onSteps(steps);
    const QJsonObject driver = shipment.value(QStringLiteral("driver")).toObject();
    const QString name = textOf(driver.value(QStringLiteral("full_name"))).trimmed();
    std::optional<QString> phone;
    if (driver.value(QStringLiteral("phone")).isString())
        phone = driver.value(QStringLiteral("phone")).toString();
    // A phone number without a name is not reported.
    if (name.isEmpty()) return;
    // Silent when the name is known and the phone is absent or equal; a new name or a new phone
    // for the same name is reported. An unset name differs from any text, so the first driver is
    // reported.
    if (name == _driverName && (!phone || phone == _driverPhone)) return;
    _callbacks.onDriver(name, phone);
}

// Common path of the user actions. The busy flag disables their buttons and shows the spinner
// until the request, and the reload if asked for, has finished.
void DeliveryPlatformStatus::act(std::function<QCoro::Task<void>()> action, bool reload) {
    _busy = true;
    render();
    startDetached(this, capture(action), QStringLiteral("Platform action"),
                  [this, reload](Outcome<Outcome<void>> ended) {
                      // Errors can come from two levels: the outer outcome belongs to the detached
                      // task, the inner one to the captured action. Success needs both.
                      const bool failed = !ended.ok() || !ended.value().ok();
                      if (failed)
                          UIHelper::showErrorSnackBar(UIHelper::failureText(
                              ended.ok() ? ended.value().failure() : ended.failure()));
                      // The flag stays set during the reload, so the user cannot press a button
                      // that belongs to the outdated state, such as accepting an offer twice. The
                      // reload draws while still busy, so a last render() is needed to enable the
                      // new buttons.
                      if (!failed && reload) {
                          startDetached(this, load(), QStringLiteral("Platform status"), [this] {
                              _busy = false;
                              render();
                          });
                          return;
                      }
                      _busy = false;
                      render();
                  });
}

// What the request needs is copied out first, because the offer belongs to a button handler and
// render() discards that button as soon as act() starts.
void DeliveryPlatformStatus::accept(const QJsonObject& offer) {
    const QString shipment = id();
    const QString offerId = textOf(offer.value(QStringLiteral("id")));
    const QString key = keyFor(QStringLiteral("accept|") + shipment + u'|' + offerId);
    const std::optional<Decimal> price =
        decimalOf(offer.value(QStringLiteral("amount")).toObject().value(QStringLiteral("amount")));
    act(
        [this, shipment, offerId, key, price]() -> QCoro::Task<void> {
            // Client and callback are copied into the coroutine's frame, so nothing is read
            // through the widget after the wait. The owner hears of the price only if the request
            // succeeded and the amount could be parsed.
            DeliveryPlatformApi api = _api;
            auto onAccepted = _callbacks.onOfferAccepted;
            co_await api.acceptOffer(shipment, offerId, key);
            if (price) onAccepted(*price);
        },
        true);
}

// Unlike accepting and cancelling, this sends no attempt key. Nothing follows the request inside
// the task, so no test of the widget is needed.
void DeliveryPlatformStatus::decline(const QJsonObject& offer) {
    const QString shipment = id();
    const QString offerId = textOf(offer.value(QStringLiteral("id")));
    act(
        [this, shipment, offerId]() -> QCoro::Task<void> {
            DeliveryPlatformApi api = _api;
            co_await api.declineOffer(shipment, offerId);
        },
        true);
}

// Asks for the reason first and sends nothing if the user backs out or the widget disappears while
// the dialog is open.
QCoro::Task<void> DeliveryPlatformStatus::cancelShipment() {
    QPointer<DeliveryPlatformStatus> self(this);
    const QString title = translate(QStringLiteral("deliveryp.cancel_confirm"),
                                    {{QStringLiteral("reference"), _reference}});
    const QString label = translate(QStringLiteral("deliveryp.cancel_reason"));
    const std::optional<QString> reason = co_await askReason(this, title, label);
    if (!self || !reason) co_return;
    // Read after the dialog, since polling continues behind it and may have refreshed the
    // shipment. The reason is part of the attempt: repeating it reuses the key, wording it
    // differently makes a new one.
    const QString shipment = id();
    const QString key = keyFor(QStringLiteral("cancel|") + shipment + u'|' + *reason);
    const QString why = *reason;
    act(
        [this, shipment, why, key, self]() -> QCoro::Task<void> {
            DeliveryPlatformApi api = _api;
            co_await api.cancel(shipment, why, key);
            if (self)
                UIHelper::showSuccessSnackBar(translate(QStringLiteral("deliveryp.cancelled")));
        },
        true);
}

QCoro::Task<void> DeliveryPlatformStatus::rate() {
    QPointer<DeliveryPlatformStatus> self(this);
    const std::optional<QPair<int, QString>> answer = co_await askRating(this);
    if (!self || !answer) co_return;
    const QString shipment = id();
    const int score = answer->first;
    const QString comment = answer->second;
    act(
        [this, shipment, score, comment, self]() -> QCoro::Task<void> {
            DeliveryPlatformApi api = _api;
            co_await api.rate(shipment, score, comment);
            if (!self) co_return;
            // Set only after the platform has accepted the rating. It hides the button even if the
            // next reply still lists rating as allowed.
            _rated = true;
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("deliveryp.rated")));
        },
        true);
}

QCoro::Task<void> DeliveryPlatformStatus::confirmCod() {
    if (!_shipment) co_return;
    // The amounts are taken before the dialog opens, and the same copy is recorded later. A poll
    // during the dialog cannot change what the user agreed to.
    const std::optional<CodInfo> cod = CodInfo::of(_shipment->value(QStringLiteral("cod")));
    if (!cod) co_return;
    QPointer<DeliveryPlatformStatus> self(this);
    auto* dialog = new AppDialog(this, trText(QStringLiteral("deliveryp.cod_confirm_title")));
    dialog->setObjectName(QStringLiteral("cod_confirm_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new ElidedLabel(
        translate(QStringLiteral("deliveryp.cod_confirm_text"),
                  {{QStringLiteral("amount"), cod->toRemit.toString() + u' ' + cod->currency},
                   {QStringLiteral("collected"), cod->amount.toString() + u' ' + cod->currency},
                   {QStringLiteral("fee"), cod->deliveryFee.toString() + u' ' + cod->currency}}),
        dialog);
    text->setMaxLines(0);
    dialog->setContent(text);
    dialog->addButton({.objectName = QStringLiteral("cod_confirm_no"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("cod_confirm_yes"),
                       .label = trText(QStringLiteral("deliveryp.cod_received")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    dialog->open();
    const int result = co_await closed(dialog);
    if (!self || result != QDialog::Accepted) co_return;
    const QString shipment = id();
    const CodInfo info = *cod;
    act(
        [this, shipment, info, self]() -> QCoro::Task<void> {
            DeliveryPlatformApi api = _api;
            CashOnDelivery& cash = _deps.cash;
            const QString reference = _reference;
            QStringList ids;
            ids << shipment;
            // The platform is told first: if it refuses, the exception ends the task and nothing
            // is recorded here. If the recording fails instead, a later load that finds the cash
            // settled records it.
            co_await api.confirmCashOnDelivery(ids);
            // Runs before the widget is tested, using only locals, so the payment is recorded even
            // when the user has left the screen. Only the message depends on the widget.
            const std::optional<CodRecorded> recorded = co_await cash.record(info, reference);
            if (!self) co_return;
            // Tells a booked payment from a bare confirmation, so the message names an invoice
            // only when there is a payment. The reference is left blank when that payment has no
            // invoice.
            if (recorded && recorded->payment)
                UIHelper::showSuccessSnackBar(
                    translate(QStringLiteral("deliveryp.cod_recorded"),
                              {{QStringLiteral("ref"),
                                recorded->invoice ? recorded->invoice->invoiceRef() : QString()}}));
            else
                UIHelper::showSuccessSnackBar(translate(QStringLiteral("deliveryp.cod_confirmed")));
        },
        true);
}

// The optional list doubles as the open state: set means shown. The first press fetches and opens,
// the next closes without a request, and reopening fetches afresh. No reload follows, because
// reading the history changes nothing on the shipment.
void DeliveryPlatformStatus::toggleEvents() {
    const QString shipment = id();
    QPointer<DeliveryPlatformStatus> self(this);
    act(
        [this, shipment, self]() -> QCoro::Task<void> {
            if (_events) {
                _events.reset();
                co_return;
            }
            DeliveryPlatformApi api = _api;
            const QList<QJsonObject> events = co_await api.events(shipment);
            if (self) _events = events;
        },
        false);
}

// Works like the timeline. An unset list means closed, while an empty one means open with nothing
// to show, and render() tells the two apart.
void DeliveryPlatformStatus::toggleProofs() {
    const QString shipment = id();
    QPointer<DeliveryPlatformStatus> self(this);
    act(
        [this, shipment, self]() -> QCoro::Task<void> {
            if (_proofs) {
                _proofs.reset();
                co_return;
            }
            DeliveryPlatformApi api = _api;
            const QList<QJsonObject> proofs = co_await api.evidence(shipment);
            if (self) _proofs = proofs;
        },
        false);
}

// Chooses one sentence by priority. Without a shipment that is loading, then the last error, then
// unknown. With one, the shipment's own state is described even if a later load has failed.
QString DeliveryPlatformStatus::statusLine() const {
    if (!_shipment) {
        if (_loading) return translate(QStringLiteral("deliveryp.loading_status"));
        if (!_error.isEmpty()) return _error;
        return translate(QStringLiteral("deliveryp.status_unknown"));
    }
    const QString s = status();
    if (s == QLatin1String("SEARCHING_FOR_DRIVER")) {
        // Offers waiting for a choice take precedence over the text about waiting, so two pending
        // offers give a count of 2 instead of the price.
        if (!_offers.isEmpty())
            return translate(QStringLiteral("deliveryp.choose_offer"),
                             {{QStringLiteral("count"), QString::number(_offers.size())}});
        // The reference price is preferred, and the shipment's price steps in when that one is
        // absent.
        QString price = money(_shipment->value(QStringLiteral("reference_price")));
        if (price.isEmpty()) price = money(_shipment->value(QStringLiteral("price")));
        return translate(QStringLiteral("deliveryp.waiting_offers"),
                         {{QStringLiteral("price"), price}});
    }
    if (endedWithoutDelivery(s))
        return translate(QStringLiteral("deliveryp.ended"),
                         {{QStringLiteral("status"), labelOf(s)}});
    return translate(QStringLiteral("deliveryp.status"), {{QStringLiteral("status"), labelOf(s)}});
}

// Rebuilds the body from the fields, so any change to them needs a call of this method to become
// visible. It starts no load and leaves the shipment data alone, so it may be called at any time
// after construction.
void DeliveryPlatformStatus::render() {
    _spinner->setVisible(_loading || _busy);
    _refresh->setEnabled(!_busy);
    _refresh->setToolTip(translate(QStringLiteral("deliveryp.refresh")));
    _refresh->setAccessibleName(_refresh->toolTip());
    // Taking an item out of the layout passes it to the caller, so it is deleted here. Its widget
    // is deleted later because render() often runs inside the click handler of one of these
    // buttons, and destroying that at once would pull it away under its own signal.
    while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Created ahead of the progress bar but added after it, since its colour depends on whether
    // the shipment failed.
    auto* line = new PlainLabel(statusLine(), _body);
    line->setObjectName(QStringLiteral("platform_status_line"));
    line->setWordWrap(true);
    if (!_shipment) {
        _bodyLayout->addWidget(line);
        return;
    }
    const QString s = status();
    const ShipmentProgress progress = DeliveryShipmentStatus::progress(s);
    _bodyLayout->addWidget(new CarrierProgress({trText(QStringLiteral("deliveryp.step_booked")),
                                                trText(QStringLiteral("deliveryp.step_driver")),
                                                trText(QStringLiteral("deliveryp.step_picked_up")),
                                                trText(QStringLiteral("deliveryp.step_delivered"))},
                                               progress.step, progress.failed, _body));
    if (progress.failed) {
        QPalette p = line->palette();
        p.setColor(QPalette::WindowText, AppColors::danger());
        line->setPalette(p);
    }
    _bodyLayout->addWidget(line);
    const QJsonValue driverValue = _shipment->value(QStringLiteral("driver"));
    const QString price = money(_shipment->value(QStringLiteral("price")));
    if (driverValue.isObject() || !price.isEmpty()) {
        QStringList parts;
        if (driverValue.isObject()) {
            const QJsonObject driver = driverValue.toObject();
            QStringList who;
            if (!textOf(driver.value(QStringLiteral("full_name"))).isEmpty())
                who << textOf(driver.value(QStringLiteral("full_name")));
            // Name, rating and phone are optional and joined only when present, for instance "★
            // 4.8 · phone"; the price follows after a wider gap. The line can be selected so that
            // the number can be copied.
            if (driver.contains(QStringLiteral("rating")))
                who << QStringLiteral("★ ") + textOf(driver.value(QStringLiteral("rating")));
            if (driver.contains(QStringLiteral("phone")))
                who << textOf(driver.value(QStringLiteral("phone")));
            parts << who.join(QStringLiteral(" · "));
        }
        if (!price.isEmpty()) parts << price;
        auto* who = new PlainLabel(parts.join(QStringLiteral("   ")), _body);
        who->setObjectName(QStringLiteral("platform_driver"));
        who->setTextInteractionFlags(Qt::TextSelectableByMouse);
        _bodyLayout->addWidget(who);
    }
    if (const std::optional<CodInfo> cod = CodInfo::of(_shipment->value(QStringLiteral("cod")))) {
        auto* box = new QFrame(_body);
        box->setObjectName(QStringLiteral("platform_cod"));
        box->setAutoFillBackground(true);
        QPalette p = box->palette();
        // Settled cash is muted; in any other status the box is tinted to draw attention.
        p.setColor(QPalette::Window, cod->status == QLatin1String("SETTLED")
                                         ? AppColors::surfaceMuted()
                                         : AppColors::withOpacity(AppColors::primary(), 0.35));
        box->setPalette(p);
        auto* column = new QVBoxLayout(box);
        // The translation key is built from the platform's status, so SETTLED looks up
        // "deliveryp.cod_status_settled". A status new to the platform needs a text under its own
        // key.
        column->addWidget(new PlainLabel(
            translate(QStringLiteral("deliveryp.cod")) + QStringLiteral(" — ") +
                translate(QStringLiteral("deliveryp.cod_status_") + cod->status.toLower()),
            box));
        column->addWidget(new PlainLabel(
            translate(QStringLiteral("deliveryp.cod_collect"),
                      {{QStringLiteral("amount"), cod->amount.toString() + u' ' + cod->currency}}) +
                QStringLiteral("   ") +
                translate(QStringLiteral("deliveryp.cod_fee"),
                          {{QStringLiteral("amount"),
                            cod->deliveryFee.toString() + u' ' + cod->currency}}) +
                QStringLiteral("   ") +
                translate(
                    QStringLiteral("deliveryp.cod_to_remit"),
                    {{QStringLiteral("amount"), cod->toRemit.toString() + u' ' + cod->currency}}),
            box));
        // The button depends on the platform's permission, not on the status shown above it.
        if (can(QStringLiteral("CONFIRM_COD"))) {
            auto* confirm = new QPushButton(
                translate(
                    QStringLiteral("deliveryp.cod_confirm"),
                    {{QStringLiteral("amount"), cod->toRemit.toString() + u' ' + cod->currency}}),
                box);
            confirm->setObjectName(QStringLiteral("platform_cod_confirm"));
            confirm->setEnabled(!_busy);
            connect(confirm, &QPushButton::clicked, this, [this] {
                startDetached(this, confirmCod(), QStringLiteral("Cash on delivery"));
            });
            column->addWidget(confirm);
        }
        _bodyLayout->addWidget(box);
    }
    _bodyLayout->addWidget(new PublicTrackingLink(DeliveryPlatformApi::publicTracking(id()),
                                                  _deps.clipboard, _deps.urls, _body));
    if (const auto stops = stopsOf(*_shipment)) {
        // The driver appears on the map only when both coordinates are numbers; otherwise the
        // route is drawn without one.
        std::optional<GeoPoint> driver;
        if (_driverLocation && _driverLocation->value(QStringLiteral("lat")).isDouble() &&
            _driverLocation->value(QStringLiteral("lng")).isDouble())
            driver = GeoPoint{_driverLocation->value(QStringLiteral("lat")).toDouble(),
                              _driverLocation->value(QStringLiteral("lng")).toDouble()};
        _bodyLayout->addWidget(
            new DeliveryRoutePreview(_deps.http, stops->first, stops->second, driver, 180, _body));
    }
    // Numbers the cards for their object names by position among the pending offers, so a number
    // may denote another offer after a reload.
    int index = 0;
    for (const QJsonObject& offer : _offers) {
        auto* card = new QFrame(_body);
        card->setObjectName(QStringLiteral("platform_offer_%1").arg(index));
        card->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(card);
        auto* texts = new QVBoxLayout;
        const QJsonValue amount = offer.value(QStringLiteral("amount"));
        auto* amountLabel = new PlainLabel(amount.isObject() ? money(amount) : QString(), card);
        QFont bold = amountLabel->font();
        bold.setBold(true);
        amountLabel->setFont(bold);
        QStringList who;
        const QJsonObject driver = offer.value(QStringLiteral("driver")).toObject();
        if (!textOf(driver.value(QStringLiteral("full_name"))).isEmpty())
            who << textOf(driver.value(QStringLiteral("full_name")));
        if (driver.contains(QStringLiteral("rating")))
            who << QStringLiteral("★ ") + textOf(driver.value(QStringLiteral("rating")));
        const QString vehicle = textOf(offer.value(QStringLiteral("vehicle"))
                                           .toObject()
                                           .value(QStringLiteral("vehicle_type")));
        // Only the underscores are replaced and the case is kept, unlike in labelOf().
        if (!vehicle.isEmpty()) who << QString(vehicle).replace(u'_', u' ');
        texts->addWidget(amountLabel);
        texts->addWidget(new PlainLabel(who.join(QStringLiteral(" · ")), card));
        row->addLayout(texts, 1);
        auto* declineButton = new QPushButton(translate(QStringLiteral("deliveryp.decline")), card);
        declineButton->setObjectName(QStringLiteral("offer_decline_%1").arg(index));
        declineButton->setProperty("variant", "text");
        auto* acceptButton = new QPushButton(translate(QStringLiteral("deliveryp.accept")), card);
        acceptButton->setObjectName(QStringLiteral("offer_accept_%1").arg(index));
        declineButton->setEnabled(!_busy);
        acceptButton->setEnabled(!_busy);
        // Each handler holds its own copy of the offer, because the list is emptied and refilled
        // by every successful load.
        connect(declineButton, &QPushButton::clicked, this, [this, offer] { decline(offer); });
        connect(acceptButton, &QPushButton::clicked, this, [this, offer] { accept(offer); });
        row->addWidget(declineButton);
        row->addWidget(acceptButton);
        _bodyLayout->addWidget(card);
        ++index;
    }
    auto* actions = new QWidget(_body);
    auto* flow = new QHBoxLayout(actions);
    flow->setContentsMargins(0, 0, 0, 0);
    // A new booking makes sense only while the owner's delivery is still pending. An unset status
    // compares unequal, so it hides the button.
    if (endedWithoutDelivery(s) && _deliveryStatus == DeliveryStatus::pending) {
        auto* again = actionButton(QStringLiteral("platform_book_again"),
                                   QStringLiteral("deliveryp.book_again"), actions);
        again->setEnabled(!_busy);
        connect(again, &QPushButton::clicked, this, [this] { _callbacks.onBookAgain(); });
        flow->addWidget(again);
    }
    if (can(QStringLiteral("RATE")) && !_rated) {
        auto* rateButton = actionButton(QStringLiteral("platform_rate"),
                                        QStringLiteral("deliveryp.rate"), actions);
        rateButton->setEnabled(!_busy);
        connect(rateButton, &QPushButton::clicked, this,
                [this] { startDetached(this, rate(), QStringLiteral("Rating")); });
        flow->addWidget(rateButton);
    }
    if (_driverLocation) {
        QString label = translate(QStringLiteral("deliveryp.locate_driver"));
        // Only a real JSON true counts; a missing field or the text "true" leaves the label as it
        // is.
        if (_driverLocation->value(QStringLiteral("stale")) == QJsonValue(true))
            label +=
                QStringLiteral(" (") + translate(QStringLiteral("deliveryp.location_stale")) + u')';
        auto* where = new QPushButton(label, actions);
        where->setObjectName(QStringLiteral("platform_driver_map"));
        where->setProperty("variant", "outlined");
        where->setAccessibleName(label);
        const double lat = _driverLocation->value(QStringLiteral("lat")).toDouble();
        const double lng = _driverLocation->value(QStringLiteral("lng")).toDouble();
        // The coordinates are captured by value, as the next load may clear the position. The
        // button stays usable while busy because it sends nothing to the platform.
        connect(where, &QPushButton::clicked, this, [this, lat, lng] {
            // Plain placeholders format numbers with a dot whatever the user's language, as the
            // address needs: the comma already separates latitude from longitude.
            const QString address =
                QStringLiteral("https://www.google.com/maps/search/?api=1&query=%1,%2")
                    .arg(lat, 0, 'g', 10)
                    .arg(lng, 0, 'g', 10);
            if (const std::optional<SafeUrl> url = SafeUrl::https(address)) _deps.urls.open(*url);
        });
        flow->addWidget(where);
    }
    // There is someone to write to only once a driver is assigned. The dialog gets its own client
    // copy and the current id, so it does not follow later changes here.
    if (driverValue.isObject()) {
        auto* chat = actionButton(QStringLiteral("platform_chat"), QStringLiteral("deliveryp.chat"),
                                  actions);
        chat->setEnabled(!_busy);
        connect(chat, &QPushButton::clicked, this, [this] {
            auto* dialog = new DriverChatDialog(this, _api, id(), _reference);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        });
        flow->addWidget(chat);
    }
    if (s == QLatin1String("DELIVERED") || s == QLatin1String("RETURNED")) {
        auto* proof = actionButton(QStringLiteral("platform_proof"),
                                   QStringLiteral("deliveryp.proof"), actions);
        proof->setEnabled(!_busy);
        connect(proof, &QPushButton::clicked, this, &DeliveryPlatformStatus::toggleProofs);
        flow->addWidget(proof);
    }
    auto* timeline = actionButton(QStringLiteral("platform_timeline"),
                                  QStringLiteral("deliveryp.timeline"), actions);
    timeline->setEnabled(!_busy);
    connect(timeline, &QPushButton::clicked, this, &DeliveryPlatformStatus::toggleEvents);
    flow->addWidget(timeline);
    // The list of allowed actions names cancelling by the status it leads to, hence a state name
    // where the other checks use a verb.
    if (can(QStringLiteral("CANCELLED"))) {
        auto* cancel = actionButton(QStringLiteral("platform_cancel"),
                                    QStringLiteral("deliveryp.cancel"), actions);
        cancel->setEnabled(!_busy);
        QPalette p = cancel->palette();
        p.setColor(QPalette::ButtonText, AppColors::danger());
        cancel->setPalette(p);
        connect(cancel, &QPushButton::clicked, this, [this] {
            startDetached(this, cancelShipment(), QStringLiteral("Cancel shipment"));
        });
        flow->addWidget(cancel);
    }
    // Takes up the remaining width so the buttons keep together at the leading edge.
    flow->addStretch(1);
    _bodyLayout->addWidget(actions);
    if (_proofs) {
        // An empty list still gets a line, so that the user sees the request was answered.
        if (_proofs->isEmpty())
            _bodyLayout->addWidget(
                new PlainLabel(translate(QStringLiteral("common.nothing")), _body));
        int p = 0;
        for (const QJsonObject& proof : *_proofs) {
            QStringList parts{labelOf(textOf(proof.value(QStringLiteral("stage")))),
                              labelOf(textOf(proof.value(QStringLiteral("kind"))))};
            if (proof.contains(QStringLiteral("signer_name")))
                parts << textOf(proof.value(QStringLiteral("signer_name")));
            parts << dateOf(proof.value(QStringLiteral("created_at")));
            auto* button = new QPushButton(parts.join(QStringLiteral(" · ")), _body);
            button->setObjectName(QStringLiteral("platform_proof_%1").arg(p++));
            button->setProperty("variant", "text");
            const QString path = textOf(proof.value(QStringLiteral("download_url")));
            connect(button, &QPushButton::clicked, this, [this, path] {
                // Only an https address of the platform is opened.
                try {
                    if (const std::optional<SafeUrl> url = SafeUrl::https(_api.fileUrl(path)))
                        _deps.urls.open(*url);
                } catch (const std::exception& error) {
                    // Building the address can throw, and an exception must not leave a Qt slot,
                    // so it becomes a message instead.
                    UIHelper::showSnackBar(messageOf(error));
                }
            });
            _bodyLayout->addWidget(button);
        }
    }
    if (_events) {
        // Walks backwards to put the last event received on top: three events are shown as 2, 1,
        // 0. The signed index lets the loop end at -1, which is also where it starts for an empty
        // list.
        for (qsizetype i = _events->size() - 1; i >= 0; --i) {
            const QJsonObject& event = _events->at(i);
            auto* row =
                new PlainLabel(dateOf(event.value(QStringLiteral("at"))) + QStringLiteral("   ") +
                                   labelOf(textOf(event.value(QStringLiteral("to_status")))),
                               _body);
            row->setObjectName(QStringLiteral("platform_event"));
            _bodyLayout->addWidget(row);
        }
    }
}

DriverChatDialog::DriverChatDialog(QWidget* parent, DeliveryPlatformApi api, QString shipmentId,
                                   QString reference)
    : AppDialog(parent,
                [reference] {
                    // Given as a function rather than finished text, so the title can be
                    // translated again while the reference stays fixed.
                    return translate(QStringLiteral("deliveryp.chat")) + QStringLiteral(" · ") +
                           reference;
                }),
      _api(std::move(api)),
      _shipmentId(std::move(shipmentId)) {
    setObjectName(QStringLiteral("driver_chat_dialog"));
    auto* body = new QWidget(this);
    body->setFixedSize(420, 360);
    auto* column = new QVBoxLayout(body);
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("chat_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _list = new QWidget(scroll);
    _listLayout = new QVBoxLayout(_list);
    scroll->setWidget(_list);
    column->addWidget(scroll, 1);
    _errorLabel = new PlainLabel(body);
    _errorLabel->setObjectName(QStringLiteral("chat_error"));
    _errorLabel->setWordWrap(true);
    column->addWidget(_errorLabel);
    auto* inputRow = new QHBoxLayout;
    _text = new QLineEdit(body);
    _text->setObjectName(QStringLiteral("chat_input"));
    _send = new QToolButton(body);
    _send->setObjectName(QStringLiteral("chat_send"));
    _send->setIcon(appIcon(AppIcon::check, AppColors::primary(), 20));
    inputRow->addWidget(_text, 1);
    inputRow->addWidget(_send);
    column->addLayout(inputRow);
    _closed = new PlainLabel(body);
    _closed->setObjectName(QStringLiteral("chat_closed"));
    _closed->setWordWrap(true);
    column->addWidget(_closed);
    setContent(body);
    addButton({.objectName = QStringLiteral("chat_close"),
               .label = trText(QStringLiteral("common.close")),
               .isCancel = true});
    // Enter and the button share one path, and send() itself ignores a second trigger while a
    // message is on its way.
    connect(_text, &QLineEdit::returnPressed, this,
            [this] { startDetached(this, send(), QStringLiteral("Chat")); });
    connect(_send, &QToolButton::clicked, this,
            [this] { startDetached(this, send(), QStringLiteral("Chat")); });
    followLanguage(this, [this] { render(); });
    render();
    // The first load starts right away, since schedule() waits a full interval before its own.
    startDetached(this, load(), QStringLiteral("Chat"));
    schedule();
}

// Re-arms itself without waiting for the load it has just started, so a slow or failed request
// does not end the refreshing.
void DriverChatDialog::schedule() {
    UIHelper::timer().after(std::chrono::milliseconds(kRefreshMs), this, [this] {
        startDetached(this, load(), QStringLiteral("Chat"));
        schedule();
    });
}

QCoro::Task<void> DriverChatDialog::load() {
    QPointer<DriverChatDialog> self(this);
    DeliveryPlatformApi api = _api;
    Outcome<QJsonObject> answer = co_await capture(api.chat(_shipmentId));
    if (!self) co_return;
    // The messages received so far and the permission to write are kept, and only the error line
    // changes.
    if (!answer.ok()) {
        _error = UIHelper::failureText(answer.failure());
        render();
        co_return;
    }
    const QJsonObject conversation = answer.value();
    _messages.clear();
    for (const QJsonValue& message : conversation.value(QStringLiteral("messages")).toArray())
        if (message.isObject()) _messages.append(message.toObject());
    // Writing needs an explicit true from the platform; a missing field closes the conversation.
    _canSend = conversation.value(QStringLiteral("can_send")) == QJsonValue(true);
    _error.clear();
    render();
}

// Sends the trimmed text, then loads the conversation so the new message appears as the platform
// stored it. Blank input and a second call during sending are ignored.
QCoro::Task<void> DriverChatDialog::send() {
    const QString text = _text->text().trimmed();
    if (text.isEmpty() || _sending) co_return;
    QPointer<DriverChatDialog> self(this);
    _sending = true;
    render();
    DeliveryPlatformApi api = _api;
    Outcome<QJsonValue> sent = co_await capture(api.sendChat(_shipmentId, text));
    if (!self) co_return;
    if (sent.ok()) {
        // Cleared only after success, so a failed message stays in the field and can be sent
        // again.
        _text->clear();
        // The sending flag stays set until the reload is over, which keeps the button disabled
        // until the message is in the list.
        co_await load();
        if (!self) co_return;
    } else {
        // Stays visible until a load succeeds, because that clears the error.
        _error = UIHelper::failureText(sent.failure());
    }
    _sending = false;
    render();
}

void DriverChatDialog::render() {
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        // The stretch at the top of the list has no widget, so the test is needed before the item
        // alone is deleted.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (_messages.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("deliveryp.no_messages")), _list);
        none->setObjectName(QStringLiteral("chat_empty"));
        none->setAlignment(Qt::AlignCenter);
        _listLayout->addWidget(none);
    } else {
        // Pushes a short conversation down to the input line instead of leaving it at the top.
        _listLayout->addStretch(1);
        int i = 0;
        for (const QJsonObject& message : _messages) {
            // Decides both side and colour: own messages are tinted and trailing, the others muted
            // and leading.
            const bool mine = message.value(QStringLiteral("mine")) == QJsonValue(true);
            auto* bubble = new PlainLabel(textOf(message.value(QStringLiteral("body"))), _list);
            bubble->setObjectName(QStringLiteral("chat_message_%1").arg(i++));
            bubble->setProperty("mine", mine);
            bubble->setWordWrap(true);
            bubble->setMargin(8);
            bubble->setAutoFillBackground(true);
            QPalette p = bubble->palette();
            p.setColor(QPalette::Window, mine ? AppColors::withOpacity(AppColors::primary(), 0.18)
                                              : AppColors::surfaceMuted());
            bubble->setPalette(p);
            _listLayout->addWidget(bubble, 0, mine ? Qt::AlignTrailing : Qt::AlignLeading);
        }
    }
    // The scroll range grows only after the new bubbles have been laid out, so the jump to the end
    // is queued for the event loop; done directly it would use the old maximum. With the scroll
    // area as context, Qt drops the call if the area is destroyed first.
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("chat_scroll")))
        QMetaObject::invokeMethod(
            scroll,
            [scroll] {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            },
            Qt::QueuedConnection);
    _errorLabel->setText(_error);
    _errorLabel->setVisible(!_error.isEmpty());
    QPalette p = _errorLabel->palette();
    p.setColor(QPalette::WindowText, AppColors::danger());
    _errorLabel->setPalette(p);
    // Input and closing note exclude each other: either the field and button are visible, or the
    // text saying the conversation is closed.
    _text->setVisible(_canSend);
    _send->setVisible(_canSend);
    _send->setEnabled(!_sending);
    _text->setPlaceholderText(translate(QStringLiteral("deliveryp.chat_hint")));
    _text->setAccessibleName(_text->placeholderText());
    _send->setToolTip(translate(QStringLiteral("deliveryp.send")));
    _send->setAccessibleName(_send->toolTip());
    _closed->setText(translate(QStringLiteral("deliveryp.chat_closed")));
    _closed->setVisible(!_canSend);
}

}  // namespace kordavel
