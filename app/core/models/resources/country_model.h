/*
 * Small value types that pair an identifier with the label shown for it, for countries and for
 * currencies.
 */
#pragma once

#include <QString>

namespace kordavel {

// A country as offered in choice lists; `id` is the country code.
class CountryModel {
  public:
    CountryModel(QString id, QString label) : _id(std::move(id)), _label(std::move(label)) {}
    const QString& id() const { return _id; }
    const QString& label() const { return _label; }
    // Compares the label as well as the id, so the same country with labels in two languages
    // counts as unequal.
    bool operator==(const CountryModel& other) const = default;

  private:
    QString _id;
    QString _label;
};

// A currency as a choice, identified by its symbol; equality covers symbol and label.
class CurrencyModel {
  public:
    CurrencyModel(QString currencySymbol, QString label)
        : _currencySymbol(std::move(currencySymbol)), _label(std::move(label)) {}
    const QString& currencySymbol() const { return _currencySymbol; }
    const QString& label() const { return _label; }
    bool operator==(const CurrencyModel& other) const = default;

  private:
    QString _currencySymbol;
    QString _label;
};

}  // namespace kordavel
