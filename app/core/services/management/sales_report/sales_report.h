#pragma once

#include "core/models/decimal/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AppDatabase;

// The sales of one calendar day (local time).
struct DailySales {
    QDateTime date;  // local midnight of the day
    Decimal total;
};

struct RankedItem {
    QString label;
    Decimal amount;
};

// The figures of the reports page over the sales journal of a period [from, to). Credit notes
// are deducted from the totals; the product ranking counts the lines as sold.
class SalesReport {
  public:
    QDateTime from;
    QDateTime to;
    Decimal total;
    int count = 0;
    QList<DailySales> daily;
    QList<RankedItem> topProducts;
    std::optional<RankedItem> bestCustomer;
    // When the report was computed: the days after it are not part of it yet.
    QDateTime computedAt;

    std::optional<RankedItem> bestProduct() const;
    Decimal averageBasket() const;
    // Whole days from `from` to `to`, or to the end of today when `to` is later; at least 1.
    int days() const;
    Decimal perDay() const;

    // `now` is the current time unless given.
    static QCoro::Task<SalesReport> load(AppDatabase& db, QDateTime from, QDateTime to,
                                         std::optional<QDateTime> now = std::nullopt);

    // The exact quotient, cut after 6 decimals when it does not terminate, rounded to 2.
    static Decimal share(const Decimal& amount, qint64 parts);
    // The ranking's statement: its two arguments are JSON lists of order and ticket ids.
    static QString soldLinesStatement();
    // How many catalogues the ranking keeps.
    static constexpr int kTopProducts = 5;
};

}  // namespace kordavel
