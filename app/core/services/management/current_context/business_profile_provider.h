#pragma once

#include "core/models/company/company_model.h"
#include "core/models/enums/enums.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace kordavel {

class AuthService;
class CompanyService;
class CurrentContextService;

// The chosen business profile, kept in step between the context, the local company row and the
// back end. Its first value is the profile the context names. One lives as long as the
// application's root; screens watch `changed`.
class BusinessProfileProvider : public QObject {
    Q_OBJECT
  public:
    BusinessProfileProvider(CurrentContextService& context, CompanyService& companies,
                            AuthService& auth, QObject* parent = nullptr);

    const std::optional<BusinessProfile>& value() const { return _value; }

    // The context's profile (saved without waiting), then this state.
    void setBusinessProfile(BusinessProfile profile);
    // The user's own choice: set, written on the local company, then sent to the back end.
    QCoro::Task<void> chooseBusinessProfile(BusinessProfile profile);
    // A company as the back end lists it: its activity category names the profile when it names
    // one (adopted and written locally); otherwise the context's profile is sent to that company.
    // Answers the profile now in force, or none.
    QCoro::Task<std::optional<BusinessProfile>> adoptCompanyBusinessProfile(CompanyModel company);
    // Sends the profile to the selected company when there is one and somebody is signed in.
    QCoro::Task<void> pushBusinessProfileToServer(BusinessProfile profile);

  signals:
    void changed();

  private:
    // Failures of these two are logged as warnings and go no further.
    QCoro::Task<void> saveOnLocalCompany(BusinessProfile profile);
    QCoro::Task<void> push(qint64 companyId, BusinessProfile profile);

    CurrentContextService& _context;
    CompanyService& _companies;
    AuthService& _auth;
    std::optional<BusinessProfile> _value;
};

}  // namespace kordavel
