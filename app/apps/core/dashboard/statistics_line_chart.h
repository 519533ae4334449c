#pragma once

#include "core/models/accounting/dashboard_models.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kordavel {

// The line chart of amounts over time, on a card: a title, then the line over its points with a
// left axis of whole amounts and a bottom axis of month names (or, with a label writer, of one
// point a day labelled by the writer).
class StatisticsLineChart : public QWidget {
    Q_OBJECT
  public:
    using LabelWriter = std::function<QString(const QDate& date)>;

    StatisticsLineChart(QList<MonthlyAmountModel> series, std::optional<QString> titleKey,
                        LabelWriter labelWriter, int width, int height, QWidget* parent = nullptr);

    double interval() const { return _interval; }
    // The bottom labels by index, and the left labels from the lowest up.
    QList<std::pair<int, QString>> bottomLabels() const;
    QStringList leftLabels() const;
    bool isEmpty() const { return _series.isEmpty(); }
    QString title() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();

    QList<MonthlyAmountModel> _series;
    std::optional<QString> _titleKey;
    LabelWriter _labelWriter;
    double _interval = 1;
    double _lowest = 0;
    double _highest = 1;
    QLabel* _title;
};

}  // namespace kordavel
