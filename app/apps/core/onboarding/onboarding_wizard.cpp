/*
 * Drives the first-run set-up by copying one state value, changing the copy and storing it whole,
 * so listeners of changed() see each step as a complete snapshot. Synchronous presses guard on
 * busy, check their input and hand longer work to run(), which raises busy, starts the coroutine
 * and turns its outcome into an idle state or an error text. The sign-in road goes through
 * signInFlow() or a newly created company into afterSignIn(), which binds the device, merges the
 * company's answers and either goes to finish() or returns to step 0 for the missing ones. The
 * road without an account calls finish() directly with no server company. finish() reads profile
 * and regime from the state, so both must be stored there before it starts.
 */
#include "apps/core/onboarding/onboarding_wizard.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/device_binding/device_binding.h"

#include <QPointer>

namespace kordavel {

// The real regime needs no activity, while any other regime does: profile plus ifu without an
// activity is still incomplete.
bool OnboardingState::answersComplete() const {
    if (!profile || !regime) return false;
    return *regime == TaxRegime::real || ifuActivity.has_value();
}

OnboardingWizard::OnboardingWizard(ScreenServices& services, QObject* parent)
    : QObject(parent), _services(services) {
    // The context may be null. When present, its user type preselects the profile, written
    // directly to the state without emitting changed().
    const CompanyContext* context = services.context.context();
    if (context) _state.profile = businessProfileFromName(context->userType);
}

// Text made only of spaces counts as missing, so "   " gives the message just as an empty string
// does.
std::optional<QString> OnboardingWizard::required(const QString& text) {
    if (!text.trimmed().isEmpty()) return std::nullopt;
    return translate(QStringLiteral("common.required"));
}

// The new state is stored before the signal goes out, so a slot that reads state() sees the new
// values. The signal is emitted even when nothing differs.
void OnboardingWizard::set(OnboardingState state) {
    _state = std::move(state);
    emit changed();
}

void OnboardingWizard::setProfile(BusinessProfile profile) {
    OnboardingState next = _state;
    next.profile = profile;
    set(std::move(next));
}

// The suggestion is services for the service profile and goods for any other, including no profile
// yet. An activity already held is kept, so going from ifu to real and back does not lose the
// user's choice.
void OnboardingWizard::setRegime(TaxRegime regime) {
    OnboardingState next = _state;
    next.regime = regime;
    // A first choice of the flat-rate regime suggests the activity of the profile.
    if (regime == TaxRegime::ifu && !next.ifuActivity)
        next.ifuActivity =
            next.profile == BusinessProfile::service ? IfuActivity::services : IfuActivity::goods;
    set(std::move(next));
}

void OnboardingWizard::setIfuActivity(IfuActivity activity) {
    OnboardingState next = _state;
    next.ifuActivity = activity;
    set(std::move(next));
}

void OnboardingWizard::setTermsAccepted(bool accepted) {
    OnboardingState next = _state;
    next.termsAccepted = accepted;
    set(std::move(next));
}

// Without a server company this only moves on to the account step. With one, set by afterSignIn()
// when answers were missing, the answers are now complete and finish() can run.
void OnboardingWizard::pressMain() {
    if (!_state.answersComplete() || _state.busy) return;
    if (!_state.serverCompany) {
        OnboardingState next = _state;
        next.accountMode = AccountMode::standalone;
        next.step = 1;
        set(std::move(next));
        return;
    }
    const std::optional<QString> name = _services.auth.currentUserName();
    // Name and company are copied into the action, because the state may be replaced while the
    // coroutine is suspended.
    const std::optional<CompanyModel> server = _state.serverCompany;
    run([this, name, server] { return finish(name, server); });
}

void OnboardingWizard::haveAccount() {
    if (_state.busy || _state.serverCompany) return;
    OnboardingState next = _state;
    next.accountMode = AccountMode::signIn;
    next.error.reset();
    next.step = 1;
    set(std::move(next));
}

void OnboardingWizard::back() {
    if (_state.busy) return;
    OnboardingState next = _state;
    next.step = 0;
    next.error.reset();
    set(std::move(next));
}

// Drops what the sign-in road left open, the company choice and the binding question, so neither
// lingers over the standalone form.
void OnboardingWizard::withoutAccount() {
    if (_state.busy) return;
    OnboardingState next = _state;
    next.accountMode = AccountMode::standalone;
    next.error.reset();
    next.companyChoices.clear();
    next.pendingBinding.reset();
    // haveAccount() can be pressed before a profile is chosen; in that case the user goes back to
    // the activity step first.
    if (!next.profile) next.step = 0;
    set(std::move(next));
}

void OnboardingWizard::signIn() {
    if (_state.busy) return;
    run([this] { return signInFlow(); });
}

// Needs only the company name, as the person's name comes from the account. The created company
// then passes through afterSignIn() unconfirmed, so the question about local records can still
// come up.
void OnboardingWizard::createCompanyForAccount() {
    if (_state.busy) return;
    OnboardingState checked = _state;
    checked.companyNameMissing = required(_companyName).has_value();
    set(checked);
    if (checked.companyNameMissing) return;
    const CompanyModel draft = companyDraft();
    run([this, draft]() -> QCoro::Task<void> {
        QPointer<OnboardingWizard> self(this);
        AuthService& auth = _services.auth;
        const CompanyModel created = co_await auth.createCompany(draft);
        // afterSignIn() is a member call, so the action stops here if the wizard was destroyed
        // while the company was being created.
        if (!self) co_return;
        co_await afterSignIn(created, false);
    });
}

void OnboardingWizard::startStandalone() {
    if (_state.busy) return;
    OnboardingState checked = _state;
    // Both fields are checked before returning, so one press marks every missing one. The terms
    // are looked at only once both are filled in.
    checked.nameMissing = required(_fullName).has_value();
    checked.companyNameMissing = required(_companyName).has_value();
    if (checked.nameMissing || checked.companyNameMissing) {
        set(std::move(checked));
        return;
    }
    if (!checked.termsAccepted) {
        checked.error = translate(QStringLiteral("onboarding.terms_required"));
        set(std::move(checked));
        return;
    }
    set(checked);
    const QString name = _fullName.trimmed();
    run([this, name] { return finish(name, std::nullopt); });
}

void OnboardingWizard::chooseCompany(int index) {
    if (_state.busy || index < 0 || index >= _state.companyChoices.size()) return;
    // The company must be copied out before the list is cleared below.
    const CompanyModel company = _state.companyChoices.at(index);
    OnboardingState next = _state;
    next.companyChoices.clear();
    set(std::move(next));
    run([this, company] { return afterSignIn(company, false); });
}

void OnboardingWizard::confirmBinding(bool bind) {
    if (_state.busy || !_state.pendingBinding) return;
    const CompanyModel company = *_state.pendingBinding;
    OnboardingState next = _state;
    next.pendingBinding.reset();
    set(std::move(next));
    // A refusal only removes the question and binds nothing. A yes repeats afterSignIn() with the
    // check for local records switched off.
    if (bind) run([this, company] { return afterSignIn(company, true); });
}

CompanyModel OnboardingWizard::companyDraft() const {
    CompanyModel::Fields fields;
    fields.companyName = _companyName.trimmed();
    if (_state.profile) fields.activityCategory = enumName(*_state.profile);
    fields.taxRegime = _state.regime;
    // The state keeps an activity after a switch from ifu to real, so it is copied only when ifu
    // is the current regime.
    if (_state.regime == TaxRegime::ifu) fields.ifuActivity = _state.ifuActivity;
    return CompanyModel(std::move(fields));
}

// Callers check busy first, so two actions do not overlap. The old error is cleared at the start,
// and a normal return counts as success even when the action only stored a question for the user.
void OnboardingWizard::run(Action action) {
    OnboardingState busy = _state;
    busy.busy = true;
    busy.error.reset();
    set(std::move(busy));
    startDetached(this, std::move(action), QStringLiteral("Onboarding"),
                  [this](Outcome<void> outcome) {
                      // The state is read afresh here, not taken from the copy made before the
                      // start: the action may have stored choices, a server company or the
                      // finished flag, which must survive.
                      OnboardingState next = _state;
                      next.busy = false;
                      if (!outcome.ok()) {
                          // Rethrowing the stored failure lets the catch clauses sort it by type.
                          // An AuthException keeps its whole text, while other exceptions lose the
                          // technical prefix.
                          try {
                              std::rethrow_exception(outcome.failure());
                          } catch (const AuthException& error) {
                              next.error = messageOf(error);
                          } catch (const std::exception& error) {
                              QString text = messageOf(error);
                              const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
                              // 11 is the length of "Exception: ", so "Exception: no network" is
                              // shown as "no network".
                              if (at >= 0) text.remove(at, 11);
                              next.error = text;
                          } catch (...) {
                              next.error = translate(QStringLiteral("error.unexpected"));
                          }
                      }
                      set(std::move(next));
                  });
}

QCoro::Task<void> OnboardingWizard::signInFlow() {
    QPointer<OnboardingWizard> self(this);
    AuthService& auth = _services.auth;
    // An account already signed in goes straight to the company list, so a retry after a failed
    // fetch does not ask for the sign-in again.
    if (!auth.isLoggedIn()) co_await auth.signIn();
    const QList<CompanyModel> companies = co_await auth.fetchMyCompanies();
    if (!self) co_return;
    if (companies.isEmpty()) {
        OnboardingState next = _state;
        // Ends without an error; createCompanyForAccount() is the way on from here.
        next.noCompany = true;
        set(std::move(next));
        co_return;
    }
    if (companies.size() > 1) {
        // The account's owner decides which company this device serves.
        OnboardingState next = _state;
        next.companyChoices = companies;
        set(std::move(next));
        co_return;
    }
    co_await afterSignIn(companies.first(), false);
}

// May run twice for one company: first unconfirmed, possibly stopping at the binding question,
// then again from confirmBinding() with bindingConfirmed true.
QCoro::Task<void> OnboardingWizard::afterSignIn(CompanyModel company, bool bindingConfirmed) {
    QPointer<OnboardingWizard> self(this);
    // A local reference stays usable after the wizard is gone, so the binding and the save can
    // still complete; the services must therefore outlive the action.
    ScreenServices& services = _services;
    if (company.id()) {
        DeviceBinding binding(services.database);
        const std::optional<qint64> bound = co_await binding.boundCompanyId();
        // An unbound device also counts as different. Bound to 7 and signing in to 7 asks nothing;
        // bound to 3 or to none leads to the check for unsynced records.
        if (!bindingConfirmed && bound != company.id()) {
            // Records made on this device would go to that company: ask first.
            const bool local = co_await binding.hasUnsyncedData();
            if (!self) co_return;
            if (local) {
                OnboardingState next = _state;
                next.pendingBinding = company;
                set(std::move(next));
                co_return;
            }
        }
        co_await binding.bind(*company.id());
        services.context.setSelectedCompanyId(company.id());
        co_await services.context.save();
        // Sync is requested only after the binding and the selected company have been saved.
        services.bus.fireEvent(SyncRequestedEvent());
    }
    if (!self) co_return;
    OnboardingState next = _state;
    next.companyChoices.clear();
    // A profile the user already chose wins over the company's, whereas the company's regime and
    // activity replace the user's. An ifu company without an activity therefore leaves the answers
    // incomplete and leads back to step 0.
    if (!next.profile) next.profile = company.businessProfile();
    if (company.taxRegime()) {
        next.regime = company.taxRegime();
        next.ifuActivity = company.ifuActivity();
        next.regimeLocked = true;
    }
    if (next.answersComplete()) {
        set(std::move(next));
        // The merged state had to be stored first, because finish() takes profile and regime from
        // it.
        co_await finish(services.auth.currentUserName(), company);
        co_return;
    }
    // Storing the company makes the next pressMain() finish with it instead of opening the account
    // step.
    next.serverCompany = company;
    next.noCompany = false;
    next.step = 0;
    set(std::move(next));
}

// Profile and regime are dereferenced unchecked, so both must be set on entry. Steps run in an
// order that allows a retry: the local row is looked up before it is added, and the initialized
// flag comes after the calls that may fail.
QCoro::Task<void> OnboardingWizard::finish(std::optional<QString> fullName,
                                           std::optional<CompanyModel> server) {
    QPointer<OnboardingWizard> self(this);
    ScreenServices& services = _services;
    // The answers are copied before the first suspension, since the setters do not check busy and
    // could change them midway.
    const BusinessProfile profile = *_state.profile;
    const TaxRegime regime = *_state.regime;
    const std::optional<IfuActivity> activity =
        regime == TaxRegime::ifu ? _state.ifuActivity : std::nullopt;

    services.businessProfile.setBusinessProfile(profile);
    // A null or blank name leaves the stored one untouched.
    if (fullName && !fullName->trimmed().isEmpty()) {
        services.context.setFullName(fullName->trimmed());
        co_await services.context.save();
    }
    CompanyModel company = server ? *server : companyDraft();
    CompanyModel::Changes changes{.taxRegime = regime};
    if (regime == TaxRegime::ifu) changes.ifuActivity = activity;
    // The company keeps one currency, the one every page and document shows: the back end's
    // when it has one, else the dinar.
    const std::optional<QString>& known = company.currencySymbol();
    // A symbol of " € " is kept as "€"; a null or blank one becomes "DA".
    changes.currencySymbol =
        known && !known->trimmed().isEmpty() ? known->trimmed() : QStringLiteral("DA");
    company = company.copyWith(changes);
    services.context.setComapnyName(company.companyName());
    services.context.setPreferredCurrency(company.currencySymbol());
    co_await services.context.save();

    // A retry finds the row made by the first try and adds no second one.
    const std::optional<CompanyModel> local = co_await services.companies.getCompany();
    if (!local) {
        CompanyModel row = company;
        // A server company without a category gets the chosen profile's name in the local row.
        if (!row.activityCategory()) row = row.copyWith({.activityCategory = enumName(profile)});
        (void)co_await services.companies.addCompany(row);
    }
    // The regime is sent only when the back end has none, so one already set there is not
    // overwritten.
    if (server && server->id() && !server->taxRegime()) {
        const CompanyModel updated =
            co_await services.auth.setCompanyTaxRegime(*server->id(), regime, activity);
        // A retry after a later failure does not send the regime again.
        if (self) {
            OnboardingState next = _state;
            // pressMain() passes this updated company on the next try; its regime is then set,
            // which makes the condition above false.
            next.serverCompany = updated;
            set(std::move(next));
        }
    }
    if (server && server->id()) {
        DeviceBinding binding(services.database);
        co_await binding.bind(*server->id());
        services.context.setSelectedCompanyId(server->id());
        co_await services.context.save();
        co_await services.permissions.refresh();
        // An empty category also differs from the profile's name, so the profile is pushed in that
        // case too.
        if (server->activityCategory() != enumName(profile))
            co_await services.businessProfile.pushBusinessProfileToServer(profile);
    }
    // Set this late so that a failure in any step above leaves the set-up unmarked and the user
    // can try again.
    services.context.setInitialized(true);
    co_await services.context.save();
    if (server && server->id()) services.bus.fireEvent(SyncRequestedEvent());
    // Every page that shows the company reads it again.
    services.bus.fireEvent(DataChangedEvent({QStringLiteral("company")}));
    // The saves and events above concern the whole application, so they come before this check;
    // only the finished flag needs a living wizard.
    if (!self) co_return;
    OnboardingState next = _state;
    // Listeners see finished while busy is still true; run() emits changed() once more when it
    // clears busy.
    next.finished = true;
    set(std::move(next));
}

}  // namespace kordavel
