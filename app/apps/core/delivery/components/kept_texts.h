#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace kordavel {

// The text of a key, set now and again at every change of language.
void keepText(QLabel* label, QString key);
void keepText(QAbstractButton* button, QString key);
// The placeholder (and accessible name) of a field, the same way.
void keepPlaceholder(QLineEdit* field, QString key, QString suffix = {});

}  // namespace kordavel
