#pragma once

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace kordavel::test {

// The inputs on screen below `root` that no visible text names: no shown label points to them
// (a label's buddy, which a form layout's row label is too). A placeholder is no name: it goes
// once the field is filled, and a drop-down shows its choice ("All") instead.
inline QStringList unlabelledInputs(QWidget* root) {
    QSet<const QWidget*> named;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisible() && label->buddy() && !label->text().trimmed().isEmpty())
            named.insert(label->buddy());
    QStringList faults;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
                           qobject_cast<QPlainTextEdit*>(w);
        if (!input) continue;
        // The line inside a drop-down or a number box is named with its owner.
        QWidget* owner = w->parentWidget();
        if (qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner)) continue;
        if (named.contains(w)) continue;
        faults << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                QLatin1String(w->metaObject()->className()));
    }
    return faults;
}

}  // namespace kordavel::test
