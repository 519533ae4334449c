/*
 * Defines the SQL that creates the cash tables' indexes and refusing triggers; nothing here
 * executes it. Each accessor builds its statement through one of two small helpers and keeps it in
 * a function-local static, so callers share one unchanging object. The closing function gathers
 * copies of them all into a list. The rules split in two: partial unique indexes limit which live
 * rows may coexist, and BEFORE triggers abort deletes and changes to recorded values.
 */
#include "core/services/database/db_definition/cash_schema.h"

namespace kordavel::cash_schema {

// The texts are issued exactly as written: the spacing is part of what the schema stores.

namespace {

// The name is given apart from the SQL and nothing compares the two, so a rename must change both.
// Latin-1 decoding means the texts must stay within that character set.
SchemaStatement index(const char* name, const char* sql) {
    return {SchemaStatement::Kind::Index, QString::fromLatin1(name), QString::fromLatin1(sql)};
}

SchemaStatement trigger(const char* name, const char* sql) {
    return {SchemaStatement::Kind::Trigger, QString::fromLatin1(name), QString::fromLatin1(sql)};
}

}  // namespace

// The WHERE clause limits uniqueness to live local rows. With register 3 holding an 'open'
// session, a second 'open' or 'transferPending' one for it is refused; once the first leaves those
// statuses it drops out of the index and another may start.
const SchemaStatement& cashOneActiveSession() {
    static const SchemaStatement entity = index(
        "cash_one_active_session",
        "CREATE UNIQUE INDEX cash_one_active_session ON cash_sessions (register_id) WHERE status "
        "IN ('open', 'transferPending') AND from_sync = 0");
    return entity;
}

// An update is checked like an insert: moving an old transfer back to 'pending' fails while its
// session has another live one. 'accepted' still counts as live, so an accepted transfer keeps
// blocking a new one.
const SchemaStatement& cashOneLiveTransfer() {
    static const SchemaStatement entity = index(
        "cash_one_live_transfer",
        "CREATE UNIQUE INDEX cash_one_live_transfer ON cash_transfers (from_session_id) WHERE "
        "status IN ('pending', 'inReview', 'accepted') AND from_sync = 0");
    return entity;
}

const SchemaStatement& cashMovementsSession() {
    static const SchemaStatement entity =
        index("cash_movements_session",
              "CREATE INDEX cash_movements_session ON cash_movements (session_id)");
    return entity;
}

// With register_id first, the index serves a search by register alone as well as one that also
// sorts or bounds by opened_at.
const SchemaStatement& cashSessionsRegister() {
    static const SchemaStatement entity =
        index("cash_sessions_register",
              "CREATE INDEX cash_sessions_register ON cash_sessions (register_id, opened_at)");
    return entity;
}

// Covers every transfer, whereas the partial unique index on the same column holds live local rows
// and cannot answer a query for all of a session's transfers.
const SchemaStatement& cashTransfersFromSession() {
    static const SchemaStatement entity =
        index("cash_transfers_from_session",
              "CREATE INDEX cash_transfers_from_session ON cash_transfers (from_session_id)");
    return entity;
}

// ABORT undoes the whole DELETE statement, so a delete matching several rows removes none.
const SchemaStatement& cashMovementNoDelete() {
    static const SchemaStatement entity = trigger(
        "cash_movement_no_delete",
        "CREATE TRIGGER cash_movement_no_delete BEFORE DELETE ON cash_movements BEGIN SELECT RAISE "
        "(ABORT, 'cash movements are never deleted');END");
    return entity;
}

// IS NOT compares NULL as a value; with <> a change from or to NULL would yield NULL and slip
// through. Columns not listed stay editable, and status may move to 'reversed' but never away from
// it.
const SchemaStatement& cashMovementFrozen() {
    static const SchemaStatement entity = trigger(
        "cash_movement_frozen",
        "CREATE TRIGGER cash_movement_frozen BEFORE UPDATE ON cash_movements WHEN(NEW.amount IS "
        "NOT OLD.amount OR NEW.direction IS NOT OLD.direction OR NEW.kind IS NOT OLD.kind OR "
        "NEW.session_id IS NOT OLD.session_id OR NEW.payment_mode IS NOT OLD.payment_mode OR "
        "NEW.created_at IS NOT OLD.created_at OR NEW.user_id IS NOT OLD.user_id OR NEW.uuid IS NOT "
        "OLD.uuid OR(OLD.status = 'reversed' AND NEW.status IS NOT OLD.status))BEGIN SELECT RAISE "
        "(ABORT, 'cash movement values are frozen');END");
    return entity;
}

const SchemaStatement& cashAuditNoDelete() {
    static const SchemaStatement entity = trigger(
        "cash_audit_no_delete",
        "CREATE TRIGGER cash_audit_no_delete BEFORE DELETE ON cash_audit_logs BEGIN SELECT RAISE "
        "(ABORT, 'the cash audit log is append-only');END");
    return entity;
}

const SchemaStatement& cashAuditNoUpdate() {
    static const SchemaStatement entity = trigger(
        "cash_audit_no_update",
        "CREATE TRIGGER cash_audit_no_update BEFORE UPDATE ON cash_audit_logs WHEN(NEW.at IS NOT "
        "OLD.at OR NEW.audit_action IS NOT OLD.audit_action OR NEW.details IS NOT OLD.details OR "
        "NEW.user_id IS NOT OLD.user_id OR NEW.uuid IS NOT OLD.uuid)BEGIN SELECT RAISE (ABORT, "
        "'the cash audit log is append-only');END");
    return entity;
}

const SchemaStatement& cashTransferNoDelete() {
    static const SchemaStatement entity = trigger(
        "cash_transfer_no_delete",
        "CREATE TRIGGER cash_transfer_no_delete BEFORE DELETE ON cash_transfers BEGIN SELECT RAISE "
        "(ABORT, 'cash transfers are never deleted');END");
    return entity;
}

// The count is tested against OLD.status, so one update may set counted_amount to 480 and status
// to 'accepted' together; changing 480 to 490 afterwards aborts. The declared and theoretical
// amounts are fixed from the insert on, even from NULL.
const SchemaStatement& cashTransferDeclaredFrozen() {
    static const SchemaStatement entity = trigger(
        "cash_transfer_declared_frozen",
        "CREATE TRIGGER cash_transfer_declared_frozen BEFORE UPDATE ON cash_transfers "
        "WHEN(NEW.declared_amount IS NOT OLD.declared_amount OR NEW.theoretical_amount IS NOT "
        "OLD.theoretical_amount OR(OLD.status = 'accepted' AND(NEW.counted_amount IS NOT "
        "OLD.counted_amount OR NEW.handover_gap IS NOT OLD.handover_gap OR NEW.status IS NOT "
        "OLD.status)))BEGIN SELECT RAISE (ABORT, 'cash hand-over declarations are frozen');END");
    return entity;
}

const SchemaStatement& cashClosingNoDelete() {
    static const SchemaStatement entity = trigger(
        "cash_closing_no_delete",
        "CREATE TRIGGER cash_closing_no_delete BEFORE DELETE ON cash_closings BEGIN SELECT RAISE "
        "(ABORT, 'cash closings are never deleted');END");
    return entity;
}

const SchemaStatement& cashClosingFrozen() {
    static const SchemaStatement entity = trigger(
        "cash_closing_frozen",
        "CREATE TRIGGER cash_closing_frozen BEFORE UPDATE ON cash_closings WHEN(NEW.counted_amount "
        "IS NOT OLD.counted_amount OR NEW.theoretical_amount IS NOT OLD.theoretical_amount OR "
        "NEW.gap IS NOT OLD.gap)BEGIN SELECT RAISE (ABORT, 'cash closing values are frozen');END");
    return entity;
}

// The list order is the creation order offered to callers; cash_transfers_from_session stands
// last, after the triggers. A new statement must be added here as well as given its accessor.
QList<SchemaStatement> cashIndexesAndTriggers() {
    return {cashOneActiveSession(),       cashOneLiveTransfer(),  cashMovementsSession(),
            cashSessionsRegister(),       cashMovementNoDelete(), cashMovementFrozen(),
            cashAuditNoDelete(),          cashAuditNoUpdate(),    cashTransferNoDelete(),
            cashTransferDeclaredFrozen(), cashClosingNoDelete(),  cashClosingFrozen(),
            cashTransfersFromSession()};
}

}  // namespace kordavel::cash_schema
