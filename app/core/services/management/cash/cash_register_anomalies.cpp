#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/errors/app_exception.h"

namespace kordavel {

namespace {

[[noreturn]] void anomaliesNotBuilt() {
    throw AppException(QStringLiteral("not built yet"));
}

}  // namespace

QCoro::Task<void> CashRegisterServiceImpl::flagAnomaly(CashActor, QString, QString) {
    anomaliesNotBuilt();
    co_return;
}

QCoro::Task<void> CashRegisterServiceImpl::resolveAnomaly(CashActor, QString, QString) {
    anomaliesNotBuilt();
    co_return;
}

QCoro::Task<void> CashRegisterServiceImpl::recover() {
    anomaliesNotBuilt();
    co_return;
}

}  // namespace kordavel
