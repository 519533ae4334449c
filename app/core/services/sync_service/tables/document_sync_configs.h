#pragma once

#include "core/services/sync_service/tables/sync_table_config.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// The records of the partners, the sales documents and their lines, the coupons and the cash
// tables; each built on first use and never changed afterwards.
const SyncTableConfig& partnerSyncConfig();
const SyncTableConfig& orderSyncConfig();
const SyncTableConfig& orderLineSyncConfig();
const SyncTableConfig& quoteSyncConfig();
const SyncTableConfig& quoteLineSyncConfig();
const SyncTableConfig& ticketSyncConfig();
const SyncTableConfig& ticketLineSyncConfig();
const SyncTableConfig& invoiceSyncConfig();
const SyncTableConfig& invoiceLineSyncConfig();
const SyncTableConfig& deliverySyncConfig();
const SyncTableConfig& deliveryLineSyncConfig();
const SyncTableConfig& paymentSyncConfig();
const SyncTableConfig& couponSyncConfig();
const SyncTableConfig& couponRedemptionSyncConfig();

struct WireTable;
// The descriptions of these tables' records, family by family.
const QList<const WireTable*>& partnerWireTables();
const QList<const WireTable*>& orderWireTables();
const QList<const WireTable*>& quoteTicketWireTables();
const QList<const WireTable*>& documentLineWireTables();
const QList<const WireTable*>& couponWireTables();

// The back end's times are UTC, sometimes written without a zone: such a text is read as UTC.
// The local time of that instant; none for none or the empty text, none as well for a text that
// is no date-time.
std::optional<QDateTime> serverUtcToLocal(const std::optional<QString>& value);

}  // namespace kordavel
