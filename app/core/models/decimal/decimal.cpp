/*
 * Implements exact decimal arithmetic on two interchangeable forms: a 64-bit mantissa with a
 * power-of-ten scale, and a GMP rational built in place in the same storage. Each operation first
 * tries the small form with overflow checks and falls back to rationals when the result does not
 * fit. Rational results come back through setRational, which returns to the small form where it
 * can and otherwise refuses values whose text would be too long. The _isBig flag tells which union
 * member is alive, so it must change together with the construction or destruction of the
 * rational.
 */
#include "core/models/decimal/decimal.h"

#include "core/models/errors/model_errors.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <new>
#include <ostream>
#include <string>

namespace kordavel {

// The 32 repeats kStorageSize, which is private to Decimal, so the two must change together. A
// rational larger than the buffer would overwrite the fields that follow it.
static_assert(sizeof(mpq_class) <= 32, "Decimal storage too small for a GMP rational");
static_assert(alignof(mpq_class) <= alignof(void*), "Decimal storage under-aligned");

namespace {

// Bounds on typed or received text: no amount needs more, and beyond them GMP would allocate at
// the will of whoever wrote the text ("1e999999999").
constexpr int kMaxDigits = 1000;
constexpr int kMaxExponent = 1000;
// The most decimal places a text within the two bounds above can carry ("1e-2000").
constexpr int kMaxScale = kMaxExponent + kMaxDigits;
// The largest power of ten that fits a signed 64-bit integer is 10^18, so a larger scale would
// also index past the end of kPow10.
constexpr int kMaxSmallScale = 18;
constexpr qsizetype kQuotedLength = 32;

using i128 = __int128;
using u128 = unsigned __int128;

constexpr std::array<long long, 19> kPow10 = [] {
    std::array<long long, 19> t{};
    long long p = 1;
    for (auto& entry : t) {
        entry = p;
        // After 10^18 is stored the product would overflow, and signed overflow is not allowed in
        // a constant expression, so the last step leaves p alone.
        if (p <= LLONG_MAX / 10) p *= 10;
    }
    return t;
}();

// 10^n as a GMP integer, cached for the small powers.
const mpz_class& pow10z(int n) {
    static const std::array<mpz_class, 64> table = [] {
        std::array<mpz_class, 64> t;
        mpz_class p = 1;
        for (auto& entry : t) {
            entry = p;
            p *= 10;
        }
        return t;
    }();
    if (n >= 0 && n < static_cast<int>(table.size())) return table[static_cast<std::size_t>(n)];
    // For n of 64 and above, the reference points at one buffer per thread that the next such call
    // overwrites. Use or copy the result before asking for another power. n must not be negative,
    // because the cast would turn it into a huge exponent.
    thread_local mpz_class big;
    mpz_ui_pow_ui(big.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return big;
}

// Whether a positive denominator has no prime factor but 2 and 5; `places` receives the number
// of decimal places the value needs.
bool terminates(const mpz_class& denominator, int* places) {
    if (denominator == 1) {
        *places = 0;
        return true;
    }
    // The index of the lowest set bit is the number of factors 2, so one shift removes them all
    // before the slower division by 5.
    const mp_bitcnt_t twos = mpz_scan1(denominator.get_mpz_t(), 0);
    mpz_class rest;
    mpz_tdiv_q_2exp(rest.get_mpz_t(), denominator.get_mpz_t(), twos);
    unsigned long fives = 0;
    while (rest != 1 && mpz_divisible_ui_p(rest.get_mpz_t(), 5)) {
        mpz_divexact_ui(rest.get_mpz_t(), rest.get_mpz_t(), 5);
        ++fives;
    }
    if (rest != 1) return false;
    *places = static_cast<int>(std::max<unsigned long>(twos, fives));
    return true;
}

// GMP's C++ classes take long but not long long. Where long has 32 bits, a wider value goes
// through its decimal text instead.
void setLongLong(mpz_class& target, long long value) {
    if (value >= LONG_MIN && value <= LONG_MAX) {
        target = static_cast<long>(value);
    } else {
        target = std::to_string(value);
    }
}

// Euclid's algorithm, moved to 64-bit arithmetic when both operands fit, since 128-bit division
// costs much more. A zero operand yields the other one, so 0/d later reduces to 0/1.
u128 gcd(u128 a, u128 b) {
    if (a <= ULLONG_MAX && b <= ULLONG_MAX) {
        unsigned long long x = static_cast<unsigned long long>(a);
        unsigned long long y = static_cast<unsigned long long>(b);
        while (y != 0) {
            const unsigned long long r = x % y;
            x = y;
            y = r;
        }
        return x;
    }
    while (b != 0) {
        const u128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The negation cannot overflow for the products smallDivide passes: they reach at most 2^63 ·
// 10^18, well under 2^127.
u128 magnitude(i128 value) {
    return value < 0 ? static_cast<u128>(-value) : static_cast<u128>(value);
}

// A bad value in an error text: its start only, so a megabyte of digits stays out of the log.
QString quoted(QStringView text) {
    if (text.size() <= kQuotedLength) return text.toString();
    return text.first(kQuotedLength).toString() + u'\u2026';
}

// The digits of the plain text without its point: |value| · 10^places, `places` the fewest that
// make it whole. False for a value that has no finite decimal form.
bool plainDigits(const mpq_class& value, mpz_class* digits, int* places) {
    if (!terminates(value.get_den(), places)) return false;
    mpz_class factor;
    // The division is exact because `places` was chosen so that the denominator divides 10^places.
    // mpz_divexact gives a meaningless result when that does not hold.
    mpz_divexact(factor.get_mpz_t(), pow10z(*places).get_mpz_t(), value.get_den().get_mpz_t());
    *digits = value.get_num() * factor;
    mpz_abs(digits->get_mpz_t(), digits->get_mpz_t());
    return true;
}

}  // namespace

// The two representations and the moves between them.
struct DecimalImpl {
    // Valid only while _isBig is set. std::launder is needed because the rational was created by
    // placement new inside a byte array.
    static mpq_class& big(Decimal& d) {
        return *std::launder(reinterpret_cast<mpq_class*>(d._big));
    }
    static const mpq_class& big(const Decimal& d) {
        return *std::launder(reinterpret_cast<const mpq_class*>(d._big));
    }

    // Frees the GMP memory and leaves the storage without a value. A caller that keeps the object
    // must write _small afterwards, never before, as both share the same bytes.
    static void release(Decimal& d) {
        if (d._isBig) {
            big(d).~mpq_class();
            d._isBig = false;
        }
    }

    // A small value, trailing zeros dropped.
    static void setSmall(Decimal& d, long long mantissa, int scale) {
        release(d);
        // Keeps each value in one small form: 12300 with scale 4 becomes 123 with scale 2. scale()
        // and round() read the stored scale directly and rely on this.
        while (scale > 0 && mantissa % 10 == 0) {
            mantissa /= 10;
            --scale;
        }
        if (mantissa == 0) scale = 0;
        d._small = {mantissa, scale};
    }

    static Decimal small(long long mantissa, int scale) {
        Decimal d;
        setSmall(d, mantissa, scale);
        return d;
    }

    // Whether the plain text of a big value reads back: no more digits and places than the
    // reader takes, so a stored or sent result never makes its row unreadable.
    static bool fitsText(const mpq_class& value) {
        mpz_class digits;
        int places = 0;
        if (!plainDigits(value, &digits, &places)) return false;
        if (places > kMaxScale) return false;
        // In base 10 this size is exact or one too high. A result within the limit is therefore
        // conclusive, while 1001 may still be a 1000-digit number and needs the exact comparison
        // with 10^1000 below.
        if (mpz_sizeinbase(digits.get_mpz_t(), 10) <= static_cast<std::size_t>(kMaxDigits))
            return true;
        return digits < pow10z(kMaxDigits);
    }

    // Recomputes the digits just for the message, so the cost falls on the failing path alone.
    // Both limits and the actual size go into the text.
    [[noreturn]] static void refuse(const mpq_class& value) {
        mpz_class digits;
        int places = 0;
        QString size = QStringLiteral("no finite decimal form");
        if (plainDigits(value, &digits, &places))
            size = QStringLiteral("%1 digits and %2 decimal places")
                       .arg(digits.get_str(10).size())
                       .arg(places);
        throw DecimalRangeError(
            QStringLiteral("The result has %1; a decimal holds at most %2 digits and %3 places")
                .arg(size)
                .arg(kMaxDigits)
                .arg(kMaxScale));
    }

    // Small when the rational is a decimal that fits, big otherwise. Throws DecimalRangeError for
    // a value whose plain text the reader would refuse.
    static void setRational(Decimal& d, const mpq_class& value) {
        // The value must be in lowest terms. 5/2 needs 1 place: 10 / 2 = 5, times the numerator 5
        // gives mantissa 25 with scale 1, which is 2.5.
        int places = 0;
        if (terminates(value.get_den(), &places) && places <= kMaxSmallScale) {
            mpz_class scaled;
            mpz_divexact(scaled.get_mpz_t(), pow10z(places).get_mpz_t(),
                         value.get_den().get_mpz_t());
            scaled *= value.get_num();
            if (mpz_fits_slong_p(scaled.get_mpz_t())) {
                // `value` may be the rational stored in d itself, which setSmall destroys. That
                // works because `scaled` and `places` already hold everything needed.
                setSmall(d, mpz_get_si(scaled.get_mpz_t()), places);
                return;
            }
        }
        // The check comes before any write to d, so a refused value leaves d as it was.
        if (!fitsText(value)) refuse(value);
        if (d._isBig) {
            if (&big(d) != &value) big(d) = value;
        } else {
            new (d._big) mpq_class(value);
            d._isBig = true;
        }
    }

    static Decimal fromRational(const mpq_class& value) {
        Decimal d;
        setRational(d, value);
        return d;
    }

    static mpq_class rational(const Decimal& d) {
        if (d._isBig) return big(d);
        mpq_class value;
        setLongLong(value.get_num(), d._small.mantissa);
        value.get_den() = pow10z(d._small.scale);
        // GMP arithmetic expects lowest terms and 25/10 is not, so it is reduced to 5/2 here.
        // terminates() depends on the same form.
        value.canonicalize();
        return value;
    }

    // Both mantissas over the larger scale; false when that overflows 64 bits.
    static bool align(const Decimal& a, const Decimal& b, long long* x, long long* y, int* scale) {
        *scale = std::max(a._small.scale, b._small.scale);
        return !__builtin_mul_overflow(a._small.mantissa, kPow10[*scale - a._small.scale], x) &&
               !__builtin_mul_overflow(b._small.mantissa, kPow10[*scale - b._small.scale], y);
    }

    // 1.5 + 2.25 aligns to 150 and 225 over scale 2 and gives 375, that is 3.75. If the alignment
    // or the sum overflows, the same operation is done on rationals, so the result stays exact.
    static Decimal add(const Decimal& a, const Decimal& b, bool subtract) {
        if (!a._isBig && !b._isBig) {
            long long x = 0, y = 0, sum = 0;
            int scale = 0;
            if (align(a, b, &x, &y, &scale) && !(subtract ? __builtin_sub_overflow(x, y, &sum)
                                                          : __builtin_add_overflow(x, y, &sum)))
                return small(sum, scale);
        }
        mpq_class result =
            subtract ? mpq_class(rational(a) - rational(b)) : mpq_class(rational(a) + rational(b));
        return fromRational(result);
    }

    // Mantissas multiply and scales add: 1.2 · 0.05 is 12 · 5 = 60 with scale 3, which small()
    // shortens to 6 with scale 2. A combined scale above 18 takes the rational path, which may
    // still end in a small value once zeros are dropped.
    static Decimal multiply(const Decimal& a, const Decimal& b) {
        if (!a._isBig && !b._isBig) {
            long long product = 0;
            const int scale = a._small.scale + b._small.scale;
            if (scale <= kMaxSmallScale &&
                !__builtin_mul_overflow(a._small.mantissa, b._small.mantissa, &product))
                return small(product, scale);
        }
        return fromRational(mpq_class(rational(a) * rational(b)));
    }

    // Divides two small values without GMP. Returns false, leaving `out` untouched, when the
    // quotient does not fit the small form. The divisor must not be zero and `places` must not be
    // negative; divide() ensures both.
    static bool smallDivide(const Decimal& a, const Decimal& b, int places, Decimal* out) {
        // a / b == (ma · 10^sb) / (mb · 10^sa)
        const i128 n = static_cast<i128>(a._small.mantissa) * kPow10[b._small.scale];
        const i128 d = static_cast<i128>(b._small.mantissa) * kPow10[a._small.scale];
        const bool negative = (n < 0) != (d < 0);
        u128 num = magnitude(n);
        u128 den = magnitude(d);
        // Reducing first matters for the termination test: 3/6 becomes 1/2, and only then does the
        // denominator show no factor but 2 and 5.
        const u128 g = gcd(num, den);
        num /= g;
        den /= g;
        if (den > ULLONG_MAX) return false;
        unsigned long long rest = static_cast<unsigned long long>(den);
        // __builtin_ctzll is undefined for zero, but a nonzero divisor leaves the reduced
        // denominator at 1 or more.
        const int twos = __builtin_ctzll(rest);
        rest >>= twos;
        int fives = 0;
        while (rest % 5 == 0) {
            rest /= 5;
            ++fives;
        }
        u128 mantissa = 0;
        int scale = 0;
        if (rest == 1) {
            // A terminating quotient ignores `places`: 1/8 has three twos, so scale is 3 and the
            // mantissa is 1 · (1000 / 8) = 125, giving 0.125 even when 2 places were asked for.
            scale = std::max(twos, fives);
            if (scale > kMaxSmallScale || num > static_cast<u128>(LLONG_MAX)) return false;
            mantissa = num * (static_cast<u128>(kPow10[scale]) / den);
        } else {
            if (places > kMaxSmallScale || num > static_cast<u128>(LLONG_MAX)) return false;
            scale = places;
            // Multiplying before dividing keeps the digits: 2/3 with 2 places is 200 / 3 = 66, so
            // 0.66. The product stays under 2^63 · 10^18 and fits 128 bits. Working on magnitudes
            // makes the cut go toward zero for negatives too.
            mantissa = num * static_cast<u128>(kPow10[scale]) / den;  // cut toward zero
        }
        if (mantissa > static_cast<u128>(LLONG_MAX)) return false;
        const long long value = static_cast<long long>(mantissa);
        *out = small(negative ? -value : value, scale);
        return true;
    }
};

using Impl = DecimalImpl;

Decimal::Decimal() : _small{0, 0} {}
Decimal::Decimal(int value) : _small{value, 0} {}
Decimal::Decimal(long value) : _small{value, 0} {}
Decimal::Decimal(long long value) : _small{value, 0} {}
Decimal::Decimal(const Decimal& other) : _small{0, 0} {
    if (other._isBig) {
        new (_big) mpq_class(Impl::big(other));
        _isBig = true;
    } else {
        _small = other._small;
    }
}
Decimal::Decimal(Decimal&& other) noexcept : _small{0, 0} {
    if (other._isBig) {
        // An empty rational is built first so that the swap has two live objects. The source ends
        // up as a big zero, still owns a rational and is destroyed normally.
        new (_big) mpq_class();
        _isBig = true;
        mpq_swap(Impl::big(*this).get_mpq_t(), Impl::big(other).get_mpq_t());
    } else {
        _small = other._small;
    }
}
Decimal& Decimal::operator=(const Decimal& other) {
    // Assigning a value to itself must stop here, before any branch touches the storage that would
    // also be the source.
    if (this == &other) return *this;
    if (other._isBig) {
        if (_isBig) {
            Impl::big(*this) = Impl::big(other);
        } else {
            new (_big) mpq_class(Impl::big(other));
            _isBig = true;
        }
    } else {
        Impl::release(*this);
        _small = other._small;
    }
    return *this;
}
Decimal& Decimal::operator=(Decimal&& other) noexcept {
    if (this == &other) return *this;
    if (other._isBig) {
        if (!_isBig) {
            new (_big) mpq_class();
            _isBig = true;
        }
        // If this object already held a rational, the old one moves into `other` and is freed when
        // `other` is destroyed or reassigned.
        mpq_swap(Impl::big(*this).get_mpq_t(), Impl::big(other).get_mpq_t());
    } else {
        Impl::release(*this);
        _small = other._small;
    }
    return *this;
}
Decimal::~Decimal() {
    Impl::release(*this);
}

// Scans sign, integer digits, fraction digits and exponent in one pass, checks the bounds, then
// builds a small value directly or goes through a rational. Texts such as "5." and ".5" are
// accepted.
std::optional<Decimal> Decimal::tryParse(QStringView text) {
    const QChar* const data = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (data[i] == u'+' || data[i] == u'-')) {
        negative = data[i] == u'-';
        ++i;
    }
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype intStart = i;
    while (i < n && isDigit(data[i])) ++i;
    const qsizetype intEnd = i;
    qsizetype fracStart = i, fracEnd = i;
    if (i < n && data[i] == u'.') {
        fracStart = ++i;
        while (i < n && isDigit(data[i])) ++i;
        fracEnd = i;
    }
    // At least one digit is required on either side of the point, so "", "-" and "." are rejected.
    if (intEnd == intStart && fracEnd == fracStart) return std::nullopt;
    long exponent = 0;
    if (i < n && (data[i] == u'e' || data[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (data[i] == u'+' || data[i] == u'-')) {
            negativeExponent = data[i] == u'-';
            ++i;
        }
        const qsizetype start = i;
        while (i < n && isDigit(data[i])) {
            exponent = exponent * 10 + (data[i].unicode() - u'0');
            // Checking inside the loop stops a long run of exponent digits before `exponent` can
            // overflow.
            if (exponent > kMaxExponent) return std::nullopt;
            ++i;
        }
        if (i == start) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != n) return std::nullopt;

    // The digits of the integer and fraction parts, in order, without leading zeros.
    const int fractionDigits = static_cast<int>(fracEnd - fracStart);
    auto digitAt = [&](qsizetype k) {  // k counts over both parts
        const qsizetype intLength = intEnd - intStart;
        return data[k < intLength ? intStart + k : fracStart + (k - intLength)];
    };
    const qsizetype total = (intEnd - intStart) + fractionDigits;
    qsizetype first = 0;
    while (first < total && digitAt(first) == u'0') ++first;
    // Any spelling of zero ends here, including "-0" and "0e5", so the sign and exponent are
    // dropped.
    if (first == total) return Decimal();
    const int significant = static_cast<int>(total - first);
    if (significant > kMaxDigits) return std::nullopt;
    // The value is the digits, read as one integer, times 10^shift: "1.5e-3" has digits 15 and
    // shift -3 - 1 = -4, so it is 0.0015.
    const long shift = exponent - fractionDigits;
    if (shift > kMaxExponent || shift < -kMaxScale) return std::nullopt;
    // Its own text must read back: "1e1000" would write 1001 digits.
    if (significant + std::max(shift, 0L) > kMaxDigits) return std::nullopt;

    // At most 18 digits, counting the zeros a positive shift appends, stay below 10^18, so neither
    // the loop nor the multiplication can overflow.
    if (significant <= 18 && significant + std::max(shift, 0L) <= 18 && -shift <= 60) {
        long long mantissa = 0;
        for (qsizetype k = first; k < total; ++k)
            mantissa = mantissa * 10 + (digitAt(k).unicode() - u'0');
        if (shift >= 0) {
            mantissa *= kPow10[static_cast<std::size_t>(shift)];
            return Impl::small(negative ? -mantissa : mantissa, 0);
        }
        // Trailing zeros of the fraction may bring a long scale back under the limit.
        long scale = -shift;
        while (scale > kMaxSmallScale && mantissa % 10 == 0) {
            mantissa /= 10;
            --scale;
        }
        if (scale <= kMaxSmallScale)
            return Impl::small(negative ? -mantissa : mantissa, static_cast<int>(scale));
    }

    std::string digits;
    digits.reserve(static_cast<std::size_t>(significant));
    for (qsizetype k = first; k < total; ++k)
        digits.push_back(static_cast<char>(digitAt(k).unicode()));
    mpq_class value;
    value.get_num().set_str(digits, 10);
    if (shift >= 0) {
        value.get_num() *= pow10z(static_cast<int>(shift));
    } else {
        value.get_den() = pow10z(static_cast<int>(-shift));
        value.canonicalize();
    }
    if (negative) mpq_neg(value.get_mpq_t(), value.get_mpq_t());
    return Impl::fromRational(value);
}

Decimal Decimal::parse(QStringView text) {
    if (auto value = tryParse(text)) return *value;
    throw FormatError(quoted(text) + QStringLiteral(" is not a valid format"));
}

std::optional<Decimal> Decimal::tryParseInput(QStringView text) {
    // "12,5" becomes 12.5. A comma is not a thousands separator here: "1,234" reads as 1.234, and
    // "1,234.5" is rejected for its two points.
    QString cleaned = text.trimmed().toString();
    cleaned.replace(u',', u'.');
    return tryParse(cleaned);
}

namespace {

// `digits` is the magnitude without a point. For "5" with 3 places, three zeros are put in front
// to give "0005", and the point makes it "0.005". Trailing zeros are then removed, along with a
// point left bare: "2.000" becomes "2". Zero never gets a minus sign.
QString plainText(bool negative, std::string digits, int places) {
    if (places > 0) {
        if (static_cast<int>(digits.size()) <= places)
            digits.insert(0, static_cast<std::size_t>(places) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
        const std::size_t last = digits.find_last_not_of('0');
        digits.erase(digits[last] == '.' ? last : last + 1);
    }
    if (negative && digits != "0") digits.insert(0, 1, '-');
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

}  // namespace

QString Decimal::toString() const {
    if (!_isBig) {
        const long long m = _small.mantissa;
        // Negating in unsigned arithmetic keeps the smallest 64-bit value well defined, as its
        // magnitude does not fit a signed long long.
        const unsigned long long magnitude =
            m < 0 ? 0ULL - static_cast<unsigned long long>(m) : static_cast<unsigned long long>(m);
        char buffer[24];
        // std::to_chars writes no terminator, so the string is built from the begin and end
        // pointers.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
        return plainText(m < 0, std::string(buffer, end), _small.scale);
    }
    const mpq_class& value = Impl::big(*this);
    int places = 0;
    mpz_class scaled;
    if (terminates(value.get_den(), &places)) {
        // num / den == num * (10^places / den) / 10^places exactly.
        mpz_class factor;
        mpz_divexact(factor.get_mpz_t(), pow10z(places).get_mpz_t(), value.get_den().get_mpz_t());
        scaled = value.get_num() * factor;
    } else {
        // Never produced by the operations of this type; written cut after 20 places.
        places = 20;
        mpz_class numerator = value.get_num() * pow10z(places);
        mpz_tdiv_q(scaled.get_mpz_t(), numerator.get_mpz_t(), value.get_den().get_mpz_t());
    }
    return plainText(scaled < 0, mpz_class(::abs(scaled)).get_str(10), places);
}

double Decimal::toDouble() const {
    if (!_isBig && _small.mantissa > -(1LL << 53) && _small.mantissa < (1LL << 53)) {
        // Both operands exact, so the one division rounds correctly.
        return static_cast<double>(_small.mantissa) / static_cast<double>(kPow10[_small.scale]);
    }
    // Outside the exact range the conversion is left to GMP, which cuts toward zero instead of
    // rounding to nearest.
    return Impl::rational(*this).get_d();
}

int Decimal::scale() const {
    if (!_isBig) return _small.scale;
    int places = 0;
    if (!terminates(Impl::big(*this).get_den(), &places)) return -1;
    return places;
}

Decimal Decimal::round(int places) const {
    if (places < 0) places = 0;
    // No value held has more places, and 10^places stays small.
    if (places >= kMaxScale) return *this;
    if (!_isBig) {
        if (_small.scale <= places) return *this;
        const long long divisor = kPow10[_small.scale - places];
        long long quotient = _small.mantissa / divisor;
        const long long remainder = _small.mantissa % divisor;
        // Comparing twice the remainder with the divisor finds halves without fractions. For 2.345
        // at 2 places, 2345 / 10 is 234 with remainder 5, and 10 >= 10 moves it to 235. The
        // direction comes from the mantissa because the quotient may be 0: -0.5 at 0 places
        // becomes -1.
        const unsigned long long twice =
            2ULL * (remainder < 0 ? 0ULL - static_cast<unsigned long long>(remainder)
                                  : static_cast<unsigned long long>(remainder));
        if (twice >= static_cast<unsigned long long>(divisor))
            quotient += _small.mantissa < 0 ? -1 : 1;
        return Impl::small(quotient, places);
    }
    const mpq_class& value = Impl::big(*this);
    // In lowest terms, the value has at most `places` decimals exactly when its denominator
    // divides 10^places.
    if (mpz_divisible_p(pow10z(places).get_mpz_t(), value.get_den().get_mpz_t())) return *this;
    // floor((2·|num|·10^places + den) / (2·den)) is |value|·10^places rounded half up.
    mpz_class numerator = ::abs(value.get_num()) * pow10z(places) * 2 + value.get_den();
    mpz_class denominator = value.get_den() * 2;
    mpq_class out;
    mpz_fdiv_q(out.get_num().get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
    // The rounding ran on the magnitude, so the sign goes back on last; this makes halves move
    // away from zero on both sides.
    if (value < 0) out.get_num() = -out.get_num();
    out.get_den() = pow10z(places);
    out.canonicalize();
    return Impl::fromRational(out);
}

Decimal Decimal::divide(const Decimal& divisor, int places) const {
    if (divisor.isZero()) throw ArgumentError(QStringLiteral("Division by zero"));
    if (places < 0) places = 0;
    // A cut quotient with more places is refused anyway; this keeps 10^places small.
    places = std::min(places, kMaxScale + 1);
    if (!_isBig && !divisor._isBig) {
        Decimal result;
        if (Impl::smallDivide(*this, divisor, places, &result)) return result;
    }
    mpq_class out = Impl::rational(*this) / Impl::rational(divisor);
    int needed = 0;
    // A quotient that terminates is kept whole, whatever `places` says. Otherwise 2/3 with 2
    // places becomes 200 / 3 = 66 over 100, reduced to 33/50.
    if (!terminates(out.get_den(), &needed)) {
        mpz_class numerator = out.get_num() * pow10z(places);
        mpz_tdiv_q(out.get_num().get_mpz_t(), numerator.get_mpz_t(), out.get_den().get_mpz_t());
        out.get_den() = pow10z(places);
        out.canonicalize();
    }
    return Impl::fromRational(out);
}

int Decimal::sign() const {
    if (!_isBig) return (_small.mantissa > 0) - (_small.mantissa < 0);
    return sgn(Impl::big(*this));
}

Decimal Decimal::abs() const {
    return sign() < 0 ? -*this : *this;
}

// Small values are widened to 128 bits before scaling, where 2^63 · 10^18 still fits, so this path
// has no overflow case. 1.5 against 1.25 compares 150 with 125. Mixed forms are compared as
// rationals, so equality does not depend on how a value is stored.
int Decimal::compare(const Decimal& other) const {
    if (!_isBig && !other._isBig) {
        const int scale = std::max(_small.scale, other._small.scale);
        const i128 a = static_cast<i128>(_small.mantissa) * kPow10[scale - _small.scale];
        const i128 b =
            static_cast<i128>(other._small.mantissa) * kPow10[scale - other._small.scale];
        return (a > b) - (a < b);
    }
    const int c = cmp(Impl::rational(*this), Impl::rational(other));
    return (c > 0) - (c < 0);
}

Decimal Decimal::operator-() const {
    // The smallest 64-bit mantissa has no positive counterpart in 64 bits, so it is negated as a
    // rational.
    if (!_isBig && _small.mantissa != LLONG_MIN) return Impl::small(-_small.mantissa, _small.scale);
    mpq_class value = Impl::rational(*this);
    mpq_neg(value.get_mpq_t(), value.get_mpq_t());
    return Impl::fromRational(value);
}

Decimal Decimal::operator+(const Decimal& other) const {
    return Impl::add(*this, other, false);
}
Decimal Decimal::operator-(const Decimal& other) const {
    return Impl::add(*this, other, true);
}
Decimal Decimal::operator*(const Decimal& other) const {
    return Impl::multiply(*this, other);
}

Decimal& Decimal::operator+=(const Decimal& other) {
    // The result is complete before the assignment starts, so `a += a` works and a thrown
    // DecimalRangeError leaves the left operand unchanged.
    return *this = *this + other;
}
Decimal& Decimal::operator-=(const Decimal& other) {
    return *this = *this - other;
}
Decimal& Decimal::operator*=(const Decimal& other) {
    return *this = *this * other;
}

void PrintTo(const Decimal& value, std::ostream* out) {
    *out << value.toString().toStdString();
}

}  // namespace kordavel
