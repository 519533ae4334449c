/*
 * Lists the product catalogues page by page and runs the actions on them. The ProductProvider
 * holds the state: ProductListHolder fetches through it, reads the page back from its state, and
 * keeps the table's selection and the provider's selected list in step through follow() and
 * mirrorSelection(). ProductListPage shows that one holder in a layout chosen by width and
 * receives the row buttons through the holder's rowAction signal. Its delete, publish and print
 * actions are coroutines started by run(); those that use the page after a wait check first that
 * it still exists. Provider, holder and services must outlive the page.
 */
#include "apps/core/product/list/product_list_page.h"

#include "apps/core/product/state/product_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/list/list_page.h"
#include "core/components/list_page_header/list_page_header.h"
#include "core/components/responsive/device_size.h"
#include "core/components/screen/confirmation.h"
#include "core/components/screen/status_bar.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/enums/enum_support.h"
#include "core/models/format/display_format.h"
#include "core/models/tamsira/tamsira_category.h"
#include "core/services/localization/localization.h"
#include "core/services/management/product/product_service.h"
#include "core/services/pdf/qr_label_pdf_builder.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/tamsira/tamsira_category_service.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kordavel {

namespace {

using Column = ListColumn<ProductCatalogModel>;
const QString kManage = QStringLiteral("manage_products");

QString languageCode() {
    return Localization::instance().language();
}

// The catalogue's picture in a 40 by 40 circle, none when it has none or it cannot be read.
QVariant roundPicture(const ProductCatalogModel& c) {
    if (!c.image() || c.image()->isEmpty()) return {};
    QPixmap source;
    if (!source.loadFromData(*c.image())) return {};
    const int size = 40;
    QPixmap round(size, size);
    // A new pixmap starts with undefined pixels; without this fill the corners outside the circle
    // would show them.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, size, size);
    painter.setClipPath(clip);
    // Scaled to cover the square, not to fit inside it, then drawn from the top left. A 200 by 100
    // picture becomes 80 by 40, and its right 40 columns fall outside the pixmap.
    painter.drawPixmap(
        0, 0, source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return round;
}

// On hand is the catalogue's own total, while reserved is added up here over the variants: 2 and 3
// reserved give 5. A service gets an empty cell.
QString stockText(const ProductCatalogModel& c) {
    if (c.productType() == ProductType::service) return QString();
    Decimal reserved;
    for (const ProductModel& v : c.products().value_or(QList<ProductModel>{}))
        reserved += v.reservedQuantity();
    return translate(QStringLiteral("plist.stock_cell"),
                     {{QStringLiteral("onHand"), c.totalQuantity().toString()},
                      {QStringLiteral("reserved"), reserved.toString()}});
}

// The holder is only stored in the action handlers and not used here, because its constructor
// calls this before the holder itself is built.
QList<Column> columnsFor(ProductListHolder* holder) {
    Column name =
        Column::text(FieldDefinition{.field = QStringLiteral("name"),
                                     .label = QStringLiteral("col.name"),
                                     .flex = 2,
                                     .searchable = true,
                                     .sortable = true,
                                     .cardRole = CardRole::title},
                     [](const ProductCatalogModel& c) { return c.name().value_or(QString()); });
    name.value = [](const ProductCatalogModel& c, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return c.name().value_or(QString());
        if (role == Qt::DecorationRole) return roundPicture(c);
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    };
    Column price = Column::text(FieldDefinition{.field = QStringLiteral("price"),
                                                .label = QStringLiteral("col.price"),
                                                .flex = 1,
                                                .cardRole = CardRole::trailing,
                                                .fitsCells = true},
                                productPriceText, Qt::AlignTrailing | Qt::AlignVCenter);
    Column stock;
    stock.definition = FieldDefinition{.field = QStringLiteral("stock"),
                                       .label = QStringLiteral("col.stock"),
                                       .flex = 1,
                                       .cardRole = CardRole::badge,
                                       .fitsCells = true};
    stock.value = [](const ProductCatalogModel& c, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return stockText(c);
        // A status other than in stock or low takes the out-of-stock colour; a service falls
        // through and keeps the view's default.
        if (role == Qt::ForegroundRole && c.productType() != ProductType::service)
            return c.stockStatus() == StockStatus::inStock    ? AppColors::stockIn()
                   : c.stockStatus() == StockStatus::lowStock ? AppColors::stockLow()
                                                              : AppColors::stockOut();
        return {};
    };
    Column action;
    action.definition = FieldDefinition{
        .field = QStringLiteral("action"), .label = QStringLiteral("col.action"), .flex = 1};
    // Turns an action id into a handler that sends the id and the clicked catalogue out through
    // rowAction, so the columns need to know nothing of the page.
    auto emitting = [holder](const char* id) {
        const QString action = QString::fromLatin1(id);
        return
            [holder, action](const ProductCatalogModel& c) { emit holder->rowAction(action, c); };
    };
    // Each id is written twice, once for the button and once for the signal, and the page compares
    // the signal's text literally: a renamed id must change in all these places.
    action.actions = {
        {{QStringLiteral("delete"), QStringLiteral("plist.delete"), QStringLiteral("edit-delete")},
         emitting("delete")},
        {{QStringLiteral("publish"), QStringLiteral("plist.publish_toggle"),
          QStringLiteral("globe")},
         emitting("publish")},
        {{QStringLiteral("edit"), QStringLiteral("plist.edit"), QStringLiteral("document-edit")},
         emitting("edit")},
        {{QStringLiteral("cart"), QStringLiteral("plist.cart"), QStringLiteral("cart")},
         emitting("cart")},
    };
    return {name,
            Column::text(
                FieldDefinition{.field = QStringLiteral("description"),
                                .label = QStringLiteral("col.description"),
                                .flex = 2,
                                .searchable = true,
                                .sortable = true,
                                .cardRole = CardRole::hidden},
                [](const ProductCatalogModel& c) { return c.description().value_or(QString()); }),
            Column::text(FieldDefinition{.field = QStringLiteral("type"),
                                         .label = QStringLiteral("col.type"),
                                         .flex = 1,
                                         .searchable = true,
                                         .cardRole = CardRole::subtitle},
                         [](const ProductCatalogModel& c) {
                             return c.productType() ? label(*c.productType()) : QString();
                         }),
            price,
            stock,
            action};
}

}  // namespace

// One provider per owner: the first call creates it as the owner's child and loads its data, later
// calls find it among the direct children and do not load again. The owner deletes it, so the
// reference is good only while the owner lives.
ProductProvider& productProvider(QObject& owner, ScreenServices& services) {
    if (auto* existing = owner.findChild<ProductProvider*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* provider = new ProductProvider(services, &owner);
    provider->loadData();
    return *provider;
}

// Gives the single price when the variants agree and the lowest behind a prefix when they do not.
// Prices 12, 8 and 10 sort to 8, 10, 12, whose ends differ, so 8 is shown with the prefix; 8 and 8
// show 8 alone. No variants give an empty text.
QString productPriceText(const ProductCatalogModel& catalog) {
    const QList<ProductModel> variants = catalog.products().value_or(QList<ProductModel>{});
    if (variants.isEmpty()) return QString();
    QList<Decimal> prices;
    for (const ProductModel& v : variants) prices.append(v.sellPrice());
    std::sort(prices.begin(), prices.end());
    // Written from the exact amount, never through a binary double.
    const QString amount = display::money(prices.first());
    if (prices.first() != prices.last())
        return translate(QStringLiteral("col.price_from")) + u' ' + amount;
    return amount;
}

ProductListHolder::ProductListHolder(ProductProvider& provider, QObject* parent)
    : PagedListHolder<ProductCatalogModel>(
          columnsFor(this), [](const ProductCatalogModel& c) { return c.id().value_or(0); },
          {.pageSize = 12, .pageSizeOptions = {10, 12, 25, 50}, .multiselect = true},
          [&provider](ListQuery query) -> QCoro::Task<Pagination<ProductCatalogModel>> {
              // The provider may go while the read runs (the router closing down).
              QPointer<ProductProvider> held(&provider);
              // The fetched page is not taken from this call but from the provider's state
              // afterwards. Index, size and total are read there too and not from the query, so
              // they belong to the rows the provider holds.
              co_await provider.fetchProducts(query.filters, query.pageIndex, query.pageSize,
                                              query.sort);
              if (!held)
                  co_return Pagination<ProductCatalogModel>({}, query.pageIndex, query.pageSize, 0);
              const ProductState& s = held->state();
              co_return Pagination<ProductCatalogModel>(
                  s.productCatalogList, s.productCatalogListIndex, s.productCatalogListPageSize,
                  s.productCatalogListTotalCount);
          },
          QStringLiteral("Loading products"), parent),
      _provider(provider) {
    connect(&provider, &ProductProvider::changed, this, &ProductListHolder::follow);
    connect(&model(), &PagedTableModelBase::selectionChanged, this,
            &ProductListHolder::mirrorSelection);
}

// Brings the provider's changes into the table. Lists are compared by buffer address and size, not
// row by row: copied Qt lists share their buffer until one is changed, so the same address and
// size mean the same list.
void ProductListHolder::follow() {
    const ProductState& s = _provider.state();
    // The holder reloaded on its own (a data change, a new catalogue): show its page.
    if (s.productCatalogList.constData() != _shown.constData() ||
        s.productCatalogList.size() != _shown.size()) {
        // This copy also keeps the buffer alive, so a later list cannot be placed at the same
        // address and pass for the one shown.
        _shown = s.productCatalogList;
        if (_shown.constData() != model().items().constData())
            model().setPage(_shown, s.productCatalogListTotalCount);
    }
    // Only an emptied selection travels this way; other changes go from the table to the provider.
    // The test on selectedKeys() keeps a selection that is already empty from being cleared again.
    if (s.productCatalogSelectedList.isEmpty() && !model().selectedKeys().isEmpty())
        model().clearSelection();
}

// Rebuilds the provider's selected list from the table's keys. Models are at hand only for the
// current page, so catalogues picked on other pages are taken from the previous list. With keys 4,
// 7 and 15, a previous list of 4 and 7, and 15 on the current page, the result is 4, 7, 15;
// without key 7 it is 4, 15.
void ProductListHolder::mirrorSelection() {
    const auto& keys = model().selectedKeys();
    QList<ProductCatalogModel> next;
    QSet<qint64> kept;
    for (const ProductCatalogModel& c : _provider.state().productCatalogSelectedList) {
        const qint64 id = c.id().value_or(0);
        if (!keys.contains(id) || kept.contains(id)) continue;
        next.append(c);
        kept.insert(id);
    }
    for (const ProductCatalogModel& c : model().items()) {
        const qint64 id = c.id().value_or(0);
        if (keys.contains(id) && !kept.contains(id)) {
            next.append(c);
            kept.insert(id);
        }
    }
    // Set once at the end, since the first loop walks the very list this replaces.
    _provider.setProductCatalogSelectedList(next);
}

ProductListPage::ProductListPage(ProductListHolder& holder, ProductProvider& provider,
                                 ProductNavigation navigation, ScreenServices& services,
                                 QWidget* parent)
    : QWidget(parent),
      _holder(holder),
      _provider(provider),
      _navigation(std::move(navigation)),
      _services(services) {
    setObjectName(QStringLiteral("product_list_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);

    ListAction primary{QStringLiteral("plist.add"), AppIcon::add, [this] {
                           if (allowed()) _navigation.go(QStringLiteral("addproductWithoutOption"));
                       }};
    // Deleting the selection carries a test for when it is available; printing has none and
    // answers an empty selection with a message instead.
    QList<ListAction> more{
        {QStringLiteral("plist.print_qr"), AppIcon::receipt,
         [this] { run(printQrCodesForSelected()); }},
        {QStringLiteral("plist.order"), AppIcon::storefront,
         [this] {
             _navigation.go(QStringLiteral("order_new"), {},
                            {{QStringLiteral("type"), QStringLiteral("buy")}});
         }},
        {QStringLiteral("plist.delete_selected"), AppIcon::remove,
         [this] { run(deleteSelected()); }, true,
         [this] { return !_provider.state().productCatalogSelectedList.isEmpty(); }},
    };
    // Both headers are built once and the width picks one: a header rebuilt on every resize
    // would resize its own holder while it is being placed.
    auto* wide =
        new ListPageHeader(listPageTitle(QStringLiteral("nav.products")), primary, more, {}, this);
    _phoneHeader = new ListPageHeaderMobile(listPageTitle(QStringLiteral("nav.products")), primary,
                                            more, this);
    _wideHeader = wide;
    connect(&_provider, &ProductProvider::changed, wide, &ListPageHeader::refreshAvailable);
    column->addWidget(_wideHeader);
    column->addWidget(_phoneHeader);
    // The window may not have its final width yet; resizeEvent() places the headers again.
    placeHeader();

    // A list shows its own loading rows: the line says only what failed.
    column->addWidget(
        StatusBar::boundTo(holder, QStringLiteral("product_list"), this, {.showBusy = false}));

    // Makes a builder for one layout. The three builders show the same holder.list(), so a new
    // width changes the drawing without fetching into another list.
    auto variant = [&holder](ListLayout layout) {
        return [&holder, layout](DeviceSize) -> QWidget* {
            return new ListPage(holder.list(), layout);
        };
    };
    column->addWidget(
        new ResponsiveLayoutBuilder(variant(ListLayout::cards), variant(ListLayout::cardColumns),
                                    variant(ListLayout::table), this),
        1);
    connect(&holder, &ProductListHolder::rowAction, this,
            [this](const QString& action, const ProductCatalogModel& c) {
                const qint64 id = c.id().value_or(0);
                if (action == QLatin1String("delete")) run(deleteCatalog(c));
                if (action == QLatin1String("publish")) run(togglePublished(c));
                // The id is compared before allowed() is called, because a refusal shows a
                // message: the other way round, a refused delete would show it twice. Delete and
                // publish check the right inside their own coroutines.
                if (action == QLatin1String("edit") && allowed())
                    _navigation.go(QStringLiteral("product_edit"),
                                   {{QStringLiteral("productCatalogId"), QString::number(id)}});
            });
}

void ProductListPage::run(QCoro::Task<void> task) {
    startDetached(this, std::move(task), QStringLiteral("Product list"));
}

// Tells the user about a refusal itself, so callers just stop on false.
bool ProductListPage::allowed() {
    // The button was drawn for a user who may have lost the right since.
    if (_services.permissions.hasPermission(kManage)) return true;
    SnackBarWidget::show(this, translate(QStringLiteral("plist.no_permission")),
                         SnackBarType::error);
    return false;
}

// Measures the window, not the page: a page that fills only part of a wide window keeps the wide
// header.
void ProductListPage::placeHeader() {
    const bool phone = deviceSizeForWidth(window()->width()) == DeviceSize::mobile;
    _wideHeader->setVisible(!phone);
    _phoneHeader->setVisible(phone);
}

void ProductListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHeader();
}

// The device's back key leads to the dashboard. Returning without the base class leaves the event
// accepted, so no parent handles it as well.
void ProductListPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Back) {
        _navigation.go(QStringLiteral("dashboard"));
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The one danger body, with the key's text under the name the tests know.
Confirmation deleteQuestion(const QString& key) {
    return {.message = trText(key),
            .danger = true,
            .messageName = QStringLiteral("product_delete_text")};
}

}  // namespace

// Checks the right, then what still holds the catalogue, and only then asks the user. The
// catalogue comes by value because the signal's reference need not last past the first wait.
QCoro::Task<void> ProductListPage::deleteCatalog(ProductCatalogModel catalog) {
    if (!allowed()) co_return;
    QPointer<ProductListPage> self(this);
    const qint64 id = catalog.id().value_or(0);
    ProductProvider& provider = _provider;
    const QStringList holders = co_await _services.products.productCatalogHolders(id);
    if (!self) co_return;
    // Anything still holding the catalogue ends the attempt with a dialog that names the kinds.
    // Each holder is the tail of a translation key, so a new one needs its own product.held_by
    // entry.
    if (!holders.isEmpty()) {
        QStringList kinds;
        for (const QString& table : holders)
            kinds.append(translate(QStringLiteral("product.held_by.") + table));
        UIHelper::showErrorDialog(
            {DialogButton{.objectName = QStringLiteral("product_linked_cancel"),
                          .label = trText(QStringLiteral("common.cancel")),
                          .isDefault = true,
                          .isCancel = true}},
            this,
            translate(QStringLiteral("product.held_cannot_delete"),
                      {{QStringLiteral("holders"), kinds.join(QStringLiteral(", "))}}));
        co_return;
    }
    // A coroutine lambda reads its captures from the closure and not from its own frame, so the
    // closure is kept in a named variable that lasts through the wait below.
    std::function<QCoro::Task<void>()> action = [&provider, id]() -> QCoro::Task<void> {
        co_await provider.deleteProductCatalog(id);
    };
    QCoro::Task<bool> asked =
        confirmAndRun(this, deleteQuestion(QStringLiteral("plist.confirm_delete_one")), action);
    (void)co_await std::move(asked);
}

// Linked catalogues do not end the attempt as they do in deleteCatalog(): they only change the
// question the user is asked.
QCoro::Task<void> ProductListPage::deleteSelected() {
    if (!allowed()) co_return;
    if (_provider.state().productCatalogSelectedList.isEmpty()) co_return;
    QPointer<ProductListPage> self(this);
    ProductProvider& provider = _provider;
    const bool all = co_await provider.canDeleteSelectedProductCatalogs();
    if (!self) co_return;
    const QString key =
        all ? QStringLiteral("plist.confirm_delete_selected") : QStringLiteral("plist.some_linked");
    // No ids are passed: the provider works from its own selection at the moment the action runs.
    std::function<QCoro::Task<void>()> action = [&provider]() -> QCoro::Task<void> {
        co_await provider.deleteSelectedProductCatalogs();
    };
    QCoro::Task<bool> asked = confirmAndRun(this, deleteQuestion(key), action);
    (void)co_await std::move(asked);
}

// Publishing needs the catalogue to be ready; withdrawing it does not and goes straight to the
// last call.
QCoro::Task<void> ProductListPage::togglePublished(ProductCatalogModel catalog) {
    if (!allowed()) co_return;
    QPointer<ProductListPage> self(this);
    const qint64 id = catalog.id().value_or(0);
    ProductProvider& provider = _provider;
    if (!catalog.publishedOnTamsira()) {
        const TamsiraReadiness readiness = co_await _services.tamsiraCategories.readinessOf(id);
        if (!self) co_return;
        if (!readiness.ready()) {
            QString message;
            // Missing attributes are named only once there is a category; before that the category
            // alone is asked for. Missing Size and Material are listed as Size, Material.
            if (readiness.hasCategory()) {
                QStringList names;
                for (const TamsiraAttribute& a : readiness.missing())
                    names.append(a.name(languageCode()));
                message = translate(QStringLiteral("product.tamsira_need_attributes"),
                                    {{QStringLiteral("names"), names.join(QStringLiteral(", "))}});
            } else {
                message = translate(QStringLiteral("product.tamsira_need_category"));
            }
            auto* dialog = new AppDialog(this, trText(QStringLiteral("product.tamsira_not_ready")));
            dialog->setObjectName(QStringLiteral("product_not_ready_dialog"));
            auto* text = new PlainLabel(message, dialog);
            text->setObjectName(QStringLiteral("product_not_ready_text"));
            text->setWordWrap(true);
            dialog->setContent(text);
            dialog->addButton({.objectName = QStringLiteral("product_not_ready_cancel"),
                               .label = trText(QStringLiteral("common.cancel")),
                               .onPressed = [](AppDialog& d) { d.finish(0); },
                               .isCancel = true});
            // Only the code 1 leads on to the editor; another result just ends the coroutine.
            dialog->addButton({.objectName = QStringLiteral("product_not_ready_complete"),
                               .label = trText(QStringLiteral("product.tamsira_complete")),
                               .kind = DialogButton::Kind::filled,
                               .onPressed = [](AppDialog& d) { d.finish(1); },
                               .isDefault = true});
            // The dialog deletes itself once closed, together with the text it owns, so after the
            // wait only the returned code may be used and not the pointer.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
            const int complete = co_await closed(dialog);
            if (complete == 1 && self)
                _navigation.go(QStringLiteral("product_edit"),
                               {{QStringLiteral("productCatalogId"), QString::number(id)}});
            // Nothing is published on this path, even when the user goes on to complete the
            // product: publishing takes another click.
            co_return;
        }
    }
    // Sends the opposite of the state the clicked row had: true for an unpublished catalogue,
    // false for a published one.
    co_await provider.setPublishedOnTamsira(id, !catalog.publishedOnTamsira());
}

// Prints the labels of the whole selection as one document. Two cases end early, each with its own
// message: nothing selected, and a selection that yields no label.
QCoro::Task<void> ProductListPage::printQrCodesForSelected() {
    const QList<ProductCatalogModel> selected = _provider.state().productCatalogSelectedList;
    if (selected.isEmpty()) {
        SnackBarWidget::show(this, translate(QStringLiteral("plist.select_for_qr")),
                             SnackBarType::error);
        co_return;
    }
    QList<QrLabelData> labels;
    // Catalogues giving 3, 0 and 2 labels make one list of 5; the one without labels is passed
    // over silently.
    for (const ProductCatalogModel& c : selected)
        labels.append(QrLabelPdfBuilder::labelsForCatalog(c));
    if (labels.isEmpty()) {
        SnackBarWidget::show(this, translate(QStringLiteral("plist.no_variants")),
                             SnackBarType::error);
        co_return;
    }
    // The painter shares ownership, so the document lives until the last copy of the painter is
    // gone.
    auto document = std::make_shared<pdf::PdfDocument>(QrLabelPdfBuilder::build(labels));
    // Named first: g++ 12 released the painter's copy of the document twice when it was made
    // inside the awaited call.
    PrintDialog::Painter paint = [document](QPrinter& printer) { document->paint(printer); };
    QCoro::Task<bool> printed =
        _services.seams.print.print(this, QrLabelPdfBuilder::fileName(), std::move(paint));
    co_await std::move(printed);
}

}  // namespace kordavel
