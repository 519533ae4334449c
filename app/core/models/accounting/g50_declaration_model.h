/*
 * Holds the figures of one monthly return and adds up what is to be paid. The amounts are stored
 * as given, and only the total is computed, at each call. With VAT due 100, IRG 50 and stamp duty
 * 5, the total is 155, whatever the credit lines say.
 */
#pragma once

#include "core/models/decimal/decimal.h"

#include <QDate>

namespace kordavel {

// The monthly G50 return; the period's end is excluded.
class G50DeclarationModel {
  public:
    struct Fields {
        QDate periodStart{};
        // For March this is 1 April, so select entries with a date before it, not up to it.
        QDate periodEnd{};
        Decimal turnover{};
        Decimal vatCollected{};
        Decimal vatDeductible{};
        Decimal vatCreditPrevious{};
        // Not derived here from the collected and deductible VAT; whoever fills the struct must
        // keep them consistent.
        Decimal vatDue{};
        Decimal vatCreditCarry{};
        Decimal tap{};
        Decimal irg{};
        Decimal ibs{};
        Decimal stampDuty{};
    };

    explicit G50DeclarationModel(Fields fields) : _f(std::move(fields)) {}

    const QDate& periodStart() const { return _f.periodStart; }
    const QDate& periodEnd() const { return _f.periodEnd; }
    const Decimal& turnover() const { return _f.turnover; }
    const Decimal& vatCollected() const { return _f.vatCollected; }
    const Decimal& vatDeductible() const { return _f.vatDeductible; }
    const Decimal& vatCreditPrevious() const { return _f.vatCreditPrevious; }
    const Decimal& vatDue() const { return _f.vatDue; }
    const Decimal& vatCreditCarry() const { return _f.vatCreditCarry; }
    const Decimal& tap() const { return _f.tap; }
    const Decimal& irg() const { return _f.irg; }
    const Decimal& ibs() const { return _f.ibs; }
    const Decimal& stampDuty() const { return _f.stampDuty; }

    // The VAT credit lines are not paid.
    Decimal totalAPayer() const { return _f.vatDue + _f.tap + _f.irg + _f.ibs + _f.stampDuty; }

  private:
    Fields _f;
};

}  // namespace kordavel
