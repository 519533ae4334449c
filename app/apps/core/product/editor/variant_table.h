#pragma once

#include "core/models/business/product_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

namespace kordavel {

class ProductProvider;
struct ScreenServices;

// The product editor's variants: the stock matrix, then one row per variant (its picture, its
// options, quantity and prices typed in place, its QR label and its removal), made as they scroll
// into view. Drawn afresh only when the variants themselves changed: a price typed in a row keeps
// the rows as they are.
class VariantTable : public QWidget {
    Q_OBJECT
  public:
    VariantTable(ProductProvider& provider, ScreenServices& services, QWidget* parent = nullptr);

    void render();
    // The next render draws the rows whatever they show.
    void forget() { _key.clear(); }
    // A phone's width: each row on two lines, the amounts below.
    void setNarrow(bool narrow);
    // The first amount typed in a row that does not read; none when all do.
    QWidget* firstInvalidField() const;

  private:
    void run(QCoro::Task<void> task);
    void pickImage(int index);
    QCoro::Task<void> removeVariant(int index);
    QCoro::Task<void> printVariantLabel(ProductModel variant);

    ProductProvider& _provider;
    ScreenServices& _services;
    QString _key;
    bool _narrow = false;
    QList<QWidget*> _invalidFields;
};

}  // namespace kordavel
