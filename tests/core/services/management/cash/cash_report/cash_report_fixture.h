/*
 * Gives the cash report tests a database with two users, a fixed clock and a report service wired
 * to its real collaborators. The add helpers share one path: build a row from the required
 * columns, lay the caller's optional columns over it, insert it, and return it as the store reads
 * it back. They run no business rule, so a test can write states that the register service would
 * take many steps to reach, and must keep the rows consistent itself. SetUp has to run before
 * adminActor is used.
 */
#pragma once

#include "core/services/localization/localization.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_register_service_impl.h"
#include "core/services/management/cash/cash_report_service_impl.h"
#include "tests/core/services/management/cash/cash_services_fixture.h"
#include "tests/support/fixed_company.h"

#include <QFile>

namespace kordavel::test {

// The report service on a real database file. The cash rows are written straight into the
// tables, as the register service or another device would have left them; times are local, so
// that the exported "dd/MM/yyyy HH:mm" texts do not depend on the machine's time zone.
class CashReportFixture : public CashServicesFixture {
  protected:
    // The base comes first, since it prepares what the rest uses. Noon on 2 May 2024 is the "now"
    // of the tests: the printing time and the age of a pending hand-over are measured from it.
    void SetUp() override {
        CashServicesFixture::SetUp();
        Localization::instance().setLanguage(QStringLiteral("en"));
        clock.set(at(12, 0));
        admin = addUser(QStringLiteral("Amina"), CashRole::admin, QString::fromLatin1(kAdminPin));
        cashier =
            addUser(QStringLiteral("Karim"), CashRole::cashier, QString::fromLatin1(kCashierPin));
        adminActor = actorOf(admin);
    }

    // 2 May 2024 at hh:mm, local time.
    static QDateTime at(int hour, int minute, int day = 2) {
        return QDateTime(QDate(2024, 5, day), QTime(hour, minute));
    }

    CashRegister addRegister(const QString& code, const QString& name,
                             RegisterStatus status = RegisterStatus::closed,
                             CashRegistersCompanion others = {}) {
        // Columns set in others win over the ones given to insert, so a caller can replace a
        // default as well as fill in an optional column.
        CashRegistersCompanion row =
            CashRegistersCompanion::insert(code, name, status, at(8, 0)).copyWith(others);
        // Assigned after the merge, so an id passed in others is replaced. Sessions and transfers
        // differ: they keep an id that the caller supplies.
        row.uuid = newCashUuid();
        await(db().insertInto(db().cashRegisters(), row));
        return await(store.cashRegister(row.uuid.value()));
    }

    CashSession addSession(const CashRegister& cashRegister, const CashUser& user,
                           const QString& reference, QDateTime openedAt,
                           SessionStatus status = SessionStatus::open, qint64 opening = 10000,
                           CashSessionsCompanion others = {}) {
        // The session stores the cashier's name beside the id, taken from the user at this moment.
        CashSessionsCompanion row =
            CashSessionsCompanion::insert(reference, cashRegister.uuid, user.uuid, fullName(user),
                                          status, OpeningKind::floatAmount, opening,
                                          std::move(openedAt))
                .copyWith(others);
        if (!row.uuid.present()) row.uuid = newCashUuid();
        await(db().insertInto(db().cashSessions(), row));
        return await(store.session(row.uuid.value()));
    }

    CashMovement addMovement(const CashSession& session, const QString& reference,
                             MovementKind kind, MovementDirection direction, qint64 amount,
                             QDateTime createdAt, CashMovementsCompanion others = {},
                             CashPaymentMode mode = CashPaymentMode::cash) {
        // Register, session and cashier are read from the session passed in, so an altered copy of
        // a session places the movement elsewhere. The movement is valid unless others says
        // otherwise.
        CashMovementsCompanion row =
            CashMovementsCompanion::insert(reference, session.registerId, session.uuid,
                                           session.cashierId, kind, direction, amount, mode,
                                           MovementStatus::valid, std::move(createdAt))
                .copyWith(others);
        row.uuid = newCashUuid();
        await(db().insertInto(db().cashMovements(), row));
        return await(store.movement(row.uuid.value()));
    }

    CashTransfer addTransfer(const CashSession& from, const CashUser& to, const QString& reference,
                             TransferStatus status, QDateTime requestedAt, qint64 theoretical,
                             qint64 declared, CashTransfersCompanion others = {}) {
        // The declared gap is worked out here, as declared minus theoretical: 6700 against 6800
        // stores -100. The count and gap of the incoming cashier stay unset unless others gives
        // them.
        CashTransfersCompanion row =
            CashTransfersCompanion::insert(reference, from.registerId, from.uuid, from.cashierId,
                                           to.uuid, status, std::move(requestedAt), theoretical,
                                           declared, declared - theoretical)
                .copyWith(others);
        if (!row.uuid.present()) row.uuid = newCashUuid();
        await(db().insertInto(db().cashTransfers(), row));
        return await(store.transfer(row.uuid.value()));
    }

    CashClosing addClosing(const CashSession& session, const QString& reference, QDateTime closedAt,
                           qint64 theoretical, std::optional<qint64> counted,
                           CashClosingsCompanion others = {}) {
        CashClosingsCompanion row =
            CashClosingsCompanion::insert(reference, session.uuid, session.registerId,
                                          session.cashierId, ClosingKind::normal, theoretical,
                                          std::move(closedAt))
                .copyWith(others);
        // The id, the count and the gap are set after the merge, so they cannot be overridden
        // through others.
        row.uuid = newCashUuid();
        row.countedAmount = counted;
        std::optional<qint64> gap;
        // Counted minus theoretical: 4900 against 5000 gives -100. Without a count the gap stays
        // empty, which is not the same as a gap of 0.
        if (counted) gap = *counted - theoretical;
        row.gap = gap;
        await(db().insertInto(db().cashClosings(), row));
        return await(store.closing(row.uuid.value()));
    }

    // Links a session to its hand-overs, as the register service does when it declares one.
    void linkTransfers(const CashSession& session, std::optional<QString> previous,
                       std::optional<QString> next) {
        // Changes the stored row and not the session object of the caller, which keeps its earlier
        // links.
        CashSessionsCompanion change{.previousTransferId = std::move(previous),
                                     .nextTransferId = std::move(next)};
        SqlArgs where{session.uuid};
        await(db().updateWhere(db().cashSessions(), change, QStringLiteral("uuid = ?"), where))
            .ignored();
    }

    CashActor readOnly() {
        // The permission stays granted for the rest of the test. The actor is built from a name
        // and that permission, not from a cash user.
        permissions.granted.insert(CashStore::kViewAccounting);
        return store.readOnlyActor(QStringLiteral("Owner"));
    }

    static QByteArray expectedFile(const QString& name) {
        // The directory comes from a macro set by the build. The file is opened without text
        // translation, so its "\r\n" line ends reach the comparison unchanged.
        QFile file(QStringLiteral(KORDAVEL_CASH_REPORT_FILES "/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    FixedCompany company;
    // Each service takes objects declared above it or in the base class. Members are built in the
    // order of their declaration, so this order must be kept.
    AccountingServiceImpl journal{service, clock, company};
    CashAccounting accounting{service, journal};
    CashRegisterServiceImpl registersImpl{store, auth, accounting};
    CashReportServiceImpl reportsImpl{store, registersImpl};
    // Tests call the service through its interface, as its users do.
    CashReportService& reports = reportsImpl;

    CashUser admin;
    CashUser cashier;
    // Empty until SetUp has stored the admin, hence the optional that tests dereference.
    std::optional<CashActor> adminActor;
};

}  // namespace kordavel::test
