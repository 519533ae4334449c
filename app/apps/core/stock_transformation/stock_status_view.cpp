/*
 * Shows stock levels per catalogue as a filterable, searchable list of cards, and starts stock
 * adjustments from it. The holder keeps the catalogues last read together with the current filter
 * and search, and signals each change. The view answers that signal by discarding its cards and
 * building new ones from a fresh snapshot, so no card is updated in place. Free functions do the
 * narrowing, and both the chip counts and the card list go through them, which keeps the two in
 * agreement. A completed adjustment asks the holder to load again, and the new quantities reach
 * the screen by the same signal.
 */
#include "apps/core/stock_transformation/stock_status_view.h"

#include "apps/core/stock_transformation/stock_adjust_dialog.h"
#include "apps/core/stock_transformation/stock_common.h"
#include "apps/core/stock_transformation/stock_line_row.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/design_system.h"
#include "core/components/errors/error_text.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/screen/status_bar.h"
#include "core/components/stock/stock_widgets.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/permissions/permission_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

// Services are dropped here, before any status or search is looked at, so they add neither a card
// nor a count. The order of the input is kept.
QList<ProductCatalogModel> stockedCatalogues(const QList<ProductCatalogModel>& catalogues) {
    QList<ProductCatalogModel> stocked;
    for (const ProductCatalogModel& catalogue : catalogues)
        if (catalogue.productType() != ProductType::service) stocked.append(catalogue);
    return stocked;
}

namespace {

// A hit in the catalogue name admits each of its variants, while a hit in a label admits just that
// variant. With variants "Red" and "Blue" under "Shirt", " shirt " finds both and "red" finds the
// first. A blank search matches everything, and a catalogue without a name can still be found by
// its variant labels.
bool matchesSearch(const QString& search, const ProductCatalogModel& catalogue,
                   const ProductModel& variant) {
    const QString wanted = search.trimmed().toLower();
    if (wanted.isEmpty()) return true;
    return catalogue.name().value_or(QString()).toLower().contains(wanted) ||
           variant.variantLabel().toLower().contains(wanted);
}

// A quantity that is not above a default Decimal adds no text, so the result may be empty and
// callers can append it without a check.
QStringList movements(const ProductModel& variant) {
    QStringList texts;
    if (variant.reservedQuantity() > Decimal())
        texts << translate(QStringLiteral("stockcell.reserved_n"),
                           {{QStringLiteral("qty"), variant.reservedQuantity().toString()}});
    if (variant.previewQuantity() > Decimal())
        texts << translate(QStringLiteral("stockcell.expected_n"),
                           {{QStringLiteral("qty"), variant.previewQuantity().toString()}});
    return texts;
}

// The variant label is added only when the catalogue has variants and the label is not empty, so
// the dialog title never ends in a bare dash.
QString adjustLabel(const ProductCatalogModel& catalogue, const ProductModel& variant) {
    QString label = stockCatalogueName(catalogue);
    if (catalogue.hasVariants() && !variant.variantLabel().isEmpty())
        label += QStringLiteral(" — ") + variant.variantLabel();
    return label;
}

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    paintText(label, [] { return AppColors::textSecondary(); });
    return label;
}

}  // namespace

// A variant has to pass both the filter and the search. With quantities giving one variant out of
// stock and one in stock, the out filter leaves just the first. A catalogue whose products are
// absent gives an empty list.
QList<ProductModel> shownVariants(const StockStatusState& state,
                                  const ProductCatalogModel& catalogue) {
    QList<ProductModel> shown;
    for (const ProductModel& variant : catalogue.products().value_or(QList<ProductModel>{})) {
        if (state.filter && stockStatusForQuantity(variant.quantity()) != *state.filter) continue;
        if (!matchesSearch(state.search, catalogue, variant)) continue;
        shown.append(variant);
    }
    return shown;
}

// A catalogue stays as soon as one of its variants is shown. One without any variants is therefore
// left out even when neither filter nor search is set.
QList<ProductCatalogModel> filteredCatalogues(const StockStatusState& state) {
    QList<ProductCatalogModel> filtered;
    for (const ProductCatalogModel& catalogue : stockedCatalogues(state.catalogues))
        if (!shownVariants(state, catalogue).isEmpty()) filtered.append(catalogue);
    return filtered;
}

// Clearing the search keeps the chip numbers steady while the user types. The counts need not add
// up to that of the unfiltered chip: a catalogue with one variant out and one in stock counts once
// under each of those two chips, but once in the total.
int stockStatusCount(const StockStatusState& state, std::optional<StockStatus> status) {
    // The cards the list would show under that chip: a catalogue of five variants is one row.
    StockStatusState asked = state;
    asked.filter = status;
    asked.search.clear();
    return int(filteredCatalogues(asked).size());
}

// Out of stock ends the scan at once because nothing ranks worse, while a low variant is only
// remembered, since a later one may still be out. An empty list yields in stock.
StockStatus worstStatus(const QList<ProductModel>& variants) {
    StockStatus worst = StockStatus::inStock;
    for (const ProductModel& variant : variants) {
        const StockStatus status = stockStatusForQuantity(variant.quantity());
        if (status == StockStatus::outOfStock) return status;
        if (status == StockStatus::lowStock) worst = status;
    }
    return worst;
}

// The loader keeps a pointer to the service, not a copy, so the service has to live as long as
// reads can start from this holder.
StockStatusHolder::StockStatusHolder(ProductService& products, QObject* parent)
    : RecordHolder([service = &products] { return loadStockCatalogues(*service); },
                   QStringLiteral("Reading the stock status"), parent) {}

// Builds a new value at each call: the catalogues come from the base's last value, empty before
// there is one, and the filter and search from this class.
StockStatusState StockStatusHolder::state() const {
    return {.catalogues = value().value_or(QList<ProductCatalogModel>{}),
            .filter = _filter,
            .search = _search};
}

// The signal goes out even when the filter is the one already set. Clicking a checked chip
// unchecks it in Qt, and the redraw this triggers is what checks it again.
void StockStatusHolder::setFilter(std::optional<StockStatus> filter) {
    _filter = filter;
    emit changed();
}

// Nothing is read from the service here; the text narrows the catalogues already held, and each
// edit leads to a redraw.
void StockStatusHolder::setSearch(const QString& search) {
    _search = search;
    emit changed();
}

// The holder, the adjustment service and the permissions are kept by reference and must outlive
// the view. The holder also carries the filter and search, so a view built later on the same
// holder starts with them.
StockStatusView::StockStatusView(StockStatusHolder& holder, ProductService& /*products*/,
                                 StockAdjustmentService& adjustments,
                                 PermissionService& permissions, DeviceSize size,
                                 StockStatusNavigation navigation, QWidget* parent)
    : QWidget(parent),
      _holder(holder),
      _adjustments(adjustments),
      _permissions(permissions),
      _navigation(std::move(navigation)) {
    setObjectName(QStringLiteral("stock_status_view"));
    auto* outer = new QVBoxLayout(this);
    const int margin = size == DeviceSize::mobile ? 12 : 24;
    outer->setContentsMargins(margin, margin, margin, margin);
    auto* bar = new QHBoxLayout;
    _back = new QPushButton(QStringLiteral("←"), this);
    _back->setObjectName(QStringLiteral("sts_back"));
    _back->setProperty("variant", "text");
    // Either navigation callback may be empty, and its button then does nothing.
    connect(_back, &QPushButton::clicked, this, [this] {
        if (_navigation.toDashboard) _navigation.toDashboard();
    });
    bar->addWidget(_back);
    _title = new PlainLabel(this);
    AppFonts::apply(_title, 22, QFont::Bold);
    bar->addWidget(_title, 1);
    _history = new QPushButton(this);
    _history->setObjectName(QStringLiteral("sts_history"));
    _history->setProperty("variant", "text");
    connect(_history, &QPushButton::clicked, this, [this] {
        if (_navigation.toAdjustments) _navigation.toAdjustments();
    });
    bar->addWidget(_history);
    _refresh = new QPushButton(QStringLiteral("⟳"), this);
    _refresh->setObjectName(QStringLiteral("sts_refresh"));
    _refresh->setProperty("variant", "text");
    connect(_refresh, &QPushButton::clicked, &_holder, &StockStatusHolder::load);
    bar->addWidget(_refresh);
    outer->addLayout(bar);

    outer->addWidget(StatusBar::boundTo(_holder, QStringLiteral("sts"), this));
    _filters = new QWidget(this);
    auto* chips = new FlowLayout(_filters);
    // The order here must match the names below and both arrays in render(), because a chip is
    // tied to its status and text by index alone.
    const std::optional<StockStatus> statuses[] = {std::nullopt, StockStatus::outOfStock,
                                                   StockStatus::lowStock, StockStatus::inStock};
    const char* names[] = {"sts_filter_all", "sts_filter_out", "sts_filter_low", "sts_filter_in"};
    for (int i = 0; i < 4; ++i) {
        auto* chip = new QPushButton(_filters);
        chip->setObjectName(QString::fromLatin1(names[i]));
        chip->setProperty("variant", "chip");
        chip->setCheckable(true);
        // Copied so that the lambda owns its status; the array is gone once the constructor
        // returns.
        const std::optional<StockStatus> status = statuses[i];
        connect(chip, &QPushButton::clicked, this, [this, status] { _holder.setFilter(status); });
        chips->addWidget(chip);
        _chips.append(chip);
    }
    outer->addWidget(_filters);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("sts_search"));
    _search->setClearButtonEnabled(true);
    // Set before the signal is connected, so restoring the holder's text does not send it back as
    // a new search.
    _search->setText(_holder.state().search);
    connect(_search, &QLineEdit::textChanged, &_holder, &StockStatusHolder::setSearch);
    outer->addWidget(_search);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sts_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    _cards = new QVBoxLayout(inner);
    _cards->setSpacing(8);
    // This stretch must stay the last item: it pushes the cards to the top, and render() inserts
    // in front of it.
    _cards->addStretch(1);
    outer->addWidget(scroll, 1);

    // During the first load there is no earlier list to keep, so render() runs and hides the
    // filters and the search field.
    connect(&_holder, &StockStatusHolder::changed, this, [this] {
        // A reload keeps what was shown until it ends.
        if (!_holder.loadState().loading || !_holder.hasValue()) render();
    });
    retranslate();
    // The holder may already have a value from before this view existed, in which case no signal
    // would come to draw it.
    render();
}

// Rebuilds the cards from one snapshot and refreshes the chips in place. The search field is not
// among the rebuilt widgets, so it keeps its focus and cursor while typing triggers redraws.
void StockStatusView::render() {
    // state() returns a temporary, and binding it to a const reference keeps it alive to the end
    // of this function.
    const StockStatusState& state = _holder.state();
    // Deletion waits for the event loop, so a widget still handling a signal is not destroyed
    // under it. Hiding takes the old cards out of the layout's space at once.
    for (QWidget* widget : _shown) {
        widget->hide();
        widget->deleteLater();
    }
    // Without this the next render would touch widgets that have since been deleted.
    _shown.clear();
    // The status line says that the first load runs, or that a load failed, in place of the
    // catalogues.
    const bool ready = _holder.hasValue() && _holder.loadState().error.isEmpty();
    _filters->setVisible(ready);
    _search->setVisible(ready);
    const std::optional<StockStatus> statuses[] = {std::nullopt, StockStatus::outOfStock,
                                                   StockStatus::lowStock, StockStatus::inStock};
    const char* keys[] = {"stock.filter_all", "stock.filter_out", "stock.filter_low",
                          "stock.filter_in"};
    for (int i = 0; i < 4; ++i) {
        _chips[i]->setText(translate(
            QString::fromLatin1(keys[i]),
            {{QStringLiteral("count"), QString::number(stockStatusCount(state, statuses[i]))}}));
        // The chips share no button group, so this comparison is what leaves exactly one checked.
        // setChecked() does not emit clicked(), so it cannot loop back into setFilter().
        _chips[i]->setChecked(state.filter == statuses[i]);
    }
    if (!ready) return;
    QWidget* inner = _cards->parentWidget();
    const auto show = [this](QWidget* widget) {
        // The index is that of the trailing stretch. With three old cards awaiting deletion the
        // count is 4, so the first new card goes in at 3 and the next at 4, which keeps the
        // catalogues in order.
        _cards->insertWidget(_cards->count() - 1, widget);
        _shown.append(widget);
    };
    const QList<ProductCatalogModel> filtered = filteredCatalogues(state);
    // Reached both when the filter or search excludes everything and when the read returned no
    // stocked catalogue.
    if (filtered.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("stock.no_match")), inner);
        none->setObjectName(QStringLiteral("sts_no_match"));
        none->setAlignment(Qt::AlignCenter);
        show(none);
        return;
    }
    for (const ProductCatalogModel& catalogue : filtered) show(catalogueCard(catalogue, inner));
}

QPushButton* StockStatusView::adjustButton(const ProductCatalogModel& catalogue,
                                           const ProductModel& variant, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("⚙"), parent);
    button->setObjectName(QStringLiteral("sts_adjust_%1").arg(variant.id().value_or(0)));
    button->setProperty("variant", "text");
    button->setToolTip(translate(QStringLiteral("stock_adjust.action")));
    button->setAccessibleName(button->toolTip());
    // The catalogue and variant are captured by value because the click comes long after
    // render()'s snapshot is gone. The dialog therefore starts from the quantity this card was
    // drawn with.
    connect(button, &QPushButton::clicked, this,
            [this, catalogue, variant] { adjust(catalogue, variant); });
    return button;
}

QWidget* StockStatusView::variantRow(const ProductCatalogModel& catalogue,
                                     const ProductModel& variant, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("sts_variant_%1").arg(variant.id().value_or(0)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    auto* texts = new QVBoxLayout;
    const QString label = variant.variantLabel();
    // A variant without a label is named by its id, so the row is never blank.
    texts->addWidget(new PlainLabel(
        label.isEmpty()
            ? translate(QStringLiteral("stock.variant_n"),
                        {{QStringLiteral("id"), QString::number(variant.id().value_or(0))}})
            : label,
        row));
    QStringList subtitle{translate(QStringLiteral("stock.on_hand"),
                                   {{QStringLiteral("qty"), variant.quantity().toString()}})};
    subtitle << movements(variant);
    texts->addWidget(mutedLabel(subtitle.join(QStringLiteral(" · ")), row));
    line->addLayout(texts, 1);
    line->addWidget(new StockStatusBadge(stockStatusForQuantity(variant.quantity()), row));
    // A variant without an id gets no button, as an adjustment is addressed by that id.
    if (_permissions.hasPermission(QStringLiteral("manage_stock")) && variant.id())
        line->addWidget(adjustButton(catalogue, variant, row));
    return row;
}

// Builds one of two forms: a flat card for a catalogue without variants, or a card with a
// collapsible body. The totals, counts and badge cover all variants; the filter and search only
// affect what the body lists and whether it starts open.
QWidget* StockStatusView::catalogueCard(const ProductCatalogModel& catalogue, QWidget* parent) {
    const StockStatusState& state = _holder.state();
    const qint64 id = catalogue.id().value_or(0);
    auto* card = new AppCard(nullptr, QMargins(12, 10, 12, 10), std::nullopt, parent);
    card->setObjectName(QStringLiteral("sts_card_%1").arg(id));
    auto* header = new QHBoxLayout;
    auto* image = new PlainLabel(card);
    QPixmap picture;
    // Absent image data and data that cannot be decoded both end in the placeholder glyph.
    if (catalogue.image() && picture.loadFromData(*catalogue.image()))
        image->setPixmap(picture.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        image->setText(QStringLiteral("▦"));
    image->setFixedSize(40, 40);
    image->setAlignment(Qt::AlignCenter);
    header->addWidget(image);
    auto* texts = new QVBoxLayout;
    auto* title = new PlainLabel(stockCatalogueName(catalogue), card);
    title->setObjectName(QStringLiteral("sts_card_title"));
    AppFonts::apply(title, 15, QFont::DemiBold);
    texts->addWidget(title);
    const QList<ProductModel> variants = catalogue.products().value_or(QList<ProductModel>{});
    const bool manage = _permissions.hasPermission(QStringLiteral("manage_stock"));

    // On-hand quantity and badge come from the catalogue itself, while reserved and expected
    // amounts and the adjust button use its first product, if there is one.
    if (!catalogue.hasVariants()) {
        QStringList subtitle{
            translate(QStringLiteral("stock.on_hand"),
                      {{QStringLiteral("qty"), catalogue.totalQuantity().toString()}})};
        if (!variants.isEmpty()) subtitle << movements(variants.first());
        auto* sub = mutedLabel(subtitle.join(QStringLiteral(" · ")), card);
        sub->setObjectName(QStringLiteral("sts_card_subtitle"));
        texts->addWidget(sub);
        header->addLayout(texts, 1);
        auto* badge = new StockStatusBadge(catalogue.stockStatus(), card);
        badge->setObjectName(QStringLiteral("sts_card_badge"));
        header->addWidget(badge);
        if (manage && !variants.isEmpty() && variants.first().id())
            header->addWidget(adjustButton(catalogue, variants.first(), card));
        card->contentLayout()->addLayout(header);
        return card;
    }

    int out = 0;
    int low = 0;
    // Counts the full list, not the shown one. Under the out filter, five variants with one out
    // and two low still read as five in total, one out, two low.
    for (const ProductModel& variant : variants) {
        const StockStatus status = stockStatusForQuantity(variant.quantity());
        if (status == StockStatus::outOfStock) ++out;
        if (status == StockStatus::lowStock) ++low;
    }
    QStringList subtitle{
        translate(QStringLiteral("stock.variants_total"),
                  {{QStringLiteral("count"), QString::number(variants.size())},
                   {QStringLiteral("qty"), catalogue.totalQuantity().toString()}})};
    if (out > 0)
        subtitle << translate(QStringLiteral("stock.variants_out"),
                              {{QStringLiteral("count"), QString::number(out)}});
    if (low > 0)
        subtitle << translate(QStringLiteral("stock.variants_low"),
                              {{QStringLiteral("count"), QString::number(low)}});
    auto* sub = mutedLabel(subtitle.join(QStringLiteral(" · ")), card);
    sub->setObjectName(QStringLiteral("sts_card_subtitle"));
    texts->addWidget(sub);
    header->addLayout(texts, 1);
    auto* badge = new StockStatusBadge(worstStatus(variants), card);
    badge->setObjectName(QStringLiteral("sts_card_badge"));
    header->addWidget(badge);
    auto* toggle = new QToolButton(card);
    toggle->setObjectName(QStringLiteral("sts_card_toggle"));
    toggle->setAutoRaise(true);
    toggle->setAccessibleName(stockCatalogueName(catalogue));
    header->addWidget(toggle);
    card->contentLayout()->addLayout(header);

    const bool narrowed = state.filter.has_value() || !state.search.trimmed().isEmpty();
    // The key remembers open or closed per catalogue, filter and whether a search is active.
    // Catalogue 7 with no filter and the search "red" gives "7|-1|1", and "blue" gives the same
    // key, so a choice made by hand survives further typing.
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(id)
                            .arg(state.filter ? int(*state.filter) : -1)
                            .arg(state.search.trimmed().isEmpty() ? 0 : 1);
    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("sts_card_body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    // The matrix is given all variants, so it is used only when nothing is narrowed and the
    // variants form a grid. Otherwise rows list just the variants that pass.
    if (narrowed || VariantStockGrid::of(variants).isEmpty()) {
        for (const ProductModel& variant : shownVariants(state, catalogue))
            column->addWidget(variantRow(catalogue, variant, body));
    } else {
        // Left empty for members who may not manage stock, which makes the matrix receive no
        // action for its cells.
        VariantStockMatrix::CellTap tap;
        if (manage) {
            // The matrix holds this callback, so it checks that the view still exists before using
            // it. The task ends without waiting for the dialog, which adjust() starts on its own.
            QPointer<StockStatusView> self(this);
            tap = [self, catalogue](const ProductModel& variant) -> QCoro::Task<void> {
                if (self) self->adjust(catalogue, variant);
                co_return;
            };
        }
        auto* matrix = new VariantStockMatrix(variants, tap, body);
        matrix->setObjectName(QStringLiteral("sts_matrix"));
        column->addWidget(matrix);
        if (manage) {
            auto* hint = mutedLabel(translate(QStringLiteral("variant_stock.tap_to_adjust")), body);
            AppFonts::apply(hint, 12);
            column->addWidget(hint);
        }
    }
    card->contentLayout()->addWidget(body);
    // Until the user has toggled this key, a narrowed card starts open to show its matches and an
    // unnarrowed one starts closed.
    const bool open = _expanded.value(key, narrowed);
    body->setVisible(open);
    toggle->setText(open ? QStringLiteral("▴") : QStringLiteral("▾"));
    // The raw pointers are valid here because body and toggle belong to the same card, and the
    // connection ends with the toggle. Storing the choice lets the next render() restore it on a
    // new card.
    connect(toggle, &QToolButton::clicked, this, [this, key, body, toggle] {
        const bool now = !body->isVisible();
        _expanded.insert(key, now);
        body->setVisible(now);
        toggle->setText(now ? QStringLiteral("▴") : QStringLiteral("▾"));
    });
    return card;
}

// Common end of the row buttons and the matrix cells. The permission is asked again at the click,
// since the card may have been built before it changed.
void StockStatusView::adjust(const ProductCatalogModel& catalogue, const ProductModel& variant) {
    if (!variant.id() || !mayManageStock(_permissions, this)) return;
    // The result arrives later, when the holder may be gone, hence the guarded pointer. Only a
    // successful outcome holding true triggers a reload; an error or false leaves the list as it
    // is.
    QPointer<StockStatusHolder> holder(&_holder);
    startDetached(this,
                  StockAdjustDialog::show(_adjustments, this, adjustLabel(catalogue, variant),
                                          variant.quantity(), *variant.id()),
                  QStringLiteral("Adjusting stock from the stock status"),
                  [holder](Outcome<bool> outcome) {
                      if (outcome.ok() && outcome.value() && holder) holder->load();
                  });
}

// Covers only the widgets that live as long as the view. Chip and card texts are set in render(),
// so a language change needs both calls.
void StockStatusView::retranslate() {
    _title->setText(translate(QStringLiteral("stock.status_title")));
    _history->setText(QStringLiteral("⟲ ") + translate(QStringLiteral("nav.stock_adjustments")));
    _refresh->setToolTip(translate(QStringLiteral("common.refresh")));
    // Copies the tooltip, so it must follow the line that sets it; the button's own text is just a
    // glyph.
    _refresh->setAccessibleName(_refresh->toolTip());
    _back->setAccessibleName(translate(QStringLiteral("common.back")));
    _search->setPlaceholderText(translate(QStringLiteral("stock.search_hint")));
    _search->setAccessibleName(_search->placeholderText());
}

void StockStatusView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        render();
    }
    QWidget::changeEvent(event);
}

}  // namespace kordavel
