/*
 * Checks the users and permissions page: the member list, the roles section, invitations, and the
 * small functions that turn a name into initials and a role into a coloured pill. A test signs in
 * to a company first, then opens the page, which waits for the view and, where there is one, its
 * roles section to load. Actions go through dialogs, and their effect is read both from the
 * reloaded section and from the requests the peer recorded. Load counters tell a finished reload
 * from one that has not begun.
 */
#include "apps/core/settings/users_permissions_page.h"
#include "apps/core/settings/delivery_platform_setting_page.h"
#include "apps/core/settings/roles_management_section.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/role_colors.h"
#include "tests/apps/core/settings/settings_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class UsersPermissionsTest : public BackendSettingsFixture {
  protected:
    UsersPermissionsView* open() {
        auto* page = new UsersPermissionsPage(*services, location);
        root = window(page);
        UsersPermissionsView* view = page->view();
        EXPECT_NE(view, nullptr);
        // Without a company the view may have no section at all, so a null section counts as
        // loaded; otherwise the wait would never end when signed out.
        settleUntil([view] {
            return !view->loading() && (!view->section() || !view->section()->loading());
        });
        return view;
    }
    // A marker stands for a missing label, so a failed comparison tells "not shown" apart from
    // "shown but empty".
    QString text(const QString& name) {
        auto* label = shown<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Presses the dialog's button and lets its action and the reload run.
    void press(const QString& dialog, const QString& button, RolesManagementSection* section) {
        auto* open = openDialog<AppDialog>(dialog);
        ASSERT_NE(open, nullptr) << dialog.toStdString();
        auto* target = open->findChild<QPushButton*>(button);
        ASSERT_NE(target, nullptr) << button.toStdString();
        // Taken before the click: just after it the section may not be busy yet, and waiting for
        // idle alone could end before the action starts. The wait therefore needs a new load or an
        // error.
        const int loads = section->loads();
        QTest::mouseClick(target, Qt::LeftButton);
        settleUntil([section, loads] {
            return !section->busy() && (section->loads() > loads || section->error());
        });
    }
    // Presses a button that starts nothing remote.
    void pressOnly(const QString& dialog, const QString& button) {
        auto* open = openDialog<AppDialog>(dialog);
        ASSERT_NE(open, nullptr) << dialog.toStdString();
        auto* target = open->findChild<QPushButton*>(button);
        ASSERT_NE(target, nullptr) << button.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settleWidgets();
        EXPECT_EQ(openDialog<AppDialog>(dialog), nullptr);
    }
    // The body of the last request of that method to a path holding `path`.
    QJsonObject lastBody(const QString& method, const QString& path) {
        // Read from the end, so earlier requests of the same kind do not matter. With no match the
        // result is an empty object, and the caller's comparison of its members is what fails.
        const QJsonArray all = session.peer.requests();
        for (qsizetype i = all.size() - 1; i >= 0; --i)
            if (all.at(i)[QStringLiteral("method")] == method &&
                all.at(i)[QStringLiteral("path")].toString().contains(path))
                return all.at(i)[QStringLiteral("body")].toObject();
        return {};
    }

    static qint64 memberOf(RolesManagementSection* section, const QString& user) {
        for (const MembershipModel& member : section->memberships())
            if (member.userId() == user) return member.id();
        // ADD_FAILURE records the failure without returning, which a function with a result needs;
        // ASSERT would not compile here. The 0 that follows is only a filler.
        ADD_FAILURE() << user.toStdString();
        return 0;
    }

    // The window made by the latest open(), null before it; text() and most lookups search below
    // it.
    QWidget* root = nullptr;
};

}  // namespace

TEST(MemberPresentation, InitialsAndRolePills) {
    struct Initials {
        const char* name;
        const char* initials;
    };
    // The initials come from the first and the last word, in capitals: "  yacine ben  ali " gives
    // "YA", not "YB", whatever the spacing. A blank name gives a question mark.
    for (const Initials& c : QList<Initials>{
             {"alice", "A"}, {"  yacine ben  ali ", "YA"}, {"   ", "?"}, {"", "?"}, {"Ω x", "ΩX"}})
        EXPECT_EQ(memberInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials))
            << c.name;

    struct Pill {
        const char* label;
        bool owner;
        bool noRole;
        QColor colour;
    };
    // Labels are matched by the words in them, whatever their case, and the order of the rules
    // decides: "Admin stock" fits two and takes the first. "Propriétaire" gets the owner's colour
    // from its label alone, with the owner flag off. "Livreur" fits none and falls back to grey.
    const QList<Pill> pills = {
        {"Owner", true, false, AppColors::danger()},
        {"Admin stock", false, false, AppColors::danger()},  // the first row wins
        {"Propriétaire", false, false, AppColors::danger()},
        {"Directeur", false, false, AppColors::info()},
        {"Magasinier STOCK", false, false, AppColors::success()},
        {"Achats", false, false, AppColors::warning()},
        {"Vendeur vente", false, false, AppColors::info()},
        {"Caissière", false, false, cashierRoleColour()},
        {"Comptable", false, false, AppColors::primary()},
        {"No role", false, true, AppColors::textSecondary()},
        {"Livreur", false, false, AppColors::textSecondary()},
    };
    for (const Pill& p : pills)
        EXPECT_EQ(rolePillStyle(QString::fromUtf8(p.label), p.owner, p.noRole).colour, p.colour)
            << p.label;
    // An unknown role and no role share the grey, so only the icon tells them apart.
    EXPECT_NE(rolePillStyle("x", false, true).icon, rolePillStyle("x", false, false).icon);
}

TEST_F(UsersPermissionsTest, SignedOutOrWithoutCompanyOnlyTheGuidanceShows) {
    open();
    EXPECT_EQ(text("users_empty_state"), translate("users.sign_in_first"));
    EXPECT_TRUE(takeRequests().filter("/companies").isEmpty());
    // The first window goes before the second page opens, so later lookups and requests belong to
    // the new page alone.
    closeWindows();

    signInTo(BackendPeer::alice(), std::nullopt);
    // Drops what signing in has sent, so the check below sees only the page's own requests.
    takeRequests();
    open();
    EXPECT_EQ(text("users_empty_state"), translate("users.select_company_first"));
    // The trailing slash is deliberate: listing the companies is allowed here, while reading
    // anything of a single one is not.
    EXPECT_TRUE(takeRequests().filter("/companies/").isEmpty());
}

TEST_F(UsersPermissionsTest, TheOwnerManagesRolesAndMembers) {
    signInTo(BackendPeer::alice(), 1);
    UsersPermissionsView* view = open();
    RolesManagementSection* section = view->section();
    ASSERT_NE(section, nullptr);
    ASSERT_FALSE(section->error()) << section->error()->toStdString();
    ASSERT_TRUE(section->isOwner());
    ASSERT_EQ(section->memberships().size(), 2);
    // Ids are looked up by user, so the widget names below do not rest on fixed numbers.
    const qint64 aliceId = memberOf(section, "user-alice");
    const qint64 bobId = memberOf(section, "user-bob");
    EXPECT_EQ(text(QStringLiteral("member_%1_role").arg(aliceId)),
              rolePillStyle("", true, false).icon + " " + translate("roles.owner"));
    // Owner lines never offer edit or delete.
    EXPECT_EQ(shown<QPushButton>(root, QStringLiteral("member_%1_edit").arg(aliceId)), nullptr);
    EXPECT_NE(shown<QPushButton>(root, QStringLiteral("member_%1_edit").arg(bobId)), nullptr);

    // A new role of five permissions; a blank name first does nothing.
    clickOn(root, "new_role_button");
    ASSERT_NE(openDialog("role_editor"), nullptr);
    typeInto(openDialog("role_editor"), "role_name", "   ");
    takeRequests();
    pressOnly("role_editor", "role_editor_yes");
    EXPECT_TRUE(takeRequests().filter("POST").isEmpty());
    // A blank name is not reported as an error either; the dialog just closes.
    EXPECT_FALSE(section->error());

    clickOn(root, "new_role_button");
    QWidget* editor = openDialog("role_editor");
    ASSERT_NE(editor, nullptr);
    typeInto(editor, "role_name", "  Vendeur comptoir ");
    // The click aims at the left edge, where the tick is. A checkbox answers only on its tick and
    // text, and the default click in the middle can miss both when the box is stretched wide.
    for (const char* key :
         {"view_products", "view_orders", "manage_orders", "view_partners", "manage_partners"})
        QTest::mouseClick(editor->findChild<QCheckBox*>(QStringLiteral("permission_") + key),
                          Qt::LeftButton, {}, QPoint(4, 4));
    press("role_editor", "role_editor_yes", section);
    ASSERT_FALSE(section->error()) << section->error()->toStdString();
    const QJsonObject created = lastBody("POST", "/roles");
    // The name was typed with spaces around it and must arrive trimmed.
    EXPECT_EQ(created["name"].toString(), "Vendeur comptoir");
    // In the order ticked.
    EXPECT_EQ(created["permissions"].toArray().first().toString(), "view_products");
    // The company starts with one role, so two means that the list was reloaded with the new one,
    // which comes last.
    ASSERT_EQ(section->roles().size(), 2) << section->error().value_or("").toStdString();
    const qint64 newRole = *section->roles().last().id();

    // Give it to Bob.
    clickOn(root, QStringLiteral("member_%1_edit").arg(bobId));
    auto* choice = openDialog("member_role_dialog")->findChild<QComboBox*>("member_role_choice");
    // Chosen by the role id kept as item data, so neither the order nor the wording of the entries
    // matters.
    choice->setCurrentIndex(choice->findData(QVariant::fromValue(newRole)));
    press("member_role_dialog", "member_role_dialog_yes", section);
    ASSERT_FALSE(section->error()) << section->error()->toStdString();
    // The section has reloaded by now, so these are the back end's memberships and not a local
    // edit.
    for (const MembershipModel& member : section->memberships())
        if (member.id() == bobId) {
            EXPECT_EQ(member.roleId(), newRole);
        }
    auto* bullets = shown<QWidget>(root, QStringLiteral("member_%1_permissions").arg(bobId));
    ASSERT_NE(bullets, nullptr);
    QStringList lines;
    for (QLabel* line : bullets->findChildren<QLabel*>()) lines << line->text();
    // Three permissions get a line each and the rest are counted: five held, three shown, "+2".
    EXPECT_EQ(lines, (QStringList{"✓ " + translate("permission.view_products"),
                                  "✓ " + translate("permission.view_orders"),
                                  "✓ " + translate("permission.manage_orders"), "+2"}));

    // A role still held: the deletion asks, then the back end refuses it; the list stays.
    clickOn(root, QStringLiteral("role_%1_delete").arg(newRole));
    pressOnly("delete_role_dialog", "delete_role_dialog_cancel");
    EXPECT_TRUE(takeRequests().filter("DELETE").isEmpty());
    clickOn(root, QStringLiteral("role_%1_delete").arg(newRole));
    // Bob holds the role at this point, which is why the deletion is refused; press() ends here on
    // the error.
    press("delete_role_dialog", "delete_role_dialog_yes", section);
    ASSERT_TRUE(section->error());
    EXPECT_EQ(*section->error(), translate("auth.err.ROLE_IN_USE"));
    EXPECT_EQ(text("roles_error"), translate("auth.err.ROLE_IN_USE"));
    EXPECT_EQ(section->roles().size(), 2);

    // "No role assigned" sends none; the member then shows the grey pill and a dash.
    clickOn(root, QStringLiteral("member_%1_edit").arg(bobId));
    openDialog("member_role_dialog")
        ->findChild<QComboBox*>("member_role_choice")
        ->setCurrentIndex(0);
    press("member_role_dialog", "member_role_dialog_yes", section);
    EXPECT_TRUE(lastBody("PATCH", "/role")["role_id"].isNull());
    // The refusal of the deletion must be gone once the next action succeeds.
    EXPECT_FALSE(section->error());
    EXPECT_EQ(text(QStringLiteral("member_%1_role").arg(bobId)),
              rolePillStyle("", false, true).icon + " " + translate("roles.no_role"));

    // Removing asks first.
    clickOn(root, QStringLiteral("member_%1_delete").arg(bobId));
    press("remove_member_dialog", "remove_member_dialog_yes", section);
    // Two members less Bob leaves the owner alone.
    EXPECT_EQ(section->memberships().size(), 1);
}

TEST_F(UsersPermissionsTest, InvitationsSendWhatWasTypedAndReloadTheSection) {
    signInTo(BackendPeer::alice(), 1);
    UsersPermissionsView* view = open();
    RolesManagementSection* section = view->section();
    ASSERT_TRUE(section->isOwner());

    // A blank e-mail does nothing and shows nothing.
    clickOn(root, "add_user_button");
    typeInto(openDialog("invite_dialog"), "invite_email", "   ");
    takeRequests();
    // Uses clickOn() and not press(), as a blank address starts no action and so no reload to wait
    // for.
    clickOn(openDialog("invite_dialog"), "invite_add");
    EXPECT_TRUE(takeRequests().filter("POST").isEmpty());
    EXPECT_FALSE(view->error());
    EXPECT_FALSE(view->success());

    // "No account yet" with the fields left blank still sends them, empty.
    clickOn(root, "add_user_button");
    QWidget* dialog = openDialog("invite_dialog");
    typeInto(dialog, "invite_email", " new@kordavel.test ");
    clickOn(dialog, "invite_no_account");
    clickOn(dialog, "invite_add");
    // Only the end of the request is awaited: this invitation fails, and a failure does not reload
    // the section.
    settleUntil([view] { return !view->busy(); });
    const QJsonObject blank = lastBody("POST", "/memberships");
    EXPECT_EQ(blank["email"].toString(), "new@kordavel.test");
    // A member left out would read as undefined and fail, so the four fields must be present as
    // empty strings.
    for (const char* member : {"username", "password", "first_name", "last_name"})
        EXPECT_EQ(blank[member], QJsonValue(QString())) << member;
    ASSERT_TRUE(view->error());
    // The counter moves only for an invitation that went through, so it is still 0.
    EXPECT_EQ(view->reloadCounter(), 0);

    // An existing account by e-mail: added, the section reloads once.
    const int loads = section->loads();
    clickOn(root, "add_user_button");
    dialog = openDialog("invite_dialog");
    typeInto(dialog, "invite_email", "carol@kordavel.test");
    clickOn(dialog, "invite_add");
    // The request ends before the reload it sets off, so both are awaited; the member count below
    // would otherwise be read too early.
    settleUntil([view, section, loads] { return !view->busy() && section->loads() > loads; });
    EXPECT_FALSE(view->error());
    EXPECT_EQ(view->success(), translate("users.added"));
    EXPECT_EQ(text("users_success"), translate("users.added"));
    EXPECT_EQ(view->reloadCounter(), 1);
    // Exactly one load more: a second reload for the same invitation would fail here.
    EXPECT_EQ(section->loads(), loads + 1);
    EXPECT_EQ(section->memberships().size(), 3);
    // For an existing account the password is left out altogether, unlike the empty one sent
    // above.
    EXPECT_FALSE(lastBody("POST", "/memberships").contains("password"));

    // A new account with a password: typed as it is, untrimmed.
    clickOn(root, "add_user_button");
    dialog = openDialog("invite_dialog");
    typeInto(dialog, "invite_email", "dina@kordavel.test");
    clickOn(dialog, "invite_no_account");
    typeInto(dialog, "invite_username", " dina.k ");
    // Spaces can be part of a password, so it must arrive exactly as typed, while the user name
    // beside it is trimmed to "dina.k".
    typeInto(dialog, "invite_password", " Secret#2026 ");
    typeInto(dialog, "invite_first_name", "Dina");
    typeInto(dialog, "invite_last_name", "Kaci");
    clickOn(dialog, "invite_add");
    settleUntil([view] { return !view->busy(); });
    // The next action cleared the earlier line.
    const QJsonObject full = lastBody("POST", "/memberships");
    EXPECT_EQ(full["username"].toString(), "dina.k");
    EXPECT_EQ(full["password"].toString(), " Secret#2026 ");
}

TEST_F(UsersPermissionsTest, ATemporaryPasswordIsNeverSentToAPlainHttpServer) {
    signInTo(BackendPeer::alice(), 1);
    UsersPermissionsView* view = open();
    // Changed only after signing in and opening the page, which still needed the local peer.
    // Config keeps what it has read, so it has to forget it before the plain http address counts.
    DotEnv::loadFromText(QStringLiteral("backendWeb=http://kordavel.example\n"));
    Config::forget();
    clickOn(root, "add_user_button");
    QWidget* dialog = openDialog("invite_dialog");
    typeInto(dialog, "invite_email", "dina@kordavel.test");
    clickOn(dialog, "invite_no_account");
    typeInto(dialog, "invite_password", "Secret#2026");
    takeRequests();
    clickOn(dialog, "invite_add");
    settleUntil([view] { return !view->busy(); });
    EXPECT_EQ(view->error(), translate("account.insecure_backend"));
    // The whole record must be empty, not just free of POSTs: the address is judged before
    // anything is sent.
    EXPECT_TRUE(takeRequests().isEmpty());
}

TEST_F(UsersPermissionsTest, AMemberSeesTheTableReadOnlyAndCannotSaveSettings) {
    signInTo(BackendPeer::bob(), 1);
    UsersPermissionsView* view = open();
    RolesManagementSection* section = view->section();
    ASSERT_NE(section, nullptr);
    // A member without management rights still sees everyone, not only himself.
    ASSERT_EQ(section->memberships().size(), 2);
    EXPECT_FALSE(section->isOwner());
    EXPECT_EQ(shown<QPushButton>(root, "add_user_button"), nullptr);
    EXPECT_EQ(shown<QPushButton>(root, "new_role_button"), nullptr);
    // Goes through all members, Bob's own line included: he can neither edit nor remove himself.
    for (const MembershipModel& member : section->memberships()) {
        EXPECT_EQ(shown<QPushButton>(root, QStringLiteral("member_%1_edit").arg(member.id())),
                  nullptr);
        EXPECT_EQ(shown<QPushButton>(root, QStringLiteral("member_%1_delete").arg(member.id())),
                  nullptr);
    }
    // The cashier's role holds two permissions, shown as two bullets.
    auto* bullets = root->findChild<QWidget*>(
        QStringLiteral("member_%1_permissions").arg(memberOf(section, "user-bob")));
    ASSERT_NE(bullets, nullptr);
    // Two are fewer than the three that get a line, so there is no "+" label to count.
    EXPECT_EQ(bullets->findChildren<QLabel*>().size(), 2);

    // The carriers' settings are written by who may manage the company's settings.
    auto* carriers = new DeliveryPlatformSettingPage(*services, location);
    // Kept in its own variable, so root still points to the users page.
    QWidget* tab = window(carriers);
    settleUntil([carriers] { return !carriers->delivery()->loading(); });
    typeInto(tab, "velkar_key", "vk_1");
    // Trying a key needs only a typed key, whereas saving it needs the right to manage settings,
    // so the two buttons must differ for Bob.
    EXPECT_TRUE(carriers->delivery()->testButton()->isEnabled());
    EXPECT_FALSE(carriers->delivery()->saveButton()->isEnabled());
}
