#pragma once

#include "apps/core/cash/till/till_state.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class ElidedLabel;
class RouterLocation;
struct ScreenServices;

// The till's frame: a header with the company, the clock and who is at the till, the side menu
// of the sections (in a drawer below 1000 pixels of width) and the status bar around the body.
class TillFrame : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWideMenu = 1000;
    static constexpr int kWideHeader = 1100;
    static constexpr int kClockMs = 15000;

    TillFrame(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);

    void setBody(QWidget* body);
    QWidget* body() const { return _body; }
    void setRegister(std::optional<CashRegister> cashRegister, std::optional<CashSession> session);
    void setSection(TillSection section);
    // Without one, the section entries change nothing.
    void setSectionChange(std::function<void(TillSection)> change);
    // The cashier, session and register blocks and the Lock button follow the cash state.
    void refresh();
    // Every text of the frame read again in the language now in force.
    void retranslate();
    QDateTime clockValue() const { return _clock; }
    bool menuInDrawer() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void tick();
    void showClock();
    QLabel* keyed(QLabel* label, const char* key);
    void layoutForWidth();
    void pick(TillSection section);
    QWidget* buildMenu(bool drawer);

    ScreenServices& _services;
    RouterLocation& _router;
    std::optional<CashRegister> _register;
    std::optional<CashSession> _session;
    TillSection _section = TillSection::home;
    std::function<void(TillSection)> _change;
    QDateTime _clock;
    ElidedLabel* _company;
    QLabel* _date;
    QLabel* _time;
    QWidget* _blocks;
    QLabel* _cashier;
    QWidget* _sessionBlock;
    QLabel* _sessionValue;
    QWidget* _registerBlock;
    QLabel* _registerValue;
    QPushButton* _menuButton;
    QWidget* _menu;
    QWidget* _drawer = nullptr;
    QVBoxLayout* _bodySlot;
    QWidget* _body = nullptr;
    ElidedLabel* _statusCompany;
    // The labels whose text is a key's.
    QList<QPair<QPointer<QLabel>, QString>> _keyed;
};

}  // namespace kordavel
