#pragma once

#include "core/services/bus_service/bus_service.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>

namespace kordavel {

class DatabaseService;

// Keeps a page in step with the local data without the page knowing who wrote: the changes the
// synchronisation announces (DataChangedEvent, by sync key: "order", "order_line") and the
// tables the database reports written (by SQL name: "CashSession", for the tables that no
// event announces). A burst of matching changes settles for 400 ms, then the page's reload runs
// once; the time runs on UIHelper::timer(), which tests replace by a clock they move. The listener
// belongs to the page: once the page is gone, or after dispose(), a pending reload never runs. The
// reload is not awaited (a slower one may overlap the next: the holder's generation counter drops
// the overtaken answer).
class DataChangeListener : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kQuiet{400};

    struct Watched {
        // Sync keys, as DataChangedEvent names them.
        QSet<QString> keys{};
        // SQL table names, as the database reports them.
        QSet<QString> tables{};
        // Every write to any table of the database, whichever it is.
        bool anyTable = false;
    };

    DataChangeListener(BusService& bus, DatabaseService& database, Watched watched,
                       std::function<void()> onDataChanged, QObject* page,
                       std::chrono::milliseconds quiet = kQuiet);
    ~DataChangeListener() override;

    // A reload waits for the quiet time to pass.
    bool isPending() const { return _pending; }
    // Ends the subscription and the watch and drops a pending reload.
    void dispose();

  private:
    void noticed();

    BusSubscription _subscription;
    QMetaObject::Connection _tables;
    Watched _watched;
    std::function<void()> _onDataChanged;
    std::chrono::milliseconds _quiet;
    // Each change restarts the quiet time: only the wait of the last one reloads.
    quint64 _serial = 0;
    bool _pending = false;
    bool _disposed = false;
};

}  // namespace kordavel
