#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;
class QTableWidget;
class QsciScintilla;

namespace kordavel {

class BusService;
class DatabaseService;

// A statement's failure, in the words of the database layer.
struct SqlFailure {
    QString text;
    bool operator==(const SqlFailure&) const = default;
};

// The console's record: the statement submitted last, the table of the last run that answered,
// and the failure of the last run.
struct SqlQueryState {
    QString query;
    QStringList columns;
    QList<QStringList> rows;
    std::optional<SqlFailure> failure;
    bool operator==(const SqlQueryState&) const = default;
};

// The console's holder, one for the application's life. A statement runs only when SQLite reads
// it as a read, unless writes are allowed; after a write the screens are told the data changed.
class SqlParserProvider : public QObject {
    Q_OBJECT

  public:
    SqlParserProvider(DatabaseService& database, BusService& bus, QObject* parent = nullptr);

    const SqlQueryState& state() const { return _state; }
    // Never throws: a failure ends in the state. True when the statement was refused only for
    // being a write.
    QCoro::Task<bool> execute_query(QString sql, bool allowWrite = false);

  signals:
    void changed();

  private:
    void publish(SqlQueryState next);

    DatabaseService& _database;
    BusService& _bus;
    SqlQueryState _state;
};

// The developers' SQL console: the statement in an SQL editor, its table or its error. Only the
// owner may use it; a write needs "Allow writes" and a confirmation.
class SqlQueryPage : public QWidget {
    Q_OBJECT

  public:
    SqlQueryPage(SqlParserProvider& console, bool owner, QWidget* parent = nullptr);

  private:
    void sync();
    void run();

    SqlParserProvider& _console;
    QsciScintilla* _editor = nullptr;
    QCheckBox* _allowWrites = nullptr;
    QLabel* _failure = nullptr;
    QTableWidget* _table = nullptr;
};

}  // namespace kordavel
