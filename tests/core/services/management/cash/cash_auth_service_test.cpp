/*
 * Drives the sign-in and profile service through its asynchronous calls, then checks three things:
 * the result or the refusal's code and arguments, the stored user row read back, and the audit
 * trail. The tests share a settable clock with the service, so a lock expires when a test advances
 * the time, and timestamps can be compared for equality. Order matters inside a test, because
 * wrong PINs add up in the stored row and audit rows are found by position. Some rows and settings
 * are written with plain SQL to reach states that the service's own methods would refuse or not
 * produce.
 */
#include "core/services/database/cash/cash_queries.h"
#include "core/services/management/cash/pin_hasher.h"
#include "tests/core/services/management/cash/cash_services_fixture.h"

#include <QRegularExpression>

using namespace kordavel;
using kordavel::test::await;

namespace cash_auth_tests {

using CashAuthTest = kordavel::test::CashServicesFixture;

// With the default settings the fifth wrong PIN locks the profile for 5 minutes. The first four
// refusals count down the tries left, 4, 3, 2, 1. The counter and the lock level are stored
// separately: locking sets the counter back to 0 and raises the level, which decides how long the
// next lock lasts.
TEST_F(CashAuthTest, WrongPinsLockTheProfileForADoublingTime) {
    const CashUser user = addUser("Karim", CashRole::cashier, kCashierPin);
    for (int left = 4; left >= 1; --left) {
        const CashException refusal = refusalOf(auth.authenticate(user.uuid, "9999"));
        EXPECT_EQ(refusal.code(), "wrong_pin");
        EXPECT_EQ(refusal.args(), (TranslationArgs{{"left", QString::number(left)}}));
    }
    CashException locked = refusalOf(auth.authenticate(user.uuid, "9999"));
    EXPECT_EQ(locked.code(), "pin_locked");
    EXPECT_EQ(locked.args(), (TranslationArgs{{"minutes", "5"}}));
    CashUser row = reread(user);
    EXPECT_EQ(row.failedAttempts, 0);
    EXPECT_EQ(row.lockLevel, 1);
    // 5 minutes are 300 seconds from the frozen clock. The time is compared exactly, so the clock
    // must not move between the locking call and this line.
    EXPECT_EQ(row.lockedUntil, clock.now().addSecs(300));

    // Locked: even the right PIN is refused without being checked.
    clock.advanceSeconds(60);
    locked = refusalOf(auth.authenticate(user.uuid, kCashierPin));
    EXPECT_EQ(locked.args(), (TranslationArgs{{"minutes", "5"}}));
    clock.advanceSeconds(210);
    // 60 + 210 seconds have passed, so 30 of the 300 remain. The refusal still says 1 minute,
    // never 0, while the lock holds.
    EXPECT_EQ(refusalOf(auth.authenticate(user.uuid, kCashierPin)).args(),
              (TranslationArgs{{"minutes", "1"}}));

    const QList<CashAuditLog> rows = auditRows();
    // Four failures, one lock-out and the two tries made during the lock give 4 + 1 + 2 = 7 rows.
    // Tries during a lock are recorded under their own action and without an attempt number,
    // because they do not count towards the next lock.
    ASSERT_EQ(rows.size(), 7);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].auditAction, "auth_failure");
        EXPECT_EQ(detailsOf(rows[i]), QJsonObject({{"purpose", "sign_in"}, {"attempt", i + 1}}));
        EXPECT_EQ(rows[i].userId, user.uuid);
        EXPECT_EQ(rows[i].severity, AuditSeverity::security);
    }
    EXPECT_EQ(rows[4].auditAction, "auth_lockout");
    EXPECT_EQ(detailsOf(rows[4]), QJsonObject({{"purpose", "sign_in"}, {"minutes", 5}}));
    EXPECT_EQ(rows[5].auditAction, "auth_locked");
    EXPECT_EQ(detailsOf(rows[5]), QJsonObject({{"purpose", "sign_in"}}));

    // Run out: the counting starts again with the raised level.
    clock.advanceSeconds(31);
    // The clock now stands at 301 seconds, one past the end of the first lock. Four tries are
    // wrong and the fifth locks again, so the counter did start from 0, while the level kept at 1
    // makes the lock 5 x 2 = 10 minutes.
    for (int i = 0; i < 4; ++i) refusalOf(auth.authenticate(user.uuid, "9999"));
    EXPECT_EQ(refusalOf(auth.authenticate(user.uuid, "9999")).args(),
              (TranslationArgs{{"minutes", "10"}}));
    EXPECT_EQ(reread(user).lockLevel, 2);

    // A correct PIN after the lock clears everything.
    clock.advanceSeconds(601);
    // 601 seconds are one more than the second lock of 10 minutes. Letting a lock run out keeps
    // the level; it takes a correct PIN to bring it back to 0, so that a later lock starts at 5
    // minutes again.
    const CashActor actor = await(auth.authenticate(user.uuid, kCashierPin));
    EXPECT_EQ(actor, CashActor::signedIn(user.uuid, "Karim Saidi", CashRole::cashier));
    row = reread(user);
    EXPECT_EQ(row.failedAttempts, 0);
    EXPECT_EQ(row.lockLevel, 0);
    EXPECT_FALSE(row.lockedUntil.has_value());
    EXPECT_EQ(auditActions().last(), "auth_success");
}

TEST_F(CashAuthTest, LockLengthDoublesUpToADay) {
    // Each case is base minutes, level, expected minutes. The base doubles once per level and
    // stops at 1440, a day: 5 at level 8 gives 5 x 256 = 1280, and at level 9 the 2560 is cut to
    // 1440. The doubling itself stops after ten steps, so base 1 gives 1024 at level 10 and also
    // at level 50, which keeps a large stored level from overflowing the product.
    const QList<std::tuple<qint64, qint64, qint64>> cases = {
        {5, 0, 5},     {5, 1, 10},     {5, 3, 40},    {5, 8, 1280},  {5, 9, 1440},
        {120, 3, 960}, {120, 4, 1440}, {1, 10, 1024}, {1, 50, 1024},
    };
    for (const auto& [base, level, minutes] : cases)
        EXPECT_EQ(CashAuthServiceImpl::lockMinutes(base, level), minutes) << base << " " << level;

    CashServicesFixture::addUser("Unused", CashRole::admin, kAdminPin);
    await(
        db().execute("INSERT INTO cash_settings (uuid, setting_key, value) VALUES "
                     "('a', 'pin.lock_minutes', '120'), ('b', 'pin.max_attempts', '3')"));
    // The same rule through a real sign-in, with the base and the number of tries read from the
    // settings table. The user starts at level 4, so the third wrong PIN asks for 120 x 16 = 1920
    // minutes and gets 1440. The second refusal says 1 left because the limit is now 3.
    const CashUser user = addUser("Karim", CashRole::cashier, kCashierPin, {.lockLevel = 4});
    refusalOf(auth.authenticate(user.uuid, "9999"));
    EXPECT_EQ(refusalOf(auth.authenticate(user.uuid, "9999")).args(),
              (TranslationArgs{{"left", "1"}}));
    EXPECT_EQ(refusalOf(auth.authenticate(user.uuid, "9999")).args(),
              (TranslationArgs{{"minutes", "1440"}}));
}

// Stored settings are held within bounds when they are used. A limit of 1000 tries must still lock
// by the tenth wrong PIN, and a lock of 0 minutes must still last 1 minute. Without these bounds a
// row in the settings table could make the lock-out meaningless.
TEST_F(CashAuthTest, SettingsFromAnotherDeviceCannotSwitchTheLockOutOff) {
    await(
        db().execute("INSERT INTO cash_settings (uuid, setting_key, value) VALUES "
                     "('a', 'pin.max_attempts', '1000'), ('b', 'pin.lock_minutes', '0')"));
    const CashUser user = addUser("Karim", CashRole::cashier, kCashierPin);
    for (int i = 0; i < 9; ++i) refusalOf(auth.authenticate(user.uuid, "9999"));
    const CashException locked = refusalOf(auth.authenticate(user.uuid, "9999"));
    EXPECT_EQ(locked.code(), "pin_locked");
    EXPECT_EQ(locked.args(), (TranslationArgs{{"minutes", "1"}}));
}

TEST_F(CashAuthTest, ACorrectPinResetsCountersAndWritesOnlyWhatChanged) {
    const CashUser user = addUser("Karim", CashRole::cashier, kCashierPin);
    for (int i = 0; i < 3; ++i) refusalOf(auth.authenticate(user.uuid, "9999"));
    EXPECT_EQ(reread(user).failedAttempts, 3);
    await(auth.authenticate(user.uuid, kCashierPin));
    EXPECT_EQ(reread(user).failedAttempts, 0);

    // The statement log is emptied so that it holds just the second sign-in. With the counters
    // already at 0 and the hash up to date there is nothing to change in the user row, so no
    // UPDATE may run. The audit row is still written and carries the purpose passed in.
    log.clear();
    const CashUser before = reread(user);
    await(auth.authenticate(user.uuid, kCashierPin, "takeover"));
    EXPECT_EQ(reread(user), before);
    EXPECT_FALSE(log.join('\n').contains("UPDATE")) << log.join('\n').toStdString();
    EXPECT_EQ(detailsOf(auditRows().last()), QJsonObject({{"purpose", "takeover"}}));
}

TEST_F(CashAuthTest, InactiveUnknownAndTamperedProfilesNeverSignIn) {
    const CashUser inactive = addUser("Lina", CashRole::cashier, kCashierPin, {.active = false});
    // The PIN is the right one, so the refusal comes from the inactive state alone. The try is
    // recorded under its own action, with the purpose the caller gave.
    EXPECT_EQ(refusalOf(auth.authenticate(inactive.uuid, kCashierPin, "admin_mode")).code(),
              "user_inactive");
    EXPECT_EQ(auditActions(), QStringList{"auth_inactive"});
    EXPECT_EQ(detailsOf(auditRows().last()), QJsonObject({{"purpose", "admin_mode"}}));
    EXPECT_EQ(refusalOf(auth.authenticate("nobody", kCashierPin)).code(), "user_not_found");

    const QByteArray salt(16, 's');
    // A genuine key for the cashier PIN, in the stored form of name, count, salt and key separated
    // by dollar signs. The cases below damage one part at a time, so a refusal can be traced to
    // that part and not to a wrong key.
    const QByteArray key = PinHasher::pbkdf2(kCashierPin, salt, 1000, 32);
    const QString saltText = QString::fromLatin1(salt.toBase64());
    const QString keyText = QString::fromLatin1(key.toBase64());
    // A stored text of the right form with impossible lengths or counts is a format error; one of
    // another form matches no PIN.
    const struct {
        QString stored;
        const char* refusal;
    } tampered[] = {
        {"pbkdf2-sha256$1000$" + saltText + "$", "format"},
        {"pbkdf2-sha256$2000000000$" + saltText + "$" + keyText, "format"},
        {"pbkdf2-sha256$1000$" + QString::fromLatin1(salt.left(8).toBase64()) + "$" + keyText,
         "format"},
        {"pbkdf2-sha256$1000$" + saltText + "$" + QString::fromLatin1(key.left(4).toBase64()),
         "format"},
        {"pbkdf2-sha256$0$" + saltText + "$" + keyText, "wrong_pin"},
        {"plain$" + QString(kCashierPin), "wrong_pin"},
    };
    // Turns the three possible outcomes into one text, so a single table can expect either kind of
    // exception. An unexpected success returns "signed in" and fails the comparison instead of
    // passing unnoticed.
    const auto refusalOfSignIn = [&](const QString& uuid, const QString& pin) -> QString {
        try {
            await(auth.authenticate(uuid, pin));
        } catch (const PinFormatError&) {
            return QStringLiteral("format");
        } catch (const CashException& refusal) {
            return refusal.code();
        }
        return QStringLiteral("signed in");
    };
    for (const auto& t : tampered) {
        SCOPED_TRACE(t.stored.toStdString());
        // A fresh user for each case keeps the counters apart: two tries per user stay below the
        // five that would lock the profile and change the refusal code. The hash made here is
        // overwritten directly in the table, since the service would not store such a text.
        const CashUser user = addUser("Omar", CashRole::admin, kAdminPin);
        await(
            db().execute("UPDATE cash_users SET pin_hash = ? WHERE uuid = ?", t.stored, user.uuid));
        EXPECT_EQ(refusalOfSignIn(user.uuid, kCashierPin), t.refusal);
        // The empty PIN must meet the same refusal. It matters most for the case with an empty
        // key, where comparing zero bytes would hold for whatever PIN is given.
        EXPECT_EQ(refusalOfSignIn(user.uuid, ""), t.refusal);
        EXPECT_NE(auditActions().last(), "auth_success");
    }
    for (const CashAuditLog& row : auditRows()) EXPECT_NE(row.auditAction, "auth_success");
}

TEST_F(CashAuthTest, AnOlderHashIsWrittenAgainAtTheNextRightPin) {
    const QByteArray salt(16, 's');
    const QString legacy =
        "pbkdf2-sha256$12000$" + QString::fromLatin1(salt.toBase64()) + "$" +
        QString::fromLatin1(PinHasher::pbkdf2(kCashierPin, salt, 12000, 32).toBase64());
    // A hash that costs more than the current setting: 2 passes and 16 KiB, against 1 pass and 8
    // KiB in the text expected below. Both stored texts must be replaced, so the test is whether
    // the parameters differ from the current ones, not whether they are weaker.
    const QString stronger =
        PinHasher(PinCost{.passes = 2, .memoryBytes = 16 * 1024}).hashHere(kCashierPin);
    for (const QString& stored : {legacy, stronger}) {
        SCOPED_TRACE(stored.toStdString());
        const CashUser user = addUser("Karim", CashRole::cashier, kCashierPin);
        await(db().execute("UPDATE cash_users SET pin_hash = ? WHERE uuid = ?", stored, user.uuid));
        const CashUser before = reread(user);

        // A wrong PIN leaves the stored text as it is.
        refusalOf(auth.authenticate(user.uuid, "9999"));
        EXPECT_EQ(reread(user).pinHash, stored);

        // Moves the time on so that a rewritten pinChangedAt would differ from the old one.
        // Hashing the same PIN again is not a change of PIN, so that date must stay; without this
        // step the later comparison could not tell.
        clock.advanceSeconds(60);
        await(auth.authenticate(user.uuid, kCashierPin));
        const CashUser after = reread(user);
        EXPECT_TRUE(after.pinHash.startsWith("$argon2id$v=19$m=8,t=1,p=1$"))
            << after.pinHash.toStdString();
        EXPECT_FALSE(hasher.needsRehash(after.pinHash));
        EXPECT_EQ(after.pinChangedAt, before.pinChangedAt);
        EXPECT_EQ(after.failedAttempts, 0);
        // The new text signs in; the old one is gone.
        EXPECT_EQ(await(auth.authenticate(user.uuid, kCashierPin)).userId(), user.uuid);
        EXPECT_EQ(refusalOf(auth.authenticate(user.uuid, "2468")).code(), "wrong_pin");
        EXPECT_EQ(reread(user).pinHash, after.pinHash);
    }
}

TEST_F(CashAuthTest, CreatingUsersChecksNamesPinsAndTheActor) {
    const CashUser admin = addUser("Amel", CashRole::admin, kAdminPin);
    const CashUser cashier = addUser("Karim", CashRole::cashier, kCashierPin);
    const CashUser created =
        await(auth.createUser(actorOf(admin), "  Nadia ", " Bensaid", "4826", CashRole::cashier));
    static const QRegularExpression code("^CAI-[0-9A-F]{6}$");
    EXPECT_TRUE(code.match(created.code).hasMatch()) << created.code.toStdString();
    // The visible code is built from the profile's own uuid: a prefix for the role, then the first
    // six hex digits in capitals. A uuid starting with 3fa9c1 gives a cashier the code CAI-3FA9C1.
    EXPECT_EQ(created.code.mid(4), created.uuid.left(6).toUpper());
    EXPECT_EQ(created.firstName, "Nadia");
    EXPECT_EQ(created.lastName, "Bensaid");
    EXPECT_EQ(created.createdBy, admin.uuid);
    EXPECT_TRUE(created.active);
    EXPECT_EQ(created.createdAt, clock.now());
    EXPECT_EQ(created.pinChangedAt, clock.now());
    EXPECT_TRUE(created.pinHash.startsWith("$argon2id$v=19$")) << created.pinHash.toStdString();
    EXPECT_EQ(await(auth.authenticate(created.uuid, "4826")).role(), CashRole::cashier);
    // The first row is the creation, because addUser leaves no audit row and the sign-in just
    // above wrote the second. The actor is the administrator, while the entity is the new profile.
    const CashAuditLog audit = auditRows().at(0);
    EXPECT_EQ(audit.auditAction, "user_created");
    EXPECT_EQ(audit.userId, admin.uuid);
    EXPECT_EQ(audit.entity, "user");
    EXPECT_EQ(audit.entityId, created.uuid);
    EXPECT_EQ(
        detailsOf(audit),
        QJsonObject({{"code", created.code}, {"role", "cashier"}, {"name", "Nadia Bensaid"}}));
    // The PIN is the one Nadia already has and is accepted, so PINs need not be unique. Creation
    // also must not reveal that somebody else uses it.
    EXPECT_TRUE(await(auth.createUser(actorOf(admin), "Omar", "Haddad", "4826", CashRole::admin))
                    .code.startsWith("ADM-"));

    // Counted before the refused calls and compared after them, so that a refusal which had
    // already inserted its row would show up.
    const qsizetype users = countOf("cash_users");
    const QList<std::tuple<QString, QString, QString, QString>> refused = {
        {"", "Bensaid", "4826", "name_required"},
        {"Nadia", "   ", "4826", "name_required"},
        {"Nadia", "Bensaid", "482", "pin_format"},
        {"Nadia", "Bensaid", "1234", "pin_trivial"},
    };
    for (const auto& [first, last, pin, expected] : refused)
        EXPECT_EQ(
            refusalOf(auth.createUser(actorOf(admin), first, last, pin, CashRole::cashier)).code(),
            expected);
    // Name and PIN are valid here, so the stored role of the actor is the one reason left for
    // refusing. This refusal is audited as permission_denied.
    EXPECT_EQ(
        refusalOf(auth.createUser(actorOf(cashier), "Nadia", "Bensaid", "4826", CashRole::cashier))
            .code(),
        "forbidden");
    EXPECT_EQ(countOf("cash_users"), users);
    EXPECT_EQ(auditActions().last(), "permission_denied");
}

TEST_F(CashAuthTest, UpdatesAndPinWrites) {
    const CashUser admin = addUser("Amel", CashRole::admin, kAdminPin);
    const CashUser cashier = addUser("Karim", CashRole::cashier, kCashierPin);
    EXPECT_EQ(refusalOf(auth.updateUser(actorOf(admin), cashier.uuid, "Karim", " ")).code(),
              "name_required");
    EXPECT_EQ(reread(cashier), cashier);
    const CashUser renamed = await(auth.updateUser(actorOf(admin), cashier.uuid, " Karim ", "Ali"));
    EXPECT_EQ(fullName(renamed), "Karim Ali");
    // Renaming must leave the hash alone, or the user could no longer sign in with the PIN they
    // know.
    EXPECT_EQ(renamed.pinHash, cashier.pinHash);
    EXPECT_EQ(detailsOf(auditRows().last()),
              QJsonObject({{"before", "Karim Saidi"}, {"after", "Karim Ali"}}));

    // A reset lifts a lock at once.
    for (int i = 0; i < 5; ++i) refusalOf(auth.authenticate(cashier.uuid, "9999"));
    EXPECT_EQ(refusalOf(auth.authenticate(cashier.uuid, kCashierPin)).code(), "pin_locked");
    // The clock is not advanced after the lock, so the sign-in below can succeed only because the
    // reset removed the lock together with the old PIN.
    await(auth.resetPin(actorOf(admin), cashier.uuid, "4826"));
    EXPECT_EQ(auditActions().last(), "pin_reset");
    EXPECT_EQ(await(auth.authenticate(cashier.uuid, "4826")).userId(), cashier.uuid);
    EXPECT_EQ(refusalOf(auth.resetPin(actorOf(admin), cashier.uuid, "0000")).code(), "pin_trivial");

    // The owner's change: a wrong old PIN counts, a refused new one keeps the old PIN.
    EXPECT_EQ(refusalOf(auth.changeOwnPin(cashier.uuid, "9999", "5173")).code(), "wrong_pin");
    EXPECT_EQ(reread(cashier).failedAttempts, 1);
    // The old PIN is checked first and counts as a full sign-in: it clears the counter left at 1
    // and writes auth_success. The new PIN is judged after that, so a trivial one is refused with
    // those effects already stored and the old PIN still valid, as the next change shows.
    EXPECT_EQ(refusalOf(auth.changeOwnPin(cashier.uuid, "4826", "2222")).code(), "pin_trivial");
    EXPECT_EQ(reread(cashier).failedAttempts, 0);
    EXPECT_EQ(auditActions().last(), "auth_success");
    await(auth.changeOwnPin(cashier.uuid, "4826", "5173"));
    const CashAuditLog changed = auditRows().last();
    EXPECT_EQ(changed.auditAction, "pin_changed");
    EXPECT_EQ(changed.userId, cashier.uuid);
    EXPECT_EQ(changed.userName, "Karim Ali");
    EXPECT_EQ(await(auth.authenticate(cashier.uuid, "5173")).name(), "Karim Ali");
    EXPECT_EQ(refusalOf(auth.authenticate(cashier.uuid, "4826")).code(), "wrong_pin");
}

TEST_F(CashAuthTest, DeactivationAndDeletionKeepAnAdministratorAndTheHistory) {
    const CashUser admin = addUser("Amel", CashRole::admin, kAdminPin);
    const CashUser cashier = addUser("Karim", CashRole::cashier, kCashierPin);
    const CashUser counted = addUser("Lina", CashRole::cashier, kCashierPin);
    const CashUser oldAdmin = addUser("Omar", CashRole::admin, kAdminPin, {.active = false});
    // One cash count is enough history to block deletion. No session row is inserted for "s-old",
    // so the refusal below rests on the count alone.
    await(db().insertInto(
        db().cashCounts(),
        CashCountsCompanion::insert("s-old", counted.uuid, CountPurpose::closing, 0, clock.now())));
    // The calls are wrapped in functions because a task starts running as soon as it is created.
    // Stored as tasks, they would all begin while the list is being built instead of one after the
    // other in the loop.
    const QList<std::pair<std::function<QCoro::Task<void>()>, QString>> refusals = {
        {[&] { return auth.setActive(actorOf(admin), admin.uuid, false); },
         "cannot_deactivate_self"},
        {[&] { return auth.deleteUser(actorOf(admin), admin.uuid); }, "cannot_deactivate_self"},
        {[&] { return auth.deleteUser(actorOf(admin), counted.uuid); }, "user_has_history"},
        {[&] { return auth.deleteUser(actorOf(admin), "nobody"); }, "user_not_found"},
        {[&] { return auth.setActive(actorOf(admin), "nobody", false); }, "user_not_found"},
        {[&] { return auth.setActive(actorOf(cashier), counted.uuid, false); }, "forbidden"},
    };
    for (const auto& [call, code] : refusals) EXPECT_EQ(refusalOf(call()).code(), code);
    EXPECT_TRUE(reread(admin).active);

    // With a second administrator, each can deactivate the other, never the last one left.
    const CashUser second = addUser("Sara", CashRole::admin, kAdminPin);
    await(auth.setActive(actorOf(admin), second.uuid, false));
    EXPECT_FALSE(reread(second).active);
    EXPECT_EQ(reread(second).deactivatedAt, clock.now());
    EXPECT_EQ(refusalOf(auth.authenticate(second.uuid, kAdminPin)).code(), "user_inactive");
    // The actor object still describes an administrator, but the stored profile is read again for
    // each action. Since an acting administrator must be active and cannot deactivate themselves,
    // one active administrator remains.
    EXPECT_EQ(refusalOf(auth.setActive(actorOf(second), admin.uuid, false)).code(),
              "user_inactive");
    await(auth.setActive(actorOf(admin), second.uuid, true));
    EXPECT_FALSE(reread(second).deactivatedAt.has_value());
    // Three rows for four calls: the action refused to the inactive administrator leaves no row of
    // its own between the failed sign-in and the reactivation.
    EXPECT_EQ(auditActions().mid(auditActions().size() - 3),
              (QStringList{"user_deactivated", "auth_inactive", "user_activated"}));

    // An inactive administrator without history can go.
    await(auth.deleteUser(actorOf(second), oldAdmin.uuid));
    EXPECT_EQ(refusalOf(store.user(oldAdmin.uuid)).code(), "user_not_found");
    const CashAuditLog deleted = auditRows().last();
    EXPECT_EQ(deleted.auditAction, "user_deleted");
    EXPECT_EQ(deleted.severity, AuditSeverity::warning);
    EXPECT_EQ(detailsOf(deleted), QJsonObject({{"code", oldAdmin.code}, {"name", "Omar Saidi"}}));

    // A cashier with a running session stays active; one with only history is deactivated once.
    await(db().insertInto(db().cashSessions(),
                          CashSessionsCompanion::insert("S-C01-000001", "r1", cashier.uuid,
                                                        "Karim Saidi", SessionStatus::open,
                                                        OpeningKind::floatAmount, 0, clock.now())));
    EXPECT_EQ(refusalOf(auth.setActive(actorOf(admin), cashier.uuid, false)).code(),
              "user_has_active_session");
    const qsizetype before = auditRows().size();
    // The profile that could not be deleted can be deactivated. Repeating the call is not an error
    // but changes nothing, so the two calls add one audit row.
    await(auth.setActive(actorOf(admin), counted.uuid, false));
    await(auth.setActive(actorOf(admin), counted.uuid, false));
    EXPECT_EQ(auditRows().size(), before + 1);
}

TEST_F(CashAuthTest, ListsOrderByName) {
    const CashUser admin = addUser("Amel", CashRole::admin, kAdminPin);
    addUser("Zoe", CashRole::cashier, kCashierPin);
    addUser("Karim", CashRole::cashier, kCashierPin, {.active = false});
    addUser("Badr", CashRole::cashier, kCashierPin);
    QStringList names;
    // Zoe was added before Badr, so the expected order comes from sorting by name. Karim is
    // inactive and left out here, but the full list an administrator sees contains him: 4 profiles
    // against 3 active ones.
    for (const CashUser& user : await(auth.activeUsers(CashRole::cashier)))
        names.append(user.firstName);
    EXPECT_EQ(names, (QStringList{"Badr", "Zoe"}));
    EXPECT_EQ(await(auth.activeUsers()).size(), 3);
    EXPECT_EQ(await(auth.allUsers(actorOf(admin))).size(), 4);
}

TEST_F(CashAuthTest, TheLinkedAdministratorBelongsToTheSignedInAccount) {
    EXPECT_EQ(refusalOf(auth.createLinkedAdmin(kAccount, "Amel", "Saidi", kAdminPin)).code(),
              "forbidden");
    permissions.granted = {"manage_company_settings"};
    // The permission is granted now, so these refusals depend on the id: it must be that of the
    // account signed in. An empty id, "local" and a different account are turned away both when
    // creating and when looking up.
    for (const QString& id : {QString(), QString("local"), QString("account-2")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(refusalOf(auth.createLinkedAdmin(id, "Amel", "Saidi", kAdminPin)).code(),
                  "forbidden");
        EXPECT_EQ(refusalOf(auth.adminActorFor(id)).code(), "forbidden");
    }
    // For the right account a missing profile is an empty result, not a refusal, so a caller can
    // tell "none yet" from "not allowed".
    EXPECT_FALSE(await(auth.adminActorFor(kAccount)).has_value());
    const CashUser admin = await(auth.createLinkedAdmin(kAccount, " Amel", "Saidi ", kAdminPin));
    EXPECT_EQ(admin.role, CashRole::admin);
    EXPECT_EQ(admin.linkedUserId, kAccount);
    // There is no earlier administrator to name as creator, so the field stays empty and the audit
    // row names the new profile itself as the actor.
    EXPECT_FALSE(admin.createdBy.has_value());
    const CashAuditLog audit = auditRows().last();
    EXPECT_EQ(audit.auditAction, "admin_profile_created");
    EXPECT_EQ(audit.severity, AuditSeverity::security);
    EXPECT_EQ(audit.userId, admin.uuid);
    EXPECT_EQ(detailsOf(audit), QJsonObject({{"kordavel_user", kAccount}}));
    EXPECT_EQ(await(auth.adminActorFor(kAccount)),
              CashActor::signedIn(admin.uuid, "Amel Saidi", CashRole::admin));
    EXPECT_EQ(refusalOf(auth.createLinkedAdmin(kAccount, "Amel", "Saidi", "4826")).code(),
              "admin_profile_exists");

    // A deactivated profile no longer counts; a signed-out account has none.
    await(db().execute("UPDATE cash_users SET active = 0 WHERE uuid = ?", admin.uuid));
    EXPECT_FALSE(await(auth.linkedAdmin(kAccount)).has_value());
    // The inactive row keeps its link to the account, yet a new profile can be linked to it. The
    // rule is one active linked profile per account, not one row.
    EXPECT_EQ(await(auth.createLinkedAdmin(kAccount, "Amel", "Saidi", "4826")).linkedUserId,
              kAccount);
    signedInAccount.reset();
    EXPECT_EQ(refusalOf(auth.adminActorFor(kAccount)).code(), "forbidden");
}

TEST_F(CashAuthTest, LocalStandsForTheAdministratorOnlyOnAStandaloneDevice) {
    bool standalone = true;
    // Both conditions are passed as functions and read when a call is made. The test can therefore
    // switch the flag and the account while the same service object lives on; the flag is captured
    // by reference and has to outlive it.
    CashAuthServiceImpl device{store, hasher, [this] { return signedInAccount; },
                               [&standalone] { return standalone; }};
    permissions.granted = {"manage_company_settings"};
    // Signed in: "local" is nobody, whatever the device says.
    EXPECT_EQ(refusalOf(device.adminActorFor("local")).code(), "forbidden");
    signedInAccount.reset();
    EXPECT_FALSE(await(device.adminActorFor("local")).has_value());
    const CashUser admin = await(device.createLinkedAdmin("local", "Amel", "Saidi", kAdminPin));
    EXPECT_EQ(admin.linkedUserId, QStringLiteral("local"));
    EXPECT_EQ(await(device.adminActorFor("local")),
              CashActor::signedIn(admin.uuid, "Amel Saidi", CashRole::admin));
    // Bound to a company with an account: the profile stays but no longer stands for anyone.
    standalone = false;
    EXPECT_EQ(refusalOf(device.adminActorFor("local")).code(), "forbidden");
    EXPECT_EQ(refusalOf(device.createLinkedAdmin("local", "Amel", "Saidi", "4826")).code(),
              "forbidden");
    // Without the right to manage the settings nothing is created, even standalone.
    standalone = true;
    permissions.granted = {};
    // An active profile linked to "local" already exists, yet the answer is "forbidden" and not
    // "admin_profile_exists". The permission is checked before the existing profile is looked at.
    EXPECT_EQ(refusalOf(device.createLinkedAdmin("local", "Nadia", "Ouali", "4826")).code(),
              "forbidden");
}

}  // namespace cash_auth_tests
