#pragma once

#include <QString>

#include <QCoro/QCoroTask>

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

// The device's own: the database's reset (which copies the file aside and logs where). This
// build has no realtime channel and keeps no company context, so those steps have nothing to do.
class DeviceAccountHooks : public AccountHooks {
  public:
    explicit DeviceAccountHooks(DatabaseService& database) : _database(database) {}
    QCoro::Task<void> connectRealtime() override;
    QCoro::Task<void> disconnectRealtime() override;
    void syncOnSignIn() override {}
    QCoro::Task<void> reinitContext() override;
    QCoro::Task<QString> resetLocalData() override;

  private:
    DatabaseService& _database;
};

}  // namespace kordavel
