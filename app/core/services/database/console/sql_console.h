#pragma once

#include "core/errors/app_exception.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace kordavel {

class DatabaseService;

// What one statement of the developers' console answered: the column names of its first row
// and every row as texts (NULL as "null"), and whether it was a write.
struct ConsoleResult {
    QStringList columns;
    QList<QStringList> rows;
    bool wrote = false;
};

// A statement that would change the file, run without leave to write.
class ConsoleWriteRefused : public AppException {
  public:
    ConsoleWriteRefused()
        : AppException(
              QStringLiteral("This statement changes the database: allow writes to run it.")) {}
};

// Runs exactly one statement, typed by a developer, on the application's connection: a read
// always; a statement that SQLite does not report read-only only when `allowWrite`, else it
// fails with ConsoleWriteRefused before anything runs. Empty text or several statements fail
// before anything runs; SQLite's own message is the failure's text.
QCoro::Task<ConsoleResult> runConsoleStatement(DatabaseService& database, QString sql,
                                               bool allowWrite);

}  // namespace kordavel
