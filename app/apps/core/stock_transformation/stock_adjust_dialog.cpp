/*
 * Asks for a corrected stock quantity, checks it and hands it to the adjustment service. Three
 * free functions turn the typed text into a number, a resulting quantity and a first refusal; the
 * preview and the submission both go through them, so they agree on what the text means. Switching
 * mode, typing and a change of theme or language all end in refresh, which redraws the preview,
 * the error and the buttons from the mode, the text, the busy flag and the last error. Submitting
 * checks first, then runs the service call detached, and the dialog closes only when that call
 * succeeds.
 */
#include "apps/core/stock_transformation/stock_adjust_dialog.h"

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

// Every comma becomes a point, so "1,5" reads as 1.5 and "1,000" as 1.000, which is one and not a
// thousand. Empty or half-typed text is left for the parser to turn down.
std::optional<Decimal> stockAdjustEntered(const QString& text) {
    QString cleaned = text.trimmed();
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    return Decimal::tryParse(cleaned);
}

// With 10 on hand, "7" counted gives 7 and "-3" as a change also gives 7. The result may be below
// zero, as "-12" gives -2; stockAdjustRefusal turns that down, while the preview still shows it.
std::optional<Decimal> stockAdjustNewQuantity(StockAdjustMode mode, const QString& text,
                                              const Decimal& onHand) {
    const std::optional<Decimal> entered = stockAdjustEntered(text);
    if (!entered) return std::nullopt;
    if (mode == StockAdjustMode::counted) return entered;
    return onHand + *entered;
}

// The order decides which message the user sees when several things are wrong. The text must read
// before its result can be compared, and the reason comes last, so with 10 on hand a change of
// "-12" is reported as negative even when no reason is chosen, and "0" as no change.
std::optional<QString> stockAdjustRefusal(StockAdjustMode mode, const QString& text,
                                          const Decimal& onHand,
                                          std::optional<StockAdjustmentReason> reason) {
    const std::optional<Decimal> after = stockAdjustNewQuantity(mode, text, onHand);
    if (!after) return QStringLiteral("stock_adjust.qty_required");
    if (*after < Decimal()) return QStringLiteral("stock_adjust.negative");
    // This catches both modes: a count equal to the quantity on hand, and a change of zero.
    if (*after == onHand) return QStringLiteral("stock_adjust.no_change");
    if (!reason) return QStringLiteral("stock_adjust.reason_required");
    return std::nullopt;
}

namespace {

// The values are taken by copy because the coroutine's frame outlives the click that started it.
// The service is only referred to, so it must live until the call ends.
QCoro::Task<void> recordAdjustment(StockAdjustmentService& adjustments, Decimal after, QString note,
                                   qint64 productId, StockAdjustmentReason reason, Decimal seen) {
    // The quantity the user saw goes along, so that the service can compare it with the stored one
    // before it writes.
    co_await adjustments.adjust(std::move(after), std::move(note), productId, reason,
                                std::optional<Decimal>(std::move(seen)));
}

// WindowText is the palette role a label draws its text in. The palette is copied, changed and set
// back, which leaves its other colours as they were.
void tint(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

// All widgets are built before the first setMode, since setMode runs retranslate and refresh, and
// these touch nearly every label and button. The member pointers have no initial value, so neither
// may run earlier.
StockAdjustDialog::StockAdjustDialog(StockAdjustmentService& adjustments, QString productLabel,
                                     Decimal onHand, qint64 productId, QWidget* parent)
    : QDialog(parent),
      _adjustments(adjustments),
      _productLabel(std::move(productLabel)),
      _onHand(std::move(onHand)),
      _productId(productId) {
    setObjectName(QStringLiteral("stock_adjust_dialog"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    // The form has a fixed width and the scroll area is at least 20 pixels wider; only the height
    // is left to scroll.
    content->setFixedWidth(440);
    scroll->setWidget(content);
    scroll->setMinimumWidth(460);
    outer->addWidget(scroll, 1);
    auto* column = new QVBoxLayout(content);
    _title = new PlainLabel(content);
    AppFonts::apply(_title, 18, QFont::Bold);
    column->addWidget(_title);
    _product = new PlainLabel(_productLabel, content);
    _product->setObjectName(QStringLiteral("sad_product"));
    AppFonts::apply(_product, 14, QFont::Bold);
    column->addWidget(_product);
    _onHandLabel = new PlainLabel(content);
    _onHandLabel->setObjectName(QStringLiteral("sad_on_hand"));
    column->addWidget(_onHandLabel);
    auto* modes = new QHBoxLayout;
    _counted = new QRadioButton(content);
    _counted->setObjectName(QStringLiteral("sad_mode_counted"));
    _counted->setChecked(true);
    _delta = new QRadioButton(content);
    _delta->setObjectName(QStringLiteral("sad_mode_delta"));
    // These listen to clicked, which only the user's action emits, and not to toggled, since
    // setMode itself calls setChecked and would be entered again.
    connect(_counted, &QRadioButton::clicked, this, [this] { setMode(StockAdjustMode::counted); });
    connect(_delta, &QRadioButton::clicked, this, [this] { setMode(StockAdjustMode::delta); });
    modes->addWidget(_counted);
    modes->addWidget(_delta);
    modes->addStretch(1);
    column->addLayout(modes);
    _quantityLabel = new PlainLabel(content);
    column->addWidget(_quantityLabel);
    _quantity = new QLineEdit(content);
    _quantity->setObjectName(QStringLiteral("sad_quantity"));
    _quantityLabel->setBuddy(_quantity);
    connect(_quantity, &QLineEdit::textChanged, this, &StockAdjustDialog::refresh);
    column->addWidget(_quantity);
    _deltaHelp = new PlainLabel(content);
    AppFonts::apply(_deltaHelp, 12);
    column->addWidget(_deltaHelp);
    _preview = new PlainLabel(content);
    _preview->setObjectName(QStringLiteral("sad_preview"));
    AppFonts::apply(_preview, 14, QFont::DemiBold);
    column->addWidget(_preview);
    _reasonLabel = new PlainLabel(content);
    column->addWidget(_reasonLabel);
    _reason = new QComboBox(content);
    _reason->setObjectName(QStringLiteral("sad_reason"));
    _reasonLabel->setBuddy(_reason);
    column->addWidget(_reason);
    _note = new QPlainTextEdit(content);
    _note->setObjectName(QStringLiteral("sad_note"));
    // Two lines of text in the current font, plus 16 pixels around them.
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 2 + 16);
    // Tab moves on to the next field instead of putting a tab character into the note.
    _note->setTabChangesFocus(true);
    _noteLabel = new PlainLabel(content);
    _noteLabel->setBuddy(_note);
    column->addWidget(_noteLabel);
    column->addWidget(_note);
    _errorLabel = new PlainLabel(content);
    _errorLabel->setObjectName(QStringLiteral("sad_error"));
    _errorLabel->setWordWrap(true);
    column->addWidget(_errorLabel);
    column->addStretch(1);

    // The buttons belong to the outer layout and not to the scrolled content, so they stay in view
    // however far the form is scrolled.
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(this);
    _cancel->setObjectName(QStringLiteral("sad_cancel"));
    _cancel->setProperty("variant", "text");
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(_cancel);
    _confirm = new QPushButton(this);
    _confirm->setObjectName(QStringLiteral("sad_confirm"));
    _confirm->setDefault(true);
    connect(_confirm, &QPushButton::clicked, this, &StockAdjustDialog::submit);
    actions->addWidget(_confirm);
    outer->addLayout(actions);

    followThemeMode(this, [this] { refresh(); });
    // Fills in the validator, the texts and the state of the buttons for the mode the dialog
    // starts in.
    setMode(StockAdjustMode::counted);
    retranslate();
    _quantity->setFocus();
}

// Shows the dialog without blocking the event loop and waits in the coroutine for it to close. The
// dialog deletes itself on closing, so after the wait only the result code is used, never the
// pointer. Cancelling gives false.
QCoro::Task<bool> StockAdjustDialog::show(StockAdjustmentService& adjustments, QWidget* parent,
                                          QString productLabel, Decimal onHand, qint64 productId) {
    auto* dialog = new StockAdjustDialog(adjustments, std::move(productLabel), std::move(onHand),
                                         productId, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await closed(dialog);
    co_return result == QDialog::Accepted;
}

QString StockAdjustDialog::errorText() const {
    return _error;
}

// refresh leaves the old text in the label when it hides it, so visibility decides whether there
// is a preview. isVisibleTo asks whether the label would show inside the dialog, which also works
// before the dialog itself is on screen.
QString StockAdjustDialog::previewText() const {
    return _preview->isVisibleTo(this) ? _preview->text() : QString();
}

// The mode is stored first because retranslate and refresh, called at the end, read it to pick the
// field's label, the help line and the meaning of the text.
void StockAdjustDialog::setMode(StockAdjustMode mode) {
    _mode = mode;
    _counted->setChecked(mode == StockAdjustMode::counted);
    _delta->setChecked(mode == StockAdjustMode::delta);
    // Only the characters a quantity of this mode can hold are taken.
    const QRegularExpression allowed(mode == StockAdjustMode::counted
                                         ? QStringLiteral("[0-9.,]*")
                                         : QStringLiteral("[-+0-9.,]*"));
    // The validator limits characters, not their order: "1..2" can be typed, and whether it is a
    // number is settled by the parse.
    _quantity->setValidator(new QRegularExpressionValidator(allowed, _quantity));
    _quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A number typed for one mode means something else in the other: "5" is a count of five or
    // five more. The field therefore starts empty after a switch.
    _quantity->clear();
    retranslate();
    refresh();
}

// Redraws what depends on the typed text and the dialog's state. It changes no state itself, so it
// can be called at any time once the widgets exist.
void StockAdjustDialog::refresh() {
    const std::optional<Decimal> after = stockAdjustNewQuantity(_mode, _quantity->text(), _onHand);
    // No preview while the text does not read, or when the correction would change nothing.
    const bool shown = after && *after != _onHand;
    _preview->setVisible(shown);
    if (shown) {
        const Decimal delta = *after - _onHand;
        // A rise gets its plus here, while a fall brings its minus from the number: from 10 to 12
        // shows "+2", from 10 to 7 shows "-3".
        const QString signedDelta =
            (delta > Decimal() ? QStringLiteral("+") : QString()) + delta.toString();
        _preview->setText(translate(QStringLiteral("stock_adjust.preview"),
                                    {{QStringLiteral("before"), _onHand.toString()},
                                     {QStringLiteral("after"), after->toString()},
                                     {QStringLiteral("delta"), signedDelta}}));
        tint(_preview, *after < Decimal() ? AppColors::danger() : AppColors::textSecondary());
    }
    // Typing does not clear the error; it stays until a submission passes the checks or puts
    // another in its place.
    _errorLabel->setVisible(!_error.isEmpty());
    _errorLabel->setText(_error);
    tint(_errorLabel, AppColors::danger());
    _cancel->setEnabled(!_busy);
    _confirm->setEnabled(!_busy);
}

// Nothing is sent unless stockAdjustRefusal finds no fault. The busy flag is set before the call
// starts and cleared in its callback, so a second click in between sends no second correction.
void StockAdjustDialog::submit() {
    if (_busy) return;
    // Index -1 means that no reason has been chosen. Otherwise the item's data holds the enum
    // value as an int, put there by retranslate.
    const std::optional<StockAdjustmentReason> reason =
        _reason->currentIndex() < 0
            ? std::nullopt
            : std::optional(static_cast<StockAdjustmentReason>(_reason->currentData().toInt()));
    if (const std::optional<QString> refusal =
            stockAdjustRefusal(_mode, _quantity->text(), _onHand, reason)) {
        _error = translate(*refusal);
        refresh();
        return;
    }
    // Both dereferences below rely on the check above: without a refusal, the quantity reads and
    // the reason is set.
    const Decimal after = *stockAdjustNewQuantity(_mode, _quantity->text(), _onHand);
    _busy = true;
    _error.clear();
    refresh();
    startDetached(
        this,
        recordAdjustment(_adjustments, after, _note->toPlainText(), _productId, *reason, _onHand),
        QStringLiteral("Adjusting a variant's stock"), [this](Outcome<void> outcome) {
            _busy = false;
            if (outcome.ok()) {
                // The message is shown on the parent where there is one, because the dialog is
                // about to close and would take it along.
                SnackBarWidget::show(parentWidget() ? parentWidget() : this,
                                     translate(QStringLiteral("stock_adjust.done")),
                                     SnackBarType::success);
                accept();
                return;
            }
            // The namespace is spelled out because the member errorText() hides the free function
            // of that name. After a failure the dialog stays open with its input, ready for
            // another try.
            _error = kordavel::errorText(outcome.failure());
            refresh();
        });
}

// Sets every text anew, at construction, on a switch of mode and on a change of language. Whatever
// the user has entered must survive it.
void StockAdjustDialog::retranslate() {
    setWindowTitle(translate(QStringLiteral("stock_adjust.title")));
    _title->setText(windowTitle());
    _onHandLabel->setText(
        translate(QStringLiteral("stock.on_hand"), {{QStringLiteral("qty"), _onHand.toString()}}));
    _counted->setText(translate(QStringLiteral("stock_adjust.mode_counted")));
    _delta->setText(translate(QStringLiteral("stock_adjust.mode_delta")));
    _quantityLabel->setText(translate(_mode == StockAdjustMode::counted
                                          ? QStringLiteral("stock_adjust.counted_label")
                                          : QStringLiteral("stock_adjust.delta_label")));
    _quantity->setAccessibleName(_quantityLabel->text());
    _deltaHelp->setText(translate(QStringLiteral("stock_adjust.delta_help")));
    _deltaHelp->setVisible(_mode == StockAdjustMode::delta);
    _reasonLabel->setText(translate(QStringLiteral("stock_adjust.reason")));
    _reason->setAccessibleName(_reasonLabel->text());
    // The position is enough to find the choice again, as the list is refilled from the same
    // enumeration. At first it is -1 and stays so.
    const int chosen = _reason->currentIndex();
    {
        // Clearing and refilling moves the current index, and a combo box may select its first
        // item by itself. Signals are held back meanwhile, and setting the old index, -1 included,
        // undoes such a selection.
        const QSignalBlocker quiet(_reason);
        _reason->clear();
        for (StockAdjustmentReason reason : enumValues<StockAdjustmentReason>())
            _reason->addItem(stockAdjustmentReasonLabel(enumName(reason)), int(reason));
        _reason->setCurrentIndex(chosen);
    }
    // Until a reason is chosen the list asks for one; the prompt is no reason to choose.
    _reason->setPlaceholderText(translate(QStringLiteral("stock_adjust.reason_required")));
    _noteLabel->setText(translate(QStringLiteral("stock_adjust.note")));
    _note->setAccessibleName(_noteLabel->text());
    _cancel->setText(translate(QStringLiteral("common.cancel")));
    _confirm->setText(translate(QStringLiteral("stock_adjust.confirm")));
    refresh();
}

void StockAdjustDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace kordavel
