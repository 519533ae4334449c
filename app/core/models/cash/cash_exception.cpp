/*
 * Builds the exception of the cash services from a short code and named arguments, deriving both
 * the translation key and the text for the log.
 */
#include "core/models/cash/cash_exception.h"

#include <QStringList>

namespace kordavel {

namespace {

QString textForm(const QString& code, const TranslationArgs& args) {
    if (args.isEmpty()) return QStringLiteral("CashException(%1)").arg(code);
    QStringList entries;
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        entries.append(it.key() + QStringLiteral(": ") + it.value());
    return QStringLiteral("CashException(%1, {%2})").arg(code, entries.join(QStringLiteral(", ")));
}

}  // namespace

// The base is initialised before _code, so code is moved from only after both earlier uses.
CashException::CashException(QString code, TranslationArgs args)
    : AppException(QStringLiteral("cash.err.") + code, args, textForm(code, args)),
      _code(std::move(code)) {}

}  // namespace kordavel
