#pragma once

#include "core/components/responsive/device_size.h"
#include "core/components/screen/record_holder.h"
#include "core/models/business/product_catalog_model.h"

#include <QHash>
#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class PermissionService;
class ProductService;
class StockAdjustmentService;

// What the stock status screen filters and counts, over the stocked catalogues of the last load
// that ended well.
struct StockStatusState {
    QList<ProductCatalogModel> catalogues{};
    std::optional<StockStatus> filter{};
    QString search{};
};

// The catalogues that hold stock (not services).
QList<ProductCatalogModel> stockedCatalogues(const QList<ProductCatalogModel>& catalogues);
// The variants of a catalogue that pass the filter and the search.
QList<ProductModel> shownVariants(const StockStatusState& state,
                                  const ProductCatalogModel& catalogue);
// The stocked catalogues with a variant shown.
QList<ProductCatalogModel> filteredCatalogues(const StockStatusState& state);
// The stocked catalogues the list shows under that status (every one with a variant for none):
// a chip counts the cards it shows; the search does not count.
int stockStatusCount(const StockStatusState& state, std::optional<StockStatus> status);
// The worst status among the variants.
StockStatus worstStatus(const QList<ProductModel>& variants);

// The stock status holder: the catalogues of the last load, the status filter and the search
// (both kept across reloads).
class StockStatusHolder : public RecordHolder<QList<ProductCatalogModel>> {
    Q_OBJECT
  public:
    StockStatusHolder(ProductService& products, QObject* parent = nullptr);

    StockStatusState state() const;
    void setFilter(std::optional<StockStatus> filter);
    void setSearch(const QString& search);

  private:
    std::optional<StockStatus> _filter;
    QString _search;
};

struct StockStatusNavigation {
    std::function<void()> toDashboard{};
    std::function<void()> toAdjustments{};
};

// Every stocked variant by status, with the chips' counts, a search, and the adjustment dialog on
// a variant for members who manage stock.
class StockStatusView : public QWidget {
    Q_OBJECT
  public:
    StockStatusView(StockStatusHolder& holder, ProductService& products,
                    StockAdjustmentService& adjustments, PermissionService& permissions,
                    DeviceSize size, StockStatusNavigation navigation, QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    void retranslate();
    QWidget* catalogueCard(const ProductCatalogModel& catalogue, QWidget* parent);
    QWidget* variantRow(const ProductCatalogModel& catalogue, const ProductModel& variant,
                        QWidget* parent);
    QPushButton* adjustButton(const ProductCatalogModel& catalogue, const ProductModel& variant,
                              QWidget* parent);
    void adjust(const ProductCatalogModel& catalogue, const ProductModel& variant);

    StockStatusHolder& _holder;
    StockAdjustmentService& _adjustments;
    PermissionService& _permissions;
    StockStatusNavigation _navigation;
    QLabel* _title;
    QPushButton* _back;
    QPushButton* _history;
    QPushButton* _refresh;
    QWidget* _filters;
    QList<QPushButton*> _chips;
    QLineEdit* _search;
    QVBoxLayout* _cards;
    QList<QWidget*> _shown;
    // Whether a card is open, by catalogue, filter and whether a search is on.
    QHash<QString, bool> _expanded;
};

}  // namespace kordavel
