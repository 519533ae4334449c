/*
 * Computes stamp duty from one process-wide settings object held behind a shared pointer. The
 * order form reduces to the mode form, which reduces to the plain amount, where the rules for the
 * date are looked up. Installing swaps the pointer and leaves the old object untouched.
 */
#include "core/services/management/tax_service/stamp_duty.h"

namespace kordavel {

std::shared_ptr<const StampDutySettings>& StampDuty::current() {
    // Built on the first call, so a duty asked for before any install is computed by the legacy
    // settings.
    static std::shared_ptr<const StampDutySettings> settings =
        std::make_shared<const StampDutySettings>(StampDutySettings::legacy());
    return settings;
}

const StampDutySettings& StampDuty::settings() {
    // The reference does not keep the object alive: copy what is needed before the next install.
    return *current();
}

void StampDuty::install(StampDutySettings settings) {
    current() = std::make_shared<const StampDutySettings>(std::move(settings));
}

Decimal StampDuty::forOrder(const OrderModel& order, const std::optional<PaymentMode>& mode) {
    // An order without stamp duty is passed on as having no mode, which forMode answers with zero.
    return forMode(order.totalAmount(), order.noStampDuty() ? std::nullopt : mode,
                   order.orderDate());
}

Decimal StampDuty::forMode(const Decimal& amount, const std::optional<PaymentMode>& mode,
                           const std::optional<QDateTime>& at) {
    // An empty optional never equals a value, so a missing mode leaves here too.
    if (mode != PaymentMode::cash) return Decimal();
    return on(amount, at);
}

Decimal StampDuty::on(const Decimal& amount, const std::optional<QDateTime>& at) {
    // Held while computing: an install meanwhile replaces the pointer, not these settings.
    const std::shared_ptr<const StampDutySettings> settings = current();
    return settings->rulesAt(at).on(amount);
}

bool StampDuty::enabledAt(const std::optional<QDateTime>& at) {
    const std::shared_ptr<const StampDutySettings> settings = current();
    return settings->rulesAt(at).enabled();
}

}  // namespace kordavel
