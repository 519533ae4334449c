#pragma once

#include <cmath>

namespace kordavel {

// Numbers of invoices paid, unpaid and cancelled, with their rounded shares.
class InvoiceRepartitionModel {
  public:
    InvoiceRepartitionModel(int paid, int unpaid, int canceled)
        : _paid(paid), _unpaid(unpaid), _canceled(canceled) {}

    int paid() const { return _paid; }
    int unpaid() const { return _unpaid; }
    int canceled() const { return _canceled; }

    // Rounded separately, so the three need not add up to 100.
    int paidPct() const { return percent(_paid); }
    int unpaidPct() const { return percent(_unpaid); }
    int canceledPct() const { return percent(_canceled); }

    bool operator==(const InvoiceRepartitionModel& other) const = default;

  private:
    int percent(int count) const {
        const int total = _paid + _unpaid + _canceled;
        if (total == 0) return 0;
        return static_cast<int>(std::round(count * 100.0 / total));
    }

    int _paid;
    int _unpaid;
    int _canceled;
};

}  // namespace kordavel
