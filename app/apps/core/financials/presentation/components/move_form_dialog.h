#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/business/account_move_model.h"

#include <QList>

#include <array>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class AccountingProvider;

// The manual entry dialog: a reference, a journal and lines of account, debit and credit. Only
// the lines that will be saved (those with an account) count in the balance; a line with an
// amount and no account, or with an amount that is negative or no number, is an error on that
// line. Save is enabled only while the saved lines balance and no line is in error; a refusal of
// the service stays in the dialog with its message.
class MoveFormDialog : public AppDialog {
    Q_OBJECT
  public:
    MoveFormDialog(QWidget* parent, AccountingProvider& provider, AccountingRecordModel account,
                   std::optional<AccountMoveModel> move);

    // Opens the dialog modally; it deletes itself when it closes.
    static MoveFormDialog* openFor(QWidget* parent, AccountingProvider& provider,
                                   AccountingRecordModel account,
                                   std::optional<AccountMoveModel> move);

    struct LineCheck {
        // Debits minus credits of the lines with an account.
        Decimal balance;
        // Per row: the error key, empty when the row is fine.
        QStringList errors;
        bool ok() const;
    };
    // The check of the rows as typed (account, debit, credit).
    static LineCheck check(const QList<std::array<QString, 3>>& rows);
    // An amount as typed: trimmed, a point as separator; empty reads as zero; none when it is no
    // number.
    static std::optional<Decimal> parseAmount(const QString& text);

    void addRow(const QString& account = {}, const QString& debit = {}, const QString& credit = {});
    void removeRow(int index);
    int rowCount() const { return int(_rows.size()); }
    // The entry as it would be saved.
    AccountMoveModel entry() const;

  private:
    struct Row {
        QWidget* widget;
        QLineEdit* account;
        QLineEdit* debit;
        QLineEdit* credit;
        QToolButton* remove;
        QLabel* error;
    };
    void recompute();
    void renumber();
    void save();
    void retranslate();

    AccountingProvider& _provider;
    AccountingRecordModel _account;
    std::optional<AccountMoveModel> _move;
    QLineEdit* _reference;
    QComboBox* _journal;
    QVBoxLayout* _rowsLayout;
    QList<Row> _rows;
    QLabel* _balance;
    QLabel* _error;
    QPushButton* _save;
    QPushButton* _cancel;
    QPushButton* _addLine;
    QList<QLabel*> _headers;
    QLabel* _title;
    bool _saving = false;
};

}  // namespace kordavel
