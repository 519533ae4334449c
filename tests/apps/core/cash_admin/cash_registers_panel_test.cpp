/*
 * Drives the register and cashier panels through their widgets over working cash services, then
 * checks both what the screen shows and what the store holds. The widget tests seed profiles and
 * registers through the services, mount a panel in a window, pick an entry from a menu, fill in
 * the dialog it opens and wait for the panel to catch up. Results arrive asynchronously, so they
 * are mostly polled with until instead of being read straight after a click. Steps within a test
 * depend on their order, since each acts on the state left by the one before. The first test needs
 * no widget: it checks how a register's state maps to its menu entries.
 */
#include "apps/core/cash/pages/cash_registers_panel.h"
#include "apps/core/cash/pages/cash_users_panel.h"
#include "tests/apps/core/cash_admin/cash_admin_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Keeps the first half of each pair, the action key, so expectations do not depend on the second
// half. The order is kept too, so a list with the right entries in another order fails.
QStringList valuesOf(const QList<QPair<QString, QString>>& entries) {
    QStringList values;
    for (const auto& e : entries) values << e.first;
    return values;
}

// Shared by the tests of both panels: the constructor of the panel differs, while the window
// around it and the permission are the same.
class CashPanelsTest : public CashAdminFixture {
  protected:
    void SetUp() override {
        CashAdminFixture::SetUp();
        // Granted after the base SetUp, so the permission is added to a fixture that is already
        // prepared, and before a test builds its panel.
        grant({"manage_company_settings"});
    }
    // Returns the pointer it was given with its own type, so a test can construct the panel inline
    // and still use it afterwards.
    template <typename W>
    W* showPanel(W* panel) {
        // Adding the panel to this window's layout makes the window its parent, so the panel is
        // deleted along with the window and a test must not delete it itself.
        auto* window = own(new QWidget);
        (new QVBoxLayout(window))->addWidget(panel);
        window->resize(1100, 900);
        // Qt reports a child as visible only once its window is shown, so lookups of shown widgets
        // depend on this call.
        window->show();
        return panel;
    }
    // A CashRegister held by a test is a plain value that keeps the name and status it had when
    // read; this fetches the current row by uuid.
    CashRegister reread(const CashRegister& r) {
        return await(cash().store().cashRegister(r.uuid));
    }
};

// The overviews are built by hand, which makes it possible to vary status, device, session and
// transfer one at a time. The expected lists also fix the order of the entries.
TEST_F(CashPanelsTest, EachRegisterStateOffersItsInterventions) {
    CashRegister r{};
    r.status = RegisterStatus::closed;
    // The members not named here keep their defaults, so this overview has neither a session nor a
    // transfer.
    RegisterOverview closed{.cashRegister = r};
    EXPECT_EQ(valuesOf(CashRegistersPanel::actionsFor(closed)),
              (QStringList{"rename", "archive", "flag"}));
    // A device id alone adds "release", placed between "archive" and "flag"; the status is still
    // closed.
    closed.cashRegister.deviceId = QStringLiteral("device");
    EXPECT_EQ(valuesOf(CashRegistersPanel::actionsFor(closed)),
              (QStringList{"rename", "archive", "release", "flag"}));
    // r was copied into the closed overview, so it still has no device here and only its status
    // needs changing.
    RegisterOverview open{.cashRegister = r, .session = CashSession{}};
    open.cashRegister.status = RegisterStatus::open;
    EXPECT_EQ(valuesOf(CashRegistersPanel::actionsFor(open)),
              (QStringList{"rename", "movements", "adjust", "force_close", "flag"}));
    // Both stages of a hand-over offer the same list: "adjust" and "flag" disappear, and
    // "reassign" and "cancel_transfer" take their place.
    for (RegisterStatus s :
         {RegisterStatus::transferPending, RegisterStatus::awaitingConfirmation}) {
        RegisterOverview pending{
            .cashRegister = r, .session = CashSession{}, .transfer = CashTransfer{}};
        pending.cashRegister.status = s;
        EXPECT_EQ(
            valuesOf(CashRegistersPanel::actionsFor(pending)),
            (QStringList{"rename", "movements", "reassign", "cancel_transfer", "force_close"}));
    }
    // An anomaly with no session has nothing to move, hand over or close, which leaves "rename"
    // and "resolve".
    RegisterOverview anomaly{.cashRegister = r};
    anomaly.cashRegister.status = RegisterStatus::anomaly;
    EXPECT_EQ(valuesOf(CashRegistersPanel::actionsFor(anomaly)),
              (QStringList{"rename", "resolve"}));
    // With the status unchanged, adding a session and a transfer brings their own entries back, so
    // the list cannot be derived from the status alone.
    anomaly.session = CashSession{};
    anomaly.transfer = CashTransfer{};
    EXPECT_EQ(valuesOf(CashRegistersPanel::actionsFor(anomaly)),
              (QStringList{"rename", "movements", "reassign", "cancel_transfer", "force_close",
                           "resolve"}));
}

// One register goes through its whole life here. Its widgets are found by the code C01, which
// stays the same when the register is renamed, so later steps do not depend on the name.
TEST_F(CashPanelsTest, RegistersAreCreatedRenamedFlaggedResolvedAndArchivedFromTheMenu) {
    const CashUser admin = linkedAdmin();
    auto* panel = showPanel(new CashRegistersPanel(*services, actorOf(admin)));
    // No register exists yet. The same notice is used at the end to show that the archived
    // register has left the list.
    EXPECT_TRUE(waitShown<QLabel>(QStringLiteral("registersNone")));
    press(QStringLiteral("registersCreate"));
    // A blank name is refused by the prompt.
    press(QStringLiteral("cashAskTextOk"));
    // The prompt uses the "reason required" message for a blank name as well, so this is the
    // expected text even though no reason is asked for.
    EXPECT_EQ(waitShown<QLabel>(QStringLiteral("cashAskTextError"))->text(),
              translate(QStringLiteral("cash.err.reason_required")));
    // The refused prompt is still open, so this fills in that one; "Create" is not pressed again.
    answer(QStringLiteral("Comptoir"));
    ASSERT_TRUE(waitShown<QWidget>(QStringLiteral("registerCard_C01")));
    // menuOf returns the entries it found and also triggers the one named in its second argument,
    // so the rename prompt is open after this line.
    EXPECT_EQ(menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("rename")),
              (QStringList{"rename", "archive", "flag"}));
    answer(QStringLiteral("Caisse 1"));
    // Reads the name back from the store, which proves that the rename was saved and not merely
    // displayed. value(0) gives a default register if the list is empty, where indexing would be
    // invalid.
    EXPECT_TRUE(until(
        [&] { return reread(await(cash().registers().registers()).value(0)).name == "Caisse 1"; }));
    (void)menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("flag"));
    answer(QStringLiteral("Écart inexpliqué"));
    // Each probe waits only briefly, so until can look again several times; a null result means
    // the label is not there yet.
    ASSERT_TRUE(
        until([&] { return waitShown<QLabel>(QStringLiteral("registerAnomaly"), 50) != nullptr; }));
    // The text typed as the reason for the flag is what the card shows to explain the anomaly.
    EXPECT_TRUE(waitShown<QLabel>(QStringLiteral("registerAnomaly"))
                    ->text()
                    .contains(QStringLiteral("Écart inexpliqué")));
    // Same list as for a hand-built anomaly without a session: flagging has removed "archive" and
    // "flag" until the anomaly is resolved.
    EXPECT_EQ(menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("resolve")),
              (QStringList{"rename", "resolve"}));
    answer(QStringLiteral("Recompté"));
    // The test is reversed here: null is the awaited result, as the label must go away once the
    // anomaly is resolved.
    EXPECT_TRUE(
        until([&] { return waitShown<QLabel>(QStringLiteral("registerAnomaly"), 50) == nullptr; }));
    (void)menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("archive"));
    // Archiving asks for a plain confirmation, unlike flagging and resolving, which ask for a
    // text.
    press(QStringLiteral("cashConfirmOk"));
    EXPECT_TRUE(
        until([&] { return waitShown<QLabel>(QStringLiteral("registersNone"), 50) != nullptr; }));
    // Passing true includes archived registers. The row is still there with its flag set, so
    // archiving hides a register and does not delete it.
    EXPECT_TRUE(await(cash().registers().registers(true)).value(0).archived);
    (void)panel;
}

// Follows a single session from its opening to its forced closing. Service amounts are in
// hundredths, so 10000 stands for 100,00, while the form fields take the amount as a person writes
// it.
TEST_F(CashPanelsTest,
       AnOpenRegisterIsAdjustedOnceCorrectedAndForceClosedWithItsInputsKeptOnARefusal) {
    const CashUser admin = linkedAdmin();
    const CashUser karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
    const CashRegister front =
        await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Comptoir")));
    services->cash.setTill(actorOf(karim));
    (void)await(cash().registers().openSession(actorOf(karim), front.uuid, 10000));
    // Kept for later: its session id lists the movements, its reference names the "Correct" button
    // and its uuid rereads its status.
    const CashMovement in = await(
        cash().registers().recordMovement(actorOf(karim), front.uuid, MovementKind::manualIn, 2500,
                                          CashCounterpart::owner, QStringLiteral("Apport")));
    auto* panel = showPanel(new CashRegistersPanel(*services, actorOf(admin)));
    auto* balance = waitShown<MoneyText>(QStringLiteral("registerBalance"));
    ASSERT_TRUE(balance);
    // 10000 at the opening plus 2500 paid in.
    EXPECT_EQ(balance->amount(), 12500);

    // An adjustment of 0 passes the form and is refused by the service; two saves, one movement.
    (void)menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("adjust"));
    auto* amount = waitShown<QLineEdit>(QStringLiteral("adjustAmount"));
    ASSERT_TRUE(amount);
    QTest::keyClicks(amount, QStringLiteral("0"));
    QTest::keyClicks(waitShown<QPlainTextEdit>(QStringLiteral("adjustReason")),
                     QStringLiteral("Piece trouvee"));
    press(QStringLiteral("adjustDialogSave"));
    EXPECT_TRUE(
        until([&] { return snack() == translate(QStringLiteral("cash.err.amount_invalid")); }));
    // The service's refusal must leave the dialog open; the steps below go on using the same
    // amount field.
    EXPECT_TRUE(waitShown<QWidget>(QStringLiteral("adjustDialog")));
    // setText replaces the 0 already in the field, where more key clicks would add to it. The 5 is
    // saved as 500.
    amount->setText(QStringLiteral("5"));
    // Fetched once so that the two clicks follow each other with no wait between them, as in a
    // quick double press.
    auto* save = waitShown<QPushButton>(QStringLiteral("adjustDialogSave"));
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(
        until([&] { return snack() == translate(QStringLiteral("cash.registers.adjusted")); }));
    // Lets pending work finish before counting; otherwise a second save could land after the check
    // and go unnoticed.
    settleWidgets();
    const QList<CashMovement> moves = await(cash().registers().sessionMovements(in.sessionId));
    EXPECT_EQ(
        std::count_if(moves.cbegin(), moves.cend(),
                      [](const CashMovement& m) { return m.kind == MovementKind::adjustment; }),
        1);
    // The label is looked up afresh at each probe, because a refresh may replace the card and its
    // widgets. 12500 plus the adjustment of 500 gives 13000.
    EXPECT_TRUE(until([&] {
        return waitShown<MoneyText>(QStringLiteral("registerBalance"))->amount() == 13000;
    }));

    // The movements dialog offers "Correct" on the manual movement and the adjustment only.
    (void)menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("movements"));
    ASSERT_TRUE(waitShown<QWidget>(QStringLiteral("sessionMovementsDialog")));
    auto* dialog = waitShown<QWidget>(QStringLiteral("sessionMovementsDialog"));
    // The payment in, the adjustment and one movement that came with the opening of the session.
    EXPECT_TRUE(until([&] { return dialog->findChildren<MovementTile*>().size() == 3; }));
    QStringList corrections;
    // The dialog has other buttons, such as the one that closes it, so those offering a correction
    // are picked out by their name prefix.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QStringLiteral("correct_"))) corrections << b->objectName();
    EXPECT_EQ(corrections.size(), 2);
    press(QStringLiteral("correct_") + in.reference);
    answer(QStringLiteral("Saisie en double"));
    // A correction adds a movement instead of removing one: the list grows from three to four and
    // the original stays, marked as reversed.
    EXPECT_TRUE(until([&] { return dialog->findChildren<MovementTile*>().size() == 4; }));
    EXPECT_EQ(await(cash().store().movement(in.uuid)).status, MovementStatus::reversed);
    press(QStringLiteral("sessionMovementsClose"));

    // Force close: a checked box with no amount is refused by the form; the service's refusal
    // leaves the dialog open with its inputs.
    (void)menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("force_close"));
    auto* reason = waitShown<QPlainTextEdit>(QStringLiteral("forceCloseReason"));
    ASSERT_TRUE(reason);
    // A stretched tick box toggles from its box and label, not from the empty width after them.
    waitShown<QCheckBox>(QStringLiteral("forceCloseCounted"))->click();
    press(QStringLiteral("forceCloseDialogSave"));
    // The reason is still empty at this point, so its error label is the one to look for.
    EXPECT_TRUE(waitShown<QLabel>(QStringLiteral("forceCloseReasonError")));
    QTest::keyClicks(reason, QStringLiteral("Caissier parti"));
    // Three decimals do not fit an amount kept in hundredths, so this save is expected to leave
    // the dialog open.
    QTest::keyClicks(waitShown<QLineEdit>(QStringLiteral("forceCloseAmount")),
                     QStringLiteral("99,999"));
    press(QStringLiteral("forceCloseDialogSave"));
    EXPECT_TRUE(waitShown<QWidget>(QStringLiteral("forceCloseDialog")));
    waitShown<QLineEdit>(QStringLiteral("forceCloseAmount"))->setText(QStringLiteral("120"));
    // The actor's profile is deactivated meanwhile: refused, the dialog keeps its inputs.
    await(db().execute(QStringLiteral("UPDATE cash_users SET active = 0 WHERE uuid = ?"),
                       admin.uuid));
    press(QStringLiteral("forceCloseDialogSave"));
    EXPECT_TRUE(
        until([&] { return snack() == translate(QStringLiteral("cash.err.user_inactive")); }));
    EXPECT_EQ(waitShown<QPlainTextEdit>(QStringLiteral("forceCloseReason"))->toPlainText(),
              QStringLiteral("Caissier parti"));
    // Once the profile is active again, the same dialog is saved with nothing retyped, which shows
    // that the kept inputs are still usable.
    await(db().execute(QStringLiteral("UPDATE cash_users SET active = 1 WHERE uuid = ?"),
                       admin.uuid));
    press(QStringLiteral("forceCloseDialogSave"));
    EXPECT_TRUE(until(
        [&] { return waitShown<QLabel>(QStringLiteral("registerNoSession"), 50) != nullptr; }));
    const QList<CashClosing> closings =
        await(cash().reports().closings(actorOf(admin), front.uuid));
    // Stops the test if the list has another size, since the lines below index its first entry.
    ASSERT_EQ(closings.size(), 1);
    EXPECT_EQ(closings[0].kind, ClosingKind::forced);
    // 100 + 25 in, 5 adjusted in, the 25 corrected out: 105,00 expected, 120,00 counted.
    EXPECT_EQ(closings[0].countedAmount, 12000);
    // The gap is the count minus the expected balance: 12000 - 10500 = 1500, positive because more
    // was counted than expected.
    EXPECT_EQ(closings[0].gap, 1500);
    (void)panel;
}

// The hand-over goes from Karim to Nadia, is moved to Yacine, then cancelled. Yacine is needed as
// a cashier who is neither the giver nor the current recipient.
TEST_F(CashPanelsTest, APendingHandOverIsReassignedAndCancelled) {
    const CashUser admin = linkedAdmin();
    const CashUser karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
    const CashUser nadia = addUser("Nadia", "Ouali", CashRole::cashier, kNadiaPin);
    const CashUser yacine = addUser("Yacine", "Haddad", CashRole::cashier, "4826");
    const CashRegister front =
        await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Comptoir")));
    services->cash.setTill(actorOf(karim));
    (void)await(cash().registers().openSession(actorOf(karim), front.uuid, 10000));
    // Kept so that the original transfer can be reread after the refused attempt and again after
    // the reassignment.
    const CashTransfer t = await(cash().registers().declareTransfer(actorOf(karim), front.uuid,
                                                                    10000, nadia.uuid, QString()));
    auto* panel = showPanel(new CashRegistersPanel(*services, actorOf(admin)));
    auto* line = waitShown<QLabel>(QStringLiteral("registerTransfer"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->text().contains(QStringLiteral("Karim Saidi → Nadia Ouali")));

    (void)menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("reassign"));
    auto* recipient = waitShown<QComboBox>(QStringLiteral("reassignRecipient"));
    ASSERT_TRUE(recipient);
    // Of the four profiles, the giver and the current recipient are left out, which leaves the
    // administrator and Yacine. The choices may arrive after the dialog opens, hence the wait.
    ASSERT_TRUE(until([recipient] { return recipient->count() == 2; }));
    EXPECT_EQ(recipient->itemText(0), QStringLiteral("Amina Belkacem (%1)").arg(admin.code));
    // Confirm with no recipient does nothing.
    QTest::keyClicks(waitShown<QPlainTextEdit>(QStringLiteral("reassignReason")),
                     QStringLiteral("Absente"));
    press(QStringLiteral("reassignDialogSave"));
    EXPECT_TRUE(waitShown<QWidget>(QStringLiteral("reassignDialog")));
    // Each choice carries its profile's uuid as item data, so the selection does not depend on the
    // order or wording of the list.
    recipient->setCurrentIndex(recipient->findData(yacine.uuid));
    // Refused by the service: the cash error text, the dialog and its choices stay.
    await(db().execute(QStringLiteral("UPDATE cash_users SET active = 0 WHERE uuid = ?"),
                       admin.uuid));
    press(QStringLiteral("reassignDialogSave"));
    EXPECT_TRUE(
        until([&] { return snack() == translate(QStringLiteral("cash.err.user_inactive")); }));
    ASSERT_TRUE(waitShown<QWidget>(QStringLiteral("reassignDialog")));
    EXPECT_EQ(recipient->currentData().toString(), yacine.uuid);
    EXPECT_EQ(waitShown<QPlainTextEdit>(QStringLiteral("reassignReason"))->toPlainText(),
              QStringLiteral("Absente"));
    // The refusal must also leave the store untouched: the hand-over to Nadia is still pending.
    EXPECT_EQ(await(cash().store().transfer(t.uuid)).status, TransferStatus::pending);
    await(db().execute(QStringLiteral("UPDATE cash_users SET active = 1 WHERE uuid = ?"),
                       admin.uuid));
    press(QStringLiteral("reassignDialogSave"));
    // The line is looked up again at each probe and may be missing while the panel refreshes, so
    // null counts as "not yet".
    EXPECT_TRUE(until([&] {
        auto* l = waitShown<QLabel>(QStringLiteral("registerTransfer"), 50);
        return l && l->text().contains(QStringLiteral("Yacine Haddad"));
    }));
    // Reassigning does not edit the recipient in place: the first transfer ends as cancelled while
    // the panel already shows one to Yacine.
    EXPECT_EQ(await(cash().store().transfer(t.uuid)).status, TransferStatus::cancelled);

    (void)menuOf(QStringLiteral("registerActions_C01"), QStringLiteral("cancel_transfer"));
    answer(QStringLiteral("Reprise par Karim"));
    EXPECT_TRUE(until(
        [&] { return waitShown<QLabel>(QStringLiteral("registerTransfer"), 50) == nullptr; }));
    // Cancelling the hand-over gives the register back its open status, so the session goes on and
    // is not closed.
    EXPECT_EQ(reread(front).status, RegisterStatus::open);
    (void)panel;
}

// Karim's open session matters throughout: it blocks his deactivation, counts as the history that
// blocks his deletion, and supplies the entry shown in his history dialog.
TEST_F(CashPanelsTest, TheCashiersPanelShowsTheProfilesAndRunsTheirActions) {
    const CashUser admin = linkedAdmin();
    const CashUser karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
    const CashRegister front =
        await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Comptoir")));
    services->cash.setTill(actorOf(karim));
    (void)await(cash().registers().openSession(actorOf(karim), front.uuid, 0));
    // A lock that has passed shows no chip; one in the future does.
    await(db().execute(QStringLiteral("UPDATE cash_users SET locked_until = ? WHERE uuid = ?"),
                       seams.clock.now().addSecs(-60), admin.uuid));
    // Lock times are taken from the fixture's clock, so the result does not depend on the real
    // time. They are written before the panel is built, so its first load sees them.
    await(db().execute(QStringLiteral("UPDATE cash_users SET locked_until = ? WHERE uuid = ?"),
                       seams.clock.now().addSecs(600), karim.uuid));
    auto* panel = showPanel(new CashUsersPanel(*services, actorOf(admin)));
    // From here on this local name hides the fixture's function own, which showPanel has already
    // called.
    auto* own = waitShown<DenseRow>(QStringLiteral("userRow_") + admin.code);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->findChild<Pill*>(QStringLiteral("userLocked")));
    EXPECT_TRUE(waitShown<DenseRow>(QStringLiteral("userRow_") + karim.code)
                    ->findChild<Pill*>(QStringLiteral("userLocked")));
    EXPECT_TRUE(own->subtitle().startsWith(admin.code + QStringLiteral(" · ") +
                                           translate(QStringLiteral("cash.enum.role.admin"))));
    // The own row has no toggle nor delete.
    EXPECT_EQ(menuOf(QStringLiteral("userActions_") + admin.code),
              (QStringList{"edit", "pin", "history"}));
    // Without a second argument menuOf only lists the entries, so nothing is triggered here.
    EXPECT_EQ(menuOf(QStringLiteral("userActions_") + karim.code),
              (QStringList{"edit", "pin", "history", "toggle", "delete"}));

    // Deactivating a cashier in session is refused; deleting one with history too.
    (void)menuOf(QStringLiteral("userActions_") + karim.code, QStringLiteral("toggle"));
    press(QStringLiteral("cashConfirmOk"));
    EXPECT_TRUE(until(
        [&] { return snack() == translate(QStringLiteral("cash.err.user_has_active_session")); }));
    (void)menuOf(QStringLiteral("userActions_") + karim.code, QStringLiteral("delete"));
    press(QStringLiteral("cashConfirmOk"));
    EXPECT_TRUE(
        until([&] { return snack() == translate(QStringLiteral("cash.err.user_has_history")); }));

    // The history lists the running session without an end nor an amount.
    (void)menuOf(QStringLiteral("userActions_") + karim.code, QStringLiteral("history"));
    // The reference is made of the register's code and a number; this is the first session on C01.
    auto* session = waitShown<DenseRow>(QStringLiteral("userSession_S-C01-000001"));
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->subtitle().endsWith(QStringLiteral(" → -")));
    EXPECT_FALSE(session->findChild<MoneyText*>());
    press(QStringLiteral("userHistoryClose"));

    // Resetting the PIN of a locked profile removes the chip.
    (void)menuOf(QStringLiteral("userActions_") + karim.code, QStringLiteral("pin"));
    QTest::keyClicks(waitShown<QLineEdit>(QStringLiteral("pinNew")), QStringLiteral("4826"));
    QTest::keyClicks(waitShown<QLineEdit>(QStringLiteral("pinConfirm")), QStringLiteral("4826"));
    press(QStringLiteral("resetPinDialogSave"));
    EXPECT_TRUE(until([&] {
        auto* row = waitShown<DenseRow>(QStringLiteral("userRow_") + karim.code, 50);
        return row && !row->findChild<Pill*>(QStringLiteral("userLocked"));
    }));

    // A new cashier, twice pressed, is created once; a never-used profile can be deleted.
    press(QStringLiteral("usersCreate"));
    QTest::keyClicks(waitShown<QLineEdit>(QStringLiteral("userFirstName")), QStringLiteral("Lina"));
    QTest::keyClicks(waitShown<QLineEdit>(QStringLiteral("userLastName")),
                     QStringLiteral("Mansouri"));
    QTest::keyClicks(waitShown<QLineEdit>(QStringLiteral("pinNew")), QStringLiteral("7391"));
    QTest::keyClicks(waitShown<QLineEdit>(QStringLiteral("pinConfirm")), QStringLiteral("7391"));
    auto* save = waitShown<QPushButton>(QStringLiteral("userDialogSave"));
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    // The message may hold more than the name, so only the name is looked for.
    EXPECT_TRUE(until([&] { return snack().contains(QStringLiteral("Lina Mansouri")); }));
    settleWidgets();
    QList<CashUser> users = await(cash().auth().allUsers(actorOf(admin)));
    // The administrator, Karim and the new cashier; a double creation would give four.
    ASSERT_EQ(users.size(), 3);
    // Relies on the order in which allUsers returns the profiles; the first name is checked next,
    // so a change of order shows up there.
    const CashUser lina = users[1];
    EXPECT_EQ(lina.firstName, QStringLiteral("Lina"));
    EXPECT_TRUE(lina.code.startsWith(QStringLiteral("CAI-")));
    // The store can be ahead of the screen, so the new row's button must appear before its menu is
    // opened.
    ASSERT_TRUE(until([&] {
        return waitShown<QToolButton>(QStringLiteral("userActions_") + lina.code, 50) != nullptr;
    }));
    (void)menuOf(QStringLiteral("userActions_") + lina.code, QStringLiteral("edit"));
    auto* last = waitShown<QLineEdit>(QStringLiteral("userLastName"));
    ASSERT_TRUE(last);
    // The edit form of a cashier must not offer the administrator role.
    EXPECT_FALSE(waitShown<QWidget>(QStringLiteral("userRoleAdmin"), 50));
    last->setText(QStringLiteral("Mansour"));
    press(QStringLiteral("userDialogSave"));
    EXPECT_TRUE(until([&] { return await(cash().store().user(lina.uuid)).lastName == "Mansour"; }));
    (void)menuOf(QStringLiteral("userActions_") + lina.code, QStringLiteral("delete"));
    press(QStringLiteral("cashConfirmOk"));
    // Unlike Karim, she has no session, so the deletion goes through and the count returns from
    // three to two.
    EXPECT_TRUE(until([&] { return await(cash().auth().allUsers(actorOf(admin))).size() == 2; }));
    (void)panel;
}

}  // namespace

// Compares the position of the cashier's name with that of its caption, on the left edge for
// left-to-right layouts and on the right edge for right-to-left ones.
TEST_F(CashPanelsTest, AnOpenRegistersValuesStartUnderTheirCaptionsInEitherDirection) {
    const CashUser admin = linkedAdmin();
    const CashUser karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
    const CashRegister front =
        await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Comptoir")));
    services->cash.setTill(actorOf(karim));
    (void)await(cash().registers().openSession(actorOf(karim), front.uuid, 10000));
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The same expectations run once per direction; the trace tells which one failed.
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        auto* panel = showPanel(new CashRegistersPanel(*services, actorOf(admin)));
        // Set on the window because child widgets inherit its layout direction unless they set
        // their own.
        panel->window()->setLayoutDirection(direction);
        ASSERT_TRUE(waitShown<MoneyText>(QStringLiteral("registerBalance")));
        // A Latin name under a caption: the name, narrower, lies on the caption's side.
        QLabel* caption = nullptr;
        // The caption is found by its translated text among the visible labels. The lambda stores
        // it in the outer variable, which is used after the wait.
        ASSERT_TRUE(until([&] {
            for (QLabel* label : panel->findChildren<QLabel*>())
                if (label->isVisible() &&
                    label->text() == translate(QStringLiteral("cash.registers.cashier")))
                    caption = label;
            return caption != nullptr;
        }));
        QWidget* box = caption->parentWidget();
        // Applies any pending layout change now, so the geometries read below are up to date.
        box->layout()->activate();
        QLabel* name = nullptr;
        // The box directly holds the caption and the value, so the label that is not the caption
        // is the name.
        for (QLabel* label : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label != caption) name = label;
        ASSERT_TRUE(name);
        ASSERT_TRUE(name->text().contains(QStringLiteral("Karim")));
        // If both labels had the same width, their left and right edges would both coincide and
        // the check below could not tell one side from the other.
        EXPECT_LT(name->width(), caption->width());
        // Both geometries are relative to the same parent box, so the edges can be compared
        // directly.
        if (direction == Qt::RightToLeft)
            EXPECT_EQ(name->geometry().right(), caption->geometry().right());
        else
            EXPECT_EQ(name->geometry().left(), caption->geometry().left());
        // Both rounds use the same object names, so this window is hidden before the next one is
        // shown.
        panel->window()->close();
    }
}
