/*
 * Lets the user build a product's options (text, colour or image) and their values, one card per
 * option. Input goes to ProductProvider, whose changed signal brings control back to render(), so
 * the widgets follow the stored state and are not edited directly. render() refreshes the fixed
 * texts each time but rebuilds the cards only when cardsKey() differs from the key last shown,
 * which keeps a field in use alive. Half-typed values are kept in _typed by option name and
 * survive a rebuild. Once variants exist, the row for adding options gives way to a hint, and
 * options or values in use cannot be removed.
 */
#include "apps/core/product/editor/product_options_panel.h"
#include "apps/core/product/editor/editor_fields.h"

#include "apps/core/product/state/product_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/seams/image_picker.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/color_palette.h"
#include "core/services/localization/localization.h"
#include "core/services/management/file/file_signature.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The order is that of the combo box, whose row index is looked up here. The strings are also the
// option types that renderCards() compares and the endings of the "popt.type." text keys, so a new
// kind needs a text and a branch there; without one it is treated as an image.
const QStringList kKinds{QStringLiteral("text"), QStringLiteral("color"), QStringLiteral("image")};

// The cross has no words, so its meaning is given in the tooltip and the accessible name. Both are
// set once, so a language change reaches them by rebuilding the cards.
QPushButton* closeBadge(QWidget* parent, const QString& name, const QString& key) {
    auto* badge = new QPushButton(QStringLiteral("×"), parent);
    badge->setObjectName(name);
    badge->setFixedSize(20, 20);
    badge->setProperty("variant", "text");
    badge->setToolTip(translate(key));
    badge->setAccessibleName(translate(key));
    return badge;
}

// A title asked for a picked picture: the trimmed text, none when cancelled.
QCoro::Task<std::optional<QString>> askTitle(QWidget* parent) {
    auto* dialog = new AppDialog(parent, trText(QStringLiteral("popt.image_title_prompt")));
    dialog->setObjectName(QStringLiteral("popt_title_dialog"));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("popt_title_field"));
    auto* content = new QWidget(dialog);
    auto* named = new QVBoxLayout(content);
    named->setContentsMargins(0, 0, 0, 0);
    named->setSpacing(2);
    QLabel* fieldName = editor_fields::fieldLabel(field, content);
    fieldName->setText(translate(QStringLiteral("popt.image_title")));
    field->setParent(content);
    named->addWidget(fieldName);
    named->addWidget(field);
    field->setAccessibleName(fieldName->text());
    dialog->setContent(content);
    dialog->addButton({.objectName = QStringLiteral("popt_title_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("popt_title_ok"),
                       .label = trText(QStringLiteral("common.ok")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    // The text lives outside the dialog, because the dialog deletes itself on close and its field
    // may be gone when the coroutine resumes. It starts empty, so accepting an untouched field
    // returns an empty string, which the caller can tell from the empty optional of a cancel.
    auto text = std::make_shared<QString>();
    QObject::connect(field, &QLineEdit::textChanged, dialog,
                     [text](const QString& t) { *text = t; });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    field->setFocus();
    const int result = co_await closed(dialog);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return text->trimmed();
}

}  // namespace

ProductOptionsPanel::ProductOptionsPanel(ProductProvider& provider, ImagePicker& images,
                                         QWidget* parent)
    : QWidget(parent), _provider(provider), _images(images) {
    setObjectName(QStringLiteral("product_options_panel"));
    auto* column = new QVBoxLayout(this);
    _variantsHint = new PlainLabel(this);
    _variantsHint->setObjectName(QStringLiteral("popt_variants_exist"));
    _variantsHint->setWordWrap(true);
    column->addWidget(_variantsHint);

    _addRow = new QWidget(this);
    auto* row = new QHBoxLayout(_addRow);
    row->setContentsMargins(0, 0, 0, 0);
    _optionName = new QLineEdit(_addRow);
    _optionName->setObjectName(QStringLiteral("popt_option_name"));
    _kind = new QComboBox(_addRow);
    _kind->setObjectName(QStringLiteral("popt_option_kind"));
    // The items get no text here; render() fills it in the current language.
    for (const QString& kind : kKinds) _kind->addItem(QString(), kind);
    _addOption = new QPushButton(QStringLiteral("+"), _addRow);
    _addOption->setObjectName(QStringLiteral("popt_add_option"));
    // The name field takes the spare width (stretch 1) and the kind keeps its own size (stretch
    // 0). Each label is stored in its member so that render() can set its text.
    for (QWidget* field : {static_cast<QWidget*>(_optionName), static_cast<QWidget*>(_kind)}) {
        auto* named = new QVBoxLayout;
        named->setSpacing(2);
        QLabel* label = editor_fields::fieldLabel(field, _addRow);
        (field == _kind ? _kindLabel : _optionNameLabel) = label;
        named->addWidget(label);
        named->addWidget(field);
        row->addLayout(named, field == _optionName ? 1 : 0);
    }
    row->addWidget(_addOption, 0, Qt::AlignBottom);
    column->addWidget(_addRow);
    // activated fires on a user's choice alone, so the setCurrentIndex() in render() does not send
    // the kind back to the holder.
    connect(_kind, &QComboBox::activated, this,
            [this](int i) { _provider.setSelectedOptionType(kKinds.value(i)); });
    // Names are trimmed and lowercased before they are handed over: " Size " is sent as "size".
    // The field is cleared whatever the holder does with the name.
    auto add = [this] {
        _provider.addOption(_optionName->text().trimmed().toLower(),
                            _provider.state().selectedOptionType);
        _optionName->clear();
    };
    connect(_addOption, &QPushButton::clicked, this, add);
    connect(_optionName, &QLineEdit::returnPressed, this, add);

    _cardsBox = new QWidget(this);
    _cards = new QVBoxLayout(_cardsBox);
    _cards->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_cardsBox);
    column->addStretch(1);

    connect(&provider, &ProductProvider::changed, this, &ProductOptionsPanel::render);
    // The cards hold translated texts that are not part of the key, so the key is cleared to force
    // a rebuild.
    followLanguage(this, [this] {
        _shownKey.clear();
        render();
    });
    render();
}

// Joins name, type and value names of the options: an option "size" of type "text" whose values
// are named "s" and "m" gives "size|text|s,m,;". Whatever a card shows from the state must be
// reflected here, or a change to it will not be drawn. Text being typed is left out on purpose of
// the comparison: typing must not rebuild the field.
QString ProductOptionsPanel::cardsKey() const {
    QString key;
    for (const Option& option : _provider.state().options) {
        key += option.name + u'|' + option.type + u'|';
        for (const OptionValue& v : option.values) key += optionValueName(option.type, v) + u',';
        key += u';';
    }
    return key;
}

void ProductOptionsPanel::render() {
    const ProductState& s = _provider.state();
    // With variants present no new option can be added from here, but the cards stay and still
    // accept values.
    const bool variants = !s.productsToAdd.isEmpty();
    _variantsHint->setVisible(variants);
    _addRow->setVisible(!variants);
    _variantsHint->setText(translate(QStringLiteral("popt.variants_exist")));
    _optionNameLabel->setText(translate(QStringLiteral("popt.option_name")));
    _optionName->setAccessibleName(_optionNameLabel->text());
    _kindLabel->setText(translate(QStringLiteral("popt.option_kind")));
    _kind->setAccessibleName(_kindLabel->text());
    for (int i = 0; i < kKinds.size(); ++i)
        _kind->setItemText(i, translate(QStringLiteral("popt.type.") + kKinds[i]));
    // indexOf() gives -1 for a kind that is not in the list; the lower bound of 0 then shows the
    // first entry, "text".
    _kind->setCurrentIndex(qMax(0, kKinds.indexOf(s.selectedOptionType)));
    _addOption->setToolTip(translate(QStringLiteral("popt.add_option")));
    _addOption->setAccessibleName(_addOption->toolTip());
    // Many changes of the holder do not touch the options. Returning early for them keeps the
    // cards, and with them the focus and cursor of a value field.
    const QString key = cardsKey();
    if (key == _shownKey) return;
    _shownKey = key;
    renderCards();
}

void ProductOptionsPanel::renderCards() {
    // takeAt() hands the layout item over, so it is deleted here, but that does not delete its
    // widget. The card goes through deleteLater() because the click that led to this rebuild may
    // come from a button inside it, which must outlive its own signal.
    while (QLayoutItem* item = _cards->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QList<Option>& options = _provider.state().options;
    // The handlers below capture positions, not references into the state, which may change before
    // a click. Removing an option or value changes the key, so the cards are rebuilt with new
    // positions.
    for (int o = 0; o < options.size(); ++o) {
        const Option& option = options[o];
        auto* card = new QFrame(_cardsBox);
        card->setObjectName(QStringLiteral("popt_card_%1").arg(o));
        card->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        auto* title = new PlainLabel(option.name, card);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        head->addWidget(title, 1);
        QPushButton* remove = closeBadge(card, QStringLiteral("popt_remove_option_%1").arg(o),
                                         QStringLiteral("popt.remove_option"));
        connect(remove, &QPushButton::clicked, this, [this, o] { removeOption(o); });
        head->addWidget(remove);
        column->addLayout(head);
        column->addWidget(new PlainLabel(
            translate(
                QStringLiteral("popt.type_line"),
                {{QStringLiteral("type"), translate(QStringLiteral("popt.type.") + option.type)}}),
            card));

        auto* values = new QWidget(card);
        auto* flow = new FlowLayout(values, 8, 8);
        for (int v = 0; v < option.values.size(); ++v) {
            const OptionValue& value = option.values[v];
            auto* chip = new QWidget(values);
            auto* line = new QHBoxLayout(chip);
            line->setContentsMargins(0, 0, 0, 0);
            // The look of a chip follows the type the value really holds, not option.type. What is
            // neither a colour nor a file is read as a string, and std::get would throw on a
            // further alternative.
            if (const auto* colour = std::get_if<QColor>(&value)) {
                auto* swatch = new PlainLabel(chip);
                swatch->setFixedSize(35, 35);
                swatch->setStyleSheet(
                    QStringLiteral("background: %1; border-radius: 6px;").arg(colour->name()));
                swatch->setToolTip(ColorPalette::getNameByColor(*colour));
                line->addWidget(swatch);
            } else if (const auto* file = std::get_if<FileModel>(&value)) {
                auto* tile = new QVBoxLayout;
                auto* picture = new PlainLabel(chip);
                picture->setFixedSize(60, 60);
                // The picture is scaled to cover the square and the label cuts off the rest: 200
                // by 100 becomes 120 by 60, of which 60 by 60 is seen. Bytes that cannot be
                // decoded leave the square empty, with the caption and the remove button still
                // there.
                QPixmap pixmap;
                if (pixmap.loadFromData(file->content()))
                    picture->setPixmap(pixmap.scaled(60, 60, Qt::KeepAspectRatioByExpanding,
                                                     Qt::SmoothTransformation));
                tile->addWidget(picture);
                auto* caption = new ElidedLabel(file->title().isEmpty()
                                                    ? translate(QStringLiteral("product.no_title"))
                                                    : file->title(),
                                                chip);
                caption->setMaximumWidth(60);
                tile->addWidget(caption);
                line->addLayout(tile);
            } else {
                line->addWidget(new PlainLabel(std::get<QString>(value), chip));
            }
            QPushButton* drop =
                closeBadge(chip, QStringLiteral("popt_remove_value_%1_%2").arg(o).arg(v),
                           QStringLiteral("popt.remove_value"));
            connect(drop, &QPushButton::clicked, this, [this, o, v] { removeValue(o, v); });
            line->addWidget(drop);
            flow->addWidget(chip);
        }

        if (option.type == QLatin1String("text")) {
            auto* addLine = new QHBoxLayout;
            // Starts with the draft kept for this option, so adding a colour to another card does
            // not lose it. The draft is stored by name and not by position, so it stays with its
            // option when an earlier one is removed.
            auto* field = new QLineEdit(_typed.value(option.name), card);
            field->setObjectName(QStringLiteral("popt_value_%1").arg(o));
            QLabel* fieldName = editor_fields::fieldLabel(field, card);
            fieldName->setText(translate(QStringLiteral("popt.add_value")));
            column->addWidget(fieldName);
            field->setAccessibleName(fieldName->text());
            const QString name = option.name;
            connect(field, &QLineEdit::textChanged, this,
                    [this, name](const QString& t) { _typed[name] = t; });
            auto* plus = new QPushButton(QStringLiteral("+"), card);
            plus->setObjectName(QStringLiteral("popt_add_value_%1").arg(o));
            plus->setAccessibleName(field->accessibleName());
            // Shared by the plus button and the Enter key. The draft is dropped before the holder
            // is called, because its changed signal may rebuild the cards at once and the new
            // field would be filled with the old text again. "  Red " is handed over as "red".
            auto addValue = [this, o, name] {
                const QString text = _typed.value(name).trimmed().toLower();
                _typed.remove(name);
                if (!text.isEmpty())
                    _provider.addValueToOption(o, text);
                else {
                    // Blank input changes nothing in the state, so the key would still match and
                    // the field would keep its spaces. Clearing the key forces a rebuild with an
                    // empty field.
                    _shownKey.clear();
                    render();
                }
            };
            connect(plus, &QPushButton::clicked, this, addValue);
            connect(field, &QLineEdit::returnPressed, this, addValue);
            addLine->addWidget(field, 1);
            addLine->addWidget(plus);
            column->addLayout(addLine);
        } else if (option.type == QLatin1String("color")) {
            auto* pick = new QPushButton(translate(QStringLiteral("popt.add_color")), card);
            pick->setObjectName(QStringLiteral("popt_add_color_%1").arg(o));
            connect(pick, &QPushButton::clicked, this, [this, o] { pickColor(o); });
            column->addWidget(pick, 0, Qt::AlignLeading);
        } else {
            // Reached for each type other than "text" and "color". Picking a picture waits for the
            // user twice, so it runs as a detached coroutine.
            auto* pick = new QPushButton(translate(QStringLiteral("popt.select_image")), card);
            pick->setObjectName(QStringLiteral("popt_select_image_%1").arg(o));
            connect(pick, &QPushButton::clicked, this, [this, o] {
                startDetached(this, pickImageOption(o), QStringLiteral("Product options"));
            });
            column->addWidget(pick, 0, Qt::AlignLeading);
        }
        column->addWidget(values);
        _cards->addWidget(card);
    }
}

// Asks the holder first whether a variant uses the value, found by value name and option name. If
// so, the value stays and the user is told why. Positions past the end are ignored.
void ProductOptionsPanel::removeValue(int optionIndex, int valueIndex) {
    const QList<Option>& options = _provider.state().options;
    if (optionIndex >= options.size() || valueIndex >= options[optionIndex].values.size()) return;
    // Option and value are copied, so they stay valid while the holder changes the list they come
    // from.
    const Option option = options[optionIndex];
    const OptionValue value = option.values[valueIndex];
    if (_provider.existValueOptionInProductsToAdd(optionValueName(option.type, value),
                                                  option.name)) {
        SnackBarWidget::show(this, translate(QStringLiteral("popt.value_used")),
                             SnackBarType::info);
        return;
    }
    _provider.removeValuefromOption(optionIndex, value);
}

void ProductOptionsPanel::removeOption(int optionIndex) {
    const QList<Option>& options = _provider.state().options;
    if (optionIndex >= options.size()) return;
    // A copy, since the name is still needed for the checks and the draft, while the entry itself
    // is about to be removed.
    const QString name = options[optionIndex].name;
    if (_provider.existOptionInProductsToAdd(name)) {
        SnackBarWidget::show(this, translate(QStringLiteral("popt.option_used")),
                             SnackBarType::info);
        return;
    }
    // Without this, an option added later under the same name would open with the old draft in its
    // field.
    _typed.remove(name);
    _provider.removeOption(optionIndex);
}

// Shows the palette as round buttons; one click adds that colour to the option and closes the
// dialog, so each colour takes a new opening. open() returns at once, and the dialog deletes
// itself when closed.
void ProductOptionsPanel::pickColor(int optionIndex) {
    auto* dialog = new AppDialog(this, trText(QStringLiteral("popt.pick_color")));
    dialog->setObjectName(QStringLiteral("popt_color_dialog"));
    auto* grid = new QWidget(dialog);
    // A fixed width gives the flow layout a limit at which to wrap the circles.
    grid->setFixedWidth(400);
    auto* flow = new FlowLayout(grid, 6, 6);
    int i = 0;
    for (const auto& [name, colour] : ColorPalette::primaryColors()) {
        auto* circle = new QPushButton(grid);
        circle->setObjectName(QStringLiteral("popt_color_%1").arg(i++));
        circle->setFixedSize(28, 28);
        circle->setToolTip(name);
        circle->setAccessibleName(name);
        // The colour offered is its own; the ring around it is the theme's.
        circle->setProperty("variant", "palette");
        circle->setStyleSheet(QStringLiteral("background: %1;").arg(colour.name()));
        // The handler runs long after the loop has ended, so it gets its own copy of the colour.
        const QColor chosen = colour;
        connect(circle, &QPushButton::clicked, dialog, [this, dialog, optionIndex, chosen] {
            _provider.addValueToOption(optionIndex, chosen);
            dialog->finish(QDialog::Accepted);
        });
        flow->addWidget(circle);
    }
    dialog->setContent(grid);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Waits for a picture, then for its title, and adds the value when both are there. The panel may
// be destroyed during either wait, so after each one the guarded pointer is tested before any
// member is used.
QCoro::Task<void> ProductOptionsPanel::pickImageOption(int optionIndex) {
    QPointer<ProductOptionsPanel> self(this);
    const std::optional<PickedImage> picked =
        co_await _images.pickImage(this, translate(QStringLiteral("popt.select_image")));
    // Cancelling the picture ends quietly, since nothing has been chosen yet.
    if (!self || !picked) co_return;
    const std::optional<QString> title = co_await askTitle(this);
    if (!self) co_return;
    // A cancelled dialog and a blank title are treated alike: the picked picture is dropped and
    // the user sees that a title is required. askTitle() has already trimmed the text, so spaces
    // alone count as blank.
    if (!title || title->isEmpty()) {
        SnackBarWidget::show(this, translate(QStringLiteral("popt.image_title_required")),
                             SnackBarType::error);
        co_return;
    }
    // The MIME type is taken from the bytes, not from the file's name or extension.
    _provider.addValueToOption(optionIndex,
                               FileModel(picked->bytes, mimeTypeOf(picked->bytes), *title));
}

}  // namespace kordavel
