/*
 * Reads, writes and applies stamp-duty rules that change over time. Settings hold a list of
 * versions, each valid from a day on; rulesAt picks the version for a moment, and that version's
 * on method turns an amount into a duty. Both lists, versions and brackets, are sorted in the
 * constructors, because the lookups take the last entry that fits. Missing or unreadable settings
 * end in the built-in legacy rules, so callers of parse get a usable object.
 */
#include "core/models/business/stamp_duty_settings.h"

#include "core/models/errors/model_errors.h"
#include "core/models/json/json_read.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace kordavel {

namespace {

// Also stands in for a start day that is missing or unreadable in the JSON.
const QDate& legacyStart() {
    static const QDate day(2000, 1, 1);
    return day;
}

// Pads with zeros so that fromJson can read the day back as an ISO date: 5 March 2024 gives
// 2024-03-05.
QString dayText(const QDate& day) {
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// Stable, so versions with the same day keep their input order, and rulesAt then picks the last of
// them.
void sortByFrom(QList<StampDutyRules>& versions) {
    std::stable_sort(versions.begin(), versions.end(),
                     [](const auto& a, const auto& b) { return a.from() < b.from(); });
}

// Midnight in local time, so a version takes effect at the start of the local day.
QDateTime startOf(const QDate& day) {
    return QDateTime(day, QTime(0, 0));
}

// Reports a wrong shape by throwing; parse catches it and falls back, so call this only from there
// or with a handler.
StampDutySettings parseObject(const QJsonValue& value) {
    if (!value.isObject()) throw TypeError(QStringLiteral("Stamp-duty settings must be an object"));
    const QJsonObject object = value.toObject();
    const QJsonValue versions = object.value(QStringLiteral("versions"));
    // A missing member gives the legacy settings without a warning, while a member of another
    // type, null included, throws.
    if (versions.isUndefined()) return StampDutySettings::legacy();
    if (!versions.isArray())
        throw TypeError(QStringLiteral("Member \"versions\" must be an array"));
    QList<StampDutyRules> rules;
    for (const QJsonValue& element : versions.toArray())
        rules.append(
            StampDutyRules::fromJson(json::objectElement(element, QStringLiteral("versions"))));
    // An empty array gets this far and is filled with the legacy rules by the constructor.
    return StampDutySettings(std::move(rules));
}

void warnFallback(const QString& cause) {
    Logger::warning(QStringLiteral("Stamp-duty settings unreadable, using the legacy settings: ") +
                    cause);
}

}  // namespace

// A start or rate that cannot be read becomes 0, so such a bracket begins at 0 or charges nothing.
StampDutyBracket StampDutyBracket::fromJson(const QJsonObject& json) {
    return StampDutyBracket(
        json::lenientDecimal(json.value(QStringLiteral("from"))).value_or(Decimal()),
        json::lenientDecimal(json.value(QStringLiteral("rate"))).value_or(Decimal()));
}

OrderedJson StampDutyBracket::toJson() const {
    return OrderedJson::object(
        {{QStringLiteral("from"), _from.toString()}, {QStringLiteral("rate"), _rate.toString()}});
}

// Sorting here is what lets the on method take the last bracket that fits; the input may come in
// any order.
StampDutyRules::StampDutyRules(Fields fields) : _f(std::move(fields)) {
    std::stable_sort(_f.brackets.begin(), _f.brackets.end(),
                     [](const auto& a, const auto& b) { return a.from() < b.from(); });
}

// One bracket of 1 percent from 0, with a cap: 1000 gives 10, while 300000 gives 3000 and is cut
// to 2500.
const StampDutyRules& StampDutyRules::legacy() {
    static const StampDutyRules rules({.from = legacyStart(),
                                       .enabled = true,
                                       .cap = Decimal(2500),
                                       .brackets = {StampDutyBracket(Decimal(0), Decimal(1))}});
    return rules;
}

StampDutyRules StampDutyRules::fromJson(const QJsonObject& json) {
    Fields f;
    const auto fromText = json::scalarText(json.value(QStringLiteral("from")));
    QDate from;
    // Only the part before the T is read, so 2024-03-05T10:00:00 counts as 2024-03-05. Without
    // text the date stays invalid and takes the same fallback as a bad one.
    if (fromText) from = QDate::fromString(fromText->section(u'T', 0, 0), Qt::ISODate);
    f.from = from.isValid() ? from : legacyStart();
    f.enabled = json::optBool(json, QStringLiteral("enabled")).value_or(true);
    // For these three an empty optional means that the limit does not apply, which is not the same
    // as 0: a cap of 0 would cut each duty to 0.
    f.exemptBelow = json::lenientDecimal(json.value(QStringLiteral("exempt_below")));
    f.minimum = json::lenientDecimal(json.value(QStringLiteral("minimum")));
    f.cap = json::lenientDecimal(json.value(QStringLiteral("cap")));
    // Without this member the list stays empty, and the on method then returns 0 for any amount.
    if (const auto brackets = json::optArray(json, QStringLiteral("brackets"))) {
        for (const QJsonValue& element : *brackets)
            f.brackets.append(StampDutyBracket::fromJson(
                json::objectElement(element, QStringLiteral("brackets"))));
    }
    return StampDutyRules(std::move(f));
}

// Uses the names that fromJson reads. Limits that are not set are written as an empty value
// instead of being left out, and decimals are written as text.
OrderedJson StampDutyRules::toJson() const {
    OrderedJson brackets = OrderedJson::array();
    for (const auto& bracket : _f.brackets) brackets.append(bracket.toJson());
    return OrderedJson::object(
        {{QStringLiteral("from"), dayText(_f.from)},
         {QStringLiteral("enabled"), _f.enabled},
         {QStringLiteral("exempt_below"),
          _f.exemptBelow ? OrderedJson(_f.exemptBelow->toString()) : OrderedJson()},
         {QStringLiteral("minimum"),
          _f.minimum ? OrderedJson(_f.minimum->toString()) : OrderedJson()},
         {QStringLiteral("cap"), _f.cap ? OrderedJson(_f.cap->toString()) : OrderedJson()},
         {QStringLiteral("brackets"), brackets}});
}

Decimal StampDutyRules::on(const Decimal& amount) const {
    // Nothing is due when the rules are off, for zero or negative amounts such as refunds, or when
    // there is no bracket.
    if (!_f.enabled || amount.sign() <= 0 || _f.brackets.isEmpty()) return Decimal();
    // Strictly below: with a limit of 300, an amount of 299.99 is exempt and 300 is not.
    if (_f.exemptBelow && amount < *_f.exemptBelow) return Decimal();
    const StampDutyBracket* applicable = nullptr;
    // The brackets ascend, so the last match has the highest start not above the amount. With 1
    // percent from 0 and 1.5 percent from 30000, 50000 takes the second and gives 750, while 29999
    // takes the first and gives 299.99.
    for (const auto& bracket : _f.brackets) {
        if (bracket.from() <= amount) applicable = &bracket;
    }
    // Reached when even the lowest bracket starts above the amount.
    if (applicable == nullptr) return Decimal();
    // The bracket's rate applies to the whole amount.
    Decimal duty = (amount * applicable->rate()).divide(Decimal(100), 10).round(2);
    // The minimum comes first and the cap second, so the cap wins if the two conflict: minimum 10
    // and cap 5 give 5.
    if (_f.minimum && duty < *_f.minimum) duty = *_f.minimum;
    if (_f.cap && duty > *_f.cap) duty = *_f.cap;
    return duty;
}

// Brackets were sorted on construction, so two rule sets whose brackets start at different amounts
// compare equal whatever order they were given in.
bool StampDutyRules::operator==(const StampDutyRules& other) const {
    return _f.from == other._f.from && _f.enabled == other._f.enabled &&
           _f.exemptBelow == other._f.exemptBelow && _f.minimum == other._f.minimum &&
           _f.cap == other._f.cap && _f.brackets == other._f.brackets;
}

StampDutySettings::StampDutySettings(QList<StampDutyRules> versions)
    : _versions(std::move(versions)) {
    // Keeps the list from ever being empty, which rulesAt relies on when it takes the first
    // version.
    if (_versions.isEmpty()) _versions.append(StampDutyRules::legacy());
    sortByFrom(_versions);
}

const StampDutySettings& StampDutySettings::legacy() {
    static const StampDutySettings settings({StampDutyRules::legacy()});
    return settings;
}

StampDutySettings StampDutySettings::parse(const std::optional<QString>& source) {
    // No stored text is a normal case and gives the legacy settings without a warning.
    if (!source || source->isEmpty()) return legacy();
    QJsonParseError error;
    // Wrapped so that any JSON value, not only objects and arrays, decodes.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + source->toUtf8() + QByteArray("]"), &error);
    // The size test catches what the brackets would otherwise let through: blank text gives an
    // empty array, and "1,2" gives two elements.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        warnFallback(QStringLiteral("not JSON"));
        return legacy();
    }
    return parse(document.array().at(0));
}

StampDutySettings StampDutySettings::parse(const QJsonValue& source) {
    if (source.isUndefined() || source.isNull()) return legacy();
    // One throw while reading drops all versions, not just the faulty one, so a partly read list
    // is not used.
    try {
        return parseObject(source);
    } catch (const std::exception& e) {
        warnFallback(messageOf(e));
        return legacy();
    }
}

const StampDutyRules& StampDutySettings::rulesAt(const std::optional<QDateTime>& at) const {
    // Without a date the rules in force now are chosen.
    const QDateTime instant = at.value_or(QDateTime::currentDateTime());
    // Starting from the earliest version means that moments before it still get rules. With
    // versions from 2000-01-01 and 2025-01-01, both 1999 and 31 December 2024 give the first, and
    // midnight on 1 January 2025 gives the second. The result refers into this object and must not
    // outlive it.
    const StampDutyRules* chosen = &_versions.first();
    for (const auto& version : _versions) {
        if (startOf(version.from()) <= instant) chosen = &version;
    }
    return *chosen;
}

// Replaces the version that starts on the same day, or adds a new one. It is appended at the end
// because the constructor sorts again.
StampDutySettings StampDutySettings::withVersion(const StampDutyRules& rules) const {
    QList<StampDutyRules> versions;
    for (const auto& version : _versions)
        if (version.from() != rules.from()) versions.append(version);
    versions.append(rules);
    return StampDutySettings(std::move(versions));
}

StampDutySettings StampDutySettings::withoutVersion(const QDate& day) const {
    QList<StampDutyRules> versions;
    for (const auto& version : _versions)
        if (version.from() != day) versions.append(version);
    // The last remaining version cannot be removed: the settings come back unchanged, where an
    // empty list would have been turned into the legacy rules.
    if (versions.isEmpty()) return *this;
    return StampDutySettings(std::move(versions));
}

// Writes the same object shape that parseObject reads, with the versions in ascending order of
// their start day.
OrderedJson StampDutySettings::toJson() const {
    OrderedJson versions = OrderedJson::array();
    for (const auto& version : _versions) versions.append(version.toJson());
    return OrderedJson::object({{QStringLiteral("versions"), versions}});
}

// The text can be stored and later handed to the parse overload that takes a string.
QString StampDutySettings::toJsonString() const {
    return toJson().toJsonString();
}

}  // namespace kordavel
