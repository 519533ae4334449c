#pragma once

#include "core/models/enums/enums.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/company_selection.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kordavel {

class SqlRunner;

// The current company context, kept in secure storage under "user_context". The setters assign
// one field of the loaded record (nothing without one) and start a save nobody awaits.
class CurrentContextService : public CompanySelection {
  public:
    // Reads the stored context, or creates and saves a fresh one with the first-start defaults.
    virtual QCoro::Task<void> init() = 0;
    // Replaces the context by a fresh one that keeps the language, the theme and dark mode.
    virtual QCoro::Task<void> reinit() = 0;
    // Writes the current record (a new one when there is none); "Failed to save user context:
    // <error>" on failure.
    virtual QCoro::Task<void> save() = 0;

    // The loaded record, which callers may change and then save; null before init succeeded.
    virtual CompanyContext* context() = 0;
    virtual const CompanyContext* context() const = 0;
    // Whether the loaded context says the company set-up was completed.
    virtual bool contextInitialized() const = 0;

    virtual void setSelectedCompanyId(std::optional<qint64> id) = 0;
    virtual void setFullName(std::optional<QString> value) = 0;
    // The company's name in the context; the name is spelt so by its callers.
    virtual void setComapnyName(std::optional<QString> value) = 0;
    virtual void setEmail(std::optional<QString> value) = 0;
    virtual void setPhoneNumber(std::optional<QString> value) = 0;
    // The photo as Base64 text of an image file; it is kept scaled down to 256 by 256 pixels at
    // most, as JPEG. An image that cannot be read throws and changes nothing.
    virtual void setPhotoId(std::optional<QString> base64Image) = 0;
    virtual void setPersonalAddress(std::optional<QString> value) = 0;
    virtual void setCountryId(std::optional<QString> value) = 0;
    virtual void setPreferredCurrency(std::optional<QString> value) = 0;
    virtual void setTheme(std::optional<QString> value) = 0;
    virtual void setLanguage(std::optional<QString> value) = 0;
    virtual void setIsDarkModeEnabled(bool value) = 0;
    virtual void setInitialized(bool value) = 0;

    // The profile named by the context's userType, or none.
    virtual std::optional<BusinessProfile> businessProfile() const = 0;
    virtual void setBusinessProfile(BusinessProfile profile) = 0;

    // Each advances its counter as after one stored document and starts a save.
    virtual void incrementOrderNumber() = 0;
    virtual void incrementQuoteNumber() = 0;
    virtual void incrementDeliveryNumber() = 0;
    virtual void incrementInvoiceNumber() = 0;
    virtual void incrementTicketNumber() = 0;
    virtual void incrementDeliveryReturnNumber() = 0;

    // Takes the reference of a new document of that kind and advances its counter, inside the
    // transaction `in` that stores the document. The counter is kept in the database file and
    // written in `in`, so the number is used exactly when the document commits: a document
    // rolled back, or cut off by the end of the process, leaves its number free. The number is
    // the largest of the file's counter, the context's copy and one more than the highest stored
    // in the document table for the current year; a counter of another year gives number 0 of
    // this one. Once `in` commits, the context's copy follows the file's counter and is saved
    // (a failed save is logged: the file's counter is the one that counts). A return delivery
    // gets "RET/<n>/", to which the caller appends the reference of the delivery it returns.
    virtual QCoro::Task<QString> takeReference(DocumentCounter kind, SqlRunner& in) = 0;
};

}  // namespace kordavel
