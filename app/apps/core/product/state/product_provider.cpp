/*
 * Holds the state behind the product screens: the paged catalogue list, the look-up lists and the
 * form that creates or edits one catalogue. The setters and editing methods change that state
 * through update(), and replace() swaps in a new state and emits changed(). Loads and saves are
 * coroutines that wait on the services, so many hold a QPointer to the provider and test it before
 * using the state again. resetState() prepares an empty form and editMode() fills it from a stored
 * catalogue; updateCatalogWithProducts() refuses to save unless editMode() has completed for that
 * same catalogue.
 */
#include "apps/core/product/state/product_provider.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/color_palette.h"
#include "core/models/tamsira/tamsira_attribute_values.h"
#include "core/services/bus_service/events/product_catalog_added_event.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/file/file_signature.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/resources/resources_service.h"
#include "core/services/management/tax_service/tax_service.h"

#include <QPointer>

namespace kordavel {

namespace {

// Label handed to startDetached() with each task started here.
const QString kContext = QStringLiteral("Product screens");

// The holder went while an operation waited: nothing of it may be reached any more.
[[noreturn]] void holderGone() {
    // Thrown where a plain co_return would lack a value or make an interrupted save look finished.
    // Loads that only fill the state leave quietly instead.
    throw AppException(QStringLiteral("The product screens were closed."));
}

// Compares the option pairs without regard to their order: size S with colour red matches colour
// red with size S. Two variants that both have no option values match as well, while one with
// values and one without do not.
bool sameCombination(const ProductModel& a, const ProductModel& b) {
    const auto& left = a.optionsValues();
    const auto& right = b.optionsValues();
    if (left.has_value() != right.has_value()) return false;
    if (!left) return true;
    if (left->size() != right->size()) return false;
    for (const ProductOptionValue& pair : *left)
        if (!right->contains(pair)) return false;
    return true;
}

ProductModel withFields(const ProductModel& variant,
                        const std::function<void(ProductModel::Fields&)>& change) {
    // Lists the fields by hand, so a field of ProductModel left out here would fall back to its
    // default in the copy. Designated initialisers must also follow the declaration order of
    // Fields.
    ProductModel::Fields f{.id = variant.id(),
                           .sku = variant.sku(),
                           .description = variant.description(),
                           .productCatalogId = variant.productCatalogId(),
                           .productCatalog = variant.productCatalog(),
                           .optionsValues = variant.optionsValues(),
                           .buyPrice = variant.buyPrice(),
                           .sellPrice = variant.sellPrice(),
                           .imageId = variant.imageId(),
                           .image = variant.image(),
                           .gallery = variant.gallery(),
                           .quantity = variant.quantity(),
                           .reservedQuantity = variant.reservedQuantity(),
                           .previewQuantity = variant.previewQuantity(),
                           .tamsiraAttributes = variant.tamsiraAttributes()};
    // The change runs on the complete set of fields, so it can empty one as well as fill it, and
    // the source variant stays as it was.
    change(f);
    return ProductModel(std::move(f));
}

// Returns a changed copy of the map, keyed by the id in decimal text: attribute 12 is stored under
// "12". The old entry is removed first, so a value that hasValue() rejects deletes the attribute
// instead of leaving an empty entry behind.
QJsonObject withAttribute(QJsonObject map, qint64 attributeId, const QJsonValue& value) {
    const QString key = QString::number(attributeId);
    map.remove(key);
    if (TamsiraAttributeValues::hasValue(value)) map.insert(key, value);
    return map;
}

}  // namespace

ProductProvider::ProductProvider(ScreenServices& services, QObject* parent,
                                 std::chrono::milliseconds quiet)
    : QObject(parent), _services(services) {
    // A change to one of these three keys repeats the last list query through reload(), with its
    // filters, page and sorting intact.
    _listener = new DataChangeListener(
        services.bus, services.database,
        {.keys = {QStringLiteral("product"), QStringLiteral("product_catalog"),
                  QStringLiteral("file")},
         .tables = {}},
        [this] { reload(); }, this, quiet);
    // The bus handler captures a QPointer rather than this, so an event that arrives once the
    // provider is destroyed is ignored.
    QPointer<ProductProvider> self(this);
    _added = services.bus.on<ProductCatalogAddedEvent>([self](const ProductCatalogAddedEvent& e) {
        if (!self) return;
        UIHelper::showToastMessage(
            translate(QStringLiteral("product.added_toast"),
                      {{QStringLiteral("id"), QString::number(e.catalog().id().value_or(0))}}));
        // Reloads the page on show without filters. That query then becomes the one reload()
        // repeats, because fetchProducts() records every call it gets.
        self->startReloadOfShownPage();
    });
}

ProductProvider::~ProductProvider() = default;

void ProductProvider::replace(ProductState state) {
    // Always announced: two states can compare equal (unsaved pictures share an empty file id)
    // while what is drawn differs.
    _state = std::move(state);
    // Emitted after the assignment, so receivers that read the state from their slot see the new
    // one.
    emit changed();
}

// Starts three independent loads, none of which waits for another. They may finish in a different
// order, so each one updates only its own part of the state.
void ProductProvider::loadData() {
    startDetached(
        this, [this] { return fetchProducts(); }, kContext);
    startDetached(
        this, [this] { return getProductCategoryList(); }, kContext);
    startDetached(
        this, [this] { return getproductTaxList(); }, kContext);
}

void ProductProvider::reload() {
    // Empty until fetchProducts() has run once; a data change before that has no list to refresh
    // and is ignored.
    if (_reloadAction) _reloadAction();
}

void ProductProvider::startReloadOfShownPage() {
    // Index and size are copied now, so the task asks for the page that was on show when the
    // reload was requested.
    const int index = _state.productCatalogListIndex;
    const int size = _state.productCatalogListPageSize;
    startDetached(
        this, [this, index, size] { return fetchProducts({}, index, size); }, kContext);
}

// Returns the form to the values of a new catalogue. The catalogue list, its page position, the
// offered taxes and the loaded categories are left alone, since they belong to the screens and not
// to one form.
void ProductProvider::resetState() {
    const CompanyContext* context = _services.context.context();
    // Without a current company context the form starts as a storable product; only a company with
    // the service profile starts with a service.
    const bool service =
        context && businessProfileFromName(context->userType) == BusinessProfile::service;
    update([&](ProductState& s) {
        s.type = service ? ProductType::service : ProductType::storable;
        // An empty category list leaves the choice unset; getProductCategoryList() then picks the
        // first category once the list arrives.
        s.categorySelected = s.productCategoryList.isEmpty()
                                 ? std::nullopt
                                 : std::optional(s.productCategoryList.first());
        s.unit = UnitOfMesure::unit;
        s.name.clear();
        s.description.clear();
        s.nameCategory.clear();
        s.canModifyOption = true;
        s.selectedOptionType = QStringLiteral("text");
        s.withoutOptions = true;
        s.perishable = false;
        s.publishedOnTamsira = false;
        s.tamsiraCategoryLocked = false;
        s.buyPrice.reset();
        s.sellingPrice.reset();
        s.quantity.reset();
        s.weight.reset();
        s.tamsiraCategoryId.reset();
        s.imageProductCatalog.reset();
        s.gallery.clear();
        s.tags.clear();
        s.taxsSelected.clear();
        s.options.clear();
        s.selectedOptions.clear();
        s.productsToAdd.clear();
        s.tamsiraAttributes = {};
    });
    // What follows is the memory of the last edited catalogue, kept outside the state. If the
    // removed ids survived, the next update would delete variants taken out of an abandoned form.
    _removedProductIds.clear();
    _initialImage.reset();
    _initialImageId.reset();
    // With no loaded id, updateCatalogWithProducts() throws until editMode() completes again, so a
    // blank form cannot overwrite a stored catalogue.
    _loadedCatalogId.reset();
    initialProductCategorySelected();
    // The text cells hold their own content apart from the state, so clearing the state alone
    // would leave the old text in them.
    for (TextCell* cell : {&nameController, &descriptionController, &tagsController,
                           &buyPriceController, &sellingPriceController, &quantityController})
        cell->clear();
}

// ---- one-field setters

void ProductProvider::setName(const QString& v) {
    // Like the other one-field setters below, this changes the state in memory only; a service
    // sees the value when one of the save coroutines runs.
    update([&](ProductState& s) { s.name = v; });
}
void ProductProvider::setDescription(const QString& v) {
    update([&](ProductState& s) { s.description = v; });
}
void ProductProvider::setType(ProductType v) {
    update([&](ProductState& s) { s.type = v; });
}
void ProductProvider::setUnit(UnitOfMesure v) {
    update([&](ProductState& s) { s.unit = v; });
}
void ProductProvider::setWeight(std::optional<Decimal> v) {
    update([&](ProductState& s) { s.weight = std::move(v); });
}
void ProductProvider::setPerishable(bool v) {
    update([&](ProductState& s) { s.perishable = v; });
}
void ProductProvider::setCategorySelected(std::optional<ProductCategoryModel> v) {
    update([&](ProductState& s) { s.categorySelected = std::move(v); });
}
void ProductProvider::setNameCategory(const QString& v) {
    update([&](ProductState& s) { s.nameCategory = v; });
}
void ProductProvider::setImageProductCatalog(std::optional<QByteArray> v) {
    // On an update, the picture counts as unchanged only while it shares its buffer with the
    // loaded one. Equal bytes in a new buffer are stored as a new file.
    update([&](ProductState& s) { s.imageProductCatalog = std::move(v); });
}
void ProductProvider::setBuyPrice(std::optional<Decimal> v) {
    update([&](ProductState& s) { s.buyPrice = std::move(v); });
}
void ProductProvider::setSellingPrice(std::optional<Decimal> v) {
    update([&](ProductState& s) { s.sellingPrice = std::move(v); });
}
void ProductProvider::setQuantity(std::optional<Decimal> v) {
    update([&](ProductState& s) { s.quantity = std::move(v); });
}
void ProductProvider::setWithoutOptions(bool v) {
    update([&](ProductState& s) { s.withoutOptions = v; });
}
void ProductProvider::setSelectedOptionType(const QString& v) {
    update([&](ProductState& s) { s.selectedOptionType = v; });
}
void ProductProvider::setCanModifyOption(bool v) {
    update([&](ProductState& s) { s.canModifyOption = v; });
}
void ProductProvider::setProductCatalogSelectedList(QList<ProductCatalogModel> v) {
    update([&](ProductState& s) { s.productCatalogSelectedList = std::move(v); });
}
// Changes the form only. The overload that takes a catalogue id writes to the service at once.
void ProductProvider::setPublishedOnTamsira(bool v) {
    update([&](ProductState& s) { s.publishedOnTamsira = v; });
}
void ProductProvider::setTamsiraCategoryId(std::optional<qint64> v) {
    // The lock comes from the loaded catalogue and is lifted by resetState(). While it holds, a
    // new category is dropped without notice to the caller.
    if (_state.tamsiraCategoryLocked) return;
    update([&](ProductState& s) { s.tamsiraCategoryId = v; });
}

// ---- list query and look-ups

QCoro::Task<void> ProductProvider::fetchProducts(QList<FilteringField> filtredFields, int pageIndex,
                                                 int pageSize,
                                                 std::optional<SortingField> sortingField) {
    QPointer<ProductProvider> self(this);
    // Recorded before the wait, so reload() can repeat this query even if the request fails. The
    // arguments are captured by value because the repeat may come long after this call has ended,
    // and each call replaces the query of the one before.
    _reloadAction = [this, filtredFields, pageIndex, pageSize, sortingField] {
        startDetached(
            this,
            [this, filtredFields, pageIndex, pageSize, sortingField] {
                return fetchProducts(filtredFields, pageIndex, pageSize, sortingField);
            },
            kContext);
    };
    ProductService::CatalogListQuery query;
    // Only the name and description filters reach the service; filters on other fields are passed
    // over. If a field appears twice, its first filter counts: name "tea" followed by name "milk"
    // searches for "tea".
    for (const FilteringField& f : filtredFields) {
        if (f.field == QLatin1String("name") && !query.name) query.name = f.value;
        if (f.field == QLatin1String("description") && !query.description)
            query.description = f.value;
    }
    query.sortingList = toSortingProperties(sortingField);
    // The list counts pages from 0, the service from 1.
    query.page = servicePage(pageIndex, PageBase::fromOne);
    query.pageSize = pageSize;
    ProductService& products = _services.products;
    Pagination<ProductCatalogModel> page = co_await products.listProductCatalogs(query);
    // The provider may have been destroyed during the wait. From here on the state is used, so the
    // coroutine must stop.
    if (!self) co_return;
    update([&](ProductState& s) {
        s.productCatalogList = page.items();
        // The index is stored as the caller counted it, from 0, so it can be passed to
        // fetchProducts() again. The page size is the one the service answered with, which may
        // differ from the size asked for.
        s.productCatalogListIndex = pageIndex;
        s.productCatalogListPageSize = page.pageSize();
        s.productCatalogListTotalCount = page.total();
    });
}

// Searches catalogues by name for a suggestion box. The matches go to the caller alone; the list
// on show and the query kept for reload() are untouched, and only the loading flag changes.
QCoro::Task<QList<ProductCatalogModel>> ProductProvider::autoCompletefetcProducts(QString text) {
    QPointer<ProductProvider> self(this);
    update([](ProductState& s) { s.loading = true; });
    ProductService::CatalogListQuery query;
    query.name = text;
    // capture() holds a failure as a value, so the loading flag is cleared before the error is
    // thrown again. A plain co_await would leave the method at once and the flag would stay set.
    Outcome<Pagination<ProductCatalogModel>> page =
        co_await capture(_services.products.listProductCatalogs(query));
    if (!self) holderGone();
    update([](ProductState& s) { s.loading = false; });
    if (!page.ok()) std::rethrow_exception(page.failure());
    co_return page.value().items();
}

QCoro::Task<QList<ProductModel>> ProductProvider::listProductsByCatalog(qint64 catalogId) {
    Pagination<ProductModel> page =
        co_await _services.products.listProductsByCatalogId(1000, catalogId);
    co_return page.items();
}

QCoro::Task<std::optional<ProductCatalogModel>> ProductProvider::getProductCatalogById(qint64 id) {
    // Passes on the service's own task without a coroutine here, so this method has nothing to
    // resume on the provider after the wait. The look-ups by id, fetchCategories(), storeImage()
    // and canDeleteProduct() work the same way.
    return _services.products.getProductCatalog(id);
}

QCoro::Task<std::optional<ProductModel>> ProductProvider::getProductById(qint64 id) {
    return _services.products.getProduct(id);
}

QCoro::Task<QList<TaxModel>> ProductProvider::getTaxsByIds(QList<qint64> ids) {
    return _services.products.getTaxsByIds(std::move(ids));
}

// Answers for the selection as a whole and stops at the first catalogue that may not be deleted.
// An empty selection gives true.
QCoro::Task<bool> ProductProvider::canDeleteSelectedProductCatalogs() {
    ProductService& products = _services.products;
    // A copy, because the user can change the selection while the service is being asked and the
    // loop must not run over a list that changes.
    const QList<ProductCatalogModel> selected = _state.productCatalogSelectedList;
    for (const ProductCatalogModel& catalog : selected) {
        const bool free = co_await products.canDeleteProductCatalog(catalog.id().value_or(0));
        if (!free) co_return false;
    }
    co_return true;
}

// Deletes what it can and returns how many went: with three selected and one refused, the result
// is 2. Each catalogue is asked about again just before its deletion, so an earlier answer from
// canDeleteSelectedProductCatalogs() is not relied on.
QCoro::Task<int> ProductProvider::deleteSelectedProductCatalogs() {
    QPointer<ProductProvider> self(this);
    // The loop uses only this reference and local copies, so it can run on even if the provider
    // goes away in the middle; the provider is tested once the loop is done.
    ProductService& products = _services.products;
    const QList<ProductCatalogModel> selected = _state.productCatalogSelectedList;
    int deleted = 0;
    for (const ProductCatalogModel& catalog : selected) {
        const qint64 id = catalog.id().value_or(0);
        const bool free = co_await products.canDeleteProductCatalog(id);
        if (!free) continue;
        co_await products.deleteProductCatalog(id);
        ++deleted;
    }
    if (!self) co_return deleted;
    // Reloads the same page without filters. The selection is cleared only after this, so if the
    // reload throws, the selection is still there.
    co_await fetchProducts({}, _state.productCatalogListIndex, _state.productCatalogListPageSize);
    if (!self) co_return deleted;
    update([](ProductState& s) { s.productCatalogSelectedList.clear(); });
    co_return deleted;
}

// ---- taxes, categories and tags

QCoro::Task<void> ProductProvider::getproductTaxList() {
    QPointer<ProductProvider> self(this);
    TaxService& taxes = _services.taxes;
    std::optional<CompanyModel> company = co_await _services.companies.getCompany();
    if (!self) co_return;
    // Read later by taxIdsToSave() and editMode(), so it is set before the branch. A company that
    // cannot be found counts as not IFU.
    _isIfuCompany = company && company->taxRegime() == TaxRegime::ifu;
    if (_isIfuCompany) {
        // Under the IFU regime no tax is offered or saved, so taxes already chosen in the form are
        // dropped along with the list.
        update([](ProductState& s) {
            s.productTaxList.clear();
            s.taxsSelected.clear();
        });
        co_return;
    }
    Pagination<TaxModel> page = co_await taxes.listTaxes();
    if (!self) co_return;
    // Of the taxes the service lists, only those with these two exact names are offered in the
    // form.
    QList<TaxModel> offered;
    for (const TaxModel& tax : page.items())
        if (tax.name() == QLatin1String("TVA_19") || tax.name() == QLatin1String("TVA_9"))
            offered.append(tax);
    update([&](ProductState& s) { s.productTaxList = offered; });
}

void ProductProvider::addTaxTotaxsSelected(const TaxModel& tax) {
    update([&](ProductState& s) { s.taxsSelected.append(tax); });
}

void ProductProvider::removeTaxSelected(const TaxModel& tax) {
    // Removes the first equal entry only, and a tax that is not selected leaves the state
    // unannounced.
    const qsizetype at = _state.taxsSelected.indexOf(tax);
    if (at < 0) return;
    update([&](ProductState& s) { s.taxsSelected.removeAt(at); });
}

QCoro::Task<void> ProductProvider::getProductCategoryList() {
    QPointer<ProductProvider> self(this);
    QList<ProductCategoryModel> categories = co_await _services.resources.listCategories();
    if (!self) co_return;
    update([&](ProductState& s) { s.productCategoryList = categories; });
    // Runs after the list is in the state, because it picks from that list.
    initialProductCategorySelected();
}

void ProductProvider::initialProductCategorySelected() {
    // Gives the form a default category without overriding a choice already made, be it the user's
    // or that of a loaded catalogue.
    if (_state.productCategoryList.isEmpty() || _state.categorySelected) return;
    update([](ProductState& s) { s.categorySelected = s.productCategoryList.first(); });
}

QCoro::Task<QList<ProductCategoryModel>> ProductProvider::fetchCategories(QString text) {
    return _services.resources.listCategories(text);
}

QCoro::Task<std::optional<ProductCategoryModel>> ProductProvider::addQuickCategory(QString name) {
    return addCategory(ProductCategoryModel(0, std::move(name), QString(), 1));
}

QCoro::Task<std::optional<ProductCategoryModel>> ProductProvider::addCategory(
    ProductCategoryModel category) {
    QPointer<ProductProvider> self(this);
    ResourcesService& resources = _services.resources;
    std::optional<ProductCategoryModel> stored = co_await resources.addCategory(category);
    // The whole list is read again so that it matches the service, including the new category.
    QList<ProductCategoryModel> categories = co_await resources.listCategories();
    // The category has been handled by the service even if the screens are closed by now, so its
    // result is still returned; only the state update is skipped.
    if (!self) co_return stored;
    // Selection and list change in one update, so listeners do not see the new category selected
    // while it is still absent from the list.
    update([&](ProductState& s) {
        s.categorySelected = stored;
        s.productCategoryList = categories;
    });
    co_return stored;
}

void ProductProvider::addTag(const QString& text) {
    if (text.isEmpty()) return;
    // Tags are compared and kept in lower case, so adding "Promo" after "promo" changes nothing.
    const QString tag = text.toLower();
    if (_state.tags.contains(tag)) return;
    update([&](ProductState& s) { s.tags.append(tag); });
}

void ProductProvider::removeTag(const QString& text) {
    // Matches the exact text, so pass the tag as it stands in the state: "Promo" does not remove
    // "promo".
    const qsizetype at = _state.tags.indexOf(text);
    if (at < 0) return;
    update([&](ProductState& s) { s.tags.removeAt(at); });
}

// ---- gallery

bool ProductProvider::isMainImage(const FileModel& file) const {
    // The main image is known by its bytes, not by a position or an id. A null content is ruled
    // out first, since QByteArray treats null and empty as equal and a file without content could
    // otherwise match an empty image.
    if (!_state.imageProductCatalog || file.content().isNull()) return false;
    return *_state.imageProductCatalog == file.content();
}

void ProductProvider::addImagesToGallery(const QList<FileModel>& files) {
    if (files.isEmpty()) return;
    update([&](ProductState& s) {
        s.gallery.append(files);
        // The first added picture becomes the main one only when there is none yet; later
        // additions leave the main image as it is.
        if (!s.imageProductCatalog) s.imageProductCatalog = files.first().content();
    });
}

void ProductProvider::removeImageFromGallery(int index) {
    if (index < 0 || index >= _state.gallery.size()) return;
    // Takes the picture out of the gallery only. If it was also the main image, that one stays
    // set, because it is held separately as bytes.
    update([&](ProductState& s) { s.gallery.removeAt(index); });
}

void ProductProvider::updateTitleImageGallery(int index, const QString& title) {
    if (index < 0 || index >= _state.gallery.size()) return;
    update([&](ProductState& s) { s.gallery[index] = s.gallery[index].copyWith(title); });
}

// ---- options and variants

void ProductProvider::addOption(const QString& name, const QString& type) {
    // Option names are trimmed and lowered before use, so " Size " and "size" name the same
    // option. A name of blanks alone is ignored.
    const QString key = name.trimmed().toLower();
    if (key.isEmpty()) return;
    update([&](ProductState& s) {
        Option option{key, type, {}};
        // An option that already exists is moved to the front with its own type and values, and
        // the type passed in is ignored. With [size, colour], adding "Colour" gives [colour,
        // size].
        for (qsizetype i = 0; i < s.options.size(); ++i) {
            if (s.options[i].name.toLower() == key) {
                option = s.options.takeAt(i);
                // The list has just lost an element, so the loop must not go on with its old
                // index.
                break;
            }
        }
        s.options.prepend(option);
    });
}

void ProductProvider::removeOption(int index) {
    if (index < 0 || index >= _state.options.size()) return;
    update([&](ProductState& s) {
        // The name is copied out as the option leaves the list, because the picks made for it are
        // found by name and must go too.
        const QString name = s.options.takeAt(index).name;
        s.selectedOptions.removeIf(
            [&](const Option& o) { return o.name.compare(name, Qt::CaseInsensitive) == 0; });
    });
}

// Tells whether a listed variant uses the option. The name must match exactly, including its case,
// and a variant without option values counts as using none.
bool ProductProvider::existOptionInProductsToAdd(const QString& optionName) const {
    for (const ProductModel& variant : _state.productsToAdd)
        for (const ProductOptionValue& pair :
             variant.optionsValues().value_or(QList<ProductOptionValue>{}))
            if (pair.name() == optionName) return true;
    return false;
}

void ProductProvider::addValueToOption(int index, const OptionValue& value) {
    if (index < 0 || index >= _state.options.size()) return;
    // Works on a copy so that text can be trimmed before it is compared and stored. A repeated
    // value is dropped silently, with a different test for each kind of value.
    OptionValue added = value;
    const Option& option = _state.options[index];
    if (auto* text = std::get_if<QString>(&added)) {
        *text = text->trimmed();
        if (text->isEmpty()) return;
        // Text is compared without case, so "Red" is refused when "red" is there. Values of
        // another kind are skipped, because a colour option loaded by editMode() may hold names
        // next to colours.
        for (const OptionValue& v : option.values)
            if (const auto* t = std::get_if<QString>(&v);
                t && t->compare(*text, Qt::CaseInsensitive) == 0)
                return;
    } else if (const auto* colour = std::get_if<QColor>(&added)) {
        // rgba() includes the alpha, so the same colour with another opacity is a new value.
        for (const OptionValue& v : option.values)
            if (const auto* c = std::get_if<QColor>(&v); c && c->rgba() == colour->rgba()) return;
    } else {
        // Pictures are told apart by title and not by content: a second picture under a title
        // already used is refused, even if it shows something else. Removal and selection rely on
        // the same rule.
        const QString& title = std::get<FileModel>(added).title();
        for (const OptionValue& v : option.values)
            if (const auto* f = std::get_if<FileModel>(&v); f && f->title() == title) return;
    }
    update([&](ProductState& s) { s.options[index].values.append(added); });
}

namespace {

// Values compare by content, colours by value and pictures by title (unique in an option).
bool sameValueForRemoval(const OptionValue& a, const OptionValue& b) {
    // The kinds must agree before the titles are read, since std::get on the other value throws if
    // it does not hold a picture.
    if (a.index() != b.index()) return false;
    if (const auto* f = std::get_if<FileModel>(&a))
        return f->title() == std::get<FileModel>(b).title();
    return sameOptionValue(a, b);
}

}  // namespace

void ProductProvider::removeValuefromOption(int index, const OptionValue& value) {
    if (index < 0 || index >= _state.options.size()) return;
    update([&](ProductState& s) {
        const QString name = s.options[index].name;
        // A pick of this value goes together with the value itself. Otherwise the selection could
        // still build a variant from a value the option no longer offers.
        s.selectedOptions.removeIf([&](const Option& o) {
            if (o.name != name) return false;
            for (const OptionValue& v : o.values)
                if (sameValueForRemoval(v, value)) return true;
            return false;
        });
        s.options[index].values.removeIf(
            [&](const OptionValue& v) { return sameValueForRemoval(v, value); });
    });
}

// Tells whether a listed variant uses this value of this option. Both must sit in the same pair,
// so "red" under another option does not count.
bool ProductProvider::existValueOptionInProductsToAdd(const QString& value,
                                                      const QString& optionName) const {
    for (const ProductModel& variant : _state.productsToAdd)
        for (const ProductOptionValue& pair :
             variant.optionsValues().value_or(QList<ProductOptionValue>{}))
            if (pair.name() == optionName && pair.value() == value) return true;
    return false;
}

// Works as a toggle with one pick per option. With size S picked, choosing S again removes the
// size entry, choosing M replaces it in place, and choosing a colour adds a second entry. The list
// is built aside and set in one update.
void ProductProvider::selectValueOption(const QString& name, const QString& type,
                                        const OptionValue& value) {
    auto same = [&](const OptionValue& held) {
        if (type == QLatin1String("image")) {
            const auto* a = std::get_if<FileModel>(&held);
            const auto* b = std::get_if<FileModel>(&value);
            return a && b && a->title() == b->title();
        }
        return sameOptionValue(held, value);
    };
    QList<Option> next;
    bool found = false;
    for (const Option& entry : _state.selectedOptions) {
        if (entry.name != name) {
            next.append(entry);
            continue;
        }
        found = true;
        // Entries made here hold exactly one value, so comparing the first is enough. Leaving out
        // the append is what takes the pick away.
        if (!entry.values.isEmpty() && same(entry.values.first())) continue;
        next.append(Option{entry.name, entry.type, {value}});
    }
    if (!found) next.append(Option{name, type, {value}});
    update([&](ProductState& s) { s.selectedOptions = next; });
}

// Returns true when the combination was already there, in which case nothing changes and the picks
// stay. False means the variant was added and the picks were cleared for the next one.
bool ProductProvider::storeProductCombination(const ProductModel& variant) {
    for (const ProductModel& existing : _state.productsToAdd)
        if (sameCombination(existing, variant)) return true;
    update([&](ProductState& s) {
        s.productsToAdd.append(variant);
        s.selectedOptions.clear();
    });
    return false;
}

void ProductProvider::removeProductToAdd(int index) {
    if (index < 0 || index >= _state.productsToAdd.size()) return;
    // Read before the variant leaves the list. A variant with an id exists in the service and is
    // remembered, to be deleted by updateCatalogWithProducts(); one without an id was never stored
    // and simply disappears.
    if (const auto& id = _state.productsToAdd[index].id()) _removedProductIds.append(*id);
    update([&](ProductState& s) { s.productsToAdd.removeAt(index); });
}

void ProductProvider::updateProductSellPrice(int index, const Decimal& value) {
    if (index < 0 || index >= _state.productsToAdd.size()) return;
    update([&](ProductState& s) {
        // The variant is replaced by a copy with one field changed. The buy price and quantity
        // methods below do the same.
        s.productsToAdd[index] = s.productsToAdd[index].copyWith({.sellPrice = value});
    });
}

void ProductProvider::updateProductBuyPrice(int index, const Decimal& value) {
    if (index < 0 || index >= _state.productsToAdd.size()) return;
    update([&](ProductState& s) {
        s.productsToAdd[index] = s.productsToAdd[index].copyWith({.buyPrice = value});
    });
}

void ProductProvider::updateProductQuantity(int index, const Decimal& value) {
    if (index < 0 || index >= _state.productsToAdd.size()) return;
    update([&](ProductState& s) {
        s.productsToAdd[index] = s.productsToAdd[index].copyWith({.quantity = value});
    });
}

void ProductProvider::updateProductImage(int index, std::optional<QByteArray> bytes) {
    if (index < 0 || index >= _state.productsToAdd.size()) return;
    update([&](ProductState& s) {
        // The stored image id is cleared with the new bytes, otherwise the variant would still
        // point to its former picture.
        s.productsToAdd[index] =
            s.productsToAdd[index].copyWith({.clearImageId = true, .image = bytes});
    });
}

// ---- saving

QList<qint64> ProductProvider::taxIdsToSave() const {
    QList<qint64> ids;
    // Checked here as well as in getproductTaxList(), so an IFU company saves no tax ids even if
    // the selection holds some.
    if (_isIfuCompany) return ids;
    for (const TaxModel& tax : _state.taxsSelected) ids.append(tax.id());
    return ids;
}

QCoro::Task<QString> ProductProvider::storeImage(QByteArray bytes, QString mime, QString title) {
    return _services.files.addFile(std::move(bytes), std::move(mime), std::move(title));
}

// Returns the file ids in gallery order. Pictures that already have an id keep it and are not sent
// again; the others are stored one after the other. For [stored A, new B] the result is A's id
// followed by the new id of B.
QCoro::Task<QStringList> ProductProvider::uploadGalleryImages() {
    // Iterates over a copy, since the gallery can be edited while a picture is being stored.
    const QList<FileModel> gallery = _state.gallery;
    QStringList ids;
    for (const FileModel& file : gallery) {
        if (file.fileId()) {
            ids.append(*file.fileId());
            continue;
        }
        const QString id = co_await storeImage(file.content(), file.mime(), file.title());
        ids.append(id);
    }
    co_return ids;
}

// Turns the form's options into the stored kinds. Text and colour values are saved by name,
// pictures as a title with a file id, and an option of another type is left out of the result.
QCoro::Task<QList<ProductOptionPtr>> ProductProvider::toProductOptions() {
    const QList<Option> options = _state.options;
    QList<ProductOptionPtr> stored;
    for (const Option& option : options) {
        if (option.type == QLatin1String("text") || option.type == QLatin1String("color")) {
            QStringList values;
            for (const OptionValue& v : option.values)
                values.append(optionValueName(option.type, v));
            if (option.type == QLatin1String("text"))
                stored.append(std::make_shared<TextProductOption>(option.name, values));
            else
                stored.append(std::make_shared<ColorProductOption>(option.name, values));
        } else if (option.type == QLatin1String("image")) {
            QList<ImageProductOptionItem> items;
            for (const OptionValue& v : option.values) {
                const auto* file = std::get_if<FileModel>(&v);
                // Only pictures can be stored in an image option; a value of another kind is
                // skipped.
                if (!file) continue;
                // No co_await inside a conditional expression: GCC mishandles its temporaries.
                QString fileId;
                // A picture that came from the service keeps its file id; only a new one is stored
                // first.
                if (file->fileId()) {
                    fileId = *file->fileId();
                } else {
                    const QByteArray content = file->content();
                    const QString mime = file->mime(), title = file->title();
                    fileId = co_await storeImage(content, mime, title);
                }
                items.append(ImageProductOptionItem(file->title(), fileId));
            }
            stored.append(std::make_shared<ImageProductOption>(option.name, items));
        }
    }
    co_return stored;
}

// Saves a catalogue without options. Such a catalogue still needs one variant, so it is built from
// the form: the catalogue's name becomes its description, and a missing price or quantity becomes
// 0.
QCoro::Task<qint64> ProductProvider::addProductBasic() {
    QPointer<ProductProvider> self(this);
    const QList<qint64> taxIds = taxIdsToSave();
    const ProductState& s = _state;
    ProductModel variant(ProductModel::Fields{.description = s.name,
                                              .buyPrice = s.buyPrice.value_or(Decimal(0)),
                                              .sellPrice = s.sellingPrice.value_or(Decimal(0)),
                                              .image = s.imageProductCatalog,
                                              .quantity = s.quantity.value_or(Decimal(0))});
    // Replaces the whole variant list, so variants left from an earlier entry with options are not
    // saved.
    update([&](ProductState& next) { next.productsToAdd = {variant}; });
    // Stays unset when the gallery is empty, so the new catalogue carries no gallery list at all.
    std::optional<QStringList> galleryIds;
    if (!_state.gallery.isEmpty()) galleryIds = co_await uploadGalleryImages();
    if (!self) holderGone();
    // One copy taken after the uploads feeds the catalogue below, so its fields come from a single
    // moment.
    const ProductState state = _state;
    ProductCatalogModel catalog(
        ProductCatalogModel::Fields{.name = state.name,
                                    .description = state.description,
                                    .productType = state.type,
                                    .withoutOptions = true,
                                    .unitOfMesure = state.unit,
                                    .taxIds = taxIds,
                                    .tags = state.tags,
                                    .image = state.imageProductCatalog,
                                    .galleryIds = galleryIds,
                                    .products = state.productsToAdd,
                                    .productCategrory = state.categorySelected,
                                    .publishedOnTamsira = state.publishedOnTamsira,
                                    .perishable = state.perishable,
                                    .weight = ProductWeight::stored(state.unit, state.weight),
                                    .tamsiraCategoryId = state.tamsiraCategoryId,
                                    .tamsiraAttributes = state.tamsiraAttributes});
    co_return co_await _services.products.addProductCatalog(std::move(catalog));
}

// Saves a catalogue with its options and the variants listed in the form. Pictures of the gallery
// and of the options are stored first, because the catalogue refers to them by file id; only then
// is the catalogue added.
QCoro::Task<qint64> ProductProvider::addProductWithOption() {
    QPointer<ProductProvider> self(this);
    ProductService& products = _services.products;
    // The variants are fixed when the save starts, while the other form fields are read after the
    // uploads.
    const QList<ProductModel> variants = _state.productsToAdd;
    std::optional<QStringList> galleryIds;
    if (!_state.gallery.isEmpty()) galleryIds = co_await uploadGalleryImages();
    if (!self) holderGone();
    QList<ProductOptionPtr> options = co_await toProductOptions();
    if (!self) holderGone();
    const ProductState state = _state;
    ProductCatalogModel catalog(
        ProductCatalogModel::Fields{.name = state.name,
                                    .description = state.description,
                                    .productType = state.type,
                                    .withoutOptions = false,
                                    .unitOfMesure = state.unit,
                                    .options = options,
                                    .taxIds = taxIdsToSave(),
                                    .tags = state.tags,
                                    .image = state.imageProductCatalog,
                                    .galleryIds = galleryIds,
                                    .products = variants,
                                    .productCategrory = state.categorySelected,
                                    .publishedOnTamsira = state.publishedOnTamsira,
                                    .perishable = state.perishable,
                                    .weight = ProductWeight::stored(state.unit, state.weight),
                                    .tamsiraCategoryId = state.tamsiraCategoryId,
                                    .tamsiraAttributes = state.tamsiraAttributes});
    co_return co_await products.addProductCatalog(std::move(catalog));
}

// Writes the form over the stored catalogue. The argument supplies only the id; every other field
// comes from the state. The order is pictures first, then the catalogue, then the removed
// variants, so if writing the catalogue fails no variant has been deleted and the pending ids
// remain for the next try.
QCoro::Task<void> ProductProvider::updateCatalogWithProducts(ProductCatalogModel loaded) {
    // Only the catalogue the editor really loaded may be written: a save over a state that never
    // received it (a failed load, a reset) would blank the stored catalogue and drop its files.
    if (!loaded.id() || _loadedCatalogId != loaded.id())
        throw AppException(QStringLiteral("product.err.not_loaded"), {},
                           QStringLiteral("The catalogue was not loaded into the editor."));
    QPointer<ProductProvider> self(this);
    ProductService& products = _services.products;
    // Always passed on, even when empty, unlike in the add methods: an emptied gallery must reach
    // the service as an empty list.
    QStringList galleryIds = co_await uploadGalleryImages();
    if (!self) holderGone();
    std::optional<QString> imageId;
    const std::optional<QByteArray> image = _state.imageProductCatalog;
    if (image) {
        // Compares the buffer address and size instead of the bytes. editMode() puts the same
        // QByteArray in the state and in _initialImage, and such copies share one buffer until one
        // is modified, so an equal address means the picture was not replaced.
        const bool untouched = _initialImage && _initialImageId &&
                               image->constData() == _initialImage->constData() &&
                               image->size() == _initialImage->size();
        if (untouched) {
            // Keeps the stored file id, so saving a changed price, for instance, does not store
            // the same picture again.
            imageId = _initialImageId;
        } else {
            const QString title = _state.name.isEmpty() ? QStringLiteral("No title") : _state.name;
            imageId = co_await storeImage(*image, mimeTypeOf(*image), title);
            if (!self) holderGone();
        }
    }
    QList<ProductOptionPtr> options = co_await toProductOptions();
    if (!self) holderGone();
    const ProductState state = _state;
    ProductCatalogModel catalog(
        ProductCatalogModel::Fields{.id = loaded.id(),
                                    .name = state.name,
                                    .description = state.description,
                                    .productType = state.type,
                                    .withoutOptions = state.withoutOptions,
                                    .unitOfMesure = state.unit,
                                    .options = options,
                                    .taxIds = taxIdsToSave(),
                                    .tags = state.tags,
                                    .imageId = imageId,
                                    .galleryIds = galleryIds,
                                    .products = state.productsToAdd,
                                    .productCategrory = state.categorySelected,
                                    .publishedOnTamsira = state.publishedOnTamsira,
                                    .perishable = state.perishable,
                                    .weight = ProductWeight::stored(state.unit, state.weight),
                                    .tamsiraCategoryId = state.tamsiraCategoryId,
                                    .tamsiraAttributes = state.tamsiraAttributes});
    co_await products.updateProductCatalog(std::move(catalog));
    // Each deleted variant leaves the list at once, so a later failure does not make every
    // following save fail on the ones already gone.
    while (self && !_removedProductIds.isEmpty()) {
        const qint64 id = _removedProductIds.first();
        co_await products.deleteProduct(id);
        // Removed by value and not by position, because another variant may have been taken out of
        // the form during the wait.
        if (self) _removedProductIds.removeOne(id);
    }
    if (self) {
        // The saved catalogue now holds this picture: it is the one a next save keeps.
        _initialImage = image;
        _initialImageId = imageId;
    }
}

QCoro::Task<void> ProductProvider::deleteProductCatalog(qint64 id) {
    co_await _services.products.deleteProductCatalog(id);
    startReloadOfShownPage();
}

QCoro::Task<bool> ProductProvider::canDeleteProduct(qint64 id) {
    return _services.products.canDeleteProduct(id);
}

// ---- loading a stored catalogue

QCoro::Task<void> ProductProvider::editMode(ProductCatalogModel catalog) {
    // Loads a stored catalogue into the form. Everything that needs a wait is gathered in local
    // variables first, and the provider's fields are set together at the end. If a request throws
    // on the way, the form and _loadedCatalogId are still what they were.
    QPointer<ProductProvider> self(this);
    TaxService& taxes = _services.taxes;
    FilesService& files = _services.files;
    const bool ifu = _isIfuCompany;
    // Named copies, not temporaries, across the waits below.
    const QList<qint64> taxIds = catalog.taxIds().value_or(QList<qint64>{});
    const QStringList galleryIds = catalog.galleryIds().value_or(QStringList{});
    const QList<ProductOptionPtr> storedOptions =
        catalog.options().value_or(QList<ProductOptionPtr>{});
    QList<TaxModel> chosen;
    // Under the IFU regime the catalogue's stored taxes are not loaded, in line with
    // taxIdsToSave(), which would not save them.
    if (!ifu)
        for (qint64 id : taxIds) {
            TaxModel tax = co_await taxes.getTax(id);
            chosen.append(tax);
        }
    std::optional<FileModel> image;
    if (catalog.imageId()) image = co_await files.getFile(*catalog.imageId());
    QList<FileModel> gallery;
    for (const QString& id : galleryIds) {
        std::optional<FileModel> file = co_await files.getFile(id);
        // A gallery file that cannot be found is left out, so the gallery may be shorter than the
        // list of ids. The same holds for the pictures of an option below.
        if (file) gallery.append(*file);
    }
    QList<Option> options;
    for (const ProductOptionPtr& stored : storedOptions) {
        Option option{stored->name(), QString(), {}};
        if (const auto* pictures = dynamic_cast<const ImageProductOption*>(stored.get())) {
            option.type = QStringLiteral("image");
            const QList<ImageProductOptionItem> items = pictures->values();
            for (const ImageProductOptionItem& item : items) {
                std::optional<FileModel> file = co_await files.getFile(item.fileId());
                if (file) option.values.append(*file);
            }
        } else if (stored->type() == ProductOptionType::color) {
            option.type = QStringLiteral("color");
            for (const QString& name : stored->getValues()) {
                // Colours are stored by name and turned back into a QColor through the palette. A
                // name the palette does not know is kept as text, so the value stays in the option
                // instead of vanishing.
                if (std::optional<QColor> colour = ColorPalette::getColorByName(name))
                    option.values.append(*colour);
                else
                    option.values.append(name);
            }
        } else {
            option.type = QStringLiteral("text");
            for (const QString& text : stored->getValues()) option.values.append(text);
        }
        options.append(option);
    }
    if (!self) co_return;
    QList<ProductModel> variants = co_await listProductsByCatalog(catalog.id().value_or(0));
    if (!self) co_return;
    // Runs on its own so that the form does not wait for the categories. If the catalogue has no
    // category, the first one of the list is chosen when it arrives.
    startDetached(
        this, [this] { return getProductCategoryList(); }, kContext);
    // Variants taken out of a previously edited catalogue must not be deleted when this one is
    // saved.
    _removedProductIds.clear();
    _initialImage = image ? std::optional(image->content()) : std::nullopt;
    _initialImageId = catalog.imageId();
    // Set only now, when all requests have succeeded; this is what allows
    // updateCatalogWithProducts() to write this catalogue.
    _loadedCatalogId = catalog.id();
    update([&](ProductState& s) {
        s.type = catalog.productType().value_or(ProductType::storable);
        s.categorySelected = catalog.productCategrory();
        s.name = catalog.name().value_or(QString());
        // Shares its buffer with _initialImage, which is how a save recognises an untouched
        // picture.
        s.imageProductCatalog = _initialImage;
        s.unit = catalog.unitOfMesure().value_or(UnitOfMesure::unit);
        s.description = catalog.description().value_or(QString());
        s.nameCategory =
            catalog.productCategrory() ? catalog.productCategrory()->name() : QString();
        // Options may be changed only while no variant exists, since stored variants are built on
        // those options and their values.
        s.canModifyOption = variants.isEmpty();
        s.withoutOptions = catalog.withoutOptions();
        s.publishedOnTamsira = catalog.publishedOnTamsira();
        s.perishable = catalog.perishable();
        s.weight = catalog.weight();
        s.tamsiraCategoryId = catalog.tamsiraCategoryId();
        s.tamsiraCategoryLocked = catalog.tamsiraCategoryLocked();
        s.tamsiraAttributes = catalog.tamsiraAttributes().value_or(QJsonObject{});
        s.gallery = gallery;
        s.tags = catalog.tags().value_or(QStringList{});
        s.taxsSelected = chosen;
        s.options = options;
        s.productsToAdd = variants;
    });
    // The text cells do not follow the state, so they are filled separately, once the new state is
    // in place.
    nameController.setText(_state.name);
    descriptionController.setText(_state.description);
}

// ---- marketplace

void ProductProvider::setTamsiraAttribute(qint64 attributeId, const QJsonValue& value) {
    update([&](ProductState& s) {
        // Sets the attribute on the catalogue as a whole. A value that counts as empty removes it,
        // as withAttribute() does.
        s.tamsiraAttributes = withAttribute(s.tamsiraAttributes, attributeId, value);
    });
}

void ProductProvider::setVariantTamsiraAttribute(int index, qint64 attributeId,
                                                 const QJsonValue& value) {
    if (index < 0 || index >= _state.productsToAdd.size()) return;
    update([&](ProductState& s) {
        const ProductModel& variant = s.productsToAdd[index];
        // A variant without attributes starts from an empty map. The catalogue's own attributes
        // are not consulted or changed.
        s.productsToAdd[index] = variant.copyWith(
            {.tamsiraAttributes = withAttribute(variant.tamsiraAttributes().value_or(QJsonObject{}),
                                                attributeId, value)});
    });
}

// Takes one attribute off all the listed variants in a single update, leaving the catalogue's own
// value alone.
void ProductProvider::clearVariantTamsiraAttribute(qint64 attributeId) {
    const QString key = QString::number(attributeId);
    update([&](ProductState& s) {
        for (ProductModel& variant : s.productsToAdd) {
            const QJsonObject map = variant.tamsiraAttributes().value_or(QJsonObject{});
            // Variants that lack the attribute are not rebuilt, so one without a map does not gain
            // an empty one.
            if (!map.contains(key)) continue;
            QJsonObject without = map;
            without.remove(key);
            variant = withFields(variant,
                                 [&](ProductModel::Fields& f) { f.tamsiraAttributes = without; });
        }
    });
}

QList<TamsiraAttribute> ProductProvider::missingTamsiraAttributes(
    const QList<TamsiraAttribute>& attributes) const {
    QList<QJsonObject> variantMaps;
    // Variant maps are checked only from two variants up. With none or one, the list stays empty
    // and the catalogue's own attributes alone decide what is missing. A variant without a map
    // still adds an empty one, so it is counted.
    if (_state.productsToAdd.size() >= 2)
        for (const ProductModel& variant : _state.productsToAdd)
            variantMaps.append(variant.tamsiraAttributes().value_or(QJsonObject{}));
    return TamsiraAttributeValues::missingRequired(attributes, _state.tamsiraAttributes,
                                                   variantMaps);
}

// Writes the flag of a stored catalogue directly through the service, without touching the form,
// then refreshes the list to show the result.
QCoro::Task<void> ProductProvider::setPublishedOnTamsira(qint64 catalogId, bool published) {
    QPointer<ProductProvider> self(this);
    co_await _services.products.setPublishedOnTamsira(catalogId, published);
    if (self) startReloadOfShownPage();
}

}  // namespace kordavel
