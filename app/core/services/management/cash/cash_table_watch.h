#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace kordavel {

class Database;

// Runs `refresh` once at once and again after every committed write to one of `tables` (names
// as the database announces them, compared without case). Runs never overlap: changes during a
// run ask for one more run after it. Destroying the watch cancels it; a run already started goes
// to its end, so `refresh` must check that what it updates still exists.
class CashTableWatch : public QObject {
  public:
    CashTableWatch(Database& database, QSet<QString> tables,
                   std::function<QCoro::Task<void>()> refresh, QString context);

  private:
    void run();

    QSet<QString> _tables;
    std::function<QCoro::Task<void>()> _refresh;
    QString _context;
    bool _running = false;
    bool _again = false;
};

}  // namespace kordavel
