#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kordavel::avatars {

// The placeholder of a name: its initials, and a pale tint with a dark ink that are always the
// same for the same name (a fixed hash of its UTF-16 code units picks one of eight hues).

// The first letters of the first and last words (one letter for one word), upper-cased; empty
// for a blank name. A letter here is one UTF-16 code unit.
QString initials(const std::optional<QString>& name);
// The hash of the untrimmed name, below 2^31.
qint64 nameHash(const std::optional<QString>& name);
// The hue of the name: 205, 168, 262, 340, 24, 222, 145 or 290 degrees.
int hue(const std::optional<QString>& name);
// The hue at saturation 0.70 and lightness 0.90.
QColor tint(const std::optional<QString>& name);
// The tint turned back to its hue, at saturation 0.50 and lightness 0.32.
QColor ink(const std::optional<QString>& name);

}  // namespace kordavel::avatars
