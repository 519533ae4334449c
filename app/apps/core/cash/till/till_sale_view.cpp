/*
 * Draws the till's sale screen over a sale kept by a holder that outlives the view. Input goes one
 * way: clicks and typed text call the holder's setters or start a detached task, and the holder's
 * changed signal makes redraw write the state back into the widgets. The product, sale and side
 * columns are built once; arrange only makes a new frame around them when the width crosses a
 * threshold. Fixed texts are kept as small setters that run again on a language change, while
 * texts that depend on the sale are written by redraw. Product tiles are rebuilt only when the
 * product list has a new version.
 */
#include "apps/core/cash/till/till_sale_view.h"

#include "apps/core/cash/till/till_checkout.h"
#include "apps/core/cash/till/till_movement_dialog.h"
#include "apps/core/cash/till/till_refund_dialog.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/routing/router_location.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/cash/money.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_ticket_link.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Used in the three-column layout only, where the other two columns share the remaining width
// equally.
constexpr int kSideWidth = 330;
// The most height the product column may take when the columns are stacked, so that the sale below
// stays within reach.
constexpr int kNarrowProducts = 520;
constexpr int kTileWidth = 170;
constexpr int kTileHeight = 205;
// Both the fixed row height of the cart table and the factor fitCart uses for the table's height,
// so the two stay in step.
constexpr int kCartRow = 52;

// The colour is set in the label's own palette, so it does not spread to its neighbours. Without a
// name the object name is left unset.
QLabel* posMuted(const QString& text, const QString& name = {}) {
    auto* label = new PlainLabel(text);
    if (!name.isEmpty()) label->setObjectName(name);
    AppFonts::apply(label, 12);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, AppColors::textMuted());
    label->setPalette(p);
    return label;
}

// Callers that pass an empty label hand the button to keyed, which fills in both the text and the
// accessible name in the language shown.
QPushButton* posButton(const QString& name, const QString& label, const char* variant = nullptr) {
    auto* button = new QPushButton(label);
    button->setObjectName(name);
    button->setAccessibleName(label);
    // Set before the button is first shown, so a style sheet rule on the property applies without
    // polishing again. Without a variant the property stays unset and the button keeps the plain
    // style.
    if (variant) button->setProperty("variant", variant);
    return button;
}

// The amount is in minor units. A missing one, such as a total too large for 64 bits, is written
// as a dash and not as zero, which would read as a real amount.
QString posMoney(const std::optional<qint64>& minor, const QString& symbol) {
    return minor ? Money::format(*minor, false, symbol) : QStringLiteral("-");
}

// A square step button: disabled without an action.
QPushButton* posStep(const QString& name, const QString& glyph, const QString& accessible) {
    auto* button = new QPushButton(glyph);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    button->setFixedSize(48, 48);
    AppFonts::apply(button, 20, QFont::Bold);
    return button;
}

// An icon, a small caption, and a value.
QWidget* posInfoBox(AppIcon icon, QLabel* caption, QWidget* value) {
    // The caption and the value become children of the box once the layouts are joined, so they
    // are deleted with it. The view may keep pointers to them for as long as the box lives.
    auto* box = new QFrame;
    box->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(box);
    row->addWidget(new IconView(icon, 22, [] { return AppColors::primary(); }));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(caption);
    texts->addWidget(value);
    row->addLayout(texts, 1);
    return box;
}

// A caption and an amount with the currency.
QWidget* posTotalLine(QLabel* caption, MoneyText* amount) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    // The caption takes the spare width, which pushes the amount to the far edge.
    row->addWidget(caption, 1);
    row->addWidget(amount);
    return line;
}

// Missing, empty and undecodable bytes all end in the storefront icon, so callers always get
// something to draw. A picture keeps its proportions inside the square: one of 400 by 200 with a
// side of 96 becomes 96 by 48.
QPixmap posPicture(const std::optional<QByteArray>& bytes, int side) {
    if (bytes && !bytes->isEmpty()) {
        const QImage image = QImage::fromData(*bytes);
        if (!image.isNull())
            return QPixmap::fromImage(
                image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return appIconPixmap(AppIcon::storefront, AppColors::textMuted(), side);
}

// The tile of one catalogue: its picture, its name on two lines at most and its lowest price
// (`priceText` re-sets the price with its unit in the language shown).
QPushButton* posTile(const TillProduct& product, const QString& symbol,
                     std::function<void()>& priceText) {
    // The click is not connected here; redrawProducts does that, as it has the holder and the
    // product to add.
    auto* tile = new QPushButton;
    tile->setObjectName(QStringLiteral("posTile_") +
                        QString::number(product.catalogue().id().value_or(0)));
    tile->setAccessibleName(product.name());
    tile->setFixedSize(kTileWidth, kTileHeight);
    tile->setProperty("variant", "outlined");
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 8, 8, 8);
    auto* picture = new PlainLabel;
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(posPicture(product.image(), 96));
    column->addWidget(picture, 1);
    auto* name = new ElidedLabel(product.name());
    name->setObjectName(QStringLiteral("posTileName"));
    name->setMaxLines(2);
    AppFonts::apply(name, 13, QFont::DemiBold);
    column->addWidget(name);
    // A catalogue without a unit counts as sold by the piece, so its price gets no unit suffix.
    const UnitOfMesure unit = product.catalogue().unitOfMesure().value_or(UnitOfMesure::unit);
    auto* price = new PlainLabel;
    // The amount is converted once and kept, since only the unit's wording depends on the
    // language. The setter holds a bare pointer to the price label, so it must not be called after
    // the tile is deleted; redrawProducts drops the old setters together with the old tiles.
    priceText = [price, minor = tillMinor(product.fromPrice()), symbol, unit] {
        price->setText(posMoney(minor, symbol) + tillPerUnit(unit));
    };
    priceText();
    price->setObjectName(QStringLiteral("posTilePrice"));
    QPalette p = price->palette();
    p.setColor(QPalette::WindowText, AppColors::primary());
    price->setPalette(p);
    AppFonts::apply(price, 13, QFont::Bold);
    column->addWidget(price);
    return tile;
}

// A column's widget in a scroll area of its own.
QScrollArea* posScroll(QWidget* inner, const QString& name) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    // The inner widget follows the width of the area. With the horizontal bar switched off below,
    // this is what makes the contents wrap or shrink to the column.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    return scroll;
}

// The label comes from the cash payment mode that matches the sale's mode, so the till uses the
// same wording as the cash enums. A mode without a match gets the text for cash.
QString posModeKey(PaymentMode mode) {
    const std::optional<CashPaymentMode> cash = CashTicketLink::cashModeOf(mode);
    return QStringLiteral("cash.enum.payment.") + enumName(cash.value_or(CashPaymentMode::cash));
}

}  // namespace

// ---- panel ----

TillPanel::TillPanel(const QString& title, std::optional<AppIcon> icon, bool expand,
                     QWidget* parent)
    : QFrame(parent) {
    // With expand, the panel and its body take the spare height of the column. Without it, the
    // Maximum policy keeps the panel no taller than its contents ask for.
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Preferred, expand ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    // A panel with neither title nor icon gets no header row at all, so no empty line is left
    // above its body. The payment panel is made this way.
    if (!title.isEmpty() || icon) {
        auto* header = new QHBoxLayout;
        if (icon) header->addWidget(new IconView(*icon, 20, [] { return AppColors::primary(); }));
        _title = new PlainLabel(title);
        _title->setObjectName(QStringLiteral("tillPanelTitle"));
        AppFonts::apply(_title, 15, QFont::Bold);
        header->addWidget(_title, 1);
        column->addLayout(header);
    }
    _body = new QVBoxLayout;
    column->addLayout(_body, expand ? 1 : 0);
}

void TillPanel::setTitle(const QString& title) {
    // The test covers a panel made without a header, which has no label to write to.
    if (_title) _title->setText(title);
}

// ---- cart model ----

void TillCartModel::setLines(const QList<TillCartLine>& lines) {
    // The whole model is reset, as the holder replaces its state whole and says nothing about
    // which line changed. A reset also drops the table's selection, which redrawCart therefore
    // sets again afterwards.
    beginResetModel();
    _lines = lines;
    endResetModel();
}

// The cart is a flat table: a valid parent is a cell, and cells have no children. Only the invalid
// root index has rows; columnCount follows the same rule.
int TillCartModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_lines.size());
}

int TillCartModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

// The table asks for the picture whenever it paints a row, so the decoded and scaled result is
// kept by catalogue id. Lines for different variants of one catalogue share the same thumbnail.
QPixmap TillCartModel::thumbOf(const TillProduct& product) const {
    const qint64 key = product.catalogue().id().value_or(0);
    auto found = _thumbs.constFind(key);
    if (found != _thumbs.constEnd()) return *found;
    const QPixmap made = posPicture(product.image(), kThumb);
    _thumbs.insert(key, made);
    return made;
}

// A role not handled for a column falls through to an empty value, which leaves the choice to the
// view's defaults.
QVariant TillCartModel::data(const QModelIndex& index, int role) const {
    // The row is tested against the present lines, so an index beyond the end gives an empty value
    // and never reaches at().
    if (!index.isValid() || index.row() >= _lines.size()) return {};
    const TillCartLine& line = _lines.at(index.row());
    const UnitOfMesure unit = line.unit();
    switch (index.column()) {
        case product:
            // The tooltip repeats the description because the cell cuts a long one short with an
            // ellipsis.
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                return line.cartLine().description();
            if (role == Qt::DecorationRole) return thumbOf(line.product);
            break;
        case quantity:
            if (role == Qt::DisplayRole) return tillQuantityText(line.quantity, unit);
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            break;
        case price:
            if (role == Qt::DisplayRole)
                return posMoney(tillMinor(line.variant.sellPrice()), QString()) + tillPerUnit(unit);
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignVCenter | Qt::AlignTrailing);
            break;
        case total:
            // Two signs mean two things: an ellipsis stands for a line still waiting to be priced,
            // a dash for a total that was priced but does not fit in 64 bits of minor units.
            if (role == Qt::DisplayRole)
                return line.total ? posMoney(tillMinor(*line.total), QString())
                                  : QStringLiteral("\u2026");
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignVCenter | Qt::AlignTrailing);
            if (role == Qt::FontRole) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            break;
        case remove:
            // The column shows only an icon, so the tooltip and the accessible text carry its
            // meaning. The click itself is handled in buildSale.
            if (role == Qt::DecorationRole)
                return appIconPixmap(AppIcon::close, AppColors::danger(), 18);
            if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
                return translate(QStringLiteral("cash.pos.delete"));
            break;
        default:
            break;
    }
    return {};
}

QVariant TillCartModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The cart table hides its own header and buildSale draws the headings as labels above it.
    // These names are what the model answers when asked; the removal column has none.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case product:
            return translate(QStringLiteral("cash.pos.col_product"));
        case quantity:
            return translate(QStringLiteral("cash.pos.col_qty"));
        case price:
            return translate(QStringLiteral("cash.pos.col_price"));
        case total:
            return translate(QStringLiteral("cash.pos.col_total"));
        default:
            return QString();
    }
}

// ---- view ----

PosView::PosView(TillSaleHolder& holder, ScreenServices& services, RouterLocation& router,
                 QWidget* parent)
    : QWidget(parent), _holder(holder), _services(services), _router(router) {
    setObjectName(QStringLiteral("posView"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(8, 8, 8, 8);
    // The columns are made without a parent and live as long as the view. The first arrange puts
    // them under it, so arrange has to run after all three are built.
    _productColumn = buildProducts();
    _saleColumn = buildSale();
    _sideColumn = buildSide();
    // A view made again over a kept sale (after a lock) shows its search.
    {
        // Without the blocker, setText would emit textChanged and send the kept text back to the
        // holder as if the cashier had just typed it.
        const QSignalBlocker quiet(_search);
        _search->setText(_holder.state().searchText);
    }
    // The view is the context of the connection, so it ends with the view while the holder and its
    // sale live on.
    connect(&_holder, &TillSaleHolder::changed, this, [this] { redraw(); });
    // The width at this point is only provisional. resizeEvent arranges again once the view has
    // been given its real size.
    arrange();
    redraw();
}

// Runs the setter at once, then stores it for changeEvent; the call comes first because a
// moved-from function can no longer be relied on. Setters hold bare widget pointers, so only
// widgets that live as long as the view belong here. Tiles come and go, and their setters are kept
// in a list of their own.
void PosView::keepText(std::function<void()> set) {
    set();
    _texts.append(std::move(set));
}

// Returns the same label, so that a caption can be made, translated and placed in a single
// expression.
QLabel* PosView::keyed(QLabel* label, const QString& key) {
    keepText([label, key] { label->setText(translate(key)); });
    return label;
}

QPushButton* PosView::keyed(QPushButton* button, const QString& key) {
    // The accessible name is set again together with the text, so a screen reader does not keep
    // announcing the former language.
    keepText([button, key] {
        button->setText(translate(key));
        button->setAccessibleName(button->text());
    });
    return button;
}

TillPanel* PosView::keyedPanel(const QString& key, std::optional<AppIcon> icon, bool expand) {
    // The title is passed to the constructor as well as to the setter, because a panel makes its
    // header label only when it is given a title or an icon. Made empty, it would leave setTitle
    // nothing to write to.
    auto* panel = new TillPanel(translate(key), icon, expand);
    keepText([panel, key] { panel->setTitle(translate(key)); });
    return panel;
}

void PosView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    // Tiles are not rebuilt for a language change, since the product list keeps its version. Their
    // price setters are therefore run separately from the fixed texts.
    for (const auto& set : _texts) set();
    for (const auto& set : _tileTexts) set();
    // The texts drawn from the state (the confirmation, the customer, the cart's cells).
    redraw();
}

// The thresholds are tested from the widest down and belong to the wider layout: a width exactly
// at kThreeColumns already gets three columns.
PosView::Layout PosView::layoutFor(int width) {
    if (width >= kThreeColumns) return Layout::threeColumns;
    if (width >= kTwoColumns) return Layout::twoColumns;
    return Layout::oneColumn;
}

void PosView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The frame is settled before the cart is fitted, because a change of layout also changes the
    // width the cart has.
    arrange();
    fitCart();
}

void PosView::arrange() {
    const Layout wanted = layoutFor(width());
    // Most resizes stay within one layout and end here, which keeps the scroll positions. The flag
    // lets the first run through even if the stored layout happens to equal the wanted one.
    if (_arrangedOnce && wanted == _layout) return;
    _arrangedOnce = true;
    _layout = wanted;
    // The columns stay; only the frame around them is made anew. A scroll area deletes the
    // widget it holds, so each gives its widget back first.
    QList<QWidget*> taken;
    for (QScrollArea* scroll : _frameScrolls)
        if (QWidget* inner = scroll->takeWidget()) taken << inner;
    // The list is emptied before the old frame is deleted, as that deletes the scroll areas and
    // would leave dangling pointers behind.
    _frameScrolls.clear();
    // A column may still sit in the old frame or in a stack inside a scroll area. Moving all three
    // under the view first keeps them alive when those containers are deleted.
    for (QWidget* column : {_productColumn, _saleColumn, _sideColumn}) column->setParent(this);
    // In three columns the areas held the sale and side columns themselves, which must survive. In
    // the other layouts they held a stack widget, which lost its parent when it was taken out and
    // has to be deleted here.
    for (QWidget* inner : taken)
        if (inner != _productColumn && inner != _saleColumn && inner != _sideColumn) delete inner;
    delete _arranged;
    _arranged = new QWidget;
    // Notes the scroll area in _frameScrolls, which the next arrange needs to rescue its contents
    // and scrollToTop needs to reset it. A new area around a column should be made through this.
    const auto framed = [this](QWidget* inner, const char* name) {
        QScrollArea* scroll = posScroll(inner, QString::fromLatin1(name));
        _frameScrolls << scroll;
        return scroll;
    };
    _outer->addWidget(_arranged, 1);
    // Lifts the height limits that the one-column layout sets, so they do not carry over when the
    // window is widened again.
    _productColumn->setMinimumHeight(0);
    _productColumn->setMaximumHeight(QWIDGETSIZE_MAX);
    _productsScroll->setMinimumHeight(0);
    switch (_layout) {
        case Layout::threeColumns: {
            _arranged->setObjectName(QStringLiteral("posThreeColumns"));
            auto* row = new QHBoxLayout(_arranged);
            row->setContentsMargins(0, 0, 0, 0);
            // The product column gets no scroll area around it: its tiles scroll in one of their
            // own, and the quantity buttons stay in sight below them.
            row->addWidget(_productColumn, 1);
            row->addWidget(framed(_saleColumn, "posSaleScroll"), 1);
            QScrollArea* side = framed(_sideColumn, "posSideScroll");
            side->setFixedWidth(kSideWidth);
            row->addWidget(side);
            break;
        }
        case Layout::twoColumns: {
            _arranged->setObjectName(QStringLiteral("posTwoColumns"));
            auto* row = new QHBoxLayout(_arranged);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(_productColumn, 1);
            // The sale and side columns scroll together as one stack. The stretch at its end keeps
            // them at the top when there is height to spare.
            auto* stack = new QWidget;
            auto* column = new QVBoxLayout(stack);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(_saleColumn);
            column->addWidget(_sideColumn);
            column->addStretch();
            row->addWidget(framed(stack, "posSaleScroll"), 1);
            break;
        }
        case Layout::oneColumn: {
            // The tiles above, scrolling in their own area, and the sale below in another: two
            // areas side by side in the column, neither inside the other, so that the cart is
            // never far below the tiles nor a scroll bar inside a scroll bar.
            _arranged->setObjectName(QStringLiteral("posOneColumn"));
            auto* row = new QVBoxLayout(_arranged);
            row->setContentsMargins(0, 0, 0, 0);
            // The column's height is kept between this limit and at least one row of tiles, 205 +
            // 12 = 217 pixels for the tile area.
            _productColumn->setMaximumHeight(kNarrowProducts);
            // One row of tiles at least.
            _productsScroll->setMinimumHeight(kTileHeight + 12);
            row->addWidget(_productColumn, 1);
            auto* stack = new QWidget;
            auto* column = new QVBoxLayout(stack);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(_saleColumn);
            column->addWidget(_sideColumn);
            column->addStretch();
            row->addWidget(framed(stack, "posListScroll"), 1);
            break;
        }
    }
    // setParent hides a widget that it moves, so the columns have to be shown again after every
    // rearrangement.
    for (QWidget* column : {_productColumn, _saleColumn, _sideColumn}) column->show();
}

// ---- product column ----

QWidget* PosView::buildProducts() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = keyedPanel(QStringLiteral("cash.pos.products"), AppIcon::storefront, true);
    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("posSearch"));
    keepText([search = _search] {
        search->setPlaceholderText(translate(QStringLiteral("cash.pos.search")));
        search->setAccessibleName(search->placeholderText());
    });
    _search->setClearButtonEnabled(true);
    // Every change of the text goes straight to the holder; the view neither waits nor filters.
    connect(_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { _holder.setSearchText(text); });
    panel->body()->addWidget(_search);
    _productsLoading = new QProgressBar;
    _productsLoading->setObjectName(QStringLiteral("posProductsLoading"));
    // An empty range turns the bar into a busy indicator, as the time a search takes is not known.
    _productsLoading->setRange(0, 0);
    _productsLoading->setMaximumWidth(200);
    panel->body()->addWidget(_productsLoading, 0, Qt::AlignCenter);
    _productsMessage = new PlainLabel;
    _productsMessage->setObjectName(QStringLiteral("posProductsMessage"));
    _productsMessage->setWordWrap(true);
    _productsMessage->setAlignment(Qt::AlignCenter);
    panel->body()->addWidget(_productsMessage);
    _grid = new QWidget;
    _grid->setObjectName(QStringLiteral("posGrid"));
    _gridLayout = new FlowLayout(_grid, 10, 10);
    _productsScroll = posScroll(_grid, QStringLiteral("posProductsScroll"));
    panel->body()->addWidget(_productsScroll, 1);
    // Only the product panel stretches, so the quantity panel below keeps its natural height.
    layout->addWidget(panel, 1);

    auto* quantity = keyedPanel(QStringLiteral("cash.pos.quantity"));
    auto* row = new QHBoxLayout;
    _minus = posStep(QStringLiteral("posQtyMinus"), QStringLiteral("\u2212"), QString());
    _quantity = posButton(QStringLiteral("posQtyValue"), QStringLiteral("-"), "text");
    _quantity->setMinimumWidth(110);
    AppFonts::apply(_quantity, 16, QFont::Bold);
    _plus = posStep(QStringLiteral("posQtyPlus"), QStringLiteral("+"), QString());
    // The bare glyphs tell a screen reader little, so the buttons are announced as the word for
    // quantity followed by -1 or +1.
    keepText([minus = _minus, plus = _plus] {
        const QString quantity = translate(QStringLiteral("cash.pos.quantity"));
        minus->setAccessibleName(quantity + QStringLiteral(" -1"));
        plus->setAccessibleName(quantity + QStringLiteral(" +1"));
    });
    _delete = keyed(posButton(QStringLiteral("posQtyDelete"), QString(), "outlined"),
                    QStringLiteral("cash.pos.delete"));
    row->addWidget(_minus);
    row->addWidget(_quantity);
    row->addWidget(_plus);
    row->addStretch(1);
    row->addWidget(_delete);
    quantity->body()->addLayout(row);
    layout->addWidget(quantity);
    // The selection is read when the button is clicked, not when it is built, since it changes
    // with the cart. The three handlers that follow do the same.
    connect(_minus, &QPushButton::clicked, this, [this] {
        if (_holder.state().selected) _holder.changeQuantity(*_holder.state().selected, -1);
    });
    connect(_plus, &QPushButton::clicked, this, [this] {
        if (_holder.state().selected) _holder.changeQuantity(*_holder.state().selected, 1);
    });
    connect(_delete, &QPushButton::clicked, this, [this] {
        if (_holder.state().selected) _holder.remove(*_holder.state().selected);
    });
    // redraw enables this button only while the selected index lies inside the cart, which keeps
    // at() within range. The line is passed on by its variant's id, since a row number could mean
    // another line if the cart changes during the edit.
    connect(_quantity, &QPushButton::clicked, this, [this] {
        const std::optional<int> selected = _holder.state().selected;
        if (!selected) return;
        // A click handler cannot wait for the editor, so the task runs detached; the text names
        // it.
        startDetached(
            tillEditQuantity(this, &_holder, _holder.state().cart.at(*selected).variant.id()),
            QStringLiteral("Editing a till quantity"));
    });
    return column;
}

void PosView::redrawProducts() {
    const TillSaleState& state = _holder.state();
    // One of three things is shown: the busy bar until a first list has arrived, a message for an
    // empty list, or the tiles. A later search does not bring the bar back, because the state
    // keeps the older list until the new one answers.
    const bool waiting = !state.products.has_value();
    _productsLoading->setVisible(waiting);
    const bool empty = !waiting && state.products->isEmpty();
    _productsMessage->setVisible(empty);
    // A search of blanks only counts as no search, so the message then speaks of featured products
    // and not of a search without result.
    if (empty)
        _productsMessage->setText(translate(state.searchText.trimmed().isEmpty()
                                                ? QStringLiteral("cash.pos.no_featured")
                                                : QStringLiteral("cash.pos.no_result")));
    _productsScroll->setVisible(!waiting && !empty);
    // redraw runs on every change of the sale, even for a digit typed in the paid field. The
    // version test keeps such changes from decoding all the pictures again and from making tiles
    // anew under the cashier's finger.
    if (waiting || state.productsVersion == _productsVersion) return;
    _productsVersion = state.productsVersion;
    ++_tileBuilds;
    QLayoutItem* item = nullptr;
    // takeAt hands over the layout item but not its widget, so both are disposed of. The tile goes
    // through deleteLater, which lets it finish any event or signal it is still in.
    while ((item = _gridLayout->takeAt(0))) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // The old setters point to labels of tiles about to disappear, so they are dropped at once. A
    // language change could otherwise call them afterwards.
    _tileTexts.clear();
    const QString symbol = _holder.currency();
    for (const TillProduct& product : *state.products) {
        std::function<void()> priceText;
        QPushButton* tile = posTile(product, symbol, priceText);
        _tileTexts.append(std::move(priceText));
        _gridLayout->addWidget(tile);
        // The product is captured by copy. The loop's reference points into the state's list,
        // which the next search replaces while the tile or its task may still need the product.
        connect(tile, &QPushButton::clicked, this, [this, product] {
            startDetached(tillAddProduct(this, &_holder, product),
                          QStringLiteral("Adding a product to the till's cart"));
        });
    }
}

// ---- sale column ----

QWidget* PosView::buildSale() {
    // Starts with empty amounts and hidden choices undecided; redraw fills in the figures and
    // picks which rows are visible.
    const QString symbol = _holder.currency();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* ticket = keyedPanel(QStringLiteral("cash.pos.current"), AppIcon::receipt);
    _cartModel = new TillCartModel(this);
    _cart = new QTableView;
    _cart->setObjectName(QStringLiteral("posCart"));
    keepText(
        [cart = _cart] { cart->setAccessibleName(translate(QStringLiteral("cash.pos.current"))); });
    _cart->setModel(_cartModel);
    _cart->setSelectionBehavior(QAbstractItemView::SelectRows);
    _cart->setSelectionMode(QAbstractItemView::SingleSelection);
    _cart->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _cart->setWordWrap(true);
    _cart->setTextElideMode(Qt::ElideRight);
    _cart->setIconSize(QSize(TillCartModel::kThumb, TillCartModel::kThumb));
    _cart->verticalHeader()->hide();
    _cart->horizontalHeader()->hide();
    // Rows have one fixed height, which lets fitCart compute the table's height from their number.
    // The columns are fixed too, and their widths come from fitColumns.
    _cart->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _cart->verticalHeader()->setDefaultSectionSize(kCartRow);
    _cart->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _cart->horizontalHeader()->setHighlightSections(false);
    // The table never scrolls by itself: it is made as tall as its lines, and the area around the
    // column scrolls instead.
    _cart->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _cart->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _cart->setShowGrid(false);
    _cart->setFrameShape(QFrame::NoFrame);
    // The table can change width while the view keeps its size, for instance when the surrounding
    // area gains a scroll bar. Watching its own resize events catches this.
    _cart->installEventFilter(this);
    connect(_cart, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // The row is checked against the holder's cart, since that is the list read below, and not
        // against the model's copy.
        if (!index.isValid() || index.row() >= _holder.state().cart.size()) return;
        const int row = index.row();
        // A click on the quantity selects the line and opens its editor, one on the cross removes
        // it, and one anywhere else in the row only selects it.
        if (index.column() == TillCartModel::quantity) {
            _holder.select(row);
            startDetached(
                tillEditQuantity(this, &_holder, _holder.state().cart.at(row).variant.id()),
                QStringLiteral("Editing a till quantity"));
        } else if (index.column() == TillCartModel::remove) {
            _holder.remove(row);
        } else {
            _holder.select(row);
        }
    });
    // The header row in the columns' shares, then a divider.
    auto* heads = new QHBoxLayout;
    heads->setContentsMargins(4, 0, 4, 0);
    // These shares repeat the 5, 2, 3 and 3 of fitColumns. The two lists must be changed together,
    // or the headings drift away from their cells.
    const struct {
        const char* key;
        int share;
        Qt::Alignment align;
    } columns[] = {{"cash.pos.col_product", 5, Qt::AlignLeading},
                   {"cash.pos.col_qty", 2, Qt::AlignHCenter},
                   {"cash.pos.col_price", 3, Qt::AlignTrailing},
                   {"cash.pos.col_total", 3, Qt::AlignTrailing}};
    for (const auto& c : columns) {
        QLabel* head = keyed(posMuted(QString()), QString::fromLatin1(c.key));
        head->setAlignment(c.align | Qt::AlignVCenter);
        AppFonts::apply(head, 12, QFont::DemiBold);
        heads->addWidget(head, c.share);
    }
    // Leaves room for the removal column, which has no heading; the same 40 pixels are removeWidth
    // in fitColumns.
    heads->addSpacing(40);
    ticket->body()->addLayout(heads);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    ticket->body()->addWidget(divider);
    ticket->body()->addWidget(_cart);
    _cartEmpty = keyed(new PlainLabel, QStringLiteral("cash.pos.empty"));
    _cartEmpty->setObjectName(QStringLiteral("posCartEmpty"));
    _cartEmpty->setAlignment(Qt::AlignCenter);
    _cartEmpty->setMinimumHeight(60);
    ticket->body()->addWidget(_cartEmpty);
    _subtotal = new MoneyText(0, symbol, {.size = 15, .weight = QFont::DemiBold});
    _subtotal->setObjectName(QStringLiteral("posSubtotal"));
    ticket->body()->addWidget(
        posTotalLine(keyed(new PlainLabel, QStringLiteral("cash.pos.subtotal")), _subtotal));
    _stampRow = new QWidget;
    auto* stampLine = new QHBoxLayout(_stampRow);
    stampLine->setContentsMargins(0, 0, 0, 0);
    _stamp = new QCheckBox;
    _stamp->setObjectName(QStringLiteral("posStamp"));
    keepText([stamp = _stamp] {
        stamp->setText(translate(QStringLiteral("cash.pos.stamp")));
        stamp->setAccessibleName(stamp->text());
    });
    stampLine->addWidget(_stamp, 1);
    _stampAmount = new MoneyText(0, symbol);
    _stampAmount->setObjectName(QStringLiteral("posStampAmount"));
    stampLine->addWidget(_stampAmount);
    // toggled also fires when the code sets the box, which is why redraw blocks the signal while
    // it copies the state.
    connect(_stamp, &QCheckBox::toggled, this, [this](bool on) { _holder.setApplyStamp(on); });
    ticket->body()->addWidget(_stampRow);
    layout->addWidget(ticket);

    auto* payment = new TillPanel(QString());
    // This row and _invoiceRow take turns: redraw shows this one while no customer is chosen and
    // the other one as soon as there is one.
    _walkInRow = new QWidget;
    auto* walkIn = new QHBoxLayout(_walkInRow);
    walkIn->setContentsMargins(0, 0, 0, 0);
    walkIn->addWidget(
        new IconView(AppIcon::receipt, 20, [] { return AppColors::textSecondary(); }));
    auto* walkInText = keyed(new PlainLabel, QStringLiteral("cash.pos.walk_in"));
    walkInText->setObjectName(QStringLiteral("posWalkIn"));
    walkIn->addWidget(walkInText, 1);
    _invoiceCustomer = keyed(posButton(QStringLiteral("posInvoiceCustomer"), QString(), "text"),
                             QStringLiteral("cash.pos.invoice_customer"));
    walkIn->addWidget(_invoiceCustomer);
    connect(_invoiceCustomer, &QPushButton::clicked, this, [this] {
        startDetached(tillPickCustomer(this, &_holder, _services),
                      QStringLiteral("Picking the till's customer"));
    });
    payment->body()->addWidget(_walkInRow);
    _invoiceRow = new QWidget;
    auto* invoice = new QHBoxLayout(_invoiceRow);
    invoice->setContentsMargins(0, 0, 0, 0);
    invoice->addWidget(new IconView(AppIcon::person, 20, [] { return AppColors::primary(); }));
    _invoiceTo = new PlainLabel;
    _invoiceTo->setObjectName(QStringLiteral("posInvoiceTo"));
    _invoiceTo->setWordWrap(true);
    AppFonts::apply(_invoiceTo, 14, QFont::DemiBold);
    invoice->addWidget(_invoiceTo, 1);
    _backToTicket = posButton(QStringLiteral("posBackToTicket"), QStringLiteral("\u2715"), "text");
    keepText([back = _backToTicket] {
        back->setToolTip(translate(QStringLiteral("cash.pos.back_to_ticket")));
        back->setAccessibleName(back->toolTip());
    });
    invoice->addWidget(_backToTicket);
    // Clearing the customer is all it takes to return to a walk-in ticket, since the rows follow
    // from the customer alone.
    connect(_backToTicket, &QPushButton::clicked, this,
            [this] { _holder.setCustomer(std::nullopt); });
    payment->body()->addWidget(_invoiceRow);

    _deliverRow = new QWidget;
    auto* deliver = new QVBoxLayout(_deliverRow);
    deliver->setContentsMargins(0, 0, 0, 0);
    _deliver = new QCheckBox;
    _deliver->setObjectName(QStringLiteral("posDeliver"));
    keepText([deliver = _deliver] {
        deliver->setText(translate(QStringLiteral("cash.pos.deliver")));
        deliver->setAccessibleName(deliver->text());
    });
    deliver->addWidget(_deliver);
    auto* deliverHelp = keyed(posMuted(QString()), QStringLiteral("cash.pos.deliver_help"));
    deliverHelp->setWordWrap(true);
    deliver->addWidget(deliverHelp);
    connect(_deliver, &QCheckBox::toggled, this, [this](bool on) { _holder.setDeliver(on); });
    payment->body()->addWidget(_deliverRow);

    _chips = new QWidget;
    auto* chips = new QHBoxLayout(_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    // The chips do not exclude each other by themselves. A click only tells the holder the mode,
    // and redraw marks the one that matches the state.
    for (const PaymentMode mode :
         {PaymentMode::cash, PaymentMode::creditCard, PaymentMode::check}) {
        QPushButton* chip =
            keyed(posButton(QStringLiteral("posMode_") + enumName(mode), QString(), "chip"),
                  posModeKey(mode));
        chip->setCheckable(true);
        chip->setMinimumHeight(40);
        connect(chip, &QPushButton::clicked, this, [this, mode] { _holder.setMode(mode); });
        chips->addWidget(chip);
        _modes.append({mode, chip});
    }
    chips->addStretch();
    payment->body()->addWidget(_chips);

    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(keyed(new PlainLabel, QStringLiteral("cash.pos.total")), 1);
    _total = new PlainLabel;
    _total->setObjectName(QStringLiteral("posTotal"));
    AppFonts::apply(_total, 26, QFont::Bold);
    totalRow->addWidget(_total);
    payment->body()->addLayout(totalRow);

    _paidBox = new QWidget;
    auto* paid = new QVBoxLayout(_paidBox);
    paid->setContentsMargins(0, 0, 0, 0);
    _paid = new AmountField(QString(), symbol, true);
    _paid->edit()->setObjectName(QStringLiteral("posPaid"));
    keepText(
        [paidField = _paid] { paidField->setLabel(translate(QStringLiteral("cash.pos.paid"))); });
    // Only a hint for on-screen keyboards, not a check: any text can still be entered and reaches
    // the holder as typed.
    _paid->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_paid->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { _holder.setPaidText(text); });
    paid->addWidget(_paid);
    auto* changeRow = new QHBoxLayout;
    changeRow->addWidget(keyed(new PlainLabel, QStringLiteral("cash.pos.change")), 1);
    _change = new PlainLabel(QStringLiteral("-"));
    _change->setObjectName(QStringLiteral("posChange"));
    AppFonts::apply(_change, 18, QFont::Bold);
    changeRow->addWidget(_change);
    paid->addLayout(changeRow);
    payment->body()->addWidget(_paidBox);
    layout->addWidget(payment);

    auto* confirmRow = new QHBoxLayout;
    // Not registered with keyed, because its wording depends on the kind of sale. redraw writes
    // the text, also after a language change.
    _confirm = bigButton(QStringLiteral("posConfirm"),
                         translate(QStringLiteral("cash.pos.confirm")), Tone::success);
    confirmRow->addWidget(_confirm, 1);
    _confirmBusy = new QProgressBar;
    _confirmBusy->setObjectName(QStringLiteral("posConfirmBusy"));
    _confirmBusy->setRange(0, 0);
    _confirmBusy->setFixedWidth(60);
    confirmRow->addWidget(_confirmBusy);
    connect(_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    layout->addLayout(confirmRow);
    auto* printRow = new QHBoxLayout;
    _print = keyed(posButton(QStringLiteral("posPrint"), QString(), "outlined"),
                   QStringLiteral("cash.pos.print"));
    _reprint = keyed(posButton(QStringLiteral("posReprint"), QString(), "outlined"),
                     QStringLiteral("cash.pos.reprint"));
    // Both buttons do the same thing, printing the last sale, and redraw enables them together.
    for (QPushButton* button : {_print, _reprint}) {
        button->setMinimumHeight(44);
        connect(button, &QPushButton::clicked, this, [this] {
            startDetached(_holder.print(this), QStringLiteral("Printing the till's last sale"));
        });
        printRow->addWidget(button, 1);
    }
    layout->addLayout(printRow);
    return column;
}

// The kind is read at the moment of the click. A delivery takes a road of its own, which needs
// this view and the services; walk-in and invoice sales are both confirmed by the holder itself.
void PosView::confirm() {
    if (_holder.kind() == TillSaleKind::delivery)
        startDetached(tillConfirmDelivery(this, &_holder, _services),
                      QStringLiteral("Confirming a delivery sale"));
    else
        startDetached(_holder.confirm(), QStringLiteral("Confirming a till sale"));
}

void PosView::redrawCart() {
    const TillSaleState& state = _holder.state();
    _cartModel->setLines(state.cart);
    const bool empty = state.cart.isEmpty();
    _cart->setVisible(!empty);
    _cartEmpty->setVisible(empty);
    // The model reset above has cleared the table's selection, so it is restored from the state.
    // selectRow does not emit clicked, so this does not come back to the holder as a choice by the
    // cashier.
    if (state.selected)
        _cart->selectRow(*state.selected);
    else
        _cart->clearSelection();
    fitCart();
}

bool PosView::eventFilter(QObject* watched, QEvent* event) {
    // Only listens: the event still goes on to the table. fitColumns changes the sections and not
    // the table's size, so it does not set off another resize.
    if (watched == _cart && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

void PosView::fitCart() {
    // The table shows every line; the column around it scrolls.
    const int rows = _cartModel->rowCount();
    // With 3 lines the table is 3 * 52 + 4 = 160 pixels high. An empty cart would give 4, but
    // redrawCart hides the table then.
    _cart->setFixedHeight(rows * kCartRow + 4);
    fitColumns();
}

// Shares out the width left beside the removal column in thirteenths, 5 + 2 + 3 + 3. A table 400
// pixels wide has 360 to share: 138, 55 and 83 by rounding down, then 84 for the last.
void PosView::fitColumns() {
    const int width = _cart->contentsRect().width();  // no frame nor scroll bar
    const int removeWidth = 40;
    // A table narrower than the removal column would give a negative width, so the share stops at
    // zero.
    const int free = std::max(0, width - removeWidth);
    const int shares[] = {5, 2, 3, 3};
    int used = 0;
    for (int i = 0; i < 4; ++i) {
        // The last column takes whatever rounding down has left over, so the sections fill the
        // width exactly and no gap opens before the crosses.
        const int size = i == 3 ? free - used : free * shares[i] / 13;
        _cart->horizontalHeader()->resizeSection(i, size);
        used += size;
    }
    _cart->horizontalHeader()->resizeSection(TillCartModel::remove, removeWidth);
}

// ---- side column ----

QWidget* PosView::buildSide() {
    const QString symbol = _holder.currency();
    const CashActor actor = _holder.actor();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* cashier = keyedPanel(QStringLiteral("cash.pos.cashier_panel"), AppIcon::person);
    _cashierName = new PlainLabel(actor.name());
    _cashierName->setObjectName(QStringLiteral("posCashierName"));
    AppFonts::apply(_cashierName, 16, QFont::Bold);
    cashier->body()->addWidget(_cashierName);
    _cashierRole = keyed(posMuted(QString(), QStringLiteral("posCashierRole")),
                         QStringLiteral("cash.enum.role.") + enumName(actor.role()));
    cashier->body()->addWidget(_cashierRole);
    _since = new PlainLabel;
    // The opening time belongs to the session and does not change, so it is formatted once in
    // local time. Only the words around it are translated again.
    keepText([since = _since,
              time = _holder.session().openedAt.toLocalTime().toString(QStringLiteral("HH:mm"))] {
        since->setText(
            translate(QStringLiteral("cash.frame.since"), {{QStringLiteral("time"), time}}));
    });
    _since->setObjectName(QStringLiteral("posShiftSince"));
    cashier->body()->addWidget(posInfoBox(
        AppIcon::info, keyed(posMuted(QString()), QStringLiteral("cash.frame.session")), _since));
    _balance = new MoneyText(0, symbol, {.size = 16, .weight = QFont::Bold});
    _balance->setObjectName(QStringLiteral("posBalance"));
    cashier->body()->addWidget(
        posInfoBox(AppIcon::storefront,
                   keyed(posMuted(QString()), QStringLiteral("cash.till.balance")), _balance));
    layout->addWidget(cashier);

    // The lambdas below copy this pointer. The router has to outlive the view, and the connections
    // end with the view.
    RouterLocation* router = &_router;
    auto* handover = keyedPanel(QStringLiteral("cash.pos.handover_panel"));
    _currentCashier = new PlainLabel(actor.name());
    _currentCashier->setObjectName(QStringLiteral("posCurrentCashier"));
    handover->body()->addWidget(infoLine(
        keyed(new PlainLabel, QStringLiteral("cash.pos.current_cashier")), _currentCashier));
    _toHand = new MoneyText(0, symbol);
    _toHand->setObjectName(QStringLiteral("posAmountToHand"));
    handover->body()->addWidget(
        infoLine(keyed(new PlainLabel, QStringLiteral("cash.pos.amount_to_hand")), _toHand));
    QPushButton* transfer = keyed(posButton(QStringLiteral("posTransfer"), QString(), "outlined"),
                                  QStringLiteral("cash.till.transfer"));
    connect(transfer, &QPushButton::clicked, this,
            [router] { router->replaceLocation(QUrl(QStringLiteral("/till/transfer"))); });
    handover->body()->addWidget(transfer);
    layout->addWidget(handover);

    auto* operations = keyedPanel(QStringLiteral("cash.till.operations"));
    // The three movements share one dialog and differ only in the kind passed to it; the second
    // field is the button's object name, not a text to show.
    const struct {
        MovementKind kind;
        const char* name;
    } kinds[] = {{MovementKind::manualIn, "posCashIn"},
                 {MovementKind::manualOut, "posCashOut"},
                 {MovementKind::withdrawal, "posWithdrawal"}};
    CashAppState* cash = &_services.cash;
    TillSale* sales = &_services.tillSale;
    TillSaleHolder* holder = &_holder;
    for (const auto& k : kinds) {
        QPushButton* button = keyed(posButton(QString::fromLatin1(k.name), QString(), "outlined"),
                                    QStringLiteral("cash.enum.kind.") + enumName(k.kind));
        // Copied out of the table, which is local to this function and gone by the time a button
        // is clicked.
        const MovementKind kind = k.kind;
        // The register and the cashier are asked of the holder at the click, so a cashier set
        // after the column was built is the one recorded.
        connect(button, &QPushButton::clicked, this, [this, holder, cash, kind] {
            startDetached(
                showMovementDialog(this, kind, holder->cashRegister().uuid, holder->actor(), *cash),
                QStringLiteral("Movement dialog"));
        });
        operations->body()->addWidget(button);
    }
    QPushButton* refund = keyed(posButton(QStringLiteral("posRefund"), QString(), "outlined"),
                                QStringLiteral("cash.enum.kind.cashRefund"));
    connect(refund, &QPushButton::clicked, this, [this, holder, cash, sales] {
        startDetached(showRefundDialog(this, holder->cashRegister().uuid, holder->session(),
                                       holder->actor(), *cash, *sales),
                      QStringLiteral("Refund dialog"));
    });
    operations->body()->addWidget(refund);
    QPushButton* close =
        keyed(posButton(QStringLiteral("posClose"), QString()), QStringLiteral("cash.till.close"));
    // Closing the till, like the transfer above, leaves for a page of its own, whereas movements
    // and refunds open as dialogs over the sale.
    connect(close, &QPushButton::clicked, this,
            [router] { router->replaceLocation(QUrl(QStringLiteral("/till/close"))); });
    operations->body()->addWidget(close);
    layout->addWidget(operations);

    auto* deliveries = keyedPanel(QStringLiteral("cash.pos.deliveries_panel"));
    // Kept so that redraw can hide the whole panel while no delivery integration is present.
    _deliveriesPanel = deliveries;
    auto* driversHelp = keyed(posMuted(QString()), QStringLiteral("cash.pos.drivers_cash_help"));
    driversHelp->setWordWrap(true);
    deliveries->body()->addWidget(driversHelp);
    QPushButton* drivers = keyed(posButton(QStringLiteral("posDriversCash"), QString(), "outlined"),
                                 QStringLiteral("cash.pos.drivers_cash"));
    connect(drivers, &QPushButton::clicked, this, [this] {
        startDetached(tillDriversCash(this, &_holder, _services), QStringLiteral("Drivers' cash"));
    });
    deliveries->body()->addWidget(drivers);
    layout->addWidget(deliveries);

    auto* printing = keyedPanel(QStringLiteral("cash.pos.printer_panel"));
    auto* ready = new QHBoxLayout;
    auto* dot = new PlainLabel(QStringLiteral("\u25cf"));
    setTone(dot, Tone::success);
    ready->addWidget(dot);
    auto* readyText = keyed(new PlainLabel, QStringLiteral("cash.pos.printer_ready"));
    readyText->setObjectName(QStringLiteral("posPrinterReady"));
    ready->addWidget(readyText, 1);
    printing->body()->addLayout(ready);
    _lastSale = new PlainLabel(QStringLiteral("-"));
    _lastSale->setObjectName(QStringLiteral("posLastSale"));
    printing->body()->addWidget(
        infoLine(keyed(new PlainLabel, QStringLiteral("cash.pos.last_ticket")), _lastSale));
    _printedAt = posMuted(QString(), QStringLiteral("posPrintedAt"));
    printing->body()->addWidget(_printedAt);
    _printAgain = keyed(posButton(QStringLiteral("posPrintAgain"), QString(), "outlined"),
                        QStringLiteral("cash.pos.print_again"));
    connect(_printAgain, &QPushButton::clicked, this, [this] {
        startDetached(_holder.print(this), QStringLiteral("Printing the till's last sale"));
    });
    printing->body()->addWidget(_printAgain);
    layout->addWidget(printing);
    layout->addStretch();
    return column;
}

// ---- drawing ----

void PosView::scrollToTop() {
    for (QScrollArea* scroll : _frameScrolls) scroll->verticalScrollBar()->setValue(0);
    // The tile area is not in _frameScrolls, as it belongs to the product column and outlives each
    // frame, so it is reset separately.
    _productsScroll->verticalScrollBar()->setValue(0);
}

// Writes the whole state into the widgets, whatever has changed, so it may be run at any time and
// as often as needed. Inputs whose signals lead back to the holder are blocked while they are set,
// or a redraw would count as input and could start another.
void PosView::redraw() {
    const TillSaleState& state = _holder.state();
    const QString symbol = _holder.currency();
    redrawProducts();
    redrawCart();

    const std::optional<int> selected = state.selected;
    // The index is also checked against the cart's size, so that the at() calls below cannot go
    // out of range.
    const bool hasLine = selected.has_value() && *selected < state.cart.size();
    for (QPushButton* control : {_minus, _quantity, _plus, _delete}) control->setEnabled(hasLine);
    _quantity->setText(hasLine ? tillQuantityText(state.cart.at(*selected).quantity,
                                                  state.cart.at(*selected).unit())
                               : QStringLiteral("-"));

    _subtotal->setAmount(tillMinor(state.subtotal).value_or(0));
    _stampRow->setVisible(_holder.stampShown());
    {
        const QSignalBlocker quiet(_stamp);
        _stamp->setChecked(state.applyStamp);
    }
    // Locked during a confirmation, which works on a copy of the sale taken at its start: a change
    // made now would not be part of the sale being stored. The customer buttons and the delivery
    // box are locked likewise.
    _stamp->setEnabled(!state.busy);
    _stampAmount->setAmount(tillMinor(_holder.stamp()).value_or(0));

    const bool hasCustomer = state.customer.has_value();
    _walkInRow->setVisible(!hasCustomer);
    _invoiceRow->setVisible(hasCustomer);
    if (hasCustomer)
        _invoiceTo->setText(translate(QStringLiteral("cash.pos.invoice_to"),
                                      {{QStringLiteral("name"), state.customer->displayName()}}));
    _invoiceCustomer->setEnabled(!state.busy);
    _backToTicket->setEnabled(!state.busy);
    // Delivery is offered only when an integration for it is present.
    _deliverRow->setVisible(state.delivery.has_value());
    {
        const QSignalBlocker quiet(_deliver);
        _deliver->setChecked(state.deliver);
    }
    _deliver->setEnabled(!state.busy);
    // A sale to be delivered shows neither the payment modes nor, further down, the amount
    // received.
    _chips->setVisible(!state.deliver);
    for (const auto& [mode, chip] : _modes) {
        const bool chosen = mode == state.mode;
        // Both marks are compared, because a click toggles a checkable chip by itself: clicking
        // the chosen one leaves it unchecked while its property still says selected. Chips that
        // already match are skipped to save the polishing below.
        if (chip->property("selected").toBool() == chosen && chip->isChecked() == chosen) continue;
        chip->setChecked(chosen);
        chip->setProperty("selected", chosen);
        // Qt does not evaluate style sheet rules again when a dynamic property changes; removing
        // and applying the style makes the new value visible.
        chip->style()->unpolish(chip);
        chip->style()->polish(chip);
    }
    _total->setText(posMoney(_holder.dueMinor(), symbol));
    // Only cash is counted out at the till, so the received amount and the change appear for that
    // mode alone.
    _paidBox->setVisible(state.mode == PaymentMode::cash && !state.deliver);
    // Each key typed comes back here through the holder. Setting the same text again would move
    // the cursor to the end, so the field is written only when it differs, such as after the sale
    // is cleared.
    if (_paid->edit()->text() != state.paidText) {
        const QSignalBlocker quiet(_paid->edit());
        _paid->edit()->setText(state.paidText);
    }
    // With 4500 to pay and 5000 received the change is 500 in the success tone; with 4000 received
    // it is -500 in the danger tone. Without a readable amount a dash is shown in the success
    // tone.
    const std::optional<qint64> change = _holder.change();
    _change->setText(posMoney(change, symbol));
    setTone(_change, change && *change < 0 ? Tone::danger : Tone::success);

    const TillSaleKind kind = _holder.kind();
    const QString confirmKey =
        kind == TillSaleKind::delivery  ? QStringLiteral("cash.pos.confirm_delivery")
        : kind == TillSaleKind::invoice ? QStringLiteral("cash.pos.confirm_invoice")
                                        : QStringLiteral("cash.pos.confirm");
    _confirm->setText(translate(confirmKey));
    _confirm->setAccessibleName(_confirm->text());
    // An empty cart has nothing to confirm, and a running confirmation must not be started a
    // second time by another click.
    _confirm->setEnabled(!state.cart.isEmpty() && !state.busy);
    _confirmBusy->setVisible(state.busy);
    const bool printable = _holder.canPrint();
    _print->setEnabled(printable);
    _reprint->setEnabled(printable);
    _printAgain->setEnabled(printable);

    qint64 balance = 0;
    // redraw is run from a signal, and an exception must not escape from a slot into Qt's event
    // handling. If the figures cannot be added up, the balance falls back to 0 and the rest of the
    // view is still drawn.
    try {
        balance = state.totals.theoretical();
    } catch (const std::exception&) {
        balance = 0;
    }
    _balance->setAmount(balance);
    // The amount to hand over is the drawer's whole theoretical balance, the same figure as in the
    // cashier panel.
    _toHand->setAmount(balance);
    // Written on each redraw, as setActor can replace the cashier's details while the holder stays
    // the same.
    _cashierName->setText(_holder.actor().name());
    _currentCashier->setText(_holder.actor().name());
    _deliveriesPanel->setVisible(state.delivery.has_value());
    // If both a ticket and an invoice are held, the ticket's reference is shown; with neither, a
    // dash.
    QString last = QStringLiteral("-");
    if (state.lastTicket)
        last = state.lastTicket->ticketRef();
    else if (state.lastInvoice)
        last = state.lastInvoice->invoiceRef();
    _lastSale->setText(last);
    // A new sale stored: the next one starts at the top of every column, tiles included.
    if (last != _lastShown) {
        // The stored text is null only before the first redraw, which sets at least a dash. A view
        // made again over a kept sale therefore does not count its reference as new, while a later
        // change from the dash to a reference does scroll to the top.
        const bool first = _lastShown.isNull();
        _lastShown = last;
        if (!first) scrollToTop();
    }
    // Hidden until a print time is known, so no empty line stands under the last sale.
    _printedAt->setVisible(state.printedAt.has_value());
    if (state.printedAt)
        _printedAt->setText(
            state.printedAt->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

}  // namespace kordavel
