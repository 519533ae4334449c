/*
 * Paints a titled card with a line through a series of amounts, drawn directly with QPainter. The
 * constructor works out the vertical range and the tick step once, and the axis labels and the
 * line both use these stored values, so they share one scale. The chart_axes helpers choose the
 * ticks and the points that get a label. A language change resets the title and schedules a
 * repaint, which makes the month names again in the current language.
 */
#include "apps/core/dashboard/statistics_line_chart.h"

#include "apps/core/dashboard/dashboard_format.h"
#include "core/components/basics/plain_label.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kordavel {

namespace {

constexpr int kChartLeftBand = 44;
constexpr int kChartBottomBand = 22;
constexpr int kChartPadding = 20;
constexpr int kChartTitleGap = 16;

}  // namespace

StatisticsLineChart::StatisticsLineChart(QList<MonthlyAmountModel> series,
                                         std::optional<QString> titleKey, LabelWriter labelWriter,
                                         int width, int height, QWidget* parent)
    : QWidget(parent),
      _series(std::move(series)),
      _titleKey(std::move(titleKey)),
      _labelWriter(std::move(labelWriter)) {
    setObjectName(QStringLiteral("statistics_line_chart"));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumHeight(height);
    if (width > 0) setMinimumWidth(std::min(width, 320));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    QList<Decimal> amounts;
    for (const MonthlyAmountModel& point : _series) amounts.append(point.amount());
    _interval = chart_axes::interval(amounts);
    // Both bounds start at zero, so zero stays within the range: amounts of 50 and 80 give 0 to
    // 80, and amounts of -20 and -5 give -20 to 0.
    double lowest = 0, highest = 0;
    for (const Decimal& amount : amounts) {
        lowest = std::min(lowest, amount.toDouble());
        highest = std::max(highest, amount.toDouble());
    }
    // The bounds are equal only when the series is empty or holds nothing but zeros. Raising the
    // top by one interval keeps paintEvent from dividing by a zero span.
    if (highest <= lowest) highest = lowest + _interval;
    _lowest = lowest;
    _highest = highest;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kChartPadding, kChartPadding, kChartPadding, kChartPadding);
    _title = new PlainLabel(this);
    _title->setObjectName(QStringLiteral("chart_title"));
    AppFonts::apply(_title, 16, QFont::Bold);
    column->addWidget(_title);
    // The stretch holds the title at the top and leaves the space below it to paintEvent.
    column->addStretch(1);
    retranslate();
}

QString StatisticsLineChart::title() const {
    return _title->text();
}

void StatisticsLineChart::retranslate() {
    _title->setText(translate(_titleKey.value_or(QStringLiteral("dash.revenue_12m"))));
    update();
}

void StatisticsLineChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

QList<std::pair<int, QString>> StatisticsLineChart::bottomLabels() const {
    QList<std::pair<int, QString>> labels;
    const QLocale locale(Localization::instance().language());
    for (const int i : chart_axes::labelledIndices(int(_series.size()), bool(_labelWriter))) {
        const QDate date = _series.at(i).month();
        labels.append(
            {i, _labelWriter ? _labelWriter(date) : locale.toString(date, QStringLiteral("MMM"))});
    }
    return labels;
}

QStringList StatisticsLineChart::leftLabels() const {
    QStringList texts;
    // The fraction is cut toward zero, so a tick of 12.5 reads 12. paintEvent formats its ticks
    // the same way, and the two must stay alike.
    for (const double value : chart_axes::leftLabels(_lowest, _highest, _interval))
        texts.append(QString::number(qint64(std::trunc(value))));
    return texts;
}

void StatisticsLineChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the border's stroke inside the widget, where it is not clipped.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::surface());
    painter.drawRoundedRect(card, 12, 12);

    // The plot starts from the title's laid-out bottom edge, so a taller title pushes it down.
    const int top = _title->geometry().bottom() + kChartTitleGap;
    const QRectF area(kChartPadding, top, width() - 2 * kChartPadding,
                      height() - top - kChartPadding);
    QFont small = font();
    small.setPointSizeF(AppFonts::pointSize(10));
    painter.setFont(small);
    if (_series.isEmpty()) {
        painter.setPen(AppColors::textSecondary());
        painter.drawText(area, Qt::AlignCenter, translate(QStringLiteral("dash.no_data")));
        return;
    }
    const QRectF plot = area.adjusted(kChartLeftBand, 0, 0, -kChartBottomBand);
    const double span = _highest - _lowest;
    // Widget y grows downward, so values are measured up from the bottom: with a range of 0 to
    // 200, a value of 50 sits a quarter of the height above it.
    const auto yOf = [&](double v) { return plot.bottom() - (v - _lowest) / span * plot.height(); };
    const int count = int(_series.size());
    // Points are spread from edge to edge: of 12, index 0 is on the left edge and index 11 on the
    // right. A single point is centred, since count - 1 would be a zero divisor.
    const auto xOf = [&](int i) {
        return count == 1 ? plot.center().x() : plot.left() + plot.width() * i / (count - 1);
    };

    painter.setPen(QPen(AppColors::border(), 1));
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.setPen(AppColors::textSecondary());
    for (const double value : chart_axes::leftLabels(_lowest, _highest, _interval)) {
        const QRectF band(area.left(), yOf(value) - 8, kChartLeftBand - 4, 16);
        painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(qint64(std::trunc(value))));
    }
    for (const auto& [index, text] : bottomLabels()) {
        const QRectF band(xOf(index) - 30, plot.bottom() + 2, 60, kChartBottomBand - 2);
        painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop, text);
    }
    QPainterPath line;
    for (int i = 0; i < count; ++i) {
        const QPointF point(xOf(i), yOf(_series.at(i).amount().toDouble()));
        if (i == 0)
            line.moveTo(point);
        else
            line.lineTo(point);
    }
    painter.setPen(QPen(AppColors::chartLine(), 2.5));
    // The brush still holds the card's surface colour, and drawPath would fill the area under the
    // open line with it.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
}

}  // namespace kordavel
