#include "core/models/decimal/decimal.h"

#include "core/models/errors/model_errors.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <ostream>
#include <string>

namespace kordavel {

static_assert(sizeof(mpq_class) <= 32, "Decimal storage too small for a GMP rational");
static_assert(alignof(mpq_class) <= alignof(void*), "Decimal storage under-aligned");

namespace {

// Bounds on typed or received text: no amount needs more, and beyond them GMP would allocate at
// the will of whoever wrote the text ("1e999999999").
constexpr int kMaxDigits = 1000;
constexpr int kMaxExponent = 1000;

mpq_class& q(void* raw) { return *static_cast<mpq_class*>(raw); }
const mpq_class& q(const void* raw) { return *static_cast<const mpq_class*>(raw); }

// 10^n, cached for the small powers that rounding and division use all the time.
const mpz_class& pow10(int n) {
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

}  // namespace

void* Decimal::raw() { return _storage; }
const void* Decimal::raw() const { return _storage; }

Decimal::Decimal() { new (_storage) mpq_class(); }
Decimal::Decimal(int value) : Decimal(static_cast<long>(value)) {}
Decimal::Decimal(long value) { new (_storage) mpq_class(value); }
Decimal::Decimal(long long value) {
    new (_storage) mpq_class();
    mpz_class& n = q(raw()).get_num();
    if (value >= LONG_MIN && value <= LONG_MAX) {
        n = static_cast<long>(value);
    } else {
        n = std::to_string(value);
    }
}
Decimal::Decimal(const Decimal& other) { new (_storage) mpq_class(q(other.raw())); }
Decimal::Decimal(Decimal&& other) noexcept {
    new (_storage) mpq_class();
    mpq_swap(q(raw()).get_mpq_t(), q(other.raw()).get_mpq_t());
}
Decimal& Decimal::operator=(const Decimal& other) {
    if (this != &other) q(raw()) = q(other.raw());
    return *this;
}
Decimal& Decimal::operator=(Decimal&& other) noexcept {
    if (this != &other) mpq_swap(q(raw()).get_mpq_t(), q(other.raw()).get_mpq_t());
    return *this;
}
Decimal::~Decimal() { q(raw()).~mpq_class(); }

std::optional<Decimal> Decimal::tryParse(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::string digits;
    int fractionDigits = 0;
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    while (i < n && isDigit(text[i])) digits.push_back(static_cast<char>(text[i++].unicode()));
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            digits.push_back(static_cast<char>(text[i++].unicode()));
            ++fractionDigits;
        }
    }
    if (digits.empty()) return std::nullopt;
    long exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        const qsizetype start = i;
        while (i < n && isDigit(text[i])) {
            exponent = exponent * 10 + (text[i].unicode() - u'0');
            if (exponent > kMaxExponent) return std::nullopt;
            ++i;
        }
        if (i == start) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != n) return std::nullopt;

    const std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) return Decimal();
    if (static_cast<int>(digits.size() - firstSignificant) > kMaxDigits) return std::nullopt;

    Decimal result;
    mpq_class& value = q(result.raw());
    value.get_num().set_str(digits.substr(firstSignificant), 10);
    const long shift = exponent - fractionDigits;
    if (shift > kMaxExponent || shift < -(kMaxExponent + kMaxDigits)) return std::nullopt;
    if (shift >= 0) {
        value.get_num() *= pow10(static_cast<int>(shift));
    } else {
        value.get_den() = pow10(static_cast<int>(-shift));
        value.canonicalize();
    }
    if (negative) mpq_neg(value.get_mpq_t(), value.get_mpq_t());
    return result;
}

Decimal Decimal::parse(QStringView text) {
    if (auto value = tryParse(text)) return *value;
    throw FormatError(text.toString() + QStringLiteral(" is not a valid format"));
}

std::optional<Decimal> Decimal::tryParseInput(QStringView text) {
    QString cleaned = text.trimmed().toString();
    cleaned.replace(u',', u'.');
    return tryParse(cleaned);
}

QString Decimal::toString() const {
    const mpq_class& value = q(raw());
    int places = 0;
    mpz_class scaled;
    if (terminates(value.get_den(), &places)) {
        // num / den == num * (10^places / den) / 10^places exactly.
        mpz_class factor;
        mpz_divexact(factor.get_mpz_t(), pow10(places).get_mpz_t(), value.get_den().get_mpz_t());
        scaled = value.get_num() * factor;
    } else {
        // Never produced by the operations of this type; written cut after 20 places.
        places = 20;
        mpz_class numerator = value.get_num() * pow10(places);
        mpz_tdiv_q(scaled.get_mpz_t(), numerator.get_mpz_t(), value.get_den().get_mpz_t());
    }
    const bool negative = scaled < 0;
    std::string digits = mpz_class(::abs(scaled)).get_str(10);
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

double Decimal::toDouble() const { return q(raw()).get_d(); }

int Decimal::scale() const {
    int places = 0;
    if (!terminates(q(raw()).get_den(), &places)) return -1;
    return places;
}

Decimal Decimal::round(int places) const {
    const mpq_class& value = q(raw());
    if (places < 0) places = 0;
    if (mpz_divisible_p(pow10(places).get_mpz_t(), value.get_den().get_mpz_t())) return *this;
    // floor((2·|num|·10^places + den) / (2·den)) is |value|·10^places rounded half up.
    mpz_class numerator = ::abs(value.get_num()) * pow10(places) * 2 + value.get_den();
    mpz_class denominator = value.get_den() * 2;
    Decimal result;
    mpq_class& out = q(result.raw());
    mpz_fdiv_q(out.get_num().get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
    if (value < 0) out.get_num() = -out.get_num();
    out.get_den() = pow10(places);
    out.canonicalize();
    return result;
}

Decimal Decimal::divide(const Decimal& divisor, int places) const {
    const mpq_class& d = q(divisor.raw());
    if (sgn(d) == 0) throw ArgumentError(QStringLiteral("Division by zero"));
    Decimal result;
    mpq_class& out = q(result.raw());
    mpq_div(out.get_mpq_t(), q(raw()).get_mpq_t(), d.get_mpq_t());
    int needed = 0;
    if (terminates(out.get_den(), &needed)) return result;
    if (places < 0) places = 0;
    mpz_class numerator = out.get_num() * pow10(places);
    mpz_tdiv_q(out.get_num().get_mpz_t(), numerator.get_mpz_t(), out.get_den().get_mpz_t());
    out.get_den() = pow10(places);
    out.canonicalize();
    return result;
}

int Decimal::sign() const { return sgn(q(raw())); }

Decimal Decimal::abs() const { return sign() < 0 ? -*this : *this; }

int Decimal::compare(const Decimal& other) const {
    const int c = cmp(q(raw()), q(other.raw()));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Decimal Decimal::operator-() const {
    Decimal result(*this);
    mpq_neg(q(result.raw()).get_mpq_t(), q(result.raw()).get_mpq_t());
    return result;
}

Decimal Decimal::operator+(const Decimal& other) const {
    Decimal result;
    mpq_add(q(result.raw()).get_mpq_t(), q(raw()).get_mpq_t(), q(other.raw()).get_mpq_t());
    return result;
}

Decimal Decimal::operator-(const Decimal& other) const {
    Decimal result;
    mpq_sub(q(result.raw()).get_mpq_t(), q(raw()).get_mpq_t(), q(other.raw()).get_mpq_t());
    return result;
}

Decimal Decimal::operator*(const Decimal& other) const {
    Decimal result;
    mpq_mul(q(result.raw()).get_mpq_t(), q(raw()).get_mpq_t(), q(other.raw()).get_mpq_t());
    return result;
}

Decimal& Decimal::operator+=(const Decimal& other) {
    mpq_add(q(raw()).get_mpq_t(), q(raw()).get_mpq_t(), q(other.raw()).get_mpq_t());
    return *this;
}

Decimal& Decimal::operator-=(const Decimal& other) {
    mpq_sub(q(raw()).get_mpq_t(), q(raw()).get_mpq_t(), q(other.raw()).get_mpq_t());
    return *this;
}

Decimal& Decimal::operator*=(const Decimal& other) {
    mpq_mul(q(raw()).get_mpq_t(), q(raw()).get_mpq_t(), q(other.raw()).get_mpq_t());
    return *this;
}

void PrintTo(const Decimal& value, std::ostream* out) { *out << value.toString().toStdString(); }

}  // namespace kordavel
