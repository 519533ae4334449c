/*
 * Couples the database's change signal to a refresh coroutine through two flags, one for a run in
 * progress and one for changes that came meanwhile.
 */
#include "core/services/management/cash/cash_table_watch.h"

#include "core/helpers/async/detached.h"
#include "core/services/database/database.h"

namespace kordavel {

CashTableWatch::CashTableWatch(Database& database, QSet<QString> tables,
                               std::function<QCoro::Task<void>()> refresh, QString context)
    : _refresh(std::move(refresh)), _context(std::move(context)) {
    for (const QString& table : tables) _tables.insert(table.toLower());
    connect(&database, &Database::tablesChanged, this, [this](const TableSet& changed) {
        for (const QString& table : changed)
            if (_tables.contains(table.toLower())) {
                // One run covers the whole announcement, however many watched tables it names.
                run();
                return;
            }
    });
    // Comes after connect, so a change announced from here on is not missed.
    run();
}

void CashTableWatch::run() {
    if (_running) {
        // Three changes during one run set the same flag and lead to a single further run.
        _again = true;
        return;
    }
    _running = true;
    startDetached(this, _refresh, _context, [this] {
        // Must be cleared before run() is called again, which would otherwise only set _again and
        // return.
        _running = false;
        if (_again) {
            _again = false;
            run();
        }
    });
}

}  // namespace kordavel
