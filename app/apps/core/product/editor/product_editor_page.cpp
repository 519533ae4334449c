/*
 * Builds the product form and keeps its widgets in step with a ProductProvider, which holds the
 * values being edited. Input goes from a widget into the provider, and the provider's changed
 * signal comes back through render, which writes the state into the widgets. Sections that are
 * costly to draw are remembered by a text key in _keys and are drawn again when that key differs
 * or has been dropped. With a catalogue id the page opens closed to input, and load fills the
 * provider before the form can be used. Saving goes through the guards, validateForm and then the
 * provider's add or update call. Work that is awaited can outlast the page, so it resumes behind a
 * QPointer check.
 */
#include "apps/core/product/editor/product_editor_page.h"

#include "apps/core/product/editor/combination_picker.h"
#include "apps/core/product/editor/editor_fields.h"
#include "apps/core/product/editor/product_gallery.h"
#include "apps/core/product/editor/product_options_panel.h"
#include "apps/core/product/editor/product_weight_field.h"
#include "apps/core/product/editor/tamsira_attributes_section.h"
#include "apps/core/product/editor/tamsira_category_picker.h"
#include "apps/core/product/editor/variant_table.h"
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

using namespace editor_fields;

namespace {

const QString kContext = QStringLiteral("Product editor");
const QString kManage = QStringLiteral("manage_products");

// Gives the title its object name and font but no text: the texts come from retranslate and, for
// the pricing title, from render.
QLabel* sectionTitle(QWidget* parent, const QString& name) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    AppFonts::apply(label, 18, QFont::Bold);
    return label;
}

// Coroutines of their own, so that what they use lives in their frames (a lambda's captures
// would go with the lambda before the work resumes).
QCoro::Task<void> addQuickCategory(ProductProvider& provider, QString name) {
    // The name is taken by value, so the frame of the coroutine owns it and it stays valid after
    // the click handler that passed it has returned.
    co_await provider.addQuickCategory(std::move(name));
}

// The caller decides by the options in the state: saveProduct passes true when there is at least
// one, false when the list is empty.
QCoro::Task<void> addNew(ProductProvider& provider, bool withOptions) {
    if (withOptions)
        co_await provider.addProductWithOption();
    else
        co_await provider.addProductBasic();
}

}  // namespace

// _loading starts true when there is a catalogue to read, so the very first render already shows
// the form disabled and busy, although load is started later from the event loop.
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
    // Must come before the connections and the two calls below: render and retranslate use the
    // widgets made here without testing them for null.
    build();
    // A change in the provider runs the whole of render, even when it came from a field of this
    // page. That is why render blocks signals and leaves alone the parts whose key is unchanged.
    connect(&provider, &ProductProvider::changed, this, &ProductEditorPage::render);
    followLanguage(this, [this] {
        // The keys are made of ids, counts and values, not of translated words. Without dropping
        // them, a section drawn in the former language would look up to date and keep its old
        // text.
        _keys.clear();
        _combination->forget();
        _variants->forget();
        retranslate();
        render();
    });
    retranslate();
    render();
    // The marketplace tree for the category choice and the publication check; none offline.
    QPointer<ProductEditorPage> self(this);
    TamsiraCategoryService& categories = services.tamsiraCategories;
    // The page may be closed before the tree arrives, so the answer is taken through the guarded
    // pointer. On failure the tree stays empty, which tamsiraProblem reads as having nothing to
    // check the category against.
    startDetached(
        this, [&categories] { return categories.cached(); }, kContext,
        [self](Outcome<QList<TamsiraCategory>>&& tree) {
            if (!self || !tree.ok()) return;
            self->_tree = tree.value();
            self->_tamsiraAttributes->setTree(self->_tree);
            // The key holds the size of the tree and not its content, so a tree of the same size
            // with other entries would not be noticed. Dropping the key makes render hand the new
            // tree to the category picker.
            self->_keys.remove(QStringLiteral("tamsira"));
            self->render();
        });
    // Started from the event loop, after the constructor has finished. With the page as the
    // timer's context, the call is dropped if the page is destroyed first.
    if (_catalogId) QTimer::singleShot(0, this, [this] { run(load()); });
}

ProductEditorPage::~ProductEditorPage() {
    // The holder outlives the page: its inputs must not call back into it.
    _provider.nameController.dropListener(this);
    // Listeners are registered under the page's address, so both must be dropped with the same
    // this that build passed to setListener.
    _provider.descriptionController.dropListener(this);
    // The next editor starts empty, after this frame.
    QPointer<ProductProvider> provider(&_provider);
    // The lambda captures no part of the page, which is gone when the timer fires. The provider is
    // both the timer's context and held by a guarded pointer, so nothing is called if it has been
    // destroyed too.
    QTimer::singleShot(0, &_provider, [provider] {
        if (provider) provider->resetState();
    });
}

void ProductEditorPage::run(QCoro::Task<void> task) {
    startDetached(this, std::move(task), kContext);
}

// Makes the whole widget tree once; later changes show, hide, enable or fill these widgets. Most
// texts are left out here and set by retranslate, and the measures that depend on the width are
// set by placeByWidth.
void ProductEditorPage::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("product_editor_scroll"));
    // The body follows the width of the viewport down to its own minimum. On a desktop width
    // placeByWidth sets that minimum to 1000, and below it the area scrolls sideways instead of
    // squeezing the form.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("product_editor_body"));
    _body = body;
    scroll->setWidget(body);
    auto* bodyColumn = new QVBoxLayout(body);

    _loadStatus = new StatusBar(QStringLiteral("product_load"), body);
    // Retry runs the same load as the opening of the page; load clears the former error itself
    // before it reads again.
    _loadStatus->setActions({{.id = QStringLiteral("retry"),
                              .label = trText(QStringLiteral("common.retry")),
                              .onPressed = [this] { run(load()); }}});
    bodyColumn->addWidget(_loadStatus);

    _row = new QWidget(body);
    _row->setObjectName(QStringLiteral("product_editor_row"));
    // A plain QBoxLayout, because placeByWidth turns its direction between side by side and one
    // above the other.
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
    connect(_addPicture, &QPushButton::clicked, this, &ProductEditorPage::pickImage);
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
    // textEdited is emitted for typing and not for setText, so a text written by the listener
    // below does not come back to the provider as if the user had entered it. Typing also takes
    // away the error mark until the next validation.
    connect(_name, &QLineEdit::textEdited, this, [this](const QString& t) {
        _provider.nameController.setText(t);
        markField(_name, _nameError, QString());
    });
    _provider.nameController.setListener(
        [this](const QString& t) {
            // The comparison matters while typing: the cell may report the very text just entered,
            // and setText would move the cursor to the end and lose the undo history.
            if (_name->text() != t) _name->setText(t);
        },
        this);
    _nameError = errorLine(_form, QStringLiteral("productName_error"));
    form->addWidget(named(_name, QStringLiteral("product.name"), true));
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
    form->addWidget(named(_description, QStringLiteral("common.description")));
    form->addWidget(_description);
    _descriptionError = errorLine(_form, QStringLiteral("description_error"));
    form->addWidget(_descriptionError);

    auto* kinds = new QHBoxLayout;
    _type = new QComboBox(_form);
    _type->setObjectName(QStringLiteral("product_type"));
    // The order is relied on elsewhere: retranslate names item 0 as the service and item 1 as the
    // storable kind, and render selects by the same two positions. The item data carries the enum
    // value for the handler below.
    for (ProductType t : {ProductType::service, ProductType::storable})
        _type->addItem(QString(), int(t));
    connect(_type, &QComboBox::activated, this,
            [this](int i) { _provider.setType(ProductType(_type->itemData(i).toInt())); });
    _unit = new QComboBox(_form);
    _unit->setObjectName(QStringLiteral("product_unit"));
    // Added in the order of enumNames, since render selects the current unit by its position in
    // that same list. The enum name is kept as data, from which both the choice and the
    // translation key are made.
    for (const QString& name : enumNames<UnitOfMesure>()) _unit->addItem(QString(), name);
    connect(_unit, &QComboBox::activated, this, [this](int i) {
        _provider.setUnit(
            enumFromName<UnitOfMesure>(_unit->itemData(i).toString()).value_or(UnitOfMesure::unit));
    });
    // A field with its name above it, for a row of several.
    auto column = [this](QWidget* field, const QString& key) {
        // Calls named before the field enters the layout, so the field must already have its
        // parent: the label is made under that same parent.
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(named(field, key));
        box->addWidget(field);
        return box;
    };
    kinds->addLayout(column(_type, QStringLiteral("product.type")));
    kinds->addLayout(column(_unit, QStringLiteral("product.unit")));
    form->addLayout(kinds);
    // An empty place in the form. rebuildWeight puts a new weight field here when the unit, the
    // kind of product or the loaded catalogue changes, and none for a service.
    _weightBox = new QVBoxLayout;
    form->addLayout(_weightBox);

    _perishable = new QCheckBox(_form);
    _perishable->setObjectName(QStringLiteral("product_perishable"));
    // Unlike the activated signal of the combo boxes, toggled is also emitted when code calls
    // setChecked. render therefore blocks the signals of this box and of the marketplace box while
    // it copies the state into them.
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
        // The first entry is the prompt added by renderTaxes. It has no data and reads as id 0, so
        // choosing it adds nothing as long as no tax has the id 0.
        const qint64 id = _taxPicker->itemData(i).toLongLong();
        for (const TaxModel& tax : _provider.state().productTaxList)
            if (tax.id() == id) _provider.addTaxTotaxsSelected(tax);
    });
    _taxChips = new QWidget(_taxesRow);
    taxes->addLayout(column(_taxPicker, QStringLiteral("product.taxes")));
    taxes->addWidget(_taxChips, 1, Qt::AlignBottom);
    form->addWidget(_taxesRow);

    auto* tags = new QHBoxLayout;
    _tagInput = new QLineEdit(_form);
    _tagInput->setObjectName(QStringLiteral("Tags"));
    _tagInput->setFixedWidth(120);
    // The text is trimmed first, so a field with nothing but spaces adds no tag and keeps its
    // text. In both cases the focus returns to the field 100 ms later, ready for the next tag.
    connect(_tagInput, &QLineEdit::returnPressed, this, [this] {
        const QString tag = _tagInput->text().trimmed();
        if (!tag.isEmpty()) {
            _provider.addTag(tag);
            _tagInput->clear();
        }
        // The timer's context is the page, not the input, so the input is held by a guarded
        // pointer of its own and checked before it takes the focus.
        QPointer<QLineEdit> input(_tagInput);
        QTimer::singleShot(100, this, [input] {
            if (input) input->setFocus();
        });
    });
    _tagChips = new QWidget(_form);
    tags->addLayout(column(_tagInput, QStringLiteral("product.tags")));
    tags->addWidget(_tagChips, 1, Qt::AlignBottom);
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
        // Cleared as soon as the request starts, before its result is known. The trimmed name has
        // been copied already and goes on into the coroutine.
        _newCategory->clear();
        ProductProvider& provider = _provider;
        run(addQuickCategory(provider, name));
    });
    categories->addLayout(column(_category, QStringLiteral("product.category")), 1);
    categories->addLayout(column(_newCategory, QStringLiteral("product.new_category")));
    categories->addWidget(_addCategory, 0, Qt::AlignBottom);
    form->addLayout(categories);

    _gallery = new ProductGallery(_provider, _services.seams.images, _form);
    form->addWidget(_gallery);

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
    buyColumn->setSpacing(2);
    buyColumn->addWidget(named(_buyPrice, QStringLiteral("product.buy_price")));
    buyColumn->addWidget(_buyPrice);
    buyColumn->addWidget(_buyError);
    auto* sellColumn = new QVBoxLayout;
    _sellPrice = new QLineEdit(_provider.sellingPriceController.text(), _pricing);
    _sellPrice->setObjectName(QStringLiteral("Selling Price"));
    _sellError = errorLine(_pricing, QStringLiteral("selling_price_error"));
    sellColumn->setSpacing(2);
    sellColumn->addWidget(named(_sellPrice, QStringLiteral("product.sell_price"), true));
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
    quantityColumn->setSpacing(2);
    quantityColumn->addWidget(named(_quantity, QStringLiteral("common.quantity")));
    quantityColumn->addWidget(_quantity);
    quantityColumn->addWidget(_quantityError);
    quantity->addLayout(quantityColumn, 1);
    _badgeBox = new QWidget(_quantityRow);
    // The layout stays for the life of the page, while the badge inside it is replaced by render
    // each time the quantity's key changes.
    _badgeBox->setLayout(new QHBoxLayout);
    quantity->addWidget(_badgeBox);
    pricing->addWidget(_quantityRow);
    form->addWidget(_pricing);
    // The pointers are copied into the callback because the tuples of this loop are temporary and
    // the callback is used later, when a number is typed.
    for (const auto& [field, error, bound] :
         {std::tuple{_buyPrice, _buyError, NumberBound::money},
          std::tuple{_sellPrice, _sellError, NumberBound::money},
          std::tuple{_quantity, _quantityError, NumberBound::quantity}}) {
        QLineEdit* typed = field;
        boundNumberField(field, bound, [typed, shown = error](const QString& message) {
            markField(typed, shown, message);
        });
    }
    // Keeps two things for each amount: the raw text in the cell and the parsed value in the
    // state. A text such as "abc" stays in the cell while the state gets no value, and the error
    // is left to validateForm, so that a half-typed number is not marked here.
    auto bindAmount = [this](QLineEdit* field, TextCell& cell, QLabel* error,
                             std::function<void(std::optional<Decimal>)> set) {
        // The cell is captured by reference and belongs to the provider, while the setter is
        // copied into the connection because the function object given to bindAmount is a
        // temporary.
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
    // Closing the box is accepted only while there are no options. With two options in the state,
    // unticking leaves withoutOptions false, and the render that follows ticks the box again, so
    // no entered option is lost by a click.
    connect(_options, &QGroupBox::toggled, this, [this](bool open) {
        if (open)
            _provider.setWithoutOptions(false);
        else if (_provider.state().options.isEmpty())
            _provider.setWithoutOptions(true);
        else
            render();
    });
    form->addWidget(_options);
    _combination = new CombinationPicker(_provider, _form);
    form->addWidget(_combination);
    _variants = new VariantTable(_provider, _services, _form);
    form->addWidget(_variants);

    _save = new QPushButton(_form);
    _save->setObjectName(QStringLiteral("product_save"));
    _save->setMinimumSize(250, 50);
    connect(_save, &QPushButton::clicked, this, [this] { run(saveProduct()); });
    form->addWidget(_save, 0, Qt::AlignTrailing);
    _placement->addWidget(_form, 3);
}

// Makes the label of a field and records it with its key, so that retranslate can set its text now
// and after a change of language. A required field gets " *" after its name. A label made after
// the constructor's retranslate would stay without text until the language changes.
QLabel* ProductEditorPage::named(QWidget* field, const QString& key, bool required) {
    QLabel* label = fieldLabel(field, field->parentWidget());
    _fieldNames.append({label, key, required});
    return label;
}

// Sets the texts that do not depend on the product. Texts drawn together with the state, such as
// the picture hint or the tax prompt, belong to the render functions, which is why a language
// change also clears _keys and calls render.
void ProductEditorPage::retranslate() {
    for (const FieldName& f : _fieldNames)
        f.label->setText(translate(f.key) + (f.required ? QStringLiteral(" *") : QString()));
    _title->setText(translate(QStringLiteral("product.step_basic")));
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
    // The key lists ids and no names, so it would be unchanged after a language change. It is
    // dropped because the root category's name is translated by categoryText.
    _keys.remove(QStringLiteral("categories"));
    renderCategories();
    _newCategory->setPlaceholderText(translate(QStringLiteral("product.category_hint")));
    _newCategory->setAccessibleName(_newCategory->placeholderText());
    // Wide enough for its hint in every language; the category list gives up the room.
    _newCategory->setMinimumWidth(
        _newCategory->fontMetrics().horizontalAdvance(_newCategory->placeholderText()) + 32);
    _addCategory->setAccessibleName(translate(QStringLiteral("common.add")));
    _gallery->retranslate();
    _addPicture->setText(translate(QStringLiteral("product.pick_image")));
    _removePicture->setToolTip(translate(QStringLiteral("product.remove_image")));
    _removePicture->setAccessibleName(_removePicture->toolTip());
    _buyPrice->setToolTip(translate(QStringLiteral("product.buy_price_hint")));
    _buyPrice->setAccessibleName(translate(QStringLiteral("product.buy_price")));
    _sellPrice->setToolTip(translate(QStringLiteral("product.sell_price_hint")));
    _sellPrice->setAccessibleName(translate(QStringLiteral("product.sell_price")));
    _quantity->setToolTip(translate(QStringLiteral("product.quantity_hint")));
    _quantity->setAccessibleName(translate(QStringLiteral("common.quantity")));
    _options->setTitle(translate(QStringLiteral("product.options")));
    _save->setText(translate(QStringLiteral("product.save")));
}

// Copies the provider's state into the widgets and can be called at any time after build. Simple
// properties are set on each call; parts that would lose focus, cursor or scroll position, or cost
// much to make, go through a key.
void ProductEditorPage::render() {
    const ProductState& s = _provider.state();
    const bool service = s.type == ProductType::service;
    // Both halves are needed: a load in progress and a load that failed each keep the form closed.
    // saveProduct tests the same two values again.
    const bool ready = !_loading && _loadError.isEmpty();

    // Loading blocks input; a failed load keeps the form closed and Save off.
    _form->setEnabled(ready);
    _loadStatus->setMessage(_loadError);
    _loadStatus->setBusy(_loading);
    _save->setEnabled(ready);

    renderPicture();
    // Without these, setChecked would emit toggled and write the value back to the provider in the
    // middle of drawing. They last to the end of the function, so they also cover the options box,
    // which is set much further down.
    const QSignalBlocker b1(_type), b2(_unit), b3(_perishable), b4(_tamsira), b5(_options);
    _type->setCurrentIndex(service ? 0 : 1);
    // The kind and the unit can be chosen for a new product only; in edit mode they are shown but
    // fixed.
    _type->setEnabled(!editMode());
    _unit->setCurrentIndex(int(enumNames<UnitOfMesure>().indexOf(enumName(s.unit))));
    _unit->setEnabled(!editMode());
    _unit->setVisible(!service);
    rebuildWeight();
    _perishable->setChecked(s.perishable);
    _tamsira->setChecked(s.publishedOnTamsira);
    _tamsiraCategory->setVisible(s.publishedOnTamsira);
    // Needs both the publication tick and a category that has attributes. With no tree, or with a
    // category without attributes, the section stays hidden instead of showing an empty frame.
    _tamsiraAttributes->setVisible(
        s.publishedOnTamsira &&
        !TamsiraCategory::effectiveAttributes(_tree, s.tamsiraCategoryId).isEmpty());
    // Category, lock and number of entries in the tree. For example, category 42, locked, in a
    // tree of 10 gives "42l10"; no category, open, with no tree gives "-1o0".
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
    _gallery->render();

    // Variants carry their own prices, so these fields are for a new product without options.
    // validateForm repeats this condition when it decides whether to check them.
    const bool basicPricing = !editMode() && s.withoutOptions;
    _pricing->setVisible(basicPricing);
    _pricingTitle->setText(translate(service ? QStringLiteral("product.step_pricing")
                                             : QStringLiteral("product.step_pricing_qty")));
    _buyPrice->setVisible(!service);
    _quantityRow->setVisible(!service);
    // A missing quantity has the key "-" and a quantity of zero has its number, so a change
    // between them draws the badge again, although both are rated as a stock of 0.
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
    // A product whose options may not be changed and which has none cannot be given any. One that
    // already has options keeps the box enabled, because a disabled group box would also disable
    // the panel inside it.
    _options->setEnabled(s.canModifyOption || !s.withoutOptions);
    _combination->setVisible(!s.withoutOptions);
    _combination->render();
    // In edit mode the table is shown even when there is nothing to add; for a new product it
    // appears with the first variant to create.
    _variants->setVisible(editMode() || !s.productsToAdd.isEmpty());
    _variants->render();
}

void ProductEditorPage::renderPicture() {
    const std::optional<QByteArray>& image = _provider.state().imageProductCatalog;
    const QString key =
        image ? QString::number(qintptr(image->constData())) + u':' + QString::number(image->size())
              : QStringLiteral("none");
    if (_keys.value(QStringLiteral("picture")) == key) return;
    _keys[QStringLiteral("picture")] = key;
    _removePicture->setVisible(image.has_value());
    // A QLabel shows either a pixmap or a text, and setting one replaces the other. The invitation
    // to add a picture must therefore be written again when the picture is removed.
    if (image) {
        _picture->setPixmap(squarePicture(*image, 150));
        _pictureHint->clear();
    } else {
        _picture->setPixmap({});
        _picture->setText(translate(QStringLiteral("product.add_image")));
        _pictureHint->setText(translate(QStringLiteral("product.add_image_hint")));
    }
}

// The weight itself is left out of the key on purpose for the typing to work: entering a weight
// changes the state and calls render, and a field rebuilt at that moment would lose the focus and
// the cursor.
void ProductEditorPage::rebuildWeight() {
    const ProductState& s = _provider.state();
    // Built afresh from the state's weight when the unit changes or a catalogue arrives.
    const QString key = enumName(s.unit) + u'|' + (s.type == ProductType::service ? u's' : u'g') +
                        u'|' + (_loaded ? QString::number(_loaded->id().value_or(0)) : QString());
    if (_keys.value(QStringLiteral("weight")) == key) return;
    _keys[QStringLiteral("weight")] = key;
    // Deleted later rather than at once, since this can run inside a signal or a callback of the
    // old field. The pointer is cleared right away, and for a service it stays null.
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
    // The ids of the chosen taxes and the length of the offered list: taxes 3 and 5 out of 8 give
    // "3,5,|8". The bar keeps the key from being empty, so the first call, which finds no key,
    // does draw.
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
    // With no tags the key is empty, the same as the value returned for a key that is missing. The
    // contains test tells the two apart, so that the first call, or the first after the keys are
    // cleared, still draws.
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
        // The colours repeat after the sixth, so the seventh tag (index 6) is blue again. The
        // divisor must stay equal to the number of tints above.
        QColor tint = tints[i % 6];
        tint.setAlpha(60);
        chip->setStyleSheet(
            QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 10px; padding: 2px 8px;")
                .arg(tint.red())
                .arg(tint.green())
                .arg(tint.blue())
                .arg(tint.alpha()));
        // A copy, since the list belongs to the provider and changes when the tag is removed.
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
    // The path is preferred because it tells apart categories of the same name under different
    // parents; the plain name serves when there is no path.
    const QString shown = c.path().isEmpty() ? c.name() : c.path();
    if (shown == seeded && !c.parentId()) return translate(QStringLiteral("product.category_all"));
    // The separator is part of the test, so a category called "Tous les produits frais" is left
    // alone. In "Tous les produits > Boissons" the first 17 characters are replaced by the
    // translated name and " > Boissons" is kept.
    if (shown.startsWith(seeded + QStringLiteral(" > ")))
        return translate(QStringLiteral("product.category_all")) + shown.mid(seeded.size());
    return shown;
}

}  // namespace

void ProductEditorPage::renderCategories() {
    const ProductState& s = _provider.state();
    // The selected id, then the ids in their order: category 7 chosen among 1, 4 and 7 gives
    // "7|1,4,7,". No choice is written as -1.
    QString key = QString::number(s.categorySelected ? s.categorySelected->id() : -1) + u'|';
    for (const ProductCategoryModel& c : s.productCategoryList)
        key += QString::number(c.id()) + u',';
    if (_keys.value(QStringLiteral("categories")) == key) return;
    _keys[QStringLiteral("categories")] = key;
    const QSignalBlocker block(_category);
    _category->clear();
    for (const ProductCategoryModel& c : s.productCategoryList)
        _category->addItem(categoryText(c), c.id());
    // With no category selected, or one that is not in the list, the index is -1 and the box shows
    // no choice, rather than the first entry that adding items selects.
    _category->setCurrentIndex(s.categorySelected ? _category->findData(s.categorySelected->id())
                                                  : -1);
}

void ProductEditorPage::pickImage() {
    ProductProvider& provider = _provider;
    // The callback holds the provider and not the page; the picture then reaches the page through
    // the state, like every other value.
    pickPicture(
        this, _services.seams.images, translate(QStringLiteral("product.pick_image")),
        [&provider](const PickedImage& picked) { provider.setImageProductCatalog(picked.bytes); });
}

// Reads the catalogue, lets the provider fill itself from it, then opens the form or shows why it
// stays closed. It serves the first opening and the retry alike, and does nothing without a
// catalogue id.
QCoro::Task<void> ProductEditorPage::load() {
    if (!_catalogId) co_return;
    QPointer<ProductEditorPage> self(this);
    _loading = true;
    _loadError.clear();
    // Drawn before the first wait, so that the form is disabled and a former error is gone while
    // the request runs.
    render();
    ProductProvider& provider = _provider;
    const qint64 id = *_catalogId;
    Outcome<std::optional<ProductCatalogModel>> read =
        co_await capture(provider.getProductCatalogById(id));
    // The page may have been closed during the wait. Nothing of it, not even a member, may be
    // touched before this test, and the same holds after the second wait below.
    if (!self) co_return;
    std::optional<QString> failure;
    if (!read.ok()) {
        failure = errorText(read.failure(), kContext);
    } else if (!read.value()) {
        // A request that succeeds but finds no catalogue is a failure for the page as well, and is
        // shown in the same place with the same retry.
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
    _keys.clear();
    _gallery->forget();
    _combination->forget();
    // After a failure the rows may come from a state that was not filled to the end, so the table
    // is made to draw afresh as well.
    if (failure) _variants->forget();
    render();
}

// Returns the message for the first thing that prevents publication, or nothing. A product that is
// not published passes at once, whatever its category or attributes hold.
std::optional<QString> ProductEditorPage::tamsiraProblem() const {
    const ProductState& s = _provider.state();
    if (!s.publishedOnTamsira) return std::nullopt;
    const QList<TamsiraCategory> flat = TamsiraCategory::flatten(_tree);
    if (!s.tamsiraCategoryId) return translate(QStringLiteral("product.tamsira_need_category"));
    // With an empty tree, as when offline, the category cannot be looked up, so a chosen one
    // counts as known. With a tree, it has to be found among the flattened entries.
    bool known = flat.isEmpty();
    for (const TamsiraCategory& c : flat)
        if (c.id() == *s.tamsiraCategoryId) known = true;
    if (!known) return translate(QStringLiteral("product.tamsira_need_category"));
    const QList<TamsiraAttribute> missing = _provider.missingTamsiraAttributes(
        TamsiraCategory::effectiveAttributes(_tree, s.tamsiraCategoryId));
    if (missing.isEmpty()) return std::nullopt;
    QStringList names;
    // The attribute names are given in the language of the page, so that the message matches the
    // labels on screen.
    for (const TamsiraAttribute& a : missing) names << a.name(Localization::instance().language());
    return translate(QStringLiteral("product.tamsira_need_attributes"),
                     {{QStringLiteral("names"), names.join(QStringLiteral(", "))}});
}

// Marks every problem it finds in the form's own fields, not just the first, and puts the focus on
// the topmost one. It also writes the checked values into the provider, so it must run before the
// save reads the state.
bool ProductEditorPage::validateForm() {
    QWidget* first = nullptr;
    _provider.setName(_provider.nameController.text());
    _provider.setDescription(_provider.descriptionController.text());
    const bool nameMissing = _provider.nameController.text().trimmed().isEmpty();
    // A name made of spaces counts as missing and gets the short "required" message; any other
    // name goes through the rules for names.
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
    // The fields are checked from top to bottom and first is set once, so a later problem does not
    // take the focus from an earlier one.
    if (descriptionProblem && !first) first = _description;
    // isVisible is false when the page itself is hidden, even if the section is wanted. The second
    // half decides from the state, so the prices are still checked then.
    if (_pricing->isVisible() || (!editMode() && _provider.state().withoutOptions)) {
        const bool service = _provider.state().type == ProductType::service;
        // An empty optional field is valid and clears the value in the state; an empty required
        // one is refused. A text that is not a valid amount gets the given message, and the setter
        // is not called for it.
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
        // The selling price is required for a service as well. The purchase price and the quantity
        // are hidden for a service and are skipped, so that no error can sit on a field the user
        // cannot see.
        check(_sellPrice, _sellError, true, QStringLiteral("product.price_invalid"),
              [this](std::optional<Decimal> v) { _provider.setSellingPrice(v); });
        if (!service)
            check(_quantity, _quantityError, false, QStringLiteral("product.quantity_invalid"),
                  [this](std::optional<Decimal> v) { _provider.setQuantity(v); });
    }
    // The table is asked only when the form's own fields are all right, because those stand above
    // it.
    if (!first) first = _variants->firstInvalidField();
    // Leaves before the gallery's titles are committed, so they are taken over only when the other
    // fields have passed.
    if (first) {
        first->setFocus();
        return false;
    }
    // The gallery's titles: a blank one stops the save.
    return _gallery->commitTitles();
}

// The guards run in order: loading state, permission, publication, fields. Each stops the save
// before the dialog is shown or anything is sent, and the page stays open with its entries.
QCoro::Task<void> ProductEditorPage::saveProduct() {
    if (_loading || !_loadError.isEmpty()) co_return;
    // The right may have gone since the page opened.
    if (!_services.permissions.hasPermission(kManage)) {
        SnackBarWidget::show(this, translate(QStringLiteral("plist.no_permission")),
                             SnackBarType::error);
        co_return;
    }
    // Checked before the fields and reported in a snack bar, so with a publication problem the
    // form's fields are not marked yet.
    if (const std::optional<QString> problem = tamsiraProblem()) {
        SnackBarWidget::show(this, *problem, SnackBarType::error);
        co_return;
    }
    if (!validateForm()) co_return;
    QPointer<ProductEditorPage> self(this);
    // A reference taken from the page before the wait, so that the calls below work on the
    // provider itself and not through a member of the page.
    ProductProvider& provider = _provider;
    LoadingDialog::show(this);
    Outcome<void> saved = Outcome<void>::success();
    if (!editMode()) {
        // What counts is whether options exist, not whether the box is ticked: a ticked box with
        // no option still adds a basic product.
        if (provider.state().options.isEmpty())
            saved = co_await capture(addNew(provider, false));
        else
            saved = co_await capture(addNew(provider, true));
    } else if (_loaded) {
        saved = co_await capture(provider.updateCatalogWithProducts(*_loaded));
    } else {
        // Edit mode without a loaded catalogue has nothing to update, so it ends as a failure with
        // a message instead of a save that did nothing.
        saved = Outcome<void>::failed(std::make_exception_ptr(AppException(
            QStringLiteral("product.err.not_loaded"), {}, QStringLiteral("Nothing loaded"))));
    }
    // If the page was closed during the save, neither the dialog nor the navigation is touched.
    // Otherwise the dialog is hidden before either result is shown.
    if (!self) co_return;
    LoadingDialog::hide(this);
    if (!saved.ok()) {
        SnackBarWidget::show(
            this,
            translate(QStringLiteral("common.error"),
                      {{QStringLiteral("error"), errorText(saved.failure(), kContext)}}),
            SnackBarType::error);
        // The page stays open after a failure, so the user can correct the entries and save again.
        co_return;
    }
    SnackBarWidget::show(this, translate(QStringLiteral("product.saved")), SnackBarType::success);
    // Comes last because the page may go away with it; nothing after this line uses the page.
    _navigation.pop();
}

void ProductEditorPage::placeByWidth() {
    // Measured on the page and not on the body: the body's minimum width is set below, so its own
    // width could not tell when the page has become narrow.
    const DeviceSize size = deviceSizeForWidth(width());
    // Desktop: a page of at least 1000 (it scrolls sideways below that), a body of at least 820,
    // the picture one part and the form three. Tablet: a picture column of 180, a gap of 16 and
    // the form in the rest. Phone: the picture above the form, 20 apart.
    const bool desktop = size == DeviceSize::desktop;
    const bool tablet = size == DeviceSize::tablet;
    const int margin = desktop ? 20 : tablet ? 16 : 12;
    _body->layout()->setContentsMargins(margin, margin, margin, margin);
    // With margins of 20 on both sides, a body of 1000 leaves 960 for the row, above its minimum
    // of 820. The other sizes set both back to 0, since a page can be resized from one size to
    // another.
    _body->setMinimumWidth(desktop ? 1000 : 0);
    _row->setMinimumWidth(desktop ? 820 : 0);
    _placement->setDirection(size == DeviceSize::mobile ? QBoxLayout::TopToBottom
                                                        : QBoxLayout::LeftToRight);
    // A spacing of -1 gives the choice back to the style, which undoes a value set earlier for a
    // tablet or a phone.
    _placement->setSpacing(tablet ? 16 : desktop ? -1 : 20);
    // Equal minimum and maximum pin the column at 180 on a tablet. Elsewhere both limits are
    // lifted again, or the picture would stay at 180 after the page is widened.
    _pictureBlock->setMinimumWidth(tablet ? 180 : 0);
    _pictureBlock->setMaximumWidth(tablet ? 180 : QWIDGETSIZE_MAX);
    // On a tablet the picture has no stretch and the form takes what is left. On a desktop the
    // shares are 1 and 3, so the picture gets about a quarter of the row.
    _placement->setStretchFactor(_pictureBlock, tablet ? 0 : 1);
    _placement->setStretchFactor(_form, tablet ? 1 : 3);
    _variants->setNarrow(size == DeviceSize::mobile);
}

// Qt also sends a resize event when a widget is first shown, so the arrangement is set before the
// page is first seen and needs no call from the constructor.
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
        // Returns without calling the base class, which would ignore the event and let it travel
        // on to the parent widget. The key is thus handled once, here.
        _navigation.go(QStringLiteral("dashboard"));
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kordavel
