/*
 * Shows product catalogues as a paged list whose rows come from ProductService. The holder gives
 * the list its columns, its row key and a fetch function, which turns the list's query into a
 * service query and awaits the answer. The page puts ListPage widgets over the holder's list,
 * shows the holder's load error above them and asks the holder to reload when the data changes.
 * The holder keeps a reference to the service and the page one to the holder, so the service must
 * outlive the holder and the holder the page.
 */
#include "tests/support/catalogue_list_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/list/list_page.h"
#include "core/helpers/enum_labels.h"
#include "core/services/localization/localization.h"
#include "core/services/management/product/product_service.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kordavel {

namespace {

using Column = ListColumn<ProductCatalogModel>;

// The service's call for the list's query: the page counted from 1, the typed texts as filters
// (the service binds them and matches "%" and "_" literally), the sort on its allowed keys.
QCoro::Task<Pagination<ProductCatalogModel>> fetchCatalogues(ProductService& products,
                                                             ListQuery query) {
    // The query is taken by value, so it lives in the coroutine's frame across the await; the
    // service is a plain reference and must still exist when a suspended load resumes.
    ProductService::CatalogListQuery asked;
    asked.name = query.filter(QStringLiteral("name"));
    asked.description = query.filter(QStringLiteral("description"));
    asked.page = servicePage(query.pageIndex, PageBase::fromOne);
    asked.pageSize = query.pageSize;
    asked.sortingList = toSortingProperties(query.sort);
    co_return co_await products.listProductCatalogs(asked);
}

QList<Column> columnsWith(std::function<void(const ProductCatalogModel&)> open) {
    Column variants = Column::text(
        FieldDefinition{.field = QStringLiteral("variants"),
                        .label = QStringLiteral("col.variants"),
                        .flex = 1,
                        .cardRole = CardRole::trailing},
        [](const ProductCatalogModel& c) {
            // Counts 0 both for a catalogue without variants and for one whose variants are absent
            // from the model. The locale is read at each call, so the digits follow the current
            // default locale.
            return QLocale().toString(c.products() ? c.products()->size() : 0);
        },
        Qt::AlignTrailing | Qt::AlignVCenter);
    Column action;
    action.definition = FieldDefinition{
        .field = QStringLiteral("action"), .label = QStringLiteral("col.action"), .flex = 1};
    action.actions = {
        {{QStringLiteral("open"), QStringLiteral("common.open"), QStringLiteral("document-open")},
         std::move(open)}};
    // The searchable fields' names are the keys fetchCatalogues looks filters up by: renaming
    // "name" or "description" here alone would leave that filter unread.
    return {Column::text(FieldDefinition{.field = QStringLiteral("name"),
                                         .label = QStringLiteral("col.name"),
                                         .flex = 3,
                                         .searchable = true,
                                         .sortable = true,
                                         .cardRole = CardRole::title},
                         [](const ProductCatalogModel& c) { return c.name().value_or(QString()); }),
            Column::text(
                FieldDefinition{.field = QStringLiteral("description"),
                                .label = QStringLiteral("col.description"),
                                .flex = 4,
                                .searchable = true,
                                .sortable = true,
                                .cardRole = CardRole::subtitle},
                [](const ProductCatalogModel& c) { return c.description().value_or(QString()); }),
            Column::text(FieldDefinition{.field = QStringLiteral("type"),
                                         .label = QStringLiteral("col.type"),
                                         .flex = 2,
                                         .cardRole = CardRole::badge},
                         [](const ProductCatalogModel& c) {
                             return c.productType() ? label(*c.productType()) : QString();
                         }),
            variants, action};
}

}  // namespace

// The open action captures this before _opened is constructed, as the base is initialised first;
// that holds because the action runs only once the holder is complete. Opening catalogue 7 twice
// records 7, 7. A catalogue without an ID counts as 0, so several such rows would share one key.
CatalogueListHolder::CatalogueListHolder(ProductService& products, ListOptions options,
                                         QObject* parent)
    : PagedListHolder<ProductCatalogModel>(
          columnsWith([this](const ProductCatalogModel& c) { _opened.append(c.id().value_or(0)); }),
          [](const ProductCatalogModel& c) { return c.id().value_or(0); }, std::move(options),
          [&products](ListQuery query) { return fetchCatalogues(products, std::move(query)); },
          QStringLiteral("Loading catalogues"), parent) {}

CatalogueListPage::CatalogueListPage(CatalogueListHolder& holder, ScreenServices& services,
                                     QWidget* parent)
    : QWidget(parent), _holder(holder) {
    setObjectName(QStringLiteral("catalogue_list_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("catalogue_list_error"));
    _error->setWordWrap(true);
    _error->setContentsMargins(16, 0, 16, 0);
    column->addWidget(_error);
    // The inner function outlives this constructor's locals: it copies the layout, while the
    // captured reference leads to the caller's holder. The three layouts share one list, so its
    // state does not depend on which widget shows it.
    auto variant = [&holder](ListLayout layout) {
        return [&holder, layout](DeviceSize) -> QWidget* {
            return new ListPage(holder.list(), layout);
        };
    };
    column->addWidget(
        new ResponsiveLayoutBuilder(variant(ListLayout::cards), variant(ListLayout::cardColumns),
                                    variant(ListLayout::table), this),
        1);
    // The "product" key is needed beside "product_catalog" because the variants column counts
    // products: adding one changes a row here.
    _listener = new DataChangeListener(
        services.bus, services.database,
        {.keys = {QStringLiteral("product_catalog"), QStringLiteral("product")}, .tables = {}},
        [&holder] { holder.reload(); }, this);
    connect(&holder, &ListHolderBase::changed, this, &CatalogueListPage::render);
    // The holder may have failed a load before this page connected, so the label is set once
    // without waiting for the signal.
    render();
}

void CatalogueListPage::render() {
    const QString& error = _holder.loadState().error;
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
}

void CatalogueListPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
