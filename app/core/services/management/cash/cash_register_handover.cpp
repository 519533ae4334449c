#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/errors/app_exception.h"

namespace kordavel {

namespace {

[[noreturn]] void handoverNotBuilt() {
    throw AppException(QStringLiteral("not built yet"));
}

}  // namespace

QCoro::Task<CashTransfer> CashRegisterServiceImpl::declareTransfer(CashActor, QString, qint64,
                                                                   QString, QString,
                                                                   std::optional<CashBreakdown>) {
    handoverNotBuilt();
    co_return CashTransfer{};
}

QCoro::Task<TransferReview> CashRegisterServiceImpl::beginTakeover(CashActor, QString) {
    handoverNotBuilt();
    co_return TransferReview{};
}

QCoro::Task<CashSession> CashRegisterServiceImpl::confirmTakeover(CashActor, QString, qint64,
                                                                  QString, QString,
                                                                  std::optional<CashBreakdown>) {
    handoverNotBuilt();
    co_return CashSession{};
}

QCoro::Task<void> CashRegisterServiceImpl::abortTakeover(CashActor, QString) {
    handoverNotBuilt();
    co_return;
}

QCoro::Task<void> CashRegisterServiceImpl::refuseTransfer(CashActor, QString, QString) {
    handoverNotBuilt();
    co_return;
}

QCoro::Task<void> CashRegisterServiceImpl::cancelTransfer(CashActor, QString, QString) {
    handoverNotBuilt();
    co_return;
}

QCoro::Task<CashTransfer> CashRegisterServiceImpl::reassignTransfer(CashActor, QString, QString,
                                                                    QString) {
    handoverNotBuilt();
    co_return CashTransfer{};
}

QCoro::Task<std::optional<CashTransfer>> CashRegisterServiceImpl::openTransfer(QString) {
    handoverNotBuilt();
    co_return std::nullopt;
}

TableWatch<std::optional<CashTransfer>> CashRegisterServiceImpl::watchOpenTransfer(QString) {
    handoverNotBuilt();
}

QCoro::Task<TransferReview> CashRegisterServiceImpl::review(CashTransfer, SqlRunner&) {
    handoverNotBuilt();
    co_return TransferReview{};
}

QCoro::Task<void> CashRegisterServiceImpl::withdraw(CashTransfer, TransferStatus, CashUser, QString,
                                                    SqlRunner&) {
    handoverNotBuilt();
    co_return;
}

QCoro::Task<void> CashRegisterServiceImpl::backToPending(CashTransfer, SqlRunner&) {
    handoverNotBuilt();
    co_return;
}

}  // namespace kordavel
