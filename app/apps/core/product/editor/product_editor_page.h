#pragma once

#include "apps/core/product/editor/editor_fields.h"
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

class CombinationPicker;
class ProductGallery;
class StatusBar;
class VariantTable;

class ProductOptionsPanel;
class TamsiraAttributesSection;
class TamsiraCategoryPicker;
class ProductProvider;
struct ScreenServices;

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
    // Asks for the catalogue's main picture.
    void pickImage();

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
    void rebuildWeight();
    bool validateForm();
    void placeByWidth();
    void run(QCoro::Task<void> task);

    ProductProvider& _provider;
    ProductNavigation _navigation;
    ScreenServices& _services;
    std::optional<qint64> _catalogId;
    std::optional<ProductCatalogModel> _loaded;
    bool _loading = false;
    QString _loadError;
    QList<TamsiraCategory> _tree;
    QHash<QString, QString> _keys;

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
    ProductGallery* _gallery = nullptr;
    CombinationPicker* _combination = nullptr;
    VariantTable* _variants = nullptr;
    QPushButton* _save = nullptr;
    // The names kept above the fields, each with the key of its text and whether it is required.
    struct FieldName {
        QLabel* label;
        QString key;
        bool required;
    };
    QList<FieldName> _fieldNames;
    QLabel* named(QWidget* field, const QString& key, bool required = false);
};

}  // namespace kordavel
