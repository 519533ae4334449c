/*
 * Backs an editable combo box with a completer that filters the box's own model. Two paths lead to
 * `chosen`: the box's `activated` signal and the completer's, which finds the row, makes it
 * current and emits its data. `setItems` and `select` change the current item under a signal
 * blocker, so filling or presetting the field reports no choice. Typed text is only a search: on
 * focus loss the line edit returns to the current item.
 */
#include "core/components/fields/searchable_combo_box.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>

namespace kordavel {

SearchableComboBox::SearchableComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    auto* finder = new QCompleter(model(), this);
    finder->setCaseSensitivity(Qt::CaseInsensitive);
    finder->setFilterMode(Qt::MatchContains);
    finder->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(finder);
    setCurrentIndex(-1);
    connect(this, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { emit chosen(itemData(index)); });
    connect(finder, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) {
                // The index belongs to the completer's filtered model, so its row is no row of
                // this box; the text is looked up again.
                const int row = findText(index.data().toString(), Qt::MatchFixedString);
                if (row < 0) return;
                setCurrentIndex(row);
                emit chosen(itemData(row));
            });
}

void SearchableComboBox::setItems(const QList<QPair<QString, QVariant>>& items) {
    const QSignalBlocker quiet(this);
    clear();
    for (const auto& [text, data] : items) addItem(text, data);
    // Qt may make the first item added to an empty box current.
    setCurrentIndex(-1);
    lineEdit()->clear();
}

void SearchableComboBox::select(const QVariant& data) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(data.isValid() ? findData(data) : -1);
    showCurrent();
}

QVariant SearchableComboBox::chosenData() const {
    return currentIndex() < 0 ? QVariant() : itemData(currentIndex());
}

void SearchableComboBox::setPlaceholder(const QString& text) {
    lineEdit()->setPlaceholderText(text);
}

void SearchableComboBox::showCurrent() {
    lineEdit()->setText(currentIndex() < 0 ? QString() : itemText(currentIndex()));
}

void SearchableComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (currentIndex() < 0 || lineEdit()->text() != itemText(currentIndex())) showCurrent();
}

}  // namespace kordavel
