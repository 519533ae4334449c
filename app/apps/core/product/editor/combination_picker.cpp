/*
 * Draws the choice of option values and turns the chosen set, with its typed amounts, into a
 * product variant. Data flows one way: render() reads the provider's state and builds the widgets,
 * a click on a value only tells the provider, and the new choice appears at the next render(). The
 * amounts live in the line edits alone, and addCombination() finds them again by object name, so
 * the names given in render() and those looked up there must match.
 */
#include "apps/core/product/editor/combination_picker.h"

#include "apps/core/product/editor/editor_fields.h"
#include "apps/core/product/state/product_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

using namespace editor_fields;

CombinationPicker::CombinationPicker(ProductProvider& provider, QWidget* parent)
    : QFrame(parent), _provider(provider) {
    setObjectName(QStringLiteral("product_combination"));
}

void CombinationPicker::render() {
    const ProductState& s = _provider.state();
    // The key spells out what the drawing depends on: the flag, the type, the options with their
    // values, and the choice. An option Size with values named S and M, with M chosen, ends it in
    // "Size:S,M,|Size=M,". Anything new that render() draws from the state must be added here, or
    // its changes will not show. Typed amounts are left out, so a render with an equal key returns
    // early and keeps them.
    QString key = QString::number(s.withoutOptions) + u'|' + enumName(s.type) + u'|';
    for (const Option& o : s.options) {
        key += o.name + u':';
        for (const OptionValue& v : o.values) key += optionValueName(o.type, v) + u',';
    }
    key += u'|';
    for (const Option& o : s.selectedOptions)
        key += o.name + u'=' +
               (o.values.isEmpty() ? QString() : optionValueName(o.type, o.values.first())) + u',';
    if (_key == key) return;
    _key = key;
    auto* column = new QVBoxLayout;
    // The old widgets are deleted later, not at once, so a value button whose click leads to this
    // redraw can still finish its own signal.
    resetLayoutOf(this, column);
    if (s.withoutOptions) return;
    // Starts false when there are no options, which keeps the amounts and the add button disabled;
    // one option without a choice does the same.
    bool everyChosen = !s.options.isEmpty();
    for (int o = 0; o < s.options.size(); ++o) {
        const Option& option = s.options[o];
        // Points into the provider's state and is used only within this pass. An entry with an
        // empty value list counts as not chosen, which also makes the first() below valid.
        const Option* chosen = nullptr;
        for (const Option& sel : s.selectedOptions)
            if (sel.name == option.name && !sel.values.isEmpty()) chosen = &sel;
        if (!chosen) everyChosen = false;
        auto* line = new QWidget(this);
        auto* flow = new FlowLayout(line, 8, 8);
        auto* name = new PlainLabel(option.name + u':', line);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        flow->addWidget(name);
        for (int v = 0; v < option.values.size(); ++v) {
            const OptionValue& value = option.values[v];
            // Values are compared by their names within the option's type, the same text that goes
            // into the key and into the variant.
            const bool selected = chosen && optionValueName(option.type, chosen->values.first()) ==
                                                optionValueName(option.type, value);
            auto* button = new QPushButton(line);
            // Option index, then value index: the third value of the first option is
            // product_choice_0_2.
            button->setObjectName(QStringLiteral("product_choice_%1_%2").arg(o).arg(v));
            button->setCheckable(true);
            button->setChecked(selected);
            // A swatch or picture has no text naming it, so the value's name is given here for
            // screen readers.
            button->setAccessibleName(optionValueName(option.type, value));
            // The kind of value held decides the look. For a colour, the tick turns black above a
            // lightness of 0.8: white (1.0) gets a black tick, pure red (0.5) a white one.
            if (const auto* colour = std::get_if<QColor>(&value)) {
                button->setFixedSize(30, 30);
                button->setText(selected ? QStringLiteral("✓") : QString());
                // The swatch is the option's own colour, with a tick readable on it in either
                // theme; the frame of the chosen one comes from the theme.
                const QColor tick =
                    colour->lightnessF() > 0.8 ? AppColors::black() : AppColors::white();
                button->setProperty("variant", "swatch");
                button->setStyleSheet(
                    QStringLiteral("background: %1; color: %2;").arg(colour->name(), tick.name()));
            } else if (const auto* file = std::get_if<FileModel>(&value)) {
                // Four pixels more than the icon, leaving two on each side.
                button->setFixedSize(60, 60);
                button->setIcon(QIcon(squarePicture(file->content(), 56)));
                button->setIconSize(QSize(56, 56));
            } else {
                button->setText(std::get<QString>(value));
                button->setProperty("variant", "chip");
            }
            // The names and the value are copied into the handler because `option` and `value`
            // refer to the provider's state, which the click itself may replace.
            const QString optionName = option.name, optionType = option.type;
            connect(button, &QPushButton::clicked, this, [this, optionName, optionType, value] {
                _provider.selectValueOption(optionName, optionType, value);
            });
            flow->addWidget(button);
        }
        column->addWidget(line);
    }
    auto* inputs = new QHBoxLayout;
    const bool service = s.type == ProductType::service;
    auto field = [&](const char* name, const QString& label) {
        auto* f = new QLineEdit(this);
        // Has to be set before fieldLabel() is called, as that builds the label's own name from
        // it.
        f->setObjectName(QString::fromLatin1(name));
        f->setAccessibleName(label);
        f->setEnabled(everyChosen);
        auto* named = new QVBoxLayout;
        named->setSpacing(2);
        QLabel* title = fieldLabel(f, this);
        title->setText(label);
        named->addWidget(title);
        named->addWidget(f);
        inputs->addLayout(named);
        return f;
    };
    // A service has neither quantity nor buying price; addCombination() then reads the missing
    // fields as empty text and stores 0 for both.
    if (!service) field("combination_quantity", translate(QStringLiteral("common.quantity")));
    if (!service) field("combination_buy_price", translate(QStringLiteral("product.buy_price")));
    field("combination_sell_price",
          translate(QStringLiteral("product.sell_price")) + QStringLiteral(" *"));
    auto* add = new QPushButton(translate(QStringLiteral("product.add")), this);
    add->setObjectName(QStringLiteral("combination_add"));
    // Enabled only when each option has a value, so a click adds a complete combination.
    add->setEnabled(everyChosen);
    connect(add, &QPushButton::clicked, this, &CombinationPicker::addCombination);
    inputs->addWidget(add, 0, Qt::AlignBottom);
    column->addLayout(inputs);
    // Made anew and hidden on each redraw, so an earlier message does not outlive a changed
    // choice.
    auto* error = errorLine(this, QStringLiteral("combination_error"));
    column->addWidget(error);
}

void CombinationPicker::addCombination() {
    const ProductState& s = _provider.state();
    auto text = [this](const char* name) {
        auto* f = findChild<QLineEdit*>(QString::fromLatin1(name));
        return f ? f->text() : QString();
    };
    auto* error = findChild<QLabel*>(QStringLiteral("combination_error"));
    // Quantity and buying price may be blank but must be valid once typed; the selling price must
    // be there. A blank selling price gives the "required" message even if another amount is wrong
    // too, while "-5" in any of them, with a selling price typed, gives "price_invalid".
    const TypedAmount quantity = TypedAmount::read(text("combination_quantity"));
    const TypedAmount buy = TypedAmount::read(text("combination_buy_price"));
    const TypedAmount sell = TypedAmount::read(text("combination_sell_price"));
    // No price silently becomes 0: an unreadable or negative one, or no selling price, stops here.
    if ((!quantity.empty && !quantity.valid()) || (!buy.empty && !buy.valid()) || !sell.valid()) {
        error->setText(translate(sell.empty ? QStringLiteral("product.required")
                                            : QStringLiteral("product.price_invalid")));
        error->show();
        return;
    }
    // The pairs keep the order in which the options stand in the selection.
    QList<ProductOptionValue> pairs;
    for (const Option& entry : s.selectedOptions)
        if (!entry.values.isEmpty())
            pairs.append(
                ProductOptionValue(entry.name, optionValueName(entry.type, entry.values.first())));
    // Only blank amounts fall back to 0 here, as bad ones have returned above; that same check is
    // what allows reading *sell.value directly.
    ProductModel variant({.optionsValues = pairs,
                          .buyPrice = buy.value.value_or(Decimal(0)),
                          .sellPrice = *sell.value,
                          .quantity = quantity.value.value_or(Decimal(0))});
    // The result tells whether the combination was there already; the user is then informed, and
    // the fields are cleared in both cases.
    const bool exists = _provider.storeProductCombination(variant);
    for (auto* f : findChildren<QLineEdit*>()) f->clear();
    if (exists)
        SnackBarWidget::show(this, translate(QStringLiteral("product.combination_exists")),
                             SnackBarType::info);
}

}  // namespace kordavel
