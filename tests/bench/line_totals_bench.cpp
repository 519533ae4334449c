// Totals of a 10,000-line document with two fixed-rate taxes, the line values read from text and
// the line totals written to text and read back, as the editor and the tables do.
#include "core/models/business/line_totals.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace {

using kordavel::Decimal;

// A tax given as a percentage: 19 means 19 %, and apply() on 100.25 gives 19.0475, rounded to
// 19.05. fixedRate() hands out the rate in that same unit.
class FixedRate : public kordavel::BusinessTax {
  public:
    explicit FixedRate(Decimal rate) : _rate(std::move(rate)) {}
    Decimal apply(const Decimal& amount) const override {
        return (amount * _rate).divide(Decimal(100), 10).round(2);
    }
    std::optional<Decimal> fixedRate() const override { return _rate; }

  private:
    Decimal _rate;
};

struct LineText {
    QString quantity;
    QString unitPrice;
    QString discount;
};

QList<LineText> document(int lines) {
    QList<LineText> rows;
    rows.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        rows.append({QString::number(1 + i % 17) + QStringLiteral(".") + QString::number(i % 1000),
                     QString::number(10 + i % 4999) + QStringLiteral(".") + QString::number(i % 97),
                     QString::number(i % 4 == 0 ? 12.5 : 0)});
    }
    return rows;
}

void BM_DocumentTotals(benchmark::State& state) {
    // Rows and taxes are made before the timed loop, which leaves parsing, computing and writing
    // text as the measured work.
    const QList<LineText> rows = document(static_cast<int>(state.range(0)));
    const QList<kordavel::TaxModel> taxes{
        kordavel::TaxModel({.id = 1, .tax = std::make_shared<FixedRate>(Decimal(19))}),
        kordavel::TaxModel({.id = 2, .tax = std::make_shared<FixedRate>(Decimal(2))})};
    for (auto _ : state) {
        Decimal net;
        Decimal tax;
        Decimal total;
        for (const LineText& row : rows) {
            const auto totals = kordavel::LineTotals::compute(Decimal::parse(row.quantity),
                                                              Decimal::parse(row.unitPrice),
                                                              Decimal::parse(row.discount), taxes);
            // Stored as text and read back.
            net += Decimal::parse(totals.totalHT().toString());
            tax += Decimal::parse(totals.totalTax().toString());
            total += Decimal::parse(totals.totalAmount().toString());
        }
        QString text = total.toString();
        // Without these calls the compiler could drop sums that nothing else reads, and part of
        // the work with them.
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(net);
        benchmark::DoNotOptimize(tax);
    }
    // Counts lines, not documents, so the reported rate is in lines per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DocumentTotals)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
