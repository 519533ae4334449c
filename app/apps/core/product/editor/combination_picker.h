#pragma once

#include <QFrame>
#include <QString>

namespace kordavel {

class ProductProvider;

// The product editor's combination picker: one line per option with a button per value (a
// swatch, a picture or a chip), then the quantity and prices of the combination chosen and the
// button that adds it to the variants. Drawn afresh only when the options or the choice changed.
class CombinationPicker : public QFrame {
    Q_OBJECT
  public:
    explicit CombinationPicker(ProductProvider& provider, QWidget* parent = nullptr);

    void render();
    // The next render draws the picker whatever it shows (a change of language).
    void forget() { _key.clear(); }
    // Adds the chosen combination with the amounts typed; an amount that does not read, or no
    // selling price, stops it with its message.
    void addCombination();

  private:
    ProductProvider& _provider;
    QString _key;
};

}  // namespace kordavel
