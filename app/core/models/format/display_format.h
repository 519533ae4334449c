#pragma once

#include "core/models/decimal/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace kordavel::display {

// One written form of money, numbers and dates for each interface language, used by every page,
// report and PDF, so that one figure never reads two ways in one company.
//
//   language  grouping      decimal  digits   date          money
//   "fr"      U+202F        ","      Western  dd/MM/yyyy    -1 234,56 DA
//   "en"      ","           "."      Western  dd/MM/yyyy    -1,234.56 DA
//   "ar"      "."           ","      Western  dd/MM/yyyy    -1.234,56 DA (in an LTR isolate)
//
// Arabic keeps the Western digits of Algeria's locale (ar_DZ) everywhere, never the
// Arabic-Indic ones; every language writes the day first. A language argument left empty means
// the interface's (the language of the texts); any language but Arabic and English writes
// French.

// "fr", "en" or "ar" for a language code or locale name ("ar_DZ", "en-US"); empty: the
// interface's, as the registered source gives it (the default locale's without one).
QString formLanguage(const QString& language = {});
void setLanguageSource(std::function<QString()> source);

enum class Sign {
    // "-" before a negative amount only.
    plain,
    // "+" before a positive amount too; zero never carries a sign.
    explicitSign,
};

// A figure of money: exactly two decimals (halves away from zero), grouped, the sign before the
// digits, then a no-break space and the symbol unless it is empty. In Arabic the whole amount sits
// in a left-to-right isolate, so that a right-to-left line keeps "-32,83 DA" in its order.
QString money(const Decimal& amount, const QString& symbol, Sign sign = Sign::plain,
              const QString& language = {});
// The same for integer minor units (1/100 of the unit).
QString moneyMinor(qint64 minor, const QString& symbol, Sign sign = Sign::plain,
                   const QString& language = {});
// A figure with the company's currency symbol.
QString money(const Decimal& amount);

// A plain number (quantities, rates, counts): grouped, at most `maxDecimals` decimals (halves
// away from zero), no trailing zeros.
QString number(const Decimal& value, int maxDecimals = 3, const QString& language = {});
// A number with exactly `decimals` decimals, grouped (a percentage's figure, an amount without
// symbol in a column headed by the currency).
QString fixed(const Decimal& value, int decimals, const QString& language = {});

// A day and a local time of day ("02/05/2024", "02/05/2024 10:00"); a stored instant is shown in
// the machine's local time. An invalid value gives the empty text.
QString date(const QDate& value, const QString& language = {});
QString date(const QDateTime& value, const QString& language = {});
QString dateTime(const QDateTime& value, const QString& language = {});
QString time(const QDateTime& value, const QString& language = {});
// A day with the language's names of the week's days and the months (`format` as QLocale takes
// it: "dddd d MMMM"), its figures in Western digits in every language.
QString namedDate(const QDate& value, const QString& format, const QString& language = {});

// "from → to" in the direction of reading: in Arabic the arrow points left, towards the second.
QString arrow(const QString& language = {});
// Text held in a left-to-right isolate (LRI ... PDI), for a figure or a code inside a
// right-to-left line.
QString leftToRight(const QString& text);

// The company's currency symbol, as the registered source gives it; "DA" when there is no source
// or it gives none.
QString currency();
void setCurrencySource(std::function<QString()> source);

}  // namespace kordavel::display
