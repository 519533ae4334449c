/*
 * Turns a JSON object of the notification feed into a value object and answers questions about its
 * loosely typed data map. fromJson reads numbers and texts through two helpers that throw
 * TypeError on a wrong type, while dates go through parseDate, which yields nothing instead of
 * throwing. The id getters look into the data map on each call and share integerData for the
 * conversion.
 */
#include "core/models/notification/app_notification.h"

#include "core/models/errors/model_errors.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kordavel {

namespace {

// A missing member reads as undefined, which is not a number, and so throws as well. For a
// fraction toInteger returns its default of 0, so 2.5 is compared with 0 and rejected.
qint64 requiredInteger(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QString::fromLatin1(key));
    if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInteger()))
        throw TypeError(QStringLiteral("Notification member \"%1\" is not an integer")
                            .arg(QString::fromLatin1(key)));
    return value.toInteger();
}

// Missing and null both give a null string; a number or another type throws.
QString optionalText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QString::fromLatin1(key));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isString())
        throw TypeError(
            QStringLiteral("Notification member \"%1\" is not text").arg(QString::fromLatin1(key)));
    return value.toString();
}

}  // namespace

// Decides from the text whether a zone was given, parses it, and puts a time without zone in UTC
// before converting to local time. A date alone has no zone either and becomes midnight UTC.
std::optional<QDateTime> AppNotification::parseDate(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString().trimmed();
    // A zone designator: "Z" or "+hh:mm" / "-hh:mm" (or without colon) after the time.
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}(:?\\d{2})?)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Only the part from the separator on is searched, because the end of a plain date looks like
    // an offset: the "-05" of "2024-03-05" would match the pattern. indexOf gives -1 for the
    // separator that is absent, so qMax picks the one that is there.
    const bool hasZone =
        text.contains(u'T') || text.contains(u' ')
            ? zone.match(text.mid(qMax(text.indexOf(u'T'), text.indexOf(u' ')))).hasMatch()
            : false;
    QString normal = text;
    normal.replace(u' ', u'T');
    QDateTime parsed = QDateTime::fromString(normal, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(normal, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    // Qt reads a text without zone as local time. Rebuilding from the same date and clock time
    // changes only the zone: 10:00 becomes 10:00 UTC, which is 12:00 for a user at UTC+2.
    // Converting with toUTC would shift the clock instead.
    if (!hasZone) {
        parsed = QDateTime(parsed.date(), parsed.time(), QTimeZone::utc());
    }
    return parsed.toLocalTime();
}

AppNotification AppNotification::fromJson(const QJsonObject& json) {
    Fields f;
    f.id = requiredInteger(json, "id");
    f.companyId = requiredInteger(json, "company_id");
    f.type = optionalText(json, "type");
    f.title = optionalText(json, "title");
    f.body = optionalText(json, "body");
    // A missing or null member leaves the map empty; anything else that is not an object is
    // refused.
    const QJsonValue data = json.value(QStringLiteral("data"));
    if (data.isObject())
        f.data = data.toObject().toVariantMap();
    else if (!data.isUndefined() && !data.isNull())
        throw TypeError(QStringLiteral("Notification member \"data\" is not an object"));
    // An unreadable date does not reject the notification, it only leaves the field empty.
    f.readAt = parseDate(json.value(QStringLiteral("read_at")));
    f.createdAt = parseDate(json.value(QStringLiteral("created_at")));
    return AppNotification(std::move(f));
}

// Accepts the forms an id may take in the map: an integer, a decimal text or a double. "42" gives
// 42, while "4x" and 12.5 give nothing. A missing key yields an invalid variant, which matches
// none of the types and also gives nothing.
std::optional<qint64> AppNotification::integerData(const QString& key) const {
    const QVariant value = _f.data.value(key);
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 parsed = value.toString().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    // The types are tested by name because toLongLong would also convert others, such as a bool,
    // into a number.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    return std::nullopt;
}

std::optional<qint64> AppNotification::orderId() const {
    return integerData(QStringLiteral("order_id"));
}

std::optional<qint64> AppNotification::sellerPaymentId() const {
    return integerData(QStringLiteral("seller_payment_id"));
}

// Prefers the textual code, even an empty one, and otherwise falls back to the payment id in
// decimal digits. A code that is not text counts as absent.
std::optional<QString> AppNotification::sellerPaymentRef() const {
    const QVariant code = _f.data.value(QStringLiteral("seller_payment_code"));
    if (code.typeId() == QMetaType::QString) return code.toString();
    if (const auto id = sellerPaymentId()) return QString::number(*id);
    return std::nullopt;
}

// Returns a copy and leaves this object unchanged. An existing read time is kept, so marking twice
// does not move it.
AppNotification AppNotification::markedRead() const {
    Fields f = _f;
    if (!f.readAt) f.readAt = QDateTime::currentDateTime();
    return AppNotification(std::move(f));
}

}  // namespace kordavel
