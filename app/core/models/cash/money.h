#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kordavel {

// Amounts of the till: signed 64-bit integers of minor units (1/100 of the dinar).
class Money {
  public:
    // "1 234,56 DA": the whole part grouped by three with narrow no-break spaces (U+202F), a
    // comma before the two cents, then a no-break space (U+00A0) and the symbol unless it is
    // empty. Negative amounts start with "-", positive ones with "+" when `withSign` is set;
    // zero never has a sign.
    static QString format(qint64 minor, bool withSign = false,
                          const QString& symbol = QStringLiteral("DA"));
    // A typed amount: white space anywhere ignored, "," read as ".", digits with at most two
    // decimals. None for anything else, negatives included, and for an amount beyond 64 bits.
    static std::optional<qint64> parse(QStringView text);
};

}  // namespace kordavel
