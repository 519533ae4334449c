/*
 * Shows the order's lines as editable rows and writes edits back to the order editor, which holds
 * the data. A change reported by the editor reaches sync(), which compares a key of the record's
 * structure: with the same key only the figures are refreshed, with another the rows are built
 * anew. Edits of quantity, price, discount and taxes end in calculAmount(), which recomputes the
 * line and has the summary figures renewed. Choosing a product goes through an asynchronous read
 * of its catalogue and taxes before the line is filled. Lines are addressed by position, in the
 * order lines, the display lines and the widgets' object names alike.
 */
#include "apps/core/sales_editor/line_grid.h"

#include "apps/core/sales_editor/info_card.h"
#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/sales_editor/purchase_currency.h"
#include "apps/core/sales_editor/search_select.h"
#include "apps/core/sales_editor/tax_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/fields/bounded_number.h"
#include "core/components/quantity/quantity_entry_dialog.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/business/line_totals.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/format/display_format.h"
#include "core/models/sorting_property.h"
#include "core/services/localization/localization.h"
#include "core/services/management/product/product_service.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Typed numbers: blanks removed, "," read as "."; what does not read counts as 0.
Decimal typedNumber(const QString& text) {
    // A half-typed text that does not parse therefore sets the line's figure to 0 until it reads
    // again.
    return parseQuantity(text).value_or(Decimal());
}

// Decides how a product is chosen: with options the user picks a variant, without them the first
// variant is taken. A catalogue flagged as without options counts as such even if it carries a
// list.
bool hasOptions(const std::optional<ProductCatalogModel>& catalog) {
    return catalog && !catalog->withoutOptions() && catalog->options() &&
           !catalog->options()->isEmpty();
}

// On a phone a line is a card without the table's header: each of its cells carries its name
// above it, pointing to the field it names, so that a filled field still says what it holds.
QWidget* captioned(QWidget* cell, const QString& name, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new PlainLabel(name, box);
    // Derived from the cell's own name: "qty-2" gives "qty-2-caption".
    title->setObjectName(cell->objectName() + QStringLiteral("-caption"));
    title->setProperty("tone", "muted");
    AppFonts::apply(title, 12);
    QWidget* input = nullptr;
    // The cell may be the field itself, as the quantity is, or wrap it, as the price and discount
    // cells do. In a wrapper a line edit is preferred to a combo box. A cell with neither, such as
    // the amount, becomes the caption's buddy itself.
    if (qobject_cast<QLineEdit*>(cell) || qobject_cast<QComboBox*>(cell))
        input = cell;
    else if (auto* line = cell->findChild<QLineEdit*>())
        input = line;
    else if (auto* choice = cell->findChild<QComboBox*>())
        input = choice;
    title->setBuddy(input ? input : cell);
    cell->setParent(box);
    column->addWidget(title);
    column->addWidget(cell);
    return box;
}

// Leaves the field being typed in alone, since a new text would replace what the user has half
// written. The texts are compared as numbers, so "2,5" is not rewritten to "2.5".
void setIfIdle(QLineEdit* field, const QString& text) {
    if (!field->hasFocus() && parseQuantity(field->text()) != parseQuantity(text))
        field->setText(text);
}

// The catalogues whose name holds the text, ten at most; each kept by id for the choice.
QCoro::Task<QList<SearchChoice>> searchCatalogues(
    ProductService& products, QString text,
    std::shared_ptr<QHash<qint64, ProductCatalogModel>> found) {
    // The text and the map are taken by value and so live in the coroutine across the await; the
    // service is a reference and has to outlive the search.
    ProductService::CatalogListQuery query;
    query.pageSize = 10;
    // A blank text sets no name filter, so an empty field offers the first ten catalogues by name.
    if (!text.trimmed().isEmpty()) query.name = text.trimmed();
    query.sortingList = {SortingProperty(QStringLiteral("name"), SortingMode::Ascending)};
    const QList<ProductCatalogModel> page = (co_await products.listProductCatalogs(query)).items();
    QList<SearchChoice> choices;
    // A catalogue without an id is filed under 0, the same value its choice carries, so that the
    // two still match.
    for (const ProductCatalogModel& c : page) {
        (*found)[c.id().value_or(0)] = c;
        choices.append({c.name().value_or(QString()), c.id().value_or(0)});
    }
    co_return choices;
}

// What applySelectedProduct() needs from one asynchronous read. The two travel together so that
// the line is filled in one go, with nothing written before both are there.
struct AppliedProduct {
    ProductCatalogModel catalog;
    QList<TaxModel> taxes;
};

// The catalogue read whole, so that it brings its taxes (a list of catalogues may not carry them).
QCoro::Task<AppliedProduct> taxesOf(ProductService& products, ProductCatalogModel catalog,
                                    bool noTaxes) {
    // A catalogue without an id, or one the service does not find, is used as it was passed in.
    if (catalog.id()) {
        std::optional<ProductCatalogModel> whole =
            co_await products.getProductCatalog(*catalog.id());
        if (whole) catalog = std::move(*whole);
    }
    QList<TaxModel> taxes;
    const QList<qint64> ids = catalog.taxIds().value_or(QList<qint64>());
    // The taxes are asked for only when they are wanted and the catalogue names some; otherwise
    // the list stays empty and no request is made.
    if (!noTaxes && !ids.isEmpty()) taxes = co_await products.getTaxsByIds(ids);
    co_return AppliedProduct{std::move(catalog), std::move(taxes)};
}

// Prefers the variants the catalogue already carries, which saves a request. With neither variants
// nor an id there is nothing to ask by, and the list is empty.
QCoro::Task<QList<ProductModel>> variantsOf(ProductService& products, ProductCatalogModel catalog) {
    if (catalog.products() && !catalog.products()->isEmpty()) co_return *catalog.products();
    if (!catalog.id()) co_return QList<ProductModel>();
    co_return (co_await products.listProductsByCatalogId(1000, *catalog.id())).items();
}

// The table's columns share the row's width in fixed proportions, whatever their content, so
// that every row and the header line up; the last column holds the delete button.
const int kColumnStretch[] = {8, 2, 2, 4, 3, 6, 4};
// Columns 0 to 6 follow the order of the stretches above; the delete column comes after them and
// has a fixed width instead of a share.
constexpr int kAmountColumn = 6;
constexpr int kDeleteColumn = 7;
constexpr int kDeleteWidth = 32;

// Has to run after the cells are in the grid: it changes their size policies and looks whether a
// delete button is there. It reads row 0 only, which is where the header and the table's rows keep
// their cells.
void alignColumns(QGridLayout* grid) {
    for (int c = 0; c < kDeleteColumn; ++c) {
        // The stretches add up to 29: of 580 pixels to share, the description gets 160, the
        // quantity 40 and the amount 80.
        grid->setColumnStretch(c, kColumnStretch[c]);
        grid->setColumnMinimumWidth(c, 0);
        // With the Ignored policy the layout disregards the widget's size hint, so a long product
        // name or many tax chips cannot widen a column in one row and break the alignment with the
        // others.
        if (QLayoutItem* item = grid->itemAtPosition(0, c); item && item->widget()) {
            QSizePolicy policy = item->widget()->sizePolicy();
            policy.setHorizontalPolicy(QSizePolicy::Ignored);
            item->widget()->setSizePolicy(policy);
        }
    }
    grid->setColumnStretch(kDeleteColumn, 0);
    // A column with nothing in it gets no spacing: a blank of the button's width keeps it.
    if (!grid->itemAtPosition(0, kDeleteColumn)) {
        // This serves the header, the first line and locked lines, which have no delete button.
        auto* blank = new QWidget(grid->parentWidget());
        blank->setFixedWidth(kDeleteWidth);
        grid->addWidget(blank, 0, kDeleteColumn);
    }
}

}  // namespace

LineGrid::LineGrid(OrderProvider& editor, TaxProvider& taxes, ProductService& products,
                   bool compact, QWidget* parent)
    : QWidget(parent), _editor(editor), _taxes(taxes), _products(products), _compact(compact) {
    setObjectName(QStringLiteral("line-grid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The currency block has a layout of its own above the rows, so that rebuild() can empty the
    // rows without touching it.
    _currencySlot = new QVBoxLayout();
    column->addLayout(_currencySlot);
    _rowsLayout = new QVBoxLayout();
    column->addLayout(_rowsLayout);
    _addRow = new QPushButton(this);
    _addRow->setObjectName(QStringLiteral("add-row"));
    connect(_addRow, &QPushButton::clicked, this, &LineGrid::addRow);
    column->addWidget(_addRow, 0, Qt::AlignLeading);
    column->addStretch();
    connect(&editor, &OrderProvider::changed, this, &LineGrid::sync);
    // The taxes on offer fill the combo boxes but are not part of the structure key, so sync()
    // would miss a change in them; this signal rebuilds directly.
    connect(&taxes, &TaxProvider::changed, this, &LineGrid::rebuild);
    rebuild();
}

void LineGrid::changeEvent(QEvent* event) {
    // The rows' texts are translated when they are built and the key does not hold the language,
    // so only a full rebuild renews them.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// Either condition is enough: the order's own blocked state or the editor's lock.
bool LineGrid::locked() const {
    return _editor.state().orderState() == OrderStatus::blocked || _editor.isLocked();
}

// Holds what decides which widgets exist and what sync() cannot refresh in place. Quantity, price,
// discount and amount are left out on purpose: with them in the key each keystroke would rebuild
// the rows and take away the field being typed in. Of the exchange rate only its presence counts,
// not its value. Anything new that buildRow() depends on belongs either here or in sync().
QString LineGrid::structureKey() const {
    const OrderState& s = _editor.state();
    QStringList key{QString::number(s.displayOrderLines().size()), locked() ? "L" : "E",
                    enumName(s.type().value_or(OrderType::sell)),
                    s.foreignCurrency().value_or(QString()),
                    s.exchangeRate() ? QStringLiteral("r") : QString()};
    // A line of catalogue 7 without a variant, with taxes 1 and 3, unit "kg" and description
    // "Rice" adds "7/0/1,3/kg/Rice". The order line is matched by position; where there is none
    // the description is empty.
    for (qsizetype i = 0; i < s.displayOrderLines().size(); ++i) {
        const OrderLineDisplayDto& row = *s.displayOrderLines()[i];
        QStringList taxes;
        for (const TaxModel& tax : row.taxSelected()) taxes << QString::number(tax.id());
        key << QStringLiteral("%1/%2/%3/%4/%5")
                   .arg(row.productCatalog() ? row.productCatalog()->id().value_or(0) : 0)
                   .arg(row.product() ? row.product()->id().value_or(0) : 0)
                   .arg(taxes.join(QLatin1Char(',')), row.unit(),
                        i < s.orderLines().size() ? s.orderLines()[i]->description() : QString());
    }
    return key.join(QLatin1Char('|'));
}

void LineGrid::sync() {
    const QString key = structureKey();
    // rebuild() stores the new key and fills the fields from the record, so nothing is left to
    // refresh after it.
    if (key != _structure) {
        rebuild();
        return;
    }
    const OrderState s = _editor.state();
    // The fields are found by the index in their object names, so these names must stay the same
    // as in buildRow(). The null tests are needed because some rows lack a widget, such as the
    // delete button on the first line.
    for (qsizetype i = 0; i < s.displayOrderLines().size() && i < _rows.size(); ++i) {
        const OrderLineDisplayDto& row = *s.displayOrderLines()[i];
        QWidget* line = _rows[i];
        if (auto* qty = line->findChild<QLineEdit*>(QStringLiteral("qty-%1").arg(i)))
            setIfIdle(qty, formatQuantity(row.quantity()));
        if (auto* price = line->findChild<QLineEdit*>(QStringLiteral("price-%1").arg(i)))
            setIfIdle(price, row.unitPrice().toString());
        if (auto* discount = line->findChild<QLineEdit*>(QStringLiteral("discount-%1").arg(i)))
            setIfIdle(discount, row.discountPer().toString());
        if (auto* amount = line->findChild<QLabel*>(QStringLiteral("amount-%1").arg(i)))
            amount->setText(display::money(row.amount()));
        if (auto* remove = line->findChild<QPushButton*>(QStringLiteral("delete-%1").arg(i)))
            remove->setEnabled(s.displayOrderLines().size() >= 2);
    }
}

void LineGrid::rebuild() {
    // Stored before the widgets are built, so that a change reported during the build finds its
    // key already matching, as long as the structure is the same, and does not start a second
    // rebuild inside this one.
    _structure = structureKey();
    _rows.clear();
    while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A rebuild may be running inside a signal of one of these widgets, such as a click on
            // a tax chip. Deleting it at once would destroy the sender in the middle of its own
            // call, so it is only hidden here and deleted when control returns to the event loop.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller, and the item does not own its widget, so the
        // two are disposed of separately.
        delete item;
    }
    const OrderState s = _editor.state();
    // The currency block lives across rebuilds: its rate field may be the one being typed in.
    const bool wantsCurrency = s.type() == OrderType::buy;
    // "editable" equal to locked() means the block was built for the opposite state: true and true
    // is an editable block on an order now locked, false and false a read-only one on an order now
    // open. In both cases it is replaced.
    if (_currency && (!wantsCurrency || _currency->property("editable").toBool() == locked())) {
        _currency->hide();
        _currency->deleteLater();
        _currency = nullptr;
    }
    if (wantsCurrency && !_currency) {
        _currency = new PurchaseCurrencyHelper(_editor, !locked(), this);
        _currency->setProperty("editable", !locked());
        _currencySlot->addWidget(_currency);
    }
    if (!_compact) {
        auto* header = new QWidget(this);
        header->setObjectName(QStringLiteral("line-header"));
        auto* cells = new QGridLayout(header);
        cells->setContentsMargins(0, 0, 0, 0);
        // The order must follow the table columns that buildRow() passes to place() and the
        // stretches in kColumnStretch.
        const QList<const char*> columns{"common.description", "table.qty",    "table.unit",
                                         "table.unit_price",   "doc.discount", "table.taxes",
                                         "table.amount"};
        for (int c = 0; c < columns.size(); ++c) {
            auto* label = new PlainLabel(translate(QString::fromLatin1(columns[c])), header);
            label->setObjectName(QStringLiteral("line-header-%1").arg(c));
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            if (c == kAmountColumn) label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            cells->addWidget(label, 0, c);
        }
        alignColumns(cells);
        _rowsLayout->addWidget(header);
    }
    // Rows are added in the order of the record, so _rows[i] shows line i, which sync() relies on.
    for (qsizetype i = 0; i < s.displayOrderLines().size(); ++i) {
        QWidget* row = buildRow(i);
        _rows.append(row);
        _rowsLayout->addWidget(row);
    }
    _addRow->setText(_compact ? QStringLiteral("+ ") + translate(QStringLiteral("table.add_row"))
                              : QStringLiteral("+"));
    // In the table the button shows just "+", so the tooltip and the accessible name carry the
    // words.
    _addRow->setToolTip(translate(QStringLiteral("table.add_row")));
    _addRow->setAccessibleName(translate(QStringLiteral("table.add_row")));
    _addRow->setVisible(!locked());
}

// Builds one line's widgets from the record and connects them to write back by index. The index is
// captured when the row is built, and a line added or removed changes the count in the structure
// key, so the next sync() builds rows with fresh indexes. Handlers that read the display line
// check the index first, as the record may have changed in between.
QWidget* LineGrid::buildRow(qsizetype index) {
    // Copies: building a row may let the holder publish a new record.
    const OrderState s = _editor.state();
    const OrderLineDisplayDto row = *s.displayOrderLines()[index];
    const bool isLocked = locked();
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("line-card-%1").arg(index));
    auto* grid = new QGridLayout(line);
    grid->setContentsMargins(0, 2, 0, 2);
    // Serves both arrangements: in the table the cell goes to row 0 of its column, on a card into
    // a captioned box at the given row and column. It returns the widget that really sits in the
    // grid, on a card the box, so that the caller can place it again with a wider span.
    const auto place = [&](QWidget* widget, const char* key, int tableColumn, int cardRow,
                           int cardColumn) -> QWidget* {
        if (_compact) {
            QWidget* box = captioned(widget, translate(QString::fromLatin1(key)), line);
            grid->addWidget(box, cardRow, cardColumn);
            return box;
        }
        grid->addWidget(widget, 0, tableColumn);
        return widget;
    };

    // Description: the product and variant fields, or the stored text.
    auto* description = new QWidget(line);
    auto* descriptionColumn = new QVBoxLayout(description);
    descriptionColumn->setContentsMargins(0, 0, 0, 0);
    const QString stored =
        index < s.orderLines().size() ? s.orderLines()[index]->description() : QString();
    // The stored text is shown when the line is locked or has no catalogue behind it. An open line
    // with a catalogue gets the search field even if it has a description, so that the product can
    // still be changed.
    if (!stored.trimmed().isEmpty() && (isLocked || !row.productCatalog())) {
        auto* text = new PlainLabel(stored, description);
        text->setObjectName(QStringLiteral("description-%1").arg(index));
        text->setEnabled(!isLocked);
        descriptionColumn->addWidget(text);
    } else {
        // The catalogues are searched as the user types: ten at most, by name.
        ProductService* products = &_products;
        // Shared between the search, which files each catalogue it offers by id, and the choice
        // handler, which looks the chosen id up. The search holds its own share, so the map stays
        // alive while a search is still running.
        auto found = _found;
        auto* product = new SearchSelect(
            QStringLiteral("table.select_product"),
            [products, found](QString text) -> QCoro::Task<QList<SearchChoice>> {
                return searchCatalogues(*products, std::move(text), found);
            },
            description);
        product->setObjectName(QStringLiteral("product-%1").arg(index));
        // The present catalogue is filed too, so that it can be chosen again without having been
        // searched first.
        if (row.productCatalog()) {
            (*found)[row.productCatalog()->id().value_or(0)] = *row.productCatalog();
            product->setCurrent({row.productCatalog()->name().value_or(QString()),
                                 row.productCatalog()->id().value_or(0)});
        }
        product->setEnabled(!isLocked);
        connect(product, &SearchSelect::chosen, this, [this, index, found](const QVariant& id) {
            // An id that is invalid or not in the map leaves this empty, which selectProduct()
            // takes as clearing the line.
            std::optional<ProductCatalogModel> catalog;
            if (id.isValid() && found->contains(id.toLongLong()))
                catalog = found->value(id.toLongLong());
            selectProduct(catalog, index);
        });
        descriptionColumn->addWidget(product);
    }
    if (!isLocked && hasOptions(row.productCatalog())) {
        const ProductCatalogModel catalog = *row.productCatalog();
        auto* variant = new QComboBox(description);
        variant->setObjectName(
            QStringLiteral("variant-%1-%2").arg(index).arg(catalog.id().value_or(0)));
        variant->setAccessibleName(translate(QStringLiteral("table.select_variant")));
        // This entry carries no id, so choosing it changes nothing on the line.
        variant->addItem(translate(QStringLiteral("table.select_variant")), QVariant());
        if (_compact) {
            // The product's field is named by the cell's caption; the variant's by its own.
            auto* name = new PlainLabel(variant->accessibleName(), description);
            name->setProperty("tone", "muted");
            AppFonts::apply(name, 12);
            name->setBuddy(variant);
            descriptionColumn->addWidget(name);
        }
        descriptionColumn->addWidget(variant);
        // The row may be rebuilt while the variants are being read, which deletes this box; the
        // pointer then reads null and the answer is dropped.
        QPointer<QComboBox> field(variant);
        const std::optional<qint64> chosen = row.product() ? row.product()->id() : std::nullopt;
        startDetached(
            this, variantsOf(_products, catalog), QStringLiteral("Listing the variants"),
            [this, field, catalog, index, chosen](Outcome<QList<ProductModel>> outcome) {
                if (!field || !outcome.ok()) return;
                const QList<ProductModel> variants = outcome.value();
                for (const ProductModel& v : variants) {
                    field->addItem(
                        translate(QStringLiteral("table.variant_stock"),
                                  {{QStringLiteral("label"), v.variantLabel()},
                                   {QStringLiteral("qty"),
                                    quantityLabel(v.quantity(), catalog.unitOfMesure())}}),
                        v.id().value_or(0));
                    // Testing chosen first matters: a variant without an id would otherwise equal
                    // a line without a variant, as two empty optionals compare equal.
                    if (chosen && v.id() == chosen) field->setCurrentIndex(field->count() - 1);
                }
                // activated is emitted for a choice by the user, not for setCurrentIndex().
                // Preselecting the line's variant above therefore does not apply it again, which
                // would reset the quantity to 1.
                connect(field, &QComboBox::activated, this,
                        [this, field, variants, catalog, index](int at) {
                            const QVariant id = field->itemData(at);
                            for (const ProductModel& v : variants)
                                if (id.isValid() && v.id() == id.toLongLong())
                                    applySelectedProduct(v, catalog, index);
                        });
            });
    }
    QWidget* descriptionCell = place(description, "common.description", 0, 0, 0);

    // Quantity, unit, price, discount.
    auto* quantity = new QLineEdit(formatQuantity(row.quantity()), line);
    quantity->setObjectName(QStringLiteral("qty-%1").arg(index));
    quantity->setPlaceholderText(translate(QStringLiteral("table.qty")));
    quantity->setAccessibleName(translate(QStringLiteral("table.qty")));
    // Goods counted in units take digits only, others a comma or point as well. The pattern limits
    // the characters, not the form: "1.2.3" passes it, and it is up to typedNumber() to read it.
    const bool wholeUnits = row.unitOfMesure() == UnitOfMesure::unit;
    quantity->setValidator(new QRegularExpressionValidator(
        QRegularExpression(wholeUnits ? QStringLiteral("[0-9]*") : QStringLiteral("[0-9.,]*")),
        quantity));
    quantity->setEnabled(!isLocked);
    // Bounded where typed: a total is then always within what a document holds.
    boundNumberField(quantity, NumberBound::quantity);
    // textEdited is emitted when the user types but not for setText(), so the refresh in sync()
    // does not come back as an edit. The price and discount fields rely on the same.
    connect(quantity, &QLineEdit::textEdited, this,
            [this, index](const QString& text) { setQuantity(index, typedNumber(text)); });
    auto* unit = new QWidget(line);
    auto* unitRow = new QHBoxLayout(unit);
    unitRow->setContentsMargins(0, 0, 0, 0);
    auto* unitText = new PlainLabel(row.unitText(), unit);
    unitText->setObjectName(QStringLiteral("unit-%1").arg(index));
    unitRow->addWidget(unitText);
    const std::optional<UnitOfMesure> lineUnit = row.unitOfMesure();
    // A line without a unit has nothing to convert from, and the button needs at least two
    // compatible units to be of use.
    if (!isLocked && lineUnit && compatibleUnitsFor(*lineUnit).size() >= 2) {
        auto* convert = new QPushButton(QStringLiteral("⇄"), unit);
        convert->setObjectName(QStringLiteral("convert-%1").arg(index));
        convert->setToolTip(translate(QStringLiteral("quantity.other_unit")));
        convert->setAccessibleName(convert->toolTip());
        // Narrow, so that the unit's name keeps its room in its column.
        convert->setFixedWidth(28);
        connect(convert, &QPushButton::clicked, this, [this, index] { enterQuantity(index); });
        unitRow->addWidget(convert);
    }
    auto* priceCell = new QWidget(line);
    auto* priceRow = new QHBoxLayout(priceCell);
    priceRow->setContentsMargins(0, 0, 0, 0);
    auto* price = new QLineEdit(row.unitPrice().toString(), priceCell);
    price->setObjectName(QStringLiteral("price-%1").arg(index));
    price->setPlaceholderText(translate(QStringLiteral("table.unit_price")));
    price->setAccessibleName(translate(QStringLiteral("table.unit_price")));
    price->setEnabled(!isLocked);
    boundNumberField(price, NumberBound::money);
    connect(price, &QLineEdit::textEdited, this,
            [this, index](const QString& text) { calculAmount(index, typedNumber(text)); });
    priceRow->addWidget(price, 1);
    // The type, the currency and the presence of a rate are in the structure key, so the button
    // comes and goes with them. A new value of the rate needs no rebuild, since foreignPrice()
    // reads it at the click.
    if (!isLocked && s.type() == OrderType::buy && s.foreignCurrency() && s.exchangeRate()) {
        auto* fx = new QPushButton(QStringLiteral("¤"), priceCell);
        fx->setObjectName(QStringLiteral("fx-line-%1").arg(index));
        fx->setToolTip(translate(QStringLiteral("fx.price_in"),
                                 {{QStringLiteral("currency"), *s.foreignCurrency()}}));
        fx->setAccessibleName(fx->toolTip());
        connect(fx, &QPushButton::clicked, this, [this, index] { foreignPrice(index); });
        priceRow->addWidget(fx);
    }
    auto* discountCell = new QWidget(line);
    auto* discountRow = new QHBoxLayout(discountCell);
    discountRow->setContentsMargins(0, 0, 0, 0);
    auto* discount = new QLineEdit(row.discountPer().toString(), discountCell);
    discount->setObjectName(QStringLiteral("discount-%1").arg(index));
    discount->setAccessibleName(translate(QStringLiteral("doc.discount")));
    discount->setEnabled(!isLocked);
    boundNumberField(discount, NumberBound::percent);
    connect(discount, &QLineEdit::textEdited, this, [this, index](const QString& text) {
        // The discount is written first because calculAmount() reads it from the record. The price
        // is passed on unchanged, and the index is tested again after the write.
        _editor.updateDiscountDisplayLine(index, typedNumber(text));
        if (index < _editor.state().displayOrderLines().size())
            calculAmount(index, _editor.state().displayOrderLines()[index]->unitPrice());
    });
    discountRow->addWidget(discount, 1);
    discountRow->addWidget(new PlainLabel(QStringLiteral("%"), discountCell));

    // Taxes: chips and the list to add one.
    auto* taxCell = new QWidget(line);
    auto* taxRow = new QHBoxLayout(taxCell);
    taxRow->setContentsMargins(0, 0, 0, 0);
    for (const TaxModel& tax : row.taxSelected()) {
        auto* chip =
            new QPushButton(label(tax) + (isLocked ? QString() : QStringLiteral(" ×")), taxCell);
        chip->setObjectName(QStringLiteral("tax-%1-%2").arg(index).arg(tax.id()));
        chip->setProperty("variant", "chip");
        chip->setAccessibleName(label(tax));
        chip->setEnabled(!isLocked);
        connect(chip, &QPushButton::clicked, this, [this, index, tax] {
            // The write changes the line's taxes and with them the structure key, so the row may
            // be rebuilt before the amount is recomputed. What follows uses only the grid and the
            // index, not the chip.
            _editor.removeTaxFromDisplayLine(index, tax);
            if (index < _editor.state().displayOrderLines().size())
                calculAmount(index, _editor.state().displayOrderLines()[index]->unitPrice());
        });
        taxRow->addWidget(chip);
    }
    if (!isLocked && !_taxes.taxes().isEmpty()) {
        auto* add = new QComboBox(taxCell);
        add->setObjectName(QStringLiteral("add-tax-%1").arg(index));
        add->setAccessibleName(translate(QStringLiteral("table.taxes")));
        add->addItem(QStringLiteral("+"), QVariant());
        for (const TaxModel& tax : _taxes.taxes()) add->addItem(label(tax), tax.id());
        // Closed it shows only "+": narrow, so that it fits beside the chips in its column.
        add->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        add->setMinimumContentsLength(1);
        add->setMaximumWidth(64);
        // A copy of the taxes as they were put into the box, so that an id chosen there is looked
        // up in the same list.
        const QList<TaxModel> offered = _taxes.taxes();
        connect(add, &QComboBox::activated, this, [this, index, offered, add](int at) {
            const QVariant id = add->itemData(at);
            // The "+" entry has no id and ends here.
            if (!id.isValid() || index >= _editor.state().displayOrderLines().size()) return;
            for (const TaxModel& tax : offered) {
                if (tax.id() != id.toLongLong()) continue;
                // A tax already on the line is not added twice, which would charge it twice.
                if (_editor.state().displayOrderLines()[index]->taxSelected().contains(tax)) return;
                _editor.addTaxToDisplayLine(index, tax);
                calculAmount(index, _editor.state().displayOrderLines()[index]->unitPrice());
                return;
            }
        });
        taxRow->addWidget(add);
    }
    taxRow->addStretch();
    auto* amount = new PlainLabel(display::money(row.amount()), line);
    amount->setObjectName(QStringLiteral("amount-%1").arg(index));
    amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    if (_compact) {
        QFont bold = amount->font();
        bold.setBold(true);
        amount->setFont(bold);
    }

    // On a card the cells form three rows: description and delete button, then quantity, unit,
    // price and discount, then taxes and amount.
    place(quantity, "table.qty", 1, 1, 0);
    place(unit, "table.unit", 2, 1, 1);
    place(priceCell, "table.unit_price", 3, 1, 2);
    place(discountCell, "doc.discount", 4, 1, 3);
    QWidget* taxesCell = place(taxCell, "table.taxes", 5, 2, 0);
    place(amount, "table.amount", 6, 2, 3);
    if (_compact) {
        // place() gives a cell one column only. These two are placed again to span columns 0 to 2,
        // which leaves column 3 to the delete button above and the amount below.
        grid->addWidget(taxesCell, 2, 0, 1, 3);
        grid->addWidget(descriptionCell, 0, 0, 1, 3);
    }
    // The first line gets no delete button, so the grid cannot remove an order's last line.
    if (!isLocked && index > 0) {
        auto* remove = new QPushButton(QStringLiteral("✕"), line);
        remove->setObjectName(QStringLiteral("delete-%1").arg(index));
        remove->setToolTip(translate(QStringLiteral("common.delete")));
        remove->setAccessibleName(remove->toolTip());
        remove->setEnabled(s.displayOrderLines().size() >= 2);
        connect(remove, &QPushButton::clicked, this, [this, index] {
            // The summary figures are renewed after the removal, so that they no longer count the
            // line.
            _editor.removeLineAt(index);
            _editor.initializeInfoCard();
        });
        if (_compact) {
            grid->addWidget(remove, 0, 3);
        } else {
            remove->setFixedWidth(kDeleteWidth);
            grid->addWidget(remove, 0, kDeleteColumn);
        }
    }
    if (!_compact) alignColumns(grid);
    return line;
}

// The line is added to the order lines and to the display lines, because one index has to name the
// same line in both; adding to one alone would shift them against each other.
void LineGrid::addRow() {
    _editor.addOrderLine(
        OrderLineModel({.unitOfMesure = UnitOfMesure::unit, .unitPrice = Decimal()}));
    _editor.addDisplayOrderLines(OrderLineDisplayDto::empty());
    _editor.initializeInfoCard();
}

// Writes the quantity before the calculation, which reads it back from the record, and keeps the
// line's present price.
void LineGrid::setQuantity(qsizetype index, const Decimal& quantity) {
    _editor.updatequantityLine(index, quantity);
    if (index < _editor.state().displayOrderLines().size())
        calculAmount(index, _editor.state().displayOrderLines()[index]->unitPrice());
}

// Takes quantity, discount and taxes from the display line but the price from the caller, since a
// price just typed is not in the record yet. Typing "12,5" on the third line arrives here as index
// 2 and 12.5, and the price is stored together with the new totals. An index outside the lines is
// ignored, so late answers from dialogs and reads may call this without a test of their own.
void LineGrid::calculAmount(qsizetype index, const Decimal& unitPrice) {
    if (index < 0 || index >= _editor.state().displayOrderLines().size()) return;
    const OrderLineDisplayDto& row = *_editor.state().displayOrderLines()[index];
    const LineTotals t =
        LineTotals::compute(row.quantity(), unitPrice, row.discountPer(), row.taxSelected());
    _editor.updateOrderLine(index, {.discount = row.discountPer(),
                                    .totalAmount = t.totalAmount(),
                                    .totalHT = t.totalHT(),
                                    .totalTax = t.totalTax(),
                                    .unitPrice = unitPrice});
    _editor.initializeInfoCard();
}

// Starts the line afresh with a quantity of 1 and a total of 0, which stays 0 until calculAmount()
// runs. An index outside the order lines appends a line and goes on with that one: with two lines,
// index 5 becomes index 2. A product id of 0 stands for no product.
void LineGrid::editRow(qsizetype index, std::optional<UnitOfMesure> unit, const Decimal& price,
                       qint64 productId, const QList<TaxModel>& taxes) {
    if (index < 0 || index >= _editor.state().orderLines().size()) {
        _editor.addOrderLine(
            OrderLineModel({.unitOfMesure = UnitOfMesure::unit, .unitPrice = Decimal()}));
        index = _editor.state().orderLines().size() - 1;
    }
    _editor.updateOrderLine(index, {.prodId = productId,
                                    .quantity = Decimal(1),
                                    .taxOptions = taxes,
                                    .totalAmount = Decimal(),
                                    .unit = unit.value_or(UnitOfMesure::unit),
                                    .unitPrice = price});
    _editor.initializeInfoCard();
}

// Three ways: without a catalogue the line is cleared, without options the first variant is
// applied at once, and with options only the catalogue is set. In the last case the line's new key
// leads to a row with a variant box, and the price and taxes come once a variant is chosen there.
void LineGrid::selectProduct(const std::optional<ProductCatalogModel>& catalog, qsizetype index) {
    if (!catalog) {
        _editor.clearDisplayLineControllers(index);
        editRow(index, UnitOfMesure::unit, Decimal(), 0, {});
        return;
    }
    if (!hasOptions(catalog)) {
        const ProductCatalogModel c = *catalog;
        if (c.products() && !c.products()->isEmpty()) {
            applySelectedProduct(c.products()->first(), c, index);
        } else if (c.id()) {
            // The catalogue came without its variants, so they are read first. A failed or empty
            // answer leaves the line as it was.
            startDetached(this, variantsOf(_products, c), QStringLiteral("Reading the variant"),
                          [this, c, index](Outcome<QList<ProductModel>> outcome) {
                              if (outcome.ok() && !outcome.value().isEmpty())
                                  applySelectedProduct(outcome.value().first(), c, index);
                          });
        }
        return;
    }
    // Makes sure there is an order line to hold the catalogue before it is set.
    if (index >= _editor.state().orderLines().size())
        editRow(index, catalog->unitOfMesure(), Decimal(), 0, {});
    _editor.selectCatalogForLine(index, *catalog);
}

void LineGrid::applySelectedProduct(const ProductModel& variant, const ProductCatalogModel& catalog,
                                    qsizetype index) {
    // An order whose type is not set counts as a sale here.
    const bool sale = _editor.state().type() != OrderType::buy;
    // Taxes are left out only for a sale under the regime the tax provider reports; a purchase
    // takes the catalogue's taxes either way.
    startDetached(
        this, taxesOf(_products, catalog, sale && _taxes.isIfuRegime()),
        QStringLiteral("Reading the taxes of a catalogue"),
        [this, variant, index, sale](Outcome<AppliedProduct> outcome) {
            // The reads come before any write, so a failure leaves the line with its former
            // product.
            if (!outcome.ok()) return;
            const ProductCatalogModel& whole = outcome.value().catalog;
            // A supplier sells at its own price: a purchase takes the buy price when there is one.
            const Decimal price =
                !sale && variant.buyPrice().sign() > 0 ? variant.buyPrice() : variant.sellPrice();
            // The order matters: this resets the line and sets its price and taxes, the update
            // below adds the description, variant and catalogue, and calculAmount() comes last
            // because it works from what the record then holds. A purchase with a buy price of 0
            // and a sell price of 15 starts at 15.
            editRow(index, whole.unitOfMesure(), price, variant.id().value_or(0),
                    outcome.value().taxes);
            // "Shirt" with the variant "Red" gives "Shirt — Red". Without options the catalogue's
            // name stands alone, and if it has none the variant's own description is used, or an
            // empty text.
            QString description;
            if (hasOptions(whole) && !variant.variantLabel().isEmpty())
                description = whole.name().value_or(QString()) + QStringLiteral(" — ") +
                              variant.variantLabel();
            else
                description = whole.name().value_or(variant.description().value_or(QString()));
            _editor.updateOrderLine(
                index, {.description = description, .product = variant, .productCatalog = whole});
            calculAmount(index, price);
        });
}

void LineGrid::enterQuantity(qsizetype index) {
    if (index >= _editor.state().displayOrderLines().size()) return;
    // A copy, so that the values given to the dialog do not depend on the record staying as it is.
    const OrderLineDisplayDto row = *_editor.state().displayOrderLines()[index];
    if (!row.unitOfMesure()) return;
    const QString title = row.productCatalog() && row.productCatalog()->name()
                              ? *row.productCatalog()->name()
                              : translate(QStringLiteral("table.qty"));
    // The answer comes later, when the line may be gone, so the index is tested again. An answer
    // without a value changes nothing; one with a value goes the same way as a typed quantity.
    startDetached(this,
                  QuantityEntryDialog::show(this, *row.unitOfMesure(), title, row.unitPrice(),
                                            row.quantity()),
                  QStringLiteral("Entering a quantity"),
                  [this, index](Outcome<std::optional<Decimal>> outcome) {
                      if (!outcome.ok() || !outcome.value()) return;
                      if (index < _editor.state().displayOrderLines().size())
                          setQuantity(index, *outcome.value());
                  });
}

// The currency and rate are those of the moment of the click. The converted price is treated like
// a typed one, and calculAmount() checks the index, since the line may have been removed while the
// dialog was open.
void LineGrid::foreignPrice(qsizetype index) {
    const OrderState& s = _editor.state();
    if (!s.foreignCurrency() || !s.exchangeRate()) return;
    startDetached(this, askForeignPrice(this, *s.foreignCurrency(), *s.exchangeRate()),
                  QStringLiteral("Converting a price"),
                  [this, index](Outcome<std::optional<Decimal>> outcome) {
                      if (outcome.ok() && outcome.value()) calculAmount(index, *outcome.value());
                  });
}

}  // namespace kordavel
