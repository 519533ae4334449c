/*
 * Lists the stock transformations as cards and lets a member sign one or record its missing
 * outputs. The holder reads the transformations with the member names and runs the signing; the
 * view redraws its cards when the holder reports a change. Completing goes through a dialog that
 * reads the catalogues, collects produced lines and sends them itself. The holder's completing
 * flag is set while that dialog is open, and an accepted dialog makes the list load again. The
 * free functions at the top decide from a transformation's optional fields what it still waits
 * for.
 */
#include "apps/core/stock_transformation/stock_transformations_list.h"

#include "apps/core/stock_transformation/stock_common.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/screen/status_bar.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/auth/auth_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/stock_transformation/stock_transformation_service.h"
#include "core/services/permissions/permission_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kordavel {

// A missing flag counts as no signature needed. Once a signer is recorded the transformation stops
// waiting, whether or not a signing date is there.
bool awaitsSignature(const StockTransformationModel& t) {
    return t.requiresSignature().value_or(false) && !t.signedByUserId();
}

// The signer has to be someone other than the creator: for a transformation created by "u1", "u2"
// may sign and "u1" may not. If either the current user or the creator is unknown the answer is
// no, since the two cannot be told apart. Permission is not looked at here; the view asks for it
// at the click.
bool canSign(const StockTransformationModel& t, const std::optional<QString>& currentUser) {
    return awaitsSignature(t) && currentUser && t.createdByUserId() &&
           *currentUser != *t.createdByUserId();
}

// Deferred outputs are waited for until a completion date is set. The pending flag alone is not
// enough, as it can still be set on a completed transformation, for which the subtitle shows the
// date.
bool awaitsOutputs(const StockTransformationModel& t) {
    return t.outputsPending().value_or(false) && !t.completedAt();
}

// Builds the card's text line by line: date and counts, recipe, creator, signature, outputs,
// notes. The recipe and the notes are left out when empty, and the signature and output lines
// appear only if the transformation asked for them. Two consumed lines and one produced line give
// the counts 2 and 1.
QStringList transformationSubtitle(const StockTransformationModel& t,
                                   const QMap<QString, QString>& names,
                                   const std::optional<QString>& currentUser) {
    int consumed = 0;
    int produced = 0;
    for (const StockTransformationLineModel& line : t.lines()) {
        if (line.isConsumed()) ++consumed;
        if (line.isProduced()) ++produced;
    }
    QStringList lines;
    lines << stockDateTime(t.transformationDate()) + QLatin1Char(' ') +
                 translate(QStringLiteral("stock.line_counts"),
                           {{QStringLiteral("inputs"), QString::number(consumed)},
                            {QStringLiteral("outputs"), QString::number(produced)}});
    if (!t.recipeName().value_or(QString()).isEmpty())
        lines << translate(QStringLiteral("stock.recipe_line"),
                           {{QStringLiteral("name"), *t.recipeName()}});
    lines << translate(QStringLiteral("stock.created_by"),
                       {{QStringLiteral("name"), memberName(names, t.createdByUserId())}});
    if (t.requiresSignature().value_or(false)) {
        if (!t.signedByUserId()) {
            // Uses the same test as the sign button, so the text speaks to the user exactly when
            // the button is offered. An unknown user gets the wording for someone else's
            // signature.
            lines << translate(canSign(t, currentUser)
                                   ? QStringLiteral("stock.awaiting_your_signature")
                                   : QStringLiteral("stock.awaiting_other_signature"));
        } else {
            QString signedLine =
                translate(QStringLiteral("stock.signed_by"),
                          {{QStringLiteral("name"), memberName(names, t.signedByUserId())}});
            // The date is optional even when the signer is known; without it the line ends after
            // the name.
            if (t.signedAt())
                signedLine += QLatin1Char(' ') +
                              translate(QStringLiteral("stock.on_date"),
                                        {{QStringLiteral("date"), stockDateTime(*t.signedAt())}});
            lines << signedLine;
        }
    }
    if (t.outputsPending().value_or(false)) {
        if (!t.completedAt())
            lines << translate(QStringLiteral("stock.awaiting_outputs"));
        else
            lines << translate(QStringLiteral("stock.outputs_recorded"),
                               {{QStringLiteral("date"), stockDateTime(*t.completedAt())}});
    }
    if (!t.notes().value_or(QString()).isEmpty()) lines << *t.notes();
    return lines;
}

namespace {

// The names are read after the list and returned with it, so the cards do not have to be drawn
// first with ids and then again with names.
QCoro::Task<StockTransformationsRead> readList(StockTransformationService& transformations,
                                               AuthService& auth, CurrentContextService& context) {
    StockTransformationsRead read;
    read.transformations = co_await transformations.listTransformations();
    read.names = co_await loadMemberNames(auth, context);
    co_return read;
}

// Despite its name it reads no list: it signs and hands back the service's warnings. Reading the
// list again is left to load() in sign().
QCoro::Task<QStringList> signAndRead(StockTransformationService& transformations, qint64 id) {
    co_return co_await transformations.signTransformation(id);
}

// Takes the lines by value, so the coroutine's frame owns them and they do not depend on the
// dialog's local list.
QCoro::Task<void> completeWith(StockTransformationService& transformations,
                               QList<StockTransformationLineModel> lines, qint64 id) {
    co_await transformations.completeTransformation(std::move(lines), id);
}

}  // namespace

// The lambda captures pointers and calls readList(), which is the coroutine, so no capture is used
// after the lambda returns. The authentication service is also kept as a member, because
// currentUser() asks it each time.
StockTransformationsHolder::StockTransformationsHolder(StockTransformationService& transformations,
                                                       AuthService& auth,
                                                       CurrentContextService& context,
                                                       QObject* parent)
    : RecordHolder([transformations = &transformations, auth = &auth,
                    context = &context] { return readList(*transformations, *auth, *context); },
                   QStringLiteral("Reading the stock transformations"), parent),
      _transformations(transformations),
      _auth(auth) {}

std::optional<QString> StockTransformationsHolder::currentUser() const {
    return _auth.currentUserId();
}

// Signs and then reloads, so the card shows what the service stored rather than a local guess. A
// request made while another action runs is dropped. On failure the message goes out and the list
// is left as it was.
void StockTransformationsHolder::sign(qint64 id) {
    if (busy()) return;
    perform<QStringList>(
        [transformations = &_transformations, id] { return signAndRead(*transformations, id); },
        QStringLiteral("Signing a stock transformation"),
        [this](Outcome<QStringList>&& outcome) {
            if (!outcome.ok()) {
                emit message(failureText(outcome.failure()));
                return;
            }
            const QStringList warnings = outcome.value();
            // The list shows the signed state before the warnings are read.
            if (warnings.isEmpty()) {
                load();
                return;
            }
            QPointer<StockTransformationsHolder> self(this);
            // The slot has to end its own connection, but the handle exists only once connect()
            // has returned. The shared pointer is captured empty and filled afterwards, before
            // load() can trigger the slot.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = connect(
                this, &StockTransformationsHolder::changed, this, [self, connection, warnings] {
                    // Announcements made while the reload runs are skipped. The first one after it
                    // disconnects the slot, so the warnings are shown once, and this holds for a
                    // reload that fails as well.
                    if (!self || self->loadState().loading) return;
                    disconnect(*connection);
                    emit self->message(QStringLiteral("⚠ ") + warnings.join(QLatin1Char(' ')));
                });
            load();
        });
}

// Announces the change so that the cards are drawn again with their completion buttons disabled or
// enabled.
void StockTransformationsHolder::setCompleting(bool on) {
    _completing = on;
    emit changed();
}

StockTransformationsListView::StockTransformationsListView(
    StockTransformationsHolder& holder, ProductService& products,
    StockTransformationService& transformations, PermissionService& permissions, DeviceSize size,
    StockListNavigation navigation, QWidget* parent)
    : QWidget(parent),
      _holder(holder),
      _products(products),
      _transformations(transformations),
      _permissions(permissions),
      _size(size),
      _navigation(std::move(navigation)) {
    setObjectName(QStringLiteral("stock_transformations_list"));
    auto* outer = new QVBoxLayout(this);
    const int margin = size == DeviceSize::mobile ? 12 : 24;
    outer->setContentsMargins(margin, margin, margin, margin);
    auto* bar = new QHBoxLayout;
    _back = new QPushButton(QStringLiteral("←"), this);
    _back->setObjectName(QStringLiteral("stl_back"));
    _back->setProperty("variant", "text");
    connect(_back, &QPushButton::clicked, this, [this] {
        if (_navigation.toDashboard) _navigation.toDashboard();
    });
    bar->addWidget(_back);
    _title = new PlainLabel(this);
    _title->setObjectName(QStringLiteral("stl_title"));
    AppFonts::apply(_title, 22, QFont::Bold);
    bar->addWidget(_title, 1);
    _recipes = new QPushButton(this);
    _recipes->setObjectName(QStringLiteral("stl_recipes"));
    _recipes->setProperty("variant", "text");
    connect(_recipes, &QPushButton::clicked, this, [this] {
        if (_navigation.toRecipes) _navigation.toRecipes();
    });
    bar->addWidget(_recipes);
    _new = new QPushButton(this);
    _new->setObjectName(QStringLiteral("stl_new"));
    connect(_new, &QPushButton::clicked, this, [this] {
        // Permission is checked again at the click, as the button's visibility dates from the last
        // render. The flag is raised before the navigation, so it is already set when showEvent()
        // looks at it on the way back.
        if (!mayManageStock(_permissions, this) || !_navigation.openForm) return;
        _formOpen = true;
        _navigation.openForm();
    });
    bar->addWidget(_new);
    outer->addLayout(bar);
    outer->addWidget(StatusBar::boundTo(_holder, QStringLiteral("stl"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    _body = new QVBoxLayout(inner);
    _body->setSpacing(8);
    // The stretch stays the last item and pushes the cards to the top; render() inserts in front
    // of it.
    _body->addStretch(1);
    outer->addWidget(scroll, 1);

    // Before the first value there is nothing worth keeping, so the view also redraws during that
    // load.
    connect(&_holder, &StockTransformationsHolder::changed, this, [this] {
        // A reload keeps what was shown until it ends.
        if (!_holder.loadState().loading || !_holder.hasValue()) render();
    });
    connect(&_holder, &StockTransformationsHolder::message, this,
            [](const QString& text) { UIHelper::showSnackBar(text); });
    retranslate();
    render();
}

// Loads the list again when the view is shown after its form, since a transformation may have been
// added. Spontaneous events come from the window system, for instance when a minimised window is
// restored; they neither reload nor use up the flag.
void StockTransformationsListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back from the form it opened, whatever closed it.
    if (_formOpen && !event->spontaneous()) {
        _formOpen = false;
        _holder.load();
    }
}

// Removes all the cards and builds them anew from the holder's state. Nothing is kept on a card
// between two renders, so whatever a card must show has to come from the holder.
void StockTransformationsListView::render() {
    for (QWidget* widget : _shown) {
        // A render can be started by a click on a button inside one of these cards, through sign()
        // or complete(). Deleting the card at once would destroy the button while its signal is
        // still being sent, so it is hidden now and deleted later.
        widget->hide();
        widget->deleteLater();
    }
    _shown.clear();
    _new->setVisible(_permissions.hasPermission(QStringLiteral("manage_stock")));
    const StockTransformationsRead state = _holder.state();
    const auto show = [this](QWidget* widget) {
        // The index is the one of the trailing stretch: with three widgets before it the count is
        // 4, the new one goes in at 3 and the stretch moves to 4.
        _body->insertWidget(_body->count() - 1, widget);
        _shown.append(widget);
    };
    QWidget* inner = _body->parentWidget();
    // The status line says that the first load runs, or that a load failed, in place of the
    // list.
    if (!_holder.hasValue() || !_holder.loadState().error.isEmpty()) return;
    if (state.transformations.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("stock.none")), inner);
        none->setObjectName(QStringLiteral("stl_none"));
        none->setAlignment(Qt::AlignCenter);
        show(none);
        return;
    }
    const std::optional<QString> user = _holder.currentUser();
    for (const StockTransformationModel& t : state.transformations) {
        // The buttons capture this number and not the transformation, which belongs to a local
        // copy of the state and is gone when the click comes.
        const qint64 id = t.id().value_or(0);
        auto* card = new AppCard(nullptr, QMargins(16, 12, 16, 12), std::nullopt, inner);
        card->setObjectName(QStringLiteral("stl_card_%1").arg(id));
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        // Without a reference the title falls back to a numbered text, so a card with id 12 is
        // titled by that number.
        auto* title = new PlainLabel(t.reference().isEmpty()
                                         ? translate(QStringLiteral("stock.transformation_n"),
                                                     {{QStringLiteral("id"), QString::number(id)}})
                                         : t.reference(),
                                     card);
        title->setObjectName(QStringLiteral("stl_card_title"));
        AppFonts::apply(title, 15, QFont::DemiBold);
        texts->addWidget(title);
        auto* subtitle = new PlainLabel(
            transformationSubtitle(t, state.names, user).join(QLatin1Char('\n')), card);
        subtitle->setObjectName(QStringLiteral("stl_card_subtitle"));
        subtitle->setWordWrap(true);
        subtitle->setTextFormat(Qt::PlainText);
        paintText(subtitle, [] { return AppColors::textSecondary(); });
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // A card gets one control at most, and the order decides which. Signing comes first, then
        // completing, then the plain pending mark. So a creator whose transformation needs both a
        // signature and its outputs sees the completion button, and the mark appears only when
        // there is nothing this user can do.
        if (canSign(t, user)) {
            auto* sign = new QPushButton(
                QStringLiteral("✎ ") + translate(QStringLiteral("stock.sign")), card);
            sign->setObjectName(QStringLiteral("stl_sign"));
            sign->setProperty("variant", "text");
            // The enabled state is the one at the time of the render. The holder refuses a second
            // signature by itself, so the rule does not depend on the button being up to date.
            sign->setEnabled(!_holder.busy());
            connect(sign, &QPushButton::clicked, this, [this, id] {
                if (mayManageStock(_permissions, this)) _holder.sign(id);
            });
            row->addWidget(sign, 0, Qt::AlignVCenter);
        } else if (awaitsOutputs(t)) {
            auto* completeButton = new QPushButton(
                QStringLiteral("▣ ") + translate(QStringLiteral("stock.complete")), card);
            completeButton->setObjectName(QStringLiteral("stl_complete"));
            completeButton->setProperty("variant", "text");
            completeButton->setEnabled(!_holder.completing());
            connect(completeButton, &QPushButton::clicked, this, [this, id] {
                if (mayManageStock(_permissions, this)) complete(id);
            });
            row->addWidget(completeButton, 0, Qt::AlignVCenter);
        } else if (awaitsSignature(t)) {
            auto* pending =
                new StatusText(trText(QStringLiteral("stock.pending")), StatusTone::warning, card);
            pending->setObjectName(QStringLiteral("stl_pending"));
            row->addWidget(pending, 0, Qt::AlignVCenter);
        }
        card->contentLayout()->addLayout(row);
        show(card);
    }
}

// Opens the completion dialog, one at a time. Setting the flag redraws the cards, which also
// removes the card that was clicked; only the id is needed from then on.
void StockTransformationsListView::complete(qint64 id) {
    if (_holder.completing()) return;
    _holder.setCompleting(true);
    auto* dialog = new CompleteTransformationDialog(id, _products, _transformations, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Both accepting and rejecting end in finished, so the flag is cleared either way. Only an
    // accepted dialog has stored something, and a cancelled one costs no reload.
    connect(dialog, &QDialog::finished, this, [this](int result) {
        _holder.setCompleting(false);
        if (result == QDialog::Accepted) _holder.load();
    });
    // Returns at once instead of blocking, which is why the result is handled in the slot above.
    // The dialog deletes itself when it closes.
    dialog->open();
}

void StockTransformationsListView::retranslate() {
    _title->setText(translate(QStringLiteral("stock.transformations_title")));
    const QString recipes = translate(QStringLiteral("stock.recipes_title"));
    const QString create = translate(QStringLiteral("stock.new_transformation"));
    // On a phone the buttons shrink to their symbols, so the full wording moves to the tooltip and
    // the accessible name, which are set for every size.
    const bool phone = _size == DeviceSize::mobile;
    _recipes->setText(phone ? QStringLiteral("☰") : QStringLiteral("☰ ") + recipes);
    _recipes->setToolTip(recipes);
    _recipes->setAccessibleName(recipes);
    _new->setText(phone ? QStringLiteral("+") : QStringLiteral("+ ") + create);
    _new->setToolTip(create);
    _new->setAccessibleName(create);
    _back->setAccessibleName(translate(QStringLiteral("common.back")));
}

void StockTransformationsListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The cards hold text that was translated when they were built, so they have to be built
        // again in the new language.
        render();
    }
    QWidget::changeEvent(event);
}

// Builds the widgets first and starts the catalogue read last, so that its callback finds
// everything it touches. The content stays hidden behind the busy indicator until the read ends.
CompleteTransformationDialog::CompleteTransformationDialog(
    qint64 transformationId, ProductService& products, StockTransformationService& transformations,
    QWidget* parent)
    : QDialog(parent),
      _id(transformationId),
      _products(products),
      _transformations(transformations) {
    setObjectName(QStringLiteral("complete_transformation_dialog"));
    setModal(true);
    setMinimumWidth(600);
    setMaximumWidth(800);
    auto* column = new QVBoxLayout(this);
    _busy = new BusyIndicator(32, {}, this);
    _busy->setMinimumHeight(120);
    column->addWidget(_busy, 0, Qt::AlignCenter);
    _content = new QWidget(this);
    auto* content = new QVBoxLayout(_content);
    content->setContentsMargins(0, 0, 0, 0);
    _title = new PlainLabel(_content);
    _title->setObjectName(QStringLiteral("ctd_title"));
    AppFonts::apply(_title, 18, QFont::Bold);
    content->addWidget(_title);
    _hint = new PlainLabel(_content);
    _hint->setWordWrap(true);
    AppFonts::apply(_hint, 12);
    paintText(_hint, [] { return AppColors::textSecondary(); });
    content->addWidget(_hint);
    auto* produceLine = new QHBoxLayout;
    _produce = new PlainLabel(_content);
    AppFonts::apply(_produce, 15, QFont::DemiBold);
    produceLine->addWidget(_produce, 1);
    _add = new QPushButton(_content);
    _add->setObjectName(QStringLiteral("ctd_add"));
    _add->setProperty("variant", "text");
    produceLine->addWidget(_add);
    content->addLayout(produceLine);
    // The same kind of section as the form's outputs, so the rows can carry a unit cost. It is of
    // little use before loaded() has given it the catalogues.
    _rows = new StockLineSection(QStringLiteral("ctd_output"), true, _content);
    connect(_add, &QPushButton::clicked, _rows, &StockLineSection::addDraft);
    content->addWidget(_rows);
    _costHint = new PlainLabel(_content);
    _costHint->setWordWrap(true);
    AppFonts::apply(_costHint, 12);
    paintText(_costHint, [] { return AppColors::textSecondary(); });
    content->addWidget(_costHint);
    _errorLabel = new PlainLabel(_content);
    _errorLabel->setObjectName(QStringLiteral("ctd_error"));
    _errorLabel->setWordWrap(true);
    paintText(_errorLabel, [] { return AppColors::danger(); });
    content->addWidget(_errorLabel);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(_content);
    _cancel->setObjectName(QStringLiteral("ctd_cancel"));
    _cancel->setProperty("variant", "text");
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(_cancel);
    _confirm = new QPushButton(_content);
    _confirm->setObjectName(QStringLiteral("ctd_confirm"));
    // As the default button it also answers to the Enter key, so save() has to check its state
    // itself.
    _confirm->setDefault(true);
    connect(_confirm, &QPushButton::clicked, this, &CompleteTransformationDialog::save);
    actions->addWidget(_confirm);
    content->addLayout(actions);
    column->addWidget(_content);

    retranslate();
    render();
    startDetached(this, loadStockCatalogues(_products),
                  QStringLiteral("Reading the catalogues of the completion dialog"),
                  [this](Outcome<QList<ProductCatalogModel>> outcome) {
                      if (outcome.ok()) {
                          loaded(std::move(outcome).value());
                          return;
                      }
                      // Without catalogues no row can be filled: say why, keep Cancel.
                      _loading = false;
                      // The qualification is needed: inside the class the plain name would find
                      // the member errorText(), which takes no argument.
                      _error = kordavel::errorText(outcome.failure());
                      render();
                      // Has to follow render(), which enables the button whenever no save is
                      // running.
                      _confirm->setEnabled(false);
                  });
}

// The text render() puts in the error label; empty when there is nothing to report.
QString CompleteTransformationDialog::errorText() const {
    return _error;
}

// The rows get their catalogues before render() shows the content, so they can be used as soon as
// they are visible.
void CompleteTransformationDialog::loaded(QList<ProductCatalogModel> catalogues) {
    _loading = false;
    _rows->setCatalogues(std::move(catalogues));
    render();
}

// Sends the complete rows as produced lines. With three rows, one of them unfinished, two lines go
// out. If none is complete, an error is shown in the dialog and the service is not called. A call
// during the read or during another save does nothing.
void CompleteTransformationDialog::save() {
    if (_saving || _loading) return;
    const QList<StockLineDraftPtr> complete = _rows->completeDrafts();
    if (complete.isEmpty()) {
        _error = translate(QStringLiteral("stock.add_output"));
        render();
        return;
    }
    QList<StockTransformationLineModel> lines;
    // Product and quantity are dereferenced without a check, which relies on the list holding
    // complete drafts only. The cost and the unit may be absent and are passed on as they are.
    for (const StockLineDraftPtr& draft : complete)
        lines.append(StockTransformationLineModel({.productId = *draft->productId,
                                                   .quantity = *draft->quantity,
                                                   .role = kProducedRole,
                                                   .unitCost = draft->unitCost,
                                                   .unitOfMesure = draft->unit}));
    _saving = true;
    // An error from an earlier try is removed before the new one starts, so it is not read as the
    // result of this one.
    _error.clear();
    render();
    startDetached(this, completeWith(_transformations, std::move(lines), _id),
                  QStringLiteral("Completing a stock transformation"),
                  [this](Outcome<void> outcome) {
                      // Cleared in both cases. Accepting ends the dialog and leads to the reload
                      // in the list view; after a failure the dialog stays open with its rows and
                      // shows the reason, so the user can try again.
                      _saving = false;
                      if (outcome.ok()) {
                          accept();
                          return;
                      }
                      _error = kordavel::errorText(outcome.failure());
                      render();
                  });
}

// Derives what is visible, the error and the confirm button from the loading, saving and error
// members. Code that changes one of them calls this afterwards, or the dialog keeps showing the
// old state.
void CompleteTransformationDialog::render() {
    _busy->setVisible(_loading);
    _content->setVisible(!_loading);
    _errorLabel->setVisible(!_error.isEmpty());
    _errorLabel->setText(_error);
    _confirm->setEnabled(!_saving);
    _confirm->setText(
        translate(_saving ? QStringLiteral("common.saving") : QStringLiteral("stock.complete")));
}

void CompleteTransformationDialog::retranslate() {
    setWindowTitle(translate(QStringLiteral("stock.complete_title")));
    _title->setText(translate(QStringLiteral("stock.complete_title")));
    _hint->setText(translate(QStringLiteral("stock.complete_hint")));
    _produce->setText(translate(QStringLiteral("stock.produce")));
    _add->setText(QStringLiteral("+ ") + translate(QStringLiteral("stock.add_line")));
    _costHint->setText(translate(QStringLiteral("stock.cost_auto_issued")));
    _cancel->setText(translate(QStringLiteral("common.cancel")));
    // The confirm button's text depends on whether a save is running, so its translation is left
    // to render(). The constructor relies on this too and calls retranslate() only after all the
    // widgets exist.
    render();
}

void CompleteTransformationDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace kordavel
