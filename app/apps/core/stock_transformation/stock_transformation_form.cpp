/*
 * Holds the data of a new stock transformation and shows it as an editable form. The holder reads
 * the catalogues and recipes, keeps the drafts and flags, and turns the complete drafts into one
 * transformation for the service. The view pushes edits into the holder through its setters. The
 * holder answers with changed, which refreshes visibility, the two boxes and the save button, or
 * with linesReplaced, which refills the recipe picker and both line sections. Keeping the two
 * signals apart lets a user edit a row without the sections being refilled under them.
 */
#include "apps/core/stock_transformation/stock_transformation_form.h"

#include "apps/core/stock_transformation/stock_common.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/searchable_combo_box.h"
#include "core/components/screen/status_bar.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/business/stock_transformation_model.h"
#include "core/services/localization/localization.h"
#include "core/services/management/stock_transformation/stock_transformation_service.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Runs the two reads one after the other and returns them together, so the form gets its
// catalogues and recipes in one step. The services are held by reference across the awaits and
// must outlive the task.
QCoro::Task<StockFormSources> readFormSources(ProductService& products,
                                              StockTransformationService& transformations) {
    StockFormSources sources;
    sources.catalogues = co_await loadStockCatalogues(products);
    const QList<StockRecipeModel> recipes = co_await transformations.listRecipes();
    // A recipe without an active flag counts as active; one that is explicitly false is dropped.
    // The order of the service is kept.
    for (const StockRecipeModel& recipe : recipes)
        if (recipe.active().value_or(true)) sources.recipes.append(recipe);
    co_return sources;
}

// Makes new drafts from one side of a recipe: the consumed lines when consumed is true, the
// produced ones otherwise. With two consumed lines and one produced line, the first call gives two
// drafts and the second gives one. The unit cost is not filled in from the recipe.
QList<StockLineDraftPtr> draftsOf(const StockRecipeModel& recipe, bool consumed) {
    QList<StockLineDraftPtr> drafts;
    for (const StockRecipeLineModel& line : recipe.lines()) {
        if ((consumed && !line.isConsumed()) || (!consumed && !line.isProduced())) continue;
        auto draft = std::make_shared<StockLineDraft>();
        draft->productId = line.productId();
        draft->quantity = line.quantity();
        draft->unit = line.unitOfMesure();
        drafts.append(draft);
    }
    // A side without lines still gets one blank draft, so the section has a row to type in. The
    // form starts with the same single blank draft on both sides.
    if (drafts.isEmpty()) drafts.append(std::make_shared<StockLineDraft>());
    return drafts;
}

// Keeps the complete drafts in their order. The result shares the draft objects with the rows, it
// does not copy them.
QList<StockLineDraftPtr> completeOf(const QList<StockLineDraftPtr>& drafts) {
    QList<StockLineDraftPtr> complete;
    for (const StockLineDraftPtr& draft : drafts)
        if (draft->isComplete()) complete.append(draft);
    return complete;
}

// Dereferences the product and the quantity, so it must be given a complete draft; save() passes
// what completeOf() kept. A unit cost goes out with a produced line, while a consumed line is sent
// without one, whatever its draft holds.
StockTransformationLineModel lineOf(const StockLineDraft& draft, StockMoveDirection role) {
    return StockTransformationLineModel(
        {.productId = *draft.productId,
         .quantity = *draft.quantity,
         .role = role,
         .unitCost = role == kProducedRole ? draft.unitCost : std::nullopt,
         .unitOfMesure = draft.unit});
}

QLabel* heading(QWidget* parent, const QString& name) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    AppFonts::apply(label, 16, QFont::DemiBold);
    return label;
}

// The colour is given as a function rather than a value, so paintText() can ask for it again
// instead of keeping the colour of the moment the label was made.
QLabel* hint(QWidget* parent, const QString& name, bool italic = false) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    AppFonts::apply(label, 12);
    QFont font = label->font();
    font.setItalic(italic);
    label->setFont(font);
    paintText(label, [] { return AppColors::textSecondary(); });
    return label;
}

}  // namespace

// The reading lambda is not a coroutine itself: it passes the services on to readFormSources(),
// whose own frame keeps the references, so nothing reads the lambda's captures after it has
// returned.
StockTransformationForm::StockTransformationForm(ProductService& products,
                                                 StockTransformationService& transformations,
                                                 QObject* parent)
    : RecordHolder(
          [products = &products, transformations = &transformations] {
              return readFormSources(*products, *transformations);
          },
          QStringLiteral("Reading the transformation form's catalogues and recipes"), parent),
      _transformations(transformations) {
    _state.inputs = {std::make_shared<StockLineDraft>()};
    _state.outputs = {std::make_shared<StockLineDraft>()};
    // The base emits changed for more than a finished read: replace() emits it too, on each edit.
    // Comparing the revision lets linesReplaced go out only when the sources are new, so ticking a
    // box does not rebuild the rows.
    connect(this, &LoadingHolder::changed, this, [this] {
        if (revision() == _filled) return;
        _filled = revision();
        emit linesReplaced();
    });
}

// The whole state is swapped before changed goes out, so a slot that reads state() sees the new
// values together and not a half-made edit. The setters copy the state, alter the copy and end
// here; setNotes() is the exception.
void StockTransformationForm::replace(StockTransformationFormState state) {
    _state = std::move(state);
    emit changed();
}

void StockTransformationForm::setRequiresSignature(bool on) {
    // A signature cannot be asked for while the outputs are deferred. The request is turned into
    // false but still goes through replace(), so the view redraws and its box agrees with the
    // state again.
    if (_state.outputsPending) on = false;
    StockTransformationFormState next = _state;
    next.requiresSignature = on;
    replace(std::move(next));
}

void StockTransformationForm::setOutputsPending(bool on) {
    StockTransformationFormState next = _state;
    next.outputsPending = on;
    if (on) next.requiresSignature = false;
    replace(std::move(next));
}

// Writes the text without emitting changed: the text box already shows it, and a redraw for each
// key typed would bring nothing. The view reads the notes back once, when it is built.
void StockTransformationForm::setNotes(const QString& notes) {
    _state.notes = notes;
}

void StockTransformationForm::setInputs(QList<StockLineDraftPtr> drafts) {
    StockTransformationFormState next = _state;
    next.inputs = std::move(drafts);
    replace(std::move(next));
}

void StockTransformationForm::setOutputs(QList<StockLineDraftPtr> drafts) {
    StockTransformationFormState next = _state;
    next.outputs = std::move(drafts);
    replace(std::move(next));
}

// Replaces the drafts of both sections and so drops what was typed there; notes and flags stay. An
// unknown id changes nothing, and a recipe without an id matches no id. The state is replaced
// before linesReplaced, because fillLines() reads the drafts from it.
void StockTransformationForm::loadRecipe(qint64 recipeId) {
    for (const StockRecipeModel& recipe : sources().recipes) {
        if (recipe.id() != recipeId) continue;
        StockTransformationFormState next = _state;
        next.inputs = draftsOf(recipe, true);
        next.outputs = draftsOf(recipe, false);
        replace(std::move(next));
        emit linesReplaced();
        return;
    }
}

// The order of the tests is the priority: a running save hides the other labels, and deferred
// outputs come before the signature. With none of the three set, the button posts directly.
QString StockTransformationForm::saveLabelKey() const {
    if (_state.saving) return QStringLiteral("common.saving");
    if (_state.outputsPending) return QStringLiteral("stock.issue_inputs");
    if (_state.requiresSignature) return QStringLiteral("stock.create_awaiting");
    return QStringLiteral("stock.post");
}

// Checks the drafts, builds the lines and sends them, with saving set for the time of the call so
// that a second click returns at once. Incomplete drafts are left out: two complete inputs, one
// blank input and one complete output give three lines.
void StockTransformationForm::save() {
    if (_state.saving) return;
    const QList<StockLineDraftPtr> inputs = completeOf(_state.inputs);
    const QList<StockLineDraftPtr> outputs = completeOf(_state.outputs);
    const bool pending = _state.outputsPending;
    // At least one complete input is needed in both modes, and an output only when outputs are not
    // deferred. The message names what the current mode asks for.
    if (inputs.isEmpty() || (!pending && outputs.isEmpty())) {
        emit failed(translate(pending ? QStringLiteral("stock.add_input")
                                      : QStringLiteral("stock.add_input_output")));
        return;
    }
    QList<StockTransformationLineModel> lines;
    for (const StockLineDraftPtr& draft : inputs) lines.append(lineOf(*draft, kConsumedRole));
    // Outputs typed before the deferral was ticked are still in the state, so they have to be left
    // out here.
    if (!pending)
        for (const StockLineDraftPtr& draft : outputs) lines.append(lineOf(*draft, kProducedRole));
    // Notes made of blanks alone are sent as no notes rather than as an empty text.
    const QString notes = _state.notes.trimmed();
    StockTransformationModel transformation(
        {.notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes),
         .lines = std::move(lines),
         .requiresSignature = _state.requiresSignature,
         .outputsPending = pending});
    // Picked from the flags as they are sent. The boxes are not locked during the call, so reading
    // the flags afterwards could announce another kind of transformation than the one stored.
    const QString messageKey = pending ? QStringLiteral("stock.inputs_issued")
                               : _state.requiresSignature
                                   ? QStringLiteral("stock.awaiting_signature_created")
                                   : QStringLiteral("stock.posted");
    StockTransformationFormState next = _state;
    next.saving = true;
    replace(std::move(next));
    startDetached(this, _transformations.createTransformation(std::move(transformation)),
                  QStringLiteral("Recording a stock transformation"),
                  [this, messageKey](Outcome<StockTransformationResult> outcome) {
                      // Starts from the state as it is now, not from the copy made before the
                      // call, so edits made meanwhile are kept. Saving is cleared before either
                      // signal, so after a failure the button works again and the drafts are still
                      // there.
                      StockTransformationFormState done = _state;
                      done.saving = false;
                      replace(std::move(done));
                      if (!outcome.ok()) {
                          emit failed(failureText(outcome.failure()));
                          return;
                      }
                      const QStringList warnings = outcome.value().warnings();
                      QString message = translate(messageKey);
                      // Warnings do not make the save a failure: they are joined by spaces and
                      // added to the success message. Two warnings "a" and "b" end it with " ⚠ a
                      // b", and the flag tells the view to show it as information.
                      if (!warnings.isEmpty())
                          message += QStringLiteral(" ⚠ ") + warnings.join(QLatin1Char(' '));
                      emit saved(message, !warnings.isEmpty());
                  });
}

StockTransformationFormView::StockTransformationFormView(StockTransformationForm& form,
                                                         PermissionService& permissions,
                                                         DeviceSize size,
                                                         std::function<void()> close,
                                                         QWidget* parent)
    : QWidget(parent), _form(form), _permissions(permissions), _close(std::move(close)) {
    setObjectName(QStringLiteral("stock_transformation_form"));
    auto* outer = new QVBoxLayout(this);
    const int margin = size == DeviceSize::mobile ? 12 : 24;
    outer->setContentsMargins(margin, margin, margin, margin);

    _busy = new BusyIndicator(32, {}, this);
    _busy->setObjectName(QStringLiteral("stf_loading"));
    outer->addWidget(_busy, 0, Qt::AlignCenter);
    // Retry runs the same load as the first read. The drafts live in the holder's state, so a
    // failed read does not clear them.
    _loadError = new StatusBar(QStringLiteral("stf"), this);
    _loadError->setActions({{.id = QStringLiteral("retry"),
                             .label = trText(QStringLiteral("common.retry")),
                             .onPressed = [this] { _form.load(); }}});
    outer->addWidget(_loadError);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _body = scroll;
    outer->addWidget(scroll, 1);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setSpacing(12);

    _title = heading(inner, QStringLiteral("stf_title"));
    // Overrides the size and weight that heading() set, as the page title is larger than the
    // section titles.
    AppFonts::apply(_title, 22, QFont::Bold);
    column->addWidget(_title);

    _recipeLabel = hint(inner, QStringLiteral("stf_recipe_label"));
    column->addWidget(_recipeLabel);
    _recipe = new SearchableComboBox(inner);
    _recipe->setObjectName(QStringLiteral("stf_recipe"));
    _recipeLabel->setBuddy(_recipe);
    // An invalid value means that no recipe is chosen; the lines are then left as they are.
    connect(_recipe, &SearchableComboBox::chosen, this, [this](const QVariant& id) {
        if (id.isValid()) _form.loadRecipe(id.toLongLong());
    });
    column->addWidget(_recipe);

    auto* consumeLine = new QHBoxLayout;
    _consumeTitle = heading(inner, QStringLiteral("stf_consume_title"));
    consumeLine->addWidget(_consumeTitle, 1);
    _addInput = new QPushButton(inner);
    _addInput->setObjectName(QStringLiteral("stf_add_input"));
    _addInput->setProperty("variant", "text");
    consumeLine->addWidget(_addInput);
    column->addLayout(consumeLine);
    _inputs = new StockLineSection(QStringLiteral("stf_input"), false, inner);
    column->addWidget(_inputs);
    connect(_addInput, &QPushButton::clicked, _inputs, &StockLineSection::addDraft);
    // The section's list of drafts goes back to the holder when it reports a change. This leads to
    // render(), which does not touch the rows, so the edit does not come round again.
    connect(_inputs, &StockLineSection::draftsChanged, this,
            [this] { _form.setInputs(_inputs->drafts()); });

    auto* divider = new QFrame(inner);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    _laterHint = hint(inner, QStringLiteral("stf_outputs_later"), true);
    column->addWidget(_laterHint);
    _produce = new QWidget(inner);
    auto* produce = new QVBoxLayout(_produce);
    produce->setContentsMargins(0, 0, 0, 0);
    auto* produceLine = new QHBoxLayout;
    _produceTitle = heading(_produce, QStringLiteral("stf_produce_title"));
    produceLine->addWidget(_produceTitle, 1);
    _addOutput = new QPushButton(_produce);
    _addOutput->setObjectName(QStringLiteral("stf_add_output"));
    _addOutput->setProperty("variant", "text");
    produceLine->addWidget(_addOutput);
    produce->addLayout(produceLine);
    _outputs = new StockLineSection(QStringLiteral("stf_output"), true, _produce);
    produce->addWidget(_outputs);
    connect(_addOutput, &QPushButton::clicked, _outputs, &StockLineSection::addDraft);
    connect(_outputs, &StockLineSection::draftsChanged, this,
            [this] { _form.setOutputs(_outputs->drafts()); });
    _costHint = hint(_produce, QStringLiteral("stf_cost_hint"));
    produce->addWidget(_costHint);
    column->addWidget(_produce);

    _notes = new QPlainTextEdit(inner);
    _notes->setObjectName(QStringLiteral("stf_notes"));
    // Room for two lines of text plus 16 pixels: with a line spacing of 17 the box is 17 * 2 + 16
    // = 50 pixels high.
    _notes->setFixedHeight(_notes->fontMetrics().lineSpacing() * 2 + 16);
    // Filled before textChanged is connected, so restoring the notes is not taken for an edit.
    _notes->setPlainText(_form.state().notes);
    connect(_notes, &QPlainTextEdit::textChanged, this,
            [this] { _form.setNotes(_notes->toPlainText()); });
    _notesLabel = hint(inner, QStringLiteral("stf_notes_label"));
    _notesLabel->setBuddy(_notes);
    column->addWidget(_notesLabel);
    column->addWidget(_notes);

    _pending = new QCheckBox(inner);
    _pending->setObjectName(QStringLiteral("stf_outputs_unknown"));
    connect(_pending, &QCheckBox::toggled, &_form, &StockTransformationForm::setOutputsPending);
    column->addWidget(_pending);
    _pendingHint = hint(inner, QStringLiteral("stf_outputs_unknown_hint"));
    column->addWidget(_pendingHint);
    _signature = new QCheckBox(inner);
    _signature->setObjectName(QStringLiteral("stf_requires_signature"));
    connect(_signature, &QCheckBox::toggled, &_form,
            &StockTransformationForm::setRequiresSignature);
    column->addWidget(_signature);
    _signatureHint = hint(inner, QStringLiteral("stf_requires_signature_hint"));
    column->addWidget(_signatureHint);

    StockTransformationForm* holder = &_form;
    // The label comes from the holder's key, the same source render() uses. Permission is asked at
    // the click, and the save starts only if it is granted.
    _save = new CustomElevatedButton([holder] { return translate(holder->saveLabelKey()); },
                                     std::function<void()>([this] {
                                         if (mayManageStock(_permissions, this)) _form.save();
                                     }),
                                     {}, inner);
    _save->setObjectName(QStringLiteral("stf_save"));
    column->addWidget(_save, 0, Qt::AlignLeading);
    column->addStretch(1);

    connect(&_form, &StockTransformationForm::changed, this, &StockTransformationFormView::render);
    connect(&_form, &StockTransformationForm::linesReplaced, this,
            &StockTransformationFormView::fillLines);
    connect(&_form, &StockTransformationForm::failed, this, [this](const QString& message) {
        SnackBarWidget::show(this, message, SnackBarType::error);
    });
    connect(&_form, &StockTransformationForm::saved, this,
            [this](const QString& message, bool withWarnings) {
                SnackBarWidget::show(this, message,
                                     withWarnings ? SnackBarType::info : SnackBarType::success);
                // Closing comes last, so nothing here uses the view after the callback has run.
                if (_close) _close();
            });
    // The form can outlive a view, so its sources may have been read before this one was
    // connected, with no further signal to come. The view therefore fills its lines and draws
    // itself once from the current state.
    retranslate();
    fillLines();
    render();
}

// Gives the picker and both sections what the holder has now. It runs at construction and on
// linesReplaced, not on changed, since it replaces the rows.
void StockTransformationFormView::fillLines() {
    const StockTransformationFormState& state = _form.state();
    const StockFormSources sources = _form.sources();
    QList<QPair<QString, QVariant>> recipes;
    for (const StockRecipeModel& recipe : sources.recipes) {
        const QString name = recipe.name().value_or(QString());
        // A recipe without a name is listed by its number, so the picker has no blank entry.
        recipes.append({name.isEmpty() ? translate(QStringLiteral("stock.recipe_n"),
                                                   {{QStringLiteral("id"),
                                                     QString::number(recipe.id().value_or(0))}})
                                       : name,
                        QVariant(recipe.id().value_or(0))});
    }
    _recipe->setItems(recipes);
    // Silences the sections until the function returns. Otherwise a draftsChanged sent while they
    // are being filled would call setInputs() or setOutputs() and replace the very state that is
    // being read here through a reference.
    const QSignalBlocker quietInputs(_inputs);
    const QSignalBlocker quietOutputs(_outputs);
    _inputs->setCatalogues(sources.catalogues);
    _outputs->setCatalogues(sources.catalogues);
    _inputs->setDrafts(state.inputs);
    _outputs->setDrafts(state.outputs);
}

// Redraws everything except the texts and the rows. The body is hidden both while a read runs and
// after it failed, leaving the busy indicator or the error with Retry in its place.
void StockTransformationFormView::render() {
    const StockTransformationFormState& state = _form.state();
    const LoadState& load = _form.loadState();
    const bool failed = !load.loading && !load.error.isEmpty();
    _busy->setVisible(load.loading);
    _loadError->setMessage(failed ? load.error : QString());
    _body->setVisible(!load.loading && !failed);
    const bool hasRecipes = !_form.sources().recipes.isEmpty();
    _recipeLabel->setVisible(hasRecipes);
    _recipe->setVisible(hasRecipes);
    _laterHint->setVisible(state.outputsPending);
    _produce->setVisible(!state.outputsPending);
    {
        // Setting the box from the state must not count as a click: toggled would call the setter,
        // which emits changed and enters render() again.
        const QSignalBlocker quiet(_pending);
        _pending->setChecked(state.outputsPending);
    }
    {
        const QSignalBlocker quiet(_signature);
        _signature->setChecked(state.requiresSignature);
        _signature->setEnabled(!state.outputsPending);
    }
    _save->setText(translate(_form.saveLabelKey()));
    _save->setEnabled(!state.saving);
}

void StockTransformationFormView::retranslate() {
    _title->setText(translate(QStringLiteral("stock.new_transformation")));
    _recipeLabel->setText(translate(QStringLiteral("stock.load_recipe")));
    // The picker and the notes take their accessible names from the labels, so the labels have to
    // be translated first. The second add button copies the first one in the same way.
    _recipe->setAccessibleName(_recipeLabel->text());
    _recipe->setPlaceholder(_recipeLabel->text());
    _consumeTitle->setText(translate(QStringLiteral("stock.consume")));
    _produceTitle->setText(translate(QStringLiteral("stock.produce")));
    _addInput->setText(QStringLiteral("+ ") + translate(QStringLiteral("stock.add_line")));
    _addOutput->setText(_addInput->text());
    _laterHint->setText(translate(QStringLiteral("stock.outputs_later_hint")));
    _costHint->setText(translate(QStringLiteral("stock.cost_auto_save")));
    _notesLabel->setText(translate(QStringLiteral("stock.notes_optional")));
    _notes->setAccessibleName(_notesLabel->text());
    _pending->setText(translate(QStringLiteral("stock.outputs_unknown")));
    _pendingHint->setText(translate(QStringLiteral("stock.outputs_unknown_hint")));
    _signature->setText(translate(QStringLiteral("stock.requires_signature")));
    _signatureHint->setText(translate(QStringLiteral("stock.requires_signature_hint")));
}

void StockTransformationFormView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
