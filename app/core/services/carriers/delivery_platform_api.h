#pragma once

#include "core/errors/app_exception.h"
#include "core/services/carriers/delivery_place.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class HttpClient;

// A failure of the delivery platform, shown to the user as its message.
class DeliveryApiException : public AppException {
  public:
    using AppException::AppException;
};

// A file address of the platform that is neither an https address nor a path under its base.
class UnsafeFileAddressException : public AppException {
  public:
    using AppException::AppException;
};

// The delivery platform's REST API under <base>/api/v1, authenticated by the business key,
// which goes only to an https base (or to this machine). Bookings, cancellations and accepted
// offers carry a new idempotency key each.
class DeliveryPlatformApi {
  public:
    using Query = QList<QPair<QString, QString>>;

    DeliveryPlatformApi(QString baseUrl, QString apiKey, HttpClient& client);

    const QString& baseUrl() const { return _baseUrl; }

    QCoro::Task<QJsonObject> me();
    QCoro::Task<QJsonObject> catalog();
    QCoro::Task<QList<QJsonObject>> quote(QJsonObject request);
    // The idempotency key, when given, is the caller's: the same attempt retried sends the
    // same key, so the platform books, cancels or accepts it once (none: a new key).
    QCoro::Task<QJsonObject> book(std::optional<QString> codAmount,
                                  std::optional<double> expectedAmount, QString paymentMethod,
                                  QString quoteId, QString idempotencyKey = {});
    QCoro::Task<std::optional<QJsonObject>> shipmentByReference(QString reference);
    QCoro::Task<QJsonObject> tracking(QString shipmentId);
    QCoro::Task<QList<QJsonObject>> offers(QString shipmentId);
    QCoro::Task<QList<QJsonObject>> events(QString shipmentId);
    QCoro::Task<QList<QJsonObject>> evidence(QString shipmentId);
    QCoro::Task<QJsonObject> cancel(QString shipmentId, QString reason,
                                    QString idempotencyKey = {});
    QCoro::Task<QJsonObject> acceptOffer(QString shipmentId, QString offerId,
                                         QString idempotencyKey = {});
    QCoro::Task<QJsonValue> declineOffer(QString shipmentId, QString offerId);
    QCoro::Task<QJsonValue> rate(QString shipmentId, int score, std::optional<QString> comment);
    QCoro::Task<QJsonObject> chat(QString shipmentId);
    QCoro::Task<QJsonValue> sendChat(QString shipmentId, QString text);
    QCoro::Task<QList<QJsonObject>> cashOnDelivery();
    QCoro::Task<QList<QJsonObject>> confirmCashOnDelivery(QStringList shipmentIds);
    QCoro::Task<QList<DeliveryPlace>> searchAddress(QString text);
    QCoro::Task<std::optional<DeliveryPlace>> reverse(double lat, double lng);

    // The platform's public tracking page of a shipment (Config::velkarWeb).
    static QUrl publicTracking(const QString& shipmentId);
    // An absolute https address stays as it is, a path is placed under the platform's base;
    // any other scheme (http, file, javascript...) is refused with UnsafeFileAddressException.
    QString fileUrl(const QString& path) const;

  private:
    QCoro::Task<QJsonValue> send(QByteArray method, QString path,
                                 std::optional<QByteArray> body = std::nullopt,
                                 bool idempotent = false, Query query = {},
                                 QString idempotencyKey = {});
    static QString segment(const QString& id);

    QString _baseUrl;
    QString _apiKey;
    HttpClient* _client;
};

// The booking dialog's weight: two decimals, at least 0.01, 1.00 for anything unreadable.
QString deliveryWeight(const QString& weight);
// A contact phone cleaned to digits, spaces, brackets and hyphens with one optional leading
// "+"; none unless 6 to 32 such characters remain.
std::optional<QString> deliveryPhone(const QString& phone);

}  // namespace kordavel
