/*
 * Translates the carriers' status words into a position on the status panel and into the moves a
 * local delivery should make. Each carrier has its own vocabulary, but both reduce a word to
 * "delivered" and "moved" and let carrierSteps derive the moves. The remaining rules decide
 * whether a usable integration follows a reference and whether perishable goods are involved. Only
 * holdsPerishable reads the database; the other functions depend on their arguments alone.
 */
#include "core/services/carriers/shipment_status.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/product/stock_sql_values.h"

#include <QHash>
#include <QSet>

namespace kordavel {

namespace {

// step and failed feed the panel, while moved feeds the local delivery, and they vary
// independently. DELIVERY_FAILED is failed yet moved, so it can still mark a pending delivery as
// sent; RETURNED is failed and not moved, so it changes nothing locally.
struct PlatformWord {
    int step;
    bool failed;
    bool moved;
};

const QHash<QString, PlatformWord>& platformWords() {
    static const QHash<QString, PlatformWord> words = {
        {QStringLiteral("ASSIGNED"), {1, false, false}},
        {QStringLiteral("ACCEPTED"), {1, false, false}},
        {QStringLiteral("ARRIVING_AT_PICKUP"), {1, false, false}},
        {QStringLiteral("ARRIVED_AT_PICKUP"), {1, false, false}},
        {QStringLiteral("REASSIGNMENT_REQUIRED"), {1, false, false}},
        {QStringLiteral("PICKUP_FAILED"), {1, true, false}},
        {QStringLiteral("PICKED_UP"), {2, false, true}},
        {QStringLiteral("IN_TRANSIT"), {2, false, true}},
        {QStringLiteral("ARRIVED_AT_DESTINATION"), {2, false, true}},
        {QStringLiteral("DELIVERY_FAILED"), {2, true, true}},
        {QStringLiteral("RETURN_REQUIRED"), {2, true, true}},
        {QStringLiteral("RETURN_IN_PROGRESS"), {2, true, true}},
        {QStringLiteral("RETURNED"), {2, true, false}},
        {QStringLiteral("DELIVERED"), {3, false, true}},
        {QStringLiteral("CANCELLED"), {0, true, false}},
        {QStringLiteral("NO_DRIVER_AVAILABLE"), {0, true, false}},
    };
    return words;
}

// Compared exactly, accent and capital included; a variant such as "livré" would count as an
// ordinary word under way, not as a delivery.
const QString kYalidineDelivered = QStringLiteral("Livré");

bool isYalidinePreparation(const QString& word) {
    static const QSet<QString> words = {
        QStringLiteral("En préparation"), QStringLiteral("Pas encore expédié"),
        QStringLiteral("A vérifier"), QStringLiteral("Pas encore ramassé"),
        QStringLiteral("Prêt à expédier")};
    return words.contains(word);
}

// Prefixes cover whole families of words, and both accent placements of "Échec" are accepted.
bool isYalidineFailure(const QString& word) {
    return word.startsWith(QStringLiteral("Retour")) || word.startsWith(QStringLiteral("Echèc")) ||
           word.startsWith(QStringLiteral("Échec"));
}

}  // namespace

// A pending delivery reported as delivered gets sent and then done, because done applies only
// after sent. Delivered counts even when moved is false. A repeated word yields no move once the
// state has caught up, so the same status can be processed again.
QList<DeliveryStatus> carrierSteps(bool delivered, DeliveryStatus state, bool moved) {
    if (!moved && !delivered) return {};
    if (state == DeliveryStatus::pending) {
        if (delivered) return {DeliveryStatus::sent, DeliveryStatus::done};
        return {DeliveryStatus::sent};
    }
    if (state == DeliveryStatus::sent && delivered) return {DeliveryStatus::done};
    return {};
}

ShipmentProgress DeliveryShipmentStatus::progress(const QString& status) {
    const auto word = platformWords().constFind(status);
    // An unknown word shows as step 0 and not failed.
    if (word == platformWords().constEnd()) return {};
    return {word->step, word->failed};
}

QList<DeliveryStatus> DeliveryShipmentStatus::steps(const QString& status, DeliveryStatus state) {
    const auto word = platformWords().constFind(status);
    const bool moved = word != platformWords().constEnd() && word->moved;
    return carrierSteps(status == u"DELIVERED", state, moved);
}

// Any word that is neither empty, preparation nor delivered lands on step 1, so a new carrier word
// reads as under way.
ShipmentProgress YalidineStatus::progress(const std::optional<QString>& status) {
    const QString word = status.value_or(QString()).trimmed();
    if (word.isEmpty() || isYalidinePreparation(word)) return {0, false};
    if (word == kYalidineDelivered) return {2, false};
    return {1, isYalidineFailure(word)};
}

QList<DeliveryStatus> YalidineStatus::steps(const std::optional<QString>& status,
                                            DeliveryStatus state) {
    const QString word = status.value_or(QString()).trimmed();
    // A failure word moves nothing here, even for a pending delivery, unlike the platform's
    // DELIVERY_FAILED.
    if (word.isEmpty() || isYalidineFailure(word)) return {};
    return carrierSteps(word == kYalidineDelivered, state, !isYalidinePreparation(word));
}

// The "DL" prefix is case-sensitive while "yal-" is not. With the platform unusable, a "DL"
// reference falls through to the second test and ends as false.
bool carrierDrives(const std::optional<QString>& reference, bool platformUsable,
                   bool yalidineUsable) {
    const QString ref = reference.value_or(QString()).trimmed();
    if (platformUsable && ref.startsWith(QLatin1String("DL"))) return true;
    if (yalidineUsable) return ref.toLower().startsWith(QLatin1String("yal-"));
    return false;
}

// A missing or unknown carrier name is accepted, since only the exact name "yalidine" is turned
// away.
bool CarrierRules::acceptsPerishable(const std::optional<QString>& carrier) {
    return carrier.value_or(QString()).trimmed().toLower() != u"yalidine";
}

QCoro::Task<bool> CarrierRules::holdsPerishable(QList<std::optional<qint64>> orderLineIds) {
    // Lines without an id are dropped, as they have no row to join on.
    QList<qint64> ids;
    for (const std::optional<qint64>& id : orderLineIds)
        if (id) ids.append(*id);
    if (ids.isEmpty()) co_return false;
    // One bound list, whatever the number of lines.
    const SqlRows rows = co_await _database.database().select(
        QStringLiteral("SELECT 1 AS perishable FROM \"Order_line\" l "
                       "JOIN \"Product\" p ON p.\"ID\" = l.\"Product_ID\" "
                       "JOIN \"ProductCatalog\" c ON c.\"ID\" = p.\"ProductCatalog_ID\" "
                       "WHERE c.\"Perishable\" = 1 AND l.\"ID\" IN (SELECT value FROM "
                       "json_each(?)) LIMIT 1"),
        idListJson(ids));
    co_return !rows.isEmpty();
}

}  // namespace kordavel
