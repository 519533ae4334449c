#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kordavel {

class BackendClient;
class BusService;
class CompanyModel;
class CompanyService;
class CurrentContextService;
class DatabaseService;
class SqlRunner;

// The company's own record travels apart from the synchronised tables, through the back end's
// company resource. A pending local change is an outbox entry with the key "company": while it
// exists the local record wins and pulls change nothing.
class CompanySync {
  public:
    // The back-end side, reached when a push or a pull runs (never at construction, so that
    // the writers of the marker do not bring up the network).
    struct Collaborators {
        std::function<BackendClient&()> backend = {};
        std::function<CompanyService&()> companies = {};
        std::function<BusService&()> bus = {};
        // The context whose currency follows the company's; none leaves it alone.
        std::function<CurrentContextService&()> context = {};
    };

    explicit CompanySync(DatabaseService& database) : _database(database) {}
    CompanySync(DatabaseService& database, Collaborators collaborators)
        : _database(database), _collaborators(std::move(collaborators)) {}
    virtual ~CompanySync() = default;

    // Queues the company row once: nothing is added while an unclaimed company row waits.
    QCoro::Task<void> markDirty();
    QCoro::Task<void> markDirty(SqlRunner& in);
    QCoro::Task<bool> hasPending();

    // Sends the local details when a change is pending; true when the back end now has them or
    // refused them for good (403). A 401 that outlived the token refresh keeps the change
    // pending and fails; so does every other failure.
    QCoro::Task<bool> push(qint64 serverCompanyId);
    // Takes the server's details when no local change is pending; true when the row was written.
    // The context's currency takes the server's symbol whenever it has one, written or not, so
    // that a company made before it was kept in step shows its own symbol too.
    QCoro::Task<bool> pull(qint64 serverCompanyId);

    // The last refusal or failure of a push (none after a push that went through).
    const std::optional<QString>& lastError() const { return _lastError; }

    // The details a push sends, without the stamp duty and the default address.
    static QJsonObject detailsJson(const CompanyModel& company);
    static bool same(const CompanyModel& a, const CompanyModel& b);

  private:
    QCoro::Task<void> clearPending(SqlRunner& in, bool claimedOnly);
    QCoro::Task<std::optional<QString>> localStampDuty();
    // True when the context's currency was changed to the server's symbol.
    QCoro::Task<bool> followCurrency(const CompanyModel& server);
    QCoro::Task<bool> write(qint64 serverCompanyId, CompanyModel server, bool create,
                            std::optional<QString> stampDuty, std::optional<qint64> defaultAddress);

    DatabaseService& _database;
    Collaborators _collaborators;
    std::optional<QString> _lastError;
};

}  // namespace kordavel
