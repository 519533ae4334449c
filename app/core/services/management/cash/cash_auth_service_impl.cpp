/*
 * Signs cash users in by PIN and manages their accounts: creating, renaming, resetting or changing
 * a PIN, activating, deactivating and deleting. The administrative calls first have CashStore
 * authorize the actor, and a new PIN is checked and hashed before the transaction opens. The
 * writes then run in a coroutine that takes the Transaction and adds the audit row to it, so
 * change and record are committed together. Sign-in differs in that refusals are returned as
 * values and thrown only after the commit. A second way in builds an administrator from the
 * signed-in application account, without a PIN.
 */
#include "core/services/management/cash/cash_auth_service_impl.h"

#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_policy.h"
#include "core/services/permissions/permission_service.h"

#include <algorithm>

namespace kordavel {

namespace {

// The purpose is whatever the caller of authenticate passed; it goes into the audit details of
// each sign-in outcome.
QJsonObject purposeOf(const QString& purpose) {
    return QJsonObject{{"purpose", purpose}};
}

// Builds the exception without throwing it, so that attemptIn can carry it out of the transaction
// while other methods throw it on the spot.
CashException refusal(const char* code, TranslationArgs args = {}) {
    return CashException(QString::fromLatin1(code), std::move(args));
}

// Shared by the PIN sign-in and the linked administrator. The actor holds the name and role as
// they stood when the row was read.
CashActor actorOf(const CashUser& row) {
    return CashActor::signedIn(row.uuid, fullName(row), row.role);
}

// Counts through the runner passed in, so that a check made inside a transaction sees the same
// state as the write that follows it. Inactive administrators do not count.
QCoro::Task<qint64> activeAdministrators(SqlRunner& in) {
    const SqlRows rows =
        co_await in.select(QStringLiteral("SELECT COUNT(*) AS n FROM cash_users WHERE role = ? "
                                          "AND active = 1"),
                           enumName(CashRole::admin));
    co_return rows.value(0).value(QStringLiteral("n")).toLongLong();
}

}  // namespace

// What one sign-in attempt ends with; a refusal is thrown after the commit, so that its counters
// and audit row stay.
struct CashAuthServiceImpl::Attempt {
    // Each return of attemptIn fills exactly one of the two fields. A new return has to keep this,
    // because authenticate dereferences actor as soon as refusal is empty.
    std::optional<CashActor> actor{};
    std::optional<CashException> refusal{};
};

CashAuthServiceImpl::CashAuthServiceImpl(CashStore& store, PinHasher hasher,
                                         SignedInAccount signedIn, StandaloneDevice standalone)
    : _store(store),
      _hasher(hasher),
      _signedIn(std::move(signedIn)),
      _standalone(std::move(standalone)) {}

// With a base of 5 minutes, level 0 gives 5, level 3 gives 5 * 8 = 40, and level 9 would give 2560
// and is cut to 1440.
qint64 CashAuthServiceImpl::lockMinutes(qint64 baseMinutes, qint64 lockLevel) {
    // The level grows with each lock-out and has no upper bound in the row, so the clamp keeps the
    // shift below within the width of the integer.
    const qint64 doublings = std::clamp<qint64>(lockLevel, 0, 10);
    return std::min<qint64>(baseMinutes * (qint64(1) << doublings), 1440);
}

// Runs attemptIn in one transaction and turns its result into either an actor or an exception.
// Throwing inside the transaction instead would undo the counter that limits guessing.
QCoro::Task<CashActor> CashAuthServiceImpl::authenticate(QString userUuid, QString pin,
                                                         QString purpose) {
    // The lambda is no coroutine itself; it only starts attemptIn, whose own frame holds copies of
    // the strings. The captured locals stay alive because this coroutine is suspended until the
    // transaction ends.
    const Attempt attempt = co_await _store.db().transaction(
        [&](Transaction& tx) { return attemptIn(tx, userUuid, pin, purpose); });
    if (attempt.refusal) throw *attempt.refusal;
    co_return *attempt.actor;
}

// Decides one attempt in a fixed order: inactive, still locked, right PIN, wrong PIN with tries
// left, wrong PIN that locks. The first two end before the PIN is verified, so even the right PIN
// is refused during a lock and a wrong one is not counted then.
QCoro::Task<CashAuthServiceImpl::Attempt> CashAuthServiceImpl::attemptIn(Transaction& tx,
                                                                         QString userUuid,
                                                                         QString pin,
                                                                         QString purpose) {
    const CashUser row = co_await _store.user(userUuid, tx);
    // One reading of the clock serves both the test for a running lock and the end of a new one.
    const QDateTime now = _store.now();
    // Writes an audit row of security severity about the user who is signing in, within the same
    // transaction. It captures by reference and must not outlive this call.
    const auto audited = [&](const char* action, QJsonObject details) {
        return _store.audit(CashAuditEntry{.action = QString::fromLatin1(action),
                                           .user = row,
                                           .severity = AuditSeverity::security,
                                           .details = std::move(details)},
                            tx);
    };
    if (!row.active) {
        co_await audited("auth_inactive", purposeOf(purpose));
        co_return Attempt{.refusal = refusal("user_inactive")};
    }
    // A lock that has run out needs no clearing here: the attempt simply goes on, and the old date
    // is removed by the next success or replaced by the next lock-out.
    if (row.lockedUntil && *row.lockedUntil > now) {
        // Whole minutes plus one, so the message never says 0: 30 seconds left give 0 + 1 = 1, and
        // 90 seconds give 1 + 1 = 2.
        const qint64 minutes = now.msecsTo(*row.lockedUntil) / 60000 + 1;
        co_await audited("auth_locked", purposeOf(purpose));
        co_return Attempt{.refusal =
                              refusal("pin_locked", {{"minutes", QString::number(minutes)}})};
    }
    // The arguments of the "uuid = ?" condition, shared by the three updates below, of which at
    // most one runs per attempt.
    SqlArgs where{row.uuid};
    if (co_await _hasher.verify(pin, row.pinHash)) {
        CashUsersCompanion changed;
        // A success also resets the lock level, so the next lock-out starts again from the base
        // duration. The condition spares a write when there is nothing to reset.
        if (row.failedAttempts != 0 || row.lockLevel != 0 || row.lockedUntil) {
            changed.failedAttempts = qint64(0);
            changed.lockLevel = qint64(0);
            changed.lockedUntil = std::optional<QDateTime>();
        }
        // An older, cheaper hash is replaced while the right PIN is at hand; the PIN itself is
        // unchanged, so is its change date.
        if (_hasher.needsRehash(row.pinHash)) changed.pinHash = co_await _hasher.hash(pin);
        // The three lock fields are set together, so failedAttempts stands for all of them here.
        // With neither a reset nor a new hash there is nothing to update, and the sign-in writes
        // only its audit row.
        if (changed.failedAttempts.present() || changed.pinHash.present()) {
            (co_await tx.updateWhere(_store.db().cashUsers(), changed, QStringLiteral("uuid = ?"),
                                     where))
                .expectOne(CashException(QStringLiteral("user_not_found")));
        }
        // Built directly rather than through the audited helper, which would mark an ordinary
        // success with security severity.
        const CashAuditEntry entry{
            .action = QStringLiteral("auth_success"), .user = row, .details = purposeOf(purpose)};
        co_await _store.audit(entry, tx);
        co_return Attempt{.actor = actorOf(row)};
    }
    // The settings are read only on the wrong-PIN path, and inside the transaction, so that limit
    // and counter belong to the same state.
    const CashSettingsData settings = co_await _store.settings(tx);
    // The number of this failure, counting from 1. With a limit of 5 and 3 failures stored, this
    // is attempt 4, which leaves 1; the next wrong PIN is attempt 5, is no longer below the limit
    // and locks. With a limit of 1 the first wrong PIN locks at once.
    const qint64 attempt = row.failedAttempts + 1;
    if (attempt < settings.pinMaxAttempts) {
        CashUsersCompanion counted{.failedAttempts = attempt};
        (co_await tx.updateWhere(_store.db().cashUsers(), counted, QStringLiteral("uuid = ?"),
                                 where))
            .expectOne(CashException(QStringLiteral("user_not_found")));
        QJsonObject details = purposeOf(purpose);
        details.insert(QStringLiteral("attempt"), attempt);
        co_await audited("auth_failure", details);
        co_return Attempt{
            .refusal = refusal("wrong_pin",
                               {{"left", QString::number(settings.pinMaxAttempts - attempt)}})};
    }
    // The stored level is the number of lock-outs since the last reset, so the first one uses
    // level 0 and lasts the plain base duration. The level is raised only afterwards, in the
    // update.
    const qint64 minutes = lockMinutes(settings.pinLockMinutes, row.lockLevel);
    // The failure counter returns to 0, so the user has the full number of tries again once the
    // lock is over, while the raised level makes the following lock-out longer.
    CashUsersCompanion locked{.failedAttempts = qint64(0),
                              .lockLevel = row.lockLevel + 1,
                              .lockedUntil = std::optional<QDateTime>(now.addSecs(minutes * 60))};
    (co_await tx.updateWhere(_store.db().cashUsers(), locked, QStringLiteral("uuid = ?"), where))
        .expectOne(CashException(QStringLiteral("user_not_found")));
    QJsonObject details = purposeOf(purpose);
    details.insert(QStringLiteral("minutes"), minutes);
    co_await audited("auth_lockout", details);
    // The refusal carries the same code as an attempt during a running lock, so a caller handles
    // both alike.
    co_return Attempt{.refusal = refusal("pin_locked", {{"minutes", QString::number(minutes)}})};
}

// Takes no actor and asks for no permission, unlike allUsers. Without a role it returns the active
// users of both kinds.
QCoro::Task<QList<CashUser>> CashAuthServiceImpl::activeUsers(std::optional<CashRole> role) {
    SqlArgs args;
    QString rest = QStringLiteral("WHERE active = 1");
    if (role) {
        rest += QStringLiteral(" AND role = ?");
        args.append(enumName(*role));
    }
    // ID as the last key gives users of the same name a stable order.
    rest += QStringLiteral(" ORDER BY first_name, last_name, ID");
    co_return co_await _store.db().selectFrom(_store.db().cashUsers(), rest, args);
}

// Includes deactivated users, which is why it demands the permission to manage users.
QCoro::Task<QList<CashUser>> CashAuthServiceImpl::allUsers(CashActor actor) {
    co_await _store.authorize(actor, CashPermission::manageUsers);
    co_return co_await _store.db().selectFrom(_store.db().cashUsers(),
                                              QStringLiteral("ORDER BY last_name, ID"));
}

// The one place where a new PIN meets the policy. The check comes first because a hash no longer
// reveals whether the PIN was acceptable.
QCoro::Task<QString> CashAuthServiceImpl::checkedPinHash(QString pin) {
    if (const std::optional<QString> code = pinPolicyError(pin)) throw CashException(*code);
    co_return co_await _hasher.hash(pin);
}

// Builds the complete row for insertAuditedIn without touching the database. createdBy is given
// for a user made by an administrator, linkedUserId for the profile of an application account.
QCoro::Task<CashUsersCompanion> CashAuthServiceImpl::prepareUser(
    QString firstName, QString lastName, QString pin, CashRole role,
    std::optional<QString> createdBy, std::optional<QString> linkedUserId) {
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    // Tested after trimming, so a name made of blanks is refused too.
    if (first.isEmpty() || last.isEmpty()) throw refusal("name_required");
    const QString pinHash = co_await checkedPinHash(pin);
    const QString uuid = newCashUuid();
    // The readable code comes from the start of the id: one beginning with 3f9a1c gives ADM-3F9A1C
    // for an administrator and CAI-3F9A1C for the other role.
    const QString code =
        (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
        uuid.left(6).toUpper();
    const QDateTime now = _store.now();
    co_return CashUsersCompanion::insert(
        code, first, last, role, pinHash, now, now,
        {.uuid = uuid, .createdBy = createdBy, .linkedUserId = linkedUserId});
}

// Inserts the row and reads it back, so that the caller gets the stored user. The row must already
// carry its uuid, as prepareUser ensures, because the read relies on it.
QCoro::Task<CashUser> CashAuthServiceImpl::insertAuditedIn(Transaction& tx, CashUsersCompanion row,
                                                           std::optional<CashUser> actorRow) {
    co_await tx.insertInto(_store.db().cashUsers(), row);
    const CashUser created = co_await _store.user(row.uuid.value(), tx);
    // With an actor, the audit row names that actor as the author and the new user as the entity.
    // Without one the new administrator is the author of the entry.
    if (actorRow) {
        const CashAuditEntry entry{.action = QStringLiteral("user_created"),
                                   .user = actorRow,
                                   .entity = QStringLiteral("user"),
                                   .entityId = created.uuid,
                                   .details = QJsonObject{{"code", created.code},
                                                          {"role", enumName(created.role)},
                                                          {"name", fullName(created)}}};
        co_await _store.audit(entry, tx);
    } else {
        // This branch dereferences linkedUserId, so a row passed without an actor must have one;
        // createLinkedAdmin supplies the account id.
        const CashAuditEntry entry{
            .action = QStringLiteral("admin_profile_created"),
            .user = created,
            .severity = AuditSeverity::security,
            .details = QJsonObject{{"kordavel_user", *created.linkedUserId}}};
        co_await _store.audit(entry, tx);
    }
    co_return created;
}

QCoro::Task<CashUser> CashAuthServiceImpl::createUser(CashActor actor, QString firstName,
                                                      QString lastName, QString pin,
                                                      CashRole role) {
    // The actor's row from authorize serves twice: its uuid becomes createdBy, and the row itself
    // goes into the audit entry.
    const CashUser actorRow = co_await _store.authorize(actor, CashPermission::manageUsers);
    const CashUsersCompanion row =
        co_await prepareUser(firstName, lastName, pin, role, actorRow.uuid, std::nullopt);
    co_return co_await _store.db().transaction(
        [&](Transaction& tx) { return insertAuditedIn(tx, row, actorRow); });
}

namespace {

// Does the work of updateUser inside its transaction. The names must arrive trimmed and not empty.
QCoro::Task<CashUser> updateNamesIn(CashStore& store, Transaction& tx, CashUser actorRow,
                                    QString uuid, QString first, QString last) {
    // Read before the update, since the audit entry records the old name beside the new one.
    const CashUser before = co_await store.user(uuid, tx);
    CashUsersCompanion names{.firstName = first, .lastName = last};
    SqlArgs where{uuid};
    (co_await tx.updateWhere(store.db().cashUsers(), names, QStringLiteral("uuid = ?"), where))
        .expectOne(CashException(QStringLiteral("user_not_found")));
    const CashAuditEntry entry{.action = QStringLiteral("user_updated"),
                               .user = actorRow,
                               .entity = QStringLiteral("user"),
                               .entityId = uuid,
                               .details = QJsonObject{{"before", fullName(before)},
                                                      {"after", first + QLatin1Char(' ') + last}}};
    co_await store.audit(entry, tx);
    // Read again through the transaction, so the returned user already shows the new names.
    co_return co_await store.user(uuid, tx);
}

}  // namespace

QCoro::Task<CashUser> CashAuthServiceImpl::updateUser(CashActor actor, QString userUuid,
                                                      QString firstName, QString lastName) {
    const CashUser actorRow = co_await _store.authorize(actor, CashPermission::manageUsers);
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    if (first.isEmpty() || last.isEmpty()) throw refusal("name_required");
    CashStore& store = _store;
    co_return co_await _store.db().transaction(
        [&](Transaction& tx) { return updateNamesIn(store, tx, actorRow, userUuid, first, last); });
}

// Replaces the hash and resets the failure counter and lock level along with it. Unlike the rehash
// during sign-in, this sets the change date, because the PIN itself is new.
QCoro::Task<void> CashAuthServiceImpl::writePinIn(Transaction& tx, QString userUuid,
                                                  QString pinHash) {
    co_await _store.user(userUuid, tx);
    CashUsersCompanion written{.pinHash = pinHash,
                               .failedAttempts = qint64(0),
                               .lockLevel = qint64(0),
                               .lockedUntil = std::nullopt,
                               .pinChangedAt = _store.now()};
    SqlArgs where{userUuid};
    (co_await tx.updateWhere(_store.db().cashUsers(), written, QStringLiteral("uuid = ?"), where))
        .expectOne(CashException(QStringLiteral("user_not_found")));
}

// An administrator sets the PIN without knowing the old one. The entry therefore names the
// administrator as author and the user as entity.
QCoro::Task<void> CashAuthServiceImpl::resetPin(CashActor actor, QString userUuid, QString pin) {
    const CashUser actorRow = co_await _store.authorize(actor, CashPermission::manageUsers);
    const QString pinHash = co_await checkedPinHash(pin);
    const CashAuditEntry entry{.action = QStringLiteral("pin_reset"),
                               .user = actorRow,
                               .entity = QStringLiteral("user"),
                               .entityId = userUuid,
                               .severity = AuditSeverity::security};
    // The entry is built outside and copied into writePinAndAudit, which takes its arguments by
    // value and keeps them for the whole coroutine.
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        return writePinAndAudit(tx, userUuid, pinHash, entry);
    });
}

// Needs no permission, as knowing the old PIN is the proof. The check is a full sign-in attempt: a
// wrong old PIN counts as a failure and can lock the user.
QCoro::Task<void> CashAuthServiceImpl::changeOwnPin(QString userUuid, QString oldPin,
                                                    QString newPin) {
    const CashActor actor = co_await authenticate(userUuid, oldPin, QStringLiteral("pin_change"));
    // Comes after authenticate, whose transaction is already committed. If the policy refuses the
    // new PIN, the old one stays valid and the audit row of the successful check remains.
    const QString pinHash = co_await checkedPinHash(newPin);
    const CashAuditEntry entry{.action = QStringLiteral("pin_changed"),
                               .userId = actor.userId(),
                               .userName = actor.name(),
                               .severity = AuditSeverity::security};
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        return writePinAndAudit(tx, actor.userId(), pinHash, entry);
    });
}

// Shared by resetPin and changeOwnPin, which differ in the entry they pass. Hash and audit row are
// written in the same transaction.
QCoro::Task<void> CashAuthServiceImpl::writePinAndAudit(Transaction& tx, QString userUuid,
                                                        QString pinHash, CashAuditEntry entry) {
    co_await writePinIn(tx, userUuid, pinHash);
    co_await _store.audit(std::move(entry), tx);
}

QCoro::Task<void> CashAuthServiceImpl::setActive(CashActor actor, QString userUuid, bool active) {
    const CashUser actorRow = co_await _store.authorize(actor, CashPermission::manageUsers);
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        return setActiveIn(tx, actorRow, userUuid, active);
    });
}

// Applies the change and its guards in one transaction. The guards concern deactivation only;
// activating a user is not restricted further.
QCoro::Task<void> CashAuthServiceImpl::setActiveIn(Transaction& tx, CashUser actorRow,
                                                   QString userUuid, bool active) {
    const CashUser target = co_await _store.user(userUuid, tx);
    // Asking for the state the user already has does nothing: no audit row is written and the
    // deactivation date stays as it was.
    if (target.active == active) co_return;
    if (!active) {
        if (target.uuid == actorRow.uuid) throw refusal("cannot_deactivate_self");
        // The target is still active at this point and so is part of the count. A result of 1
        // means it is the only administrator left.
        if (target.role == CashRole::admin && co_await activeAdministrators(tx) < 2)
            throw refusal("last_admin");
        // A cashier with an active session has to stay active until that session is over.
        if (!(co_await CashQueries(_store.db(), tx).activeSessionsOfCashier(userUuid)).isEmpty())
            throw refusal("user_has_active_session");
    }
    CashUsersCompanion change{.active = active};
    // Deactivating stores the current time; activating assigns an empty date.
    change.deactivatedAt = active ? std::optional<QDateTime>() : std::optional(_store.now());
    SqlArgs where{userUuid};
    (co_await tx.updateWhere(_store.db().cashUsers(), change, QStringLiteral("uuid = ?"), where))
        .expectOne(CashException(QStringLiteral("user_not_found")));
    const CashAuditEntry entry{
        .action = active ? QStringLiteral("user_activated") : QStringLiteral("user_deactivated"),
        .user = actorRow,
        .entity = QStringLiteral("user"),
        .entityId = userUuid,
        .severity = AuditSeverity::warning};
    co_await _store.audit(entry, tx);
}

// The actor's own row is refused before a transaction opens, with the same code as in setActiveIn.
QCoro::Task<void> CashAuthServiceImpl::deleteUser(CashActor actor, QString userUuid) {
    const CashUser actorRow = co_await _store.authorize(actor, CashPermission::manageUsers);
    if (actorRow.uuid == userUuid) throw refusal("cannot_deactivate_self");
    co_await _store.db().transaction(
        [&](Transaction& tx) -> QCoro::Task<void> { return deleteIn(tx, actorRow, userUuid); });
}

// Deletes the row for good, which is possible only while no history refers to the user. A user
// with history can be deactivated instead.
QCoro::Task<void> CashAuthServiceImpl::deleteIn(Transaction& tx, CashUser actorRow,
                                                QString userUuid) {
    if (co_await CashQueries(_store.db(), tx).userHistoryRows(userUuid) > 0)
        throw refusal("user_has_history");
    // Read before the delete, because the role check and the audit entry need values that are gone
    // afterwards.
    const CashUser target = co_await _store.user(userUuid, tx);
    // An inactive administrator is not in the count, so deleting one cannot remove the last active
    // one and skips this check.
    if (target.active && target.role == CashRole::admin && co_await activeAdministrators(tx) < 2)
        throw refusal("last_admin");
    SqlArgs where{userUuid};
    if (co_await tx.deleteWhere(_store.db().cashUsers(), QStringLiteral("uuid = ?"), where) == 0)
        throw refusal("user_not_found");
    // Code and name are kept in the details, since the uuid no longer leads to a user row.
    const CashAuditEntry entry{
        .action = QStringLiteral("user_deleted"),
        .user = actorRow,
        .entity = QStringLiteral("user"),
        .entityId = userUuid,
        .severity = AuditSeverity::warning,
        .details = QJsonObject{{"code", target.code}, {"name", fullName(target)}}};
    co_await _store.audit(entry, tx);
}

// Looks the profile up without checking who is signed in; adminActorFor and createLinkedAdmin call
// requireSignedIn first.
QCoro::Task<std::optional<CashUser>> CashAuthServiceImpl::linkedAdmin(QString accountId) {
    co_return co_await CashQueries(_store.db()).adminProfile(accountId);
}

// Throws "forbidden" unless the id belongs to the account signed in at this moment. Without a
// signed-in callback nobody counts as signed in.
void CashAuthServiceImpl::requireSignedIn(const QString& accountId) const {
    const std::optional<QString> signedIn = _signedIn ? _signedIn() : std::nullopt;
    // "local" is the device used without any account; once it works for a company with an
    // account it stands for nobody.
    if (accountId == kLocalAccount) {
        // All three conditions lead to a refusal: an account is signed in, no standalone callback
        // was given, or the callback says the device is not alone.
        if (signedIn || !_standalone || !_standalone()) throw refusal("forbidden");
        return;
    }
    if (accountId.isEmpty() || !signedIn || *signedIn != accountId) throw refusal("forbidden");
}

// Gives an administrator actor on the strength of the application account, with no PIN asked. An
// empty result means that the account has no profile yet, which createLinkedAdmin can change.
QCoro::Task<std::optional<CashActor>> CashAuthServiceImpl::adminActorFor(QString accountId) {
    requireSignedIn(accountId);
    const std::optional<CashUser> row = co_await linkedAdmin(accountId);
    if (!row) co_return std::nullopt;
    co_return actorOf(*row);
}

// Creates the administrator profile of an application account. No cash actor exists to authorize
// this, so the permission to manage company settings takes that place.
QCoro::Task<CashUser> CashAuthServiceImpl::createLinkedAdmin(QString accountId, QString firstName,
                                                             QString lastName, QString pin) {
    requireSignedIn(accountId);
    if (!_store.permissions().hasPermission(CashStore::kManageCompanySettings))
        throw refusal("forbidden");
    // Checked before prepareUser, so no PIN is hashed for an account that already has a profile.
    if (co_await linkedAdmin(accountId)) throw refusal("admin_profile_exists");
    const CashUsersCompanion row =
        co_await prepareUser(firstName, lastName, pin, CashRole::admin, std::nullopt, accountId);
    co_return co_await _store.db().transaction(
        [&](Transaction& tx) { return insertAuditedIn(tx, row, std::nullopt); });
}

}  // namespace kordavel
