#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kordavel {

class DatabaseConnection;

// The desktop's own access to the database file in the application-support folder.
class PlatformInterface {
  public:
    static constexpr const char* kDatabaseFileName = "kordavel.sqlite";

    static QString databasePath();
    // Makes a file readable and writable by the user only (0600); false when it cannot.
    static bool restrictToOwner(const QString& path);
    // Creates "kordavel.sqlite" empty (an empty file is an empty database) when it is missing,
    // readable by the user only from the start, and restricts to the user an existing file, its
    // journals and its kept copies. SQLite gives the journals it creates the file's own mode.
    static void prepareDatabaseFile();
    // Returns at once; the first statement prepares and opens "kordavel.sqlite" in the
    // application-support folder on a background connection, with SQLite's default settings.
    static std::unique_ptr<DatabaseConnection> createDatabaseConnection();
    // Whether "kordavel.sqlite" exists; used by start-up before the database is ever opened.
    static QCoro::Task<bool> databaseExists();
    // Deletes the file when it exists; an error while deleting is ignored. Closes nothing.
    static QCoro::Task<void> deleteDatabase();
};

}  // namespace kordavel
