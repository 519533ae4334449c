#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// The cash users of the company and their PIN sign-in. Refusals are CashExceptions; a stored PIN
// text that cannot be trusted ends a sign-in with PinFormatError and never signs in.
class CashAuthService {
  public:
    static inline const QString kSignIn = QStringLiteral("sign_in");

    virtual ~CashAuthService() = default;

    // Counts wrong PINs and locks the profile for a time that doubles with each lock-out. The
    // counters are read and written in one transaction with the attempt's audit row, which
    // stays when the attempt is refused.
    virtual QCoro::Task<CashActor> authenticate(QString userUuid, QString pin,
                                                QString purpose = kSignIn) = 0;
    // Active users by first then last name, of one role or all.
    virtual QCoro::Task<QList<CashUser>> activeUsers(std::optional<CashRole> role = {}) = 0;
    virtual QCoro::Task<QList<CashUser>> allUsers(CashActor actor) = 0;
    virtual QCoro::Task<CashUser> createUser(CashActor actor, QString firstName, QString lastName,
                                             QString pin, CashRole role) = 0;
    virtual QCoro::Task<CashUser> updateUser(CashActor actor, QString userUuid, QString firstName,
                                             QString lastName) = 0;
    virtual QCoro::Task<void> resetPin(CashActor actor, QString userUuid, QString pin) = 0;
    virtual QCoro::Task<void> changeOwnPin(QString userUuid, QString oldPin, QString newPin) = 0;
    virtual QCoro::Task<void> setActive(CashActor actor, QString userUuid, bool active) = 0;
    virtual QCoro::Task<void> deleteUser(CashActor actor, QString userUuid) = 0;

    // The active administrator profile linked to an application account.
    virtual QCoro::Task<std::optional<CashUser>> linkedAdmin(QString accountId) = 0;
    // The signed-in account acting as its linked administrator, without a PIN; "forbidden" for
    // any id but the signed-in account's ("local" and empty included).
    virtual QCoro::Task<std::optional<CashActor>> adminActorFor(QString accountId) = 0;
    // The signed-in account's own administrator profile; "forbidden" unless that account may
    // manage the company settings.
    virtual QCoro::Task<CashUser> createLinkedAdmin(QString accountId, QString firstName,
                                                    QString lastName, QString pin) = 0;
};

}  // namespace kordavel
