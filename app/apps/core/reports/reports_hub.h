#pragma once

#include "core/components/responsive/device_size.h"
#include "core/components/routing/page_navigation.h"
#include "core/services/management/sales_report/sales_report.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QScrollArea;

namespace kordavel {

class CurrentCompanyHolder;
struct ScreenServices;

enum class ReportPeriod { thisMonth, lastMonth, thisYear };
QString reportPeriodKey(ReportPeriod period);
// The period's start (included) and end (excluded), local midnights.
std::pair<QDateTime, QDateTime> reportRange(ReportPeriod period, const QDateTime& now);

// One entry of the documents page.
struct PeriodicDocument {
    QString labelKey;
    QString hintKey;
    QString routeName;
    bool operator==(const PeriodicDocument& other) const = default;
};
// The periodic documents of a company (under IFU or not, with stock or not) that the allowed
// routes open, in their order.
QList<PeriodicDocument> periodicDocuments(bool underIfu, bool withStock,
                                          const std::function<bool(const QString&)>& allowed);

// The sales of one period: four figures, the curve and the top products. Only the last load
// started reaches the page.
class ReportsView : public QWidget {
    Q_OBJECT
  public:
    ReportsView(DeviceSize size, ScreenServices& services, QWidget* parent = nullptr);
    ReportPeriod period() const { return _period; }
    void choose(ReportPeriod period);
    const std::optional<SalesReport>& report() const { return _report; }
    int loadGeneration() const { return _generation; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void load();
    void rebuild();
    QString money(const Decimal& amount) const;

    DeviceSize _size;
    ScreenServices& _services;
    ReportPeriod _period = ReportPeriod::thisMonth;
    std::optional<SalesReport> _report;
    int _generation = 0;
    int _builtWidth = -1;
    QScrollArea* _scroll;
};

class ReportsPage : public QWidget {
    Q_OBJECT
  public:
    ReportsPage(ScreenServices& services, QWidget* parent = nullptr);
};

// The periodic documents that fit the regime, the profile and the permissions.
class DocumentsView : public QWidget {
    Q_OBJECT
  public:
    DocumentsView(DeviceSize size, ScreenServices& services, PageNavigation navigation,
                  CurrentCompanyHolder& company, QWidget* parent = nullptr);
    QList<PeriodicDocument> entries() const;

  private:
    void rebuild();
    DeviceSize _size;
    ScreenServices& _services;
    PageNavigation _navigation;
    CurrentCompanyHolder& _company;
    QScrollArea* _scroll;
};

class DocumentsPage : public QWidget {
    Q_OBJECT
  public:
    DocumentsPage(ScreenServices& services, PageNavigation navigation,
                  CurrentCompanyHolder& company, QWidget* parent = nullptr);
};

}  // namespace kordavel
