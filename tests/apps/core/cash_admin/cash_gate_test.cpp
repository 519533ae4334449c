/*
 * Checks which screen the cash gate chooses from the account, its permissions, its linked
 * administrator profile and whether the page is for administrators only. The tests set up that
 * state first, then build a gate through gate(), which waits until loading is over, and compare
 * shown() and the page that was built. Further tests follow an open gate while its profile
 * changes, fill in the card that creates a profile, and go through the two places that use the
 * gate: the settings tabs and the journal route. When the signed-in account or the standalone flag
 * changes, a new gate is built to see the effect.
 */
#include "apps/core/cash/kordavel/cash_setting_page.h"
#include "apps/core/cash/kordavel/kordavel_cash_gate.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "tests/apps/core/cash_admin/cash_admin_fixture.h"

#include <QTabBar>
#include <QTabWidget>

using namespace kordavel;
using namespace kordavel::test;

namespace {

using Shown = KordavelCashGate::Shown;

class CashGateTest : public CashAdminFixture {
  protected:
    // A gate whose page is a label naming the actor it was given.
    KordavelCashGate* gate(bool adminOnly) {
        auto* window = own(new QWidget);
        auto* layout = new QVBoxLayout(window);
        // The gate calls this factory with the actor it settled on, so the label's text shows
        // whether the page got a read-only actor or the administrator. The object name is what
        // pageText() searches for.
        auto* g = new KordavelCashGate(*services, adminOnly, [](const CashActor& actor) {
            auto* page = new QLabel(actor.readOnly() ? QStringLiteral("read-only")
                                                     : QStringLiteral("admin ") + actor.name());
            page->setObjectName(QStringLiteral("gatedPage"));
            return page;
        });
        layout->addWidget(g);
        window->resize(1000, 800);
        window->show();
        // Callers read shown() straight away, so the gate must have left its loading state. A
        // time-out is recorded as a failure, but the gate is still returned.
        EXPECT_TRUE(until([g] { return g->shown() != Shown::loading; }));
        settleWidgets();
        return g;
    }
    // Empty when the gate built no page, as with a refusal or the create card.
    QString pageText(KordavelCashGate* g) {
        auto* page = g->findChild<QLabel*>(QStringLiteral("gatedPage"));
        return page ? page->text() : QString();
    }
};

// The rows fix the order of the rules. The page's own permission comes first: view_accounting on a
// routed page, manage_company_settings in the settings. With it, a linked profile opens the page;
// without a profile, a routed page becomes read-only and the settings offer the create card. One
// row stands apart: on a routed page, manage_company_settings alone with no profile leads to the
// create card, not to a refusal.
TEST_F(CashGateTest, TheDecisionTableFollowsTheProfileAndThePermissions) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> permissions;
        bool profile;
        bool adminOnly;
        Shown shown;
    };
    const Case cases[] = {
        {"admin on a routed page", {"view_accounting"}, true, false, Shown::page},
        {"admin in the settings", {"manage_company_settings"}, true, true, Shown::page},
        // The page's own permission holds even for a linked administrator.
        {"admin without view_accounting",
         {"manage_company_settings"},
         true,
         false,
         Shown::noAccess},
        {"admin without the settings right", {"view_accounting"}, true, true, Shown::noAccess},
        {"reader on a routed page",
         {"view_accounting", "manage_company_settings"},
         false,
         false,
         Shown::readOnly},
        {"reader in the settings",
         {"view_accounting", "manage_company_settings"},
         false,
         true,
         Shown::createCard},
        {"reader in the settings, no right", {"view_accounting"}, false, true, Shown::noAccess},
        {"owner on a routed page", {"manage_company_settings"}, false, false, Shown::createCard},
        {"nobody", {}, false, false, Shown::noAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without any profile, so one created for an earlier row cannot decide
        // this one. The grant replaces the previous set as well: the last row grants nothing and
        // expects a refusal. Both come before the gate is built.
        await(db().execute(QStringLiteral("DELETE FROM cash_users")));
        if (c.profile) (void)linkedAdmin();
        grant(c.permissions);
        KordavelCashGate* g = gate(c.adminOnly);
        EXPECT_EQ(g->shown(), c.shown);
        if (c.shown == Shown::page) {
            EXPECT_EQ(pageText(g), QStringLiteral("admin Amina Belkacem"));
        }
        // The page is built here too, with a read-only actor, and the notice stands beside it.
        if (c.shown == Shown::readOnly) {
            EXPECT_EQ(pageText(g), QStringLiteral("read-only"));
            EXPECT_TRUE(shownIn<QLabel>(g, QStringLiteral("cashGateReadOnly")));
        }
        if (c.shown == Shown::noAccess) {
            auto* refusal = g->findChild<QLabel*>(QStringLiteral("cashGateNoAccess"));
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->text(), translate(QStringLiteral("cash.gate.no_access")));
        }
        g->window()->hide();
    }
}

TEST_F(CashGateTest, DeactivatingTheProfileFallsBackAtOnceAndAnotherAccountFindsNone) {
    grant({"view_accounting"});
    // Two administrators exist, but only this one is linked to the account. Once it is
    // deactivated, the gate must not take Nadia's profile in its place.
    const CashUser admin = linkedAdmin();
    (void)addUser("Nadia", "Ouali", CashRole::admin, kNadiaPin);
    KordavelCashGate* g = gate(false);
    ASSERT_EQ(g->shown(), Shown::page);
    // Kept to compare the widget itself: a rebuilt page would show the same text but lose what the
    // administrator had entered.
    QWidget* page = g->page();
    // A write elsewhere keeps the page the administrator works on.
    (void)await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Comptoir")));
    EXPECT_TRUE(until([g] { return g->findChild<QObject*>() && true; }));
    settleWidgets();
    EXPECT_EQ(g->page(), page);
    // No reload is asked for; the open gate has to notice the write. It falls back to read-only,
    // not to a refusal, because view_accounting is still granted.
    await(db().execute(QStringLiteral("UPDATE cash_users SET active = 0 WHERE uuid = ?"),
                       admin.uuid));
    EXPECT_TRUE(until([g] { return g->shown() == Shown::readOnly; }));
    // Signed in as another account, the context's id is no longer the signed-in one.
    account = QStringLiteral("acc-2");
    // The open gate is left alone and a new one is built under the changed account. The mismatch
    // ends in the error state, not in an offer to create a profile.
    KordavelCashGate* other = gate(false);
    EXPECT_EQ(other->shown(), Shown::error);
}

TEST_F(CashGateTest, TheCreateCardPrefillsTheNamesAndCreatesOneProfile) {
    grant({"manage_company_settings"});
    // The first word becomes the first name and the rest, with runs of spaces reduced to one, the
    // last name: "  Amina   Ben   Belkacem  " gives "Amina" and "Ben Belkacem". A single word
    // leaves the last name empty.
    const struct {
        const char* full;
        const char* first;
        const char* last;
    } names[] = {{"  Amina   Ben   Belkacem  ", "Amina", "Ben Belkacem"},
                 {"Amina", "Amina", ""},
                 {"", "", ""}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.full);
        // Set before the gate is built, since the card's fields are read as soon as it is shown.
        context().context()->fullName = QString::fromUtf8(n.full);
        KordavelCashGate* g = gate(true);
        ASSERT_EQ(g->shown(), Shown::createCard);
        EXPECT_EQ(shownIn<QLineEdit>(g, QStringLiteral("adminFirstName"))->text(), n.first);
        EXPECT_EQ(shownIn<QLineEdit>(g, QStringLiteral("adminLastName"))->text(), n.last);
        // press() further down gets just an object name, so the cards of these rounds are hidden
        // before it looks for adminCreate.
        g->window()->hide();
    }
    // Tabs and no-break spaces separate words too, just like plain spaces.
    EXPECT_EQ(CreateCashAdminCard::splitName(QStringLiteral("\tA  B\u00a0C ")),
              std::make_pair(QStringLiteral("A"), QStringLiteral("B C")));

    context().context()->fullName = QStringLiteral("Amina Belkacem");
    KordavelCashGate* g = gate(true);
    // A blank name and a trivial PIN keep the form from sending anything.
    shownIn<QLineEdit>(g, QStringLiteral("adminLastName"))->setText(QStringLiteral("  "));
    // The same PIN goes into both fields, so the error expected is about a trivial PIN and not
    // about two that differ.
    QTest::keyClicks(shownIn<QLineEdit>(g, QStringLiteral("pinNew")), QStringLiteral("1234"));
    QTest::keyClicks(shownIn<QLineEdit>(g, QStringLiteral("pinConfirm")), QStringLiteral("1234"));
    press(QStringLiteral("adminCreate"));
    // Both errors are expected after one press: the form checks the name and the PIN together
    // instead of stopping at the first problem.
    EXPECT_EQ(shownIn<QLabel>(g, QStringLiteral("adminLastNameError"))->text(),
              translate(QStringLiteral("cash.err.name_required")));
    EXPECT_EQ(shownIn<QLabel>(g, QStringLiteral("pinNewError"))->text(),
              translate(QStringLiteral("cash.err.pin_trivial")));
    shownIn<QLineEdit>(g, QStringLiteral("adminLastName"))->setText(QStringLiteral("Belkacem"));
    for (const char* name : {"pinNew", "pinConfirm"}) {
        auto* field = shownIn<QLineEdit>(g, QString::fromLatin1(name));
        // keyClicks() types into the text already there, so without clearing, the new PIN would be
        // added to "1234".
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(kAdminPin));
    }
    // Two quick presses: the second meets the busy flag.
    auto* button = shownIn<QPushButton>(g, QStringLiteral("adminCreate"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(until([g] { return g->shown() == Shown::page; }));
    EXPECT_EQ(snack(), translate(QStringLiteral("cash.gate.created")));
    const QList<CashUser> users = await(db().selectFrom(db().cashUsers()));
    // The whole table is read, so a second profile from the second click would show up here.
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].linkedUserId, QStringLiteral("acc-1"));
    EXPECT_TRUE(users[0].code.startsWith(QStringLiteral("ADM-")));
    // A second creation for the same account is refused.
    const CashException refused = [&] {
        // Turns the exception into a value that can be compared. If nothing is thrown, the code
        // "none" makes the check fail with a readable difference.
        try {
            (void)await(cash().auth().createLinkedAdmin(QStringLiteral("acc-1"),
                                                        QStringLiteral("A"), QStringLiteral("B"),
                                                        QStringLiteral("4826")));
        } catch (const CashException& e) {
            return e;
        }
        return CashException(QStringLiteral("none"));
    }();
    EXPECT_EQ(refused.code(), QStringLiteral("admin_profile_exists"));
}

TEST_F(CashGateTest, WithoutAnAccountTheProfileIsLinkedToLocalOnAStandaloneDevice) {
    grant({"manage_company_settings", "view_accounting"});
    // Three things make the local case: no signed-in account, a standalone device and no user id
    // in the context.
    account.reset();
    standalone = true;
    context().context()->userId.reset();
    EXPECT_EQ(KordavelCashGate::kordavelUserId(context()), QStringLiteral("local"));
    KordavelCashGate* g = gate(true);
    ASSERT_EQ(g->shown(), Shown::createCard);
    // Only the PIN is typed; the name fields were filled from the context, which is where the
    // first name "Amina" checked below comes from.
    for (const char* name : {"pinNew", "pinConfirm"})
        QTest::keyClicks(shownIn<QLineEdit>(g, QString::fromLatin1(name)),
                         QString::fromLatin1(kAdminPin));
    press(QStringLiteral("adminCreate"));
    EXPECT_TRUE(until([g] { return g->shown() == Shown::page; }));
    EXPECT_EQ(await(cash().auth().linkedAdmin(QStringLiteral("local")))->firstName,
              QStringLiteral("Amina"));
    // Bound to a company with an account, "local" stands for nobody any more.
    standalone = false;
    // The profile linked to "local" still exists, but without an account on a device that is no
    // longer standalone the gate reports an error instead of using it.
    KordavelCashGate* bound = gate(false);
    EXPECT_EQ(bound->shown(), Shown::error);
}

TEST_F(CashGateTest, TheSettingsTabsFollowTheTabParameter) {
    grant({"manage_company_settings"});
    (void)linkedAdmin();
    // An unknown key and a missing one both open the first tab. The key "rules" stands for index 4
    // and "cashiers" for index 2, even when other parameters follow.
    struct Case {
        const char* location;
        int index;
    } cases[] = {{"/setting/cash?tab=rules", 4},
                 {"/setting/cash?tab=nothing", 0},
                 {"/setting/cash", 0},
                 {"/setting/cash?tab=cashiers&x=1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        TestLocation location(QString::fromLatin1(c.location));
        auto* window = own(new QWidget);
        auto* layout = new QVBoxLayout(window);
        auto* page = new CashSettingPage(*services, location);
        layout->addWidget(page);
        window->resize(1100, 800);
        window->show();
        // The tab widget belongs to the gated page, so it is looked up after the gate has opened.
        ASSERT_TRUE(until([page] { return page->gate()->shown() == Shown::page; }));
        auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("cashSettingTabBar"));
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->count(), 5);
        EXPECT_EQ(tabs->currentIndex(), c.index);
        EXPECT_EQ(tabs->tabText(4), translate(QStringLiteral("cash.nav.settings")));
        if (c.index == 2) {
            // Choosing a tab writes its key, the other parameters kept.
            tabs->tabBar()->setCurrentIndex(3);
            settleWidgets();
            ASSERT_FALSE(location.replaced.isEmpty());
            // The last address written is parsed rather than compared as text, so the order of its
            // parameters does not matter.
            const QUrl now(location.replaced.last());
            EXPECT_EQ(QUrlQuery(now).queryItemValue(QStringLiteral("tab")),
                      QStringLiteral("products"));
            EXPECT_EQ(QUrlQuery(now).queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
            EXPECT_TRUE(until([page] {
                return page->findChild<QWidget*>(QStringLiteral("cashProductsPanel")) != nullptr;
            }));
        }
        // The page was given this round's location, a local object, so the window is destroyed
        // before location goes out of scope.
        delete window;
    }
}

TEST_F(CashGateTest, TheJournalRouteShowsTheReadOnlyJournalToAReaderWhoCouldCreateAProfile) {
    grant({"view_accounting", "manage_company_settings"});
    initializeCompany();
    auto* window = own(new QWidget);
    AppRouter* router = makeAppRouter(*services, window);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(router->view());
    window->resize(1280, 800);
    window->show();
    // Goes through the real route, so this also checks that the journal is registered as a routed
    // page: an account with both permissions gets the read-only journal, where the settings would
    // offer the create card.
    router->go(QStringLiteral("/financials/cash_journal"));
    auto* g = waitShown<KordavelCashGate>(QStringLiteral("cashGate"));
    ASSERT_TRUE(g);
    EXPECT_TRUE(until([g] { return g->shown() == Shown::readOnly; }));
    EXPECT_TRUE(
        until([g] { return shownIn<QWidget>(g, QStringLiteral("cashJournalView")) != nullptr; }));
}

}  // namespace
