#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kordavel {

// The desktop's own access to the database file in the application-support folder.
class PlatformInterface {
public:
    static constexpr const char* kDatabaseFileName = "kordavel.sqlite";

    static QString databasePath();
    // Whether "kordavel.sqlite" exists; used by start-up before the database is ever opened.
    static QCoro::Task<bool> databaseExists();
    // Deletes the file when it exists; an error while deleting is ignored. Closes nothing.
    static QCoro::Task<void> deleteDatabase();
};

}  // namespace kordavel
