#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_transfers.g.h"
#include "core/services/database/queries/table_watch.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace kordavel {

class RouterLocation;
class CashAppState;
class TillSaleHolder;
struct ScreenServices;

// The till's sections, in the side menu's order.
enum class TillSection { home, sales, report, handover, settings };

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
    QDateTime clockValue() const { return _clock; }
    bool menuInDrawer() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void tick();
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
    QLabel* _company;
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
    QLabel* _statusCompany;
};

// The till's root page: follows the station, its register and that register's active session,
// and shows the register's state in the frame.
class TillPage : public QWidget {
    Q_OBJECT
  public:
    TillPage(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);
    ~TillPage() override;

    TillFrame* frame() const { return _frame; }
    TillSection section() const { return _section; }
    // The name of the state shown: "no_register", "loading", "other_device", "closed",
    // "locked", "operating", "pending", "anomaly".
    QString stateName() const { return _state; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void stationChanged();
    void redraw();
    QString bodyKey() const;
    QWidget* bodyFor(const CashRegister& cashRegister);
    QWidget* closedView(const CashRegister& cashRegister);
    QWidget* lockedView(const CashSession& session);
    QWidget* pendingView(const CashRegister& cashRegister);
    QWidget* operateView(const CashRegister& cashRegister, const CashSession& session);
    QWidget* salesView(const CashSession& session);
    // The sale view over the sale of this session's cashier, kept while the till is locked.
    QWidget* saleView(const CashRegister& cashRegister, const CashSession& session,
                      const CashActor& actor);

    ScreenServices& _services;
    RouterLocation& _router;
    TillFrame* _frame;
    int _listener = -1;
    TillSection _section = TillSection::home;
    std::optional<QString> _watched;
    bool _registerArrived = false;
    std::optional<CashRegister> _register;
    std::optional<CashSession> _session;
    TableSubscription _registerWatch;
    TableSubscription _sessionWatch;
    QString _state;
    QString _bodyKey;
    QPointer<TillSaleHolder> _sale;
};

// Leaves till mode with an administrator's PIN.
QWidget* backToAdminPage(ScreenServices& services, RouterLocation& router);

// The message view of the till's simple states.
QWidget* tillMessage(const QString& objectName, const QString& text, QColor colour = {},
                     QWidget* action = nullptr);

// "cash.anomaly.<reason>" when it has a text, else the reason itself; "-" for none.
QString anomalyReasonText(const std::optional<QString>& reason);

}  // namespace kordavel
