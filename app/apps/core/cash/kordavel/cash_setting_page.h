#pragma once

#include "core/models/cash/cash_actor.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QTabWidget;

namespace kordavel {

class KordavelCashGate;
class RouterLocation;
class UrlTabController;
struct ScreenServices;

// The cash section of the settings: behind the gate for administrators only, five tabs (till
// mode, registers, cashiers, till products, rules) kept in the location's "tab" parameter.
class CashSettingPage : public QWidget {
    Q_OBJECT
  public:
    static const QStringList& tabKeys();

    CashSettingPage(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);
    KordavelCashGate* gate() const { return _gate; }

  private:
    KordavelCashGate* _gate;
};

// The tabs the gate opens for the administrator; a tab's view is made when first shown.
class CashSettingTabs : public QWidget {
    Q_OBJECT
  public:
    CashSettingTabs(ScreenServices& services, RouterLocation& router, CashActor actor,
                    QWidget* parent = nullptr);
    QTabWidget* tabs() const { return _tabs; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void ensureView(int index);
    void retranslate();

    ScreenServices& _services;
    RouterLocation& _router;
    CashActor _actor;
    QTabWidget* _tabs;
    QLabel* _intro;
};

// The page of the settings section "cash" ("/setting/cash"), for the settings screens to mount.
QWidget* cashSettingSection(ScreenServices& services, RouterLocation& router);

}  // namespace kordavel
