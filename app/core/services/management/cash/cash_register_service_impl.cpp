#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/errors/app_exception.h"

namespace kordavel {

namespace {

[[noreturn]] void registersNotBuilt() {
    throw AppException(QStringLiteral("not built yet"));
}

}  // namespace

CashRegisterServiceImpl::CashRegisterServiceImpl(CashStore& store, CashAuthService& auth,
                                                 CashAccounting& accounting)
    : _store(store), _auth(auth), _accounting(accounting) {}

QCoro::Task<CashRegister> CashRegisterServiceImpl::createRegister(CashActor, QString) {
    registersNotBuilt();
    co_return CashRegister{};
}

QCoro::Task<void> CashRegisterServiceImpl::renameRegister(CashActor, QString, QString) {
    registersNotBuilt();
    co_return;
}

QCoro::Task<void> CashRegisterServiceImpl::setArchived(CashActor, QString) {
    registersNotBuilt();
    co_return;
}

QCoro::Task<QList<CashRegister>> CashRegisterServiceImpl::registers(bool) {
    registersNotBuilt();
    co_return QList<CashRegister>{};
}

QCoro::Task<std::optional<CashSession>> CashRegisterServiceImpl::activeSession(QString) {
    registersNotBuilt();
    co_return std::nullopt;
}

QCoro::Task<CashSession> CashRegisterServiceImpl::openSession(CashActor, QString, qint64,
                                                              std::optional<CashBreakdown>) {
    registersNotBuilt();
    co_return CashSession{};
}

QCoro::Task<SessionTotals> CashRegisterServiceImpl::totals(QString) {
    registersNotBuilt();
    co_return SessionTotals{};
}

QCoro::Task<SellingSession> CashRegisterServiceImpl::sellingSession(CashActor, QString) {
    registersNotBuilt();
    co_return SellingSession{};
}

TableWatch<std::optional<CashRegister>> CashRegisterServiceImpl::watchRegister(QString) {
    registersNotBuilt();
}

TableWatch<std::optional<CashSession>> CashRegisterServiceImpl::watchActiveSession(QString) {
    registersNotBuilt();
}

QCoro::Task<CashCount> CashRegisterServiceImpl::insertCount(CountDraft, SqlRunner&) {
    registersNotBuilt();
    co_return CashCount{};
}

QCoro::Task<void> CashRegisterServiceImpl::checkDevice(CashRegister, SqlRunner&) {
    registersNotBuilt();
    co_return;
}

QCoro::Task<SellingSession> CashRegisterServiceImpl::ownOpenSession(CashUser, QString, SqlRunner&) {
    registersNotBuilt();
    co_return SellingSession{};
}

QCoro::Task<SessionTotals> CashRegisterServiceImpl::totalsIn(QString, SqlRunner&) {
    registersNotBuilt();
    co_return SessionTotals{};
}

QCoro::Task<std::optional<CashSession>> CashRegisterServiceImpl::activeSessionIn(QString,
                                                                                 SqlRunner&) {
    registersNotBuilt();
    co_return std::nullopt;
}

QCoro::Task<std::optional<CashTransfer>> CashRegisterServiceImpl::openTransferIn(QString,
                                                                                 SqlRunner&) {
    registersNotBuilt();
    co_return std::nullopt;
}

}  // namespace kordavel
