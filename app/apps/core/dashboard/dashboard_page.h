#pragma once

#include "core/components/routing/quick_action_catalog.h"

#include <functional>

#include "apps/core/dashboard/accounting_reports_provider.h"
#include "core/components/responsive/device_size.h"
#include "core/components/routing/page_navigation.h"
#include "core/models/company/company_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace kordavel {

class StatCard;
struct ScreenServices;

// The five stat cards, the breakdown and the recent activity of a summary, as the desktop and
// tablet dashboards show them.
namespace dashboard_cards {
QList<StatCard*> statCards(const DashboardSummaryModel& summary,
                           const std::optional<QString>& symbol);
QWidget* repartitionCard(const InvoiceRepartitionModel& repartition);
QWidget* recentActivityCard(const QList<RecentActivityItemModel>& items, bool asTable,
                            const std::optional<QString>& symbol);
}  // namespace dashboard_cards

// The charts of the desktop dashboard: at 1200 logical pixels of width or more the chart and
// the breakdown side by side, below that the chart above the breakdown.
class DashboardCharts : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSideBySide = 1200;
    DashboardCharts(const DashboardSummaryModel& summary, bool adaptive, QWidget* parent = nullptr);
    bool sideBySide() const { return _sideBySide; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void arrange(bool sideBySide);
    QBoxLayout* _layout;
    QWidget* _chartHost;
    QWidget* _breakdown;
    QList<MonthlyAmountModel> _series;
    bool _adaptive;
    bool _sideBySide = false;
    bool _arranged = false;
};

// The allowed quick actions for a goods flag.
using DashboardQuickActions = std::function<QList<QuickTile>(bool goods)>;

// One layout of the dashboard over the accounting reports' state: the failure, a progress
// indicator, or the figures.
class DashboardView : public QWidget {
    Q_OBJECT
  public:
    // The banner shown first under the title (the IFU threshold's), built anew with the content.
    using Banner = std::function<QWidget*()>;

    DashboardView(DeviceSize size, AccountingReportsProvider& reports, ScreenServices& services,
                  PageNavigation navigation, const std::optional<CompanyModel>* company,
                  DashboardQuickActions quick = {}, QWidget* parent = nullptr, Banner banner = {});
    void rebuild();
    DeviceSize size() const { return _size; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildDesktopOrTablet(const DashboardSummaryModel& summary);
    QWidget* buildPhone(const DashboardSummaryModel& summary);
    std::optional<QString> symbol() const;

    DeviceSize _size;
    AccountingReportsProvider& _reports;
    ScreenServices& _services;
    PageNavigation _navigation;
    const std::optional<CompanyModel>* _company;
    DashboardQuickActions _quick;
    Banner _banner;
    QScrollArea* _scroll;
    QPointer<QWidget> _content;
    QPointer<QWidget> _pullIndicator;
    int _pullStart = -1;
    bool _pulling = false;
};

// The page of the route "dashboard": loads the summary each time it is shown, reads the
// company for its currency symbol and picks the layout by the window's width.
class DashboardPage : public QWidget {
    Q_OBJECT
  public:
    DashboardPage(AccountingReportsProvider& reports, ScreenServices& services,
                  PageNavigation navigation, DashboardQuickActions quick = {},
                  QWidget* parent = nullptr, DashboardView::Banner banner = {});
    const std::optional<CompanyModel>& company() const { return _company; }

  private:
    void rebuildViews();
    AccountingReportsProvider& _reports;
    std::optional<CompanyModel> _company;
};

}  // namespace kordavel
