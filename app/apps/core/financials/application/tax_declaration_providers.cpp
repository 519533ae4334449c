/*
 * Supplies what the keyed families of tax values need: hashes for their keys, the text of a
 * failure, and the service calls that compute a missing member.
 */
#include "apps/core/financials/application/tax_declaration_providers.h"

#include "core/components/errors/error_text.h"
#include "core/services/management/accounting/accounting_service.h"

namespace kordavel {

size_t qHash(const IfuDeclarationKey& key, size_t seed) {
    // A missing estimate hashes as "-", apart from the year.
    return ::qHash(key.estimate ? key.estimate->toString() : QStringLiteral("-"), seed) ^
           ::qHash(key.year, seed);
}

size_t qHash(const IfuRegisterKey& key, size_t seed) {
    // Separates the sales and purchases registers of one year, whose hashes would otherwise be
    // equal.
    return ::qHash(key.year, seed) ^ (key.sales ? 0x9e3779b9u : 0u);
}

QString ifuFailureText(const std::exception_ptr& failure, const QString& context) {
    QString text = errorText(failure, context);
    const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
    // 11 is the length of "Exception: ", so "Ledger: Exception: refused" becomes "Ledger:
    // refused".
    if (at >= 0) text.remove(at, 11);
    return text;
}

TaxDeclarationProviders::TaxDeclarationProviders(AccountingService& accounting, QObject* parent)
    : QObject(parent),
      _declarations(
          [&accounting](const IfuDeclarationKey& key) {
              // Runs only when a key is watched; the service is held by reference and must still
              // exist then.
              return accounting.computeIfuDeclaration(key.estimate, key.year);
          },
          QStringLiteral("IFU declaration")),
      _registers(
          [&accounting](const IfuRegisterKey& key) {
              return accounting.fetchIfuRegister(key.sales, key.year);
          },
          QStringLiteral("IFU register")) {}

}  // namespace kordavel
