#pragma once

#include <QComboBox>
#include <QVariant>

namespace kordavel {

// A drop-down list with a search field: typing narrows the offered items to those whose text
// contains what was typed, in any letter case; choosing one (from the list or the narrowed
// offers) reports its data. Text typed that names no item is dropped when the field loses the
// focus, and the current item shows again.
class SearchableComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit SearchableComboBox(QWidget* parent = nullptr);

    // Replaces the items (text and data), keeping none chosen.
    void setItems(const QList<QPair<QString, QVariant>>& items);
    // Shows the item whose data equals `data`, or none (without reporting a choice).
    void select(const QVariant& data);
    // The data of the item shown, or an invalid value.
    QVariant chosenData() const;
    void setPlaceholder(const QString& text);

  signals:
    // The user chose an item; an invalid value when the choice was cleared.
    void chosen(const QVariant& data);

  protected:
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void showCurrent();
};

}  // namespace kordavel
