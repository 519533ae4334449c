#pragma once

#include "core/components/seams/date_picker.h"
#include "core/models/decimal/decimal.h"
#include "core/services/management/sales_journal/sales_journal.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kordavel {

class AppDatabase;
class Clock;
class OrderProgressService;

// The journal's period choices, in the order of their chips.
enum class SalesJournalPeriod { today, week, month, lastMonth, year, all, custom };

QList<SalesJournalPeriod> salesJournalPeriods();
QString salesJournalPeriodKey(SalesJournalPeriod period);

// A period's bounds; the end is exclusive and either bound may be absent.
struct SalesJournalRange {
    std::optional<QDateTime> start{};
    std::optional<QDateTime> end{};
    bool operator==(const SalesJournalRange&) const = default;
};

// The bounds of a period, "today" being the local date of `now` at midnight.
SalesJournalRange salesJournalRange(SalesJournalPeriod period, const QDateTime& now,
                                    const std::optional<DateRange>& custom);

// The four figures, over the entries that are not cancelled.
struct SalesJournalFigures {
    Decimal sales{};
    int salesCount = 0;
    Decimal tickets{};
    int ticketCount = 0;
    Decimal orders{};
    int orderCount = 0;
    // Exact when the quotient terminates, else cut after 2 decimals; 0 without sales.
    Decimal average{};
};
SalesJournalFigures salesJournalFigures(const QList<SaleEntry>& entries);

// "1234.50": rounded half away from zero, exactly 2 decimals, "." and no grouping.
QString salesJournalTwoDecimals(const Decimal& amount);
// "1234.50 DA": rounded half away from zero, 2 decimals, "." and no grouping.
QString salesJournalMoney(const Decimal& amount);
QString salesJournalPaymentLabel(const std::optional<PaymentMode>& mode);
QString salesJournalStatusLabel(const SaleEntry& entry);

inline constexpr int kSalesJournalPageSize = 50;

// What the journal shows; replaced whole at every change.
struct SalesJournalState {
    SalesJournalPeriod period = SalesJournalPeriod::month;
    std::optional<DateRange> customRange{};
    std::optional<SaleKind> kind{};
    bool includeCancelled = false;
    // The text last submitted (the field's own text lives in the field).
    QString search{};
    QList<SaleEntry> entries{};
    bool loading = true;
    // The failure of the last load, already in the user's language.
    QString error{};
    int page = 0;

    int pageCount() const;
    QList<SaleEntry> pageEntries() const;
};

// The sales journal's state holder: the filters, the loaded entries and the page on show. Loads
// the whole period through SalesJournal and pages it here; an answer overtaken by a newer load is
// dropped, and a failure ends the busy state with its text.
class SalesJournalHolder : public QObject {
    Q_OBJECT
  public:
    SalesJournalHolder(AppDatabase& db, OrderProgressService& progress, Clock& clock,
                       QObject* parent = nullptr);

    const SalesJournalState& state() const { return _state; }

    void load();
    void setPeriod(SalesJournalPeriod period);
    void setCustomRange(DateRange range);
    void setKind(std::optional<SaleKind> kind);
    void setIncludeCancelled(bool include);
    void submitSearch(const QString& text);
    // Redraws another page of what is loaded, without loading.
    void setPage(int page);

    // The range the current period asks for now.
    SalesJournalRange range() const;
    Clock& clock() const { return _clock; }
    AppDatabase& database() const { return _db; }

  signals:
    void changed();

  private:
    void replace(SalesJournalState state);

    AppDatabase& _db;
    OrderProgressService& _progress;
    Clock& _clock;
    SalesJournalState _state;
    quint64 _generation = 0;
};

}  // namespace kordavel
