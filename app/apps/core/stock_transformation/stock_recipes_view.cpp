/*
 * Lists the stock recipes as cards and edits one in a dialog. The holder reads recipes and
 * catalogues together into one state; the view draws its cards from that state and the editor
 * takes its catalogues from it. On save the editor turns its fields and line drafts into a recipe
 * and hands it to the holder, which stores it, reports back and reads the list again. The holder's
 * changed signal drives the redrawing of the cards and the enabling of the buttons, so one task at
 * a time runs on it. View and editor refer to the holder and must not outlive it.
 */
#include "apps/core/stock_transformation/stock_recipes_view.h"

#include "apps/core/stock_transformation/stock_common.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/design_system.h"
#include "core/components/errors/error_text.h"
#include "core/components/screen/status_bar.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/business/stock_transformation_model.h"
#include "core/services/localization/localization.h"
#include "core/services/management/stock_transformation/stock_transformation_service.h"
#include "core/services/permissions/permission_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The two reads run one after the other and fill one state, so a failure of either fails the whole
// read and no half-filled state is returned. The services are held by reference and must live
// until the task ends.
QCoro::Task<StockRecipesState> readRecipes(StockTransformationService& transformations,
                                           ProductService& products) {
    StockRecipesState read;
    read.recipes = co_await transformations.listRecipes();
    read.catalogues = co_await loadStockCatalogues(products);
    co_return read;
}

// The recipe is taken by value so that the coroutine keeps its own copy across the wait, whatever
// happens to the caller's. Whatever saveRecipe yields is dropped, as the holder reads the list
// again afterwards.
QCoro::Task<void> storeRecipe(StockTransformationService& transformations,
                              StockRecipeModel recipe) {
    co_await transformations.saveRecipe(std::move(recipe));
}

// Splits the stored lines by role: a recipe with two consumed lines and one produced line gives
// two drafts for the inputs and one for the outputs. Without a recipe the list is empty, which the
// section turns into one blank line. The unit cost stays unset, since the editor's rows do not
// show it.
QList<StockLineDraftPtr> draftsOf(const std::optional<StockRecipeModel>& recipe, bool consumed) {
    QList<StockLineDraftPtr> drafts;
    if (recipe)
        for (const StockRecipeLineModel& line : recipe->lines()) {
            if (consumed ? !line.isConsumed() : !line.isProduced()) continue;
            auto draft = std::make_shared<StockLineDraft>();
            draft->productId = line.productId();
            draft->quantity = line.quantity();
            draft->unit = line.unitOfMesure();
            drafts.append(draft);
        }
    return drafts;
}

QString recipeTitle(const StockRecipeModel& recipe) {
    const QString name = recipe.name().value_or(QString());
    if (!name.isEmpty()) return name;
    return translate(QStringLiteral("stock.recipe_n"),
                     {{QStringLiteral("id"), QString::number(recipe.id().value_or(0))}});
}

}  // namespace

StockRecipeModel recipeFromEditor(std::optional<qint64> id, const QString& name,
                                  const QString& notes, const QList<StockLineDraftPtr>& inputs,
                                  const QList<StockLineDraftPtr>& outputs) {
    QList<StockRecipeLineModel> lines;
    // Incomplete drafts are skipped without a word, which also drops the blank line a section
    // keeps when nothing was entered. The role comes from the section a line sits in, not from the
    // draft.
    const auto add = [&lines](const QList<StockLineDraftPtr>& drafts, StockMoveDirection role) {
        for (const StockLineDraftPtr& draft : drafts)
            if (draft->isComplete())
                lines.append(StockRecipeLineModel({.productId = draft->productId,
                                                   .quantity = draft->quantity,
                                                   .role = role,
                                                   .unitOfMesure = draft->unit}));
    };
    // Inputs go before outputs, and within each the order of the rows is kept.
    add(inputs, kConsumedRole);
    add(outputs, kProducedRole);
    const QString trimmed = notes.trimmed();
    // A stored recipe whose notes were emptied loses them; a new one stores none.
    std::optional<QString> storedNotes;
    if (!trimmed.isEmpty() || id) storedNotes = trimmed;
    // The recipe is built as active for an edit as well as for a new one. An empty name is not
    // refused here; the editor checks it before calling.
    return StockRecipeModel({.id = id,
                             .name = name.trimmed(),
                             .notes = storedNotes,
                             .active = true,
                             .lines = std::move(lines)});
}

// The reading function is handed to the base class before this class's own members exist, so it
// captures the addresses of the services instead of reaching them through this object.
StockRecipesHolder::StockRecipesHolder(StockTransformationService& transformations,
                                       ProductService& products, QObject* parent)
    : RecordHolder([transformations = &transformations,
                    products = &products] { return readRecipes(*transformations, *products); },
                   QStringLiteral("Reading the stock recipes"), parent),
      _transformations(transformations) {}

void StockRecipesHolder::save(StockRecipeModel recipe,
                              std::function<void(const QString& failure)> done) {
    // While another task runs the request is dropped and done is not called, so a caller must not
    // count on an answer. The editor disables its save button for that time.
    if (busy()) return;
    perform<void>([transformations = &_transformations,
                   recipe = std::move(recipe)] { return storeRecipe(*transformations, recipe); },
                  QStringLiteral("Saving a stock recipe"),
                  [this, done = std::move(done)](Outcome<void>&& outcome) {
                      // The callback gets one string: the failure's text, or an empty one for
                      // success. After a failure the list is not read again.
                      if (!outcome.ok()) {
                          if (done) done(failureText(outcome.failure()));
                          return;
                      }
                      // The caller hears of the success before the new read starts, so the editor
                      // closes without waiting for the list.
                      if (done) done(QString());
                      load();
                  });
}

StockRecipeEditor::StockRecipeEditor(StockRecipesHolder& holder,
                                     std::optional<StockRecipeModel> existing, QWidget* parent)
    : QDialog(parent), _holder(holder), _isNew(!existing) {
    setObjectName(QStringLiteral("stock_recipe_editor"));
    setModal(true);
    // Just the id is kept from the existing recipe; the name, notes and lines are taken from the
    // widgets when saving. The id decides whether the save updates a stored recipe.
    if (existing) _id = existing->id();
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(500);
    auto* content = new QWidget(scroll);
    // The content is 20 pixels narrower than the scroll area's minimum, which leaves room for a
    // vertical scroll bar. At 480 pixels the line rows stay under their 600 limit and use the
    // three-line arrangement.
    content->setFixedWidth(480);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto* column = new QVBoxLayout(content);
    _title = new PlainLabel(content);
    AppFonts::apply(_title, 18, QFont::Bold);
    column->addWidget(_title);
    _name = new QLineEdit(existing ? existing->name().value_or(QString()) : QString(), content);
    _name->setObjectName(QStringLiteral("sre_name"));
    column->addWidget(_name);
    // Builds one heading with its add button and rows, and fills the members passed by reference.
    // It must run for both roles before retranslate, which sets the texts of these widgets.
    const auto section = [&](QLabel*& heading, QPushButton*& add, StockLineSection*& rows,
                             const QString& prefix, bool consumed) {
        auto* line = new QHBoxLayout;
        heading = new PlainLabel(content);
        AppFonts::apply(heading, 14, QFont::Bold);
        line->addWidget(heading, 1);
        add = new QPushButton(content);
        add->setObjectName(prefix + QStringLiteral("_add"));
        add->setProperty("variant", "text");
        line->addWidget(add);
        column->addLayout(line);
        rows = new StockLineSection(prefix, false, content);
        // Catalogues go in before the drafts so that the rows for the drafts can find their
        // products at once. They are copied when the dialog opens; a later read by the holder does
        // not change what the rows offer.
        rows->setCatalogues(_holder.state().catalogues);
        rows->setDrafts(draftsOf(existing, consumed));
        connect(add, &QPushButton::clicked, rows, &StockLineSection::addDraft);
        column->addWidget(rows);
    };
    section(_consumes, _addInput, _inputs, QStringLiteral("sre_input"), true);
    section(_produces, _addOutput, _outputs, QStringLiteral("sre_output"), false);
    _notes =
        new QPlainTextEdit(existing ? existing->notes().value_or(QString()) : QString(), content);
    _notes->setObjectName(QStringLiteral("sre_notes"));
    _notes->setFixedHeight(_notes->fontMetrics().lineSpacing() * 2 + 16);
    // Tab moves on to the next field instead of typing a tab into the notes.
    _notes->setTabChangesFocus(true);
    column->addWidget(_notes);
    _error = new PlainLabel(content);
    _error->setObjectName(QStringLiteral("sre_error"));
    _error->setWordWrap(true);
    _error->hide();
    paintText(_error, [] { return AppColors::danger(); });
    column->addWidget(_error);
    column->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(this);
    _cancel->setObjectName(QStringLiteral("sre_cancel"));
    _cancel->setProperty("variant", "text");
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(_cancel);
    _save = new QPushButton(this);
    _save->setObjectName(QStringLiteral("sre_save"));
    _save->setDefault(true);
    connect(_save, &QPushButton::clicked, this, &StockRecipeEditor::save);
    actions->addWidget(_save);
    outer->addLayout(actions);
    // Follows the holder's state in both directions: the button is off during a save and comes
    // back after a failure, so the user can try again.
    connect(&_holder, &StockRecipesHolder::changed, this,
            [this] { _save->setEnabled(!_holder.busy()); });
    retranslate();
}

QString StockRecipeEditor::errorText() const {
    // Asks whether the label itself was hidden, not whether it is on screen, so the answer holds
    // even while the dialog is not shown.
    return _error->isHidden() ? QString() : _error->text();
}

void StockRecipeEditor::save() {
    // A recipe without a name is not stored, and nothing is said.
    if (_name->text().trimmed().isEmpty()) {
        reject();
        return;
    }
    // The dialog can be cancelled, and then deleted, while the save is still running. The guarded
    // pointer turns null in that case and the callback stops instead of touching a deleted dialog.
    QPointer<StockRecipeEditor> self(this);
    // Clears the message of an earlier attempt, so that it does not stand beside a new save.
    _error->hide();
    _holder.save(recipeFromEditor(_id, _name->text(), _notes->toPlainText(), _inputs->drafts(),
                                  _outputs->drafts()),
                 [self](const QString& failure) {
                     if (!self) return;
                     if (failure.isEmpty()) {
                         self->accept();
                         return;
                     }
                     // The dialog stays open with everything that was typed.
                     self->_error->setText(failure);
                     self->_error->show();
                 });
}

void StockRecipeEditor::retranslate() {
    setWindowTitle(translate(_isNew ? QStringLiteral("stock.new_recipe")
                                    : QStringLiteral("stock.edit_recipe")));
    // Reads back the window title, so that one must be set first.
    _title->setText(windowTitle());
    _name->setPlaceholderText(translate(QStringLiteral("stock.recipe_name")));
    _name->setAccessibleName(_name->placeholderText());
    _consumes->setText(translate(QStringLiteral("stock.consumes")));
    _produces->setText(translate(QStringLiteral("stock.produces")));
    _addInput->setText(QStringLiteral("+ ") + translate(QStringLiteral("common.add")));
    _addOutput->setText(_addInput->text());
    _notes->setPlaceholderText(translate(QStringLiteral("stock.notes")));
    _notes->setAccessibleName(_notes->placeholderText());
    _cancel->setText(translate(QStringLiteral("common.cancel")));
    _save->setText(translate(QStringLiteral("common.save")));
}

void StockRecipeEditor::changeEvent(QEvent* event) {
    // Refreshes the dialog's own texts; the line rows handle the same event themselves. An error
    // already shown keeps the language it came in.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

StockRecipesView::StockRecipesView(StockRecipesHolder& holder, PermissionService& permissions,
                                   DeviceSize size, std::function<void()> back, QWidget* parent)
    : QWidget(parent), _holder(holder), _permissions(permissions), _back(std::move(back)) {
    setObjectName(QStringLiteral("stock_recipes_view"));
    auto* outer = new QVBoxLayout(this);
    const int margin = size == DeviceSize::mobile ? 12 : 24;
    outer->setContentsMargins(margin, margin, margin, margin);
    auto* bar = new QHBoxLayout;
    _backButton = new QPushButton(QStringLiteral("←"), this);
    _backButton->setObjectName(QStringLiteral("srv_back"));
    _backButton->setProperty("variant", "text");
    connect(_backButton, &QPushButton::clicked, this, [this] {
        if (_back) _back();
    });
    bar->addWidget(_backButton);
    _title = new PlainLabel(this);
    AppFonts::apply(_title, 22, QFont::Bold);
    bar->addWidget(_title, 1);
    _new = new QPushButton(this);
    _new->setObjectName(QStringLiteral("srv_new"));
    connect(_new, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    bar->addWidget(_new);
    outer->addLayout(bar);
    outer->addWidget(StatusBar::boundTo(_holder, QStringLiteral("srv"), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    _cards = new QVBoxLayout(inner);
    _cards->setSpacing(8);
    // The stretch stays the last item of the layout and pushes the cards to the top; render
    // inserts in front of it.
    _cards->addStretch(1);
    outer->addWidget(scroll, 1);
    connect(&_holder, &StockRecipesHolder::changed, this, [this] {
        // A reload keeps what was shown until it ends.
        if (!_holder.loadState().loading || !_holder.hasValue()) render();
    });
    retranslate();
    render();
}

StockRecipeEditor* StockRecipesView::openEditor(std::optional<StockRecipeModel> existing) {
    // The busy test comes first, so a click during a task is ignored silently, while a missing
    // permission is announced by mayManageStock. Callers get null in both cases.
    if (_holder.busy() || !mayManageStock(_permissions, this)) return nullptr;
    auto* editor = new StockRecipeEditor(_holder, std::move(existing), this);
    // The dialog deletes itself once closed, so the returned pointer is good only until then.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once with the dialog shown; the result arrives through the holder, not through a
    // return value.
    editor->open();
    return editor;
}

void StockRecipesView::render() {
    // Deletion is put off because the change may come while a card's own button is still handling
    // a click. Hiding makes the old cards leave the screen right away.
    for (QWidget* widget : _shown) {
        widget->hide();
        widget->deleteLater();
    }
    _shown.clear();
    const StockRecipesState& state = _holder.state();
    // Read at each render, so a change of rights shows at the next one.
    const bool manage = _permissions.hasPermission(QStringLiteral("manage_stock"));
    _new->setVisible(manage);
    _new->setEnabled(!_holder.busy());
    QWidget* inner = _cards->parentWidget();
    const auto show = [this](QWidget* widget) {
        // Inserts just before the closing stretch: with the stretch alone the count is 1 and the
        // card goes to 0, the next one to 1. Old cards still waiting for deletion sit earlier in
        // the layout, so the order of the new ones holds.
        _cards->insertWidget(_cards->count() - 1, widget);
        _shown.append(widget);
    };
    // The status line says that the first load runs, or that a load failed, in place of the
    // recipes.
    if (!_holder.hasValue() || !_holder.loadState().error.isEmpty()) return;
    if (state.recipes.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("stock.no_recipes")), inner);
        none->setObjectName(QStringLiteral("srv_none"));
        none->setAlignment(Qt::AlignCenter);
        show(none);
        return;
    }
    for (const StockRecipeModel& recipe : state.recipes) {
        int consumed = 0;
        int produced = 0;
        // Counts lines, not quantities: two consumed lines of 5 pieces each count as 2 inputs.
        for (const StockRecipeLineModel& line : recipe.lines()) {
            if (line.isConsumed()) ++consumed;
            if (line.isProduced()) ++produced;
        }
        auto* card = new AppCard(nullptr, QMargins(16, 10, 16, 10), std::nullopt, inner);
        card->setObjectName(QStringLiteral("srv_card_%1").arg(recipe.id().value_or(0)));
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        auto* title = new PlainLabel(recipeTitle(recipe), card);
        title->setObjectName(QStringLiteral("srv_card_title"));
        AppFonts::apply(title, 15, QFont::DemiBold);
        texts->addWidget(title);
        auto* summary =
            new PlainLabel(translate(QStringLiteral("stock.recipe_summary"),
                                     {{QStringLiteral("inputs"), QString::number(consumed)},
                                      {QStringLiteral("outputs"), QString::number(produced)}}),
                           card);
        summary->setObjectName(QStringLiteral("srv_card_summary"));
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        if (manage) {
            auto* edit = new QPushButton(QStringLiteral("✎"), card);
            edit->setObjectName(QStringLiteral("srv_edit"));
            edit->setProperty("variant", "text");
            edit->setToolTip(translate(QStringLiteral("stock.edit_recipe")));
            edit->setAccessibleName(edit->toolTip());
            // Set for the moment of drawing; a later change of the holder draws the cards again
            // with the new value.
            edit->setEnabled(!_holder.busy());
            // The button keeps its own copy of the recipe, since a new read can replace the list
            // while the card is still on screen. openEditor checks the permission again at the
            // click.
            connect(edit, &QPushButton::clicked, this, [this, recipe] { openEditor(recipe); });
            row->addWidget(edit, 0, Qt::AlignVCenter);
        }
        card->contentLayout()->addLayout(row);
        show(card);
    }
}

void StockRecipesView::retranslate() {
    _title->setText(translate(QStringLiteral("stock.recipes_title")));
    _new->setText(QStringLiteral("+ ") + translate(QStringLiteral("stock.new_recipe")));
    _backButton->setAccessibleName(translate(QStringLiteral("common.back")));
}

void StockRecipesView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The cards' texts are translated when they are made, so a change of language needs them
        // made anew.
        render();
    }
    QWidget::changeEvent(event);
}

}  // namespace kordavel
