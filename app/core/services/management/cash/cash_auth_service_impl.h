/*
 * Declares the PIN sign-in and user management behind the CashAuthService interface. The public
 * calls authorize and prepare, then hand a Transaction to the private methods ending in "In",
 * which do the writing. The object keeps no user state: failure counters and locks live in the
 * database, and the signed-in account is asked for through a callback at each use.
 */
#pragma once

#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/pin_hasher.h"

#include <functional>

namespace kordavel {

class CashStore;
class Transaction;
struct CashAuditEntry;

class CashAuthServiceImpl : public CashAuthService {
  public:
    // The id of the signed-in application account, none when signed out.
    using SignedInAccount = std::function<std::optional<QString>()>;
    // Whether the device works alone (no account signed in, bound to no company): only then does
    // the id "local" stand for its administrator.
    using StandaloneDevice = std::function<bool()>;
    // A reserved account id: requireSignedIn treats it apart from real accounts and accepts it
    // only on a standalone device.
    static inline const QString kLocalAccount = QStringLiteral("local");

    // Without a standalone callback the id "local" is always refused.
    CashAuthServiceImpl(CashStore& store, PinHasher hasher, SignedInAccount signedIn,
                        StandaloneDevice standalone = {});

    // Throws on refusal and otherwise returns the actor that the administrative calls below
    // expect.
    QCoro::Task<CashActor> authenticate(QString userUuid, QString pin, QString purpose) override;
    QCoro::Task<QList<CashUser>> activeUsers(std::optional<CashRole> role) override;
    QCoro::Task<QList<CashUser>> allUsers(CashActor actor) override;
    QCoro::Task<CashUser> createUser(CashActor actor, QString firstName, QString lastName,
                                     QString pin, CashRole role) override;
    QCoro::Task<CashUser> updateUser(CashActor actor, QString userUuid, QString firstName,
                                     QString lastName) override;
    QCoro::Task<void> resetPin(CashActor actor, QString userUuid, QString pin) override;
    QCoro::Task<void> changeOwnPin(QString userUuid, QString oldPin, QString newPin) override;
    QCoro::Task<void> setActive(CashActor actor, QString userUuid, bool active) override;
    QCoro::Task<void> deleteUser(CashActor actor, QString userUuid) override;
    QCoro::Task<std::optional<CashUser>> linkedAdmin(QString accountId) override;
    QCoro::Task<std::optional<CashActor>> adminActorFor(QString accountId) override;
    QCoro::Task<CashUser> createLinkedAdmin(QString accountId, QString firstName, QString lastName,
                                            QString pin) override;

    // Minutes of the next lock-out: the base doubled per earlier lock-out, at most a day.
    static qint64 lockMinutes(qint64 baseMinutes, qint64 lockLevel);

  private:
    // Defined in the source file, as only attemptIn and authenticate use it.
    struct Attempt;
    // Returns a refusal instead of throwing it, so the transaction commits the failure counter and
    // the audit row.
    QCoro::Task<Attempt> attemptIn(Transaction& tx, QString userUuid, QString pin, QString purpose);
    // Checks the names and the PIN and hashes it, before any transaction opens.
    QCoro::Task<CashUsersCompanion> prepareUser(QString firstName, QString lastName, QString pin,
                                                CashRole role, std::optional<QString> createdBy,
                                                std::optional<QString> linkedUserId);
    // An empty actorRow marks the profile of an application account, and the row must then carry
    // its linked id.
    QCoro::Task<CashUser> insertAuditedIn(Transaction& tx, CashUsersCompanion row,
                                          std::optional<CashUser> actorRow);
    // Expects a finished hash, never the PIN itself; checkedPinHash produces it.
    QCoro::Task<void> writePinIn(Transaction& tx, QString userUuid, QString pinHash);
    QCoro::Task<void> writePinAndAudit(Transaction& tx, QString userUuid, QString pinHash,
                                       CashAuditEntry entry);
    // Throws from inside the transaction when a guard fails, before anything is written.
    QCoro::Task<void> setActiveIn(Transaction& tx, CashUser actorRow, QString userUuid,
                                  bool active);
    QCoro::Task<void> deleteIn(Transaction& tx, CashUser actorRow, QString userUuid);
    QCoro::Task<QString> checkedPinHash(QString pin);
    // Asks the callbacks anew on each call, so signing out takes effect at once.
    void requireSignedIn(const QString& accountId) const;

    // Held by reference, so the store has to outlive this object.
    CashStore& _store;
    PinHasher _hasher;
    SignedInAccount _signedIn;
    StandaloneDevice _standalone;
};

}  // namespace kordavel
