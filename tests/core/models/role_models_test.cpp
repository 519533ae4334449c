/*
 * Checks how roles and memberships are read from remote JSON, and how the permission catalogue
 * groups and labels its keys. Readers throw TypeError on missing or mistyped required fields,
 * while an unknown permission key passes through a role unchanged. Only the catalogue tells
 * whether a key is known.
 */
#include "core/models/roles/role_models.h"
#include "core/models/errors/model_errors.h"
#include "tests/support/label_translations.h"
#include "tests/support/model_values.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using kordavel::test::object;

TEST(RoleModelsTest, Roles) {
    const auto role =
        RoleModel::fromRemoteJson(object(R"({"id":null,"company_id":4,"name":"Cashier"})"));
    // A null id is accepted, and the absent permissions list reads as empty.
    EXPECT_EQ(role.id(), std::nullopt);
    EXPECT_TRUE(role.permissions().isEmpty());
    EXPECT_THROW(
        RoleModel::fromRemoteJson(object(R"({"company_id":4,"name":"X","permissions":[1]})")),
        TypeError);
    EXPECT_THROW(RoleModel::fromRemoteJson(object(R"({"name":"X"})")), TypeError);
    const RoleModel cashier({.id = 3,
                             .companyId = 4,
                             .name = QStringLiteral("Cashier"),
                             .permissions = {"view_tickets", "manage_tickets"}});
    // Only the name and the permissions are written; the id and company id stay out of the body.
    EXPECT_EQ(cashier.toRemoteJson().toJson(),
              QByteArray(R"({"name":"Cashier","permissions":["view_tickets","manage_tickets"]})"));
    const auto unknown =
        RoleModel::fromRemoteJson(object(R"({"company_id":4,"name":"X","permissions":["fly"]})"));
    EXPECT_FALSE(PermissionCatalog::validKeys().contains(unknown.permissions().first()));
}

TEST(RoleModelsTest, Memberships) {
    // The %1 is filled with the role name, so the two memberships below differ in nothing else.
    const char* base = R"({"id":1,"user_id":"u1","company_id":2,"role":"%1","role_id":7})";
    const auto owner =
        MembershipModel::fromRemoteJson(object(QString::fromLatin1(base).arg("owner").toLatin1()));
    EXPECT_TRUE(owner.isOwner());
    EXPECT_EQ(owner.roleId(), 7);
    // The owner test is case-sensitive: "Owner" is just another role name.
    EXPECT_FALSE(
        MembershipModel::fromRemoteJson(object(QString::fromLatin1(base).arg("Owner").toLatin1()))
            .isOwner());
    // A missing company_id fails here, and a numeric user_id in the next check.
    EXPECT_THROW(MembershipModel::fromRemoteJson(object(R"({"id":1,"user_id":"u","role":"x"})")),
                 TypeError);
    EXPECT_THROW(MembershipModel::fromRemoteJson(
                     object(R"({"id":1,"user_id":5,"company_id":2,"role":"x"})")),
                 TypeError);
}

TEST(RoleModelsTest, Catalogue) {
    // Labels depend on the current language, so English is set for the scope of this test before
    // any label is read.
    test::ScopedLabelLanguage english{QStringLiteral("en")};
    EXPECT_EQ(PermissionCatalog::all().size(), 20);
    QList<qsizetype> sizes;
    QStringList categories;
    for (const auto& [category, permissions] : PermissionCatalog::byCategory()) {
        categories << category;
        sizes << permissions.size();
    }
    EXPECT_EQ(categories, (QStringList{"Dashboard", "My Documents", "Products", "Partners", "Stock",
                                       "Coupons", "Financials", "Settings"}));
    // The sizes add up to the 20 permissions counted above, so adding a permission means updating
    // both numbers.
    EXPECT_EQ(sizes, (QList<qsizetype>{1, 6, 2, 2, 2, 2, 4, 1}));
    EXPECT_EQ(PermissionCatalog::categoryLabel(QStringLiteral("My Documents")),
              QStringLiteral("Documents"));
    // An unknown category shows its translation key, built by lowercasing the name and turning the
    // space into an underscore.
    EXPECT_EQ(PermissionCatalog::categoryLabel(QStringLiteral("Warp Drive")),
              QStringLiteral("permission_category.warp_drive"));
    EXPECT_EQ(PermissionCatalog::labelFor(QStringLiteral("manage_stock")),
              QStringLiteral("Manage stock and deliveries"));
    // An unknown permission gives back its bare key, without a prefix.
    EXPECT_EQ(PermissionCatalog::labelFor(QStringLiteral("fly")), QStringLiteral("fly"));
    // A label that still starts with the key prefix would mean that its translation is absent.
    for (const auto& permission : PermissionCatalog::all())
        EXPECT_FALSE(permission.label().startsWith(u"permission."))
            << permission.key().toStdString();
}

}  // namespace
}  // namespace kordavel
