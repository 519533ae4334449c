/*
 * Holds the current business profile in memory and passes each change on to the context, the local
 * company row and the server. The in-memory change comes first and without suspension, so watchers
 * see it before a write is awaited. The local write and the send then run one after the other, and
 * a failure captured in either ends as a logged warning, leaving the new profile in force.
 */
#include "core/services/management/current_context/business_profile_provider.h"

#include "core/helpers/async/failure.h"
#include "core/services/auth/auth_service.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

BusinessProfileProvider::BusinessProfileProvider(CurrentContextService& context,
                                                 CompanyService& companies, AuthService& auth,
                                                 QObject* parent)
    : QObject(parent),
      _context(context),
      _companies(companies),
      _auth(auth),
      _value(context.businessProfile()) {}

// The context is written before the comparison, so a profile equal to the held one still reaches
// it. `_value` is updated before the signal, so a slot that reads `value()` gets the new profile.
void BusinessProfileProvider::setBusinessProfile(BusinessProfile profile) {
    _context.setBusinessProfile(profile);
    if (_value == profile) return;
    _value = profile;
    emit changed();
}

QCoro::Task<void> BusinessProfileProvider::chooseBusinessProfile(BusinessProfile profile) {
    setBusinessProfile(profile);
    co_await saveOnLocalCompany(profile);
    co_await pushBusinessProfileToServer(profile);
}

QCoro::Task<std::optional<BusinessProfile>> BusinessProfileProvider::adoptCompanyBusinessProfile(
    CompanyModel company) {
    // A profile named by the company wins over the context's and is not sent back, since it came
    // from there.
    if (const std::optional<BusinessProfile> named = company.businessProfile()) {
        setBusinessProfile(*named);
        co_await saveOnLocalCompany(*named);
        co_return named;
    }
    const std::optional<BusinessProfile> own = _context.businessProfile();
    // A company without an id gets nothing sent, yet the context's profile is still returned.
    if (own && company.id()) co_await push(*company.id(), *own);
    co_return own;
}

QCoro::Task<void> BusinessProfileProvider::pushBusinessProfileToServer(BusinessProfile profile) {
    const std::optional<qint64> companyId = _context.selectedCompanyId();
    if (!companyId || !_auth.currentUserId()) co_return;
    co_await push(*companyId, profile);
}

QCoro::Task<void> BusinessProfileProvider::push(qint64 companyId, BusinessProfile profile) {
    // The lambda refers to this coroutine's parameters, which stay alive in its frame until the
    // await ends.
    const Outcome<CompanyModel> sent =
        co_await capture([&] { return _auth.updateCompanyActivity(companyId, enumName(profile)); });
    if (!sent.ok())
        Logger::warning(QStringLiteral("Business profile not saved on the server: ") +
                        failureMessage(sent.failure()));
}

QCoro::Task<void> BusinessProfileProvider::saveOnLocalCompany(BusinessProfile profile) {
    const QString name = enumName(profile);
    const Outcome<void> saved = co_await capture([&]() -> QCoro::Task<void> {
        const std::optional<CompanyModel> company = co_await _companies.getCompany();
        // With no local company, or one already holding this name, nothing is written and no
        // warning follows.
        if (!company || company->activityCategory() == name) co_return;
        const CompanyModel::Changes category{.activityCategory = name};
        co_await _companies.updateCompany(company->copyWith(category));
    });
    if (!saved.ok())
        Logger::warning(QStringLiteral("Business profile not saved on the local company: ") +
                        failureMessage(saved.failure()));
}

}  // namespace kordavel
