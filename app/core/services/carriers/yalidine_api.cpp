/*
 * Talks to the Yalidine web API. Requests pass through send, which builds the encoded address,
 * insists on a secure one, adds the credentials and turns transport failures and error statuses
 * into YalidineApiException. List calls go through all, which repeats send page by page, while
 * calls about one parcel unwrap the answer themselves; the fromJson functions then turn the rows
 * into structs. Two free helpers adapt user input to the carrier: yalidinePhone for numbers and
 * closestName for place names.
 */
#include "core/services/carriers/yalidine_api.h"

#include "core/models/json/ordered_json.h"
#include "core/services/api/http_client.h"
#include "core/services/carriers/carrier_json.h"
#include "core/services/config/config.h"

#include <QRegularExpression>

#include <cmath>

namespace kordavel {

namespace cj = carrier_json;

namespace {

QString yalField(const QJsonObject& json, const char* key) {
    return cj::text(json.value(QLatin1String(key)));
}

// Non-blank text, kept as it is; none otherwise.
std::optional<QString> yalNonBlank(const QJsonValue& value) {
    if (value.isString() && !value.toString().trimmed().isEmpty()) return value.toString();
    return std::nullopt;
}

// Accepts true, 1, "1" and "true"; other values, such as 2 or "TRUE", are false.
bool carrierFlag(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() == 1;
    return value.isString() && (value.toString() == u"1" || value.toString() == u"true");
}

// Reduces a name to a form for comparison only, never for sending: " Béni-Saf " becomes "beni saf"
// and "M'Sila" becomes "m sila".
QString yalFolded(const QString& text) {
    static const QList<QPair<QString, QChar>> accents = {
        {QStringLiteral("àâäáã"), u'a'}, {QStringLiteral("éèêë"), u'e'},
        {QStringLiteral("íìîï"), u'i'},  {QStringLiteral("óòôöõ"), u'o'},
        {QStringLiteral("úùûü"), u'u'},  {QStringLiteral("ç"), u'c'},
        {QStringLiteral("ÀÂÄÁ"), u'A'},  {QStringLiteral("ÉÈÊË"), u'E'},
        {QStringLiteral("ÍÌÎÏ"), u'I'},  {QStringLiteral("ÓÒÔÖ"), u'O'},
        {QStringLiteral("ÚÙÛÜ"), u'U'},  {QStringLiteral("Ç"), u'C'}};
    QString plain = text.trimmed();
    // The base letters appear in none of the accent lists, so a replaced character is not replaced
    // a second time.
    for (QChar& c : plain)
        for (const auto& [letters, base] : accents)
            if (letters.contains(c)) c = base;
    plain = plain.toLower();
    // A run of separators becomes one space, so "Bir - El" and "bir el" agree. The last trim
    // removes the space left by a separator at either end, as in "Alger-".
    static const QRegularExpression separators(QStringLiteral("[\\s\\-'’_]+"));
    return plain.replace(separators, QStringLiteral(" ")).trimmed();
}

// Encoding keeps the tracking number inside one path segment: a slash in it becomes %2F instead of
// starting a new segment.
QString yalSegment(const QString& tracking) {
    return QString::fromLatin1(QUrl::toPercentEncoding(tracking.trimmed()));
}

}  // namespace

OrderedJson YalidineParcelRequest::toJson() const {
    // Weight is sent in whole kilograms, rounded up and at least 1: 0 and 0.2 give 1, and 2.1
    // gives 3.
    const qint64 kilograms = std::max<qint64>(1, static_cast<qint64>(std::ceil(weight)));
    // An empty family name is replaced by the first name, and the phone is normalised here, so
    // callers pass it as typed.
    OrderedJson json = OrderedJson::object({
        {"order_id", orderId},
        {"from_wilaya_name", fromWilayaName},
        {"firstname", firstname},
        {"familyname", familyname.isEmpty() ? firstname : familyname},
        {"contact_phone", yalidinePhone(contactPhone)},
        {"address", address},
        {"to_commune_name", toCommuneName},
        {"to_wilaya_name", toWilayaName},
        {"product_list", productList},
        {"price", price},
        {"do_insurance", doInsurance},
        {"declared_value", declaredValue},
        {"length", 0},
        {"width", 0},
        {"height", 0},
        {"weight", kilograms},
        {"freeshipping", freeshipping},
        {"is_stopdesk", isStopdesk},
    });
    // The office id goes out only when delivery to an office is chosen, so an id left over from an
    // earlier choice is not sent with a home delivery.
    if (isStopdesk && stopdeskId) json.insert(QStringLiteral("stopdesk_id"), *stopdeskId);
    json.insert(QStringLiteral("has_exchange"), false);
    return json;
}

YalidineParcel YalidineParcel::fromJson(const QJsonObject& json) {
    return {.tracking = yalField(json, "tracking"),
            .label = cj::optionalText(json.value("label"), "the parcel's label"),
            .lastStatus = cj::optionalText(json.value("last_status"), "the parcel's status"),
            .dateLastStatus =
                cj::optionalText(json.value("date_last_status"), "the parcel's status date")};
}

YalidinePlace YalidinePlace::fromJson(const QJsonObject& json) {
    // A missing or null flag means deliverable, so a place is excluded only when the carrier gives
    // a value that does not read as true.
    const QJsonValue flag = json.value("is_deliverable");
    return {.id = cj::integer(json.value("id"), "a place's id"),
            .name = yalField(json, "name"),
            .deliverable = flag.isUndefined() || flag.isNull() || carrierFlag(flag)};
}

YalidineCenter YalidineCenter::fromJson(const QJsonObject& json) {
    return {.centerId = cj::integer(json.value("center_id"), "an office's id"),
            .name = yalField(json, "name"),
            .address = yalField(json, "address"),
            .communeName = yalField(json, "commune_name")};
}

YalidineEvent YalidineEvent::fromJson(const QJsonObject& json) {
    // Takes the most precise place available: the office, then the commune, then the wilaya. Blank
    // text counts as missing, so an empty center_name does not hide the commune.
    std::optional<QString> place = yalNonBlank(json.value("center_name"));
    if (!place) place = yalNonBlank(json.value("commune_name"));
    if (!place) place = yalNonBlank(json.value("wilaya_name"));
    return {.date = yalField(json, "date_status"),
            .status = yalField(json, "status"),
            .reason = yalNonBlank(json.value("reason")),
            .place = place};
}

// Keeps a pointer to the client, which must therefore outlive this object and its running
// requests.
YalidineApi::YalidineApi(QString apiId, QString apiToken, HttpClient& client, QString baseUrl)
    : _apiId(std::move(apiId)),
      _apiToken(std::move(apiToken)),
      _client(&client),
      _baseUrl(std::move(baseUrl)) {
    // send puts its own slash between base and path, so one at the end here would be doubled.
    if (_baseUrl.endsWith(u'/')) _baseUrl.chop(1);
}

YalidineApi YalidineApi::forPlatform(QString apiId, QString apiToken, HttpClient& client) {
    return YalidineApi(std::move(apiId), std::move(apiToken), client, Config::yalidineApi());
}

// Returns the decoded body for a status below 400, whatever its shape, so each caller checks the
// kind of value it gets. path must already be encoded, while query keys and values are encoded
// here.
QCoro::Task<QJsonValue> YalidineApi::send(QByteArray method, QString path,
                                          std::optional<QByteArray> body, Query query) {
    QString address = _baseUrl + QLatin1Char('/') + path;
    if (!query.isEmpty()) {
        QStringList pairs;
        for (const auto& [key, value] : query)
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                             QUrl::toPercentEncoding(value)));
        address += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }
    // StrictMode takes the address as already encoded and yields an invalid URL for a malformed
    // one, instead of trying to repair it.
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    // The token never travels in the clear.
    requireSecureAddress(url, QStringLiteral("yalidineApi"));
    HttpHeaders headers{{"X-API-ID", _apiId.toUtf8()},
                        {"X-API-TOKEN", _apiToken.toUtf8()},
                        {"Accept", "application/json"}};
    if (body)
        headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    const QByteArray payload = body.value_or(QByteArray());
    HttpResponse response;
    // Only transport failures are reworded; other exceptions from the client reach the caller
    // unchanged.
    try {
        response = co_await _client->send(method, url, headers, payload);
    } catch (const HttpTransportException&) {
        throw YalidineApiException(QStringLiteral("Yalidine unreachable"));
    }
    bool json = true;
    const QJsonValue value = cj::decode(response.body, &json);
    if (response.status < 400) co_return value;
    // The carrier's own error.message is preferred because it says what was wrong. An error body
    // without one falls through to the general text with the status, such as "Yalidine error 502".
    if (value.isObject() && value[QStringLiteral("error")].isObject()) {
        const QJsonValue message = value[QStringLiteral("error")][QStringLiteral("message")];
        if (!message.isUndefined() && !message.isNull())
            throw YalidineApiException(cj::text(message));
    }
    throw YalidineApiException(QStringLiteral("Yalidine error %1").arg(response.status));
}

// Collects rows until the answer is not an object, has_more is anything but true, or kMaxPages is
// reached; reaching that limit ends the list without an error. A page that fails throws, and the
// rows gathered so far are dropped.
QCoro::Task<QList<QJsonObject>> YalidineApi::all(QString path, Query query) {
    QList<QJsonObject> rows;
    for (int page = 1; page <= kMaxPages; ++page) {
        // Each page starts from a fresh copy of the query; appending to the same one would send
        // page=1 and page=2 together on the second round.
        Query paged = query;
        paged.append({QStringLiteral("page"), QString::number(page)});
        paged.append({QStringLiteral("page_size"), QString::number(kPageSize)});
        const QJsonValue answer = co_await send("GET", path, std::nullopt, paged);
        if (!answer.isObject()) break;
        const QJsonObject object = answer.toObject();
        if (object.contains(QStringLiteral("data")))
            rows += cj::objects(object.value(QStringLiteral("data")), "a page's data");
        if (object.value(QStringLiteral("has_more")) != QJsonValue(true)) break;
    }
    co_return rows;
}

QCoro::Task<QList<YalidinePlace>> YalidineApi::wilayas() {
    QList<YalidinePlace> places;
    for (const QJsonObject& row : co_await all(QStringLiteral("wilayas/")))
        places.append(YalidinePlace::fromJson(row));
    co_return places;
}

QCoro::Task<QList<YalidinePlace>> YalidineApi::communes(qint64 wilayaId) {
    QList<YalidinePlace> places;
    const Query query{{QStringLiteral("wilaya_id"), QString::number(wilayaId)}};
    for (const QJsonObject& row : co_await all(QStringLiteral("communes/"), query))
        places.append(YalidinePlace::fromJson(row));
    co_return places;
}

QCoro::Task<QList<YalidineCenter>> YalidineApi::centers(qint64 wilayaId) {
    QList<YalidineCenter> centers;
    const Query query{{QStringLiteral("wilaya_id"), QString::number(wilayaId)}};
    for (const QJsonObject& row : co_await all(QStringLiteral("centers/"), query))
        centers.append(YalidineCenter::fromJson(row));
    co_return centers;
}

// Accepts a bare array, or an object whose data is an array or a single parcel. An empty list or
// another shape is none, but an error status still throws from send.
QCoro::Task<std::optional<YalidineParcel>> YalidineApi::parcel(QString tracking) {
    QJsonValue answer = co_await send("GET", QStringLiteral("parcels/") + yalSegment(tracking));
    if (answer.isObject()) answer = answer[QStringLiteral("data")];
    if (answer.isArray()) {
        const QJsonArray list = answer.toArray();
        if (list.isEmpty()) co_return std::nullopt;
        answer = list.first();
    }
    if (!answer.isObject()) co_return std::nullopt;
    co_return YalidineParcel::fromJson(answer.toObject());
}

QCoro::Task<YalidineParcel> YalidineApi::createParcel(YalidineParcelRequest request) {
    // The endpoint takes a list, so the single request is wrapped in an array of one.
    const QByteArray body = OrderedJson::array({request.toJson()}).toJson();
    const QJsonValue answer = co_await send("POST", QStringLiteral("parcels/"), body);
    QJsonValue item;
    if (answer.isObject()) {
        const QJsonObject object = answer.toObject();
        // The answer is keyed by order id. If ours is not among the keys, the first entry is used,
        // which is enough because one parcel was sent.
        if (object.contains(request.orderId))
            item = object.value(request.orderId);
        else if (!object.isEmpty())
            item = *object.begin();
    }
    // A good HTTP status does not prove the parcel exists: its entry must hold success as a JSON
    // true and a tracking field. Unlike carrierFlag, 1 or "true" does not pass here.
    if (item.isObject() && item[QStringLiteral("success")] == QJsonValue(true) &&
        item.toObject().contains(QStringLiteral("tracking"))) {
        const QJsonObject created = item.toObject();
        // The status is filled in locally with a word that YalidineStatus reads as preparation, so
        // a new parcel starts at step 0.
        co_return YalidineParcel{
            .tracking = yalField(created, "tracking"),
            .label = cj::optionalText(created.value("label"), "the parcel's label"),
            .lastStatus = QStringLiteral("En préparation"),
            .dateLastStatus = std::nullopt};
    }
    // The reason given for this parcel becomes the error text; a blank one, or an entry that is
    // not an object, gives the general refusal.
    const QString message =
        item.isObject() ? cj::text(item[QStringLiteral("message")]).trimmed() : QString();
    throw YalidineApiException(message.isEmpty() ? QStringLiteral("Yalidine refused the parcel")
                                                 : message);
}

// Hands back the decoded answer unexamined; only a transport failure or an error status throws.
QCoro::Task<QJsonValue> YalidineApi::deleteParcel(QString tracking) {
    co_return co_await send("DELETE", QStringLiteral("parcels/") + yalSegment(tracking));
}

QCoro::Task<QList<YalidineEvent>> YalidineApi::history(QString tracking) {
    QJsonValue answer = co_await send("GET", QStringLiteral("histories/") + yalSegment(tracking));
    if (answer.isObject()) answer = answer[QStringLiteral("data")];
    QList<YalidineEvent> events;
    // A missing or null data field means no events yet and gives an empty list.
    if (answer.isNull() || answer.isUndefined()) co_return events;
    for (const QJsonObject& row : cj::objects(answer, "a parcel's history"))
        events.append(YalidineEvent::fromJson(row));
    co_return events;
}

// Turns a typed number into the national form: "+213 (5) 12-34" is first reduced to "+21351234"
// and then becomes "051234". A 00213 prefix is treated the same way.
QString yalidinePhone(const QString& phone) {
    QString kept;
    // isDigit also accepts digits of other scripts, so the range test keeps only 0 to 9. The plus
    // sign stays for now because the +213 test below needs it; the return removes what is left.
    for (const QChar c : phone)
        if (c.isDigit() && c.unicode() < 128)
            kept.append(c);
        else if (c == u'+')
            kept.append(c);
    if (kept.startsWith(QLatin1String("+213"))) kept.replace(0, 4, QStringLiteral("0"));
    if (kept.startsWith(QLatin1String("00213"))) kept.replace(0, 5, QStringLiteral("0"));
    return kept.remove(u'+');
}

// Finds the carrier's spelling of a place and returns it as listed, not folded. Exact matches are
// tried over the whole list first: with "Ain Taya Centre" before "Ain Taya", the query "aïn-taya"
// still gives "Ain Taya".
std::optional<QString> closestName(const QStringList& names, const QString& query) {
    const QString wanted = yalFolded(query);
    if (wanted.isEmpty()) return std::nullopt;
    for (const QString& name : names)
        if (yalFolded(name) == wanted) return name;
    // Otherwise either name may contain the other, and the first in list order wins. A name that
    // folds to nothing is skipped, since every text contains the empty one and it would match any
    // query.
    for (const QString& name : names) {
        const QString plain = yalFolded(name);
        if (!plain.isEmpty() && (wanted.contains(plain) || plain.contains(wanted))) return name;
    }
    return std::nullopt;
}

}  // namespace kordavel
