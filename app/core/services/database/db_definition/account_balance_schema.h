#pragma once

#include "core/services/database/db_definition/cash_schema.h"

#include <QList>
#include <QString>
#include <QStringList>

// The journal's totals per account and month (`AccountBalance`), kept by triggers on the lines
// and entries, so that every writer (the journal, the change feed, a salvage, a script) keeps
// them in its own transaction.
//
// A month is the UTC calendar month of the entry's creation time, as YYYYMM (0: an undated
// entry, or a line whose entry is unknown). Reports that cut at local midnights add the few
// hours between a local month start and the UTC one from the lines themselves, so the stored
// months stay right whatever zone the machine is set to.
//
// Amounts stay exact: each line's decimal text is split into whole units and billionths, both
// summed as integers. A text that does not fit (more than 12 integer digits or 9 decimals, an
// exponent, anything else) is counted in `Odd`, and a reader sums that account's month from
// the lines instead; so does it for a sum that SQLite could not keep as an integer.
namespace kordavel::account_balance_schema {

// The stored month of the date-time text `sql` (an SQL expression): YYYYMM, or 0.
QString monthOf(const QString& sql);

// The index of entries by instant, then the six triggers, in schema order.
const QList<SchemaStatement>& indexAndTriggers();
const QStringList& triggerNames();

// Empties the table and sums every line into it again.
QStringList refillStatements();

}  // namespace kordavel::account_balance_schema

// The number of invoices (credit notes aside) in each state (`InvoiceStateCount`), kept by
// triggers on `Invoice`, which the dashboard's breakdown reads instead of counting the table.
namespace kordavel::invoice_count_schema {

const QList<SchemaStatement>& triggers();
const QStringList& triggerNames();
QStringList refillStatements();

}  // namespace kordavel::invoice_count_schema
