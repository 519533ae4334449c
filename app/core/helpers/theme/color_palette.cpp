/*
 * Builds a fixed table of named colours once, on the first request, and looks it up in both
 * directions. Both lookups scan the same list from the front, so its order decides which name wins
 * when two entries share a colour.
 */
#include "core/helpers/theme/color_palette.h"

#include "core/helpers/theme/app_colors.h"

namespace kordavel {

namespace {

QList<QPair<QString, QColor>> build() {
    // Material Design (2014) shades 500, 400, 300, 200 and 100 of each hue but grey.
    struct Hue {
        const char* name;
        QRgb shades[5];
    };
    // The order here is the order of the table. Grey's zeros are never read: the loop below picks
    // its colours in the switch.
    static const Hue hues[] = {
        {"Red", {0xF44336, 0xEF5350, 0xE57373, 0xEF9A9A, 0xFFCDD2}},
        {"Blue", {0x2196F3, 0x42A5F5, 0x64B5F6, 0x90CAF9, 0xBBDEFB}},
        {"Green", {0x4CAF50, 0x66BB6A, 0x81C784, 0xA5D6A7, 0xC8E6C9}},
        {"Yellow", {0xFFEB3B, 0xFFEE58, 0xFFF176, 0xFFF59D, 0xFFF9C4}},
        {"Orange", {0xFF9800, 0xFFA726, 0xFFB74D, 0xFFCC80, 0xFFE0B2}},
        {"Purple", {0x9C27B0, 0xAB47BC, 0xBA68C8, 0xCE93D8, 0xE1BEE7}},
        {"Pink", {0xE91E63, 0xEC407A, 0xF06292, 0xF48FB1, 0xF8BBD0}},
        {"Brown", {0x795548, 0x8D6E63, 0xA1887F, 0xBCAAA4, 0xD7CCC8}},
        {"Grey", {0, 0, 0, 0, 0}},
        {"Cyan", {0x00BCD4, 0x26C6DA, 0x4DD0E1, 0x80DEEA, 0xB2EBF2}},
        {"Lime", {0xCDDC39, 0xD4E157, 0xDCE775, 0xE6EE9C, 0xF0F4C3}},
        {"Indigo", {0x3F51B5, 0x5C6BC0, 0x7986CB, 0x9FA8DA, 0xC5CAE9}},
        {"Amber", {0xFFC107, 0xFFCA28, 0xFFD54F, 0xFFE082, 0xFFECB3}},
        {"Teal", {0x009688, 0x26A69A, 0x4DB6AC, 0x80CBC4, 0xB2DFDB}},
    };
    // Runs parallel to the shades, with shade 500 bearing the bare name: index 0 gives "Red"
    // (0xF44336), index 1 "Red400" (0xEF5350).
    static const char* suffixes[] = {"", "400", "300", "200", "100"};
    QList<QPair<QString, QColor>> table;
    for (const Hue& hue : hues) {
        for (int i = 0; i < 5; ++i) {
            QColor colour;
            if (QLatin1String(hue.name) == QLatin1String("Grey")) {
                switch (i) {
                    case 0:
                        colour = AppColors::textMuted();
                        break;
                    case 1:
                        colour = QColor(0xBD, 0xBD, 0xBD);
                        break;
                    case 2:
                        colour = AppColors::border();
                        break;
                    // Covers both 3 and 4, so Grey200 and Grey100 are one colour and a lookup by
                    // colour never answers Grey100.
                    default:
                        colour = AppColors::surfaceMuted();
                        break;
                }
            } else {
                colour = QColor::fromRgb(hue.shades[i]);
            }
            // Keeps every entry opaque, whatever alpha AppColors gives, since getNameByColor
            // compares alpha too.
            colour.setAlpha(255);
            table.append(
                {QString::fromLatin1(hue.name) + QString::fromLatin1(suffixes[i]), colour});
        }
    }
    return table;
}

}  // namespace

const QList<QPair<QString, QColor>>& ColorPalette::primaryColors() {
    static const QList<QPair<QString, QColor>> table = build();
    return table;
}

// Needs an exact match of all four 8-bit channels; a half-transparent red is "Unknown", not "Red".
QString ColorPalette::getNameByColor(const QColor& color) {
    for (const auto& [name, colour] : primaryColors())
        if (colour.rgba() == color.rgba()) return name;
    return QStringLiteral("Unknown");
}

// Case matters, and "Red500" finds nothing because that shade is listed as "Red".
std::optional<QColor> ColorPalette::getColorByName(const QString& name) {
    for (const auto& [known, colour] : primaryColors())
        if (known == name) return colour;
    return std::nullopt;
}

}  // namespace kordavel
