/*
 * Applies a translated text to a widget once and registers the same closure to run again when the
 * language changes. The closures hold the key by value, so the translation is looked up anew on
 * each run and the caller need not keep the key.
 */
#include "apps/core/delivery/components/kept_texts.h"

#include "core/components/basics/text_views.h"
#include "core/services/localization/localization.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace kordavel {

void keepText(QLabel* label, QString key) {
    auto apply = [label, key] { label->setText(translate(key)); };
    apply();
    followLanguage(label, apply);
}

void keepText(QAbstractButton* button, QString key) {
    auto apply = [button, key] {
        button->setText(translate(key));
        // Read back from the button, so that the accessible name follows the text just set.
        button->setAccessibleName(button->text());
    };
    apply();
    followLanguage(button, apply);
}

void keepPlaceholder(QLineEdit* field, QString key, QString suffix) {
    // The suffix is added untranslated and to the placeholder only; the accessible name and the
    // tooltip carry the bare translation.
    auto apply = [field, key, suffix] {
        field->setPlaceholderText(translate(key) + suffix);
        field->setAccessibleName(translate(key));
        field->setToolTip(translate(key));
    };
    apply();
    followLanguage(field, apply);
}

void keepAccessibleName(QWidget* widget, QString key, bool withToolTip) {
    auto apply = [widget, key, withToolTip] {
        widget->setAccessibleName(translate(key));
        if (withToolTip) widget->setToolTip(widget->accessibleName());
    };
    apply();
    followLanguage(widget, apply);
}

}  // namespace kordavel
