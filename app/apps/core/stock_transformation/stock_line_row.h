#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/decimal/decimal.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class SearchableComboBox;

// One line being entered: a product and a quantity, in a unit, at a unit cost (produced lines
// only). A row on screen is bound to one draft object, so drafts are told apart by identity.
struct StockLineDraft {
    std::optional<qint64> productId{};
    std::optional<Decimal> quantity{};
    std::optional<UnitOfMesure> unit{};
    std::optional<Decimal> unitCost{};

    bool isComplete() const { return productId.has_value() && quantity.has_value(); }
};
using StockLineDraftPtr = std::shared_ptr<StockLineDraft>;

// "Product #7" for a catalogue without a name.
QString stockCatalogueName(const ProductCatalogModel& catalogue);
// The first catalogue holding the variant, none when none does.
std::optional<ProductCatalogModel> stockCatalogueOf(const QList<ProductCatalogModel>& catalogues,
                                                    std::optional<qint64> productId);
// A catalogue whose variant the user picks: it uses options and has some.
bool stockCatalogueHasOptions(const ProductCatalogModel& catalogue);
// "Red / XL (on hand: 3)", else the description, else "Variant #7".
QString stockVariantChoice(const ProductModel& variant);
// The typed decimal, none for what does not read ("1,5" does not).
std::optional<Decimal> stockTypedDecimal(const QString& text);

// The editor of one line: catalogue, variant when the catalogue has options, quantity, unit and,
// when asked, unit cost, then a remove button. Every change goes straight into the draft and is
// announced; the row keeps no line data of its own beyond its fields. On one line from 600
// pixels of width, else on three.
class StockLineRow : public QWidget {
    Q_OBJECT
  public:
    StockLineRow(QList<ProductCatalogModel> catalogues, StockLineDraftPtr draft, bool showUnitCost,
                 std::function<void()> onRemove, QWidget* parent = nullptr);

    const StockLineDraftPtr& draft() const { return _draft; }

  signals:
    // The draft changed (product, quantity, unit or unit cost).
    void edited();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void chooseCatalogue(const QVariant& id);
    void fillVariants();
    void fillUnits();
    void arrange(bool wide);
    void retranslate();

    QList<ProductCatalogModel> _catalogues;
    StockLineDraftPtr _draft;
    bool _showUnitCost;
    std::optional<ProductCatalogModel> _catalogue;
    SearchableComboBox* _catalogueBox;
    SearchableComboBox* _variantBox;
    QLineEdit* _quantity;
    QComboBox* _unitBox;
    QLineEdit* _cost = nullptr;
    // The names kept above the fields, in the order of the fields.
    QLabel* _catalogueName = nullptr;
    QLabel* _variantName = nullptr;
    QLabel* _quantityName = nullptr;
    QLabel* _unitName = nullptr;
    QLabel* _costName = nullptr;
    QPushButton* _remove;
    QWidget* _divider;
    QBoxLayout* _layout = nullptr;
    std::optional<bool> _wide;
};

// A section of line rows over a list of drafts that always holds at least one: "Add line" adds
// an empty draft, removing the last one leaves an empty one. Rows are rebuilt only when the
// drafts are added, removed or replaced, so each row keeps what was typed in it.
class StockLineSection : public QWidget {
    Q_OBJECT
  public:
    StockLineSection(QString objectPrefix, bool showUnitCost, QWidget* parent = nullptr);

    void setCatalogues(QList<ProductCatalogModel> catalogues);
    // Replaces the drafts (an empty list leaves one empty draft) and rebuilds the rows.
    void setDrafts(QList<StockLineDraftPtr> drafts);
    const QList<StockLineDraftPtr>& drafts() const { return _drafts; }
    // The drafts that have a product and a quantity, in row order.
    QList<StockLineDraftPtr> completeDrafts() const;
    void addDraft();
    QList<StockLineRow*> rows() const { return _rows; }

  signals:
    void draftsChanged();

  private:
    void rebuild();
    void remove(const StockLineDraftPtr& draft);

    QString _prefix;
    bool _showUnitCost;
    QList<ProductCatalogModel> _catalogues;
    QList<StockLineDraftPtr> _drafts;
    QList<StockLineRow*> _rows;
    QVBoxLayout* _column;
};

}  // namespace kordavel
