#pragma once

#include "core/models/company/company_model.h"
#include "core/models/enums/enums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kordavel {

struct ScreenServices;

// Which panel the account step shows.
enum class AccountMode { standalone, signIn };

// What the wizard shows and holds; replaced whole on every change.
struct OnboardingState {
    int step = 0;
    std::optional<BusinessProfile> profile{};
    std::optional<TaxRegime> regime{};
    std::optional<IfuActivity> ifuActivity{};
    bool regimeLocked = false;
    AccountMode accountMode = AccountMode::standalone;
    bool busy = false;
    bool noCompany = false;
    std::optional<QString> error{};
    std::optional<CompanyModel> serverCompany{};
    bool termsAccepted = false;
    // The account's companies when it has several: the user picks one.
    QList<CompanyModel> companyChoices{};
    // A company the device would be bound to while local business records exist: the user
    // confirms first.
    std::optional<CompanyModel> pendingBinding{};
    // The required fields shown as missing after a press of their form's button.
    bool nameMissing = false;
    bool companyNameMissing = false;
    // The set-up is done (the page then opens the dashboard).
    bool finished = false;

    // Profile chosen and the regime complete: the main button of the activity step may run.
    bool answersComplete() const;
};

// The onboarding wizard's state holder: the activity step, then the road without an account or
// the sign-in road, both ending in finish(). Owned by the page's entry, so a layout switch keeps
// what was typed and chosen; an action's results reach the state only while the holder lives.
class OnboardingWizard : public QObject {
    Q_OBJECT
  public:
    OnboardingWizard(ScreenServices& services, QObject* parent = nullptr);

    const OnboardingState& state() const { return _state; }
    const QString& fullName() const { return _fullName; }
    const QString& companyName() const { return _companyName; }

    // The texts as typed: no redraw.
    void setFullName(const QString& text) { _fullName = text; }
    void setCompanyName(const QString& text) { _companyName = text; }

    void setProfile(BusinessProfile profile);
    void setRegime(TaxRegime regime);
    void setIfuActivity(IfuActivity activity);
    void setTermsAccepted(bool accepted);

    // "Continue" (no server company) or "Finish" (with one).
    void pressMain();
    void haveAccount();
    void back();
    void withoutAccount();
    void signIn();
    void createCompanyForAccount();
    void startStandalone();
    void chooseCompany(int index);
    // The answer to the warning about local records: bind, or stay unbound.
    void confirmBinding(bool bind);

    // The validator of every text field: none, or the text of "common.required".
    static std::optional<QString> required(const QString& text);

  signals:
    void changed();

  private:
    using Action = std::function<QCoro::Task<void>()>;
    void run(Action action);
    void set(OnboardingState state);
    CompanyModel companyDraft() const;
    QCoro::Task<void> signInFlow();
    QCoro::Task<void> afterSignIn(CompanyModel company, bool bindingConfirmed);
    QCoro::Task<void> finish(std::optional<QString> fullName, std::optional<CompanyModel> server);

    ScreenServices& _services;
    OnboardingState _state;
    QString _fullName;
    QString _companyName;
};

}  // namespace kordavel
