#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/business/product_catalog_model.h"

#include <QObject>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kordavel {

class ProductService;

// The home page's search state: only whether a search runs.
struct HomeSearchState {
    bool loading = false;
    bool operator==(const HomeSearchState&) const = default;
};

// The holder of the home page's product search, one for the application's life.
class HomeSearchProvider : public QObject {
    Q_OBJECT

  public:
    explicit HomeSearchProvider(ProductService& products, QObject* parent = nullptr);

    const HomeSearchState& state() const { return _state; }
    // At most ten catalogues whose name holds the text; the loading flag is cleared whatever
    // happens.
    QCoro::Task<QList<ProductCatalogModel>> fetcProducts(QString text);

  signals:
    void changed();

  private:
    void publish(HomeSearchState next);

    ProductService& _products;
    HomeSearchState _state;
    int _running = 0;
};

// The text of a catalogue field as the home page shows it ("name", "description",
// "productType"); empty when absent.
QString catalogueField(const ProductCatalogModel& catalogue, const QString& field);

// A welcome page with a product search that shows the chosen catalogue's name, description and
// type. Back (Escape, the back key) goes to the dashboard instead of closing it.
class HomePage : public QWidget {
    Q_OBJECT

  public:
    HomePage(HomeSearchProvider& search, std::function<void()> toDashboard,
             QWidget* parent = nullptr);

    const std::optional<ProductCatalogModel>& selectedProduct() const { return _selected; }

  protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QWidget* view(DeviceSize size);
    void select(const ProductCatalogModel& catalogue);
    void retranslate();

    HomeSearchProvider& _search;
    std::function<void()> _toDashboard;
    std::optional<ProductCatalogModel> _selected;
    QList<QLabel*> _titles;
    QList<QLabel*> _subtitles;
    QList<QVBoxLayout*> _details;
};

}  // namespace kordavel
