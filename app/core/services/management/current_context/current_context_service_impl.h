/*
 * Keeps one optional record in memory and mirrors it to secure storage as JSON. Setters change the
 * record and start a detached save; each save takes its text at once and waits for the write
 * before it, so the latest record is stored last. Taking a reference works inside the caller's
 * transaction and moves the record's counter only after the commit.
 */
#pragma once

#include "core/services/management/current_context/current_context_service.h"

#include <QHash>

#include <memory>
#include <optional>

namespace kordavel {

class Clock;
class Latch;
class SecureStorage;

class CurrentContextServiceImpl : public CurrentContextService {
  public:
    static constexpr const char* kStorageKey = "user_context";

    CurrentContextServiceImpl(SecureStorage& storage, Clock& clock);

    QCoro::Task<void> init() override;
    QCoro::Task<void> reinit() override;
    QCoro::Task<void> save() override;

    // Points into the held record: init and reinit overwrite what it shows, and changes made
    // through it are stored only by a later save.
    CompanyContext* context() override { return _context ? &*_context : nullptr; }
    const CompanyContext* context() const override { return _context ? &*_context : nullptr; }
    bool contextInitialized() const override { return _context && _context->initialized; }
    std::optional<qint64> selectedCompanyId() const override {
        return _context ? _context->selectedCompanyId : std::nullopt;
    }

    void setSelectedCompanyId(std::optional<qint64> id) override;
    void setFullName(std::optional<QString> value) override;
    void setComapnyName(std::optional<QString> value) override;
    void setEmail(std::optional<QString> value) override;
    void setPhoneNumber(std::optional<QString> value) override;
    void setPhotoId(std::optional<QString> base64Image) override;
    void setPersonalAddress(std::optional<QString> value) override;
    void setCountryId(std::optional<QString> value) override;
    void setPreferredCurrency(std::optional<QString> value) override;
    void setTheme(std::optional<QString> value) override;
    void setLanguage(std::optional<QString> value) override;
    void setIsDarkModeEnabled(bool value) override;
    void setInitialized(bool value) override;

    std::optional<BusinessProfile> businessProfile() const override;
    void setBusinessProfile(BusinessProfile profile) override;

    void incrementOrderNumber() override { increment(DocumentCounter::order); }
    void incrementQuoteNumber() override { increment(DocumentCounter::quote); }
    void incrementDeliveryNumber() override { increment(DocumentCounter::delivery); }
    void incrementInvoiceNumber() override { increment(DocumentCounter::invoice); }
    void incrementTicketNumber() override { increment(DocumentCounter::ticket); }
    void incrementDeliveryReturnNumber() override { increment(DocumentCounter::deliveryReturn); }

    QCoro::Task<QString> takeReference(DocumentCounter kind, SqlRunner& in) override;

  private:
    // Uses local time: at 23:30 UTC on 31 December, a device one hour ahead already numbers in the
    // new year.
    int currentYear() const;
    // Assigns through `assign` when a record is loaded, then starts a save in any case.
    template <typename Assign>
    void change(Assign assign);
    // Without a record it does nothing, not even a save. In 2026 "INV/5/2026" becomes
    // "INV/6/2026"; in 2027 it becomes "INV/0/2027".
    void increment(DocumentCounter kind);
    void startSave();
    // Finishes `done` even when the storage fails, before rethrowing, so that the next write is
    // not left waiting.
    QCoro::Task<void> write(QString text, std::shared_ptr<Latch> previous,
                            std::shared_ptr<Latch> done);

    // Held by reference and used by detached saves, so it must outlive them.
    SecureStorage& _storage;
    Clock& _clock;
    std::optional<CompanyContext> _context;
    // The end of the latest write started.
    std::shared_ptr<Latch> _lastWrite;
    // Each counter as this service last advanced it, from a first advance that read the highest
    // stored number; dropped when a record is loaded.
    QHash<int, QString> _advancedTo;
};

}  // namespace kordavel
