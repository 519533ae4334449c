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

// The device's own: the database's reset (which copies the file aside and logs where) and the
// company context's fresh start, reached through `reinitContext` so that this folder does not
// depend on the context's. This build has no realtime channel, so those steps do nothing.
class DeviceAccountHooks : public AccountHooks {
  public:
    explicit DeviceAccountHooks(DatabaseService& database,
                                std::function<QCoro::Task<void>()> reinitContext = {})
        : _database(database), _reinitContext(std::move(reinitContext)) {}
    QCoro::Task<void> connectRealtime() override;
    QCoro::Task<void> disconnectRealtime() override;
    void syncOnSignIn() override {}
    QCoro::Task<void> reinitContext() override;
    QCoro::Task<QString> resetLocalData() override;

  private:
    DatabaseService& _database;
    std::function<QCoro::Task<void>()> _reinitContext;
};

}  // namespace kordavel
