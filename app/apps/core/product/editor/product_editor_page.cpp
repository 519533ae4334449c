#include "apps/core/product/editor/product_editor_page.h"

#include "apps/core/product/editor/lazy_rows.h"
#include "apps/core/product/editor/product_options_panel.h"
#include "apps/core/product/editor/product_weight_field.h"
#include "apps/core/product/editor/tamsira_attributes_section.h"
#include "apps/core/product/editor/tamsira_category_picker.h"
#include "apps/core/product/state/product_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/loading_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/bounded_number.h"
#include "core/components/fields/entered_text.h"
#include "core/components/responsive/device_size.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/screen/status_bar.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/stock/stock_widgets.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/helpers/theme/color_palette.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/file/file_signature.h"
#include "core/services/pdf/qr_label_pdf_builder.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/tamsira/tamsira_category_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kordavel {

namespace {

const QString kContext = QStringLiteral("Product editor");
const QString kManage = QStringLiteral("manage_products");

QLabel* errorLine(QWidget* parent, const QString& name) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    setTone(label, Tone::danger);
    label->setWordWrap(true);
    label->hide();
    return label;
}

QLabel* sectionTitle(QWidget* parent, const QString& name) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    AppFonts::apply(label, 18, QFont::Bold);
    return label;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

void resetLayoutOf(QWidget* box, QLayout* fresh = nullptr) {
    if (QLayout* old = box->layout()) {
        clearLayout(old);
        delete old;
    }
    if (fresh) box->setLayout(fresh);
}

QPixmap picture(const QByteArray& bytes, int size) {
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes)) return {};
    return pixmap.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

void markField(QLineEdit* field, QLabel* error, const QString& message) {
    field->setProperty("invalid", !message.isEmpty());
    field->setStyleSheet(
        message.isEmpty()
            ? QString()
            : QStringLiteral("border: 1px solid %1;").arg(AppColors::dangerText().name()));
    if (error) {
        error->setText(message);
        error->setVisible(!message.isEmpty());
    }
}

// The title a picked gallery file gets: its name without folder, cut at the first dot.
QString titleOfPath(const QString& path) {
    QString name = path.section(u'\\', -1);
    name = QFileInfo(name).fileName();
    return name.section(u'.', 0, 0);
}

// Coroutines of their own, so that what they use lives in their frames (a lambda's captures
// would go with the lambda before the work resumes).
QCoro::Task<void> addQuickCategory(ProductProvider& provider, QString name) {
    co_await provider.addQuickCategory(std::move(name));
}

QCoro::Task<void> addNew(ProductProvider& provider, bool withOptions) {
    if (withOptions)
        co_await provider.addProductWithOption();
    else
        co_await provider.addProductBasic();
}

QString variantKey(const ProductModel& v) {
    QString key = QString::number(v.id().value_or(-1)) + u'|';
    for (const ProductOptionValue& pair : v.optionsValues().value_or(QList<ProductOptionValue>{}))
        key += pair.name() + u'=' + pair.value() + u',';
    key += u'|' + QString::number(v.image() ? v.image()->size() : -1);
    key += u'|' + v.imageId().value_or(QString());
    return key;
}

}  // namespace

TypedAmount TypedAmount::read(const QString& text) {
    QString plain = text.trimmed();
    plain.remove(u' ');
    plain.remove(QChar(0x00A0));
    plain.remove(QChar(0x202F));
    plain.replace(u',', u'.');
    TypedAmount amount;
    amount.empty = plain.isEmpty();
    if (!amount.empty) amount.value = Decimal::tryParse(plain);
    return amount;
}

ProductEditorPage::ProductEditorPage(ProductProvider& provider, ProductNavigation navigation,
                                     ScreenServices& services, std::optional<qint64> catalogId,
                                     QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _navigation(std::move(navigation)),
      _services(services),
      _catalogId(catalogId),
      _loading(catalogId.has_value()) {
    setObjectName(QStringLiteral("product_editor_page"));
    build();
    connect(&provider, &ProductProvider::changed, this, &ProductEditorPage::render);
    followLanguage(this, [this] {
        _keys.clear();
        retranslate();
        render();
    });
    retranslate();
    render();
    // The marketplace tree for the category choice and the publication check; none offline.
    QPointer<ProductEditorPage> self(this);
    TamsiraCategoryService& categories = services.tamsiraCategories;
    startDetached(
        this, [&categories] { return categories.cached(); }, kContext,
        [self](Outcome<QList<TamsiraCategory>>&& tree) {
            if (!self || !tree.ok()) return;
            self->_tree = tree.value();
            self->_tamsiraAttributes->setTree(self->_tree);
            self->_keys.remove(QStringLiteral("tamsira"));
            self->render();
        });
    if (_catalogId) QTimer::singleShot(0, this, [this] { run(load()); });
}

ProductEditorPage::~ProductEditorPage() {
    // The holder outlives the page: its inputs must not call back into it.
    _provider.nameController.dropListener(this);
    _provider.descriptionController.dropListener(this);
    // The next editor starts empty, after this frame.
    QPointer<ProductProvider> provider(&_provider);
    QTimer::singleShot(0, &_provider, [provider] {
        if (provider) provider->resetState();
    });
}

void ProductEditorPage::run(QCoro::Task<void> task) {
    startDetached(this, std::move(task), kContext);
}

void ProductEditorPage::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("product_editor_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("product_editor_body"));
    _body = body;
    scroll->setWidget(body);
    auto* bodyColumn = new QVBoxLayout(body);

    _loadStatus = new StatusBar(QStringLiteral("product_load"), body);
    _loadStatus->setActions({{.id = QStringLiteral("retry"),
                              .label = trText(QStringLiteral("common.retry")),
                              .onPressed = [this] { run(load()); }}});
    bodyColumn->addWidget(_loadStatus);

    _row = new QWidget(body);
    _row->setObjectName(QStringLiteral("product_editor_row"));
    _placement = new QBoxLayout(QBoxLayout::LeftToRight, _row);
    _placement->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(_row);
    bodyColumn->addStretch(1);

    // The picture block.
    auto* pictureBlock = new QWidget(body);
    pictureBlock->setObjectName(QStringLiteral("product_picture_block"));
    _pictureBlock = pictureBlock;
    auto* pictureColumn = new QVBoxLayout(pictureBlock);
    _picture = new PlainLabel(pictureBlock);
    _picture->setObjectName(QStringLiteral("product_picture"));
    _picture->setFixedSize(160, 160);
    _picture->setAlignment(Qt::AlignCenter);
    _picture->setWordWrap(true);
    _pictureHint = new PlainLabel(pictureBlock);
    _pictureHint->setWordWrap(true);
    _pictureHint->setAlignment(Qt::AlignCenter);
    _addPicture = new QPushButton(pictureBlock);
    _addPicture->setObjectName(QStringLiteral("product_add_picture"));
    connect(_addPicture, &QPushButton::clicked, this, [this] { run(pickImage()); });
    _removePicture = new QPushButton(QStringLiteral("×"), pictureBlock);
    _removePicture->setObjectName(QStringLiteral("product_remove_picture"));
    connect(_removePicture, &QPushButton::clicked, this,
            [this] { _provider.setImageProductCatalog(std::nullopt); });
    pictureColumn->addWidget(_picture, 0, Qt::AlignHCenter);
    pictureColumn->addWidget(_pictureHint);
    auto* pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(_addPicture);
    pictureButtons->addWidget(_removePicture);
    pictureColumn->addSpacing(20);
    pictureColumn->addLayout(pictureButtons);
    pictureColumn->addStretch(1);
    _placement->addWidget(pictureBlock, 1);

    // The form.
    _form = new QWidget(body);
    _form->setObjectName(QStringLiteral("product_form"));
    auto* form = new QVBoxLayout(_form);
    _title = sectionTitle(_form, QStringLiteral("product_step_basic"));
    form->addWidget(_title);

    _name = new QLineEdit(_provider.nameController.text(), _form);
    _name->setObjectName(QStringLiteral("productName"));
    connect(_name, &QLineEdit::textEdited, this, [this](const QString& t) {
        _provider.nameController.setText(t);
        markField(_name, _nameError, QString());
    });
    _provider.nameController.setListener(
        [this](const QString& t) {
            if (_name->text() != t) _name->setText(t);
        },
        this);
    _nameError = errorLine(_form, QStringLiteral("productName_error"));
    form->addWidget(_name);
    form->addWidget(_nameError);
    _description = new QLineEdit(_provider.descriptionController.text(), _form);
    _description->setObjectName(QStringLiteral("description"));
    connect(_description, &QLineEdit::textEdited, this, [this](const QString& t) {
        _provider.descriptionController.setText(t);
        markField(_description, _descriptionError, QString());
    });
    _provider.descriptionController.setListener(
        [this](const QString& t) {
            if (_description->text() != t) _description->setText(t);
        },
        this);
    form->addWidget(_description);
    _descriptionError = errorLine(_form, QStringLiteral("description_error"));
    form->addWidget(_descriptionError);

    auto* kinds = new QHBoxLayout;
    _type = new QComboBox(_form);
    _type->setObjectName(QStringLiteral("product_type"));
    for (ProductType t : {ProductType::service, ProductType::storable})
        _type->addItem(QString(), int(t));
    connect(_type, &QComboBox::activated, this,
            [this](int i) { _provider.setType(ProductType(_type->itemData(i).toInt())); });
    _unit = new QComboBox(_form);
    _unit->setObjectName(QStringLiteral("product_unit"));
    for (const QString& name : enumNames<UnitOfMesure>()) _unit->addItem(QString(), name);
    connect(_unit, &QComboBox::activated, this, [this](int i) {
        _provider.setUnit(
            enumFromName<UnitOfMesure>(_unit->itemData(i).toString()).value_or(UnitOfMesure::unit));
    });
    kinds->addWidget(_type);
    kinds->addWidget(_unit);
    form->addLayout(kinds);
    _weightBox = new QVBoxLayout;
    form->addLayout(_weightBox);

    _perishable = new QCheckBox(_form);
    _perishable->setObjectName(QStringLiteral("product_perishable"));
    connect(_perishable, &QCheckBox::toggled, this,
            [this](bool on) { _provider.setPerishable(on); });
    _perishableHint = new PlainLabel(_form);
    _perishableHint->setWordWrap(true);
    AppFonts::apply(_perishableHint, 12, QFont::Normal);
    form->addWidget(_perishable);
    form->addWidget(_perishableHint);
    _tamsira = new QCheckBox(_form);
    _tamsira->setObjectName(QStringLiteral("product_tamsira"));
    connect(_tamsira, &QCheckBox::toggled, this,
            [this](bool on) { _provider.setPublishedOnTamsira(on); });
    _tamsiraHint = new PlainLabel(_form);
    _tamsiraHint->setWordWrap(true);
    AppFonts::apply(_tamsiraHint, 12, QFont::Normal);
    form->addWidget(_tamsira);
    form->addWidget(_tamsiraHint);
    _tamsiraCategory = new TamsiraCategoryPicker(
        [this](std::optional<qint64> id) { _provider.setTamsiraCategoryId(id); }, _form);
    form->addWidget(_tamsiraCategory);
    _tamsiraAttributes = new TamsiraAttributesSection(_provider, _form);
    form->addWidget(_tamsiraAttributes);

    _taxesRow = new QWidget(_form);
    auto* taxes = new QHBoxLayout(_taxesRow);
    taxes->setContentsMargins(0, 0, 0, 0);
    _taxPicker = new QComboBox(_taxesRow);
    _taxPicker->setObjectName(QStringLiteral("taxes"));
    connect(_taxPicker, &QComboBox::activated, this, [this](int i) {
        const qint64 id = _taxPicker->itemData(i).toLongLong();
        for (const TaxModel& tax : _provider.state().productTaxList)
            if (tax.id() == id) _provider.addTaxTotaxsSelected(tax);
    });
    _taxChips = new QWidget(_taxesRow);
    taxes->addWidget(_taxPicker);
    taxes->addWidget(_taxChips, 1);
    form->addWidget(_taxesRow);

    auto* tags = new QHBoxLayout;
    _tagInput = new QLineEdit(_form);
    _tagInput->setObjectName(QStringLiteral("Tags"));
    _tagInput->setFixedWidth(120);
    connect(_tagInput, &QLineEdit::returnPressed, this, [this] {
        const QString tag = _tagInput->text().trimmed();
        if (!tag.isEmpty()) {
            _provider.addTag(tag);
            _tagInput->clear();
        }
        QPointer<QLineEdit> input(_tagInput);
        QTimer::singleShot(100, this, [input] {
            if (input) input->setFocus();
        });
    });
    _tagChips = new QWidget(_form);
    tags->addWidget(_tagInput);
    tags->addWidget(_tagChips, 1);
    form->addLayout(tags);

    auto* categories = new QHBoxLayout;
    _category = new QComboBox(_form);
    _category->setObjectName(QStringLiteral("product_category"));
    // A long category name must not make the row wider than a phone.
    _category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _category->setMinimumContentsLength(8);
    connect(_category, &QComboBox::activated, this, [this](int i) {
        const qint64 id = _category->itemData(i).toLongLong();
        for (const ProductCategoryModel& c : _provider.state().productCategoryList)
            if (c.id() == id) _provider.setCategorySelected(c);
    });
    _newCategory = new QLineEdit(_form);
    _newCategory->setObjectName(QStringLiteral("product_new_category"));
    _addCategory = new QPushButton(QStringLiteral("+"), _form);
    _addCategory->setObjectName(QStringLiteral("product_add_category"));
    connect(_addCategory, &QPushButton::clicked, this, [this] {
        const QString name = _newCategory->text().trimmed();
        if (name.isEmpty()) return;
        _newCategory->clear();
        ProductProvider& provider = _provider;
        run(addQuickCategory(provider, name));
    });
    categories->addWidget(_category, 1);
    categories->addWidget(_newCategory);
    categories->addWidget(_addCategory);
    form->addLayout(categories);

    // The gallery.
    auto* gallery = new QFrame(_form);
    gallery->setObjectName(QStringLiteral("product_gallery"));
    gallery->setFrameShape(QFrame::StyledPanel);
    auto* galleryColumn = new QVBoxLayout(gallery);
    _chooseImages = new QPushButton(gallery);
    _chooseImages->setObjectName(QStringLiteral("product_choose_images"));
    connect(_chooseImages, &QPushButton::clicked, this, [this] { run(pickImages()); });
    galleryColumn->addWidget(_chooseImages, 0, Qt::AlignLeading);
    _galleryTiles = new QWidget(gallery);
    galleryColumn->addWidget(_galleryTiles);
    form->addWidget(gallery);

    // Step 2: the basic pricing.
    _pricing = new QWidget(_form);
    _pricing->setObjectName(QStringLiteral("product_pricing"));
    auto* pricing = new QVBoxLayout(_pricing);
    pricing->setContentsMargins(0, 0, 0, 0);
    _pricingTitle = sectionTitle(_pricing, QStringLiteral("product_step_pricing"));
    pricing->addWidget(_pricingTitle);
    auto* prices = new QHBoxLayout;
    auto* buyColumn = new QVBoxLayout;
    _buyPrice = new QLineEdit(_provider.buyPriceController.text(), _pricing);
    _buyPrice->setObjectName(QStringLiteral("Buying Price"));
    _buyError = errorLine(_pricing, QStringLiteral("buying_price_error"));
    buyColumn->addWidget(_buyPrice);
    buyColumn->addWidget(_buyError);
    auto* sellColumn = new QVBoxLayout;
    _sellPrice = new QLineEdit(_provider.sellingPriceController.text(), _pricing);
    _sellPrice->setObjectName(QStringLiteral("Selling Price"));
    _sellError = errorLine(_pricing, QStringLiteral("selling_price_error"));
    sellColumn->addWidget(_sellPrice);
    sellColumn->addWidget(_sellError);
    prices->addLayout(buyColumn);
    prices->addLayout(sellColumn);
    pricing->addLayout(prices);
    _quantityRow = new QWidget(_pricing);
    auto* quantity = new QHBoxLayout(_quantityRow);
    quantity->setContentsMargins(0, 0, 0, 0);
    auto* quantityColumn = new QVBoxLayout;
    _quantity = new QLineEdit(_provider.quantityController.text(), _quantityRow);
    _quantity->setObjectName(QStringLiteral("quantity"));
    _quantityError = errorLine(_quantityRow, QStringLiteral("quantity_error"));
    quantityColumn->addWidget(_quantity);
    quantityColumn->addWidget(_quantityError);
    quantity->addLayout(quantityColumn, 1);
    _badgeBox = new QWidget(_quantityRow);
    _badgeBox->setLayout(new QHBoxLayout);
    quantity->addWidget(_badgeBox);
    pricing->addWidget(_quantityRow);
    form->addWidget(_pricing);
    for (const auto& [field, error, bound] :
         {std::tuple{_buyPrice, _buyError, NumberBound::money},
          std::tuple{_sellPrice, _sellError, NumberBound::money},
          std::tuple{_quantity, _quantityError, NumberBound::quantity}}) {
        QLineEdit* typed = field;
        boundNumberField(field, bound, [typed, shown = error](const QString& message) {
            markField(typed, shown, message);
        });
    }
    auto bindAmount = [this](QLineEdit* field, TextCell& cell, QLabel* error,
                             std::function<void(std::optional<Decimal>)> set) {
        connect(field, &QLineEdit::textEdited, this, [field, &cell, error, set](const QString& t) {
            cell.setText(t);
            const TypedAmount amount = TypedAmount::read(t);
            markField(field, error, QString());
            set(amount.valid() ? amount.value : std::nullopt);
        });
    };
    bindAmount(_buyPrice, _provider.buyPriceController, _buyError,
               [this](std::optional<Decimal> v) { _provider.setBuyPrice(v); });
    bindAmount(_sellPrice, _provider.sellingPriceController, _sellError,
               [this](std::optional<Decimal> v) { _provider.setSellingPrice(v); });
    bindAmount(_quantity, _provider.quantityController, _quantityError,
               [this](std::optional<Decimal> v) { _provider.setQuantity(v); });

    // Options.
    _options = new QGroupBox(_form);
    _options->setObjectName(QStringLiteral("product_options"));
    _options->setCheckable(true);
    auto* optionsColumn = new QVBoxLayout(_options);
    _optionsPanel = new ProductOptionsPanel(_provider, _services.seams.images, _options);
    optionsColumn->addWidget(_optionsPanel);
    connect(_options, &QGroupBox::toggled, this, [this](bool open) {
        if (open)
            _provider.setWithoutOptions(false);
        else if (_provider.state().options.isEmpty())
            _provider.setWithoutOptions(true);
        else
            render();
    });
    form->addWidget(_options);
    _combination = new QFrame(_form);
    _combination->setObjectName(QStringLiteral("product_combination"));
    form->addWidget(_combination);
    _variants = new QWidget(_form);
    _variants->setObjectName(QStringLiteral("product_variants"));
    form->addWidget(_variants);

    _save = new QPushButton(_form);
    _save->setObjectName(QStringLiteral("product_save"));
    _save->setMinimumSize(250, 50);
    connect(_save, &QPushButton::clicked, this, [this] { run(saveProduct()); });
    form->addWidget(_save, 0, Qt::AlignTrailing);
    _placement->addWidget(_form, 3);
}

void ProductEditorPage::retranslate() {
    _title->setText(translate(QStringLiteral("product.step_basic")));
    _name->setPlaceholderText(translate(QStringLiteral("product.name")) + QStringLiteral(" *"));
    _name->setToolTip(translate(QStringLiteral("product.name_hint")));
    _name->setAccessibleName(translate(QStringLiteral("product.name")));
    _description->setPlaceholderText(translate(QStringLiteral("product.description_hint")));
    _description->setAccessibleName(translate(QStringLiteral("common.description")));
    _type->setAccessibleName(translate(QStringLiteral("product.type")));
    _type->setItemText(0, translate(QStringLiteral("enum.product_type.service")));
    _type->setItemText(1, translate(QStringLiteral("enum.product_type.storable")));
    _unit->setAccessibleName(translate(QStringLiteral("product.unit")));
    for (int i = 0; i < _unit->count(); ++i)
        _unit->setItemText(i,
                           translate(QStringLiteral("enum.unit.") + _unit->itemData(i).toString()));
    _perishable->setText(translate(QStringLiteral("product.perishable")));
    _perishableHint->setText(translate(QStringLiteral("product.perishable_hint")));
    _tamsira->setText(translate(QStringLiteral("product.tamsira")));
    _tamsiraHint->setText(translate(QStringLiteral("product.tamsira_hint")));
    _taxPicker->setAccessibleName(translate(QStringLiteral("product.taxes")));
    _tagInput->setPlaceholderText(translate(QStringLiteral("product.add_tag")));
    _tagInput->setAccessibleName(translate(QStringLiteral("product.tags")));
    _category->setAccessibleName(translate(QStringLiteral("product.category")));
    _keys.remove(QStringLiteral("categories"));
    renderCategories();
    _newCategory->setPlaceholderText(translate(QStringLiteral("product.category_hint")));
    _newCategory->setAccessibleName(_newCategory->placeholderText());
    // Wide enough for its hint in every language; the category list gives up the room.
    _newCategory->setMinimumWidth(
        _newCategory->fontMetrics().horizontalAdvance(_newCategory->placeholderText()) + 32);
    _addCategory->setAccessibleName(translate(QStringLiteral("common.add")));
    _chooseImages->setText(translate(QStringLiteral("product.choose_images")));
    _addPicture->setText(translate(QStringLiteral("product.pick_image")));
    _removePicture->setToolTip(translate(QStringLiteral("product.remove_image")));
    _removePicture->setAccessibleName(_removePicture->toolTip());
    _buyPrice->setPlaceholderText(translate(QStringLiteral("product.buy_price")));
    _buyPrice->setToolTip(translate(QStringLiteral("product.buy_price_hint")));
    _buyPrice->setAccessibleName(translate(QStringLiteral("product.buy_price")));
    _sellPrice->setPlaceholderText(translate(QStringLiteral("product.sell_price")) +
                                   QStringLiteral(" *"));
    _sellPrice->setToolTip(translate(QStringLiteral("product.sell_price_hint")));
    _sellPrice->setAccessibleName(translate(QStringLiteral("product.sell_price")));
    _quantity->setPlaceholderText(translate(QStringLiteral("common.quantity")));
    _quantity->setToolTip(translate(QStringLiteral("product.quantity_hint")));
    _quantity->setAccessibleName(translate(QStringLiteral("common.quantity")));
    _options->setTitle(translate(QStringLiteral("product.options")));
    _save->setText(translate(QStringLiteral("product.save")));
}

void ProductEditorPage::render() {
    const ProductState& s = _provider.state();
    const bool service = s.type == ProductType::service;
    const bool ready = !_loading && _loadError.isEmpty();

    // Loading blocks input; a failed load keeps the form closed and Save off.
    _form->setEnabled(ready);
    _loadStatus->setMessage(_loadError);
    _loadStatus->setBusy(_loading);
    _save->setEnabled(ready);

    renderPicture();
    const QSignalBlocker b1(_type), b2(_unit), b3(_perishable), b4(_tamsira), b5(_options);
    _type->setCurrentIndex(service ? 0 : 1);
    _type->setEnabled(!editMode());
    _unit->setCurrentIndex(int(enumNames<UnitOfMesure>().indexOf(enumName(s.unit))));
    _unit->setEnabled(!editMode());
    _unit->setVisible(!service);
    rebuildWeight();
    _perishable->setChecked(s.perishable);
    _tamsira->setChecked(s.publishedOnTamsira);
    _tamsiraCategory->setVisible(s.publishedOnTamsira);
    _tamsiraAttributes->setVisible(
        s.publishedOnTamsira &&
        !TamsiraCategory::effectiveAttributes(_tree, s.tamsiraCategoryId).isEmpty());
    const QString tamsiraKey = QString::number(s.tamsiraCategoryId.value_or(-1)) +
                               (s.tamsiraCategoryLocked ? u'l' : u'o') +
                               QString::number(_tree.size());
    if (_keys.value(QStringLiteral("tamsira")) != tamsiraKey) {
        _keys[QStringLiteral("tamsira")] = tamsiraKey;
        _tamsiraCategory->set(_tree, s.tamsiraCategoryId, s.tamsiraCategoryLocked);
    }
    _taxesRow->setVisible(!_provider.isIfuCompany());
    renderTaxes();
    renderTags();
    renderCategories();
    renderGallery();

    const bool basicPricing = !editMode() && s.withoutOptions;
    _pricing->setVisible(basicPricing);
    _pricingTitle->setText(translate(service ? QStringLiteral("product.step_pricing")
                                             : QStringLiteral("product.step_pricing_qty")));
    _buyPrice->setVisible(!service);
    _quantityRow->setVisible(!service);
    const QString badgeKey = s.quantity ? s.quantity->toString() : QStringLiteral("-");
    if (_keys.value(QStringLiteral("badge")) != badgeKey) {
        _keys[QStringLiteral("badge")] = badgeKey;
        clearLayout(_badgeBox->layout());
        auto* badge = new StockStatusBadge(stockStatusForQuantity(s.quantity.value_or(Decimal(0))),
                                           _badgeBox);
        badge->setObjectName(QStringLiteral("product_stock_badge"));
        _badgeBox->layout()->addWidget(badge);
    }

    _options->setChecked(!s.withoutOptions);
    // A simple product has no options to speak of: the box stays a tick to give it some.
    _optionsPanel->setVisible(!s.withoutOptions);
    _options->setEnabled(s.canModifyOption || !s.withoutOptions);
    _combination->setVisible(!s.withoutOptions);
    renderCombination();
    _variants->setVisible(editMode() || !s.productsToAdd.isEmpty());
    renderVariants();
}

void ProductEditorPage::renderPicture() {
    const std::optional<QByteArray>& image = _provider.state().imageProductCatalog;
    const QString key =
        image ? QString::number(qintptr(image->constData())) + u':' + QString::number(image->size())
              : QStringLiteral("none");
    if (_keys.value(QStringLiteral("picture")) == key) return;
    _keys[QStringLiteral("picture")] = key;
    _removePicture->setVisible(image.has_value());
    if (image) {
        _picture->setPixmap(picture(*image, 150));
        _pictureHint->clear();
    } else {
        _picture->setPixmap({});
        _picture->setText(translate(QStringLiteral("product.add_image")));
        _pictureHint->setText(translate(QStringLiteral("product.add_image_hint")));
    }
}

void ProductEditorPage::rebuildWeight() {
    const ProductState& s = _provider.state();
    // Built afresh from the state's weight when the unit changes or a catalogue arrives.
    const QString key = enumName(s.unit) + u'|' + (s.type == ProductType::service ? u's' : u'g') +
                        u'|' + (_loaded ? QString::number(_loaded->id().value_or(0)) : QString());
    if (_keys.value(QStringLiteral("weight")) == key) return;
    _keys[QStringLiteral("weight")] = key;
    if (_weight) _weight->deleteLater();
    _weight = nullptr;
    if (s.type == ProductType::service) return;
    _weight = new ProductWeightField(
        s.unit, s.weight, [this](std::optional<Decimal> kg) { _provider.setWeight(kg); }, _form);
    _weightBox->addWidget(_weight);
}

void ProductEditorPage::renderTaxes() {
    const ProductState& s = _provider.state();
    QString key;
    for (const TaxModel& t : s.taxsSelected) key += QString::number(t.id()) + u',';
    key += u'|' + QString::number(s.productTaxList.size());
    if (_keys.value(QStringLiteral("taxes")) == key) return;
    _keys[QStringLiteral("taxes")] = key;
    const QSignalBlocker block(_taxPicker);
    _taxPicker->clear();
    _taxPicker->addItem(translate(QStringLiteral("product.add_tax")));
    for (const TaxModel& tax : s.productTaxList)
        if (!s.taxsSelected.contains(tax)) _taxPicker->addItem(label(tax), tax.id());
    _taxPicker->setEnabled(!s.productTaxList.isEmpty());
    auto* flow = new FlowLayout(nullptr, 6, 6);
    resetLayoutOf(_taxChips, flow);
    int i = 0;
    for (const TaxModel& tax : s.taxsSelected) {
        auto* chip = new QPushButton(label(tax) + QStringLiteral("  ×"), _taxChips);
        chip->setObjectName(QStringLiteral("product_tax_chip_%1").arg(i++));
        chip->setProperty("variant", "chip");
        connect(chip, &QPushButton::clicked, this,
                [this, tax] { _provider.removeTaxSelected(tax); });
        flow->addWidget(chip);
    }
}

void ProductEditorPage::renderTags() {
    const QStringList& tags = _provider.state().tags;
    const QString key = tags.join(u'\n');
    if (_keys.value(QStringLiteral("tags")) == key && _keys.contains(QStringLiteral("tags")))
        return;
    _keys[QStringLiteral("tags")] = key;
    auto* flow = new FlowLayout(nullptr, 6, 6);
    resetLayoutOf(_tagChips, flow);
    static const QList<QColor> tints{QColor(Qt::blue),    QColor(Qt::green),   QColor(Qt::red),
                                     QColor(255, 165, 0), QColor(128, 0, 128), QColor(0, 128, 128)};
    for (int i = 0; i < tags.size(); ++i) {
        auto* chip = new QPushButton(tags[i] + QStringLiteral("  ×"), _tagChips);
        chip->setObjectName(QStringLiteral("product_tag_chip_%1").arg(i));
        QColor tint = tints[i % 6];
        tint.setAlpha(60);
        chip->setStyleSheet(
            QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 10px; padding: 2px 8px;")
                .arg(tint.red())
                .arg(tint.green())
                .arg(tint.blue())
                .arg(tint.alpha()));
        const QString tag = tags[i];
        connect(chip, &QPushButton::clicked, this, [this, tag] { _provider.removeTag(tag); });
        flow->addWidget(chip);
    }
}

namespace {

// The seeded root category keeps the French name it was stored with: it is shown, and named in
// the paths below it, in the language of the page.
QString categoryText(const ProductCategoryModel& c) {
    static const QString seeded = QStringLiteral("Tous les produits");
    const QString shown = c.path().isEmpty() ? c.name() : c.path();
    if (shown == seeded && !c.parentId()) return translate(QStringLiteral("product.category_all"));
    if (shown.startsWith(seeded + QStringLiteral(" > ")))
        return translate(QStringLiteral("product.category_all")) + shown.mid(seeded.size());
    return shown;
}

}  // namespace

void ProductEditorPage::renderCategories() {
    const ProductState& s = _provider.state();
    QString key = QString::number(s.categorySelected ? s.categorySelected->id() : -1) + u'|';
    for (const ProductCategoryModel& c : s.productCategoryList)
        key += QString::number(c.id()) + u',';
    if (_keys.value(QStringLiteral("categories")) == key) return;
    _keys[QStringLiteral("categories")] = key;
    const QSignalBlocker block(_category);
    _category->clear();
    for (const ProductCategoryModel& c : s.productCategoryList)
        _category->addItem(categoryText(c), c.id());
    _category->setCurrentIndex(s.categorySelected ? _category->findData(s.categorySelected->id())
                                                  : -1);
}

void ProductEditorPage::renderGallery() {
    const QList<FileModel>& gallery = _provider.state().gallery;
    QString key = QString::number(gallery.size()) + u'|';
    for (const FileModel& f : gallery)
        key += f.title() + u':' + QString::number(qintptr(f.content().constData())) +
               (_provider.isMainImage(f) ? u'*' : u' ');
    if (_keys.value(QStringLiteral("gallery")) == key) return;
    _keys[QStringLiteral("gallery")] = key;
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    resetLayoutOf(_galleryTiles, line);
    if (gallery.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("product.no_image")), _galleryTiles);
        none->setObjectName(QStringLiteral("product_no_image"));
        line->addWidget(none);
        return;
    }
    for (int i = 0; i < gallery.size(); ++i) {
        const FileModel& file = gallery[i];
        auto* tile = new QWidget(_galleryTiles);
        tile->setObjectName(QStringLiteral("product_gallery_tile_%1").arg(i));
        auto* column = new QVBoxLayout(tile);
        auto* buttons = new QHBoxLayout;
        const bool main = _provider.isMainImage(file);
        auto* star = new QPushButton(main ? QStringLiteral("★") : QStringLiteral("☆"), tile);
        star->setObjectName(QStringLiteral("product_gallery_main_%1").arg(i));
        star->setEnabled(!main);
        star->setToolTip(translate(main ? QStringLiteral("product.main_image")
                                        : QStringLiteral("product.set_main_image")));
        star->setAccessibleName(star->toolTip());
        const QByteArray bytes = file.content();
        connect(star, &QPushButton::clicked, this,
                [this, bytes] { _provider.setImageProductCatalog(bytes); });
        auto* remove = new QPushButton(QStringLiteral("×"), tile);
        remove->setObjectName(QStringLiteral("product_gallery_remove_%1").arg(i));
        remove->setToolTip(translate(QStringLiteral("product.remove_image")));
        remove->setAccessibleName(remove->toolTip());
        connect(remove, &QPushButton::clicked, this,
                [this, i] { _provider.removeImageFromGallery(i); });
        buttons->addWidget(star);
        buttons->addStretch(1);
        buttons->addWidget(remove);
        column->addLayout(buttons);
        auto* image = new PlainLabel(tile);
        image->setFixedSize(100, 100);
        image->setPixmap(picture(file.content(), 100));
        if (main)
            image->setStyleSheet(
                QStringLiteral("border: 2px solid %1;").arg(AppColors::warning().name()));
        column->addWidget(image);
        auto* title = new QLineEdit(file.title(), tile);
        title->setObjectName(QStringLiteral("product_gallery_title_%1").arg(i));
        title->setFixedWidth(100);
        title->setAccessibleName(translate(QStringLiteral("popt.image_title")));
        connect(title, &QLineEdit::textEdited, this, [title](const QString& t) {
            markField(title, nullptr, t.trimmed().isEmpty() ? QStringLiteral(" ") : QString());
        });
        connect(title, &QLineEdit::editingFinished, this, [this, i, title] {
            const QList<FileModel>& now = _provider.state().gallery;
            if (i < now.size() && !title->text().trimmed().isEmpty() &&
                title->text() != now[i].title())
                _provider.updateTitleImageGallery(i, title->text());
        });
        column->addWidget(title);
        line->addWidget(tile);
    }
    line->addStretch(1);
}

void ProductEditorPage::renderCombination() {
    const ProductState& s = _provider.state();
    QString key = QString::number(s.withoutOptions) + u'|' + enumName(s.type) + u'|';
    for (const Option& o : s.options) {
        key += o.name + u':';
        for (const OptionValue& v : o.values) key += optionValueName(o.type, v) + u',';
    }
    key += u'|';
    for (const Option& o : s.selectedOptions)
        key += o.name + u'=' +
               (o.values.isEmpty() ? QString() : optionValueName(o.type, o.values.first())) + u',';
    if (_keys.value(QStringLiteral("combination")) == key) return;
    _keys[QStringLiteral("combination")] = key;
    auto* column = new QVBoxLayout;
    resetLayoutOf(_combination, column);
    if (s.withoutOptions) return;
    bool everyChosen = !s.options.isEmpty();
    for (int o = 0; o < s.options.size(); ++o) {
        const Option& option = s.options[o];
        const Option* chosen = nullptr;
        for (const Option& sel : s.selectedOptions)
            if (sel.name == option.name && !sel.values.isEmpty()) chosen = &sel;
        if (!chosen) everyChosen = false;
        auto* line = new QWidget(_combination);
        auto* flow = new FlowLayout(line, 8, 8);
        auto* name = new PlainLabel(option.name + u':', line);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        flow->addWidget(name);
        for (int v = 0; v < option.values.size(); ++v) {
            const OptionValue& value = option.values[v];
            const bool selected = chosen && optionValueName(option.type, chosen->values.first()) ==
                                                optionValueName(option.type, value);
            auto* button = new QPushButton(line);
            button->setObjectName(QStringLiteral("product_choice_%1_%2").arg(o).arg(v));
            button->setCheckable(true);
            button->setChecked(selected);
            button->setAccessibleName(optionValueName(option.type, value));
            if (const auto* colour = std::get_if<QColor>(&value)) {
                button->setFixedSize(30, 30);
                button->setText(selected ? QStringLiteral("✓") : QString());
                button->setStyleSheet(QStringLiteral("background: %1; color: %2; border: %3;")
                                          .arg(colour->name(),
                                               colour->lightnessF() > 0.8
                                                   ? AppColors::textPrimary().name()
                                                   : AppColors::white().name(),
                                               selected ? QStringLiteral("2px solid purple")
                                                        : QStringLiteral("none")));
            } else if (const auto* file = std::get_if<FileModel>(&value)) {
                button->setFixedSize(60, 60);
                button->setIcon(QIcon(picture(file->content(), 56)));
                button->setIconSize(QSize(56, 56));
            } else {
                button->setText(std::get<QString>(value));
                button->setProperty("variant", "chip");
            }
            const QString optionName = option.name, optionType = option.type;
            connect(button, &QPushButton::clicked, this, [this, optionName, optionType, value] {
                _provider.selectValueOption(optionName, optionType, value);
            });
            flow->addWidget(button);
        }
        column->addWidget(line);
    }
    auto* inputs = new QHBoxLayout;
    const bool service = s.type == ProductType::service;
    auto field = [&](const char* name, const QString& label) {
        auto* f = new QLineEdit(_combination);
        f->setObjectName(QString::fromLatin1(name));
        f->setPlaceholderText(label);
        f->setAccessibleName(label);
        f->setEnabled(everyChosen);
        inputs->addWidget(f);
        return f;
    };
    if (!service) field("combination_quantity", translate(QStringLiteral("common.quantity")));
    if (!service) field("combination_buy_price", translate(QStringLiteral("product.buy_price")));
    field("combination_sell_price",
          translate(QStringLiteral("product.sell_price")) + QStringLiteral(" *"));
    auto* add = new QPushButton(translate(QStringLiteral("product.add")), _combination);
    add->setObjectName(QStringLiteral("combination_add"));
    add->setEnabled(everyChosen);
    connect(add, &QPushButton::clicked, this, &ProductEditorPage::addCombination);
    inputs->addWidget(add);
    column->addLayout(inputs);
    auto* error = errorLine(_combination, QStringLiteral("combination_error"));
    column->addWidget(error);
}

void ProductEditorPage::addCombination() {
    const ProductState& s = _provider.state();
    auto text = [this](const char* name) {
        auto* f = _combination->findChild<QLineEdit*>(QString::fromLatin1(name));
        return f ? f->text() : QString();
    };
    auto* error = _combination->findChild<QLabel*>(QStringLiteral("combination_error"));
    const TypedAmount quantity = TypedAmount::read(text("combination_quantity"));
    const TypedAmount buy = TypedAmount::read(text("combination_buy_price"));
    const TypedAmount sell = TypedAmount::read(text("combination_sell_price"));
    // No price silently becomes 0: an unreadable or negative one, or no selling price, stops here.
    if ((!quantity.empty && !quantity.valid()) || (!buy.empty && !buy.valid()) || !sell.valid()) {
        error->setText(translate(sell.empty ? QStringLiteral("product.required")
                                            : QStringLiteral("product.price_invalid")));
        error->show();
        return;
    }
    QList<ProductOptionValue> pairs;
    for (const Option& entry : s.selectedOptions)
        if (!entry.values.isEmpty())
            pairs.append(
                ProductOptionValue(entry.name, optionValueName(entry.type, entry.values.first())));
    ProductModel variant({.optionsValues = pairs,
                          .buyPrice = buy.value.value_or(Decimal(0)),
                          .sellPrice = *sell.value,
                          .quantity = quantity.value.value_or(Decimal(0))});
    const bool exists = _provider.storeProductCombination(variant);
    for (auto* f : _combination->findChildren<QLineEdit*>()) f->clear();
    if (exists)
        SnackBarWidget::show(this, translate(QStringLiteral("product.combination_exists")),
                             SnackBarType::info);
}

void ProductEditorPage::renderVariants() {
    const ProductState& s = _provider.state();
    QString key = QString::number(s.withoutOptions) + enumName(s.type) +
                  QString::number(s.options.size()) + u'|';
    for (const ProductModel& v : s.productsToAdd) key += variantKey(v) + u';';
    if (_keys.value(QStringLiteral("variants")) == key) return;
    _keys[QStringLiteral("variants")] = key;
    _invalidVariantFields.clear();
    auto* column = new QVBoxLayout;
    resetLayoutOf(_variants, column);
    const bool service = s.type == ProductType::service;
    if (!service && !s.productsToAdd.isEmpty() &&
        !VariantStockGrid::of(s.productsToAdd).isEmpty()) {
        auto* title = new PlainLabel(translate(QStringLiteral("variant_stock.title")), _variants);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        auto* matrix = new VariantStockMatrix(s.productsToAdd, {}, _variants);
        matrix->setObjectName(QStringLiteral("product_stock_matrix"));
        column->addWidget(matrix);
    }
    if (s.productsToAdd.isEmpty() && !s.options.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("product.no_combination")), _variants);
        none->setObjectName(QStringLiteral("product_no_combination"));
        column->addWidget(none);
        return;
    }
    // Each row is made from the state of the moment it is made: a price typed in a row before
    // keeps the rows as they are.
    const bool withoutOptions = s.withoutOptions;
    const bool narrow = _narrow;
    auto makeRow = [this, service, withoutOptions, narrow](int i, QWidget* parent) -> QWidget* {
        auto* card = new QFrame(parent);
        card->setObjectName(QStringLiteral("product_variant_%1").arg(i));
        card->setFrameShape(QFrame::StyledPanel);
        const QList<ProductModel>& now = _provider.state().productsToAdd;
        if (i >= now.size()) return card;
        const ProductModel variant = now[i];
        // On a phone the amounts take a line of their own: one line is wider than the screen.
        auto* line = new QHBoxLayout;
        QHBoxLayout* amounts = line;
        if (narrow) {
            auto* lines = new QVBoxLayout(card);
            lines->addLayout(line);
            amounts = new QHBoxLayout;
            lines->addLayout(amounts);
        } else {
            card->setLayout(line);
        }
        if (!withoutOptions) {
            auto* image = new QPushButton(card);
            image->setObjectName(QStringLiteral("product_variant_image_%1").arg(i));
            image->setFixedSize(60, 60);
            image->setAccessibleName(translate(QStringLiteral("product.pick_image")));
            if (variant.image() && !variant.image()->isEmpty()) {
                image->setIcon(QIcon(picture(*variant.image(), 56)));
                image->setIconSize(QSize(56, 56));
            } else {
                image->setText(QStringLiteral("+"));
            }
            connect(image, &QPushButton::clicked, this, [this, i] { run(pickImageProduct(i)); });
            line->addWidget(image);
            if (variant.image()) {
                auto* clear = new QPushButton(QStringLiteral("×"), card);
                clear->setObjectName(QStringLiteral("product_variant_image_clear_%1").arg(i));
                clear->setAccessibleName(translate(QStringLiteral("product.remove_image")));
                connect(clear, &QPushButton::clicked, this,
                        [this, i] { _provider.updateProductImage(i, std::nullopt); });
                line->addWidget(clear);
            }
            QStringList values;
            for (const ProductOptionValue& pair :
                 variant.optionsValues().value_or(QList<ProductOptionValue>{}))
                values << pair.value();
            // One line, cut with an ellipsis: a wrapping label would make every pass of the
            // page's layout measure the text of every row again.
            auto* label = new ElidedLabel(values.join(u' '), card);
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            label->setToolTip(label->text());
            line->addWidget(label, 1);
        }
        auto amountField = [&](const char* name, const QString& label, const Decimal& start,
                               std::function<void(const Decimal&)> set) {
            // Each amount keeps its name above it: a row of bare numbers says nothing.
            auto* box = new QWidget(card);
            auto* named = new QVBoxLayout(box);
            named->setContentsMargins(0, 0, 0, 0);
            named->setSpacing(2);
            auto* title = new PlainLabel(label, box);
            title->setObjectName(QString::fromLatin1(name) + QStringLiteral("label_") +
                                 QString::number(i));
            title->setProperty("tone", "muted");
            AppFonts::apply(title, 12);
            auto* field = new QLineEdit(start.toString(), box);
            title->setBuddy(field);
            named->addWidget(title);
            named->addWidget(field);
            field->setObjectName(QString::fromLatin1(name) + QString::number(i));
            field->setToolTip(label);
            field->setAccessibleName(label);
            connect(field, &QLineEdit::textEdited, this, [this, field, set](const QString& t) {
                const TypedAmount amount = TypedAmount::read(t);
                _invalidVariantFields.removeAll(field);
                if (!amount.valid()) {
                    _invalidVariantFields.append(field);
                    markField(field, nullptr, translate(QStringLiteral("product.price_invalid")));
                    return;
                }
                markField(field, nullptr, QString());
                set(*amount.value);
            });
            amounts->addWidget(box);
            return field;
        };
        if (!service) {
            QLineEdit* quantity =
                amountField("variant_quantity_", translate(QStringLiteral("common.quantity")),
                            variant.quantity(),
                            [this, i](const Decimal& v) { _provider.updateProductQuantity(i, v); });
            if (variant.id()) {
                quantity->setReadOnly(true);
                quantity->setToolTip(translate(QStringLiteral("product.stock_moves")));
            }
            amountField("variant_buy_price_", translate(QStringLiteral("product.buy_price")),
                        variant.buyPrice(),
                        [this, i](const Decimal& v) { _provider.updateProductBuyPrice(i, v); });
        }
        amountField("variant_sell_price_", translate(QStringLiteral("product.sell_price")),
                    variant.sellPrice(),
                    [this, i](const Decimal& v) { _provider.updateProductSellPrice(i, v); });
        if (!service)
            line->addWidget(new StockStatusBadge(stockStatusForQuantity(variant.quantity()), card));
        if (variant.id()) {
            auto* qr = new QPushButton(QStringLiteral("QR"), card);
            qr->setObjectName(QStringLiteral("product_variant_qr_%1").arg(i));
            qr->setToolTip(translate(QStringLiteral("product.print_qr")));
            qr->setAccessibleName(qr->toolTip());
            connect(qr, &QPushButton::clicked, this,
                    [this, variant] { run(printVariantLabel(variant)); });
            line->addWidget(qr);
        }
        auto* remove = new QPushButton(QStringLiteral("×"), card);
        remove->setObjectName(QStringLiteral("product_variant_remove_%1").arg(i));
        remove->setToolTip(translate(QStringLiteral("product.remove_variant")));
        remove->setAccessibleName(remove->toolTip());
        connect(remove, &QPushButton::clicked, this, [this, i] { run(removeVariant(i)); });
        line->addWidget(remove);
        return card;
    };
    auto* rows =
        new LazyRows(int(s.productsToAdd.size()), makeRow, qMax(0, column->spacing()), _variants);
    rows->setObjectName(QStringLiteral("product_variant_rows"));
    column->addWidget(rows);
}

QCoro::Task<void> ProductEditorPage::removeVariant(int index) {
    const QList<ProductModel> variants = _provider.state().productsToAdd;
    if (index < 0 || index >= variants.size()) co_return;
    const ProductModel variant = variants[index];
    if (!variant.id()) {
        _provider.removeProductToAdd(index);
        co_return;
    }
    QPointer<ProductEditorPage> self(this);
    const bool free = co_await _provider.canDeleteProduct(*variant.id());
    if (!self) co_return;
    if (!free) {
        UIHelper::showErrorDialog(
            {DialogButton{.objectName = QStringLiteral("product_linked_cancel"),
                          .label = trText(QStringLiteral("common.cancel")),
                          .isDefault = true,
                          .isCancel = true}},
            this, translate(QStringLiteral("product.linked_cannot_delete")));
        co_return;
    }
    auto* text = new PlainLabel(translate(QStringLiteral("product.confirm_delete_variant")));
    text->setObjectName(QStringLiteral("product_variant_confirm_text"));
    text->setWordWrap(true);
    ProductProvider& provider = _provider;
    const qint64 id = *variant.id();
    co_await UIHelper::showActionDialog<bool>(text, this,
                                              [&provider, id]() -> QCoro::Task<bool> {
                                                  const QList<ProductModel>& now =
                                                      provider.state().productsToAdd;
                                                  for (int i = 0; i < now.size(); ++i)
                                                      if (now[i].id() == id) {
                                                          provider.removeProductToAdd(i);
                                                          break;
                                                      }
                                                  if (provider.state().productsToAdd.isEmpty())
                                                      provider.setCanModifyOption(true);
                                                  co_return true;
                                              },
                                              {}, {});
}

QCoro::Task<void> ProductEditorPage::printVariantLabel(ProductModel variant) {
    QStringList values;
    for (const ProductOptionValue& pair :
         variant.optionsValues().value_or(QList<ProductOptionValue>{}))
        values << pair.value();
    const QString price = variant.sellPrice().toString();
    QrLabelData label{_provider.state().name,
                      values.isEmpty()
                          ? price
                          : values.join(QStringLiteral(" / ")) + QStringLiteral(" — ") + price,
                      QrLabelPdfBuilder::dataForProduct(variant)};
    auto document = std::make_shared<pdf::PdfDocument>(QrLabelPdfBuilder::build({label}));
    // Named first: g++ 12 released the painter's copy of the document twice when it was made
    // inside the awaited call.
    PrintDialog::Painter paint = [document](QPrinter& printer) { document->paint(printer); };
    QCoro::Task<bool> printed = _services.seams.print.print(
        this, QrLabelPdfBuilder::fileNameForVariant(*variant.id()), std::move(paint));
    co_await std::move(printed);
}

QCoro::Task<void> ProductEditorPage::pickImageProduct(int index) {
    QPointer<ProductEditorPage> self(this);
    const std::optional<PickedImage> picked = co_await _services.seams.images.pickImage(
        this, translate(QStringLiteral("product.pick_image")));
    if (self && picked) _provider.updateProductImage(index, picked->bytes);
}

QCoro::Task<void> ProductEditorPage::pickImage() {
    QPointer<ProductEditorPage> self(this);
    const std::optional<PickedImage> picked = co_await _services.seams.images.pickImage(
        this, translate(QStringLiteral("product.pick_image")));
    if (self && picked) _provider.setImageProductCatalog(picked->bytes);
}

QCoro::Task<void> ProductEditorPage::pickImages() {
    QPointer<ProductEditorPage> self(this);
    const std::optional<PickedImage> picked = co_await _services.seams.images.pickImage(
        this, translate(QStringLiteral("product.choose_images")));
    if (!self || !picked) co_return;
    _provider.addImagesToGallery(
        {FileModel(picked->bytes, mimeTypeOf(picked->bytes), titleOfPath(picked->path))});
}

QCoro::Task<void> ProductEditorPage::load() {
    if (!_catalogId) co_return;
    QPointer<ProductEditorPage> self(this);
    _loading = true;
    _loadError.clear();
    render();
    ProductProvider& provider = _provider;
    const qint64 id = *_catalogId;
    Outcome<std::optional<ProductCatalogModel>> read =
        co_await capture(provider.getProductCatalogById(id));
    if (!self) co_return;
    std::optional<QString> failure;
    if (!read.ok()) {
        failure = errorText(read.failure(), kContext);
    } else if (!read.value()) {
        failure = QStringLiteral("ProductCatalog with ID %1 not found.").arg(id);
    } else {
        Outcome<void> filled = co_await capture(provider.editMode(*read.value()));
        if (!self) co_return;
        if (!filled.ok())
            failure = errorText(filled.failure(), kContext);
        else
            _loaded = read.value();
    }
    _loading = false;
    if (failure)
        _loadError =
            translate(QStringLiteral("product.load_failed"), {{QStringLiteral("error"), *failure}});
    // The rows were built from the loaded variants as the state arrived: only the other
    // sections are drawn afresh.
    const QString variants = _keys.value(QStringLiteral("variants"));
    _keys.clear();
    if (!failure) _keys.insert(QStringLiteral("variants"), variants);
    render();
}

std::optional<QString> ProductEditorPage::tamsiraProblem() const {
    const ProductState& s = _provider.state();
    if (!s.publishedOnTamsira) return std::nullopt;
    const QList<TamsiraCategory> flat = TamsiraCategory::flatten(_tree);
    if (!s.tamsiraCategoryId) return translate(QStringLiteral("product.tamsira_need_category"));
    bool known = flat.isEmpty();
    for (const TamsiraCategory& c : flat)
        if (c.id() == *s.tamsiraCategoryId) known = true;
    if (!known) return translate(QStringLiteral("product.tamsira_need_category"));
    const QList<TamsiraAttribute> missing = _provider.missingTamsiraAttributes(
        TamsiraCategory::effectiveAttributes(_tree, s.tamsiraCategoryId));
    if (missing.isEmpty()) return std::nullopt;
    QStringList names;
    for (const TamsiraAttribute& a : missing) names << a.name(Localization::instance().language());
    return translate(QStringLiteral("product.tamsira_need_attributes"),
                     {{QStringLiteral("names"), names.join(QStringLiteral(", "))}});
}

bool ProductEditorPage::validateForm() {
    QWidget* first = nullptr;
    _provider.setName(_provider.nameController.text());
    _provider.setDescription(_provider.descriptionController.text());
    const bool nameMissing = _provider.nameController.text().trimmed().isEmpty();
    const std::optional<QString> nameProblem =
        nameMissing
            ? std::optional<QString>(translate(QStringLiteral("product.required")))
            : entered_text::problemText(_provider.nameController.text(), entered_text::kName);
    markField(_name, _nameError, nameProblem.value_or(QString()));
    if (nameProblem) first = _name;
    const std::optional<QString> descriptionProblem =
        entered_text::problemText(_provider.descriptionController.text(),
                                  entered_text::kDescription, entered_text::Kind::freeText);
    markField(_description, _descriptionError, descriptionProblem.value_or(QString()));
    if (descriptionProblem && !first) first = _description;
    if (_pricing->isVisible() || (!editMode() && _provider.state().withoutOptions)) {
        const bool service = _provider.state().type == ProductType::service;
        auto check = [&](QLineEdit* field, QLabel* error, bool required, const QString& invalidKey,
                         std::function<void(std::optional<Decimal>)> set) {
            const TypedAmount amount = TypedAmount::read(field->text());
            QString message;
            if (amount.empty && required)
                message = translate(QStringLiteral("product.required"));
            else if (!amount.empty && !amount.valid())
                message = translate(invalidKey);
            markField(field, error, message);
            if (!message.isEmpty() && !first) first = field;
            if (message.isEmpty()) set(amount.empty ? std::nullopt : amount.value);
        };
        if (!service)
            check(_buyPrice, _buyError, false, QStringLiteral("product.price_invalid"),
                  [this](std::optional<Decimal> v) { _provider.setBuyPrice(v); });
        check(_sellPrice, _sellError, true, QStringLiteral("product.price_invalid"),
              [this](std::optional<Decimal> v) { _provider.setSellingPrice(v); });
        if (!service)
            check(_quantity, _quantityError, false, QStringLiteral("product.quantity_invalid"),
                  [this](std::optional<Decimal> v) { _provider.setQuantity(v); });
    }
    if (!first && !_invalidVariantFields.isEmpty()) first = _invalidVariantFields.first();
    if (first) {
        first->setFocus();
        return false;
    }
    // The gallery's titles: a blank one stops the save.
    for (auto* title : _galleryTiles->findChildren<QLineEdit*>()) {
        if (title->text().trimmed().isEmpty()) {
            markField(title, nullptr, QStringLiteral(" "));
            title->setFocus();
            return false;
        }
    }
    for (int i = 0; i < _provider.state().gallery.size(); ++i) {
        auto* title =
            _galleryTiles->findChild<QLineEdit*>(QStringLiteral("product_gallery_title_%1").arg(i));
        if (title && title->text() != _provider.state().gallery[i].title())
            _provider.updateTitleImageGallery(i, title->text());
    }
    return true;
}

QCoro::Task<void> ProductEditorPage::saveProduct() {
    if (_loading || !_loadError.isEmpty()) co_return;
    // The right may have gone since the page opened.
    if (!_services.permissions.hasPermission(kManage)) {
        SnackBarWidget::show(this, translate(QStringLiteral("plist.no_permission")),
                             SnackBarType::error);
        co_return;
    }
    if (const std::optional<QString> problem = tamsiraProblem()) {
        SnackBarWidget::show(this, *problem, SnackBarType::error);
        co_return;
    }
    if (!validateForm()) co_return;
    QPointer<ProductEditorPage> self(this);
    ProductProvider& provider = _provider;
    LoadingDialog::show(this);
    Outcome<void> saved = Outcome<void>::success();
    if (!editMode()) {
        if (provider.state().options.isEmpty())
            saved = co_await capture(addNew(provider, false));
        else
            saved = co_await capture(addNew(provider, true));
    } else if (_loaded) {
        saved = co_await capture(provider.updateCatalogWithProducts(*_loaded));
    } else {
        saved = Outcome<void>::failed(std::make_exception_ptr(AppException(
            QStringLiteral("product.err.not_loaded"), {}, QStringLiteral("Nothing loaded"))));
    }
    if (!self) co_return;
    LoadingDialog::hide(this);
    if (!saved.ok()) {
        SnackBarWidget::show(
            this,
            translate(QStringLiteral("common.error"),
                      {{QStringLiteral("error"), errorText(saved.failure(), kContext)}}),
            SnackBarType::error);
        co_return;
    }
    SnackBarWidget::show(this, translate(QStringLiteral("product.saved")), SnackBarType::success);
    _navigation.pop();
}

void ProductEditorPage::placeByWidth() {
    const DeviceSize size = deviceSizeForWidth(width());
    // Desktop: a page of at least 1000 (it scrolls sideways below that), a body of at least 820,
    // the picture one part and the form three. Tablet: a picture column of 180, a gap of 16 and
    // the form in the rest. Phone: the picture above the form, 20 apart.
    const bool desktop = size == DeviceSize::desktop;
    const bool tablet = size == DeviceSize::tablet;
    const int margin = desktop ? 20 : tablet ? 16 : 12;
    _body->layout()->setContentsMargins(margin, margin, margin, margin);
    _body->setMinimumWidth(desktop ? 1000 : 0);
    _row->setMinimumWidth(desktop ? 820 : 0);
    _placement->setDirection(size == DeviceSize::mobile ? QBoxLayout::TopToBottom
                                                        : QBoxLayout::LeftToRight);
    _placement->setSpacing(tablet ? 16 : desktop ? -1 : 20);
    _pictureBlock->setMinimumWidth(tablet ? 180 : 0);
    _pictureBlock->setMaximumWidth(tablet ? 180 : QWIDGETSIZE_MAX);
    _placement->setStretchFactor(_pictureBlock, tablet ? 0 : 1);
    _placement->setStretchFactor(_form, tablet ? 1 : 3);
    if ((size == DeviceSize::mobile) != _narrow) {
        _narrow = size == DeviceSize::mobile;
        _keys.remove(QStringLiteral("variants"));
        renderVariants();
    }
}

void ProductEditorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeByWidth();
}

void ProductEditorPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
}

void ProductEditorPage::keyPressEvent(QKeyEvent* event) {
    // Back leads to the dashboard, never to a half-edited previous page.
    if (event->key() == Qt::Key_Back) {
        _navigation.go(QStringLiteral("dashboard"));
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kordavel
