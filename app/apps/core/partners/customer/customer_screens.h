#pragma once

#include "apps/core/sales_editor/partner_block.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

class QWidget;

namespace kordavel {

struct ScreenServices;

// The partner block's picker made of the customer screens: "choose" opens the customer picker,
// "new" and "edit" the quick customer form.
class CustomerPartnerPicker : public QObject, public PartnerPicker {
    Q_OBJECT
  public:
    explicit CustomerPartnerPicker(ScreenServices& services, QObject* parent = nullptr)
        : QObject(parent), _services(services) {}

    QCoro::Task<std::optional<PartnerModel>> pick(QWidget* context, QString title,
                                                  PartnerType type) override;
    QCoro::Task<std::optional<PartnerModel>> create(QWidget* context, PartnerType type) override;
    QCoro::Task<std::optional<PartnerModel>> edit(QWidget* context, PartnerModel partner) override;

  private:
    ScreenServices& _services;
};

// The shell's quick "new customer": the quick form for a new customer; true once one is stored.
std::function<QCoro::Task<bool>(QWidget* page)> quickCustomerForm(ScreenServices& services);

}  // namespace kordavel
