#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace kordavel {

// What the rest of the device does around the signed-in account: the realtime channel of the
// synchronisation, and the local data when another account takes over.
class AccountHooks {
  public:
    virtual ~AccountHooks() = default;
    virtual QCoro::Task<void> connectRealtime() = 0;
    virtual QCoro::Task<void> disconnectRealtime() = 0;
    // Starts a synchronisation after a sign-in; not awaited.
    virtual void syncOnSignIn() = 0;
    // A fresh company context that keeps only the language, the theme and dark mode.
    virtual QCoro::Task<void> reinitContext() = 0;
    // Drops and recreates the local data after copying the file aside; answers the copy's path
    // when the reset did not log it itself.
    virtual QCoro::Task<QString> resetLocalData() = 0;
};

class DatabaseService;

// The device's own: the database's reset (which copies the file aside and logs where), the
// company context's fresh start, the realtime channel and the sign-in synchronisation, reached
// through functions so that this folder depends on neither the context's nor the synchronisation's.
// A step not given does nothing.
class DeviceAccountHooks : public AccountHooks {
  public:
    struct Steps {
        std::function<QCoro::Task<void>()> reinitContext = {};
        std::function<QCoro::Task<void>()> connectRealtime = {};
        std::function<void()> disconnectRealtime = {};
        std::function<void()> syncOnSignIn = {};
    };

    explicit DeviceAccountHooks(DatabaseService& database) : _database(database) {}
    DeviceAccountHooks(DatabaseService& database, Steps steps)
        : _database(database), _steps(std::move(steps)) {}
    QCoro::Task<void> connectRealtime() override;
    QCoro::Task<void> disconnectRealtime() override;
    void syncOnSignIn() override {
        if (_steps.syncOnSignIn) _steps.syncOnSignIn();
    }
    QCoro::Task<void> reinitContext() override;
    QCoro::Task<QString> resetLocalData() override;

  private:
    DatabaseService& _database;
    Steps _steps;
};

}  // namespace kordavel
