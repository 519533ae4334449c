#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/json/ordered_json.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// A rate (percent of the whole amount) that applies from an amount upward.
class StampDutyBracket {
  public:
    StampDutyBracket(Decimal from, Decimal rate) : _from(std::move(from)), _rate(std::move(rate)) {}
    // Missing or unreadable members read as 0.
    static StampDutyBracket fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    const Decimal& from() const { return _from; }
    const Decimal& rate() const { return _rate; }
    bool operator==(const StampDutyBracket& other) const = default;

  private:
    Decimal _from;
    Decimal _rate;
};

// One dated version of the stamp-duty rules.
class StampDutyRules {
  public:
    struct Fields {
        QDate from{};
        bool enabled = true;
        std::optional<Decimal> exemptBelow{};
        std::optional<Decimal> minimum{};
        std::optional<Decimal> cap{};
        QList<StampDutyBracket> brackets{};
    };

    // Keeps the local calendar day of `from` and the brackets sorted by their start.
    explicit StampDutyRules(Fields fields);
    // 1 % of the amount, at most 2500, since 1 January 2000.
    static const StampDutyRules& legacy();
    // Throws TypeError on a member of the wrong kind; dates and amounts read leniently.
    static StampDutyRules fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    const QDate& from() const { return _f.from; }
    bool enabled() const { return _f.enabled; }
    const std::optional<Decimal>& exemptBelow() const { return _f.exemptBelow; }
    const std::optional<Decimal>& minimum() const { return _f.minimum; }
    const std::optional<Decimal>& cap() const { return _f.cap; }
    const QList<StampDutyBracket>& brackets() const { return _f.brackets; }

    // The duty on `amount` under this version.
    Decimal on(const Decimal& amount) const;

    bool operator==(const StampDutyRules& other) const;

  private:
    Fields _f;
};

// The dated history of rule versions; never empty.
class StampDutySettings {
  public:
    // Sorted by start day; an empty list gives the legacy settings.
    explicit StampDutySettings(QList<StampDutyRules> versions);
    static const StampDutySettings& legacy();

    // The stored text (or none). Never fails: anything unreadable gives the legacy settings.
    static StampDutySettings parse(const std::optional<QString>& source);
    static StampDutySettings parse(const QString& source) {
        return parse(std::optional<QString>(source));
    }
    // An already decoded value.
    static StampDutySettings parse(const QJsonValue& source);

    const QList<StampDutyRules>& versions() const { return _versions; }
    // The version in force at `at` (now when not given); the earliest one before every start.
    const StampDutyRules& rulesAt(const std::optional<QDateTime>& at = std::nullopt) const;

    StampDutySettings withVersion(const StampDutyRules& rules) const;
    // Unchanged when it would leave no version.
    StampDutySettings withoutVersion(const QDate& day) const;
    StampDutySettings withoutVersion(const QDateTime& day) const {
        return withoutVersion(day.toLocalTime().date());
    }

    OrderedJson toJson() const;
    QString toJsonString() const;

    bool operator==(const StampDutySettings& other) const { return _versions == other._versions; }

  private:
    QList<StampDutyRules> _versions;
};

}  // namespace kordavel
