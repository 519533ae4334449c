#pragma once

#include "core/models/business/order_model.h"
#include "core/models/business/stamp_duty_settings.h"
#include "core/models/enums/enums.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace kordavel {

// The stamp-duty rules in force for the whole process: the legacy settings until the stamp-duty
// service installs the company's. Only cash payments pay the duty. Used on the UI thread only;
// the settings are replaced as a whole, so a computation sees the old ones or the new ones.
class StampDuty {
  public:
    StampDuty() = delete;

    static const StampDutySettings& settings();
    static void install(StampDutySettings settings);

    // The duty of the order's total for that mode at the order's date; zero when the order
    // carries no stamp duty.
    static Decimal forOrder(const OrderModel& order, const std::optional<PaymentMode>& mode);
    // `on` of the amount for a cash payment, zero for any other mode or none.
    static Decimal forMode(const Decimal& amount, const std::optional<PaymentMode>& mode,
                           const std::optional<QDateTime>& at = std::nullopt);
    // The duty by the version in force at `at` (now when none).
    static Decimal on(const Decimal& amount, const std::optional<QDateTime>& at = std::nullopt);
    static bool enabledAt(const std::optional<QDateTime>& at = std::nullopt);

  private:
    static std::shared_ptr<const StampDutySettings>& current();
};

}  // namespace kordavel
