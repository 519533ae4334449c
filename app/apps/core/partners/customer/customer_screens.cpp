/*
 * Connects the partner block and the shell to the two customer dialogs, the picker and the quick
 * form. Each method fills the dialog's options and passes its answer on, so a cancelled dialog
 * stays none, or false for the shell. The services are held by reference and must outlive the
 * picker object and the returned function.
 */
#include "apps/core/partners/customer/customer_screens.h"

#include "apps/core/partners/customer/customer_form.h"
#include "apps/core/partners/customer/customer_picker.h"

namespace kordavel {

namespace {

QCoro::Task<bool> newCustomer(ScreenServices& services, QWidget* page) {
    const std::optional<PartnerModel> stored =
        co_await CustomerFormDialog::show(page, services, CustomerFormDialog::Options());
    co_return stored.has_value();
}

}  // namespace

QCoro::Task<std::optional<PartnerModel>> CustomerPartnerPicker::pick(QWidget* context,
                                                                     QString title,
                                                                     PartnerType type) {
    CustomerPicker::Options options;
    options.type = type;
    co_return co_await CustomerPicker::show(context, _services, std::move(title),
                                            std::move(options));
}

QCoro::Task<std::optional<PartnerModel>> CustomerPartnerPicker::create(QWidget* context,
                                                                       PartnerType type) {
    CustomerFormDialog::Options options;
    options.type = type;
    co_return co_await CustomerFormDialog::show(context, _services, std::move(options));
}

// No type is set here: the form uses its type option for a stored partner just when that partner
// has none, and the option's default is customer.
QCoro::Task<std::optional<PartnerModel>> CustomerPartnerPicker::edit(QWidget* context,
                                                                     PartnerModel partner) {
    CustomerFormDialog::Options options;
    options.partner = std::move(partner);
    co_return co_await CustomerFormDialog::show(context, _services, std::move(options));
}

// The function captures a reference and can be called repeatedly, each call opening a form of its
// own.
std::function<QCoro::Task<bool>(QWidget* page)> quickCustomerForm(ScreenServices& services) {
    return [&services](QWidget* page) { return newCustomer(services, page); };
}

}  // namespace kordavel
