/*
 * Draws the editable rows of a product's variants and sends what is typed or clicked in them to
 * the ProductProvider. render() reduces the provider's state to a key and rebuilds the widgets
 * only when that key changed; amounts are left out of it, so typing one does not replace the row
 * being typed in. Nothing here listens to the provider: the owner must call render() after a
 * change, and forget() first when something outside the key changed. Removal and printing are
 * coroutines started through run(). Typed amounts that do not read are held back from the provider
 * and reported by firstInvalidField().
 */
#include "apps/core/product/editor/variant_table.h"

#include "apps/core/product/editor/editor_fields.h"
#include "apps/core/product/editor/lazy_rows.h"
#include "apps/core/product/state/product_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/seams/image_picker.h"
#include "core/components/stock/stock_widgets.h"
#include "core/components/stock/variant_stock_grid.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/pdf/qr_label_pdf_builder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

using namespace editor_fields;

namespace {

const QString kContext = QStringLiteral("Product editor");

// Covers what must redraw a row: id, option pairs and picture, but not quantity or prices. Id 7
// with the pair Color=Red and no picture gives 7|Color=Red,|-1| and stays so when the price goes
// from 10 to 12. Anything new that should redraw the row when it changes has to be added here.
QString variantKey(const ProductModel& v) {
    QString key = QString::number(v.id().value_or(-1)) + u'|';
    for (const ProductOptionValue& pair : v.optionsValues().value_or(QList<ProductOptionValue>{}))
        key += pair.name() + u'=' + pair.value() + u',';
    key += u'|' + QString::number(v.image() ? v.image()->size() : -1);
    key += u'|' + v.imageId().value_or(QString());
    return key;
}

}  // namespace

// Builds no widget: the table stays empty until the first render(). Provider and services are held
// by reference and must outlive it.
VariantTable::VariantTable(ProductProvider& provider, ScreenServices& services, QWidget* parent)
    : QWidget(parent), _provider(provider), _services(services) {
    setObjectName(QStringLiteral("product_variants"));
}

void VariantTable::run(QCoro::Task<void> task) {
    startDetached(this, std::move(task), kContext);
}

// The width is not part of the render key, so without forget() the render would find its key
// unchanged and leave the rows in the old arrangement.
void VariantTable::setNarrow(bool narrow) {
    if (narrow == _narrow) return;
    _narrow = narrow;
    forget();
    render();
}

// The list follows the order of edits, not the place on screen: each edit takes a field out and
// puts it back at the end if it still does not read. With A then B wrong, another wrong edit of A
// gives B, A, and this returns B.
QWidget* VariantTable::firstInvalidField() const {
    return _invalidFields.isEmpty() ? nullptr : _invalidFields.first();
}

void VariantTable::render() {
    const ProductState& s = _provider.state();
    // The number of options counts because the message below depends on it: with no variants,
    // going from 0 options to 1 must draw it.
    QString key = QString::number(s.withoutOptions) + enumName(s.type) +
                  QString::number(s.options.size()) + u'|';
    for (const ProductModel& v : s.productsToAdd) key += variantKey(v) + u';';
    if (_key == key) return;
    _key = key;
    // These point at fields of the rows about to be replaced, so they are dropped before the
    // layout is reset.
    _invalidFields.clear();
    auto* column = new QVBoxLayout;
    resetLayoutOf(this, column);
    const bool service = s.type == ProductType::service;
    // A service has no stock to show, and an empty grid would leave a title over nothing.
    if (!service && !s.productsToAdd.isEmpty() &&
        !VariantStockGrid::of(s.productsToAdd).isEmpty()) {
        auto* title = new PlainLabel(translate(QStringLiteral("variant_stock.title")), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        auto* matrix = new VariantStockMatrix(s.productsToAdd, {}, this);
        matrix->setObjectName(QStringLiteral("product_stock_matrix"));
        column->addWidget(matrix);
    }
    // Options without a variant leave no rows to make, so the message takes their place and the
    // drawing ends here.
    if (s.productsToAdd.isEmpty() && !s.options.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("product.no_combination")), this);
        none->setObjectName(QStringLiteral("product_no_combination"));
        column->addWidget(none);
        return;
    }
    // Each row is made from the state of the moment it is made: a price typed in a row before
    // keeps the rows as they are.
    const bool withoutOptions = s.withoutOptions;
    // Copied into the row maker, which is still called after render() has returned, as rows scroll
    // into view.
    const bool narrow = _narrow;
    auto makeRow = [this, service, withoutOptions, narrow](int i, QWidget* parent) -> QWidget* {
        auto* card = new QFrame(parent);
        card->setObjectName(QStringLiteral("product_variant_%1").arg(i));
        card->setFrameShape(QFrame::StyledPanel);
        const QList<ProductModel>& now = _provider.state().productsToAdd;
        // The number of rows was fixed at render and the list may have shrunk since; an index past
        // the end gets an empty card instead of a read outside the list.
        if (i >= now.size()) return card;
        const ProductModel variant = now[i];
        // On a phone the amounts take a line of their own: one line is wider than the screen.
        auto* line = new QHBoxLayout;
        // On a wide screen both names mean one layout, so the amounts land between the option
        // label and the stock badge. On a narrow one this is pointed at a second layout under the
        // first.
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
                image->setIcon(QIcon(squarePicture(*variant.image(), 56)));
                image->setIconSize(QSize(56, 56));
            } else {
                image->setText(QStringLiteral("+"));
            }
            connect(image, &QPushButton::clicked, this, [this, i] { pickImage(i); });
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
        // Adds a titled field to the row and returns it for the caller to adjust. It may capture
        // by reference because it is called only while the row is being made; the slot inside
        // lives longer and so copies field and set. The name is the stem of both object names:
        // variant_quantity_ in row 0 gives variant_quantity_0 for the field and
        // variant_quantity_label_0 for its title.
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
            // textEdited answers typing only, so a text set by code is not written back to the
            // provider.
            connect(field, &QLineEdit::textEdited, this, [this, field, set](const QString& t) {
                const TypedAmount amount = TypedAmount::read(t);
                _invalidFields.removeAll(field);
                if (!amount.valid()) {
                    // While the text does not read, set is not called and the provider keeps the
                    // last amount that did.
                    _invalidFields.append(field);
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
            // The quantity of a variant that has an id cannot be typed: the field is locked, and
            // the tooltip amountField gave it is replaced.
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
        // printVariantLabel() reads the id unconditionally for the file name, so this test is its
        // precondition.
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
    // A layout's spacing can read -1 when the style gives no single value, so it is raised to 0,
    // while 6 stays 6.
    auto* rows =
        new LazyRows(int(s.productsToAdd.size()), makeRow, qMax(0, column->spacing()), this);
    rows->setObjectName(QStringLiteral("product_variant_rows"));
    column->addWidget(rows);
}

// A variant without an id is simply dropped from the list; one with an id needs the provider's
// agreement first and then the user's.
QCoro::Task<void> VariantTable::removeVariant(int index) {
    const QList<ProductModel> variants = _provider.state().productsToAdd;
    if (index < 0 || index >= variants.size()) co_return;
    const ProductModel variant = variants[index];
    if (!variant.id()) {
        _provider.removeProductToAdd(index);
        co_return;
    }
    QPointer<VariantTable> self(this);
    const bool free = co_await _provider.canDeleteProduct(*variant.id());
    // The table may be destroyed during the wait, and what follows uses it as the parent of a
    // dialog.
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
    // The dialog's action holds the provider and the id instead of the table, so it can run
    // without touching the table. The provider must still be alive when the user answers.
    ProductProvider& provider = _provider;
    const qint64 id = *variant.id();
    co_await UIHelper::showActionDialog<bool>(text, this,
                                              [&provider, id]() -> QCoro::Task<bool> {
                                                  // Searched by id because the index may be out of
                                                  // date by the time the user answers: a variant at 2
                                                  // moves to 1 if an earlier one goes meanwhile. If it
                                                  // is already gone, nothing is removed.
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

// Takes the variant by value so the coroutine keeps its own across the wait. Values Red and L with
// a price text of 12.5 give Red / L — 12.5; without values the price stands alone.
QCoro::Task<void> VariantTable::printVariantLabel(ProductModel variant) {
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
    // Shared with the painter, so the document lives as long as a copy of the painter can still
    // paint it.
    auto document = std::make_shared<pdf::PdfDocument>(QrLabelPdfBuilder::build({label}));
    // Named first: g++ 12 released the painter's copy of the document twice when it was made
    // inside the awaited call.
    PrintDialog::Painter paint = [document](QPrinter& printer) { document->paint(printer); };
    QCoro::Task<bool> printed = _services.seams.print.print(
        this, QrLabelPdfBuilder::fileNameForVariant(*variant.id()), std::move(paint));
    co_await std::move(printed);
}

// The callback holds the provider and not the table, so a picture that arrives late does not reach
// into a destroyed table.
void VariantTable::pickImage(int index) {
    ProductProvider& provider = _provider;
    pickPicture(this, _services.seams.images, translate(QStringLiteral("product.pick_image")),
                [&provider, index](const PickedImage& picked) {
                    provider.updateProductImage(index, picked.bytes);
                });
}

}  // namespace kordavel
