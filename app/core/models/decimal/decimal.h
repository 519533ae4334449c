#pragma once

#include "core/models/errors/model_errors.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <iosfwd>
#include <optional>

namespace kordavel {

// A decimal whose plain text would pass the bound of the decimal reader (1000 digits, 2000
// decimal places): refused where it would arise, so no stored or sent value is ever unreadable.
class DecimalRangeError : public ArgumentError {
  public:
    using ArgumentError::ArgumentError;
};

// An exact decimal number (an arbitrary-precision rational underneath). Every value built from
// text, integers, sums, products and `divide` has a finite decimal expansion, so its text form is
// always exact.
class Decimal {
  public:
    Decimal();
    Decimal(int value);        // NOLINT(google-explicit-constructor): integers are decimals
    Decimal(long value);       // NOLINT(google-explicit-constructor)
    Decimal(long long value);  // NOLINT(google-explicit-constructor)
    Decimal(const Decimal& other);
    Decimal(Decimal&& other) noexcept;
    Decimal& operator=(const Decimal& other);
    Decimal& operator=(Decimal&& other) noexcept;
    ~Decimal();

    // Plain notation: optional sign, digits, optional point with digits, optional exponent
    // ("e"/"E", optional sign, digits). No trimming. None for any other text, and for texts
    // whose digit count or exponent is beyond what any amount can need, or whose value would
    // write more than 1000 digits ("1e1000").
    static std::optional<Decimal> tryParse(QStringView text);
    // As tryParse, but throws FormatError "<text> is not a valid format", the text cut after
    // 32 characters.
    static Decimal parse(QStringView text);
    // Typed input: trimmed, "," read as ".".
    static std::optional<Decimal> tryParseInput(QStringView text);

    // Plain text: no exponent, no grouping, "." point, no trailing zeros, "-" before negatives.
    QString toString() const;
    double toDouble() const;

    // Arithmetic and rounding throw DecimalRangeError for a result beyond the bound.

    // Half away from zero; a value with `places` or fewer decimals comes back unchanged.
    Decimal round(int places) const;
    // The exact quotient when it terminates, otherwise cut toward zero after `places` decimals.
    // Throws ArgumentError on a zero divisor.
    Decimal divide(const Decimal& divisor, int places) const;
    // Number of decimal places of the exact value (0 for integers).
    int scale() const;

    int sign() const;
    bool isZero() const { return sign() == 0; }
    Decimal abs() const;
    int compare(const Decimal& other) const;

    Decimal operator-() const;
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal& operator+=(const Decimal& other);
    Decimal& operator-=(const Decimal& other);
    Decimal& operator*=(const Decimal& other);

    bool operator==(const Decimal& other) const { return compare(other) == 0; }
    bool operator!=(const Decimal& other) const { return compare(other) != 0; }
    bool operator<(const Decimal& other) const { return compare(other) < 0; }
    bool operator<=(const Decimal& other) const { return compare(other) <= 0; }
    bool operator>(const Decimal& other) const { return compare(other) > 0; }
    bool operator>=(const Decimal& other) const { return compare(other) >= 0; }

  private:
    // Most amounts are a 64-bit mantissa over a power of ten (no allocation); the others, and
    // every result that does not fit, are a GMP rational held in _big.
    struct Small {
        long long mantissa;
        int scale;  // 0..18, no trailing zeros in the mantissa
    };
    // Room for one GMP rational (two integer headers) without including gmpxx.h here.
    static constexpr std::size_t kStorageSize = 32;
    union {
        Small _small;
        alignas(void*) unsigned char _big[kStorageSize];
    };
    bool _isBig = false;

    friend struct DecimalImpl;
};

// Readable values in test failure messages.
void PrintTo(const Decimal& value, std::ostream* out);

}  // namespace kordavel
