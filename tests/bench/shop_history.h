#pragma once

#include <QDateTime>
#include <QString>

// A shop's file grown to a given number of invoices, for the benchmarks that read a history: one
// company made through the program's own services (its catalogue, a customer, one sale to the
// customer and one anonymous till sale), then every further sale written by SQL as copies of
// the rows those two sales left (orders and their lines, the invoice and its lines, the
// payment, the till ticket, the journal entries and their lines, the stock moves), each copy with
// its own ids and its own instant: the sale to the customer once an invoice, the till sale once
// in four invoices, so that the journal holds 7.5 lines an invoice as a shop's does. The history
// spans the sixty months before `currentMonth()` and this month, the same number of sales in each,
// never synchronised. A file is made once per size and kept under the cache folder
// (KORDAVEL_BENCH_CACHE, else /tmp/kordavel-shop-history); `shopHistoryCopy` gives a private copy
// to work on.
namespace kordavel::bench {

struct ShopHistory {
    QString path;  // the cached file (never written by a benchmark)
    qint64 invoices = 0;
    qint64 journalLines = 0;
    double seconds = 0;  // what making it took (0: taken from the cache)
};

// The local midnight of the first day of the history's last month.
QDateTime currentMonth();
// A moment of the history's last month, after every one of its sales: the benchmarks' "now".
QDateTime historyNow();

// Made on the first call for a size, then read from the cache.
ShopHistory shopHistory(qint64 invoices);
// A copy of the cached file at `path` (with the application folder layout the program expects
// when `path` is a folder's database path).
void copyShopHistory(const ShopHistory& history, const QString& path);

}  // namespace kordavel::bench
