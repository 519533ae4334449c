#pragma once

#include "core/models/format/display_format.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace kordavel {

// Amounts of the till: signed 64-bit integers of minor units (1/100 of the dinar).
class Money {
  public:
    // The largest amount an operation takes: 15 whole digits and the two decimals
    // (999 999 999 999 999,99). A double holds every such whole number exactly, and sums of
    // thousands of them stay far within 64 bits.
    static constexpr qint64 kMaxMinor = 99'999'999'999'999'999;

    // Whether an amount given to an operation is one the till takes: 0 to kMaxMinor.
    static bool isAmount(qint64 minor) { return minor >= 0 && minor <= kMaxMinor; }
    // a + b and a - b of stored amounts; CashException "amount_too_large" where the result
    // would pass 64 bits, never a wrapped value.
    static qint64 add(qint64 a, qint64 b);
    static qint64 subtract(qint64 a, qint64 b);

    // The interface language's money form (display::moneyMinor): in French "1 234,56 DA", the
    // whole part grouped by three with narrow no-break spaces (U+202F), a comma before the two
    // cents, then a no-break space (U+00A0) and the symbol unless it is empty. Negative amounts
    // start with "-", positive ones with "+" when `withSign` is set; zero never has a sign.
    static QString format(qint64 minor, bool withSign = false,
                          const QString& symbol = display::currency());
    // A typed amount: white space anywhere ignored, "," read as ".", digits with at most two
    // decimals. None for anything else, negatives included, and for more than 15 whole digits.
    static std::optional<qint64> parse(QStringView text);
};

}  // namespace kordavel
