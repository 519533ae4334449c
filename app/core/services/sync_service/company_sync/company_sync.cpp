/*
 * Keeps the single local company row (ID 1) and the server's company record in step. A local
 * change queues a 'company' row in SyncOutbox; push claims the queued rows, sends the details and
 * then deletes or releases them. Pull does nothing while such a row exists, so unsent local edits
 * are not overwritten; otherwise it compares the server's record with the local row and writes
 * only on a difference. The context's currency is updated on the way, and a data-changed event
 * tells the pages about it.
 */
#include "core/services/sync_service/company_sync/company_sync.h"

#include "core/helpers/async/failure.h"
#include "core/models/company/company_model.h"
#include "core/services/api/api_exception.h"
#include "core/services/api/kordavel_api.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/company.g.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kordavel {

namespace {

// The JSON text of any value (a bare number or text included).
QString companyJsonText(const QJsonValue& value) {
    // A JSON document needs an array or object at its top, so the value is wrapped and the
    // brackets cut off again: 5 becomes [5], then "5".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// The reverse of the above, by the same wrapping. Text that is not exactly one value gives
// nothing: "" parses as an empty array and "1,2" as two elements.
std::optional<QJsonValue> companyParsedJson(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// Accepts whole numbers only. 12 passes; 12.5 has no integer form, so the conversion gives 0,
// which differs from 12.5, and the result is empty.
std::optional<qint64> companyInteger(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const qint64 integer = value.toInteger();
    if (static_cast<double>(integer) != value.toDouble()) return std::nullopt;
    return integer;
}

}  // namespace

QCoro::Task<void> CompanySync::markDirty() {
    return markDirty(_database.database());
}

// Only an unclaimed row stops the insert. While a push holds its claimed row, a new change
// therefore gets a second row, which survives when the push deletes the claimed one.
QCoro::Task<void> CompanySync::markDirty(SqlRunner& in) {
    // One statement, so that two writers at once still queue one row.
    co_await in.execute(
        "INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\") "
        "SELECT 'company', 1, 'upsert' WHERE NOT EXISTS (SELECT 1 FROM \"SyncOutbox\" "
        "WHERE \"SyncKey\" = 'company' AND \"Claimed\" = 0)");
}

// Claimed rows count too, so a pull also keeps away while a push is still under way.
QCoro::Task<bool> CompanySync::hasPending() {
    const SqlRows rows = co_await _database.database().select(
        "SELECT 1 FROM \"SyncOutbox\" WHERE \"SyncKey\" = 'company' LIMIT 1");
    co_return !rows.isEmpty();
}

// With claimedOnly, a change queued during the push stays in the outbox for the next one.
QCoro::Task<void> CompanySync::clearPending(SqlRunner& in, bool claimedOnly) {
    co_await in.execute(claimedOnly
                            ? QStringLiteral("DELETE FROM \"SyncOutbox\" WHERE \"SyncKey\" = "
                                             "'company' AND \"Claimed\" = 1")
                            : QStringLiteral("DELETE FROM \"SyncOutbox\" WHERE \"SyncKey\" = "
                                             "'company'"));
}

// The stored JSON text, or nothing when the row is missing or the column is null.
QCoro::Task<std::optional<QString>> CompanySync::localStampDuty() {
    const SqlRows rows = co_await _database.database().select(
        "SELECT \"Stamp_duty\" FROM \"Company\" WHERE \"ID\" = 1");
    if (rows.isEmpty() || rows.first().at(0).isNull()) co_return std::nullopt;
    co_return rows.first().at(0).toString();
}

// The PATCH body for the plain details. An unset text such as the phone goes out as JSON null,
// while an unset currency symbol or ifu amount is left out, so the body says nothing about it.
// Stamp duty and the default address are added by push.
QJsonObject CompanySync::detailsJson(const CompanyModel& c) {
    QJsonObject details;
    const auto text = [](const std::optional<QString>& value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    // A blank name would erase the server's.
    if (c.companyName() && !c.companyName()->trimmed().isEmpty())
        details.insert(QStringLiteral("company_name"), *c.companyName());
    details.insert(QStringLiteral("nif"), text(c.nif()));
    details.insert(QStringLiteral("nis"), text(c.nis()));
    details.insert(QStringLiteral("rc"), text(c.rc()));
    details.insert(QStringLiteral("art"), text(c.art()));
    details.insert(QStringLiteral("phone"), text(c.phone()));
    details.insert(QStringLiteral("email"), text(c.email()));
    details.insert(QStringLiteral("website"), text(c.website()));
    if (c.currencySymbol()) details.insert(QStringLiteral("currency_symbol"), *c.currencySymbol());
    if (c.ifuThreshold())
        details.insert(QStringLiteral("ifu_threshold"), c.ifuThreshold()->toString());
    if (c.ifuMinimumTax())
        details.insert(QStringLiteral("ifu_minimum_tax"), c.ifuMinimumTax()->toString());
    return details;
}

// Compares the fields that pull takes over from the server's model. Stamp duty and the default
// address are not covered, so pull compares them itself; a new synced field must be added here and
// in write, or a change to it alone would go unnoticed.
bool CompanySync::same(const CompanyModel& a, const CompanyModel& b) {
    return a.code() == b.code() && a.companyName() == b.companyName() && a.nif() == b.nif() &&
           a.nis() == b.nis() && a.rc() == b.rc() && a.art() == b.art() && a.phone() == b.phone() &&
           a.email() == b.email() && a.website() == b.website() &&
           a.currencySymbol() == b.currencySymbol() &&
           a.activityCategory() == b.activityCategory() && a.taxRegime() == b.taxRegime() &&
           a.ifuActivity() == b.ifuActivity() && a.ifuThreshold() == b.ifuThreshold() &&
           a.ifuMinimumTax() == b.ifuMinimumTax();
}

// True when the server answered, a 403 refusal included; false when nothing was queued or there is
// no company row. Other failures release the queued rows and are thrown again.
QCoro::Task<bool> CompanySync::push(qint64 serverCompanyId) {
    // The claim does not filter on Claimed, so rows left claimed by an interrupted push are picked
    // up again.
    AppDatabase& db = _database.database();
    // The entries this push answers for: a change saved while it runs queues a new one.
    const qint64 claimed = co_await db.update(
        "UPDATE \"SyncOutbox\" SET \"Claimed\" = 1 WHERE \"SyncKey\" = 'company'");
    if (claimed == 0) co_return false;

    // Failures are carried out of the handlers because C++ does not allow co_await inside a catch
    // block, and the outbox still has to be updated.
    std::exception_ptr failure;
    bool answer = false;
    try {
        const std::optional<CompanyModel> company =
            co_await _collaborators.companies().getCompany();
        // With no company row there is nothing to send, so the claimed rows are dropped instead of
        // coming back at each push.
        if (!company) {
            co_await clearPending(db, true);
            co_return false;
        }
        const std::optional<QString> stampDuty = co_await localStampDuty();
        std::optional<qint64> remoteAddress;
        const std::optional<qint64> localAddress = company->defaultAddressID();
        if (localAddress) {
            const SqlRows rows = co_await db.select(
                "SELECT \"Remote_ID\" FROM \"Address\" WHERE \"ID\" = ?", *localAddress);
            // An address the server does not know yet has no Remote_ID; its empty text fails to
            // parse and remoteAddress stays empty.
            bool parsed = false;
            const qint64 id =
                rows.isEmpty() ? 0 : rows.first().at(0).toString().toLongLong(&parsed);
            if (parsed) remoteAddress = id;
        }
        // The company points to an address that has no server id yet: the details go out now
        // without it, and the rows stay queued.
        const bool waiting = localAddress && !remoteAddress;

        QJsonObject body = detailsJson(*company);
        if (stampDuty) {
            // The column holds JSON text, so it is decoded first; inserted as it stands it would
            // arrive as a quoted string.
            if (const std::optional<QJsonValue> decoded = companyParsedJson(*stampDuty))
                body.insert(QStringLiteral("stamp_duty"), *decoded);
            else
                Logger::warning(QStringLiteral("The company's stamp duty is not JSON: not sent"));
        }
        if (remoteAddress) body.insert(QStringLiteral("default_address_id"), *remoteAddress);

        KordavelApi api(_collaborators.backend());
        co_await api.json("PATCH", QStringLiteral("/companies/%1").arg(serverCompanyId), body);
        _lastError.reset();
        if (waiting) {
            // Sent again once the address has its server id.
            co_await db.execute(
                "UPDATE \"SyncOutbox\" SET \"Claimed\" = 0 WHERE \"SyncKey\" = 'company'");
        } else {
            co_await clearPending(db, true);
        }
        answer = true;
    } catch (const ApiException& error) {
        // A refusal counts as an answer: the rows are dropped below, since the same details would
        // otherwise be sent again at each push. The message stays in _lastError until a push
        // succeeds.
        if (error.status() == 403) {
            _lastError = error.message();
            Logger::warning(QStringLiteral("The back end refused the company's details: ") +
                            error.message());
            answer = true;
        } else {
            // A 401 also records its message, but the rows stay queued and the failure reaches the
            // caller.
            if (error.status() == 401) _lastError = error.message();
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A successful request has reset _lastError, so this deletes only after a 403.
    if (answer && _lastError) co_await clearPending(db, true);
    if (failure) {
        const QString text = failureMessage(failure);
        // Released with the attempt counted and the error text kept, so that the next push claims
        // the rows again.
        co_await db.execute(
            "UPDATE \"SyncOutbox\" SET \"Claimed\" = 0, \"Attempts\" = \"Attempts\" + 1, "
            "\"LastError\" = ? WHERE \"SyncKey\" = 'company'",
            text);
        std::rethrow_exception(failure);
    }
    co_return answer;
}

// True when the local row was written, false when local changes are pending or nothing in the row
// differs.
QCoro::Task<bool> CompanySync::pull(qint64 serverCompanyId) {
    if (co_await hasPending()) co_return false;
    KordavelApi api(_collaborators.backend());
    const QJsonValue answer =
        co_await api.json("GET", QStringLiteral("/companies/%1").arg(serverCompanyId));
    if (!answer.isObject())
        throw AppException(QStringLiteral("Malformed company record: not a JSON object"));
    const QJsonObject record = answer.toObject();
    const CompanyModel server = CompanyModel::fromRemoteJson(record);
    const std::optional<CompanyModel> local = co_await _collaborators.companies().getCompany();
    // Runs before the comparison, because the context may hold an old symbol even when the row
    // already matches the server.
    const bool currencyFollowed = co_await followCurrency(server);

    const QJsonValue stampValue = record.value(QStringLiteral("stamp_duty"));
    std::optional<QString> stampDuty;
    // A missing stamp duty and a null one both leave the text empty. Otherwise it is kept as
    // compact JSON, the form it is compared in below.
    if (!stampValue.isUndefined() && !stampValue.isNull()) stampDuty = companyJsonText(stampValue);

    std::optional<qint64> mapped;
    const std::optional<qint64> serverAddress =
        companyInteger(record.value(QStringLiteral("default_address_id")));
    if (serverAddress) {
        // The server sends its own address id, while the company row needs the local one;
        // Remote_ID links the two and is stored as text.
        const SqlRows rows = co_await _database.database().select(
            "SELECT \"ID\" FROM \"Address\" WHERE \"Remote_ID\" = ? LIMIT 1",
            QString::number(*serverAddress));
        if (!rows.isEmpty()) mapped = rows.first().at(0).toLongLong();
    }
    const std::optional<qint64> localDefault = local ? local->defaultAddressID() : std::nullopt;
    std::optional<qint64> defaultAddress;
    if (serverAddress) {
        // If the server names address 40 and no local address has Remote_ID 40, the current local
        // default is kept instead of being cleared.
        defaultAddress = mapped ? mapped : localDefault;
    } else if (localDefault) {
        // The server has no default address yet: the next push sends ours.
        defaultAddress = localDefault;
        co_await markDirty();
    }

    // Without this test each pull would rewrite the row and fire a change event even when nothing
    // had changed.
    if (local && same(*local, server) && localDefault == defaultAddress &&
        stampDuty == co_await localStampDuty()) {
        // The row stays, but the pages that write money must show the new symbol.
        if (currencyFollowed)
            _collaborators.bus().fireEvent(
                DataChangedEvent(QSet<QString>{QStringLiteral("company")}));
        co_return false;
    }
    co_return co_await write(serverCompanyId, server, !local.has_value(), stampDuty,
                             defaultAddress);
}

// Copies the server's currency symbol into the current company context and saves it. True only
// when the symbol really changed, which is what makes pull fire an event for an otherwise equal
// row.
QCoro::Task<bool> CompanySync::followCurrency(const CompanyModel& server) {
    // The context provider is optional; without one there is nothing to update.
    if (!_collaborators.context) co_return false;
    const QString symbol = server.currencySymbol().value_or(QString()).trimmed();
    // A company without a symbol keeps the context's, and so its fallback.
    if (symbol.isEmpty()) co_return false;
    CurrentContextService& contexts = _collaborators.context();
    CompanyContext* context = contexts.context();
    if (!context || context->preferredCurrency == symbol) co_return false;
    context->preferredCurrency = symbol;
    co_await contexts.save();
    co_return true;
}

// Takes over the server's fields, its id, the stamp duty and the resolved address in one
// transaction. An empty optional clears the local value, so callers must pass the values to keep.
QCoro::Task<bool> CompanySync::write(qint64 serverCompanyId, CompanyModel server, bool create,
                                     std::optional<QString> stampDuty,
                                     std::optional<qint64> defaultAddress) {
    AppDatabase& db = _database.database();
    CompanyService& companies = _collaborators.companies();
    BusService& bus = _collaborators.bus();
    CompanyCompanion row;
    row.remoteID = std::optional<QString>(QString::number(serverCompanyId));
    row.code = server.code();
    row.companyName = server.companyName();
    row.nif = server.nif();
    row.nis = server.nis();
    row.rc = server.rc();
    row.art = server.art();
    row.phone = server.phone();
    row.email = server.email();
    row.website = server.website();
    row.activityCategory = server.activityCategory();
    row.currencySymbol = server.currencySymbol();
    row.taxRegime = server.taxRegime();
    row.ifuActivity = server.ifuActivity();
    row.ifuThreshold = server.ifuThreshold();
    row.ifuMinimumTax = server.ifuMinimumTax();
    row.stampDuty = stampDuty;
    row.defaultAddressID = defaultAddress;
    co_await db.transaction([&](Transaction& tx) -> QCoro::Task<void> {
        // On a first pull the row is inserted with ID 1, the id that the update below and the
        // other queries here rely on. The update then adds the server id, stamp duty and default
        // address.
        if (create) {
            const CompanyModel::Changes rowOne{.id = 1};
            co_await companies.addCompany(server.copyWith(rowOne), tx);
        }
        const SqlArgs where{1};
        // Zero updated rows means that the company row is gone; throwing ends the transaction
        // without a commit, so no change is announced.
        if (co_await tx.updateWhere(db.company(), row, QStringLiteral("\"ID\" = ?"), where) == 0)
            throw AppException(QStringLiteral("Failed to update company: no company row"));
        // Fired only after the commit, so that listeners who read the company again find the new
        // values.
        tx.afterCommit(
            [&bus] { bus.fireEvent(DataChangedEvent(QSet<QString>{QStringLiteral("company")})); });
    });
    co_return true;
}

}  // namespace kordavel
