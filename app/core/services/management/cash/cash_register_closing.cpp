#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/errors/app_exception.h"

namespace kordavel {

namespace {

[[noreturn]] void closingNotBuilt() {
    throw AppException(QStringLiteral("not built yet"));
}

}  // namespace

QCoro::Task<CashClosing> CashRegisterServiceImpl::closeSession(CashActor, QString, qint64, QString,
                                                               std::optional<CashBreakdown>) {
    closingNotBuilt();
    co_return CashClosing{};
}

QCoro::Task<CashClosing> CashRegisterServiceImpl::forceClose(CashActor, QString, QString,
                                                             std::optional<qint64>) {
    closingNotBuilt();
    co_return CashClosing{};
}

QCoro::Task<void> CashRegisterServiceImpl::resolveClosingGap(CashActor, QString, QString) {
    closingNotBuilt();
    co_return;
}

QCoro::Task<void> CashRegisterServiceImpl::resolveTransferGap(CashActor, QString, QString) {
    closingNotBuilt();
    co_return;
}

QCoro::Task<CashClosing> CashRegisterServiceImpl::close(CloseDraft, SqlRunner&) {
    closingNotBuilt();
    co_return CashClosing{};
}

}  // namespace kordavel
