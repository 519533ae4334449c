#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/cash/cash_actor.h"
#include "core/services/management/cash/cash_report_service.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;

namespace kordavel {

struct ScreenServices;
template <typename T>
class LiveData;

// What the dashboard loads: the dashboard and every cash user by uuid.
struct CashDashboardData {
    CashDashboard dashboard{};
    QHash<QString, CashUser> users{};
};

// The cash system now, read only: four figures, the alerts, a tile per register, the latest
// hand-overs, the unresolved gaps and the latest operations; it follows every write.
class CashDashboardView : public QWidget {
    Q_OBJECT
  public:
    CashDashboardView(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);
    ~CashDashboardView() override;
    LiveData<CashDashboardData>* live() const { return _live; }

  signals:
    // A loaded dashboard was drawn.
    void drawn();

  private:
    struct Page;
    QWidget* build(const CashDashboardData& data);
    void makePage(DeviceSize size, const QString& language);
    void fill(const CashDashboardData& data);

    ScreenServices& _services;
    CashActor _actor;
    LiveData<CashDashboardData>* _live;
    // The page drawn last, filled again in place by the next load.
    std::unique_ptr<Page> _page;
};

// The three lower cards: hand-overs above gaps on the left and operations on the right when the
// width is 900 or more, else one column in that order.
class CashDashboardLists : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTwoColumns = 900;
    CashDashboardLists(QWidget* transfers, QWidget* gaps, QWidget* movements,
                       QWidget* parent = nullptr);
    bool twoColumns() const { return _two; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void arrange(bool two);
    QWidget* _cards[3];
    QGridLayout* _grid;
    bool _two = false;
    bool _arranged = false;
};

// The page of "/financials/cash_dashboard" under the gate: the phone, tablet or desktop page by
// the window's width, each the view in a DeviceSizeScope of its size.
class CashDashboardPage : public QWidget {
    Q_OBJECT
  public:
    CashDashboardPage(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);
};

}  // namespace kordavel
