#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class DatabaseService;

// The device's tie to one server company: its own id (made once, the prefix of every pushed
// row's client reference), the bound company and its place in that company's change feed. It
// keeps nothing in memory: any number of them may exist and all see the one SyncState row.
class DeviceBinding {
  public:
    explicit DeviceBinding(DatabaseService& database) : _database(database) {}

    QCoro::Task<QString> deviceId();
    QCoro::Task<std::optional<qint64>> boundCompanyId();
    QCoro::Task<std::optional<QString>> changeCursor();
    // None clears the cursor: the next feed run downloads everything again.
    QCoro::Task<void> saveChangeCursor(std::optional<QString> cursor);
    // The data epoch of the cursor: none without one, 0 for a cursor not of three parts.
    QCoro::Task<std::optional<qint64>> dataEpoch();
    // Binds the device to the company, clears the cursor and gives the company row its server
    // id. A device bound to nobody before has recorded no changes: every row it holds is queued
    // in the same transaction, so the first push sends everything with its latest content.
    QCoro::Task<void> bind(qint64 companyId);
    // Whether the device holds what the back end has not had (see SyncStateAccess).
    QCoro::Task<bool> hasUnsyncedData();
    // The rows an unbound device holds that binding would queue; 0 when bound.
    QCoro::Task<qint64> rowsHeldUnbound();
    // Bound: whether it is this company. Unbound: binds to it and answers true, unless the
    // device holds rows of its own (they would reach a company they were not made for). One
    // transaction, so no row is written between the look and the binding.
    QCoro::Task<bool> maySync(qint64 companyId);

  private:
    DatabaseService& _database;
};

// The company to select after sign-in among the account's: the bound one when the account still
// has it (none when it does not), else the only one; none leaves the choice to the user.
std::optional<qint64> pickCompanyForDevice(const QList<qint64>& companyIds,
                                           std::optional<qint64> boundCompanyId);

}  // namespace kordavel
