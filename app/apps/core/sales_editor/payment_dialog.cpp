/*
 * Asks for one payment of an invoice and, for a purchase, compares the typed amount with the money
 * available in the chosen mode. RecordPaymentDialog::show builds the form, suspends until the
 * dialog closes, then reads the fields back into a result. While it is open, small handlers share
 * the date and the known balance through shared pointers: a change of mode asks for the balance
 * again, a change of amount only redraws. ownerInjection supplies the callback behind the inject
 * button, which opens a second dialog, records the movement and reports whether that succeeded,
 * after which the balance is read again.
 */
#include "apps/core/sales_editor/payment_dialog.h"

#include "apps/core/sales_editor/info_card.h"

#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/bounded_number.h"
#include "core/components/seams/date_picker.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/treasury/working_capital_service.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace kordavel {

// Text that does not parse, zero and negative amounts share one message key; the upper bound is
// checked after that. With 1000 due, 0 is invalid, 1000 is taken and 1001 is too high.
std::optional<QString> paymentAmountRefusal(const QString& text, const Decimal& due) {
    const std::optional<Decimal> amount = Decimal::tryParseInput(text);
    if (!amount || amount->sign() <= 0) return QStringLiteral("pay.amount_invalid");
    if (*amount > due) return QStringLiteral("pay.amount_too_high");
    return std::nullopt;
}

// An amount equal to the balance is covered and gives none. With 1200 available, 1500 typed gives
// 300 and 1200 typed gives none.
std::optional<Decimal> paymentShortfall(const QString& text,
                                        const std::optional<Decimal>& available) {
    const std::optional<Decimal> amount = Decimal::tryParseInput(text);
    if (!amount || !available || *amount <= *available) return std::nullopt;
    return *amount - *available;
}

namespace {

// The money of the chosen mode, as far as it is known, and whether a newer question overtook.
struct Availability {
    // Empty until the first answer arrives and again after each change of mode; redraw hides the
    // panel while it is empty.
    std::optional<Decimal> available;
    // Number of the latest question. If cash was asked as 1 and bank then as 2, a late answer to 1
    // no longer matches and is dropped, so the panel cannot show cash money under the bank label.
    int asked = 0;
};

}  // namespace

// The arguments come by value because the coroutine goes on using them after the caller's full
// expression has ended. The services struct still holds references, so the date picker, clock and
// capital service must outlive the dialog.
QCoro::Task<std::optional<RecordPaymentResult>> RecordPaymentDialog::show(
    QWidget* context, Decimal due, std::optional<PaymentMode> proposedMode, bool purchase,
    PaymentDialogServices services) {
    auto* dialog = new AppDialog(context, trText(QStringLiteral("doc.record_payment")));
    dialog->setObjectName(QStringLiteral("payment-dialog"));
    auto* content = new QWidget(dialog);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout();
    column->addLayout(form);
    auto* amount = new QLineEdit(content);
    amount->setObjectName(QStringLiteral("pay-amount"));
    amount->setAccessibleName(translate(QStringLiteral("pay.amount")));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    form->addRow(new PlainLabel(translate(QStringLiteral("pay.amount"))), amount);
    auto* error = new PlainLabel(content);
    error->setObjectName(QStringLiteral("pay-amount-error"));
    QPalette palette = error->palette();
    palette.setColor(QPalette::WindowText, AppColors::dangerText());
    error->setPalette(palette);
    error->hide();
    form->addRow(QString(), error);
    // Messages from the bound go to the same error line that the record button uses for its
    // refusals.
    boundNumberField(amount, NumberBound::money, [error](const QString& message) {
        error->setText(message);
        error->show();
    });
    // Shared because the lambdas below capture by copy: the date handler writes the chosen day
    // here and the coroutine reads it after the dialog has closed.
    auto date = std::make_shared<QDateTime>(services.clock.now());
    auto* dateButton = new QPushButton(date->toString(QStringLiteral("yyyy-MM-dd")), content);
    dateButton->setObjectName(QStringLiteral("pay-date"));
    dateButton->setAccessibleName(translate(QStringLiteral("pay.date")));
    form->addRow(new PlainLabel(translate(QStringLiteral("pay.date"))), dateButton);
    auto* mode = new QComboBox(content);
    mode->setObjectName(QStringLiteral("pay-method"));
    mode->setAccessibleName(translate(QStringLiteral("pay.method")));
    // The visible text is the translated label, while the item data keeps the enum name, which
    // enumByName turns back into the mode when it is read.
    for (PaymentMode m : {PaymentMode::cash, PaymentMode::bank, PaymentMode::virement,
                          PaymentMode::check, PaymentMode::creditCard, PaymentMode::others})
        mode->addItem(label(m), enumName(m));
    if (proposedMode) {
        const int at = mode->findData(enumName(*proposedMode));
        // A proposed mode outside the list gives -1 from findData; the box then stays on its first
        // entry, cash.
        if (at >= 0) mode->setCurrentIndex(at);
    }
    form->addRow(new PlainLabel(translate(QStringLiteral("pay.method"))), mode);

    // A purchase shows the money of the mode, and what is missing once the amount exceeds it.
    auto* availability = new QFrame(content);
    availability->setObjectName(QStringLiteral("pay-availability"));
    auto* availabilityColumn = new QVBoxLayout(availability);
    auto* availableLine = new PlainLabel(availability);
    availableLine->setObjectName(QStringLiteral("pay-available"));
    availableLine->setWordWrap(true);
    auto* shortfallLine = new PlainLabel(availability);
    shortfallLine->setObjectName(QStringLiteral("pay-shortfall"));
    shortfallLine->setWordWrap(true);
    AppFonts::apply(shortfallLine, 14, QFont::Bold);
    auto* inject = new QPushButton(translate(QStringLiteral("wc.inject_shortfall")), availability);
    inject->setObjectName(QStringLiteral("pay-inject"));
    inject->setAccessibleName(inject->text());
    availabilityColumn->addWidget(availableLine);
    availabilityColumn->addWidget(shortfallLine);
    availabilityColumn->addWidget(inject, 0, Qt::AlignLeading);
    availability->hide();
    column->addWidget(availability);
    dialog->setContent(content);

    // Shared by the handlers, which each hold a copy of the pointer and so see the same balance
    // and question number.
    auto known = std::make_shared<Availability>();
    const auto currentMode = [mode] {
        return enumByName<PaymentMode>(mode->currentData().toString());
    };
    // Redraws the panel from the typed amount and the known balance without asking the service, so
    // it can run on each keystroke. A sale, or a balance not yet known, hides the whole panel.
    const auto redraw = [=] {
        if (!purchase || !known->available) {
            availability->hide();
            return;
        }
        availableLine->setText(translate(
            QStringLiteral("wc.available"),
            {{"mode", label(currentMode())}, {"amount", display::money(*known->available)}}));
        const std::optional<Decimal> missing = paymentShortfall(amount->text(), known->available);
        QPalette look = availability->palette();
        if (missing) {
            shortfallLine->setText(
                translate(QStringLiteral("wc.shortfall"), {{"amount", display::money(*missing)}}));
            look.setColor(QPalette::Window, AppColors::warning());
            look.setColor(QPalette::WindowText, AppColors::warningText());
            // A child widget paints its Window colour only with this flag on. The other branch
            // switches it off, which is what removes the warning background, as the palette itself
            // may still hold that colour.
            availability->setAutoFillBackground(true);
            AppFonts::apply(availableLine, 14);
        } else {
            look.setColor(QPalette::WindowText, AppColors::textMuted());
            availability->setAutoFillBackground(false);
            AppFonts::apply(availableLine, 12);
        }
        availability->setPalette(look);
        availableLine->setPalette(look);
        shortfallLine->setPalette(look);
        shortfallLine->setVisible(missing.has_value());
        // An empty callback converts to false, so a caller without an injection dialog still gets
        // the shortfall line but no button.
        inject->setVisible(missing.has_value() && bool(services.injectCapital));
        availability->show();
    };
    // The handlers capture by copy, so they take the address of the service instead of a copy of
    // the services struct.
    WorkingCapitalService* capital = &services.capital;
    // Each call takes a new question number and keeps it in the answer's lambda for comparison. A
    // failed answer changes nothing: after a change of mode the panel stays hidden, and after an
    // injection the earlier balance stays on show.
    const auto loadAvailable = [=] {
        if (!purchase) return;
        const int asked = ++known->asked;
        startDetached(dialog, capital->available(currentMode()),
                      QStringLiteral("Reading the money of a payment mode"),
                      [=](Outcome<Decimal> answer) {
                          if (asked != known->asked || !answer.ok()) return;
                          known->available = answer.value();
                          redraw();
                      });
    };
    if (purchase) QObject::connect(amount, &QLineEdit::textChanged, dialog, redraw);
    // activated fires for a choice made by the user, not for setCurrentIndex. The old balance is
    // dropped before the new question goes out, otherwise the amount would be measured against the
    // money of the previous mode meanwhile.
    QObject::connect(mode, &QComboBox::activated, dialog, [=] {
        known->available.reset();
        redraw();
        loadAvailable();
    });
    const CapitalInjection injectCapital = services.injectCapital;
    QObject::connect(inject, &QPushButton::clicked, dialog, [=] {
        // Worked out again at the click, so the injection dialog is offered what is missing for
        // the text as it stands now.
        const std::optional<Decimal> missing = paymentShortfall(amount->text(), known->available);
        if (!missing || !injectCapital) return;
        startDetached(dialog, injectCapital(dialog, *missing, currentMode()),
                      QStringLiteral("Recording the owner's injection"),
                      [=](Outcome<bool> recorded) {
                          // Reading the balance again also updates the shortfall. For 1500 typed
                          // and 1200 available, 300 is missing; if the service answers 1500 after
                          // the injection, the line and the button disappear.
                          if (recorded.ok() && recorded.value()) loadAvailable();
                      });
    });
    DatePicker* dates = &services.dates;
    QObject::connect(dateButton, &QPushButton::clicked, dialog, [=] {
        startDetached(dialog,
                      dates->pickDate(dialog, translate(QStringLiteral("pay.date")), date->date(),
                                      QDate(2000, 1, 1), QDate(2100, 1, 1)),
                      QStringLiteral("Choosing the payment date"),
                      [=](Outcome<std::optional<QDate>> picked) {
                          // A failed or dismissed choice keeps the date. A picked day replaces
                          // only the day: the time and the time zone taken from the clock at
                          // opening are kept.
                          if (!picked.ok() || !picked.value()) return;
                          *date = QDateTime(*picked.value(), date->time(), date->timeZone());
                          dateButton->setText(date->toString(QStringLiteral("yyyy-MM-dd")));
                      });
    });
    dialog->addButton({.objectName = QStringLiteral("pay-cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("pay-record"),
                       .label = trText(QStringLiteral("doc.record_payment")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed =
                           [=](AppDialog& d) {
                               // A refusal returns before finish, so the dialog stays open with
                               // the typed text. The balance plays no part in this check.
                               const std::optional<QString> refusal =
                                   paymentAmountRefusal(amount->text(), due);
                               if (refusal) {
                                   error->setText(translate(*refusal, {{"total", due.toString()}}));
                                   error->show();
                                   return;
                               }
                               d.finish(QDialog::Accepted);
                           },
                       .isDefault = true});
    // Proposed whole and selected: typing replaces it, confirming pays what is left.
    if (due.sign() > 0) amount->setText(due.toString());
    dialog->open();
    amount->setFocus();
    amount->selectAll();
    // First question, for the mode preselected above; later ones come from a change of mode or a
    // recorded injection.
    loadAvailable();
    // Guards are taken before the suspension: a QPointer becomes null when its widget is
    // destroyed, where the raw pointer would dangle.
    QPointer<QLineEdit> amountField(amount);
    QPointer<QComboBox> modeField(mode);
    // The dialog may be gone when this resumes (its window closed with the page).
    QPointer<AppDialog> shown(dialog);
    const int result = co_await closed(dialog);
    std::optional<RecordPaymentResult> answer;
    // The record button finishes with Accepted after paymentAmountRefusal has taken the text,
    // which is why the parsed amount is dereferenced without another test. Another outcome, or
    // fields already destroyed, gives none.
    if (result == QDialog::Accepted && amountField && modeField)
        answer = RecordPaymentResult{*Decimal::tryParseInput(amountField->text()), *date,
                                     enumByName<PaymentMode>(modeField->currentData().toString())};
    if (shown) shown->deleteLater();
    co_return answer;
}

namespace {

// The answer tells whether a movement was recorded, not how much: the amount is prefilled with
// what is missing but can be edited, while the mode is fixed and shown as plain text.
QCoro::Task<bool> askInjection(QWidget* context, Decimal amount, PaymentMode mode,
                               WorkingCapitalService& capital, Clock& clock) {
    auto* dialog = new AppDialog(context, trText(QStringLiteral("wc.inject_title")));
    dialog->setObjectName(QStringLiteral("injection-dialog"));
    auto* content = new QWidget(dialog);
    auto* form = new QFormLayout(content);
    auto* amountField = new QLineEdit(amount.toString(), content);
    amountField->setObjectName(QStringLiteral("injection-amount"));
    amountField->setAccessibleName(translate(QStringLiteral("pay.amount")));
    form->addRow(new PlainLabel(translate(QStringLiteral("pay.amount"))), amountField);
    auto* means = new PlainLabel(label(mode), content);
    means->setObjectName(QStringLiteral("injection-mode"));
    form->addRow(new PlainLabel(translate(QStringLiteral("wc.means"))), means);
    boundNumberField(amountField, NumberBound::money);
    auto* description = new QLineEdit(content);
    description->setObjectName(QStringLiteral("injection-description"));
    description->setAccessibleName(translate(QStringLiteral("wc.description")));
    description->setPlaceholderText(translate(QStringLiteral("wc.description_hint_in")));
    form->addRow(new PlainLabel(translate(QStringLiteral("wc.description"))), description);
    auto* error = new PlainLabel(content);
    error->setObjectName(QStringLiteral("injection-error"));
    error->setWordWrap(true);
    QPalette palette = error->palette();
    palette.setColor(QPalette::WindowText, AppColors::dangerText());
    error->setPalette(palette);
    error->hide();
    form->addRow(QString(), error);
    dialog->setContent(content);
    // Carries the outcome from the service's answer to the end of the coroutine. It turns true
    // only when the service reports success, so pressing the button is not enough.
    auto recorded = std::make_shared<bool>(false);
    WorkingCapitalService* service = &capital;
    Clock* now = &clock;
    dialog->addButton({.objectName = QStringLiteral("injection-cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton(
        {.objectName = QStringLiteral("injection-record"),
         .label = trText(QStringLiteral("wc.inject")),
         .kind = DialogButton::Kind::filled,
         .onPressed =
             [=](AppDialog& d) {
                 const std::optional<Decimal> typed = Decimal::tryParseInput(amountField->text());
                 // Unlike a payment, an injection has no upper limit checked here; it only has to
                 // be positive.
                 if (!typed || typed->sign() <= 0) {
                     error->setText(translate(QStringLiteral("pay.amount_invalid")));
                     error->show();
                     return;
                 }
                 // Spaces alone count as no description, and the text is stored trimmed as well.
                 if (description->text().trimmed().isEmpty()) {
                     error->setText(translate(QStringLiteral("wc.description_required")));
                     error->show();
                     return;
                 }
                 // The service answers later, when the dialog may already be destroyed, so it is
                 // reached through a guard.
                 QPointer<AppDialog> open(&d);
                 startDetached(&d,
                               service->record({.amount = *typed,
                                                .date = now->now(),
                                                .description = description->text().trimmed(),
                                                .kind = CapitalMovementKind::injection,
                                                .mode = mode}),
                               QStringLiteral("Recording the owner's injection"),
                               [=](Outcome<qint64> outcome) {
                                   // On failure the dialog stays open with its fields filled, so
                                   // the user can press the button again.
                                   if (!outcome.ok()) {
                                       error->setText(errorText(outcome.failure()));
                                       error->show();
                                       return;
                                   }
                                   *recorded = true;
                                   // The flag is set before this call because finishing the dialog
                                   // lets the waiting coroutine go on and read it.
                                   if (open) open->finish(QDialog::Accepted);
                               });
             },
         .isDefault = true});
    dialog->open();
    // The amount is already filled in, so typing starts at the description, which is still
    // required.
    description->setFocus();
    // The dialog may be gone when this resumes (the payment asking for it closed first).
    QPointer<AppDialog> shown(dialog);
    co_await closed(dialog);
    if (shown) shown->deleteLater();
    // The flag lives in shared memory and can be read even when the dialog is gone.
    co_return *recorded;
}

}  // namespace

// The returned function holds references, so the service and the clock must outlive it. The lambda
// merely forwards and is not a coroutine itself: the suspended frame belongs to askInjection,
// which has its own parameters and does not reach back into the lambda's captures.
CapitalInjection ownerInjection(WorkingCapitalService& capital, Clock& clock) {
    return [&capital, &clock](QWidget* context, Decimal amount, PaymentMode mode) {
        return askInjection(context, std::move(amount), mode, capital, clock);
    };
}

}  // namespace kordavel
