#pragma once

#include "apps/core/product/product_navigation.h"

#include "core/models/business/product_catalog_model.h"
#include "core/models/tamsira/tamsira_category.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class StatusBar;

class ProductOptionsPanel;
class TamsiraAttributesSection;
class TamsiraCategoryPicker;
class ProductProvider;
struct ScreenServices;

// A typed price or quantity: trimmed, blanks and thousands spaces removed, "," read as ".".
// None when it does not read; `empty` tells an empty text apart.
struct TypedAmount {
    bool empty = true;
    std::optional<Decimal> value{};
    bool valid() const { return !empty && value && *value >= Decimal(0); }
    static TypedAmount read(const QString& text);
};

// The product editor (routes "addproductWithoutOption" and "product_edit"): the basic details,
// gallery, pricing, options, combinations and variants of one catalogue, saved through the
// product state holder. The picture block sits beside the form on wide windows and above it on
// phones. A stored catalogue is loaded after the page is shown; until it has loaded (or when its
// load failed) the form takes no input and cannot be saved.
class ProductEditorPage : public QWidget {
    Q_OBJECT
  public:
    ProductEditorPage(ProductProvider& provider, ProductNavigation navigation,
                      ScreenServices& services, std::optional<qint64> catalogId,
                      QWidget* parent = nullptr);
    ~ProductEditorPage() override;

    bool editMode() const { return _catalogId.has_value(); }
    bool loaded() const { return _loaded.has_value(); }
    const QString& loadError() const { return _loadError; }
    QPushButton* saveButton() const { return _save; }

    QCoro::Task<void> load();
    QCoro::Task<void> saveProduct();
    // The marketplace problem that stops a save, none when there is none.
    std::optional<QString> tamsiraProblem() const;
    QCoro::Task<void> pickImage();
    QCoro::Task<void> pickImages();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void build();
    void render();
    void retranslate();
    void renderPicture();
    void renderTaxes();
    void renderTags();
    void renderCategories();
    void renderGallery();
    void renderCombination();
    void renderVariants();
    void rebuildWeight();
    bool validateForm();
    void addCombination();
    QCoro::Task<void> removeVariant(int index);
    QCoro::Task<void> printVariantLabel(ProductModel variant);
    QCoro::Task<void> pickImageProduct(int index);
    void placeByWidth();
    void run(QCoro::Task<void> task);

    ProductProvider& _provider;
    ProductNavigation _navigation;
    ScreenServices& _services;
    std::optional<qint64> _catalogId;
    std::optional<ProductCatalogModel> _loaded;
    bool _loading = false;
    bool _narrow = false;  // phone width: each variant row on two lines
    QString _loadError;
    QList<TamsiraCategory> _tree;
    QHash<QString, QString> _keys;
    QList<QWidget*> _invalidVariantFields;

    QBoxLayout* _placement = nullptr;
    QWidget* _body = nullptr;
    QWidget* _row = nullptr;
    QWidget* _pictureBlock = nullptr;
    QWidget* _form = nullptr;
    StatusBar* _loadStatus = nullptr;
    QLabel* _picture = nullptr;
    QLabel* _pictureHint = nullptr;
    QPushButton* _addPicture = nullptr;
    QPushButton* _removePicture = nullptr;
    QLabel* _title = nullptr;
    QLineEdit* _name = nullptr;
    QLabel* _nameError = nullptr;
    QLabel* _descriptionError = nullptr;
    QLineEdit* _description = nullptr;
    QComboBox* _type = nullptr;
    QComboBox* _unit = nullptr;
    QVBoxLayout* _weightBox = nullptr;
    QWidget* _weight = nullptr;
    QCheckBox* _perishable = nullptr;
    QLabel* _perishableHint = nullptr;
    QCheckBox* _tamsira = nullptr;
    QLabel* _tamsiraHint = nullptr;
    TamsiraCategoryPicker* _tamsiraCategory = nullptr;
    TamsiraAttributesSection* _tamsiraAttributes = nullptr;
    QWidget* _taxesRow = nullptr;
    QComboBox* _taxPicker = nullptr;
    QWidget* _taxChips = nullptr;
    QLineEdit* _tagInput = nullptr;
    QWidget* _tagChips = nullptr;
    QComboBox* _category = nullptr;
    QLineEdit* _newCategory = nullptr;
    QPushButton* _addCategory = nullptr;
    QPushButton* _chooseImages = nullptr;
    QWidget* _galleryTiles = nullptr;
    QWidget* _pricing = nullptr;
    QLabel* _pricingTitle = nullptr;
    QLineEdit* _buyPrice = nullptr;
    QLabel* _buyError = nullptr;
    QLineEdit* _sellPrice = nullptr;
    QLabel* _sellError = nullptr;
    QWidget* _quantityRow = nullptr;
    QLineEdit* _quantity = nullptr;
    QLabel* _quantityError = nullptr;
    QWidget* _badgeBox = nullptr;
    QGroupBox* _options = nullptr;
    ProductOptionsPanel* _optionsPanel = nullptr;
    QWidget* _combination = nullptr;
    QWidget* _variants = nullptr;
    QPushButton* _save = nullptr;
};

}  // namespace kordavel
