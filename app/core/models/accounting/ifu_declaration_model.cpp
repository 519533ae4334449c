/*
 * Computes the flat-rate tax, its instalments and the turnover checks. The activity gives the
 * rate, rawTax applies it, and taxOn raises the result to the minimum tax; the forecast, the final
 * figure and the complement all build on taxOn.
 */
#include "core/models/accounting/ifu_declaration_model.h"

#include "core/models/labels/label_translator.h"

namespace kordavel {

// The last activity leaves the switch for the shared return, so the function ends with a value on
// every path.
Decimal ifuRatePercent(IfuActivity activity) {
    switch (activity) {
        case IfuActivity::goods:
            return Decimal(5);
        case IfuActivity::services:
            return Decimal(12);
        case IfuActivity::autoEntrepreneur:
            break;
    }
    return Decimal::parse(u"0.5");
}

Decimal ifuDefaultThreshold(IfuActivity activity) {
    return activity == IfuActivity::autoEntrepreneur ? Decimal(5000000) : Decimal(8000000);
}

const Decimal& ifuDefaultMinimumTax() {
    static const Decimal minimum(10000);
    return minimum;
}

// Goods at 5 %: 250000 * 5 / 100 = 12500.
Decimal IfuDeclarationModel::rawTax(const Decimal& base) const {
    return (base * ratePercent()).divide(Decimal(100), 2);
}

Decimal IfuDeclarationModel::taxOn(const Decimal& base) const {
    Decimal amount = rawTax(base);
    return amount < _f.minimumTax ? _f.minimumTax : amount;
}

// Strict: a tax exactly equal to the minimum does not count as raised.
bool IfuDeclarationModel::minimumApplies(const Decimal& base) const {
    return rawTax(base) < _f.minimumTax;
}

// A forecast tax of 20000 and a final tax of 30000 give 10000; the other way round gives zero.
Decimal IfuDeclarationModel::complement() const {
    Decimal difference = g12BisTax() - g12Tax();
    return difference.sign() > 0 ? difference : Decimal();
}

// For a tax of 10000 the quarter is 2500, and the first instalment takes the remaining 5000.
QList<IfuInstallment> IfuDeclarationModel::g12Schedule() const {
    const Decimal tax = g12Tax();
    const Decimal quarter = tax.divide(Decimal(4), 0);  // exact: a quarter always terminates
    const int y = _f.year;
    return {
        IfuInstallment(translateLabel(QStringLiteral("ifu.installment_1")), QDate(y, 1, 1),
                       QDate(y, 6, 30), tax - quarter * Decimal(2)),
        IfuInstallment(translateLabel(QStringLiteral("ifu.installment_2")), QDate(y, 9, 1),
                       QDate(y, 9, 15), quarter),
        IfuInstallment(translateLabel(QStringLiteral("ifu.installment_3")), QDate(y, 12, 1),
                       QDate(y, 12, 15), quarter),
    };
}

double IfuDeclarationModel::thresholdUsage() const {
    // No threshold means no usage; this also avoids dividing by zero.
    if (_f.threshold.isZero()) return 0;
    return _f.turnover.divide(_f.threshold, 20).toDouble();
}

bool IfuDeclarationModel::thresholdWarning() const {
    // With a threshold of 8000000 the warning starts at 6400000, since both products are then
    // 32000000.
    if (_f.threshold.isZero()) return false;
    // usage >= 0.8, compared exactly.
    return _f.turnover * Decimal(5) >= _f.threshold * Decimal(4);
}

}  // namespace kordavel
