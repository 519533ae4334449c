/*
 * Talks to the delivery platform through one coroutine, send, which builds the address, adds the
 * headers and turns a failed exchange into an exception. The methods above it choose the path,
 * query and body, and most then check that the answer is an object or a list of objects. They
 * share only the base address, the key and the client set by the constructor, so the class itself
 * asks for no order of calls. The two functions at the end clean weight and phone text without
 * touching the network.
 */
#include "core/services/carriers/delivery_platform_api.h"

#include "core/models/json/ordered_json.h"
#include "core/services/api/http_client.h"
#include "core/services/carriers/carrier_json.h"
#include "core/services/config/config.h"

#include <QRegularExpression>
#include <QUuid>

namespace kordavel {

namespace cj = carrier_json;

// The client is kept as a pointer and not owned, so it must outlive this object and its running
// calls.
DeliveryPlatformApi::DeliveryPlatformApi(QString baseUrl, QString apiKey, HttpClient& client)
    : _baseUrl(std::move(baseUrl)), _apiKey(std::move(apiKey)), _client(&client) {
    // Paths are appended with their own leading slash, so a base that kept its slash would give
    // "//api/v1".
    if (_baseUrl.endsWith(u'/')) _baseUrl.chop(1);
}

// Percent-encodes an id and puts the slash in front, so callers add none. An id "a/b" becomes
// "/a%2Fb" and stays one path segment.
QString DeliveryPlatformApi::segment(const QString& id) {
    return QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Parameters are taken by value because the coroutine outlives the caller's temporaries once it
// suspends. It returns the decoded answer for a status below 400 and throws otherwise, so callers
// never look at the status.
QCoro::Task<QJsonValue> DeliveryPlatformApi::send(QByteArray method, QString path,
                                                  std::optional<QByteArray> body, bool idempotent,
                                                  Query query, QString idempotencyKey) {
    QString address = _baseUrl + QStringLiteral("/api/v1") + path;
    if (!query.isEmpty()) {
        QStringList pairs;
        // Key and value are encoded separately, so an "&" or "=" inside a search text cannot split
        // the pair.
        for (const auto& [key, value] : query)
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                             QUrl::toPercentEncoding(value)));
        address += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }
    // The address is already percent-encoded; reading it as encoded text keeps a "%2F" from an id
    // as it is.
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    // The business key never travels in the clear.
    requireSecureAddress(url, QStringLiteral("velkarApi"));
    HttpHeaders headers{{"X-Api-Key", _apiKey.toUtf8()}, {"Accept", "application/json"}};
    if (body)
        headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    // A key generated here lasts for this one call. A caller that wants a retry to count as the
    // same attempt must pass the same key itself.
    if (idempotent)
        headers.append(qMakePair(QByteArray("Idempotency-Key"),
                                 idempotencyKey.isEmpty()
                                     ? QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1()
                                     : idempotencyKey.toLatin1()));
    const QByteArray payload = body.value_or(QByteArray());
    HttpResponse response;
    try {
        response = co_await _client->send(method, url, headers, payload);
    } catch (const HttpTransportException&) {
        // Only transport failures are reworded; other exceptions from the client pass through
        // unchanged.
        throw DeliveryApiException(
            QStringLiteral("Delivery platform unreachable (%1)").arg(_baseUrl));
    }
    bool json = true;
    const QJsonValue value = cj::decode(response.body, &json);
    // Decoding comes before the status check, so an HTML error page with status 502 ends here as a
    // CarrierTypeError, not as "Delivery error 502".
    if (!json)
        throw CarrierTypeError(
            QStringLiteral("FormatException: the platform's answer (status %1) is not JSON")
                .arg(response.status));
    if (response.status < 400) co_return value;
    // The platform's own words are used when the body has the form {"error": {"message": ...}}.
    // Any other error body falls through to the bare status, such as "Delivery error 503".
    if (value.isObject() && value[QStringLiteral("error")].isObject()) {
        const QJsonValue message = value[QStringLiteral("error")][QStringLiteral("message")];
        if (!message.isUndefined() && !message.isNull())
            throw DeliveryApiException(cj::text(message));
    }
    throw DeliveryApiException(QStringLiteral("Delivery error %1").arg(response.status));
}

QCoro::Task<QJsonObject> DeliveryPlatformApi::me() {
    co_return cj::object(co_await send("GET", QStringLiteral("/me")), "the account");
}

QCoro::Task<QJsonObject> DeliveryPlatformApi::catalog() {
    const Query query{{QStringLiteral("market"), QStringLiteral("DZ")}};
    co_return cj::object(
        co_await send("GET", QStringLiteral("/catalog/services"), std::nullopt, false, query),
        "the catalogue");
}

QCoro::Task<QList<QJsonObject>> DeliveryPlatformApi::quote(QJsonObject request) {
    const QByteArray body = OrderedJson::fromJsonValue(request).toJson();
    const QJsonObject answer =
        cj::object(co_await send("POST", QStringLiteral("/quotes"), body), "the quote");
    co_return cj::objects(answer.value(QStringLiteral("options")), "the quote's options");
}

// An absent amount is left out of the body, not sent as null. The expected amount goes out as a
// number, the cash amount as the caller's text.
QCoro::Task<QJsonObject> DeliveryPlatformApi::book(std::optional<QString> codAmount,
                                                   std::optional<double> expectedAmount,
                                                   QString paymentMethod, QString quoteId,
                                                   QString idempotencyKey) {
    OrderedJson body =
        OrderedJson::object({{"quote_id", quoteId}, {"payment_method", paymentMethod}});
    if (expectedAmount) body.insert(QStringLiteral("expected_amount"), *expectedAmount);
    if (codAmount) body.insert(QStringLiteral("cod_amount"), *codAmount);
    const QByteArray payload = body.toJson();
    co_return cj::object(
        co_await send("POST", QStringLiteral("/shipments"), payload, true, Query(), idempotencyKey),
        "the shipment");
}

// Asks the platform for the reference, then checks the answers again and takes the first whole
// match regardless of case. For " ab-12 " the key is "AB-12", which matches "ab-12" but not
// "AB-123"; without a match the result is none.
QCoro::Task<std::optional<QJsonObject>> DeliveryPlatformApi::shipmentByReference(
    QString reference) {
    const QString key = reference.trimmed().toUpper();
    const Query query{{QStringLiteral("reference"), key}};
    const QJsonValue answer =
        co_await send("GET", QStringLiteral("/shipments"), std::nullopt, false, query);
    for (const QJsonObject& shipment : cj::objects(answer, "the shipments"))
        if (cj::text(shipment.value(QStringLiteral("reference"))).toUpper() == key)
            co_return shipment;
    co_return std::nullopt;
}

QCoro::Task<QJsonObject> DeliveryPlatformApi::tracking(QString shipmentId) {
    co_return cj::object(co_await send("GET", QStringLiteral("/shipments") + segment(shipmentId) +
                                                  QStringLiteral("/tracking")),
                         "the tracking");
}

QCoro::Task<QList<QJsonObject>> DeliveryPlatformApi::offers(QString shipmentId) {
    co_return cj::objects(co_await send("GET", QStringLiteral("/shipments") + segment(shipmentId) +
                                                   QStringLiteral("/offers")),
                          "the offers");
}

QCoro::Task<QList<QJsonObject>> DeliveryPlatformApi::events(QString shipmentId) {
    co_return cj::objects(co_await send("GET", QStringLiteral("/shipments") + segment(shipmentId) +
                                                   QStringLiteral("/events")),
                          "the events");
}

QCoro::Task<QList<QJsonObject>> DeliveryPlatformApi::evidence(QString shipmentId) {
    co_return cj::objects(co_await send("GET", QStringLiteral("/shipments") + segment(shipmentId) +
                                                   QStringLiteral("/evidence")),
                          "the proofs");
}

QCoro::Task<QJsonObject> DeliveryPlatformApi::cancel(QString shipmentId, QString reason,
                                                     QString idempotencyKey) {
    const QByteArray body = OrderedJson::object({{"reason", reason}}).toJson();
    co_return cj::object(
        co_await send(
            "POST", QStringLiteral("/shipments") + segment(shipmentId) + QStringLiteral("/cancel"),
            body, true, Query(), idempotencyKey),
        "the shipment");
}

QCoro::Task<QJsonObject> DeliveryPlatformApi::acceptOffer(QString shipmentId, QString offerId,
                                                          QString idempotencyKey) {
    // There is no body, so no Content-Type header is sent; the offer is named by the path alone.
    co_return cj::object(
        co_await send("POST",
                      QStringLiteral("/shipments") + segment(shipmentId) +
                          QStringLiteral("/offers") + segment(offerId) + QStringLiteral("/accept"),
                      std::nullopt, true, Query(), idempotencyKey),
        "the shipment");
}

// The answer is handed back as decoded, with no check of its shape, and the request carries no
// idempotency key.
QCoro::Task<QJsonValue> DeliveryPlatformApi::declineOffer(QString shipmentId, QString offerId) {
    co_return co_await send("POST", QStringLiteral("/shipments") + segment(shipmentId) +
                                        QStringLiteral("/offers") + segment(offerId) +
                                        QStringLiteral("/decline"));
}

QCoro::Task<QJsonValue> DeliveryPlatformApi::rate(QString shipmentId, int score,
                                                  std::optional<QString> comment) {
    OrderedJson body = OrderedJson::object({{"score", score}});
    // A comment of blanks only is dropped, so the platform gets no "comment" field instead of an
    // empty one.
    if (comment && !comment->trimmed().isEmpty())
        body.insert(QStringLiteral("comment"), comment->trimmed());
    co_return co_await send(
        "POST", QStringLiteral("/shipments") + segment(shipmentId) + QStringLiteral("/ratings"),
        body.toJson());
}

QCoro::Task<QJsonObject> DeliveryPlatformApi::chat(QString shipmentId) {
    co_return cj::object(co_await send("GET", QStringLiteral("/shipments") + segment(shipmentId) +
                                                  QStringLiteral("/messages")),
                         "the chat");
}

QCoro::Task<QJsonValue> DeliveryPlatformApi::sendChat(QString shipmentId, QString text) {
    const QByteArray body = OrderedJson::object({{"body", text}}).toJson();
    co_return co_await send(
        "POST", QStringLiteral("/shipments") + segment(shipmentId) + QStringLiteral("/messages"),
        body);
}

QCoro::Task<QList<QJsonObject>> DeliveryPlatformApi::cashOnDelivery() {
    co_return cj::objects(co_await send("GET", QStringLiteral("/cash-on-delivery")),
                          "the cash-on-delivery list");
}

QCoro::Task<QList<QJsonObject>> DeliveryPlatformApi::confirmCashOnDelivery(
    QStringList shipmentIds) {
    // The ids keep the caller's order, and an empty list still sends a request with an empty
    // array.
    QList<OrderedJson> ids;
    for (const QString& id : shipmentIds) ids.append(id);
    const QByteArray body =
        OrderedJson::object({{"shipment_ids", OrderedJson::array(ids)}}).toJson();
    co_return cj::objects(co_await send("POST", QStringLiteral("/cash-on-delivery/confirm"), body),
                          "the confirmed cash");
}

QCoro::Task<QList<DeliveryPlace>> DeliveryPlatformApi::searchAddress(QString text) {
    const Query query{{QStringLiteral("q"), text}};
    const QJsonValue answer =
        co_await send("GET", QStringLiteral("/geocode/search"), std::nullopt, false, query);
    QList<DeliveryPlace> places;
    for (const QJsonObject& place : cj::objects(answer, "the places")) {
        // A place that cannot be read fails the whole search. The exception is converted so that a
        // malformed answer surfaces as CarrierTypeError, as it does in send.
        try {
            places.append(DeliveryPlace::fromJson(place));
        } catch (const std::invalid_argument& error) {
            throw CarrierTypeError(QString::fromUtf8(error.what()));
        }
    }
    co_return places;
}

QCoro::Task<std::optional<DeliveryPlace>> DeliveryPlatformApi::reverse(double lat, double lng) {
    const Query query{{QStringLiteral("lat"), cj::shortest(lat)},
                      {QStringLiteral("lng"), cj::shortest(lng)}};
    const QJsonValue answer =
        co_await send("GET", QStringLiteral("/geocode/reverse"), std::nullopt, false, query);
    // An answer that is not an object, such as null, means no place was found and is not an error.
    if (!answer.isObject()) co_return std::nullopt;
    QJsonObject place = answer.toObject();
    // The coordinates asked for replace those in the answer, so the place stays exactly on the
    // chosen point and the platform supplies only the label.
    place.insert(QStringLiteral("lat"), lat);
    place.insert(QStringLiteral("lng"), lng);
    try {
        co_return DeliveryPlace::fromJson(place);
    } catch (const std::invalid_argument& error) {
        throw CarrierTypeError(QString::fromUtf8(error.what()));
    }
}

QUrl DeliveryPlatformApi::publicTracking(const QString& shipmentId) {
    return QUrl(Config::velkarWeb() + QStringLiteral("/track") + segment(shipmentId));
}

QString DeliveryPlatformApi::fileUrl(const QString& path) const {
    // Matches a leading scheme: "javascript:x" has one, while "files/a:b" has none because a slash
    // comes before the colon.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    const QString given = path.trimmed();
    if (scheme.match(given).hasMatch()) {
        const QUrl url(given);
        // The host is required too, so "https:photo.jpg" is refused although its scheme is right.
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            url.isValid() && !url.host().isEmpty())
            return given;
        // User info and query are cut from the message, since they can hold passwords or access
        // tokens.
        throw UnsafeFileAddressException(
            QStringLiteral("A file address of the platform must be https: \"%1\"")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    }
    // A path takes over the channel of the base address, so the base has to pass the check before
    // the two are joined.
    if (!isSecureChannel(QUrl(_baseUrl)))
        throw UnsafeFileAddressException(
            QStringLiteral("The platform's address must be https to open its files: \"%1\"")
                .arg(_baseUrl));
    // "a/b.jpg" and "/a/b.jpg" give the same address. The "/api/v1" prefix of the calls is not
    // added.
    return _baseUrl + (given.startsWith(u'/') ? QString() : QStringLiteral("/")) + given;
}

// "2,5" gives "2.50", "0.001" gives "0.01", and "abc", "0" and "-3" give "1.00".
QString deliveryWeight(const QString& weight) {
    QString text = weight.trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok || !(value > 0)) value = 1;
    if (value < 0.01) value = 0.01;
    return QString::number(value, 'f', 2);
}

std::optional<QString> deliveryPhone(const QString& phone) {
    QString text = phone.trimmed();
    // Other characters become spaces instead of vanishing, which keeps groups apart: "12.34.56"
    // gives "12 34 56". The limit of 128 shuts out digits of other scripts, which isDigit alone
    // accepts.
    for (QChar& c : text)
        if (!((c.isDigit() && c.unicode() < 128) || c == u'+' || c == u' ' || c == u'(' ||
              c == u')' || c == u'-'))
            c = u' ';
    text = text.simplified();
    // Noted after the clean-up, so "Tel: +12 34 56" still counts as international, and before the
    // next step removes each plus. "+12+34 56" ends as "+1234 56".
    const bool international = text.startsWith(u'+');
    text = text.remove(u'+').trimmed();
    if (international) text.prepend(u'+');
    // The length leaves out the plus but counts spaces, brackets and hyphens: "12 34" has five
    // characters and gives none.
    static const QRegularExpression valid(QStringLiteral("^\\+?[0-9 ()\\-]{6,32}$"));
    if (!valid.match(text).hasMatch()) return std::nullopt;
    return text;
}

}  // namespace kordavel
