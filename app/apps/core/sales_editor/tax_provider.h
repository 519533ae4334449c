#pragma once

#include "core/models/business/tax_model.h"

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

namespace kordavel {

class CompanyService;
class TaxService;

// The taxes the editor's line grid offers, and whether the company is under the flat-rate
// regime (whose sales carry no tax).
class TaxProvider : public QObject {
    Q_OBJECT

  public:
    TaxProvider(CompanyService& companies, TaxService& taxes, QObject* parent = nullptr);

    const QList<TaxModel>& taxes() const { return _taxes; }
    bool isIfuRegime() const { return _ifu; }

    // The first ten selling taxes; none for a sale of a flat-rate company.
    QCoro::Task<void> listTaxes(bool forSale);

  signals:
    void changed();

  private:
    CompanyService& _companies;
    TaxService& _taxService;
    QList<TaxModel> _taxes;
    bool _ifu = false;
};

}  // namespace kordavel
