/*
 * Screens a new PIN, testing its form first so that the step arithmetic meets only digits.
 */
#include "core/services/management/cash/pin_policy.h"

namespace kordavel {

std::optional<QString> pinPolicyError(const QString& pin) {
    if (pin.size() < 4 || pin.size() > 8) return QStringLiteral("pin_format");
    for (const QChar c : pin)
        if (c.unicode() < u'0' || c.unicode() > u'9') return QStringLiteral("pin_format");
    bool same = true;
    bool ascending = true;
    bool descending = true;
    for (qsizetype i = 1; i < pin.size(); ++i) {
        const int step = pin.at(i).unicode() - pin.at(i - 1).unicode();
        // Each flag survives only if all steps agree: 1234 keeps ascending, 1224 loses all three,
        // and 8901 passes because 9 to 0 is a step of -9.
        same = same && step == 0;
        ascending = ascending && step == 1;
        descending = descending && step == -1;
    }
    if (same || ascending || descending) return QStringLiteral("pin_trivial");
    return std::nullopt;
}

}  // namespace kordavel
