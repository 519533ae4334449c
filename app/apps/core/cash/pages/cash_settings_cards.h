#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/cash/cash_settings_data.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace kordavel {

class CashRegister;
class CashTextField;
class PinFields;
class RouterLocation;
class SectionCard;
struct ScreenServices;

// The cash rules: PIN attempts, lock-out, overdue hand-over alert, the gap comment, the stamp
// duty of cash sales and deliveries from the till. Read once; the service checks the limits.
class CashRulesCard : public QWidget {
    Q_OBJECT
  public:
    CashRulesCard(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);
    bool loaded() const { return _loaded.has_value(); }
    // The settings the fields and switches make now (a field that is no number counts as 0; a
    // hidden stamp-duty switch keeps the value read).
    CashSettingsData typed() const;

  private:
    void fill(const CashSettingsData& settings);
    void save();

    ScreenServices& _services;
    CashActor _actor;
    std::optional<CashSettingsData> _loaded;
    SectionCard* _card;
    QProgressBar* _progress;
    CashTextField* _attempts = nullptr;
    CashTextField* _lock = nullptr;
    CashTextField* _overdue = nullptr;
    QCheckBox* _gapComment = nullptr;
    QCheckBox* _stampDuty = nullptr;
    QCheckBox* _delivery = nullptr;
};

// The administrator's own PIN: the current one, then the new one twice.
class CashOwnPinCard : public QWidget {
    Q_OBJECT
  public:
    CashOwnPinCard(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);

  private:
    void save();

    ScreenServices& _services;
    CashActor _actor;
    QLineEdit* _current;
    QLabel* _currentError;
    PinFields* _pins;
};

// Puts this device's station in till mode on one register that is free for it (bound to no
// device or to this one), after a confirmation; then nobody stays signed in and the till opens.
class CashTillModeCard : public QWidget {
    Q_OBJECT
  public:
    CashTillModeCard(ScreenServices& services, RouterLocation& router, CashActor actor,
                     QWidget* parent = nullptr);
    std::optional<QString> chosen() const { return _chosen; }

  private:
    QWidget* build(const QList<CashRegister>& registers);
    void switchTo(const CashRegister& chosen);

    ScreenServices& _services;
    RouterLocation& _router;
    CashActor _actor;
    std::optional<QString> _chosen;
};

}  // namespace kordavel
