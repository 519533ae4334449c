#include "core/services/database/console/sql_console.h"

#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

namespace kordavel {

namespace {

// SQLite's own program for the statement: a write opens a write transaction (its Transaction
// step has a non-zero second operand) or rebuilds the file.
bool writesTheFile(const SqlRows& program) {
    for (const SqlRow& step : program) {
        const QString opcode = step.value(QStringLiteral("opcode")).toString();
        if (opcode == QLatin1String("Transaction") &&
            step.value(QStringLiteral("p2")).toLongLong() != 0)
            return true;
        if (opcode == QLatin1String("Vacuum")) return true;
    }
    return false;
}

}  // namespace

QCoro::Task<ConsoleResult> runConsoleStatement(DatabaseService& database, QString sql,
                                               bool allowWrite) {
    // g++ 12: the body captures by reference and is made before the co_await (a capture owned by
    // a lambda made inside the co_await expression was destroyed twice).
    const auto work = [&sql, allowWrite](SqlSession& session) {
        // Prepared as one statement or refused (empty text, a second statement, bad SQL),
        // before anything runs.
        const SqlRows program = session.select(QStringLiteral("EXPLAIN ") + sql);
        ConsoleResult result;
        result.wrote = writesTheFile(program);
        if (result.wrote && !allowWrite) throw ConsoleWriteRefused();
        const SqlRows rows = session.select(sql);
        if (!rows.isEmpty()) result.columns = rows.first().labels();
        for (const SqlRow& row : rows) {
            QStringList texts;
            for (const SqlValue& value : row.values())
                texts.append(value.isNull() ? QStringLiteral("null") : value.toString());
            result.rows.append(texts);
        }
        return result;
    };
    co_return co_await database.database().unitOfWork(work);
}

}  // namespace kordavel
