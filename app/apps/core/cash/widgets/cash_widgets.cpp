/*
 * Turns cash data into what the screens show and ask for: coroutine helpers run an operation or a
 * question and hand back a plain result, and small widgets draw amounts, gaps, statuses and
 * movements. Sums stay integers in minor units until Money::format writes them, and typed text
 * comes back through Money::parse. Gaps and statuses give their pills colour functions rather than
 * fixed colours, so text and fill come from one source. A movement is first reduced to ready
 * strings and flags, and the tile is then drawn from those alone.
 */
#include "apps/core/cash/widgets/cash_widgets.h"

#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/bounded_number.h"
#include "core/components/screen/confirmation.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/cash_exception.h"
#include "core/models/cash/money.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

// The action is taken by value, so the coroutine frame keeps the function and its captures alive
// until the awaited task ends. The returned bool is how the caller learns that the action failed.
QCoro::Task<bool> runCash(std::function<QCoro::Task<void>()> action) {
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // The pointer keeps the exception alive after the handler ends, whatever its type, so that
        // errorText can still read it below.
        failure = std::current_exception();
    }
    if (!failure) co_return true;
    // errorText logs the detail.
    UIHelper::showErrorSnackBar(
        errorText(failure, QStringLiteral("Cash operation failed"), kCashFailureKey));
    co_return false;
}

// Only builds the question; nothing is shown here. The title and message arrive as finished text,
// while the default labels are given as translation keys.
Confirmation cashConfirmation(QString title, QString message, ConfirmOptions options) {
    Confirmation asked;
    asked.name = QStringLiteral("cashConfirm");
    asked.title = plainText(title);
    asked.message = plainText(message);
    asked.confirmLabel = options.confirm ? plainText(*options.confirm)
                                         : trText(QStringLiteral("cash.common.confirm"));
    asked.cancelLabel = trText(QStringLiteral("cash.common.cancel"));
    asked.danger = options.danger;
    return asked;
}

// Opens the dialog without blocking and suspends until it closes. Cancelling gives no value,
// whereas a blank answer to a text that is not required gives an empty string, so the caller can
// tell the two apart.
QCoro::Task<std::optional<QString>> askText(QWidget* context, QString label, QString title,
                                            AskTextOptions options) {
    auto* dialog = new AppDialog(context, plainText(title));
    dialog->setObjectName(QStringLiteral("cashAskTextDialog"));
    // The dialog deletes itself once closed: after the co_await below, neither it nor the field or
    // error label inside it may be touched.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    if (options.message) {
        auto* message = new ElidedLabel(*options.message);
        message->setMaxLines(0);
        column->addWidget(message);
    }
    auto* caption = new PlainLabel(label);
    column->addWidget(caption);
    auto* field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("cashAskTextField"));
    field->setAccessibleName(label);
    // Without this, Tab would type a tab character instead of moving on to the buttons.
    field->setTabChangesFocus(true);
    // Three lines of the current font plus 16 pixels: a line spacing of 18 gives a height of 70.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(field);
    auto* error = new PlainLabel;
    error->setObjectName(QStringLiteral("cashAskTextError"));
    setTone(error, Tone::danger);
    error->hide();
    column->addWidget(error);
    dialog->setContent(body);
    // Shared by the confirm handler and this coroutine, so the text outlives the field it was read
    // from.
    auto answer = std::make_shared<std::optional<QString>>();
    dialog->addButton({.objectName = QStringLiteral("cashAskTextCancel"),
                       .label = trText(QStringLiteral("cash.common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                       .isCancel = true});
    const bool required = options.required;
    dialog->addButton(
        {.objectName = QStringLiteral("cashAskTextOk"),
         .label =
             plainText(options.confirm.value_or(translate(QStringLiteral("cash.common.confirm")))),
         .kind = DialogButton::Kind::filled,
         .onPressed =
             [field, error, answer, required](AppDialog& d) {
                 // Trimming comes before the test, so a reason made only of blanks or line breaks
                 // counts as empty. The early return skips finish, which is what keeps the dialog
                 // open.
                 const QString text = field->toPlainText().trimmed();
                 if (required && text.isEmpty()) {
                     error->setText(translate(QStringLiteral("cash.err.reason_required")));
                     error->show();
                     return;
                 }
                 *answer = text;
                 // The answer has to be stored before this call, because closing is what lets the
                 // waiting coroutine go on and read it.
                 d.finish(QDialog::Accepted);
             },
         .isDefault = true});
    dialog->open();
    field->setFocus();
    const int result = co_await closed(dialog);
    // Every result other than Accepted counts as cancelled, whatever was typed.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *answer;
}

// An invalid time is treated like a missing one. A stamp of 14:05 UTC reads 16:05 where local time
// is two hours ahead.
QString cashDateOf(const std::optional<QDateTime>& when) {
    if (!when || !when->isValid()) return QStringLiteral("-");
    return when->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a status is added; the last return serves values that match no case.
AppIcon registerIcon(RegisterStatus status) {
    switch (status) {
        case RegisterStatus::open:
            return AppIcon::checkCircle;
        case RegisterStatus::closed:
            return AppIcon::radioEmpty;
        case RegisterStatus::transferPending:
        case RegisterStatus::awaitingConfirmation:
            return AppIcon::syncProblem;
        case RegisterStatus::anomaly:
            return AppIcon::error;
    }
    return AppIcon::info;
}

// Groups the statuses as registerIcon does, so a new one needs a place in both. The colour is
// looked up at the time of the call.
QColor registerColor(RegisterStatus status) {
    switch (status) {
        case RegisterStatus::open:
            return AppColors::success();
        case RegisterStatus::closed:
            return AppColors::textSecondary();
        case RegisterStatus::transferPending:
        case RegisterStatus::awaitingConfirmation:
            return AppColors::warning();
        case RegisterStatus::anomaly:
            return AppColors::danger();
    }
    return AppColors::textSecondary();
}

// ---- MoneyText ----

MoneyText::MoneyText(qint64 amount, QString currency, Look look, QWidget* parent)
    : PlainLabel(parent), _amount(amount), _currency(std::move(currency)), _look(look) {
    AppFonts::apply(this, _look.size, _look.weight);
    restyle();
    // The palette holds a resolved colour, so a theme change has to run restyle again.
    followThemeMode(this, [this] { restyle(); });
}

void MoneyText::setAmount(qint64 amount) {
    _amount = amount;
    restyle();
}

// A signed zero falls through to the primary colour, and so does a negative amount when the look
// is unsigned.
QColor MoneyText::colour() const {
    if (_look.signedAmount && _amount < 0) return AppColors::danger();
    if (_look.signedAmount && _amount > 0) return AppColors::success();
    return AppColors::textPrimary();
}

// Text and colour are set together, so they cannot disagree about the sign. The palette is copied
// first to leave its other roles as they were.
void MoneyText::restyle() {
    setText(Money::format(_amount, _look.signedAmount, _currency));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour());
    setPalette(p);
}

// ---- AmountField ----

AmountField::AmountField(QString label, QString suffix, bool large, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _caption = new PlainLabel(label);
    column->addWidget(_caption);
    auto* row = new QHBoxLayout;
    _edit = new QLineEdit;
    _edit->setAccessibleName(label);
    // The two escapes are the no-break space and the narrow no-break space, used as group
    // separators in formatted numbers. The pattern limits the characters, not their arrangement:
    // "1,,2" passes here and is left to Money::parse.
    _edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9 ,.\u00a0\u202f]*")), _edit));
    _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AppFonts::apply(_edit, large ? 26 : 16, large ? QFont::Bold : QFont::Normal);
    // Created before the error line: its refusals are shown there.
    _error = new PlainLabel;
    boundNumberField(_edit, NumberBound::money, [this](const QString& message) {
        _error->setText(message);
        _error->show();
    });
    row->addWidget(_edit, 1);
    if (!suffix.isEmpty()) row->addWidget(new PlainLabel(suffix));
    column->addLayout(row);
    setTone(_error, Tone::danger);
    _error->hide();
    column->addWidget(_error);
    // The old error is hidden before the signal goes out, so a listener that calls validate() can
    // show a new one. A text set by code takes this path too when it differs from the current one.
    connect(_edit, &QLineEdit::textChanged, this, [this] {
        _error->hide();
        emit changed(amount());
    });
}

void AmountField::setLabel(const QString& label) {
    _caption->setText(label);
    _edit->setAccessibleName(label);
}

std::optional<qint64> AmountField::amount() const {
    return Money::parse(_edit->text());
}

// Checks only that the text parses; a rule such as "more than zero" is up to the caller.
bool AmountField::validate() {
    if (amount()) {
        _error->hide();
        return true;
    }
    _error->setText(translate(QStringLiteral("cash.err.amount_invalid")));
    _error->show();
    return false;
}

// isHidden looks at the label's own state, while isVisible also needs its parents on screen. An
// error is therefore reported even before the window is shown.
QString AmountField::errorText() const {
    return _error->isVisible() || !_error->isHidden() ? _error->text() : QString();
}

void AmountField::setText(const QString& text) {
    _edit->setText(text);
}

// ---- GapBadge ----

namespace {

// With 100000 expected and 95000 counted the gap is -5000, a shortage in the danger colour; 105000
// counted gives 5000, a surplus in the warning colour.
QColor gapToneOf(qint64 gap) {
    if (gap == 0) return AppColors::success();
    return gap < 0 ? AppColors::danger() : AppColors::warning();
}

QString gapWordingOf(qint64 gap) {
    if (gap == 0) return translate(QStringLiteral("cash.gap.none"));
    return translate(gap < 0 ? QStringLiteral("cash.gap.shortage")
                             : QStringLiteral("cash.gap.surplus"));
}

QColor cashTinted(const QColor& colour, double opacity) {
    QColor c = colour;
    c.setAlphaF(opacity);
    return c;
}

}  // namespace

// The gap is fixed for the badge's life. The colour functions capture a copy of it rather than the
// badge, so they do not depend on the badge to run.
GapBadge::GapBadge(qint64 gap, QString currency, double size, QWidget* parent)
    : QWidget(parent), _gap(gap), _currency(std::move(currency)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const qint64 g = gap;
    _pill = new Pill(text(), Pill::Look{.text = [g] { return gapToneOf(g); },
                                        .fill = [g] { return cashTinted(gapToneOf(g), 0.12); },
                                        .outline = [g] { return gapToneOf(g); },
                                        .fontSize = size});
    _pill->setObjectName(QStringLiteral("gapBadge"));
    row->addWidget(_pill);
    row->addStretch();
    // The wording is translated when the text is built, so a language change has to build it
    // again.
    followLanguage(this, [this] { _pill->setText(text()); });
}

// The mark and the words tell a gap from none without relying on colour.
QString GapBadge::text() const {
    const QString mark = _gap == 0 ? QStringLiteral("\u2713 ") : QStringLiteral("\u26a0 ");
    return mark + gapWordingOf(_gap) + QStringLiteral("  ") + Money::format(_gap, true, _currency);
}

QColor GapBadge::tone() const {
    return gapToneOf(_gap);
}

Pill* statusChip(const QString& label, ColourRole colour, QWidget* parent) {
    auto* pill = new Pill(label,
                          Pill::Look{.text = colour,
                                     .fill = [colour] { return cashTinted(colour(), 0.12); },
                                     .fontSize = 13},
                          parent);
    return pill;
}

// The translation key ends in the enumerator's name, so renaming a status means renaming its key
// as well.
Pill* registerChip(RegisterStatus status, QWidget* parent) {
    Pill* pill = statusChip(
        translate(QStringLiteral("cash.enum.register.") + enumName(status)),
        [status] { return registerColor(status); }, parent);
    pill->setObjectName(QStringLiteral("registerStatusChip"));
    return pill;
}

QPushButton* bigButton(const QString& objectName, const QString& label, Tone tone, bool outlined,
                       QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    button->setMinimumSize(140, 64);
    AppFonts::apply(button, 17, QFont::DemiBold);
    // The application's style sheet colours both looks in each theme.
    button->setProperty("variant", outlined ? "big-outlined" : "big");
    setTone(button, tone);
    return button;
}

SectionCard::SectionCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    _header = new QHBoxLayout;
    // Without a title the header row still exists and addHeaderAction keeps working, but there is
    // no stretching label to push the actions to the end.
    if (!title.isEmpty()) {
        auto* label = new PlainLabel(title);
        AppFonts::apply(label, 15, QFont::Bold);
        _header->addWidget(label, 1);
    }
    column->addLayout(_header);
    _body = new QVBoxLayout;
    column->addLayout(_body);
}

void SectionCard::addHeaderAction(QWidget* action) {
    _header->addWidget(action);
}

QWidget* infoLine(const QString& label, QWidget* value, QWidget* parent) {
    return infoLine(new PlainLabel(label), value, parent);
}

// Both widgets become children of the row. A caller that keeps the caption to change its text may
// use it only while the row lives.
QWidget* infoLine(QLabel* caption, QWidget* value, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    QPalette p = caption->palette();
    p.setColor(QPalette::WindowText, AppColors::textSecondary());
    caption->setPalette(p);
    row->addWidget(caption, 1);
    row->addWidget(value);
    return line;
}

QWidget* infoLine(const QString& label, const QString& value, QWidget* parent) {
    auto* text = new PlainLabel(value);
    AppFonts::apply(text, 14, QFont::DemiBold);
    return infoLine(label, text, parent);
}

}  // namespace kordavel

namespace kordavel {

// Needs no tile, so a look can be computed and compared before anything is built. Translations and
// colours are resolved here and do not change in a look already made.
MovementTile::Look MovementTile::lookOf(const CashMovement& movement, const QString& currency,
                                        const QString& extra) {
    Look look;
    // Neutral wins over direction for the tone, the mark and the sign of the amount, though the
    // direction is still recorded in `out`.
    look.neutral = movement.kind == MovementKind::openingFloat ||
                   movement.kind == MovementKind::responsibilityTransfer;
    look.out = movement.direction == MovementDirection::outflow;
    look.tone = look.neutral ? AppColors::textSecondary()
                             : (look.out ? AppColors::danger() : AppColors::success());
    QStringList title{translate(QStringLiteral("cash.enum.kind.") + enumName(movement.kind))};
    if (movement.counterpart)
        title << QStringLiteral("(") +
                     translate(QStringLiteral("cash.enum.counterpart.") +
                               enumName(*movement.counterpart)) +
                     QStringLiteral(")");
    if (movement.paymentMode != CashPaymentMode::cash)
        title << QStringLiteral("(") +
                     translate(QStringLiteral("cash.enum.payment.") +
                               enumName(movement.paymentMode)) +
                     QStringLiteral(")");
    // A reversal adds a word here and strikes the title through in the tile; tone and amount stay
    // those of the movement.
    look.reversed = movement.status == MovementStatus::reversed;
    if (look.reversed)
        title << QStringLiteral("· ") +
                     translate(QStringLiteral("cash.enum.movement_status.reversed"));
    look.title = title.join(QLatin1Char(' '));
    QStringList sub{cashDateOf(movement.createdAt), movement.reference};
    // Absent and empty parts are both skipped, so no separator is left with nothing after it.
    if (movement.reason && !movement.reason->isEmpty()) sub << *movement.reason;
    if (movement.externalRef && !movement.externalRef->isEmpty()) sub << *movement.externalRef;
    if (!extra.isEmpty()) sub << extra;
    look.subtitle = sub.join(QStringLiteral(" · "));
    // The sign comes from the direction: an outflow of 5000 is formatted as signed -5000, an
    // inflow as signed 5000, and an opening float of 5000 without a sign.
    look.amount =
        look.neutral ? Money::format(movement.amount, false, currency)
                     : Money::format(look.out ? -movement.amount : movement.amount, true, currency);
    return look;
}

// Equal looks give equal keys. A field added to Look must be joined here too, or a change in it
// alone would leave the key as it was.
QString MovementTile::Look::key() const {
    return QStringList{title,
                       subtitle,
                       amount,
                       tone.name(QColor::HexArgb),
                       QString::number(int(neutral)),
                       QString::number(int(out)),
                       QString::number(int(reversed))}
        .join(QLatin1Char('\n'));
}

MovementTile::MovementTile(const CashMovement& movement, QString currency, QWidget* trailing,
                           const QString& extra, QWidget* parent)
    : MovementTile(lookOf(movement, currency, extra), trailing, parent) {}

// The strings and colour are kept for the getters; the flags serve only while the row is built, so
// a changed movement needs a new tile.
MovementTile::MovementTile(const Look& look, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      _title(look.title),
      _subtitle(look.subtitle),
      _amount(look.amount),
      _tone(look.tone) {
    setObjectName(QStringLiteral("movementTile"));
    const bool neutral = look.neutral;
    const bool out = look.out;
    const bool reversed = look.reversed;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* mark =
        new PlainLabel(neutral ? QStringLiteral("\u2022")
                               : (out ? QStringLiteral("\u2197") : QStringLiteral("\u2199")));
    // Repeats the choice lookOf made for the look's colour, this time as a tone the widgets can be
    // given. Both must change together.
    const Tone tone = neutral ? Tone::muted : (out ? Tone::danger : Tone::success);
    setTone(mark, tone);
    AppFonts::apply(mark, 18);
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    // Lines that wrap: a phone's width is narrower than a reference, a time and a name.
    auto* head = new ElidedLabel(_title);
    head->setObjectName(QStringLiteral("movementTitle"));
    head->setMaxLines(0);
    QFont f = head->font();
    f.setStrikeOut(reversed);
    head->setFont(f);
    texts->addWidget(head);
    auto* small = new ElidedLabel(_subtitle);
    small->setObjectName(QStringLiteral("movementSubtitle"));
    small->setMaxLines(0);
    AppFonts::apply(small, 12);
    small->setColour([] { return AppColors::textSecondary(); });
    texts->addWidget(small);
    row->addLayout(texts, 1);
    // The amount always shows, an action (a refund, a correction) after it.
    auto* amount = new PlainLabel(_amount);
    amount->setObjectName(QStringLiteral("movementAmount"));
    AppFonts::apply(amount, 15, QFont::DemiBold);
    setTone(amount, tone);
    row->addWidget(amount);
    // The layout makes the action a child of the tile, which then owns it; null means a row
    // without one.
    if (trailing) row->addWidget(trailing);
}

}  // namespace kordavel
