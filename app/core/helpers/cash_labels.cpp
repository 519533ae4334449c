/*
 * Builds translation keys from a fixed family word and the value's enumName(). The overloads
 * differ in the family alone, and cashLabel() passes their result to the translator.
 */
#include "core/helpers/cash_labels.h"

namespace kordavel {

namespace {

template <typename E>
QString keyOf(const char* family, E value) {
    // With family "role" and an enumName() of "x" this gives "cash.enum.role.x". A changed family
    // word or stored name changes the key, so the translations must change with it.
    return QStringLiteral("cash.enum.") + QLatin1String(family) + u'.' + enumName(value);
}

}  // namespace

QString cashLabelKey(CashRole value) {
    return keyOf("role", value);
}
QString cashLabelKey(RegisterStatus value) {
    return keyOf("register", value);
}
QString cashLabelKey(SessionStatus value) {
    return keyOf("session", value);
}
QString cashLabelKey(OpeningKind value) {
    return keyOf("opening", value);
}
QString cashLabelKey(TransferStatus value) {
    return keyOf("transfer", value);
}
// The family is "kind", not "movement": the words do not follow from the type names.
QString cashLabelKey(MovementKind value) {
    return keyOf("kind", value);
}
QString cashLabelKey(MovementDirection value) {
    return keyOf("direction", value);
}
QString cashLabelKey(CashPaymentMode value) {
    return keyOf("payment", value);
}
QString cashLabelKey(CashCounterpart value) {
    return keyOf("counterpart", value);
}
QString cashLabelKey(MovementStatus value) {
    return keyOf("movement_status", value);
}
QString cashLabelKey(ClosingKind value) {
    return keyOf("closing", value);
}
QString cashLabelKey(AuditSeverity value) {
    return keyOf("severity", value);
}

}  // namespace kordavel
