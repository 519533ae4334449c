/*
 * Checks the account and sync settings page against a test back end, together with the input rules
 * and the progress panel it relies on. The two plain tests call the rules and the panel directly
 * with tables of values. The fixture tests prepare the local database and the signed-in account
 * first, then open the page, click its widgets by object name, wait for it to settle and compare
 * labels, page state, device binding and recorded requests. The order matters because the page
 * reads the session and the database while it opens, so a change or sign-in made beforehand
 * decides which question it asks.
 */
#include "apps/core/settings/account_sync_page.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/device_series/device_series.h"
#include "core/services/sync_service/sync_coordinator.h"
#include "tests/apps/core/settings/settings_fixture.h"

#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Holds the page under test and the helpers that drive it. A typical test seeds rows, calls
// open(), clicks, then calls settle() or waits for a named dialog before asserting, because the
// page's work is asynchronous and an assertion right after a click would see the old state.
class AccountSyncTest : public BackendSettingsFixture {
  protected:
    // Builds a new page and shows it in a window 900 wide. Both pointers are replaced on each
    // call, so a test that opens twice closes the first window beforehand and must not keep
    // widgets found in it.
    AccountSyncPage* open() {
        page = new AccountSyncPage(*services, location);
        root = window(page, 900);
        return page;
    }
    // Waits for the page's action (or its opening load) to end.
    bool settle() {
        // An action can pause on a question and stay busy until it is answered, so an open
        // question also counts as settled. The question is looked up once more after the wait,
        // which makes the result false only when the page is still working and no question is
        // showing.
        return settleUntil([this] { return !page->busy() && !openQuestion(); }) || openQuestion();
    }
    // Returns the first of the four known dialogs that is open, in the order listed, or null. A
    // new question on the page has to be added here, otherwise settle() would treat the pause as
    // unfinished work.
    QWidget* openQuestion() {
        for (const char* name : {"bind_dialog", "create_company_dialog", "account_change_dialog",
                                 "unsent_changes_dialog"})
            if (QWidget* dialog = openDialog(QString::fromLatin1(name))) return dialog;
        return nullptr;
    }
    // Button names are built from the dialog's name: "bind_dialog" with true clicks
    // "bind_dialog_yes", with false "bind_dialog_cancel". The assertion returns from this helper
    // alone, so the calling test goes on after a missing dialog and its own later checks still
    // run.
    void answer(const QString& dialog, bool yes) {
        QWidget* open = openDialog(dialog);
        ASSERT_NE(open, nullptr) << dialog.toStdString();
        clickOn(open, dialog + (yes ? QStringLiteral("_yes") : QStringLiteral("_cancel")));
    }
    QString text(const QString& name) {
        auto* label = shown<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Seeds the local company under ID 1, so it fits once per database. The registration form is
    // expected to start with this name and with the email written here.
    void localCompany(const char* name) {
        await(services->database.database().execute(
            "INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Email\", \"Tax_regime\") VALUES "
            "(1, ?, 'contact@atlas.dz', 'real')",
            QString::fromUtf8(name)));
    }
    // Adds one customer, which the tests count as one change waiting to be sent. It goes through
    // insert() where localCompany() uses execute(), and the returned value is dropped on purpose.
    void localChange() {
        (void)await(services->database.database().insert(
            "INSERT INTO \"Partner\" (\"FirstName\", \"PartnerType\") VALUES ('Yacine', "
            "'customer')"));
    }
    // Reads the binding from the database through a new DeviceBinding, so the answer does not
    // depend on what the page believes or shows.
    std::optional<qint64> bound() {
        return await(DeviceBinding(services->database).boundCompanyId());
    }

    // Both are null until open() runs and refer to the page opened last.
    AccountSyncPage* page = nullptr;
    QWidget* root = nullptr;
};

}  // namespace

TEST(AccountRules, PasswordsEmailsAndTableLabels) {
    struct Case {
        const char* password;
        bool accepted;
    };
    // The rows on either side of the length limit are "Abcdef1!" with 8 characters, accepted, and
    // "Abcde1!" with 7, refused. The next three refusals are long enough but lack a capital, a
    // digit and a special character in turn. A hyphen does not count as special, while a double
    // quote and a brace do. The last row shows that outer spaces count towards the length: it has
    // 10 characters with them and would have 6 without.
    for (const Case& c : QList<Case>{{"Abcdefg1!", true},
                                     {"Abcdef1!", true},
                                     {"Abcde1!", false},
                                     {"abcdefg1!", false},
                                     {"Abcdefgh!", false},
                                     {"Abcdefgh1", false},
                                     {"Abcdefg1\"", true},
                                     {"Abcdefg1-", false},
                                     {"  Abcd1{  ", true}})
        EXPECT_EQ(acceptablePassword(QString::fromUtf8(c.password)), c.accepted) << c.password;
    struct Mail {
        const char* email;
        bool accepted;
    };
    // Outer spaces are tolerated and inner ones are not. The refused rows lack a dot in the
    // domain, contain a space, lack the part before the @, or have two @ signs.
    for (const Mail& m : QList<Mail>{{" amina@atlas.dz ", true},
                                     {"amina@atlas", false},
                                     {"am ina@atlas.dz", false},
                                     {"@atlas.dz", false},
                                     {"a@b@c.dz", false}})
        EXPECT_EQ(acceptableEmail(QString::fromUtf8(m.email)), m.accepted) << m.email;
    // The expected labels are literal English, so the language is fixed first instead of relying
    // on what an earlier test left in the shared instance.
    Localization::instance().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(syncTableLabel(QStringLiteral("partner")), "customers & suppliers");
    // A table without a label of its own comes back under its raw name, and no table at all gives
    // an empty text.
    EXPECT_EQ(syncTableLabel(QStringLiteral("tamsira_x")), "tamsira_x");
    EXPECT_EQ(syncTableLabel(std::nullopt), "");
}

TEST(SyncPanel, ShowsPausedRunningAndRestingStates) {
    Localization::instance().setLanguage(QStringLiteral("en"));
    SyncProgressPanel panel;
    // Nothing is running here, so the blocking reason decides the status, even though 4 waiting
    // changes are passed along with it.
    SyncProgress paused;
    paused.blockedReason = "Not signed in.";
    panel.setProgress(paused, 4);
    EXPECT_EQ(panel.statusText(), "Sync paused: Not signed in.");

    SyncProgress sending;
    sending.running = true;
    // A running sweep takes precedence over a blocking reason; the status checked below must name
    // the table instead of this text.
    sending.blockedReason = "ignored while running";
    sending.phase = SyncPhase::sending;
    sending.table = "order_line";
    sending.sent = 3;
    sending.toSend = 12;
    sending.received = 0;
    panel.setProgress(sending, std::nullopt);
    EXPECT_EQ(panel.statusText(), "Sending order lines…");
    // The bar has a fixed scale of 1000 steps, so 3 sent out of 12 gives 3 / 12 * 1000 = 250.
    EXPECT_EQ(panel.bar()->maximum(), 1000);
    EXPECT_EQ(panel.bar()->value(), 250);
    EXPECT_EQ(panel.detailText(), "Sent 3 / 12  ·  Received 0");

    // The copy keeps sent at 3. With toSend at 0 there is no total to divide by, so the bar gets a
    // maximum of 0, which Qt draws as a busy indicator, and the detail line leaves out the sent
    // part altogether.
    SyncProgress receiving = sending;
    receiving.phase = SyncPhase::receiving;
    receiving.table = "x_table";
    receiving.toSend = 0;
    receiving.received = 7;
    panel.setProgress(receiving, std::nullopt);
    EXPECT_EQ(panel.statusText(), "Receiving x_table…");
    EXPECT_EQ(panel.bar()->maximum(), 0);  // indeterminate
    EXPECT_EQ(panel.detailText(), "Received 7");

    struct Rest {
        std::optional<qint64> own;
        std::optional<qint64> page;
        const char* status;
    };
    // The progress's own pending count wins over the page's when it is known: own 0 with page 5
    // reads as synced, and own 2 with page 0 reports 2 waiting. The page's count is used when the
    // progress has none, and with neither the panel says it is waiting for the first sync.
    for (const Rest& r : QList<Rest>{{std::nullopt, std::nullopt, "Waiting for the first sync…"},
                                     {std::nullopt, 0, "Everything is synced."},
                                     {2, 0, "2 change(s) waiting to be sent."},
                                     {0, 5, "Everything is synced."}}) {
        SyncProgress rest;
        rest.pending = r.own;
        panel.setProgress(rest, r.page);
        EXPECT_EQ(panel.statusText(), QString::fromUtf8(r.status));
        EXPECT_EQ(panel.detailText(), "");
    }
    // Once the sweep has ended the counts turn into a summary, 3 sent and 5 received, and the
    // failure is shown in a separate error text, so neither hides the other.
    SyncProgress done;
    done.sent = 3;
    done.received = 5;
    done.lastError = "HTTP 500";
    panel.setProgress(done, 0);
    EXPECT_EQ(panel.detailText(), "3 sent  ·  5 received");
    EXPECT_EQ(panel.errorText(), "Last attempt failed: HTTP 500");
}

TEST_F(AccountSyncTest, TheRegistrationFormRefusesWhatTheBackEndWouldAndKeepsItsInputs) {
    localCompany("Atlas Local");
    open();
    clickOn(root, "create_account_button");
    ASSERT_TRUE(settle());
    ASSERT_TRUE(page->registering());
    EXPECT_EQ(shown<QLineEdit>(root, "account_company_name")->text(), "Atlas Local");
    EXPECT_EQ(shown<QLineEdit>(root, "account_email")->text(), "contact@atlas.dz");

    // Four inputs are wrong at once, so all their errors have to appear together. A name of spaces
    // counts as empty. " abcd " is 6 characters as typed but 4 once trimmed, and it is refused,
    // whereas the 5 of "alice" pass further down. "Abcde1!" is one character short, and the
    // confirmation differs in its last character.
    typeInto(root, "account_company_name", "   ");
    typeInto(root, "account_username", " abcd ");
    typeInto(root, "account_password", "Abcde1!");
    typeInto(root, "account_confirm", "Abcde1?");
    // Drops the requests recorded so far, so the check for "/register" below sees just what this
    // click sent.
    takeRequests();
    clickOn(root, "register_button");
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("account_company_name_error"), translate("common.required"));
    EXPECT_EQ(text("account_first_name_error"), translate("common.required"));
    EXPECT_EQ(text("account_username_error"), translate("account.username_min"));
    EXPECT_EQ(text("account_password_error"), translate("account.password_rule"));
    EXPECT_EQ(text("account_confirm_error"), translate("account.passwords_mismatch"));
    // The email was filled in from the local company and is valid, so it must not be flagged along
    // with the others.
    EXPECT_EQ(shown<QLabel>(root, "account_email_error"), nullptr);
    EXPECT_TRUE(takeRequests().filter("/register").isEmpty());
    // Inputs kept.
    EXPECT_EQ(shown<QLineEdit>(root, "account_username")->text(), " abcd ");

    // The back end's refusal keeps the form open with its inputs.
    typeInto(root, "account_company_name", "Atlas Local");
    typeInto(root, "account_first_name", "Amina");
    typeInto(root, "account_last_name", "Benali");
    typeInto(root, "account_username", "alice");
    typeInto(root, "account_email", "amina@atlas.dz");
    // This password has 8 characters and passes the local rules, as do the other inputs, so the
    // request goes out and the refusal now comes from the back end, which already knows "alice".
    typeInto(root, "account_password", "Abcdef1!");
    typeInto(root, "account_confirm", "Abcdef1!");
    clickOn(root, "register_button");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(page->registering());
    EXPECT_EQ(page->error(), translate("auth.err.USER_NAME_DUPLICATED"));
    EXPECT_EQ(shown<QLineEdit>(root, "account_password")->text(), "Abcdef1!");
    // A refused registration must leave the device unbound, otherwise the next attempt would start
    // from a company that was never created.
    EXPECT_FALSE(bound());
}

TEST_F(AccountSyncTest, RegisteringBindsSignsInAndSyncsWithTheNewCompany) {
    localCompany("Atlas Local");
    open();
    clickOn(root, "create_account_button");
    ASSERT_TRUE(settle());
    typeInto(root, "account_first_name", " Amina ");
    typeInto(root, "account_last_name", "Benali");
    typeInto(root, "account_username", " amina.b ");
    typeInto(root, "account_password", "Atlas#2026");
    typeInto(root, "account_confirm", "Atlas#2026");
    // Registration is followed by a sign-in through the browser, so the account it will answer
    // with has to be ready before the click. Its name is "amina.b" without the spaces typed above,
    // which works only if the form trims the name.
    session.browser.setAccount({"amina.b", "Atlas#2026", {}});
    clickOn(root, "register_button");
    ASSERT_TRUE(settle());
    ASSERT_FALSE(page->error()) << page->error()->toStdString();
    ASSERT_EQ(page->companies().size(), 1);
    // Safe to dereference because the list was just asserted to hold one company. The binding, the
    // page's selection and the shared context must all carry this same id.
    const qint64 created = *page->companies().first().id();
    EXPECT_EQ(page->companies().first().companyName(), "Atlas Local");
    EXPECT_EQ(bound(), created);
    EXPECT_EQ(page->selectedCompanyId(), created);
    EXPECT_EQ(services->context.context()->selectedCompanyId, created);
    EXPECT_EQ(text("account_company_name_line"), "Atlas Local");
    EXPECT_FALSE(page->warning());
    EXPECT_FALSE(takeRequests().filter("POST /register").isEmpty());
    // The sweep works for the company the device holds.
    session.company.id = created;

    // A real sweep against the back end: the local change goes, the panel follows it.
    localChange();
    // Collects the progress reports in order. The sending phase is over by the time settle()
    // returns, so it can be verified only from this record and not from the panel.
    QList<SyncProgress> seen;
    QObject::connect(&services->sync.progress(), &SyncProgressNotifier::changed,
                     [&seen](const SyncProgress& p) { seen << p; });
    clickOn(root, "sync_now_button");
    ASSERT_TRUE(settle());
    ASSERT_FALSE(page->error()) << page->error()->toStdString();
    ASSERT_FALSE(seen.isEmpty());
    // The company may go out along with the partner, so the test asks for at least one sent row
    // and then builds the expected summary from the last report instead of fixed numbers.
    EXPECT_GE(seen.last().sent, 1);
    EXPECT_EQ(page->info(), translate("sync.done_summary",
                                      {{"sent", QString::number(seen.last().sent)},
                                       {"received", QString::number(seen.last().received)}}));
    EXPECT_EQ(page->pendingCount(), 0);
    // The last report describes a finished sweep, so the whole record is searched for one that was
    // running and sending.
    bool sending = false;
    for (const SyncProgress& p : seen)
        sending = sending || (p.running && p.phase == SyncPhase::sending);
    EXPECT_TRUE(sending);
    EXPECT_EQ(page->progressPanel()->statusText(), translate("sync.all_synced"));
}

TEST_F(AccountSyncTest, AnUnboundDeviceWithChangesAsksBeforeLinking) {
    // The waiting change has to exist before the page opens: local data on an unbound device is
    // what makes linking it to a company a question.
    localChange();
    signInTo(BackendPeer::alice(), std::nullopt);
    // Opening while signed in selects the company, which asks at once.
    open();
    ASSERT_TRUE(settleUntil([this] { return openDialog("bind_dialog") != nullptr; }));
    EXPECT_EQ(shown<QLabel>(openDialog("bind_dialog"), "bind_dialog_text")->text(),
              translate("sync.bind_body", {{"name", "Atlas Commerce"}}));
    answer("bind_dialog", false);
    ASSERT_TRUE(settleUntil([this] { return page->warning().has_value(); }));
    EXPECT_EQ(page->warning(), translate("sync.unbound_warning"));
    EXPECT_EQ(text("sync_warning"), translate("sync.unbound_warning"));
    EXPECT_FALSE(bound());
    // Cancelling stores nothing, so a newly opened page must ask the same question again. The
    // first window is closed so that the dialog found next belongs to the new page.
    closeWindows();

    int requested = 0;
    // Subscribed after the cancelled attempt, so the count covers the accepted one alone.
    auto subscription = services->bus.on<SyncRequestedEvent>(
        [&requested](const SyncRequestedEvent&) { ++requested; });
    open();
    ASSERT_TRUE(settleUntil([this] { return openDialog("bind_dialog") != nullptr; }));
    answer("bind_dialog", true);
    // Binding and counting the waiting changes finish at different moments, so the wait covers
    // both before the assertions read them.
    ASSERT_TRUE(settleUntil([this] { return bound().has_value() && page->pendingCount(); }));
    EXPECT_EQ(bound(), 1);
    EXPECT_FALSE(page->warning());
    EXPECT_GE(requested, 1);
}

TEST_F(AccountSyncTest, ADeviceOfAnotherCompanySaysWhichOne) {
    // Company 7 is bound before the sign-in, while the account's company is 1. The warning names
    // the bound one by its id.
    await(DeviceBinding(services->database).bind(7));
    signInTo(BackendPeer::alice(), 1);
    open();
    ASSERT_TRUE(settleUntil([this] { return page->warning().has_value(); }));
    EXPECT_EQ(page->warning(), translate("sync.other_company_warning", {{"id", "7"}}));
}

TEST_F(AccountSyncTest, AnAccountWithoutCompanyAsksBeforeCreatingTheLocalOne) {
    localCompany("Boulangerie Atlas");
    // This account has no company on the back end, so signing in ends with an offer to create the
    // local one there.
    session.browser.setAccount(BackendPeer::carol());
    open();
    clickOn(root, "sign_in_button");
    ASSERT_TRUE(settleUntil([this] { return openDialog("create_company_dialog") != nullptr; }));
    answer("create_company_dialog", false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(page->companies().isEmpty());
    EXPECT_EQ(text("account_no_companies"), translate("account.no_companies"));
    EXPECT_FALSE(bound());

    closeWindows();
    // The session is still signed in, so opening the page is enough to bring the question back
    // without another click on the sign-in button.
    open();
    ASSERT_TRUE(settleUntil([this] { return openDialog("create_company_dialog") != nullptr; }));
    answer("create_company_dialog", true);
    ASSERT_TRUE(settleUntil([this] { return !page->companies().isEmpty(); }));
    EXPECT_EQ(page->companies().first().companyName(), "Boulangerie Atlas");
    // Accepting both creates the company and binds the device to it, so the two ids have to match.
    EXPECT_EQ(bound(), page->companies().first().id());
}

TEST_F(AccountSyncTest, AnotherAccountAsksBeforeEmptyingAndNeverWhileChangesWait) {
    bool emptied = false;
    // Replaces the real emptying with a flag, which shows whether the page got as far as emptying
    // in each of the three attempts below.
    session.hooks.onReset = [&emptied]() -> QCoro::Task<QString> {
        emptied = true;
        co_return QString();
    };
    session.hooks.onReinit = [this]() -> QCoro::Task<void> { co_await services->context.reinit(); };
    // Signing in and out again leaves the device with a previous user. Without that, the next
    // account would not count as a change of account.
    session.signIn(BackendPeer::alice());
    await(session.auth->logout());
    session.browser.setAccount(BackendPeer::carol());

    // Changes still waiting: refused, nothing emptied, nobody signed in.
    localChange();
    open();
    clickOn(root, "sign_in_button");
    ASSERT_TRUE(settleUntil([this] { return openDialog("unsent_changes_dialog") != nullptr; }));
    EXPECT_EQ(
        shown<QLabel>(openDialog("unsent_changes_dialog"), "unsent_changes_dialog_text")->text(),
        translate("account.unsent_body", {{"count", "1"}}));
    // Even the "yes" button of this dialog does not go ahead: the page reports a refusal, because
    // emptying would lose the change that was never sent.
    clickOn(openDialog("unsent_changes_dialog"), "unsent_changes_dialog_yes");
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->error(), translate("auth.account_change_refused"));
    EXPECT_FALSE(emptied);
    EXPECT_FALSE(session.auth->currentUserId());

    // Nothing waiting: asked; "Cancel" keeps the data.
    await(services->database.database().execute("DELETE FROM \"SyncOutbox\""));
    // The partner itself is removed as well as its outbox entry. The condition on "Remote_ID"
    // limits this to a row that the back end has not given an id.
    await(services->database.database().execute(
        "DELETE FROM \"Partner\" WHERE \"FirstName\" = 'Yacine' AND \"Remote_ID\" IS NULL"));
    clickOn(root, "sign_in_button");
    ASSERT_TRUE(settleUntil([this] { return openDialog("account_change_dialog") != nullptr; }));
    answer("account_change_dialog", false);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(emptied);
    EXPECT_FALSE(session.auth->currentUserId());

    // Confirmed: emptied, and the company to set up again leads to the onboarding.
    clickOn(root, "sign_in_button");
    ASSERT_TRUE(settleUntil([this] { return openDialog("account_change_dialog") != nullptr; }));
    answer("account_change_dialog", true);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(emptied);
    EXPECT_EQ(session.auth->currentUserId(), "user-carol");
    // The list holds exactly one entry, so the refused and the cancelled attempts did not navigate
    // anywhere.
    EXPECT_EQ(location.named, QStringList{"onboarding"});
}

TEST_F(AccountSyncTest, TheOwnerSetsTheSeriesWhenTheBackEndGivesNone) {
    signInTo(BackendPeer::alice(), 1);
    open();
    ASSERT_TRUE(settleUntil([this] { return shown<QLineEdit>(root, "series_code") != nullptr; }));
    EXPECT_EQ(text("series_value"), translate("account.series_none"));
    // "CMD" is refused with the page's error and the field stays for another try. "b2" is accepted
    // and stored in capitals as "B2", after which the field disappears because the series is set.
    typeInto(root, "series_code", "CMD");
    clickOn(root, "series_set_button");
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->error(), translate("sync.series.invalid"));
    typeInto(root, "series_code", "b2");
    clickOn(root, "series_set_button");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(page->error());
    EXPECT_EQ(page->seriesCode(), "B2");
    EXPECT_EQ(text("series_value"), "B2");
    EXPECT_EQ(shown<QLineEdit>(root, "series_code"), nullptr);

    // A member reads the series and cannot choose one.
    closeWindows();
    // The series set by the owner is cleared first. Otherwise the field would be missing for the
    // member simply because a series exists, and the check would say nothing about his role.
    await(services->database.database().execute("UPDATE \"SyncState\" SET \"SeriesCode\" = NULL"));
    await(session.auth->logout());
    signInTo(BackendPeer::bob(), 1);
    open();
    // Waiting for the value label shows that the section has been drawn, which gives meaning to
    // the missing field checked next.
    ASSERT_TRUE(settleUntil([this] { return shown<QLabel>(root, "series_value") != nullptr; }));
    EXPECT_EQ(shown<QLineEdit>(root, "series_code"), nullptr);
}

TEST_F(AccountSyncTest, SigningOutEmptiesTheCompanyAndTheSelection) {
    signInTo(BackendPeer::alice(), 1);
    open();
    // The companies can appear while the page is still loading, so the test also waits for it to
    // be idle before clicking.
    ASSERT_TRUE(settleUntil([this] { return !page->companies().isEmpty() && !page->busy(); }));
    clickOn(root, "sign_out_button");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(page->companies().isEmpty());
    EXPECT_FALSE(page->selectedCompanyId());
    EXPECT_NE(shown<QPushButton>(root, "create_account_button"), nullptr);
}

TEST_F(AccountSyncTest, AFailedReadOfTheCompaniesShowsTheStatusLineAndRetryReadsAgain) {
    signInTo(BackendPeer::alice(), 1);
    // The rule matches GET on "/companies" alone, so the sign-in done before it and the other
    // calls are not affected.
    ASSERT_TRUE(
        session.peer.addFailure({{"method", "GET"}, {"path", "/companies"}, {"status", 503}}));
    open();
    // A failed read counts as a load too: the counter is 1 after the 503 and 2 after the retry,
    // which makes it a reliable signal where the empty company list is not.
    ASSERT_TRUE(settleUntil([this] { return page->companyLoads() == 1; }));
    auto* line = shown<QLabel>(root, "account_error");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), translate("auth.fail.load_companies") + " (503)");
    EXPECT_EQ(page->error(), line->text());
    EXPECT_TRUE(page->companies().isEmpty());

    // The rule has to go before the retry, or the second read could meet the same failure.
    ASSERT_TRUE(session.peer.clearFailures());
    clickOn(root, "account_retry");
    ASSERT_TRUE(settleUntil([this] { return page->companyLoads() == 2 && !page->busy(); }));
    ASSERT_EQ(page->companies().size(), 1);
    EXPECT_EQ(page->selectedCompanyId(), 1);
    EXPECT_FALSE(page->error());
    EXPECT_EQ(shown<QWidget>(root, "account_status"), nullptr);
}
