/*
 * Reads the company to learn its tax regime, then the first page of selling taxes unless the
 * document is a sale under the flat-rate regime, and announces both with one changed() signal.
 */
#include "apps/core/sales_editor/tax_provider.h"

#include "core/services/management/company/company_service.h"
#include "core/services/management/tax_service/tax_service.h"

#include <QPointer>

namespace kordavel {

TaxProvider::TaxProvider(CompanyService& companies, TaxService& taxes, QObject* parent)
    : QObject(parent), _companies(companies), _taxService(taxes) {}

QCoro::Task<void> TaxProvider::listTaxes(bool forSale) {
    QPointer<TaxProvider> self(this);
    const std::optional<CompanyModel> company = co_await _companies.getCompany();
    // The provider may be destroyed while a read is suspended, so members are touched only after
    // this test.
    if (!self) co_return;
    _ifu = company && company->taxRegime() == TaxRegime::ifu;
    QList<TaxModel> offered;
    if (!(forSale && _ifu)) {
        const TaxListRequest request{.pageSize = 10, .taxType = TaxType::selling};
        const Pagination<TaxModel> page = co_await _taxService.listTaxes(request);
        if (!self) co_return;
        offered = page.items();
    }
    _taxes = std::move(offered);
    emit changed();
}

}  // namespace kordavel
