/*
 * Settles which series code this device puts in its document references, either by asking the back
 * end or by taking the owner's choice. Both paths read the device's sync state first, test the
 * text against a pattern and end in the same save, so the code lives in the database and not in
 * the object. An empty code is accepted from the back end but not from the owner, whose choice is
 * also compared with the references already stored.
 */
#include "core/services/sync_service/device_series/device_series.h"

#include "core/models/errors/model_errors.h"
#include "core/services/api/api_exception.h"
#include "core/services/api/kordavel_api.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/sync_state/sync_state_access.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace kordavel {

namespace {

// Where a code shows once a device has numbered with it: the references of the documents that
// take their number from a counter.
constexpr const char* kNumbered[][2] = {{"Order", "Order_ref"},
                                        {"Quote", "Quote_ref"},
                                        {"Invoice", "Invoice_ref"},
                                        {"Ticket", "Ticket_ref"},
                                        {"Delivery", "Delivery_ref"}};
constexpr const char* kPrefixes[] = {"CMD", "DV", "INV", "TCK", "DEL", "RET"};

// Builds one query that stops at the first hit: a SELECT per table, joined by UNION ALL, each
// testing its reference column against the six prefixes. Patterns are appended in the order their
// placeholders are written, and the two must stay in step.
QCoro::Task<bool> usedInReferences(AppDatabase& db, const QString& code) {
    QStringList reads;
    SqlArgs patterns;
    for (const auto& numbered : kNumbered) {
        QStringList matches;
        for (const char* prefix : kPrefixes) {
            matches.append(SqlRunner::quote(QString::fromLatin1(numbered[1])) +
                           QStringLiteral(" GLOB ?"));
            patterns.append(QStringLiteral("%1-%2/*").arg(QLatin1String(prefix), code));
        }
        reads.append(QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                         .arg(SqlRunner::quote(QString::fromLatin1(numbered[0])),
                              matches.join(QStringLiteral(" OR "))));
    }
    const QString sql =
        QStringLiteral("SELECT 1 WHERE EXISTS (%1)").arg(reads.join(QStringLiteral(" UNION ALL ")));
    const SqlRows rows = co_await db.selectArgs(sql, std::move(patterns));
    co_return !rows.isEmpty();
}

}  // namespace

QCoro::Task<std::optional<QString>> DeviceSeries::code() {
    SyncStateAccess state(_database.database());
    co_return (co_await state.read()).seriesCode;
}

QCoro::Task<bool> DeviceSeries::ensure(qint64 companyId) {
    AppDatabase& db = _database.database();
    SyncStateAccess state(db);
    const SyncStateData held = co_await state.read();
    // An empty code counts as held too, since the test is on the optional and not on its text: a
    // device in the plain series does not ask again.
    if (held.seriesCode) co_return true;
    KordavelApi api(_collaborators.backend());
    const QJsonObject body{{QStringLiteral("company_id"), companyId},
                           {QStringLiteral("device_id"), held.deviceID}};
    QJsonValue answer;
    try {
        answer = co_await api.json("POST", QStringLiteral("/sync/devices"), body);
    } catch (const ApiException& error) {
        // A back end without device series: the owner chooses one in the settings.
        if (error.status() == 404) co_return false;
        throw;
    }
    const QJsonValue given = answer.toObject().value(QStringLiteral("series_code"));
    // A missing or null code is not a string and leaves the state as it was; an empty string goes
    // on, as it means the plain series.
    if (!given.isString()) co_return false;
    const QString series = given.toString();
    static const QRegularExpression valid(QStringLiteral("^[A-Z0-9]{0,6}$"));
    if (!valid.match(series).hasMatch()) {
        Logger::warning(QStringLiteral("The back end gave a series code that cannot be used"));
        co_return false;
    }
    // Bound to another company meanwhile: that binding asks again.
    if ((co_await state.read()).companyID != companyId) co_return false;
    co_await state.saveSeriesCode(series);
    co_return true;
}

QCoro::Task<void> DeviceSeries::setCode(QString code) {
    code = code.trimmed().toUpper();
    static const QRegularExpression valid(QStringLiteral("^[A-Z0-9]{1,6}$"));
    // A document prefix would read as one: "RET-CMD/5/2026" is the return of an order.
    static const QStringList prefixes = {
        QStringLiteral("CMD"), QStringLiteral("DV"),  QStringLiteral("INV"), QStringLiteral("TCK"),
        QStringLiteral("DEL"), QStringLiteral("RET"), QStringLiteral("AV"),  QStringLiteral("TRF")};
    if (!valid.match(code).hasMatch() || prefixes.contains(code))
        throw ArgumentError(QStringLiteral("sync.series.invalid"), {},
                            QStringLiteral("Series code \"%1\" is not valid").arg(code));
    AppDatabase& db = _database.database();
    SyncStateAccess state(db);
    // Has to come before the search below: the device's own documents carry its current code, so
    // choosing that code again would otherwise be refused as taken.
    if ((co_await state.read()).seriesCode == code) co_return;
    // This device's own references are in its current series: any in this one are another's.
    if (co_await usedInReferences(db, code))
        throw ArgumentError(QStringLiteral("sync.series.taken"), {{QStringLiteral("code"), code}},
                            QStringLiteral("Series code %1 is already used").arg(code));
    co_await state.saveSeriesCode(code);
}

}  // namespace kordavel
