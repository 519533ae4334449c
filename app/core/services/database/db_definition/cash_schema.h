#pragma once

#include <QList>
#include <QString>

namespace kordavel {

// An index or trigger of the schema: its name and the statement that creates it, issued
// unchanged both on a new file and by the repair of an existing one.
struct SchemaStatement {
    enum class Kind { Index, Trigger };
    Kind kind;
    QString name;
    QString sql;
    bool operator==(const SchemaStatement&) const = default;
};

// The rules that freeze cash history, kept in the database itself so that every writer (the cash
// services and the synchronisation alike) is bound by them.
namespace cash_schema {

// Partial unique indexes: one live session per register, one live hand-over per session, among
// the rows made on this device (from_sync = 0).
const SchemaStatement& cashOneActiveSession();
const SchemaStatement& cashOneLiveTransfer();
// Plain indexes of the commonest lookups.
const SchemaStatement& cashMovementsSession();
const SchemaStatement& cashSessionsRegister();
const SchemaStatement& cashTransfersFromSession();

const SchemaStatement& cashMovementNoDelete();
const SchemaStatement& cashMovementFrozen();
const SchemaStatement& cashAuditNoDelete();
const SchemaStatement& cashAuditNoUpdate();
const SchemaStatement& cashTransferNoDelete();
const SchemaStatement& cashTransferDeclaredFrozen();
const SchemaStatement& cashClosingNoDelete();
const SchemaStatement& cashClosingFrozen();

// The four indexes, then the eight integrity triggers, in schema order; they follow the ten cash
// tables and precede the cash tables' change-capture triggers.
QList<SchemaStatement> cashIndexesAndTriggers();

}  // namespace cash_schema

}  // namespace kordavel
