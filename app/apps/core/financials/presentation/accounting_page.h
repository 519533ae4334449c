#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/business/account_move_model.h"
#include "core/services/bus_service/bus_service.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class AccountingProvider;
class MoveListModel;
class MoveListView;
class ReportSlot;
struct ScreenServices;

// One account of the tree: its row (the expand button, the number and label, bold when it is the
// selected account) and, once unfolded, its children, each expandable in turn. The expanded flag
// is the node's own; the children come from the holder's cache.
class AccountNode : public QWidget {
    Q_OBJECT
  public:
    AccountNode(AccountingProvider& provider, AccountingRecordModel account,
                QWidget* parent = nullptr);
    const AccountingRecordModel& account() const { return _account; }
    bool expanded() const { return _expanded; }
    void toggle();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    // The number and label cut with an ellipsis to the width the row leaves them.
    void elide();

    AccountingProvider& _provider;
    AccountingRecordModel _account;
    bool _expanded = false;
    bool _childrenShown = false;
    QToolButton* _chevron;
    QLabel* _text;
    QWidget* _row;
    QWidget* _children;
    QVBoxLayout* _childColumn;
};

// The card of the chart: its title and the root accounts (a progress indicator while they load).
class AccountChart : public QWidget {
    Q_OBJECT
  public:
    AccountChart(AccountingProvider& provider, QWidget* parent = nullptr);

  private:
    void render();

    AccountingProvider& _provider;
    ReportSlot* _body;
    const void* _roots = nullptr;
};

// The ledger of the selected account: its entries with all their lines, and the actions that
// post, edit and delete entries for a member holding `manage_accounting`.
class LedgerPanel : public QWidget {
    Q_OBJECT
  public:
    LedgerPanel(AccountingProvider& provider, ScreenServices& services,
                AccountingRecordModel account, QWidget* parent = nullptr);
    MoveListModel* model() const { return _model; }
    MoveListView* list() const { return _list; }

  private:
    void render();
    void openEntry(std::optional<AccountMoveModel> move);
    void confirmDelete(int row);

    AccountingProvider& _provider;
    ScreenServices& _services;
    AccountingRecordModel _account;
    MoveListModel* _model;
    MoveListView* _list;
    ReportSlot* _body;
    QPushButton* _newEntry;
};

// One layout of the accounting page.
class AccountingLayout : public QWidget {
    Q_OBJECT
  public:
    AccountingLayout(AccountingProvider& provider, ScreenServices& services, DeviceSize size,
                     QWidget* parent = nullptr);

  private:
    void render();

    AccountingProvider& _provider;
    ScreenServices& _services;
    DeviceSize _size;
    QWidget* _chart = nullptr;
    ReportSlot* _side;
    QPushButton* _back = nullptr;
    std::optional<QString> _shown;
    bool _allowed = false;
    BusSubscription _permissions;
};

// The routed page "accounting": the chart and the ledger in three layouts (the desktop one at
// least 900 wide).
QWidget* accountingPage(AccountingProvider& provider, ScreenServices& services);

}  // namespace kordavel
