#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/errors/app_exception.h"

namespace kordavel {

namespace {

[[noreturn]] void movementsNotBuilt() {
    throw AppException(QStringLiteral("not built yet"));
}

}  // namespace

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordMovement(CashActor, QString, MovementKind,
                                                                  qint64, CashCounterpart, QString,
                                                                  std::optional<QString>,
                                                                  std::optional<QString>) {
    movementsNotBuilt();
    co_return CashMovement{};
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordAdjustment(CashActor, QString, qint64,
                                                                    MovementDirection, QString,
                                                                    std::optional<QString>) {
    movementsNotBuilt();
    co_return CashMovement{};
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::reverseMovement(CashActor, QString, QString) {
    movementsNotBuilt();
    co_return CashMovement{};
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordTicketSale(CashActor, QString, qint64,
                                                                    CashPaymentMode, qint64,
                                                                    QString) {
    movementsNotBuilt();
    co_return CashMovement{};
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordInvoiceSale(CashActor, QString, qint64,
                                                                     CashPaymentMode, qint64,
                                                                     QString) {
    movementsNotBuilt();
    co_return CashMovement{};
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordTicketRefund(CashActor, QString, qint64,
                                                                      CashPaymentMode, qint64,
                                                                      QString, QString) {
    movementsNotBuilt();
    co_return CashMovement{};
}

QCoro::Task<QList<CashMovement>> CashRegisterServiceImpl::refundableSales(QString) {
    movementsNotBuilt();
    co_return QList<CashMovement>{};
}

QCoro::Task<QList<CashMovement>> CashRegisterServiceImpl::sessionMovements(QString) {
    movementsNotBuilt();
    co_return QList<CashMovement>{};
}

TableWatch<QList<CashMovement>> CashRegisterServiceImpl::watchSessionMovements(QString) {
    movementsNotBuilt();
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::insertMovement(MovementDraft, SqlRunner&) {
    movementsNotBuilt();
    co_return CashMovement{};
}

QCoro::Task<std::optional<CashMovement>> CashRegisterServiceImpl::byRequestKey(
    std::optional<QString>, SqlRunner&) {
    movementsNotBuilt();
    co_return std::nullopt;
}

QCoro::Task<std::optional<CashMovement>> CashRegisterServiceImpl::linked(QString, qint64,
                                                                         SqlRunner&) {
    movementsNotBuilt();
    co_return std::nullopt;
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::withMove(CashMovement, std::optional<qint64>,
                                                            SqlRunner&) {
    movementsNotBuilt();
    co_return CashMovement{};
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordLinked(CashActor, LinkedDraft) {
    movementsNotBuilt();
    co_return CashMovement{};
}

}  // namespace kordavel
