#pragma once

#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/errors/error_text.h"
#include "core/components/screen/confirmation.h"
#include "core/components/theme/tone.h"
#include "core/models/enums/cash_enums.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace kordavel {

// The cash area's text for a failure that carries no key of its own (errorText's fallback):
// "cash.err.unexpected" with the failure's message.
inline const QString kCashFailureKey = QStringLiteral("cash.err.unexpected");

// Runs a cash operation that changes data: true when it completed; a failure is shown in the
// error snack bar (its cash text) and gives false. Nothing is rethrown.
QCoro::Task<bool> runCash(std::function<QCoro::Task<void>()> action);

struct ConfirmOptions {
    std::optional<QString> confirm{};  // the confirm button's label; "cash.common.confirm"
    bool danger = false;
};
// The cash area's question for `confirm` (core/components/screen): its title and message, the
// cash labels ("cash.common.confirm" unless given, "cash.common.cancel") and the names
// "cashConfirmDialog", "cashConfirmOk", "cashConfirmCancel".
Confirmation cashConfirmation(QString title, QString message, ConfirmOptions options = {});

struct AskTextOptions {
    std::optional<QString> message{};
    std::optional<QString> confirm{};
    bool required = true;
};
// A short text (a reason): the trimmed text, or none when cancelled. A required text that is
// blank keeps the dialog open with "cash.err.reason_required".
QCoro::Task<std::optional<QString>> askText(QWidget* context, QString label, QString title,
                                            AskTextOptions options = {});

// "dd/MM/yyyy HH:mm" in local time, "-" for none.
QString cashDateOf(const std::optional<QDateTime>& when);

AppIcon registerIcon(RegisterStatus status);
QColor registerColor(RegisterStatus status);

// An amount in minor units as Money::format writes it, with tabular digits; signed amounts
// other than 0 in the danger (below 0) or success colour.
class MoneyText : public PlainLabel {
    Q_OBJECT
  public:
    struct Look {
        double size = 14;
        bool signedAmount = false;
        QFont::Weight weight = QFont::Normal;
    };
    MoneyText(qint64 amount, QString currency, Look look, QWidget* parent = nullptr);
    MoneyText(qint64 amount, QString currency, QWidget* parent = nullptr)
        : MoneyText(amount, std::move(currency), Look{}, parent) {}
    void setAmount(qint64 amount);
    qint64 amount() const { return _amount; }
    QColor colour() const;

  private:
    void restyle();
    qint64 _amount;
    QString _currency;
    Look _look;
};

// An outlined field for an amount: only digits, blanks, "," and "." can be typed; `amount()` is
// Money::parse of the text; `changed` gives it (or none) at every change.
class AmountField : public QWidget {
    Q_OBJECT
  public:
    AmountField(QString label, QString suffix, bool large = false, QWidget* parent = nullptr);
    // The caption above the field, also its accessible name.
    void setLabel(const QString& label);
    QLineEdit* edit() const { return _edit; }
    std::optional<qint64> amount() const;
    // Shows "cash.err.amount_invalid" under the field when there is no amount.
    bool validate();
    QString errorText() const;
    void setText(const QString& text);

  signals:
    void changed(std::optional<qint64> amount);

  private:
    QLabel* _caption;
    QLineEdit* _edit;
    QLabel* _error;
};

// A rounded badge of a gap (counted minus expected): "No gap", "Shortage" or "Surplus" with the
// signed amount.
class GapBadge : public QWidget {
    Q_OBJECT
  public:
    GapBadge(qint64 gap, QString currency, double size = 13, QWidget* parent = nullptr);
    QString text() const;
    QColor tone() const;

  private:
    qint64 _gap;
    QString _currency;
    Pill* _pill;
};

// A rounded pill tinted with its colour.
Pill* statusChip(const QString& label, ColourRole colour, QWidget* parent = nullptr);
Pill* registerChip(RegisterStatus status, QWidget* parent = nullptr);

// A large touch button, at least 140 x 64, filled with its tone (accent, success, warning or
// danger) or outlined in it.
QPushButton* bigButton(const QString& objectName, const QString& label, Tone tone = Tone::accent,
                       bool outlined = false, QWidget* parent = nullptr);

// A flat card with a thin outline, an optional title row and its body.
class SectionCard : public QFrame {
    Q_OBJECT
  public:
    SectionCard(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return _body; }
    void addHeaderAction(QWidget* action);

  private:
    QHBoxLayout* _header;
    QVBoxLayout* _body;
};

// One row: the label taking the free width, the value at the end.
QWidget* infoLine(const QString& label, QWidget* value, QWidget* parent = nullptr);
// The same with a caption made by the caller, which re-sets its text.
QWidget* infoLine(QLabel* caption, QWidget* value, QWidget* parent = nullptr);
QWidget* infoLine(const QString& label, const QString& value, QWidget* parent = nullptr);

// One dense row of a movement: its tone and arrow, the kind with counterpart, mode and reversal,
// the date, references and reason, and the amount (signed but for the neutral kinds), followed
// by the row's action when it has one.
class MovementTile : public QWidget {
    Q_OBJECT
  public:
    // What a tile shows; equal looks draw equal tiles.
    struct Look {
        QString title;
        QString subtitle;
        QString amount;
        QColor tone;
        bool neutral = false;
        bool out = false;
        bool reversed = false;
        QString key() const;
    };
    static Look lookOf(const CashMovement& movement, const QString& currency,
                       const QString& extra = {});
    MovementTile(const CashMovement& movement, QString currency, QWidget* trailing = nullptr,
                 const QString& extra = {}, QWidget* parent = nullptr);
    explicit MovementTile(const Look& look, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    QString amountText() const { return _amount; }
    QColor tone() const { return _tone; }

  private:
    QString _title;
    QString _subtitle;
    QString _amount;
    QColor _tone;
};

}  // namespace kordavel
