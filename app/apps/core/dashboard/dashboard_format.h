#pragma once

#include "core/components/design_system/design_system.h"
#include "core/models/accounting/dashboard_models.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// An amount on the desktop and tablet dashboards: the language's money form with the company's
// currency symbol (the context's without one).
QString dashboardMoney(const Decimal& amount, const std::optional<QString>& symbol);
// An amount on the phone dashboard: the same form in the given language (the interface's when
// empty).
QString phoneMoney(const Decimal& amount, const std::optional<QString>& symbol,
                   const QString& language);
// The change under the turnover and treasury cards: "n/a", or the absolute change up or down.
QString trendText(const TrendModel& trend);
// The language's date form.
QString dashboardDate(const QDateTime& date);

// The label key and the tone of a recent-activity status.
QString activityStatusText(ActivityStatus status);
StatusTone activityTone(ActivityStatus status);

// The line chart's axes.
namespace chart_axes {
// The left axis's step: the largest amount divided by 5, rounded up; 1 when it is not above 0.
double interval(const QList<Decimal>& amounts);
// The indices of the bottom axis that carry a label: every one for months; for days, the
// multiples of the length divided by 8 rounded up, kept within 1 to 31.
QList<int> labelledIndices(int length, bool daily);
// The values of the left axis's labels between its lowest and highest value: its ends and every
// multiple of the interval between them.
QList<double> leftLabels(double lowest, double highest, double interval);
}  // namespace chart_axes

}  // namespace kordavel
