#pragma once

#include "core/services/database/db_definition/tables/cash_users.g.h"

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;

namespace kordavel {

class CashAuthService;

// The on-screen PIN pad: 0 to 8 digits shown as dots, erase and confirm keys, and the keyboard
// (digits, Backspace, Enter; held keys do not repeat). Confirm runs the submit operation with 4
// to 8 digits, once at a time; when it ends the digits are cleared and its error text, if any,
// is shown. The pad never decides whether a PIN is right.
class PinPad : public QWidget {
    Q_OBJECT
  public:
    using Submit = std::function<QCoro::Task<std::optional<QString>>(QString pin)>;

    static constexpr int kMinDigits = 4;
    static constexpr int kMaxDigits = 8;

    PinPad(QString title, QString subtitle, Submit submit, QWidget* parent = nullptr);

    int digitCount() const { return static_cast<int>(_digits.size()); }
    bool busy() const { return _busy; }
    QString errorText() const { return _error; }
    QString dotsLabel() const;

    void typeDigit(QChar digit);
    void erase();
    void submit();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void redraw();

    Submit _submit;
    QString _digits;
    QString _error;
    bool _busy = false;
    bool _focused = false;
    QLabel* _dots;
    QLabel* _status;
    QProgressBar* _spinner;
    QPushButton* _confirm;
};

// A cash user's full name and initials.
QString fullNameOf(const CashUser& user);
QString initialsOf(const CashUser& user);

// The profiles to pick from, as cards that wrap in centred rows; an empty list says
// "cash.profiles.none".
class ProfileGrid : public QWidget {
    Q_OBJECT
  public:
    ProfileGrid(QList<CashUser> users, std::function<void(const CashUser&)> pick,
                QWidget* parent = nullptr);
};

// Asks one cash user's PIN in a modal dialog that only its Cancel button closes, running
// `check` with the typed PIN: its value closes the dialog; its failure stays in the pad as the
// cash error text, digits cleared. None when cancelled.
template <typename T>
QCoro::Task<std::optional<T>> askPin(QWidget* context, CashUser user,
                                     std::function<QCoro::Task<T>(QString pin)> check,
                                     std::optional<QString> title = {},
                                     std::optional<QString> subtitle = {});

// Lets the person pick one of the users (none picked: none), then asks that user's PIN.
// With exactly one user the picker is skipped.
template <typename T>
QCoro::Task<std::optional<T>> pickAndAuthenticate(
    QWidget* context, QString title, QList<CashUser> users,
    std::function<QCoro::Task<T>(CashUser user, QString pin)> check);

// The choice of one profile in a dialog; none when closed.
QCoro::Task<std::optional<CashUser>> pickProfile(QWidget* context, QString title,
                                                 QList<CashUser> users);

namespace detail {
// The dialog of askPin: `run` runs the check and keeps its value; an error text stays in the pad.
QCoro::Task<bool> pinDialog(QWidget* context, QString title, QString subtitle,
                            std::function<QCoro::Task<void>(QString pin)> run);
}  // namespace detail

template <typename T>
QCoro::Task<std::optional<T>> askPin(QWidget* context, CashUser user,
                                     std::function<QCoro::Task<T>(QString pin)> check,
                                     std::optional<QString> title,
                                     std::optional<QString> subtitle) {
    auto value = std::make_shared<std::optional<T>>();
    std::function<QCoro::Task<void>(QString)> run = [check,
                                                     value](QString pin) -> QCoro::Task<void> {
        *value = co_await check(std::move(pin));
    };
    const QString shownTitle = title.value_or(fullNameOf(user));
    const QString shownSubtitle = subtitle.value_or(QString());
    const bool done = co_await detail::pinDialog(context, shownTitle, shownSubtitle, run);
    if (!done) co_return std::nullopt;
    co_return *value;
}

template <typename T>
QCoro::Task<std::optional<T>> pickAndAuthenticate(
    QWidget* context, QString title, QList<CashUser> users,
    std::function<QCoro::Task<T>(CashUser user, QString pin)> check) {
    QPointer<QWidget> guard = context;
    const std::optional<CashUser> picked = co_await pickProfile(context, title, users);
    if (!picked || !guard) co_return std::nullopt;
    const CashUser user = *picked;
    std::function<QCoro::Task<T>(QString)> withUser = [check, user](QString pin) {
        return check(user, std::move(pin));
    };
    co_return co_await askPin<T>(context, user, withUser);
}

// Two masked fields for a new PIN and its confirmation, checked by the PIN rule and equality.
class PinFields : public QWidget {
    Q_OBJECT
  public:
    explicit PinFields(QWidget* parent = nullptr);
    QLineEdit* pin() const { return _pin; }
    QLineEdit* confirmation() const { return _confirm; }
    // Shows the messages under the fields; true when both are valid.
    bool validate();

  private:
    QLineEdit* _pin;
    QLineEdit* _confirm;
    QLabel* _pinError;
    QLabel* _confirmError;
};

// A page on which an administrator is picked and signs in with the PIN: `check` with the chosen
// administrator and the PIN, then `success` with its value; a failure of either stays in the pad.
// The title and message are translation keys, shown again in each new language.
class AdminPinScreen : public QWidget {
    Q_OBJECT
  public:
    using Check = std::function<QCoro::Task<void>(CashUser admin, QString pin)>;
    using Success = std::function<void()>;

    AdminPinScreen(CashAuthService& auth, QString companyName, QString titleKey, QString messageKey,
                   Check check, Success success, QWidget* footer, QWidget* parent = nullptr);

    std::optional<CashUser> chosen() const { return _chosen; }

  private:
    void redraw();

    Check _check;
    Success _success;
    std::optional<QList<CashUser>> _admins;
    std::optional<CashUser> _chosen;
    QVBoxLayout* _slot;
    QWidget* _content = nullptr;
};

}  // namespace kordavel
