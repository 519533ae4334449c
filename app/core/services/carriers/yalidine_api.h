#pragma once

#include "core/errors/app_exception.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class HttpClient;
class OrderedJson;

// A failure of the carrier, shown to the user as its message.
class YalidineApiException : public AppException {
  public:
    using AppException::AppException;
};

struct YalidineParcelRequest {
    QString orderId;
    QString fromWilayaName;
    QString firstname;
    QString familyname;
    QString contactPhone;
    QString address;
    QString toWilayaName;
    QString toCommuneName;
    QString productList;
    qint64 price = 0;
    qint64 declaredValue = 0;
    double weight = 0;  // kilograms
    bool isStopdesk = false;
    std::optional<qint64> stopdeskId;
    bool freeshipping = false;
    bool doInsurance = false;

    // The carrier's parcel object, members in its order; the weight in whole kilograms rounded
    // up (at least 1).
    OrderedJson toJson() const;
};

struct YalidineParcel {
    QString tracking;
    std::optional<QString> label;
    std::optional<QString> lastStatus;
    std::optional<QString> dateLastStatus;

    static YalidineParcel fromJson(const QJsonObject& json);
};

struct YalidinePlace {
    qint64 id = 0;
    QString name;
    bool deliverable = true;

    static YalidinePlace fromJson(const QJsonObject& json);
    bool operator==(const YalidinePlace& other) const { return id == other.id; }
};

struct YalidineCenter {
    qint64 centerId = 0;
    QString name;
    QString address;
    QString communeName;

    static YalidineCenter fromJson(const QJsonObject& json);
};

struct YalidineEvent {
    QString date;
    QString status;
    std::optional<QString> reason;
    std::optional<QString> place;

    static YalidineEvent fromJson(const QJsonObject& json);
};

// The carrier's REST API (version 1). The credentials go only to an https base (or to this
// machine); every failure is a YalidineApiException with the text the user sees.
class YalidineApi {
  public:
    using Query = QList<QPair<QString, QString>>;

    YalidineApi(QString apiId, QString apiToken, HttpClient& client, QString baseUrl);
    // On the configured base (Config::yalidineApi).
    static YalidineApi forPlatform(QString apiId, QString apiToken, HttpClient& client);

    const QString& baseUrl() const { return _baseUrl; }

    QCoro::Task<QList<YalidinePlace>> wilayas();
    QCoro::Task<QList<YalidinePlace>> communes(qint64 wilayaId);
    QCoro::Task<QList<YalidineCenter>> centers(qint64 wilayaId);
    QCoro::Task<std::optional<YalidineParcel>> parcel(QString tracking);
    QCoro::Task<YalidineParcel> createParcel(YalidineParcelRequest request);
    QCoro::Task<QJsonValue> deleteParcel(QString tracking);
    QCoro::Task<QList<YalidineEvent>> history(QString tracking);

    static constexpr int kPageSize = 1000;
    static constexpr int kMaxPages = 20;

  private:
    QCoro::Task<QJsonValue> send(QByteArray method, QString path,
                                 std::optional<QByteArray> body = std::nullopt, Query query = {});
    QCoro::Task<QList<QJsonObject>> all(QString path, Query query = {});

    QString _apiId;
    QString _apiToken;
    HttpClient* _client;
    QString _baseUrl;
};

// The carrier's national phone form: separators dropped, +213 and 00213 become 0.
QString yalidinePhone(const QString& phone);
// The first name whose folded form (accents, case, separators) equals the query's, else the
// first that contains it or lies inside it; none for an empty query.
std::optional<QString> closestName(const QStringList& names, const QString& query);

}  // namespace kordavel
