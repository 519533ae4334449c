/*
 * Lets the user credit all or part of an invoice or a ticket. show() creates the dialog, starts
 * load() and waits for it to close; load() fetches the creditable lines in a detached task and
 * passes them to showLines(), which builds the form. From then on refresh() derives the amount and
 * the enabled states from _lines, the fields, _busy and _atTill, so code that changes one of these
 * calls it afterwards. submit() checks the quantities, locks the form and starts the credit in a
 * second detached task, whose outcome closes the dialog or shows the error.
 */
#include "apps/core/my_documents/componenets/credit_note_dialog.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/database/database_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/till/till_sale.h"
#include "core/services/management/till/till_ticket_movements.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kordavel {

namespace {

// The position in this list is also the index in the refund combo box: showLines() fills it in
// this order, and retranslate() and the selection handler map back by index.
const QList<PaymentMode> kRefundModes = {PaymentMode::cash,       PaymentMode::bank,
                                         PaymentMode::virement,   PaymentMode::check,
                                         PaymentMode::creditCard, PaymentMode::others};

// The lines' scroll area asks for the height of its lines at its width, up to its maximum: the
// dialog's layout then keeps the rows under it below it, however the descriptions wrap.
class LinesArea : public QScrollArea {
  public:
    explicit LinesArea(QWidget* parent) : QScrollArea(parent) {}
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    // With no frame and a maximum of 320, rows that need 180 give 180, while rows that need 450
    // give 320 and scroll. The inner width is held at 0 or more so that a very narrow area does
    // not ask for the height at a negative width.
    int heightForWidth(int width) const override {
        const QWidget* rows = widget();
        if (!rows) return QScrollArea::heightForWidth(width);
        const int frame = 2 * frameWidth();
        const int inner = std::max(0, width - frame);
        const int wanted =
            rows->hasHeightForWidth() ? rows->heightForWidth(inner) : rows->sizeHint().height();
        return std::min(wanted + frame, maximumHeight());
    }
    // The height follows the current width, or the hinted one while the area has no width yet.
    QSize sizeHint() const override {
        const QSize hint = QScrollArea::sizeHint();
        return {hint.width(), heightForWidth(width() > 0 ? width() : hint.width())};
    }
};

// Each task builds its own service inside its coroutine, so the service lasts as long as the task
// and does not depend on the dialog.
CreditNoteService creditNotes(ScreenServices& s) {
    return CreditNoteService({s.database, s.invoices, s.deliveries, s.productStock, s.accounting,
                              s.taxes, s.seams.clock});
}

}  // namespace

// Each key is kept, with 0 for unreadable text. As a comma becomes a point, "1,5" gives 1.5 and
// "1,000" gives 1, not a thousand.
QHash<qint64, Decimal> creditQuantities(const QHash<qint64, QString>& typed) {
    QHash<qint64, Decimal> quantities;
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        QString text = it.value().trimmed();
        text.replace(u',', u'.');
        quantities.insert(it.key(), Decimal::tryParse(text).value_or(Decimal()));
    }
    return quantities;
}

Decimal creditAmountBeforeDiscount(const QList<CreditableLine>& lines,
                                   const QHash<qint64, Decimal>& quantities) {
    Decimal sum;
    for (const CreditableLine& line : lines) {
        // A line missing from the quantities yields a default Decimal, which counts as 0 and is
        // skipped; the test on the sold quantity keeps the division below from dividing by zero.
        const Decimal quantity = quantities.value(line.lineId);
        if (quantity <= Decimal() || line.sold.isZero()) continue;
        // Multiplies before dividing and rounds just the final sum. Two lines of 10.00 for 3 sold,
        // with 1 credited on each, add 3.3333333333 twice and give 6.67; rounding line by line
        // would give 6.66.
        sum += (line.totalAmount * quantity).divide(line.sold, 10);
    }
    return sum.round(2);
}

QCoro::Task<bool> CreditNoteDialog::show(QWidget* parent, ScreenServices& services,
                                         PaymentMode proposedRefund,
                                         std::optional<qint64> invoiceId,
                                         std::optional<qint64> ticketId) {
    auto* dialog = new CreditNoteDialog(parent, services, proposedRefund, invoiceId, ticketId);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->load();
    dialog->open();
    // The dialog deletes itself on close, so the result is taken from the await and the pointer is
    // not used afterwards.
    const int result = co_await closed(dialog);
    co_return result == QDialog::Accepted;
}

// An invoice id discards the ticket id here, so later code can test the invoice alone. Both
// buttons must exist before the closing refresh(), which dereferences them; the form's own widgets
// stay null until showLines().
CreditNoteDialog::CreditNoteDialog(QWidget* parent, ScreenServices& services,
                                   PaymentMode proposedRefund, std::optional<qint64> invoiceId,
                                   std::optional<qint64> ticketId)
    : AppDialog(parent, trText(QStringLiteral("credit.title"))),
      _services(services),
      _invoiceId(invoiceId),
      _ticketId(invoiceId ? std::nullopt : ticketId),
      _refundMode(proposedRefund) {
    setObjectName(QStringLiteral("credit_note_dialog"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    _spinner = new BusyIndicator(28, {}, content);
    _spinner->setObjectName(QStringLiteral("credit_loading"));
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    _body = new QWidget(content);
    _body->setObjectName(QStringLiteral("credit_body"));
    _body->hide();
    column->addWidget(_body);
    setContent(content);
    _cancel = addButton({.objectName = QStringLiteral("credit_cancel"),
                         .label = trText(QStringLiteral("common.cancel")),
                         .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                         .isCancel = true});
    _confirm = addButton({.objectName = QStringLiteral("credit_confirm"),
                          .label = trText(QStringLiteral("credit.confirm")),
                          .kind = DialogButton::Kind::filled,
                          .onPressed = [this](AppDialog&) { submit(); },
                          .isDefault = true});
    setMinimumWidth(460);
    refresh();
}

void CreditNoteDialog::load() {
    // The task captures the services and copies of the ids rather than the dialog, so the loading
    // itself never reads a member.
    ScreenServices& s = _services;
    const std::optional<qint64> invoiceId = _invoiceId;
    const std::optional<qint64> ticketId = _ticketId;
    // A failure keeps the progress indicator; Cancel still closes.
    startDetached(
        this,
        [&s, invoiceId, ticketId]() -> QCoro::Task<std::pair<QList<CreditableLine>, bool>> {
            CreditNoteService credit = creditNotes(s);
            if (invoiceId) {
                QList<CreditableLine> lines = co_await credit.creditableLinesOfInvoice(*invoiceId);
                // False for any invoice: a drawer does not block its credit, since submit() sends
                // invoices through the till sale service.
                co_return std::pair{lines, false};
            }
            QList<CreditableLine> lines =
                co_await credit.creditableLinesOfTicket(ticketId.value_or(0));
            const bool atTill = co_await TillTicketMovements::hasDrawerMovement(
                s.database.database(), ticketId.value_or(0));
            // Lines and till mark arrive together, so the form of a ticket sold at the till is
            // never open for editing in between.
            co_return std::pair{lines, atTill};
        },
        QStringLiteral("Loading the lines to credit"),
        [this](Outcome<std::pair<QList<CreditableLine>, bool>>&& loaded) {
            // _lines stays unset, which keeps loaded() false and the confirm button disabled.
            if (!loaded.ok()) return;
            auto [lines, atTill] = std::move(loaded).value();
            showLines(std::move(lines), atTill);
        });
}

// Must run once per dialog: it installs a layout on _body, and Qt does not replace a layout that a
// widget already has. _lines is set first because retranslate() and the form part of refresh() do
// nothing without it.
void CreditNoteDialog::showLines(QList<CreditableLine> lines, bool atTill) {
    _lines = std::move(lines);
    _atTill = atTill;
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _intro = new PlainLabel(_body);
    _intro->setObjectName(QStringLiteral("credit_intro"));
    _intro->setWordWrap(true);
    column->addWidget(_intro);
    auto* buttons = new QHBoxLayout;
    _all = new QPushButton(_body);
    _all->setObjectName(QStringLiteral("credit_all"));
    _all->setProperty("variant", "outlined");
    connect(_all, &QPushButton::clicked, this, [this] { fillAll(true); });
    _none = new QPushButton(_body);
    _none->setObjectName(QStringLiteral("credit_none"));
    _none->setProperty("variant", "outlined");
    connect(_none, &QPushButton::clicked, this, [this] { fillAll(false); });
    buttons->addWidget(_all);
    buttons->addWidget(_none);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    // Restricts the characters, not the shape: a minus sign cannot be typed, but "1,,2" can, and
    // creditQuantities() then reads it as 0. One validator serves all the fields.
    const auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), this);
    // Each credit line takes two grid rows: the first line uses rows 0 and 1, the second rows 2
    // and 3. The description sits above the info, and the field and its suffix span both rows.
    int at = 0;
    for (const CreditableLine& line : *_lines) {
        auto* description = new PlainLabel(line.description, rows);
        description->setObjectName(QStringLiteral("credit_line_%1").arg(line.lineId));
        description->setWordWrap(true);
        AppFonts::apply(description, 14, QFont::DemiBold);
        auto* info = new PlainLabel(rows);
        info->setObjectName(QStringLiteral("credit_line_info_%1").arg(line.lineId));
        AppFonts::apply(info, 12);
        _lineInfos.append(info);
        // Starts at the full remaining quantity, so confirming without edits credits everything
        // that is left.
        auto* field = new QLineEdit(line.left().toString(), rows);
        field->setObjectName(QStringLiteral("credit_quantity_%1").arg(line.lineId));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setValidator(digits);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setMaximumWidth(110);
        field->setProperty("left", line.left().toString());
        field->setAccessibleName(line.description);
        // Connected after the constructor has set the text, so refresh() is not called before the
        // amount and error labels below exist.
        connect(field, &QLineEdit::textChanged, this, &CreditNoteDialog::refresh);
        _fields.insert(line.lineId, field);
        auto* suffix = new PlainLabel(QStringLiteral("/ ") + line.left().toString(), rows);
        suffix->setObjectName(QStringLiteral("credit_left_%1").arg(line.lineId));
        grid->addWidget(description, at * 2, 0);
        grid->addWidget(info, at * 2 + 1, 0);
        grid->addWidget(field, at * 2, 1, 2, 1);
        grid->addWidget(suffix, at * 2, 2, 2, 1);
        ++at;
    }
    grid->setColumnStretch(0, 1);
    auto* scroll = new LinesArea(_body);
    scroll->setObjectName(QStringLiteral("credit_lines"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(320);
    column->addWidget(scroll);

    auto* refundRow = new QHBoxLayout;
    _refundLabel = new PlainLabel(_body);
    _refundLabel->setObjectName(QStringLiteral("credit_refund_label"));
    _refund = new QComboBox(_body);
    _refund->setObjectName(QStringLiteral("credit_refund_mode"));
    // Items start without text; retranslate() writes the labels, so a language change renames them
    // in place and keeps the selection.
    for (PaymentMode mode : kRefundModes) _refund->addItem(QString(), int(mode));
    // A proposed mode outside the list gives index -1: nothing is selected, and _refundMode keeps
    // the proposed value.
    _refund->setCurrentIndex(int(kRefundModes.indexOf(_refundMode)));
    // The activated signal comes from the user's choice, not from setting the index in code.
    connect(_refund, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        _refundMode = kRefundModes.value(index, _refundMode);
        refresh();
    });
    _refundLabel->setBuddy(_refund);
    refundRow->addWidget(_refundLabel);
    refundRow->addWidget(_refund, 1);
    column->addLayout(refundRow);
    _amount = new PlainLabel(_body);
    _amount->setObjectName(QStringLiteral("credit_amount"));
    AppFonts::apply(_amount, 15, QFont::Bold);
    column->addWidget(_amount);
    _effects = new PlainLabel(_body);
    _effects->setObjectName(QStringLiteral("credit_effects"));
    _effects->setWordWrap(true);
    column->addWidget(_effects);
    _errorLabel = new PlainLabel(_body);
    _errorLabel->setObjectName(QStringLiteral("credit_error"));
    _errorLabel->setWordWrap(true);
    column->addWidget(_errorLabel);
    // A ticket sold through a drawer: the till refunds it.
    if (_atTill) _error = translate(QStringLiteral("ticket.refund_at_till"));
    _spinner->hide();
    _body->show();
    retranslate();
    refresh();
    // Comes last because the wrapped texts, set just before, decide the height.
    adjustSize();
}

// Setting a text that differs already triggers refresh() through textChanged; the call at the end
// does not rely on any field having changed.
void CreditNoteDialog::fillAll(bool remaining) {
    if (!_lines) return;
    for (const CreditableLine& line : *_lines)
        if (QLineEdit* field = _fields.value(line.lineId))
            field->setText(remaining ? line.left().toString() : QStringLiteral("0"));
    refresh();
}

// Reads the fields afresh at each call, so the amount on show and the request sent come from the
// same parsing.
QHash<qint64, Decimal> CreditNoteDialog::typedQuantities() const {
    QHash<qint64, QString> typed;
    for (auto it = _fields.cbegin(); it != _fields.cend(); ++it)
        typed.insert(it.key(), it.value()->text());
    return creditQuantities(typed);
}

QString CreditNoteDialog::errorText() const {
    return _error;
}

// Empty until showLines() has created the label.
QString CreditNoteDialog::amountText() const {
    return _amount ? _amount->text() : QString();
}

// Before the lines arrive the widgets are still null, so it returns; showLines() calls it once
// they exist, and a language change during loading is therefore not lost. _lineInfos was filled in
// the order of _lines, which is why one index serves both.
void CreditNoteDialog::retranslate() {
    if (!_lines) return;
    _intro->setText(translate(QStringLiteral("credit.intro")));
    _all->setText(translate(QStringLiteral("credit.all")));
    _none->setText(translate(QStringLiteral("credit.none")));
    for (int i = 0; i < _lines->size() && i < _lineInfos.size(); ++i)
        _lineInfos[i]->setText(
            translate(QStringLiteral("credit.line_info"),
                      {{QStringLiteral("sold"), _lines->at(i).sold.toString()},
                       {QStringLiteral("credited"), _lines->at(i).credited.toString()}}));
    _refundLabel->setText(translate(QStringLiteral("credit.refund_mode")));
    for (int i = 0; i < kRefundModes.size(); ++i) _refund->setItemText(i, label(kRefundModes[i]));
    _effects->setText(translate(QStringLiteral("credit.effects")));
    refresh();
}

// The part above the early return works on what the constructor built and may run at any time; the
// part below needs the widgets of showLines().
void CreditNoteDialog::refresh() {
    const bool ready = _lines.has_value();
    _confirm->setEnabled(ready && !_busy && !_atTill);
    _cancel->setEnabled(!_busy);
    // While a credit is being made, neither Cancel nor a dismissal by the user may close the
    // dialog, so its outcome can still be shown.
    setDismissible(!_busy);
    if (!ready) return;
    // A line with nothing left to credit stays disabled even when the rest of the form is open.
    for (const CreditableLine& line : *_lines)
        if (QLineEdit* field = _fields.value(line.lineId))
            field->setEnabled(!_busy && !_atTill && line.left() > Decimal());
    _all->setEnabled(!_busy && !_atTill);
    _none->setEnabled(!_busy && !_atTill);
    _refund->setEnabled(!_busy && !_atTill);
    // The limits are not applied here: with 2 left, typing 5 shows the amount for 5, and submit()
    // refuses it.
    const Decimal amount = creditAmountBeforeDiscount(*_lines, typedQuantities());
    _amount->setText(translate(QStringLiteral("credit.amount"),
                               {{QStringLiteral("amount"), display::money(amount)}}));
    _errorLabel->setText(_error);
    _errorLabel->setVisible(!_error.isEmpty());
    QPalette p = _errorLabel->palette();
    p.setColor(QPalette::WindowText, AppColors::danger());
    _errorLabel->setPalette(p);
}

// Repeats the conditions of the confirm button, so a second call while a credit is under way does
// not start another one.
void CreditNoteDialog::submit() {
    if (!_lines || _busy || _atTill) return;
    const QHash<qint64, Decimal> quantities = typedQuantities();
    for (const CreditableLine& line : *_lines) {
        const Decimal q = quantities.value(line.lineId);
        // With 2 left, "2" passes while "2,5" is read as 2.5 and refused. The first line that
        // fails ends the check, so one line is reported at a time.
        if (q < Decimal() || q > line.left()) {
            _error = translate(QStringLiteral("credit.too_much"),
                               {{QStringLiteral("line"), line.description},
                                {QStringLiteral("left"), line.left().toString()}});
            refresh();
            return;
        }
    }
    // Unreadable fields count as 0, so a form holding nothing but such text or zeros ends here and
    // no empty credit note is requested.
    bool any = false;
    for (const Decimal& q : quantities)
        if (q > Decimal()) any = true;
    if (!any) {
        _error = translate(QStringLiteral("credit.nothing"));
        refresh();
        return;
    }
    // Set before refresh(), which locks the fields and buttons from it; an error from an earlier
    // attempt is cleared in the same pass.
    _busy = true;
    _error.clear();
    refresh();
    ScreenServices& s = _services;
    const std::optional<qint64> invoiceId = _invoiceId;
    const std::optional<qint64> ticketId = _ticketId;
    // A snapshot that the task copies, so the credit is made with the quantities checked above,
    // whatever happens to the form later.
    CreditRequest request{.quantities = quantities, .refundMode = _refundMode};
    // The success message goes on the parent because the dialog closes at that moment; the guarded
    // pointer covers a parent destroyed while the task ran.
    QWidget* host = parentWidget();
    QPointer<QWidget> banner(host);
    // Closed meanwhile: the credit completes, nothing more is shown.
    startDetached(
        this,
        [&s, invoiceId, ticketId, request]() -> QCoro::Task<qint64> {
            CreditNoteService credit = creditNotes(s);
            if (invoiceId) {
                // An invoice the drawer took is refunded in cash out of the drawer.
                const CreditNoteResult made =
                    co_await s.tillSale.creditInvoice(*invoiceId, request);
                co_return made.creditNoteId;
            }
            // Tickets can go straight to the credit note service, as those sold at the till were
            // turned away at the start of submit().
            const CreditNoteResult made =
                co_await credit.creditTicket(ticketId.value_or(0), request);
            co_return made.creditNoteId;
        },
        QStringLiteral("Making a credit note"),
        [this, banner](Outcome<qint64>&& made) {
            // Cleared before the outcome is examined, so the refresh() after a failure unlocks the
            // form.
            _busy = false;
            if (made.ok()) {
                if (banner)
                    SnackBarWidget::show(banner, translate(QStringLiteral("credit.made")),
                                         SnackBarType::success);
                // The accepted result is what show() turns into true.
                finish(QDialog::Accepted);
                return;
            }
            // The dialog stays open with the typed quantities, so the user can correct them or try
            // again.
            _error = UIHelper::failureText(made.failure());
            refresh();
        });
}

bool CreditNoteDialog::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::LayoutRequest && type != QEvent::Resize) return AppDialog::event(event);
    // The base class goes first so that the layout has dealt with the event before its height is
    // measured.
    const bool handled = AppDialog::event(event);
    // A window's layout does not hold it to the height its wrapped texts need at its width:
    // once laid out again (polished fonts, another language, the lines loaded) it grows to it.
    if (isWindow() && layout() && layout()->hasHeightForWidth()) {
        // A window 480 high whose layout needs 540 at this width grows to 540. The resize brings
        // another Resize event, which finds the height sufficient and stops; the window is never
        // shrunk here.
        const int needed = layout()->totalHeightForWidth(width());
        if (needed > height()) resize(width(), needed);
    }
    return handled;
}

// The texts are renewed before the base class sees the event, and other kinds of change pass
// straight through to it.
void CreditNoteDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    AppDialog::changeEvent(event);
}

}  // namespace kordavel
