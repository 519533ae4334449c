/*
 * Declares the database-backed search, whose public search fans out to one private coroutine per
 * table and joins their hits.
 */
#pragma once

#include "core/services/management/search/global_search_service.h"

namespace kordavel {

class DatabaseService;
class SqlRunner;

class GlobalSearchServiceImpl : public GlobalSearchService {
  public:
    // Orders and partners read twice this many rows, because their rows are split into two kinds
    // that are each capped at this number.
    static constexpr int kHitsPerKind = 5;
    // The prefix of the product labels' QR content.
    static constexpr const char* kProductQrPrefix = "kordavel:product:";

    explicit GlobalSearchServiceImpl(DatabaseService& database) : _database(database) {}

    QCoro::Task<QList<SearchHit>> search(QString text) override;
    QCoro::Task<std::optional<ScannedProduct>> productForCode(QString code) override;

    // The text with "\", "%" and "_" taken literally by LIKE ... ESCAPE '\'.
    static QString escape(const QString& text);

  private:
    // These helpers keep references to the pattern, the text and the runner across suspension, so
    // the caller must hold all three until the returned task has finished.
    QCoro::Task<QList<SearchHit>> partners(const QString& pattern, const QString& text,
                                           SqlRunner& in);
    QCoro::Task<QList<SearchHit>> products(const QString& pattern, const QString& text,
                                           SqlRunner& in);
    QCoro::Task<QList<SearchHit>> quotes(const QString& pattern, const QString& text,
                                         SqlRunner& in);
    QCoro::Task<QList<SearchHit>> orders(const QString& pattern, const QString& text,
                                         SqlRunner& in);
    QCoro::Task<QList<SearchHit>> invoices(const QString& pattern, const QString& text,
                                           SqlRunner& in);

    DatabaseService& _database;
};

}  // namespace kordavel
