/*
 * Answers permission checks at once from memory, while the sets behind them arrive asynchronously.
 * Each check goes through effective(), which prefers the last refresh's grant for the selected
 * company and otherwise falls back on the set read once from secure storage. refresh() compares
 * the answers before and after recompute(), which asks the back end, stores a successful result,
 * and on failure keeps or restores the last set of the same user and company. A late restore and a
 * refresh both finish in announceIfChanged(), so an event is fired only when the answers differ.
 */
#include "core/services/permissions/permission_service_impl.h"

#include "core/helpers/async/detached.h"
#include "core/models/roles/role_models.h"
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/permissions_changed_event.h"
#include "core/services/management/current_context/company_selection.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kordavel {

PermissionServiceImpl::PermissionServiceImpl(AuthService& auth, CompanySelection& company,
                                             SecureStorage& storage, BusService& bus)
    : _auth(auth), _company(company), _storage(storage), _bus(bus) {}

bool PermissionServiceImpl::hasPermission(const QString& key) const {
    const std::optional<Grant> grant = effective();
    if (!grant) return false;
    return grant->unrestricted || grant->keys.contains(key);
}

bool PermissionServiceImpl::isOwner() const {
    const std::optional<Grant> grant = effective();
    return grant && grant->owner;
}

std::optional<PermissionServiceImpl::Grant> PermissionServiceImpl::effective() const {
    const std::optional<qint64> company = _company.selectedCompanyId();
    // The companies are compared as optionals: two empty ones match, so the grant for working
    // alone holds until a company is selected. A grant worked out for company 7 is passed over
    // while 9 is selected, without being cleared.
    if (_grant && _grantCompany == company) return _grant;
    startRestoring();
    if (!_restored->done) return std::nullopt;
    // Only a known mismatch rejects the stored set: an unselected company, or a user unknown on
    // either side, lets it through.
    if (const auto& stored = _restored->stored) {
        if (company && *company != stored->company) return std::nullopt;
        const std::optional<QString> user =
            _auth.isLoggedIn() ? _auth.currentUserId() : std::nullopt;
        if (user && stored->user && *user != *stored->user) return std::nullopt;
        return stored->grant;
    }
    // Nothing was ever stored: no company has been worked with on this device yet.
    if (!company) return Grant{true, {}};
    return std::nullopt;
}

void PermissionServiceImpl::startRestoring() const {
    if (_restored) return;
    // Set before the read starts, because restore() calls effective(), which comes back here and
    // must find the read under way. If the read ends inside startDetached(), `awaited` stays false
    // and no event is fired: the check that started it sees the result itself.
    _restored = std::make_shared<Restored>();
    startDetached(restore(this, _storage, _restored), QStringLiteral("Permission set restore"));
    _restored->awaited = !_restored->done;
}

// `self` is a plain pointer and may be touched only after `into` locks, as the service can go away
// while the read waits.
QCoro::Task<void> PermissionServiceImpl::restore(const PermissionServiceImpl* self,
                                                 SecureStorage& storage,
                                                 std::weak_ptr<Restored> into) {
    std::optional<Stored> stored;
    try {
        const std::optional<QString> text = co_await storage.read(QString::fromLatin1(kStoredKey));
        if (text) stored = parseStored(*text);
    } catch (const std::exception& error) {
        Logger::error(error);
    }
    // The service owns `into`: when it is gone, so is the service.
    const std::shared_ptr<Restored> restored = into.lock();
    if (!restored) co_return;
    // Taken while `done` is still false, so it holds what the checks have answered so far; once
    // both fields are set, effective() may answer from the stored set.
    const std::optional<Grant> before = self->effective();
    restored->stored = std::move(stored);
    restored->done = true;
    if (restored->awaited) self->announceIfChanged(before);
}

// No grant counts as an empty one, as both refuse everything. Keys are ignored once either side is
// unrestricted, but `owner` is compared first, because it alone decides isOwner().
bool PermissionServiceImpl::sameAnswers(const std::optional<Grant>& a,
                                        const std::optional<Grant>& b) {
    const Grant none;
    const Grant& x = a ? *a : none;
    const Grant& y = b ? *b : none;
    if (x.owner != y.owner) return false;
    if (x.unrestricted || y.unrestricted) return x.unrestricted == y.unrestricted;
    return x.keys == y.keys;
}

void PermissionServiceImpl::announceIfChanged(const std::optional<Grant>& before) const {
    if (sameAnswers(before, effective())) return;
    try {
        _bus.fireEvent(PermissionsChangedEvent());
    } catch (const std::exception& error) {
        Logger::error(error);
    }
}

QCoro::Task<void> PermissionServiceImpl::refresh() {
    const std::optional<Grant> before = effective();
    co_await recompute();
    announceIfChanged(before);
}

// Company and user are read once, before any await, and the grant is labelled with that company.
// If the selection changes meanwhile, effective() does not apply the grant to the new company.
QCoro::Task<void> PermissionServiceImpl::recompute() {
    const std::optional<qint64> company = _company.selectedCompanyId();
    const std::optional<QString> user = _auth.isLoggedIn() ? _auth.currentUserId() : std::nullopt;
    if (!company) {
        // Nothing is bound yet: working alone, or choosing a company.
        _grant = Grant{true, {}};
        _grantCompany = company;
        _current.reset();
        co_return;
    }
    // Read ahead of the back-end call, because a catch handler cannot co_await and the fallback
    // below needs it. A failed read counts as nothing stored.
    std::optional<Stored> stored;
    try {
        stored = co_await readStored();
    } catch (const std::exception& error) {
        Logger::error(error);
    }
    if (!user) {
        // Signed out on a device bound to a company: what was last granted there, else nothing.
        _grant = stored && stored->company == *company ? stored->grant : Grant{};
        _grantCompany = company;
        _current.reset();
        co_return;
    }
    try {
        const Grant grant = co_await fromBackEnd(*company, *user);
        _grant = grant;
        _grantCompany = company;
        _current = Stored{user, *company, grant};
        try {
            co_await writeStored(*_current);
        } catch (const std::exception& error) {
            Logger::error(error);
        }
    } catch (const std::exception& error) {
        Logger::warning(QString::fromUtf8("Permission refresh failed: %1").arg(messageOf(error)));
        // The grant in memory already belongs to this user and company, so an outage leaves it
        // untouched.
        if (_current && _current->user == user && _current->company == *company) co_return;
        // Stricter than effective(): user and company must both match exactly, or nothing is
        // granted.
        if (stored && stored->user == user && stored->company == *company) {
            _grant = stored->grant;
            _grantCompany = company;
            _current = stored;
        } else {
            _grant = Grant{};
            _grantCompany = company;
            _current.reset();
        }
    }
}

// Two outcomes stay apart: an empty grant is a definite answer, which recompute() puts in force
// and stores, while an exception from a fetch means no answer and leads to the fallback.
QCoro::Task<PermissionServiceImpl::Grant> PermissionServiceImpl::fromBackEnd(qint64 company,
                                                                             const QString& user) {
    const QList<MembershipModel> memberships = co_await _auth.fetchMemberships(company);
    const MembershipModel* own = nullptr;
    for (const MembershipModel& membership : memberships)
        if (membership.userId() == user) {
            own = &membership;
            break;
        }
    // Not (or no longer) a member: nothing is granted.
    if (!own) co_return Grant{};
    if (own->isOwner()) co_return Grant{true, {}, true};
    if (!own->roleId()) co_return Grant{};
    const qint64 roleId = *own->roleId();
    const QList<RoleModel> roles = co_await _auth.fetchRoles(company);
    for (const RoleModel& role : roles) {
        if (role.id() != roleId) continue;
        Grant grant;
        // A key that the catalogue does not list is dropped, so it is neither granted nor stored.
        for (const QString& key : role.permissions())
            if (PermissionCatalog::validKeys().contains(key)) grant.keys.insert(key);
        co_return grant;
    }
    co_return Grant{};
}

QCoro::Task<std::optional<PermissionServiceImpl::Stored>> PermissionServiceImpl::readStored() {
    const std::optional<QString> text = co_await _storage.read(QString::fromLatin1(kStoredKey));
    if (!text) co_return std::nullopt;
    co_return parseStored(*text);
}

std::optional<PermissionServiceImpl::Stored> PermissionServiceImpl::parseStored(
    const QString& text) {
    // Damaged text parses to an empty object, which has no numeric company and so counts as
    // nothing stored. Absent flags read as false.
    const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!json.value(QString::fromUtf8("company")).isDouble()) return std::nullopt;
    Stored stored;
    if (json.value(QString::fromUtf8("user")).isString())
        stored.user = json.value(QString::fromUtf8("user")).toString();
    stored.company = json.value(QString::fromUtf8("company")).toInteger();
    stored.grant.unrestricted = json.value(QString::fromUtf8("unrestricted")).toBool();
    stored.grant.owner = json.value(QString::fromUtf8("owner")).toBool();
    for (const QJsonValue& key : json.value(QString::fromUtf8("keys")).toArray())
        stored.grant.keys.insert(key.toString());
    return stored;
}

QCoro::Task<void> PermissionServiceImpl::writeStored(const Stored& stored) {
    QJsonArray keys;
    for (const QString& key : stored.grant.keys) keys.append(key);
    const QJsonObject json{{QString::fromUtf8("user"), stored.user.value_or(QString())},
                           {QString::fromUtf8("company"), stored.company},
                           {QString::fromUtf8("unrestricted"), stored.grant.unrestricted},
                           {QString::fromUtf8("keys"), keys},
                           {QString::fromUtf8("owner"), stored.grant.owner}};
    co_await _storage.write(QString::fromLatin1(kStoredKey),
                            QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

}  // namespace kordavel
