/*
 * Turns a chosen period into date bounds, loads the sales between them and prepares the figures,
 * labels and pages to show. The free functions and the state's paging methods compute from their
 * input alone, while the holder owns the current state and replaces it whole. A filter setter
 * stores its value and calls load, which announces the busy state, starts the query and announces
 * the result. Paging works on the entries already loaded. A generation number lets a late answer
 * be recognised and dropped.
 */
#include "apps/core/my_documents/application/sales_journal_state.h"

#include "core/components/errors/error_text.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/enum_labels.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

namespace kordavel {

// An enum cannot be walked, so the choices are spelled out. A new period has to be added here and
// in the switches of salesJournalPeriodKey and salesJournalRange.
QList<SalesJournalPeriod> salesJournalPeriods() {
    using P = SalesJournalPeriod;
    return {P::today, P::week, P::month, P::lastMonth, P::year, P::all, P::custom};
}

QString salesJournalPeriodKey(SalesJournalPeriod period) {
    switch (period) {
        case SalesJournalPeriod::today:
            return QStringLiteral("sj.today");
        case SalesJournalPeriod::week:
            return QStringLiteral("sj.week");
        case SalesJournalPeriod::month:
            return QStringLiteral("sj.month");
        case SalesJournalPeriod::lastMonth:
            return QStringLiteral("sj.last_month");
        case SalesJournalPeriod::year:
            return QStringLiteral("sj.year");
        case SalesJournalPeriod::all:
            return QStringLiteral("sj.all");
        case SalesJournalPeriod::custom:
            break;
    }
    return QStringLiteral("sj.custom");
}

namespace {

// Uses local time, the default of this constructor, to match the local date taken in
// salesJournalRange.
QDateTime sjMidnight(QDate day) {
    return QDateTime(day, QTime(0, 0));
}

}  // namespace

SalesJournalRange salesJournalRange(SalesJournalPeriod period, const QDateTime& now,
                                    const std::optional<DateRange>& custom) {
    // Converted before the date is taken, because the day can differ: 23:30 UTC is already the
    // next day at UTC+1.
    const QDate today = now.toLocalTime().date();
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (period) {
        case SalesJournalPeriod::today:
            return {sjMidnight(today), sjMidnight(today.addDays(1))};
        case SalesJournalPeriod::week:
            // From this week's Monday to the end of today.
            return {sjMidnight(today.addDays(1 - today.dayOfWeek())), sjMidnight(today.addDays(1))};
        case SalesJournalPeriod::month:
            return {sjMidnight(firstOfMonth), sjMidnight(firstOfMonth.addMonths(1))};
        case SalesJournalPeriod::lastMonth:
            // Counting from the first of the month avoids months of unequal length and crosses the
            // year by itself: from 1 January it gives 1 December.
            return {sjMidnight(firstOfMonth.addMonths(-1)), sjMidnight(firstOfMonth)};
        case SalesJournalPeriod::year:
            return {sjMidnight(QDate(today.year(), 1, 1)),
                    sjMidnight(QDate(today.year() + 1, 1, 1))};
        case SalesJournalPeriod::all:
            return {};
        case SalesJournalPeriod::custom:
            // Without a chosen range the custom period has no bounds, just like the whole history.
            if (!custom) return {};
            // The last chosen day is included by ending at the next midnight: the 3rd to the 5th
            // runs until the 6th at 0:00.
            return {sjMidnight(custom->start), sjMidnight(custom->end.addDays(1))};
    }
    return {};
}

// Each counted entry goes to tickets or, for any other kind, to orders, so the two parts add up to
// sales. Tickets of 100 and 50, an order of 30 and a cancelled 20 give sales of 180, a count of 3
// and an average of 60.
SalesJournalFigures salesJournalFigures(const QList<SaleEntry>& entries) {
    SalesJournalFigures figures;
    for (const SaleEntry& entry : entries) {
        if (entry.cancelled) continue;
        figures.sales += entry.amount;
        ++figures.salesCount;
        if (entry.kind == SaleKind::ticket) {
            figures.tickets += entry.amount;
            ++figures.ticketCount;
        } else {
            figures.orders += entry.amount;
            ++figures.orderCount;
        }
    }
    // Avoids a division by zero; without sales the average keeps its initial value.
    if (figures.salesCount > 0)
        figures.average = figures.sales.divide(Decimal(figures.salesCount), 2);
    return figures;
}

QString salesJournalTwoDecimals(const Decimal& amount) {
    return display::fixed(amount, 2);
}

QString salesJournalMoney(const Decimal& amount) {
    return display::money(amount);
}

QString salesJournalPaymentLabel(const std::optional<PaymentMode>& mode) {
    if (!mode) return QStringLiteral("—");
    // Cards have a wording of the journal's own; the other modes use the shared label.
    if (*mode == PaymentMode::creditCard) return translate(QStringLiteral("sj.card"));
    return label(*mode);
}

QString salesJournalStatusLabel(const SaleEntry& entry) {
    switch (entry.status) {
        case SaleStatus::cashed:
            return translate(QStringLiteral("sale.cashed"));
        case SaleStatus::cancelled:
            // Tickets and orders have separate keys, so a translation can word the two
            // differently.
            return translate(entry.kind == SaleKind::ticket ? QStringLiteral("sale.cancelled_m")
                                                            : QStringLiteral("sale.cancelled_f"));
        case SaleStatus::invoiced:
            return translate(QStringLiteral("sale.invoiced"));
        case SaleStatus::invoicedPartiallyPaid:
            return translate(QStringLiteral("sale.invoiced_partial"));
        case SaleStatus::invoicedPaid:
            return translate(QStringLiteral("sale.invoiced_paid"));
        case SaleStatus::partiallyCredited:
            return translate(QStringLiteral("sale.credited_partial"));
        case SaleStatus::order:
            // Delivery progress says more than the order's state and is preferred; with neither
            // known the label is empty.
            if (entry.progress)
                return orderProgressLabel(enumName(*entry.progress), OrderType::sell);
            if (entry.orderState) return label(*entry.orderState);
            return {};
    }
    return {};
}

// Rounds up: 50 entries give 99 / 50 = 1 page, 51 give 100 / 50 = 2, and none give 0.
int SalesJournalState::pageCount() const {
    return int((entries.size() + kSalesJournalPageSize - 1) / kSalesJournalPageSize);
}

// Pages count from 0. With 51 entries page 1 starts at index 50 and holds one entry, as mid()
// stops at the end of the list.
QList<SaleEntry> SalesJournalState::pageEntries() const {
    return entries.mid(qsizetype(page) * kSalesJournalPageSize, kSalesJournalPageSize);
}

// Keeps references, so the database, progress service and clock must outlive the holder. Nothing
// is loaded until load or a filter setter is called.
SalesJournalHolder::SalesJournalHolder(AppDatabase& db, OrderProgressService& progress,
                                       Clock& clock, QObject* parent)
    : QObject(parent), _db(db), _progress(progress), _clock(clock) {}

// Read from the clock at each call, so the bounds move on when the day changes.
SalesJournalRange SalesJournalHolder::range() const {
    return salesJournalRange(_state.period, _clock.now(), _state.customRange);
}

// The state is stored before the signal, so a listener reading state() sees the new one.
void SalesJournalHolder::replace(SalesJournalState state) {
    _state = std::move(state);
    emit changed();
}

// The previous entries stay on show while the new ones load. The options are filled before the
// state is moved away.
void SalesJournalHolder::load() {
    SalesJournalState next = _state;
    next.loading = true;
    next.error.clear();
    const SalesJournalRange bounds = range();
    SalesJournal::Options options{.includeCancelled = next.includeCancelled,
                                  .kind = next.kind,
                                  .search = next.search,
                                  .progress = &_progress};
    replace(std::move(next));
    // Numbers this load. If a period change starts load 4 and a search starts load 5, the answer
    // to 4 no longer matches and is ignored, even when it arrives last.
    const quint64 generation = ++_generation;
    startDetached(this, SalesJournal::load(_db, bounds.start, bounds.end, options),
                  QStringLiteral("Loading the sales journal"),
                  [this, generation](Outcome<QList<SaleEntry>> outcome) {
                      // A load that a newer one overtook shows nothing.
                      if (generation != _generation) return;
                      // Starts from the state as it is now, not as it was when the load began. On
                      // failure the old entries and page remain beside the error.
                      SalesJournalState done = _state;
                      done.loading = false;
                      if (outcome.ok()) {
                          done.entries = std::move(outcome).value();
                          // The new entries may fill fewer pages than before, so the old page
                          // number could point past the end.
                          done.page = 0;
                          done.error.clear();
                      } else {
                          done.error = errorText(outcome.failure());
                      }
                      replace(std::move(done));
                  });
}

void SalesJournalHolder::setPeriod(SalesJournalPeriod period) {
    SalesJournalState next = _state;
    next.period = period;
    // Stored without a signal, because load announces the new filter together with the busy state.
    // The other filter setters do the same.
    _state = std::move(next);
    load();
}

// Sets the range and the period together, since a stored range has no effect under another period.
void SalesJournalHolder::setCustomRange(DateRange range) {
    SalesJournalState next = _state;
    next.customRange = range;
    next.period = SalesJournalPeriod::custom;
    _state = std::move(next);
    load();
}

void SalesJournalHolder::setKind(std::optional<SaleKind> kind) {
    SalesJournalState next = _state;
    next.kind = kind;
    _state = std::move(next);
    load();
}

void SalesJournalHolder::setIncludeCancelled(bool include) {
    SalesJournalState next = _state;
    next.includeCancelled = include;
    _state = std::move(next);
    load();
}

void SalesJournalHolder::submitSearch(const QString& text) {
    SalesJournalState next = _state;
    next.search = text;
    _state = std::move(next);
    load();
}

void SalesJournalHolder::setPage(int page) {
    // Never below 0, so the bounds of the clamp stay in order when there are no entries. With 120
    // entries the last page is 2: a request for 7 gives 2, and -1 gives 0.
    const int last = std::max(0, _state.pageCount() - 1);
    SalesJournalState next = _state;
    next.page = std::clamp(page, 0, last);
    replace(std::move(next));
}

}  // namespace kordavel
