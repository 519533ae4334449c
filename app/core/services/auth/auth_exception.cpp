/*
 * Translates the key each time the message is read, so the text follows the language current at
 * that moment.
 */
#include "core/services/auth/auth_exception.h"

#include "core/services/localization/localization.h"

namespace kordavel {

QString AuthException::message() const {
    if (!hasKey()) return AppException::message();
    const QString text = translate(key(), args());
    if (!_status) return text;
    return text + QStringLiteral(" (") + QString::number(*_status) + u')';
}

}  // namespace kordavel
