/*
 * Keeps a widget's tone as a dynamic property and makes the style read it again after a change.
 * The same names serve for writing the property and for turning it back into a tone, so a tone
 * survives the round trip.
 */
#include "core/components/theme/tone.h"

#include "core/helpers/theme/app_colors.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace kordavel {

namespace {

constexpr const char* kToneProperty = "tone";

}  // namespace

QString toneName(Tone tone) {
    switch (tone) {
        case Tone::neutral:
            return {};
        case Tone::muted:
            return QStringLiteral("muted");
        case Tone::accent:
            return QStringLiteral("accent");
        case Tone::success:
            return QStringLiteral("success");
        case Tone::warning:
            return QStringLiteral("warning");
        case Tone::danger:
            return QStringLiteral("danger");
        case Tone::info:
            return QStringLiteral("info");
    }
    return {};
}

QColor toneColour(Tone tone) {
    // The colour is looked up at the call, so code that draws with it has to ask again after a
    // change of theme.
    switch (tone) {
        case Tone::neutral:
            return {};
        case Tone::muted:
            return AppColors::textSecondary();
        case Tone::accent:
            return AppColors::primary();
        case Tone::success:
            return AppColors::success();
        case Tone::warning:
            return AppColors::warning();
        case Tone::danger:
            return AppColors::danger();
        case Tone::info:
            return AppColors::info();
    }
    return {};
}

void setTone(QWidget* widget, Tone tone) {
    if (!widget) return;
    const QString name = toneName(tone);
    // Setting an invalid QVariant removes a dynamic property, so neutral leaves no property behind
    // instead of an empty one.
    const QVariant value = name.isEmpty() ? QVariant() : QVariant(name);
    // An unchanged tone skips the restyling, as does neutral on a widget that has no tone.
    if (widget->property(kToneProperty) == value) return;
    widget->setProperty(kToneProperty, value);
    // A dynamic property is read by the style sheet when the widget is polished, not when it
    // changes.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

Tone toneOf(const QWidget* widget) {
    if (!widget) return Tone::neutral;
    const QString name = widget->property(kToneProperty).toString();
    // Neutral is not in the list because its name is empty: an unset property reads as an empty
    // string, matches none of these and falls through.
    for (const Tone tone :
         {Tone::muted, Tone::accent, Tone::success, Tone::warning, Tone::danger, Tone::info})
        if (name == toneName(tone)) return tone;
    return Tone::neutral;
}

}  // namespace kordavel
