#pragma once

#include "core/services/carriers/delivery_place.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class Clock;
class DatabaseService;
class DeliveryPlatformApi;
class HttpClient;
class YalidineApi;

// One row of `integrations`. The key column is encrypted at rest; none of these values is
// ever logged.
struct IntegrationAccess {
    QString apiUrl;
    QString apiKey;
    std::optional<QString> apiId;
    std::optional<QString> options;  // JSON object text
    bool enabled = true;
};

// The row of one provider ("yalidine" or "delivery"); holds nothing but the provider key.
class IntegrationStore {
  public:
    IntegrationStore(DatabaseService& database, Clock& clock, QString provider)
        : _database(database), _clock(clock), _provider(std::move(provider)) {}

    const QString& provider() const { return _provider; }
    QCoro::Task<std::optional<IntegrationAccess>> get();
    // Inserts the provider's row, or rewrites the existing one keeping its id and uuid.
    QCoro::Task<void> save(IntegrationAccess access);
    // Rewrites the options of an existing row only.
    QCoro::Task<void> saveOptions(QString options);

  private:
    DatabaseService& _database;
    Clock& _clock;
    QString _provider;
};

struct YalidineIntegration {
    QString apiId;  // "" when the row has none
    QString apiToken;
    std::optional<QString> fromWilaya;
    bool enabled = true;

    bool usable() const { return enabled && !apiId.isEmpty() && !apiToken.isEmpty(); }
    YalidineApi api(HttpClient& client) const;
    // Whether the reference, trimmed and lower-cased, starts with "yal-".
    static bool isTracking(const std::optional<QString>& reference);
    // The carrier's public tracking page for the trimmed reference.
    static QUrl publicTracking(const QString& reference);
};

class YalidineIntegrationStore {
  public:
    YalidineIntegrationStore(DatabaseService& database, Clock& clock)
        : _store(database, clock, QStringLiteral("yalidine")) {}

    QCoro::Task<std::optional<YalidineIntegration>> get();
    QCoro::Task<void> save(YalidineIntegration integration);

  private:
    IntegrationStore _store;
};

struct DeliveryIntegration {
    QString apiKey;
    bool enabled = true;
    std::optional<DeliveryPlace> pickup = std::nullopt;

    bool usable() const { return enabled && !apiKey.isEmpty(); }
    // A client on the configured platform address with this key.
    DeliveryPlatformApi api(HttpClient& client) const;
    // Whether the carrier's name, trimmed and lower-cased, is the platform's ("velkar") or its
    // older name ("delivery").
    static bool isCarrier(const std::optional<QString>& name);
};

class DeliveryIntegrationStore {
  public:
    DeliveryIntegrationStore(DatabaseService& database, Clock& clock)
        : _store(database, clock, QStringLiteral("delivery")) {}

    QCoro::Task<std::optional<DeliveryIntegration>> get();
    // Stores the key and the switch; the stored options (the pickup point) stay.
    QCoro::Task<void> save(DeliveryIntegration integration);
    // Keeps the usual pickup point; nothing is stored before the platform access is.
    QCoro::Task<void> savePickup(DeliveryPlace place);

  private:
    IntegrationStore _store;
};

}  // namespace kordavel
