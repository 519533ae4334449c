/*
 * Derives the initials and colours of a placeholder from the name alone. `nameHash` feeds `hue`,
 * `hue` feeds `tint`, and `ink` reads the hue back out of the finished tint, so a change to an
 * early step alters the later colours. A missing name counts as an empty one: hash 0, hue 205.
 */
#include "core/components/images/avatars.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cmath>

namespace kordavel::avatars {

namespace {

// The order decides each name's colour, and the length must match the modulo 8 in `hue`.
constexpr std::array<int, 8> kHues{205, 168, 262, 340, 24, 222, 145, 290};

// The standard conversion, each channel rounded to 0..255.
QColor fromHsl(double hue, double saturation, double lightness) {
    const double c = (1 - std::abs(2 * lightness - 1)) * saturation;
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 1) {
        r = c, g = x;
    } else if (h < 2) {
        r = x, g = c;
    } else if (h < 3) {
        g = c, b = x;
    } else if (h < 4) {
        g = x, b = c;
    } else if (h < 5) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    const double m = lightness - c / 2;
    auto channel = [m](double v) { return qBound(0, int(std::lround((v + m) * 255)), 255); };
    return QColor(channel(r), channel(g), channel(b));
}

// The hue of an RGB colour, in degrees.
double hueOf(const QColor& colour) {
    const double r = colour.red() / 255.0, g = colour.green() / 255.0, b = colour.blue() / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double d = max - min;
    if (d == 0) return 0;
    double h = 0;
    if (max == r)
        h = std::fmod((g - b) / d, 6.0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
    // fmod keeps the sign, so a red-dominant colour with more blue than green comes out negative:
    // -20 becomes 340.
    return h < 0 ? h + 360 : h;
}

}  // namespace

QString initials(const std::optional<QString>& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.value_or(QString()).trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QString();
    QString letters(parts.first().at(0));
    if (parts.size() > 1) letters += parts.last().at(0);
    return letters.toUpper();
}

qint64 nameHash(const std::optional<QString>& name) {
    qint64 h = 0;
    // The mask keeps h under 2^31, so the product fits in 64 bits. "AB" gives 65 * 31 + 66 = 2081,
    // and 2081 % 8 = 1 picks hue 168.
    for (const QChar unit : name.value_or(QString())) h = (h * 31 + unit.unicode()) & 0x7FFFFFFF;
    return h;
}

int hue(const std::optional<QString>& name) {
    return kHues[std::size_t(nameHash(name) % 8)];
}

QColor tint(const std::optional<QString>& name) {
    return fromHsl(hue(name), 0.70, 0.90);
}

QColor ink(const std::optional<QString>& name) {
    // Rounding the tint to whole channels shifts the hue a little: 205 gives (212, 232, 247), read
    // back as about 205.7.
    return fromHsl(hueOf(tint(name)), 0.50, 0.32);
}

}  // namespace kordavel::avatars
