#pragma once

#include "core/models/business/quote_model.h"
#include "core/models/pagination.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class Clock;
class CurrentContextService;
class DatabaseService;
class InvoiceService;
class QuoteData;
class SqlRunner;
class Transaction;

// The company's quotes and their lines: listed, read, saved, declined and reopened, turned into
// a draft sale order, deleted while no order came of them. Every write is one transaction.
// Refusals are StateError whose message is a translation key ("quote.not_open",
// "quote.not_declined", "quote.no_lines", "quote.accepted_kept"); a missing quote reads
// "Quote not found: <id>"; other failures pass unchanged.
class QuoteService {
  public:
    static constexpr int kPageSize = 20;

    // Dates a document is given are the clock's.
    QuoteService(DatabaseService& database, CurrentContextService& context,
                 InvoiceService& invoices, Clock& clock)
        : _database(database), _context(context), _invoices(invoices), _clock(clock) {}

    // Page `page` (from 0) of 20, newest quote date first, then newest id; the trimmed search
    // matches the reference, the customer's names and the order's reference. Lines not loaded.
    QCoro::Task<Pagination<QuoteModel>> list(int page, QString search);
    // The quote with its partner, its order's reference and its lines by id, or none.
    QCoro::Task<std::optional<QuoteModel>> get(qint64 quoteId);
    QCoro::Task<std::optional<QuoteModel>> get(qint64 quoteId, SqlRunner& in);
    // Stores a new quote (id none; its reference, or the next quote number) or rewrites an open
    // one with its lines; lines of product 0 (the editor's empty line) are left out. The id.
    QCoro::Task<qint64> save(QuoteModel quote);
    // open -> declined, and back.
    QCoro::Task<void> decline(qint64 quoteId);
    QCoro::Task<void> reopen(qint64 quoteId);
    // A draft sale order with the quote's lines, under the next order number; the quote becomes
    // accepted and names it. The order's id.
    QCoro::Task<qint64> createOrder(qint64 quoteId);
    // Deletes a quote that was not accepted, with its lines; an unknown id fails with "Quote not
    // found: <id>".
    QCoro::Task<void> deleteQuote(qint64 quoteId);
    // The quote stored for that order, or none.
    QCoro::Task<std::optional<QuoteData>> quoteOfOrder(qint64 orderId);

  private:
    QCoro::Task<void> move(qint64 quoteId, QuoteStatus from, QuoteStatus to);
    QCoro::Task<qint64> saveIn(const QuoteModel& quote, Transaction& tx);
    QCoro::Task<qint64> createOrderIn(const QuoteModel& quote, Transaction& tx);
    static QCoro::Task<void> deleteIn(qint64 quoteId, Transaction& tx);

    DatabaseService& _database;
    CurrentContextService& _context;
    InvoiceService& _invoices;
    Clock& _clock;
};

}  // namespace kordavel
