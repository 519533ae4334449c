/*
 * Makes the themed labels and label-and-value lines of the settings pages, and empties a layout
 * whose content is to be made again.
 */
#include "apps/core/settings/settings_parts.h"

#include "core/components/basics/plain_label.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLayoutItem>

namespace kordavel {

QLabel* settingsLabel(const QString& text, double size, QFont::Weight weight, ColourRole colour,
                      QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    AppFonts::apply(label, size, weight);
    // Without a colour role the label keeps the palette it inherits and follows nothing.
    if (colour) {
        // The text's own colour in its palette, read again at every change of theme.
        auto tint = [label, colour] {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour());
            label->setPalette(palette);
        };
        tint();
        followThemeMode(label, tint);
    }
    return label;
}

DetailLine::DetailLine(const QString& label, const std::optional<QString>& value, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    QLabel* name = settingsLabel(label, 14, QFont::Normal, [] { return AppColors::textMuted(); });
    name->setFixedWidth(170);
    row->addWidget(name, 0, Qt::AlignTop);
    const QString shown = value && !value->isEmpty() ? *value : QStringLiteral("—");
    _value = settingsLabel(shown);
    _value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_value, 1);
}

// Returns the text on screen, so a missing value reads as the dash and not as an empty string.
QString DetailLine::value() const {
    return _value->text();
}

// Widgets are hidden at once but deleted later, so a button inside the layout may start the
// clearing from its own click.
void clearLayout(QBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (auto* inner = qobject_cast<QBoxLayout*>(item->layout())) {
            // Deleting a layout does not delete the widgets it places, so the inner one is emptied
            // first.
            clearLayout(inner);
        }
        delete item;
    }
}

}  // namespace kordavel
