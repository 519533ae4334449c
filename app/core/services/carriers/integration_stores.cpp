/*
 * Reads and writes each carrier's access data in the integrations table, looked up by provider
 * name. The two typed stores turn the generic row into the structs callers work with and pack
 * carrier-specific settings into its JSON options column, while IntegrationStore alone issues the
 * SQL. Its save rewrites the key together with everything else, whereas saveOptions touches only
 * the options and the timestamp, so a change that must leave the stored key alone has to go
 * through saveOptions. A loaded struct can then build the HTTP client for its carrier.
 */
#include "core/services/carriers/integration_stores.h"
#include "core/errors/app_exception.h"

#include "core/helpers/clock/clock.h"
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/carriers/yalidine_api.h"
#include "core/services/config/config.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

#include "core/services/database/db_definition/tables/integrations.g.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QUuid>

namespace kordavel {

namespace {

// The stored options as an object; null, malformed or foreign text reads as an empty object.
QJsonObject integrationOptions(const std::optional<QString>& text) {
    // fromJson returns a null document on malformed text instead of throwing, so the isObject test
    // covers bad text and well-formed arrays alike.
    const QJsonDocument document = QJsonDocument::fromJson(text.value_or("{}").toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

QString integrationJsonText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

// None means there is no row for the provider; a row whose key is empty still comes back, so
// callers test usable() as well as presence.
QCoro::Task<std::optional<IntegrationAccess>> IntegrationStore::get() {
    AppDatabase& db = _database.database();
    SqlArgs args{_provider};
    const QList<IntegrationRow> rows = co_await db.selectFrom(
        db.integrations(), QStringLiteral("WHERE provider = ?"), std::move(args));
    if (rows.isEmpty()) co_return std::nullopt;
    // The reference points into rows, which lives in the coroutine frame until the fields have
    // been copied out.
    const IntegrationRow& row = rows.first();
    // A key this machine cannot decrypt reads as no key: it is never sent.
    co_return IntegrationAccess{.apiUrl = row.apiUrl,
                                .apiKey = row.apiKey.plainOrEmpty(),
                                .apiId = row.apiId,
                                .options = row.options,
                                .enabled = row.enabled};
}

// The lookup decides between insert and update, because only a new row needs the provider name and
// a fresh uuid.
QCoro::Task<void> IntegrationStore::save(IntegrationAccess access) {
    AppDatabase& db = _database.database();
    SqlArgs args{_provider};
    const QList<IntegrationRow> rows = co_await db.selectFrom(
        db.integrations(), QStringLiteral("WHERE provider = ?"), std::move(args));
    const QDateTime stamp = _clock.now().toLocalTime();
    if (rows.isEmpty()) {
        // Id128 writes the uuid as 32 hex digits, without braces or hyphens.
        IntegrationsCompanion row =
            IntegrationsCompanion::insert(_provider, access.apiUrl, SecretText(access.apiKey),
                                          {.uuid = QUuid::createUuid().toString(QUuid::Id128),
                                           .apiId = access.apiId,
                                           .options = access.options,
                                           .enabled = access.enabled,
                                           .updatedAt = std::optional<QDateTime>(stamp)});
        co_await db.insertInto(db.integrations(), std::move(row));
        co_return;
    }
    // The key is written even when access carries an empty one, so saving back an access whose key
    // could not be decrypted replaces the stored key with empty text.
    const IntegrationsCompanion changes{.apiUrl = access.apiUrl,
                                        .apiKey = SecretText(access.apiKey),
                                        .apiId = access.apiId,
                                        .options = access.options,
                                        .enabled = access.enabled,
                                        .updatedAt = std::optional<QDateTime>(stamp)};
    // The update goes by the id just read. If that row is gone by now, the count is not one and
    // the save fails with an AppException.
    SqlArgs where{rows.first().id};
    const RowCount saved = co_await db.updateWhere(db.integrations(), changes,
                                                   QStringLiteral("\"ID\" = ?"), std::move(where));
    saved.expectOne(AppException(QStringLiteral("Integration of %1 not found.").arg(_provider)));
}

// Needs no lookup first: the provider filter finds the row, and the key, address and switch are
// not among the changes.
QCoro::Task<void> IntegrationStore::saveOptions(QString options) {
    AppDatabase& db = _database.database();
    const IntegrationsCompanion changes{
        .options = std::optional<QString>(std::move(options)),
        .updatedAt = std::optional<QDateTime>(_clock.now().toLocalTime())};
    SqlArgs where{_provider};
    // A provider without its row keeps no options.
    (co_await db.updateWhere(db.integrations(), changes, QStringLiteral("provider = ?"),
                             std::move(where)))
        .ignored();
}

// Does not look at enabled or at empty credentials, so callers check usable() before sending
// anything.
YalidineApi YalidineIntegration::api(HttpClient& client) const {
    return YalidineApi::forPlatform(apiId, apiToken, client);
}

// A missing reference is false. For example " YAL-12AB " becomes "yal-12ab" and matches, while
// "12-yal-" does not, since only the start counts.
bool YalidineIntegration::isTracking(const std::optional<QString>& reference) {
    return reference && reference->trimmed().toLower().startsWith(QLatin1String("yal-"));
}

// setQuery replaces the whole query, so one already present in the configured address would be
// lost.
QUrl YalidineIntegration::publicTracking(const QString& reference) {
    QUrl url(Config::yalidineWeb());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tracking"), reference.trimmed());
    url.setQuery(query);
    return url;
}

// The stored apiUrl is not passed on: requests built by api() take their address from the
// configuration.
QCoro::Task<std::optional<YalidineIntegration>> YalidineIntegrationStore::get() {
    const std::optional<IntegrationAccess> row = co_await _store.get();
    if (!row) co_return std::nullopt;
    // Malformed or missing options end as an empty object, whose value is undefined, so they read
    // as no wilaya. A number under from_wilaya reads as none too.
    const QJsonValue wilaya =
        QJsonDocument::fromJson(row->options.value_or("{}").toUtf8()).object().value("from_wilaya");
    std::optional<QString> fromWilaya;
    if (wilaya.isString()) fromWilaya = wilaya.toString();
    YalidineIntegration integration{.apiId = row->apiId.value_or(QString()),
                                    .apiToken = row->apiKey,
                                    .fromWilaya = fromWilaya,
                                    .enabled = row->enabled};
    co_return integration;
}

// The options are built from scratch, so keys other than from_wilaya do not survive a save. With
// no wilaya, or an empty one, the column gets {}.
QCoro::Task<void> YalidineIntegrationStore::save(YalidineIntegration integration) {
    QJsonObject options;
    if (integration.fromWilaya && !integration.fromWilaya->isEmpty())
        options.insert(QStringLiteral("from_wilaya"), *integration.fromWilaya);
    // Built before the co_await (g++ 12 and temporaries among its arguments).
    IntegrationAccess access{.apiUrl = Config::yalidineApi(),
                             .apiKey = integration.apiToken,
                             .apiId = integration.apiId,
                             .options = integrationJsonText(options),
                             .enabled = integration.enabled};
    co_await _store.save(std::move(access));
}

// The address comes from the configuration at the time of the call, not from the row's apiUrl.
DeliveryPlatformApi DeliveryIntegration::api(HttpClient& client) const {
    return DeliveryPlatformApi(Config::velkarApi(), apiKey, client);
}

// The whole word must match: " Velkar " is accepted, "velkar express" is not, and a missing name
// compares as empty text.
bool DeliveryIntegration::isCarrier(const std::optional<QString>& name) {
    const QString plain = name.value_or(QString()).trimmed().toLower();
    return plain == u"velkar" || plain == u"delivery";
}

QCoro::Task<std::optional<DeliveryIntegration>> DeliveryIntegrationStore::get() {
    const std::optional<IntegrationAccess> row = co_await _store.get();
    if (!row) co_return std::nullopt;
    std::optional<DeliveryPlace> pickup;
    // Both coordinates must be JSON numbers before the place is parsed, so
    // {"lat":"36.7","lng":3.1} reads as no pickup point while the key and switch still load.
    const QJsonValue stored = integrationOptions(row->options).value(QStringLiteral("pickup"));
    if (stored.isObject() && stored[QStringLiteral("lat")].isDouble() &&
        stored[QStringLiteral("lng")].isDouble()) {
        // A label of another kind than text is foreign data: the point reads as none.
        try {
            pickup = DeliveryPlace::fromJson(stored.toObject());
        } catch (const std::invalid_argument&) {
        }
    }
    co_return DeliveryIntegration{.apiKey = row->apiKey, .enabled = row->enabled, .pickup = pickup};
}

// The pickup in the argument is not written; savePickup is the way to change it. The current
// options are read first because the full rewrite below needs them passed back in to keep them,
// and a first save starts with none.
QCoro::Task<void> DeliveryIntegrationStore::save(DeliveryIntegration integration) {
    const std::optional<IntegrationAccess> current = co_await _store.get();
    std::optional<QString> options;
    if (current) options = current->options;
    IntegrationAccess access{.apiUrl = Config::velkarApi(),
                             .apiKey = integration.apiKey,
                             .apiId = std::nullopt,
                             .options = options,
                             .enabled = integration.enabled};
    co_await _store.save(std::move(access));
}

QCoro::Task<void> DeliveryIntegrationStore::savePickup(DeliveryPlace place) {
    std::optional<IntegrationAccess> current = co_await _store.get();
    if (!current) co_return;
    // Starts from the stored options so that keys other than pickup are kept; unreadable options
    // start again from an empty object.
    QJsonObject options = integrationOptions(current->options);
    options.insert(QStringLiteral("pickup"), place.toJson());
    // Only the options change: a key this machine cannot read stays as it is stored.
    co_await _store.saveOptions(integrationJsonText(options));
}

}  // namespace kordavel
