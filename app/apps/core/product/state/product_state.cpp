/*
 * Compares product states and option values by content, and turns an option value into the text a
 * variant stores. ProductState equality walks its lists through one helper, which takes a separate
 * comparison for each kind of element. For taxes and categories that comparison adds fields such
 * as the name to the model's own ==, so a renamed category counts as a change.
 */
#include "apps/core/product/state/product_state.h"

#include "core/helpers/theme/color_palette.h"

namespace kordavel {

namespace {

// Pairs elements by position, so the same values in another order are unequal. The size check
// comes first and keeps b[i] in range.
template <typename T, typename Same>
bool sameLists(const QList<T>& a, const QList<T>& b, Same same) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

bool sameFile(const FileModel& a, const FileModel& b) {
    return a.fileId() == b.fileId() && a.id() == b.id() && a.title() == b.title() &&
           a.content() == b.content() && a.mime() == b.mime();
}

}  // namespace

bool sameOptionValue(const OptionValue& a, const OptionValue& b) {
    // Both sides must hold the same alternative, or std::get on b below would throw. The text
    // "red" and the colour red are therefore unequal.
    if (a.index() != b.index()) return false;
    if (const auto* text = std::get_if<QString>(&a)) return *text == std::get<QString>(b);
    // rgba() compares the 8-bit channels including alpha, so a colour held as HSV equals the same
    // colour held as RGB, which QColor's own == would refuse.
    if (const auto* colour = std::get_if<QColor>(&a))
        return colour->rgba() == std::get<QColor>(b).rgba();
    return sameFile(std::get<FileModel>(a), std::get<FileModel>(b));
}

bool Option::operator==(const Option& other) const {
    return name == other.name && type == other.type &&
           sameLists(values, other.values, sameOptionValue);
}

// The type is tried first, then the alternative the value really holds, so a mismatched pair still
// gives a text: type "text" with pure red yields "#ff0000", and type "color" with a string yields
// that string.
QString optionValueName(const QString& type, const OptionValue& value) {
    if (type == QLatin1String("color"))
        if (const auto* colour = std::get_if<QColor>(&value))
            return ColorPalette::getNameByColor(*colour);
    if (type == QLatin1String("image"))
        if (const auto* file = std::get_if<FileModel>(&value)) return file->title();
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* colour = std::get_if<QColor>(&value)) return colour->name();
    return std::get<FileModel>(value).title();
}

bool ProductState::operator==(const ProductState& o) const {
    // Catalogues and variants count as changed when their text form differs.
    auto byText = [](const auto& a, const auto& b) { return a.toString() == b.toString(); };
    auto equal = [](const auto& a, const auto& b) { return a == b; };
    auto sameTax = [](const TaxModel& a, const TaxModel& b) {
        return a == b && a.name() == b.name();
    };
    auto sameCategory = [](const ProductCategoryModel& a, const ProductCategoryModel& b) {
        return a == b && a.name() == b.name() && a.path() == b.path() &&
               a.parentId() == b.parentId();
    };
    // Presence is compared first, so the dereferences run only when both sides hold a category;
    // two empty ones are equal.
    const bool sameSelected =
        categorySelected.has_value() == o.categorySelected.has_value() &&
        (!categorySelected || sameCategory(*categorySelected, *o.categorySelected));
    // A field added to ProductState must be added to this chain too, or two states that differ in
    // it alone will compare equal.
    return type == o.type && sameSelected && name == o.name &&
           sameLists(gallery, o.gallery, sameFile) &&
           imageProductCatalog == o.imageProductCatalog && buyPrice == o.buyPrice &&
           sellingPrice == o.sellingPrice && unit == o.unit && quantity == o.quantity &&
           tags == o.tags && description == o.description && nameCategory == o.nameCategory &&
           canModifyOption == o.canModifyOption && loading == o.loading &&
           sameLists(productCatalogList, o.productCatalogList, byText) &&
           sameLists(productCatalogSelectedList, o.productCatalogSelectedList, byText) &&
           sameLists(productCategoryList, o.productCategoryList, sameCategory) &&
           sameLists(productTaxList, o.productTaxList, sameTax) &&
           sameLists(taxsSelected, o.taxsSelected, sameTax) &&
           sameLists(options, o.options, equal) &&
           sameLists(selectedOptions, o.selectedOptions, equal) &&
           sameLists(productsToAdd, o.productsToAdd, byText) &&
           selectedOptionType == o.selectedOptionType && withoutOptions == o.withoutOptions &&
           publishedOnTamsira == o.publishedOnTamsira && perishable == o.perishable &&
           weight == o.weight && tamsiraCategoryId == o.tamsiraCategoryId &&
           tamsiraCategoryLocked == o.tamsiraCategoryLocked &&
           tamsiraAttributes == o.tamsiraAttributes &&
           productCatalogListIndex == o.productCatalogListIndex &&
           productCatalogListPageSize == o.productCatalogListPageSize &&
           productCatalogListTotalCount == o.productCatalogListTotalCount &&
           displayMode == o.displayMode && gridViewAllDataLoaded == o.gridViewAllDataLoaded;
}

}  // namespace kordavel
