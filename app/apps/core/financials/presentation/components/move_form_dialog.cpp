/*
 * Builds the form for one journal entry and hands the result to the accounting provider. The text
 * in the rows is the working state: typing, adding or removing a row, a language change and a
 * failed save lead to recompute(), which runs the typed text through check() and refreshes the row
 * errors, the balance line and the Save button. save() turns that text into a model with entry()
 * and runs the provider call as a detached task, while _saving blocks a second one. The
 * constructor must create the balance label and Save button before the first addRow(), which
 * itself ends in recompute().
 */
#include "apps/core/financials/presentation/components/move_form_dialog.h"

#include "apps/core/financials/application/accounting_provider.h"
#include "apps/core/financials/components/fin_format.h"
#include "apps/core/financials/components/report_frame.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/bounded_number.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/enums/enum_support.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

// Both tests are needed: a row in error adds nothing to the balance, so the remaining rows can sum
// to zero while one is still wrong.
bool MoveFormDialog::LineCheck::ok() const {
    if (!balance.isZero()) return false;
    for (const QString& error : errors)
        if (!error.isEmpty()) return false;
    return true;
}

// Empty text and unreadable text stay distinct: "" gives zero, so a line can leave one side blank,
// while "abc" gives no value and becomes a row error in check().
std::optional<Decimal> MoveFormDialog::parseAmount(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return Decimal();
    return Decimal::tryParse(trimmed);
}

// Debits add and credits subtract across the rows. With ("101", "100", "") and ("512", "", "80")
// the balance is 100 - 80 = 20; a further credit of 20 on a line with an account brings it to
// zero.
MoveFormDialog::LineCheck MoveFormDialog::check(const QList<std::array<QString, 3>>& rows) {
    LineCheck result;
    for (const auto& [account, debitText, creditText] : rows) {
        const std::optional<Decimal> debit = parseAmount(debitText);
        const std::optional<Decimal> credit = parseAmount(creditText);
        QString error;
        // This test comes first because the branches below dereference both amounts. It also
        // applies to a row without an account, so unreadable text there is reported as a bad
        // amount.
        if (!debit || !credit || debit->sign() < 0 || credit->sign() < 0)
            error = QStringLiteral("pay.amount_invalid");
        else if (account.trimmed().isEmpty() && (!debit->isZero() || !credit->isZero()))
            error = QStringLiteral("fin.err.account_required");
        else if (!account.trimmed().isEmpty())
            result.balance += *debit - *credit;
        // A key is appended for a good row too, empty in that case, so that errors has one entry
        // per row and recompute() can look it up by row index.
        result.errors.append(error);
    }
    return result;
}

MoveFormDialog::MoveFormDialog(QWidget* parent, AccountingProvider& provider,
                               AccountingRecordModel account, std::optional<AccountMoveModel> move)
    : AppDialog(parent), _provider(provider), _account(std::move(account)), _move(std::move(move)) {
    setObjectName(QStringLiteral("move_form_dialog"));
    setMinimumWidth(600);
    setMaximumWidth(700);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _title = report::label({}, 18, QFont::Bold, QStringLiteral("move_title"), content);
    column->addWidget(_title);
    column->addSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    _reference = new QLineEdit(content);
    _reference->setObjectName(QStringLiteral("move_reference"));
    _journal = new QComboBox(content);
    _journal->setObjectName(QStringLiteral("move_journal"));
    // The enum value is stored as item data, which entry() reads back. The constructor selects by
    // index with the same integer, so the values must run from 0 in the order enumValues gives
    // them.
    for (JournalEnum journal : enumValues<JournalEnum>())
        _journal->addItem(enumName(journal), int(journal));
    top->addWidget(_reference, 2);
    top->addWidget(_journal, 1);
    column->addLayout(top);
    column->addSpacing(16);

    auto* headers = new QHBoxLayout;
    headers->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        QLabel* header = report::label({}, 13, QFont::DemiBold, {}, content);
        _headers.append(header);
        headers->addWidget(header, i == 0 ? 2 : 1);
    }
    // Stands in for the remove button of the rows, 32 wide plus the gap of 8, so that the headings
    // line up with the fields, which use the same 2:1:1 stretch.
    headers->addSpacing(40);
    column->addLayout(headers);

    auto* rowsHost = new QWidget;
    _rowsLayout = new QVBoxLayout(rowsHost);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    // The stretch stays the last item and pushes the rows to the top; addRow() counts on it when
    // it inserts at count() - 1.
    _rowsLayout->addStretch(1);
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("move_rows"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rowsHost);
    scroll->setMinimumHeight(200);
    column->addWidget(scroll, 1);

    _addLine = new QPushButton(content);
    _addLine->setObjectName(QStringLiteral("move_add_line"));
    _addLine->setProperty("variant", "text");
    connect(_addLine, &QPushButton::clicked, this, [this] { addRow(); });
    column->addWidget(_addLine, 0, Qt::AlignLeading);
    column->addSpacing(8);

    _error = report::label({}, 13, QFont::Normal, QStringLiteral("move_error"), content);
    _error->setWordWrap(true);
    report::tint(_error, AppColors::danger());
    _error->hide();
    column->addWidget(_error);

    auto* footer = new QHBoxLayout;
    _balance = report::label({}, 14, QFont::Bold, QStringLiteral("move_balance"), content);
    footer->addWidget(_balance, 1);
    _cancel = new QPushButton(content);
    _cancel->setObjectName(QStringLiteral("move_cancel"));
    _cancel->setProperty("variant", "text");
    connect(_cancel, &QPushButton::clicked, this, [this] { finish(QDialog::Rejected); });
    _save = new QPushButton(content);
    _save->setObjectName(QStringLiteral("move_save"));
    _save->setDefault(true);
    connect(_save, &QPushButton::clicked, this, &MoveFormDialog::save);
    footer->addWidget(_cancel);
    footer->addSpacing(8);
    footer->addWidget(_save);
    column->addLayout(footer);
    setContent(content);

    // From here the fields are filled in, once the widgets that recompute() touches exist.
    if (_move) {
        _reference->setText(_move->reference());
        _journal->setCurrentIndex(int(_move->journal()));
    } else {
        _journal->setCurrentIndex(int(JournalEnum::DIV));
    }
    // A zero or absent side is shown as a blank field, which parseAmount() reads back as zero. A
    // move without lines gets the same two starting rows as a new entry.
    if (_move && !_move->lines().isEmpty()) {
        for (const AccountMoveLineModel& line : _move->lines())
            // The fields hold the plain decimal text their parser reads.
            addRow(line.account(),
                   line.debitIfAny() && !line.debitIfAny()->isZero() ? line.debitIfAny()->toString()
                                                                     : QString(),
                   line.creditIfAny() && !line.creditIfAny()->isZero()
                       ? line.creditIfAny()->toString()
                       : QString());
    } else {
        addRow(_account.number());
        addRow();
    }
    connect(_journal, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    followLanguage(this, [this] { retranslate(); });
    retranslate();
    resize(640, sizeHint().height());
}

// open() returns at once, so the caller gets the dialog while it is still on screen. The pointer
// must not be used after the dialog closes, and the provider must outlive it because only a
// reference is kept.
MoveFormDialog* MoveFormDialog::openFor(QWidget* parent, AccountingProvider& provider,
                                        AccountingRecordModel account,
                                        std::optional<AccountMoveModel> move) {
    auto* dialog = new MoveFormDialog(parent, provider, std::move(account), std::move(move));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->QDialog::open();
    return dialog;
}

// Ends in recompute() because the row errors and the balance line hold translated text that is set
// there.
void MoveFormDialog::retranslate() {
    _title->setText(translate(_move ? QStringLiteral("fin.edit_entry_title")
                                    : QStringLiteral("fin.new_entry_title")));
    _reference->setPlaceholderText(translate(QStringLiteral("fin.reference")));
    _reference->setAccessibleName(translate(QStringLiteral("fin.reference")));
    _journal->setAccessibleName(translate(QStringLiteral("fin.journal")));
    _headers[0]->setText(translate(QStringLiteral("fin.account")));
    _headers[1]->setText(translate(QStringLiteral("fin.debit")));
    _headers[2]->setText(translate(QStringLiteral("fin.credit")));
    _addLine->setText(QStringLiteral("+  ") + translate(QStringLiteral("fin.add_line")));
    _cancel->setText(translate(QStringLiteral("common.cancel")));
    _save->setText(translate(QStringLiteral("common.save")));
    recompute();
}

// The fields get their text in their constructors, before textChanged is connected, so filling a
// row triggers no check. The single recompute() at the end runs once the row is in _rows.
void MoveFormDialog::addRow(const QString& account, const QString& debit, const QString& credit) {
    auto* widget = new QWidget;
    auto* outer = new QVBoxLayout(widget);
    outer->setContentsMargins(0, 4, 0, 4);
    outer->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    Row row{widget,
            new QLineEdit(account, widget),
            new QLineEdit(debit, widget),
            new QLineEdit(credit, widget),
            new QToolButton(widget),
            report::label({}, 12, QFont::Normal, {}, widget)};
    for (QLineEdit* amount : {row.debit, row.credit}) {
        amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        boundNumberField(amount, NumberBound::money);
        connect(amount, &QLineEdit::textChanged, this, [this] { recompute(); });
    }
    connect(row.account, &QLineEdit::textChanged, this, [this] { recompute(); });
    row.remove->setText(QStringLiteral("⊖"));
    row.remove->setAutoRaise(true);
    row.remove->setFixedWidth(32);
    // The handler keeps the widget and searches for its index on each click, since an index
    // captured here would go stale once an earlier row is removed. Returning right after
    // removeRow() ends the loop over the changed list.
    connect(row.remove, &QToolButton::clicked, this, [this, widget] {
        for (int i = 0; i < _rows.size(); ++i)
            if (_rows[i].widget == widget) return removeRow(i);
    });
    report::tint(row.error, AppColors::danger());
    row.error->hide();
    line->addWidget(row.account, 2);
    line->addWidget(row.debit, 1);
    line->addWidget(row.credit, 1);
    line->addWidget(row.remove);
    outer->addLayout(line);
    outer->addWidget(row.error);
    _rowsLayout->insertWidget(_rowsLayout->count() - 1, widget);
    _rows.append(row);
    renumber();
    recompute();
}

// Refuses to go below two rows, the least a debit and its matching credit on separate lines need;
// recompute() disables the remove buttons at the same limit.
void MoveFormDialog::removeRow(int index) {
    if (_rows.size() <= 2 || index < 0 || index >= _rows.size()) return;
    Row row = _rows.takeAt(index);
    _rowsLayout->removeWidget(row.widget);
    row.widget->hide();
    // The call usually comes from a click on a button inside this widget, so deletion waits for
    // the event loop. Hiding it first takes the row off the screen at once.
    row.widget->deleteLater();
    renumber();
    recompute();
}

// Names follow the position, counted from 0: after row 1 of three is removed, the former row 2
// becomes move_account_1. It must run after each change to _rows.
void MoveFormDialog::renumber() {
    for (int i = 0; i < _rows.size(); ++i) {
        const QString n = QString::number(i);
        _rows[i].account->setObjectName(QStringLiteral("move_account_") + n);
        _rows[i].debit->setObjectName(QStringLiteral("move_debit_") + n);
        _rows[i].credit->setObjectName(QStringLiteral("move_credit_") + n);
        _rows[i].remove->setObjectName(QStringLiteral("move_remove_") + n);
        _rows[i].error->setObjectName(QStringLiteral("move_row_error_") + n);
        _rows[i].account->setAccessibleName(translate(QStringLiteral("fin.account")) + u' ' + n);
        _rows[i].debit->setAccessibleName(translate(QStringLiteral("fin.debit")) + u' ' + n);
        _rows[i].credit->setAccessibleName(translate(QStringLiteral("fin.credit")) + u' ' + n);
        _rows[i].remove->setAccessibleName(translate(QStringLiteral("common.delete")) + u' ' + n);
    }
}

void MoveFormDialog::recompute() {
    QList<std::array<QString, 3>> typed;
    for (const Row& row : _rows)
        typed.append({row.account->text(), row.debit->text(), row.credit->text()});
    const LineCheck result = check(typed);
    for (int i = 0; i < _rows.size(); ++i) {
        const QString& key = result.errors.at(i);
        _rows[i].error->setText(key.isEmpty() ? QString() : translate(key));
        _rows[i].error->setVisible(!key.isEmpty());
        _rows[i].remove->setEnabled(_rows.size() > 2);
    }
    // The sum can be zero while a row is in error, so this line may read as balanced with Save
    // still disabled. Otherwise the difference is shown without its sign: debits of 100 against
    // credits of 80, or the reverse, both show 20.
    if (result.balance.isZero()) {
        _balance->setText(translate(QStringLiteral("fin.balanced")));
        report::tint(_balance, AppColors::success());
    } else {
        _balance->setText(translate(QStringLiteral("fin.out_of_balance"),
                                    {{"amount", fin::amount(result.balance.abs())}}));
        report::tint(_balance, AppColors::danger());
    }
    _save->setEnabled(result.ok() && !_saving);
}

// Rows without an account are dropped and the account is trimmed, as in check(). The fallback to
// zero matters only to a caller that asks while an amount is unreadable, since save() requires an
// enabled Save button.
AccountMoveModel MoveFormDialog::entry() const {
    QList<AccountMoveLineModel> lines;
    for (const Row& row : _rows) {
        const QString account = row.account->text().trimmed();
        if (account.isEmpty()) continue;
        lines.append(AccountMoveLineModel({.account = account,
                                           .debit = parseAmount(row.debit->text()).value_or(0),
                                           .credit = parseAmount(row.credit->text()).value_or(0)}));
    }
    // A new entry takes the service's "now"; an edited one keeps its own time.
    QDateTime created = _move ? _move->createdAt() : QDateTime();
    // Covers an edited entry that carries no valid time. For a new entry the invalid time is
    // passed on as it is.
    if (_move && !created.isValid()) created = QDateTime::currentDateTime();
    return AccountMoveModel({.id = _move ? _move->id() : std::nullopt,
                             .reference = _reference->text(),
                             .journal = JournalEnum(_journal->currentData().toInt()),
                             .createdAt = created,
                             .lines = lines});
}

// _saving is set before recompute() so that the Save button goes grey for the duration of the
// call.
void MoveFormDialog::save() {
    if (_saving || !_save->isEnabled()) return;
    _saving = true;
    _error->hide();
    recompute();
    AccountMoveModel move = entry();
    AccountingProvider& provider = _provider;
    const std::optional<qint64> id = _move ? _move->id() : std::nullopt;
    // The task works on copies of the id and the entry and on the provider itself, so it reads
    // none of the dialog's fields while it runs.
    startDetached(
        this,
        [&provider, id, move]() -> QCoro::Task<void> {
            // The id decides, not the presence of a move: a move handed in without an id is added
            // as a new entry.
            if (id)
                co_await provider.updateMove(*id, move);
            else
                co_await provider.addMove(move);
        },
        QStringLiteral("Save entry"),
        [this](Outcome<void> outcome) {
            // Cleared before recompute() below, which would otherwise leave Save disabled after a
            // failure. The typed rows are untouched, so the user can correct them and try again.
            _saving = false;
            if (outcome.ok()) return finish(QDialog::Accepted);
            _error->setText(errorText(outcome.failure(), QStringLiteral("Save entry")));
            _error->show();
            recompute();
        });
}

}  // namespace kordavel
