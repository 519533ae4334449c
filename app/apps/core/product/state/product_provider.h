#pragma once

#include "apps/core/product/state/product_state.h"
#include "core/components/list/list_definitions.h"
#include "core/models/business/text_cell.h"
#include "core/models/pagination.h"
#include "core/models/tamsira/tamsira_category.h"
#include "core/services/bus_service/bus_service.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace kordavel {

class DataChangeListener;
struct ScreenServices;

// The one state holder of the product screens (the list, the editor, the sales editor's product
// look-ups): one ProductState replaced whole, announced by `changed` on every replacement, and
// the text of the editor's inputs. Lives in the application's root scope. Asynchronous
// operations read the state again after each wait and change only their own fields.
class ProductProvider : public QObject {
    Q_OBJECT
  public:
    // Subscribes to data changes and to new catalogues; does not load (loadData does).
    // `quiet`: how long a burst of data changes settles before the list reloads.
    explicit ProductProvider(ScreenServices& services, QObject* parent = nullptr,
                             std::chrono::milliseconds quiet = std::chrono::milliseconds(400));
    ~ProductProvider() override;

    const ProductState& state() const { return _state; }
    ScreenServices& services() const { return _services; }
    DataChangeListener* listener() const { return _listener; }

    // The editor's inputs.
    TextCell nameController, descriptionController, tagsController, buyPriceController,
        sellingPriceController, quantityController;

    // The first list page, the categories and the taxes, none awaited; failures are logged.
    void loadData();
    // Back to an empty editor; the list part stays.
    void resetState();

    // One-field setters.
    void setName(const QString& value);
    void setDescription(const QString& value);
    void setType(ProductType value);
    void setUnit(UnitOfMesure value);
    void setWeight(std::optional<Decimal> value);
    void setPerishable(bool value);
    void setCategorySelected(std::optional<ProductCategoryModel> value);
    void setNameCategory(const QString& value);
    void setImageProductCatalog(std::optional<QByteArray> value);
    void setBuyPrice(std::optional<Decimal> value);
    void setSellingPrice(std::optional<Decimal> value);
    void setQuantity(std::optional<Decimal> value);
    void setWithoutOptions(bool value);
    void setSelectedOptionType(const QString& value);
    void setCanModifyOption(bool value);
    void setProductCatalogSelectedList(QList<ProductCatalogModel> value);
    void setPublishedOnTamsira(bool value);
    // Ignored while the marketplace has locked the category.
    void setTamsiraCategoryId(std::optional<qint64> value);

    // List query and look-ups.
    QCoro::Task<void> fetchProducts(QList<FilteringField> filtredFields = {}, int pageIndex = 0,
                                    int pageSize = 10,
                                    std::optional<SortingField> sortingField = std::nullopt);
    // The last list load again; nothing before the first.
    void reload();
    bool hasReloadAction() const { return bool(_reloadAction); }
    QCoro::Task<QList<ProductCatalogModel>> autoCompletefetcProducts(QString text);
    QCoro::Task<QList<ProductModel>> listProductsByCatalog(qint64 catalogId);
    QCoro::Task<std::optional<ProductCatalogModel>> getProductCatalogById(qint64 id);
    QCoro::Task<std::optional<ProductModel>> getProductById(qint64 id);
    QCoro::Task<QList<TaxModel>> getTaxsByIds(QList<qint64> ids);
    QCoro::Task<bool> canDeleteSelectedProductCatalogs();
    // Deletes the selected catalogues that nothing uses; how many it deleted.
    QCoro::Task<int> deleteSelectedProductCatalogs();

    // Taxes, categories and tags.
    QCoro::Task<void> getproductTaxList();
    bool isIfuCompany() const { return _isIfuCompany; }
    void addTaxTotaxsSelected(const TaxModel& tax);
    void removeTaxSelected(const TaxModel& tax);
    QCoro::Task<void> getProductCategoryList();
    void initialProductCategorySelected();
    QCoro::Task<QList<ProductCategoryModel>> fetchCategories(QString text);
    QCoro::Task<std::optional<ProductCategoryModel>> addQuickCategory(QString name);
    QCoro::Task<std::optional<ProductCategoryModel>> addCategory(ProductCategoryModel category);
    void addTag(const QString& text);
    void removeTag(const QString& text);

    // Gallery.
    bool isMainImage(const FileModel& file) const;
    void addImagesToGallery(const QList<FileModel>& files);
    void removeImageFromGallery(int index);
    void updateTitleImageGallery(int index, const QString& title);

    // Options and variants.
    void addOption(const QString& name, const QString& type);
    void removeOption(int index);
    bool existOptionInProductsToAdd(const QString& optionName) const;
    void addValueToOption(int index, const OptionValue& value);
    void removeValuefromOption(int index, const OptionValue& value);
    bool existValueOptionInProductsToAdd(const QString& value, const QString& optionName) const;
    void selectValueOption(const QString& name, const QString& type, const OptionValue& value);
    // True when an equal combination exists (nothing added).
    bool storeProductCombination(const ProductModel& variant);
    void removeProductToAdd(int index);
    void updateProductSellPrice(int index, const Decimal& value);
    void updateProductBuyPrice(int index, const Decimal& value);
    void updateProductQuantity(int index, const Decimal& value);
    void updateProductImage(int index, std::optional<QByteArray> bytes);
    const QList<qint64>& removedProductIds() const { return _removedProductIds; }

    // Saving.
    QCoro::Task<qint64> addProductBasic();
    QCoro::Task<qint64> addProductWithOption();
    // Refused unless this very catalogue was loaded into the editor by editMode.
    QCoro::Task<void> updateCatalogWithProducts(ProductCatalogModel catalog);
    QCoro::Task<void> deleteProductCatalog(qint64 id);
    QCoro::Task<bool> canDeleteProduct(qint64 id);
    QList<qint64> taxIdsToSave() const;

    // Loading a stored catalogue into the editor; a failure leaves the editor as it was.
    QCoro::Task<void> editMode(ProductCatalogModel catalog);
    // The catalogue editMode loaded last (none after a reset).
    std::optional<qint64> loadedCatalogId() const { return _loadedCatalogId; }

    // Marketplace.
    void setTamsiraAttribute(qint64 attributeId, const QJsonValue& value);
    void setVariantTamsiraAttribute(int index, qint64 attributeId, const QJsonValue& value);
    void clearVariantTamsiraAttribute(qint64 attributeId);
    QList<TamsiraAttribute> missingTamsiraAttributes(
        const QList<TamsiraAttribute>& attributes) const;
    QCoro::Task<void> setPublishedOnTamsira(qint64 catalogId, bool published);

  signals:
    void changed();

  private:
    void replace(ProductState state);
    template <typename F>
    void update(F change) {
        ProductState next = _state;
        change(next);
        replace(std::move(next));
    }
    void startReloadOfShownPage();
    QCoro::Task<QList<ProductOptionPtr>> toProductOptions();
    QCoro::Task<QStringList> uploadGalleryImages();
    QCoro::Task<QString> storeImage(QByteArray bytes, QString mime, QString title);

    ScreenServices& _services;
    ProductState _state;
    bool _isIfuCompany = false;
    QList<qint64> _removedProductIds;
    std::optional<QByteArray> _initialImage;
    std::optional<QString> _initialImageId;
    std::optional<qint64> _loadedCatalogId;
    std::function<void()> _reloadAction;
    DataChangeListener* _listener = nullptr;
    BusSubscription _added;
};

}  // namespace kordavel
