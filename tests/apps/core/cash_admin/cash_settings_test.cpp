/*
 * Drives the cash settings cards and the products panel through their widgets, as a user would,
 * and checks the result in the stored data as well as on screen. A test prepares rows through the
 * services or plain SQL, shows one card in a window of its own, finds its fields by object name,
 * presses a button and waits for a snack bar text, a label or a stored value. The waiting matters
 * because saves and reloads finish later than the click that starts them. Stamp duty rules, the
 * interface language and the font width are set through static or free functions, so the tests
 * that change them also put them back.
 */
#include "apps/core/cash/pages/cash_products_panel.h"
#include "apps/core/cash/pages/cash_settings_cards.h"
#include "core/services/database/cash/cash_queries.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "tests/apps/core/cash_admin/cash_admin_fixture.h"
#include "tests/support/app_look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Every test here starts with an administrator who holds the manage_company_settings grant and
// with the legacy stamp duty rules. The cards act under actorOf(admin).
class CashSettingsTest : public CashAdminFixture {
  protected:
    // The base fixture comes first, since linkedAdmin and grant work on what it has set up.
    void SetUp() override {
        CashAdminFixture::SetUp();
        StampDuty::install(StampDutySettings::legacy());
        admin = linkedAdmin();
        grant({"manage_company_settings"});
    }
    // Puts the legacy rules back before the base fixture goes, because a test may have installed
    // others and they are not held by this object.
    void TearDown() override {
        StampDuty::install(StampDutySettings::legacy());
        CashAdminFixture::TearDown();
    }
    // Puts the card in a window made for it and returns the same pointer. The layout reparents the
    // card to the window, so the card is deleted along with the window and must not be deleted by
    // the test.
    template <typename W>
    W* showCard(W* card) {
        auto* window = own(new QWidget);
        (new QVBoxLayout(window))->addWidget(card);
        window->resize(900, 800);
        window->show();
        return card;
    }
    // Asks the station service again on each call, so a comparison sees what was saved and not
    // what the card displays.
    CashSettingsData stored() { return await(cash().station().settings()); }
    // Replaces the text of a field with key presses, so input handling runs as it does for a user;
    // an empty text just leaves the field cleared. The ASSERT returns from this helper only: the
    // calling test goes on after a missing field, with the failure recorded.
    void type(QWidget* root, const char* name, const QString& text) {
        auto* field = shownIn<QLineEdit>(root, QString::fromLatin1(name));
        ASSERT_TRUE(field) << name;
        field->clear();
        QTest::keyClicks(field, text);
    }

    CashUser admin;
    // Passed to the till mode card in place of real navigation; its replaced list is how a test
    // sees where the card went.
    TestLocation location{QStringLiteral("/setting/cash")};
};

// Only the last row of the table is stored. The others each break a limit, and the message must
// name the first broken one in the order attempts, lock, overdue.
TEST_F(CashSettingsTest, TheRulesCardSavesWithinTheLimitsAndReportsTheFirstOneBroken) {
    auto* card = showCard(new CashRulesCard(*services, actorOf(admin)));
    ASSERT_TRUE(until([card] { return card->loaded(); }));
    EXPECT_EQ(shownIn<QLineEdit>(card, QStringLiteral("rulesAttempts"))->text(),
              QStringLiteral("5"));
    EXPECT_TRUE(shownIn<QCheckBox>(card, QStringLiteral("rulesGapComment"))->isChecked());
    EXPECT_FALSE(shownIn<QCheckBox>(card, QStringLiteral("rulesDelivery"))->isChecked());
    // The rows sit on the edges of the limits. Attempts of 2 are refused, while 3 passes and the
    // lock is reported instead; 10 is stored. A lock of 0 or 121 is refused, and 1 and 120 pass.
    // Overdue is refused at 4 and stored at 1440. The row 2/0/30 breaks two limits and must report
    // the attempts, and text that is no number counts as a broken limit too.
    struct Case {
        const char* attempts;
        const char* lock;
        const char* overdue;
        const char* refusal;  // none: stored
    } cases[] = {{"", "5", "30", "cash.err.setting_attempts"},
                 {"2", "0", "30", "cash.err.setting_attempts"},
                 {"3", "0", "30", "cash.err.setting_lock"},
                 {"3", "121", "30", "cash.err.setting_lock"},
                 {"3", "1", "4", "cash.err.setting_overdue"},
                 {"abc", "1", "5", "cash.err.setting_attempts"},
                 {"10", "120", "1440", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attempts) + "/" + c.lock + "/" + c.overdue);
        type(card, "rulesAttempts", QString::fromLatin1(c.attempts));
        type(card, "rulesLock", QString::fromLatin1(c.lock));
        type(card, "rulesOverdue", QString::fromLatin1(c.overdue));
        // Overwrites the previous message. Neighbouring rows expect the same refusal, so without
        // this the wait below would be met at once by the text left from the row before.
        UIHelper::showSnackBar(QStringLiteral("-"));
        press(QStringLiteral("rulesSave"));
        if (c.refusal) {
            EXPECT_TRUE(
                until([&] { return snack() == translate(QString::fromLatin1(c.refusal)); }));
            // Still the initial 5, since no row before the last may store anything.
            EXPECT_EQ(stored().pinMaxAttempts, 5);
            // The typed values stay.
            EXPECT_EQ(shownIn<QLineEdit>(card, QStringLiteral("rulesLock"))->text(),
                      QString::fromLatin1(c.lock));
        } else {
            EXPECT_TRUE(
                until([&] { return snack() == translate(QStringLiteral("cash.settings.saved")); }));
            const CashSettingsData now = stored();
            EXPECT_EQ(now.pinMaxAttempts, 10);
            EXPECT_EQ(now.pinLockMinutes, 120);
            EXPECT_EQ(now.transferOverdueMinutes, 1440);
        }
    }
    // The switches are stored only with Save.
    shownIn<QCheckBox>(card, QStringLiteral("rulesDelivery"))->click();
    // This click turns stamp duty off, so it relies on the switch being on when the card loads.
    shownIn<QCheckBox>(card, QStringLiteral("rulesStampDuty"))->click();
    EXPECT_FALSE(stored().saleDelivery);
    press(QStringLiteral("rulesSave"));
    EXPECT_TRUE(until([&] { return stored().saleDelivery; }));
    // Needs no wait of its own: one Save writes both switches, and the line above has already seen
    // the other one stored.
    EXPECT_FALSE(stored().saleStampDuty);
}

// A save made while the switch is missing must not write a default over the stored choice.
TEST_F(CashSettingsTest, WithoutStampDutyTodayTheSwitchIsAbsentAndTheStoredValueKept) {
    // One set of rules, in force since 2024 and disabled, means no stamp duty applies today. It is
    // installed before the card is shown.
    StampDuty::install(StampDutySettings({StampDutyRules(
        {.from = QDate(2024, 1, 1), .enabled = false, .brackets = {StampDutyBracket(0, 1)}})}));
    // The value is stored as false beforehand because it is normally true: a save that fell back
    // to the default would then show up at the end of the test.
    CashSettingsData off = stored();
    off.saleStampDuty = false;
    await(cash().station().saveSettings(actorOf(admin), off));
    auto* card = showCard(new CashRulesCard(*services, actorOf(admin)));
    ASSERT_TRUE(until([card] { return card->loaded(); }));
    // Checked only after loaded(), when the card has its content, and with findChild, so that a
    // switch merely hidden would fail as well.
    EXPECT_FALSE(card->findChild<QCheckBox*>(QStringLiteral("rulesStampDuty")));
    type(card, "rulesOverdue", QStringLiteral("45"));
    press(QStringLiteral("rulesSave"));
    // The new overdue value shows that the save has gone through, which makes the next check
    // meaningful.
    EXPECT_TRUE(until([&] { return stored().transferOverdueMinutes == 45; }));
    EXPECT_FALSE(stored().saleStampDuty);
}

// With three attempts allowed, the first wrong PIN leaves 2, the second leaves 1 and the third
// locks the profile.
TEST_F(CashSettingsTest, TheOwnPinCardCountsAWrongCurrentPinAndKeepsTheFields) {
    CashSettingsData rules = stored();
    rules.pinMaxAttempts = 3;
    await(cash().station().saveSettings(actorOf(admin), rules));
    auto* card = showCard(new CashOwnPinCard(*services, actorOf(admin)));
    // Saving with empty fields shows an error under the field and uses up no attempt: the first
    // wrong PIN below still reports 2 left.
    press(QStringLiteral("ownPinSave"));
    EXPECT_TRUE(shownIn<QLabel>(card, QStringLiteral("pinCurrentError")));
    type(card, "pinNew", QStringLiteral("4826"));
    type(card, "pinConfirm", QStringLiteral("4826"));
    // The expected message carries the number left, so each round waits for a different text and
    // cannot be satisfied by the previous one.
    for (int left : {2, 1}) {
        type(card, "pinCurrent", QStringLiteral("1111"));
        press(QStringLiteral("ownPinSave"));
        const QString wrong = translate(QStringLiteral("cash.err.wrong_pin"),
                                        {{QStringLiteral("left"), QString::number(left)}});
        EXPECT_TRUE(until([&] { return snack() == wrong; })) << left;
        EXPECT_EQ(shownIn<QLineEdit>(card, QStringLiteral("pinNew"))->text(),
                  QStringLiteral("4826"));
    }
    // The last allowed attempt locks the profile.
    press(QStringLiteral("ownPinSave"));
    // Nothing was typed before this third press. It works only if the wrong 1111 is still in the
    // field, as an empty one would stop at the field error.
    EXPECT_TRUE(until([&] { return snack().contains(QStringLiteral("5")); }));
    EXPECT_TRUE(await(cash().store().user(admin.uuid)).lockedUntil.has_value());
    // Unlocked, the right PIN changes it and clears the fields.
    await(db().execute(QStringLiteral("UPDATE cash_users SET locked_until = NULL WHERE uuid = ?"),
                       admin.uuid));
    // Only the current PIN is typed. The new PIN and its confirmation are still the 4826 entered
    // before the wrong attempts.
    type(card, "pinCurrent", QString::fromLatin1(kAdminPin));
    press(QStringLiteral("ownPinSave"));
    EXPECT_TRUE(
        until([&] { return snack() == translate(QStringLiteral("cash.settings.pin_changed")); }));
    EXPECT_TRUE(shownIn<QLineEdit>(card, QStringLiteral("pinCurrent"))->text().isEmpty());
    EXPECT_TRUE(shownIn<QLineEdit>(card, QStringLiteral("pinNew"))->text().isEmpty());
    // Signing in with 4826 proves that the new PIN was stored and not merely announced.
    EXPECT_NO_THROW(await(cash().auth().authenticate(admin.uuid, QStringLiteral("4826"))));
}

// Three registers are created: C01 Comptoir is free, Bar is held by another device, and C03
// Terrasse belongs to this station. The list must offer the first and the last, and preselect the
// last.
TEST_F(CashSettingsTest, TheTillModeCardOffersTheFreeRegistersAndSwitchesAfterTheConfirmation) {
    const CashActor a = actorOf(admin);
    // Read for its device id, which is written on the station's own register further down.
    const CashStation station = await(cash().station().station());
    const CashRegister first =
        await(cash().registers().createRegister(a, QStringLiteral("Comptoir")));
    const CashRegister taken = await(cash().registers().createRegister(a, QStringLiteral("Bar")));
    const CashRegister mine =
        await(cash().registers().createRegister(a, QStringLiteral("Terrasse")));
    await(
        db().execute(QStringLiteral("UPDATE cash_registers SET device_id = 'other' WHERE uuid = ?"),
                     taken.uuid));
    // The station's own till register, listed after another free one, is the one chosen.
    await(db().execute(QStringLiteral("UPDATE cash_station SET till_register_id = ?"), mine.uuid));
    // A register carrying this station's device id still counts as available; only one held by a
    // different device is left out.
    await(db().execute(QStringLiteral("UPDATE cash_registers SET device_id = ? WHERE uuid = ?"),
                       station.deviceId, mine.uuid));
    const CashUser karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
    // The cashier is set on the till and opens a session on the station's register, so the
    // confirmation has a kept session to mention.
    services->cash.setTill(actorOf(karim));
    (void)await(cash().registers().openSession(actorOf(karim), mine.uuid, 5000));
    // The SQL above bypassed the services, so the test waits until services->cash knows the till
    // register before it builds the card.
    ASSERT_TRUE(until(
        [&] { return services->cash.station() && services->cash.station()->tillRegisterId; }));

    auto* card = showCard(new CashTillModeCard(*services, location, a));
    auto* choice = waitShown<QComboBox>(QStringLiteral("tillModeRegister"));
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->count(), 2);
    EXPECT_TRUE(choice->itemText(0).startsWith(QStringLiteral("C01 · Comptoir — ")));
    // The card's own choice and the data of the combo box must agree, and both differ from the
    // first item, which is Comptoir.
    EXPECT_EQ(card->chosen(), mine.uuid);
    EXPECT_EQ(choice->currentData().toString(), mine.uuid);

    // An administrator is set here so that the check after the switch can show that it was
    // cleared.
    services->cash.setAdmin(a);
    press(QStringLiteral("tillModeSwitch"));
    auto* message = waitShown<QLabel>(QStringLiteral("cashConfirmMessage"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().contains(QStringLiteral("C03 · Terrasse")));
    EXPECT_TRUE(message->text().contains(
        translate(QStringLiteral("cash.settings.till_session_kept"),
                  {{QStringLiteral("name"), QStringLiteral("Karim Saidi")}})));
    EXPECT_TRUE(message->text().endsWith(translate(QStringLiteral("cash.settings.till_back"))));
    press(QStringLiteral("cashConfirmOk"));
    // The card replaces the current location with the till. The station is read only after that,
    // once the switch is done.
    EXPECT_TRUE(until([&] { return location.replaced.contains(QStringLiteral("/till")); }));
    const CashStation now = await(cash().station().station());
    EXPECT_EQ(now.mode, StationMode::till);
    EXPECT_EQ(now.tillRegisterId, mine.uuid);
    EXPECT_FALSE(services->cash.admin().has_value());
    // Changing the mode must leave the cashier's open session alone.
    EXPECT_TRUE(await(cash().registers().activeSession(mine.uuid)).has_value());
    (void)first;
}

// The confirmation before till mode, with its longest message (a session kept open), is shown
// whole over the default window, a large one and a phone, in French and Arabic: the dialog in
// the window, its message to the warning about the administrator's PIN, and its buttons.
TEST_F(CashSettingsTest, TheTillModeConfirmationShowsItsWholeWarningAtEachWindowSize) {
    const ScopedApplicationLook look;
    const CashActor a = actorOf(admin);
    // A long register name makes the message longer, and so the layout harder to fit.
    const CashRegister mine =
        await(cash().registers().createRegister(a, QStringLiteral("Terrasse du front de mer")));
    const CashUser karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
    services->cash.setTill(actorOf(karim));
    (void)await(cash().registers().openSession(actorOf(karim), mine.uuid, 5000));
    // Clears the cashier from the till; the session stays open in the database, and it is what
    // lengthens the message.
    services->cash.setTill(std::nullopt);
    for (const char* language : {"fr", "ar"}) {
        switchLanguage(QString::fromLatin1(language));
        for (const QSize size : {QSize(1280, 720), QSize(1400, 900), QSize(400, 800)}) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3")
                             .arg(QString::fromLatin1(language))
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            // The root's text size of that width, as a phone gets it.
            AppFonts::setWindowWidth(size.width());
            auto* card = showCard(new CashTillModeCard(*services, location, a));
            // showCard gave the window its usual 900 by 800, so the size under test has to be
            // applied afterwards.
            card->window()->resize(size);
            services->cash.setAdmin(a);
            press(QStringLiteral("tillModeSwitch"));
            // A QPointer becomes null when the label is deleted, which is how the end of the loop
            // knows that the dialog is gone.
            const QPointer<QLabel> message =
                waitShown<QLabel>(QStringLiteral("cashConfirmMessage"));
            ASSERT_TRUE(message);
            // Sizes are measured below, so pending layout work has to be finished first.
            settleWidgets();
            QWidget* dialog = message->window();
            // The dialog is a window of its own. Nothing clips it to the card's window, so its
            // width and height are compared with the size directly.
            ASSERT_NE(dialog, card->window());
            EXPECT_TRUE(
                message->text().endsWith(translate(QStringLiteral("cash.settings.till_back"))));
            EXPECT_LE(dialog->width(), size.width());
            EXPECT_LE(dialog->height(), size.height());
            // Every line of the message has its room, inside the dialog.
            EXPECT_GE(message->height(), message->heightForWidth(message->width()));
            // The corner of each widget is mapped into dialog coordinates, because pos() would be
            // relative to its direct parent. A message or button that sticks out by a pixel fails.
            for (QWidget* w : {static_cast<QWidget*>(message.data()),
                               waitShown<QWidget>(QStringLiteral("cashConfirmOk")),
                               waitShown<QWidget>(QStringLiteral("cashConfirmCancel"))}) {
                ASSERT_TRUE(w);
                const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
                EXPECT_TRUE(dialog->rect().contains(r)) << w->objectName().toStdString();
            }
            // Cancelling leaves the station in its mode, so the next size starts from the same
            // state.
            press(QStringLiteral("cashConfirmCancel"));
            ASSERT_TRUE(until([&] { return !message; }));
            // The next round shows another card with the same object names, so this one is taken
            // off the screen to keep lookups by name from meeting two.
            card->window()->hide();
        }
    }
    // Font width and language outlast the test, so both are set to fixed values for whatever runs
    // next.
    AppFonts::setWindowWidth(1280);
    switchLanguage(QStringLiteral("fr"));
}

// The two empty cases have separate labels and texts, and the same card must move from one to the
// other.
TEST_F(CashSettingsTest, TheTillModeCardSaysSoWhenNoRegisterIsFreeAndOtherwiseWhenNoneExists) {
    const CashActor a = actorOf(admin);
    // None at all: the text that asks for one, not the one of registers used elsewhere.
    auto* card = showCard(new CashTillModeCard(*services, location, a));
    auto* missing = waitShown<QLabel>(QStringLiteral("tillModeNoRegister"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text(), translate(QStringLiteral("cash.settings.no_register")));
    EXPECT_NE(missing->text(), translate(QStringLiteral("cash.settings.no_free_register")));
    EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("tillModeNoFree")));

    // Every register used by another device.
    for (const char* name : {"Comptoir", "Bar"}) {
        // The card is already on screen and is not told about these changes. It has to notice them
        // and replace its label by itself.
        const CashRegister r =
            await(cash().registers().createRegister(a, QString::fromLatin1(name)));
        await(db().execute(
            QStringLiteral("UPDATE cash_registers SET device_id = 'other' WHERE uuid = ?"),
            r.uuid));
    }
    auto* none = waitShown<QLabel>(QStringLiteral("tillModeNoFree"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), translate(QStringLiteral("cash.settings.no_free_register")));
    EXPECT_FALSE(shown<QLabel>(card, QStringLiteral("tillModeNoRegister")));
    // No combo box may exist when there is nothing to choose.
    EXPECT_FALSE(card->findChild<QComboBox*>(QStringLiteral("tillModeRegister")));
}

// The rows differ in one respect each: Café is active and featured, Thé inactive and featured, Jus
// has no active flag, and Caramel is archived.
TEST_F(CashSettingsTest, TheProductsPanelSearchesFiltersTheFeaturedAndTogglesThem) {
    struct Row {
        const char* name;
        const char* active;  // "1", "0" or NULL
        bool featured;
        bool archived;
    } rows[] = {{"Café", "1", true, false},
                {"Thé", "0", true, false},
                {"Jus", nullptr, false, false},
                {"Caramel", "1", false, true}};
    // The active flag is put into the SQL text so that a row can hold a real NULL; the other
    // values are bound.
    for (const Row& r : rows)
        await(db().execute(
            QStringLiteral("INSERT INTO ProductCatalog (Name, Active, Archived, FeaturedInTill) "
                           "VALUES (?, %1, ?, ?)")
                .arg(r.active ? QString::fromLatin1(r.active) : QStringLiteral("NULL")),
            QString::fromUtf8(r.name), r.archived, r.featured));
    auto* panel = showCard(new CashProductsPanel(*services, actorOf(admin)));
    // Collects the titles of the visible rows only, in the order the panel holds them.
    auto rowNames = [panel] {
        QStringList names;
        for (DenseRow* row : panel->findChildren<DenseRow*>())
            if (row->isVisible()) names << row->title();
        return names;
    };
    ASSERT_TRUE(until([&] { return rowNames().size() == 3; }));
    // Sorted by name, whereas the rows were inserted as Café, Thé, Jus. Caramel is missing because
    // it is archived.
    EXPECT_EQ(rowNames(), (QStringList{"Café", "Jus", "Thé"}));
    EXPECT_EQ(panel->featuredCount(), 2);
    // Only the catalogue whose flag is false says "Inactive".
    QStringList inactive;
    // A subtitle that is not empty marks an inactive product. Jus, with NULL, must have none.
    for (DenseRow* row : panel->findChildren<DenseRow*>())
        if (row->isVisible() && !row->subtitle().isEmpty()) inactive << row->title();
    EXPECT_EQ(inactive, QStringList{"Thé"});
    // A search of blanks lists everything; a search narrows the list and the count.
    QTest::keyClicks(shownIn<QLineEdit>(panel, QStringLiteral("productsSearch")),
                     QStringLiteral("  "));
    EXPECT_TRUE(until([&] { return rowNames().size() == 3; }));
    // The search ignores case and keeps archived products out: "ca" would otherwise find Caramel
    // too.
    shownIn<QLineEdit>(panel, QStringLiteral("productsSearch"))->setText(QStringLiteral("ca"));
    EXPECT_TRUE(until([&] { return rowNames() == QStringList{"Café"}; }));
    // Thé is featured as well but does not match the search, so the count falls from 2 to 1.
    EXPECT_EQ(panel->featuredCount(), 1);
    shownIn<QLineEdit>(panel, QStringLiteral("productsSearch"))->setText(QStringLiteral("jus"));
    EXPECT_TRUE(until([&] { return rowNames() == QStringList{"Jus"}; }));
    // The search for "jus" stays in place, and Jus is not featured, so both filters together leave
    // no row.
    press(QStringLiteral("productsFeaturedOnly"));
    EXPECT_TRUE(
        until([&] { return waitShown<QLabel>(QStringLiteral("productsNone"), 50) != nullptr; }));
    EXPECT_EQ(panel->featuredCount(), 0);
    press(QStringLiteral("productsFeaturedOnly"));
    // Turning a switch on stores the flag; the reload moves the switch.
    const qint64 jus =
        await(db().select(QStringLiteral("SELECT ID FROM ProductCatalog WHERE Name = 'Jus'")))
            .value(0)
            .value(QStringLiteral("ID"))
            .toLongLong();
    // The switch is named after the product's row id, hence the query above.
    auto* toggle = waitShown<QCheckBox>(QStringLiteral("featured_%1").arg(jus));
    ASSERT_TRUE(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(until([&] { return panel->featuredCount() == 1; }));
    // Looked up again by name, so the check does not rely on the old widget outliving the reload.
    EXPECT_TRUE(waitShown<QCheckBox>(QStringLiteral("featured_%1").arg(jus))->isChecked());
}

}  // namespace
