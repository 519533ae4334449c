#pragma once

#include "core/services/management/current_context/company_selection.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <optional>

namespace kordavel {

// The current company context, kept in secure storage under "user_context".
class CurrentContextService : public CompanySelection {
  public:
    // Reads the stored context, or creates and saves a fresh one.
    virtual QCoro::Task<void> init() = 0;
    // Replaces the context by a fresh one that keeps the language and theme.
    virtual QCoro::Task<void> reinit() = 0;
    // Whether the loaded context says the company set-up was completed.
    virtual bool contextInitialized() const = 0;
    // The back end's id of the company the device works with; none before one is chosen.
    std::optional<qint64> selectedCompanyId() const override { return std::nullopt; }
};

}  // namespace kordavel
