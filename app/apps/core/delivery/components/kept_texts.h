#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace kordavel {

// The text of a key, set now and again at every change of language.
void keepText(QLabel* label, QString key);
void keepText(QAbstractButton* button, QString key);
// The placeholder (and accessible name) of a field, the same way.
void keepPlaceholder(QLineEdit* field, QString key, QString suffix = {});
// The name that assistive tools read (and the tooltip, when asked), the same way.
void keepAccessibleName(QWidget* widget, QString key, bool withToolTip = false);

}  // namespace kordavel
