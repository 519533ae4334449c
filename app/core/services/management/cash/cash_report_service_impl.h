/*
 * Answers the cash reports from a store and a register service that it borrows and does not own.
 * The public operations follow the interface, with `reportDocument` added for printing. The
 * private `Unchecked` reads take no actor, so whoever calls them must have checked one beforehand.
 * Apart from the two references the class holds no state, so nothing is cached between calls.
 */
#pragma once

#include "core/services/management/cash/cash_report_service.h"

#include "core/services/pdf/layout/pdf_layout.h"

namespace kordavel {

class CashQueries;
// A declaration is enough for the reference held below; the full type is included where its
// methods are called.
class CashStore;

class CashReportServiceImpl : public CashReportService {
  public:
    CashReportServiceImpl(CashStore& store, CashRegisterService& registers);

    QCoro::Task<CashDashboard> dashboard(CashActor actor) override;
    // The interface gives `filter` a default and this override does not, so a call through this
    // class has to pass one. The same holds for `sessionHistory` and `sessionsCsv`.
    QCoro::Task<QList<GapRow>> gaps(CashActor actor, bool unresolvedOnly,
                                    GapFilter filter) override;
    QCoro::Task<QList<SessionRow>> sessionHistory(CashActor actor,
                                                  SessionHistoryFilter filter) override;
    QCoro::Task<QList<CashSession>> userSessions(CashActor actor, QString userId) override;
    // Arguments are taken by value, as in the other operations, so that the coroutine keeps its
    // own copies while it is suspended.
    QCoro::Task<QList<CashMovement>> movements(CashActor actor, MovementFilter filter) override;
    QCoro::Task<MovementJournal> movementJournal(CashActor actor, MovementFilter filter,
                                                 int shown) override;
    QCoro::Task<QList<CashTransfer>> transfers(CashActor actor, std::optional<QDateTime> from,
                                               std::optional<QString> registerId,
                                               std::optional<QDateTime> to) override;
    QCoro::Task<QList<CashClosing>> closings(CashActor actor,
                                             std::optional<QString> registerId) override;
    QCoro::Task<QList<CashAuditLog>> auditLog(CashActor actor,
                                              std::optional<AuditSeverity> severity) override;
    QCoro::Task<QHash<QString, CashUser>> usersById() override;

    QCoro::Task<QByteArray> sessionsCsv(CashActor actor, SessionHistoryFilter filter) override;
    QCoro::Task<QByteArray> movementsCsv(CashActor actor, MovementFilter filter) override;
    QCoro::Task<QByteArray> transfersCsv(CashActor actor, std::optional<QDateTime> from,
                                         std::optional<QString> registerId,
                                         std::optional<QDateTime> to) override;
    QCoro::Task<QByteArray> reportPdf(CashActor actor, CashReportRequest request) override;
    // The laid-out report, for a print dialog; the same check and content as `reportPdf`.
    QCoro::Task<pdf::PdfDocument> reportDocument(CashActor actor, CashReportRequest request);

  private:
    // The reads behind the checked operations, for the exports that check once.
    QCoro::Task<QList<GapRow>> gapsUnchecked(bool unresolvedOnly, GapFilter filter);
    QCoro::Task<QList<SessionRow>> historyUnchecked(SessionHistoryFilter filter);
    QCoro::Task<QList<CashMovement>> movementsUnchecked(MovementFilter filter);
    QCoro::Task<QList<CashTransfer>> transfersUnchecked(std::optional<QDateTime> from,
                                                        std::optional<QString> registerId,
                                                        std::optional<QDateTime> to);
    QCoro::Task<QHash<QString, CashRegister>> registersById();

    // Both referenced objects must outlive this service and any task of it still running, since a
    // resumed coroutine goes on using them.
    CashStore& _store;
    CashRegisterService& _registers;
};

}  // namespace kordavel
