/*
 * Offers a search over product catalogues and shows the details of the one chosen. Typed text goes
 * from the search field to the provider, which asks the product service and counts the searches
 * still running so that it can publish a loading state. A picked row comes back through select(),
 * which stores the catalogue and lets retranslate() write the details. That method also runs on a
 * language change, so texts are set in one place. Escape and the back key or button lead to the
 * dashboard through a callback.
 */
#include "apps/core/home/home_page.h"

#include "core/components/autocomplete/auto_complete.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/product/product_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

HomeSearchProvider::HomeSearchProvider(ProductService& products, QObject* parent)
    : QObject(parent), _products(products) {}

// The state is stored before the signal goes out, so a listener that reads it in its slot sees the
// new one.
void HomeSearchProvider::publish(HomeSearchState next) {
    _state = next;
    emit changed();
}

// Finds at most 10 catalogues by name. The text is taken by value because the coroutine is
// suspended during the request and a reference might not last that long.
QCoro::Task<QList<ProductCatalogModel>> HomeSearchProvider::fetcProducts(QString text) {
    QPointer<HomeSearchProvider> self(this);
    // Counts overlapping searches. With two running the count is 2; the first answer brings it to
    // 1 and loading stays true, the second to 0 and loading ends. A plain flag would be cleared by
    // the first.
    ++_running;
    publish(HomeSearchState{.loading = true});
    ProductService::CatalogListQuery query;
    query.name = text;
    query.pageSize = 10;
    // The failure is captured instead of thrown here, so that the count below goes down in either
    // case.
    Outcome<Pagination<ProductCatalogModel>> page =
        co_await capture(_products.listProductCatalogs(query));
    // The search ends here, found or failed: nothing keeps showing it as running once the last
    // one has answered.
    if (self) {
        --_running;
        publish(HomeSearchState{.loading = _running > 0});
    }
    // Thrown on after the state is settled, so the caller still learns of the failure. This and
    // the return below use no member and work without the provider.
    if (!page.ok()) std::rethrow_exception(page.failure());
    co_return page.value().items();
}

// Gives one field as text, empty when the catalogue has no value for it. A field name other than
// the two tested gives the catalogue's name, and so does a misspelt one.
QString catalogueField(const ProductCatalogModel& catalogue, const QString& field) {
    if (field == QStringLiteral("description")) return catalogue.description().value_or(QString());
    if (field == QStringLiteral("productType"))
        return catalogue.productType() ? label(*catalogue.productType()) : QString();
    return catalogue.name().value_or(QString());
}

namespace {

// The catalogue's picture, 40 by 40 and covering its square; an icon without one, another for
// bytes that are no picture.
QWidget* resultRow(const ProductCatalogModel& catalogue, std::function<void()> pick) {
    auto* row = new QPushButton();
    row->setFlat(true);
    row->setObjectName(QStringLiteral("home-result-%1").arg(catalogue.id().value_or(0)));
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(8, 4, 8, 4);
    auto* picture = new PlainLabel(row);
    picture->setObjectName(QStringLiteral("home-result-image"));
    picture->setFixedSize(40, 40);
    const QByteArray bytes = catalogue.image().value_or(QByteArray());
    QPixmap pixmap;
    if (bytes.isEmpty()) {
        picture->setPixmap(appIconPixmap(AppIcon::storefront, AppColors::textMuted(), 32));
        picture->setProperty("placeholder", true);
    } else if (pixmap.loadFromData(bytes)) {
        // Scaling by expanding makes the shorter side 40, and the copy cuts the rest. A picture of
        // 200 by 100 becomes 80 by 40, of which the left 40 columns are kept; a tall one keeps its
        // top.
        picture->setPixmap(
            pixmap.scaled(40, 40, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                .copy(0, 0, 40, 40));
    } else {
        picture->setPixmap(appIconPixmap(AppIcon::error, AppColors::textMuted(), 32));
        picture->setProperty("broken", true);
    }
    across->addWidget(picture);
    auto* name = new PlainLabel(catalogue.name().value_or(QString()), row);
    across->addWidget(name, 1);
    row->setAccessibleName(name->text());
    row->setMinimumHeight(48);
    // The row is sender and context at once, so the connection and the function it holds go when
    // the row does.
    QObject::connect(row, &QPushButton::clicked, row, std::move(pick));
    return row;
}

}  // namespace

HomePage::HomePage(HomeSearchProvider& search, std::function<void()> toDashboard, QWidget* parent)
    : QWidget(parent), _search(search), _toDashboard(std::move(toDashboard)) {
    setObjectName(QStringLiteral("home-page"));
    // The page must be able to take focus, or its key handler would not be reached when no child
    // has it.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // view() has to run before retranslate(): it creates the title and subtitle without text and
    // puts them in the lists that retranslate() goes through.
    scroll->setWidget(view(DeviceSize::desktop));
    column->addWidget(scroll);
    retranslate();
}

// Builds the content; the device size is not used. The labels and the details layout are also
// added to the member lists, through which their texts are set later.
QWidget* HomePage::view(DeviceSize) {
    auto* hero = new QWidget();
    hero->setObjectName(QStringLiteral("home-view"));
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* title = new PlainLabel(hero);
    title->setObjectName(QStringLiteral("home-title"));
    title->setWordWrap(true);
    AppFonts::apply(title, 32, QFont::Bold);
    _titles.append(title);
    column->addWidget(title);
    auto* subtitle = new PlainLabel(hero);
    subtitle->setObjectName(QStringLiteral("home-subtitle"));
    subtitle->setWordWrap(true);
    AppFonts::apply(subtitle, 24);
    _subtitles.append(subtitle);
    column->addWidget(subtitle);
    HomeSearchProvider* search = &_search;
    // Creating here stores nothing: the chosen result is an empty catalogue.
    const auto empty = [](QString) -> QCoro::Task<std::optional<ProductCatalogModel>> {
        co_return ProductCatalogModel(ProductCatalogModel::Fields{.id = 0});
    };
    auto* field = new AutoComplete<ProductCatalogModel>(
        {.fetchRecords = [search](QString text) { return search->fetcProducts(std::move(text)); },
         .onSelect = [this](const ProductCatalogModel& c) { select(c); },
         .itemBuilder =
             [](const ProductCatalogModel& c,
                AutoComplete<ProductCatalogModel>::OnTypedItemSelected picked) {
                 // Both are copied, because the click comes long after this builder has returned
                 // and its arguments are gone.
                 return resultRow(c, [picked, c] { picked(c); });
             },
         .onQuickAdd = empty,
         .onAddAndEdit = empty,
         .displayText = [](const ProductCatalogModel& c,
                           const QString& shown) { return catalogueField(c, shown); },
         .displayField = QStringLiteral("name"),
         .decoration = {.label = {}, .hint = trText(QStringLiteral("home.search_hint"))}},
        hero);
    field->setObjectName(QStringLiteral("home-search"));
    column->addWidget(field);
    // Left empty here; retranslate() fills it once a catalogue is chosen.
    auto* details = new QVBoxLayout();
    _details.append(details);
    column->addLayout(details);
    column->addStretch();
    return hero;
}

void HomePage::select(const ProductCatalogModel& catalogue) {
    _selected = catalogue;
    retranslate();
}

// Sets the texts anew in the current language and rebuilds the detail lines, so it can be called
// any number of times.
void HomePage::retranslate() {
    for (QLabel* t : _titles) t->setText(translate(QStringLiteral("home.welcome")));
    for (QLabel* s : _subtitles) s->setText(translate(QStringLiteral("home.welcome_hint")));
    for (QVBoxLayout* details : _details) {
        // Taking an item out of the layout hands it to the caller and leaves its widget alive, so
        // both are disposed of here. Without this, old lines would stay above the new ones.
        while (QLayoutItem* item = details->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        // With nothing chosen the area stays empty. An empty catalogue counts as chosen and gives
        // three lines with empty values.
        if (!_selected) continue;
        const struct {
            const char* name;
            const char* key;
            QString value;
        } lines[] = {
            {"home-detail-name", "home.detail_name", catalogueField(*_selected, "name")},
            {"home-detail-description", "home.detail_description",
             catalogueField(*_selected, "description")},
            {"home-detail-type", "home.detail_type", catalogueField(*_selected, "productType")}};
        for (const auto& l : lines) {
            auto* line = new PlainLabel(translate(QLatin1String(l.key), {{"value", l.value}}));
            line->setObjectName(QLatin1String(l.name));
            line->setWordWrap(true);
            AppFonts::apply(line, 18);
            details->addWidget(line);
        }
    }
}

// The base class gets the event too, after the texts are set.
void HomePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// The key counts as handled even without a callback, and does not go on to the parent. The check
// is needed because calling an empty std::function throws.
void HomePage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        if (_toDashboard) _toDashboard();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The back button of a mouse does the same as the back key; other buttons go to the base class.
void HomePage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        if (_toDashboard) _toDashboard();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace kordavel
