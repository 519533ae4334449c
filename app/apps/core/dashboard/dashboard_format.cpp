/*
 * Turns the dashboard's amounts, changes, dates and activity statuses into what its widgets show,
 * and works out the values on the line chart's axes. The functions keep no state of their own:
 * amounts and dates go through the shared display forms, and the trend sentences through the
 * translations. A status yields a translation key, not a text, so its caller has to translate it.
 * On the left axis, leftLabels takes a step such as the one interval computes.
 */
#include "apps/core/dashboard/dashboard_format.h"

#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kordavel {

QString dashboardMoney(const Decimal& amount, const std::optional<QString>& symbol) {
    // An empty symbol counts as none, so the context's currency replaces it too.
    return display::money(amount, symbol && !symbol->isEmpty() ? *symbol : display::currency());
}

QString phoneMoney(const Decimal& amount, const std::optional<QString>& symbol,
                   const QString& language) {
    return display::money(amount, symbol && !symbol->isEmpty() ? *symbol : display::currency(),
                          display::Sign::plain, language);
}

QString trendText(const TrendModel& trend) {
    if (!trend.changePct()) return translate(QStringLiteral("dash.na"));
    // The sentence chosen below tells the direction, so the sign is dropped: a change of -12 reads
    // as 12 down.
    const QString pct = trend.changePct()->abs().toString();
    return translate(
        trend.isUp() ? QStringLiteral("dash.trend_up") : QStringLiteral("dash.trend_down"),
        {{QStringLiteral("pct"), pct}});
}

QString dashboardDate(const QDateTime& date) {
    return display::date(date);
}

QString activityStatusText(ActivityStatus status) {
    switch (status) {
        case ActivityStatus::paid:
            return QStringLiteral("dash.status.paid");
        case ActivityStatus::pending:
            return QStringLiteral("dash.status.pending");
        case ActivityStatus::cancelled:
            return QStringLiteral("dash.status.cancelled");
        case ActivityStatus::draft:
            return QStringLiteral("dash.status.draft");
        case ActivityStatus::purchase:
            return QStringLiteral("dash.status.purchase");
        case ActivityStatus::creditNote:
            return QStringLiteral("dash.status.credit_note");
        case ActivityStatus::injection:
            return QStringLiteral("enum.capital_movement.injection");
        case ActivityStatus::withdrawal:
            return QStringLiteral("enum.capital_movement.withdrawal");
    }
    return {};
}

StatusTone activityTone(ActivityStatus status) {
    switch (status) {
        case ActivityStatus::paid:
        case ActivityStatus::injection:
            return StatusTone::success;
        case ActivityStatus::pending:
        case ActivityStatus::withdrawal:
            return StatusTone::warning;
        case ActivityStatus::cancelled:
        case ActivityStatus::creditNote:
            return StatusTone::danger;
        case ActivityStatus::draft:
            return StatusTone::neutral;
        case ActivityStatus::purchase:
            return StatusTone::info;
    }
    return StatusTone::neutral;
}

namespace chart_axes {

double interval(const QList<Decimal>& amounts) {
    double largest = 0;
    for (const Decimal& amount : amounts) largest = std::max(largest, amount.toDouble());
    return largest > 0 ? std::ceil(largest / 5) : 1;
}

QList<int> labelledIndices(int length, bool daily) {
    QList<int> indices;
    // Adding 7 before dividing rounds up: 30 days give 37 / 8 = 4, so the labels fall on 0, 4, 8
    // and so on up to 28.
    const int step = daily ? std::clamp((length + 7) / 8, 1, 31) : 1;
    for (int i = 0; i < length; i += step) indices.append(i);
    return indices;
}

QList<double> leftLabels(double lowest, double highest, double interval) {
    QList<double> labels{lowest};
    // A step of 0 would never advance, hence the test. From -3 to 12 by 5 the first multiple is 0
    // and the labels are -3, 0, 5, 10, 12; the strict comparisons keep an end from appearing
    // twice.
    if (interval > 0)
        for (double v = std::ceil(lowest / interval) * interval; v < highest; v += interval)
            if (v > lowest) labels.append(v);
    if (highest > lowest) labels.append(highest);
    return labels;
}

}  // namespace chart_axes

}  // namespace kordavel
