/*
 * Turns design sizes into fonts relative to the application's font and one process-wide scale.
 * apply() stores the design size and weight as properties on the widget, and setTextScale() finds
 * the widgets by those properties to compute their fonts anew.
 */
#include "norvane_shared/components/design_font.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace kordavel::design_font {

namespace {

constexpr const char* kPointsProperty = "kordavel_design_points";
constexpr const char* kWeightProperty = "kordavel_design_weight";

double& scale() {
    static double value = 1.0;
    return value;
}

}  // namespace

double textScale() {
    return scale();
}

QFont font(double designPoints, int weight) {
    QFont result = QApplication::font();
    // pointSizeF() is -1 for a font set in pixels, hence the fallback. With a base of 10.5, a
    // design size of 12 at scale 1 gives 10.5 * 12 / 14 = 9 points.
    const double base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.5;
    result.setPointSizeF(base * designPoints / kBasePoints * scale());
    result.setWeight(static_cast<QFont::Weight>(weight));
    return result;
}

void apply(QWidget* widget, double designPoints, int weight) {
    widget->setProperty(kPointsProperty, designPoints);
    widget->setProperty(kWeightProperty, weight);
    widget->setFont(font(designPoints, weight));
}

void setTextScale(double value, QWidget* root) {
    if (qFuzzyCompare(value, scale())) return;
    scale() = value;
    if (!root) return;
    // Only descendants are found: root's own font is not renewed.
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QVariant points = widget->property(kPointsProperty);
        if (points.isValid())
            widget->setFont(font(points.toDouble(), widget->property(kWeightProperty).toInt()));
    }
}

}  // namespace kordavel::design_font
