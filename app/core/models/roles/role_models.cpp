/*
 * Converts roles and memberships from JSON objects, writes a role back, and holds the fixed
 * catalogue of permissions. The catalogue list is the single source: the set of valid keys, the
 * grouping by category and the label lookup are all derived from it. Labels are not stored but
 * resolved through translateLabel on each call, so they follow the translator installed at that
 * moment.
 */
#include "core/models/roles/role_models.h"

#include "core/models/json/json_read.h"
#include "core/models/labels/label_translator.h"

#include <algorithm>

namespace kordavel {

using namespace json;

// Permission keys are taken over in the order received and are not compared with the catalogue, so
// a role can carry a key that the catalogue does not list.
RoleModel RoleModel::fromRemoteJson(const QJsonObject& json) {
    Fields f;
    f.id = optInt(json, QStringLiteral("id"));
    f.companyId = requireInt(json, QStringLiteral("company_id"));
    f.name = requireString(json, QStringLiteral("name"));
    // Without an array the role simply has no permissions.
    if (const auto permissions = optArray(json, QStringLiteral("permissions"))) {
        for (const QJsonValue& key : *permissions)
            f.permissions.append(stringElement(key, QStringLiteral("permissions")));
    }
    return RoleModel(std::move(f));
}

// The name is written before the permissions, and OrderedJson keeps that order in the text.
OrderedJson RoleModel::toRemoteJson() const {
    OrderedJson permissions = OrderedJson::array();
    for (const QString& key : _f.permissions) permissions.append(key);
    return OrderedJson::object(
        {{QStringLiteral("name"), _f.name}, {QStringLiteral("permissions"), permissions}});
}

MembershipModel MembershipModel::fromRemoteJson(const QJsonObject& json) {
    Fields f;
    f.id = requireInt(json, QStringLiteral("id"));
    f.userId = requireString(json, QStringLiteral("user_id"));
    // Read in the same way as the other required members, but the result is dropped, as Fields has
    // no place for it.
    requireInt(json, QStringLiteral("company_id"));
    f.role = requireString(json, QStringLiteral("role"));
    f.roleId = optInt(json, QStringLiteral("role_id"));
    f.username = optString(json, QStringLiteral("username"));
    f.email = optString(json, QStringLiteral("email"));
    return MembershipModel(std::move(f));
}

// For view_orders the translation key is "permission.view_orders". While no translator is
// installed, that key itself is returned.
QString Permission::label() const {
    return translateLabel(QStringLiteral("permission.") + _key);
}

// Built on the first call and then shared by reference. The order of the entries matters, as
// byCategory takes both the order of categories and the order inside them from it. Renaming a key
// also changes its translation key and stops it from matching roles that carry the old one.
const QList<Permission>& PermissionCatalog::all() {
    static const QList<Permission> catalogue{
        {"view_dashboard", "View Dashboard", "Dashboard"},
        {"view_orders", "View Orders", "My Documents"},
        {"manage_orders", "Create/Edit Orders", "My Documents"},
        {"view_invoices", "View Invoices", "My Documents"},
        {"manage_invoices", "Create/Edit Invoices", "My Documents"},
        {"view_tickets", "View Tickets", "My Documents"},
        {"manage_tickets", "Create Tickets", "My Documents"},
        {"view_products", "View Products", "Products"},
        {"manage_products", "Create/Edit Products", "Products"},
        {"view_partners", "View Partners", "Partners"},
        {"manage_partners", "Create/Edit Partners", "Partners"},
        {"view_stock", "View Stock", "Stock"},
        {"manage_stock", "Manage Stock/Deliveries", "Stock"},
        {"view_coupons", "View Coupons", "Coupons"},
        {"manage_coupons", "Create/Edit Coupons", "Coupons"},
        {"view_accounting", "View Accounting", "Financials"},
        {"manage_accounting", "Post Accounting Entries", "Financials"},
        {"view_payments", "View Payments", "Financials"},
        {"manage_payments", "Record Payments", "Financials"},
        {"manage_company_settings", "Manage Company Settings", "Settings"},
    };
    return catalogue;
}

// Filled from the catalogue once, so a new entry there is valid without a second list to maintain.
const QSet<QString>& PermissionCatalog::validKeys() {
    static const QSet<QString> keys = [] {
        QSet<QString> set;
        for (const auto& permission : all()) set.insert(permission.key());
        return set;
    }();
    return keys;
}

// Collects into a list of pairs rather than a map, which would sort the categories by name or lose
// their order. "My Documents" thus comes second, after "Dashboard", with its six permissions. The
// linear search is cheap for so few groups.
QList<std::pair<QString, QList<Permission>>> PermissionCatalog::byCategory() {
    QList<std::pair<QString, QList<Permission>>> groups;
    for (const auto& permission : all()) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
            return group.first == permission.category();
        });
        if (it == groups.end()) {
            groups.append({permission.category(), {permission}});
        } else {
            it->second.append(permission);
        }
    }
    return groups;
}

// Derives the key from the category's name: "My Documents" becomes
// "permission_category.my_documents". Rewording a category in the catalogue therefore needs a
// matching translation key.
QString PermissionCatalog::categoryLabel(const QString& category) {
    return translateLabel(QStringLiteral("permission_category.") +
                          category.toLower().replace(u' ', u'_'));
}

QString PermissionCatalog::labelFor(const QString& key) {
    for (const auto& permission : all())
        if (permission.key() == key) return permission.label();
    return key;
}

}  // namespace kordavel
