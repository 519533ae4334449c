/*
 * Turns the user context into JSON and back, and builds, reads and advances the document counters
 * it holds as text. A counter such as "INV/12/2025" is put together by `counterText` and taken
 * apart by `readCounter`, so the two must agree on the three parts between slashes. Loading starts
 * from a fresh context and overwrites it member by member, and `toJson` writes the same keys that
 * `fromJson` reads.
 */
#include "core/services/management/current_context/company_context.h"

#include "core/models/errors/model_errors.h"
#include "core/models/json/json_read.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

namespace kordavel {

namespace {

using namespace Qt::StringLiterals;

// A name that matches no enumerator throws instead of reading as none, so only a member without a
// name comes back empty.
template <typename E>
std::optional<E> optEnum(const QJsonObject& object, const QString& key) {
    const std::optional<QString> name = json::optString(object, key);
    if (!name) return std::nullopt;
    const std::optional<E> value = enumFromName<E>(*name);
    if (!value)
        throw StateError(
            u"The member \"%1\" holds \"%2\", which is no known value."_s.arg(key, *name));
    return value;
}

// Missing and null both give none, while another type throws. Whole numbers go through
// `toInteger`, because a double cannot hold every 64-bit id exactly; a fraction is cut toward
// zero, so 3.9 gives 3.
std::optional<qint64> optNumber(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isDouble()) throw TypeError(u"The member \"%1\" is not a number."_s.arg(key));
    if (json::isInteger(value)) return value.toInteger();
    return qint64(std::trunc(value.toDouble()));
}

// An empty optional becomes a default `OrderedJson`, so the key is still written.
OrderedJson text(const std::optional<QString>& value) {
    return value ? OrderedJson(*value) : OrderedJson();
}

template <typename E>
OrderedJson name(const std::optional<E>& value) {
    return value ? OrderedJson(enumName(*value)) : OrderedJson();
}

// Empty text, stray characters and numbers too large for 64 bits fail the conversion and give
// none, as does "-1".
std::optional<qint64> nonNegative(const QString& part) {
    bool ok = false;
    const qint64 number = part.toLongLong(&ok);
    if (!ok || number < 0) return std::nullopt;
    return number;
}

}  // namespace

QString counterPrefix(DocumentCounter kind) {
    switch (kind) {
        case DocumentCounter::order:
            return u"CMD"_s;
        case DocumentCounter::quote:
            return u"DV"_s;
        case DocumentCounter::delivery:
            return u"DEL"_s;
        case DocumentCounter::invoice:
            return u"INV"_s;
        case DocumentCounter::ticket:
            return u"TCK"_s;
        case DocumentCounter::deliveryReturn:
            return u"RET"_s;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, which lets
    // a compiler warn when a new kind is left out.
    return {};
}

// For invoices, series "A" gives "INV-A" and an empty series gives "INV".
QString seriesPrefix(DocumentCounter kind, const QString& series) {
    return series.isEmpty() ? counterPrefix(kind) : counterPrefix(kind) + u'-' + series;
}

QString counterText(DocumentCounter kind, qint64 number, int year, const QString& series) {
    // Return counters carry no year, but the closing slash keeps an empty third part: "RET/7/"
    // still splits into the three parts `readCounter` asks for.
    if (kind == DocumentCounter::deliveryReturn)
        return u"%1/%2/"_s.arg(seriesPrefix(kind, series)).arg(number);
    return u"%1/%2/%3"_s.arg(seriesPrefix(kind, series)).arg(number).arg(year);
}

// Gives "INV-A" for "INV-A/12/2025", and the whole text when it has no slash.
QString storedPrefix(const QString& stored) {
    return stored.section(u'/', 0, 0);
}

// Never fails: text without exactly three parts reads as number 0 of the current year, an
// unreadable number as 0 and an unreadable year as the current one. The prefix is not checked
// against `kind`. A return counter always gets the current year, whatever its third part holds.
CounterValue readCounter(DocumentCounter kind, const QString& stored, int currentYear) {
    CounterValue value{.number = 0, .year = currentYear};
    const QStringList parts = stored.split(u'/');
    if (parts.size() != 3) return value;
    value.number = nonNegative(parts.at(1)).value_or(0);
    if (kind != DocumentCounter::deliveryReturn) {
        bool ok = false;
        const int year = parts.at(2).toInt(&ok);
        if (ok) value.year = year;
    }
    return value;
}

// In 2025, "INV/12/2025" becomes "INV/13/2025". A stored year other than the current one, earlier
// or later, gives number 0, as in a fresh context. Return counters always read as the current
// year, so they go on counting across years: "RET/7/" becomes "RET/8/".
QString advancedCounter(DocumentCounter kind, const QString& stored, int currentYear) {
    const CounterValue value = readCounter(kind, stored, currentYear);
    const qint64 next = value.year == currentYear ? value.number + 1 : 0;
    return counterText(kind, next, currentYear);
}

CompanyContext CompanyContext::fresh(int year) {
    CompanyContext context;
    context.lastOrderNumber = counterText(DocumentCounter::order, 0, year);
    context.lastDeliveryNumber = counterText(DocumentCounter::delivery, 0, year);
    context.lastInvoiceNumber = counterText(DocumentCounter::invoice, 0, year);
    context.lastTicketNumber = counterText(DocumentCounter::ticket, 0, year);
    context.lastQuoteNumber = counterText(DocumentCounter::quote, 0, year);
    context.lastDeliveryReturnNumber = counterText(DocumentCounter::deliveryReturn, 0, year);
    return context;
}

// These defaults belong to a first start only. `fromJson` builds on `fresh` instead, so a stored
// context without a currency does not pick up "DZD".
CompanyContext CompanyContext::firstStart(int year) {
    CompanyContext context = fresh(year);
    context.preferredCurrency = u"DZD"_s;
    context.countryId = u"DZ"_s;
    context.paymentMode = PaymentMode::check;
    context.paymentTerm = PaymentTerm::immediat;
    return context;
}

CompanyContext CompanyContext::fromJson(const QString& text, int year) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON that is not an object, such as an array, is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(u"The stored user context is not a JSON object."_s);
    const QJsonObject o = document.object();
    // `year` only shapes the starting counters, and each of them is replaced by its stored text
    // below.
    CompanyContext c = fresh(year);
    c.initialized = json::requireBool(o, u"initialized"_s);
    c.userId = json::optString(o, u"userId"_s);
    c.fullName = json::optString(o, u"fullName"_s);
    c.companyName = json::optString(o, u"companyName"_s);
    c.userType = json::optString(o, u"userType"_s);
    c.language = json::optString(o, u"language"_s);
    c.theme = json::optString(o, u"theme"_s);
    c.email = json::optString(o, u"email"_s);
    c.photoId = json::optString(o, u"photoId"_s);
    c.phoneNumber = json::optString(o, u"phoneNumber"_s);
    c.personalAddress = json::optString(o, u"personalAddress"_s);
    c.isDarkModeEnabled = json::requireBool(o, u"isDarkModeEnabled"_s);
    c.preferredCurrency = json::optString(o, u"preferredCurrency"_s);
    c.paymentMode = optEnum<PaymentMode>(o, u"paymentMode"_s);
    c.paymentTerm = optEnum<PaymentTerm>(o, u"paymentTerm"_s);
    c.lastOrderNumber = json::requireString(o, u"lastOrderNumber"_s);
    c.lastDeliveryNumber = json::requireString(o, u"lastDeliveryNumber"_s);
    c.lastInvoiceNumber = json::requireString(o, u"lastInvoiceNumber"_s);
    c.lastTicketNumber = json::requireString(o, u"lastTicketNumber"_s);
    c.lastQuoteNumber = json::requireString(o, u"lastQuoteNumber"_s);
    c.lastDeliveryReturnNumber = json::requireString(o, u"lastDeliveryReturnNumber"_s);
    c.selectedCompanyId = optNumber(o, u"selectedCompanyId"_s);
    c.countryId = json::optString(o, u"countryId"_s);
    return c;
}

OrderedJson CompanyContext::toJson() const {
    // A key renamed here must be renamed in `fromJson` as well. Enums are stored by name, so a
    // name that `enumFromName` stops recognising makes `optEnum` throw on contexts already stored.
    return OrderedJson::object({
        {u"initialized"_s, initialized},
        {u"userId"_s, text(userId)},
        {u"fullName"_s, text(fullName)},
        {u"companyName"_s, text(companyName)},
        {u"userType"_s, text(userType)},
        {u"language"_s, text(language)},
        {u"theme"_s, text(theme)},
        {u"email"_s, text(email)},
        {u"photoId"_s, text(photoId)},
        {u"phoneNumber"_s, text(phoneNumber)},
        {u"personalAddress"_s, text(personalAddress)},
        {u"isDarkModeEnabled"_s, isDarkModeEnabled},
        {u"preferredCurrency"_s, text(preferredCurrency)},
        {u"paymentMode"_s, name(paymentMode)},
        {u"paymentTerm"_s, name(paymentTerm)},
        {u"lastOrderNumber"_s, lastOrderNumber},
        {u"lastDeliveryNumber"_s, lastDeliveryNumber},
        {u"lastInvoiceNumber"_s, lastInvoiceNumber},
        {u"lastTicketNumber"_s, lastTicketNumber},
        {u"lastQuoteNumber"_s, lastQuoteNumber},
        {u"lastDeliveryReturnNumber"_s, lastDeliveryReturnNumber},
        {u"selectedCompanyId"_s,
         selectedCompanyId ? OrderedJson(*selectedCompanyId) : OrderedJson()},
        {u"countryId"_s, text(countryId)},
    });
}

// Returns the field itself, so an assignment through the result changes this context; the
// reference must not outlive it.
QString& CompanyContext::counter(DocumentCounter kind) {
    switch (kind) {
        case DocumentCounter::order:
            return lastOrderNumber;
        case DocumentCounter::quote:
            return lastQuoteNumber;
        case DocumentCounter::delivery:
            return lastDeliveryNumber;
        case DocumentCounter::invoice:
            return lastInvoiceNumber;
        case DocumentCounter::ticket:
            return lastTicketNumber;
        case DocumentCounter::deliveryReturn:
            // Leaves the switch for the final return, which gives the function a result on every
            // path.
            break;
    }
    return lastDeliveryReturnNumber;
}

const QString& CompanyContext::counter(DocumentCounter kind) const {
    // The other overload only picks a field and writes nothing, and the result is const again on
    // return, so the cast changes no data.
    return const_cast<CompanyContext*>(this)->counter(kind);
}

}  // namespace kordavel
