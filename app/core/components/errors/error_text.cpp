/*
 * Turns a failure into two texts, one for the user and one for the log. present chooses them by
 * the exception's type, presentWithFallback puts an area's own sentence in place of the user text
 * when the failure carries no key, and shown writes the log and returns the user text. errorText
 * and refusalText chain these steps; refusalText also chooses the log level.
 */
#include "core/components/errors/error_text.h"

#include "core/errors/app_exception.h"
#include "core/models/business/amount_bounds.h"
#include "core/models/cash/cash_exception.h"
#include "core/models/decimal/decimal.h"
#include "core/services/api/api_exception.h"
#include "core/services/localization/codegen_loader.h"
#include "core/services/localization/localization.h"
#include "core/services/management/coupon/coupon_models.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QRegularExpression>

namespace kordavel {

namespace {

const ConsoleLogger& errorLog() {
    static const ConsoleLogger logger(QStringLiteral("Screens"));
    return logger;
}

// An empty result means the tables lack the key, and callers then use unexpected() so that no raw
// key reaches the screen.
QString keyText(const QString& key, const TranslationArgs& args = {}) {
    return isTranslationKey(key) ? translate(key, args) : QString();
}

QString unexpected() {
    return translate(QStringLiteral("error.unexpected"));
}

// The user text and the English detail of one failure.
struct Presented {
    QString text;
    QString detail;
};

// The first type that matches wins, so a type added here must stand above any base class of its
// own that is also tested.
Presented present(const std::exception& failure) {
    if (const auto* cash = dynamic_cast<const CashException*>(&failure)) {
        // A code of "locked" would be looked up as "cash.err.locked"; the log gets the exception's
        // own description either way.
        const QString text = keyText(QStringLiteral("cash.err.") + cash->code(), cash->args());
        return {text.isEmpty() ? unexpected() : text, cash->toString()};
    }
    if (const auto* coupon = dynamic_cast<const CouponValidationException*>(&failure)) {
        const QString text = keyText(QStringLiteral("coupon.err.") + coupon->code());
        return {text.isEmpty() ? unexpected() : text, coupon->message()};
    }
    if (const auto* api = dynamic_cast<const ApiException*>(&failure)) {
        // A reply without a code is logged by its status alone, as in "API 503".
        return {
            ApiException::userText(api->status(), api->code(), api->values()),
            QStringLiteral("API %1 %2").arg(api->status()).arg(api->code().value_or(QString()))};
    }
    // A number beyond the bounds: the user reads the bound, the log the field and the value.
    if (const auto* range = dynamic_cast<const AmountRangeError*>(&failure)) {
        return {translate(QStringLiteral("error.number_too_large"),
                          {{QStringLiteral("digits"), QString::number(range->digits())}}),
                range->message()};
    }
    // The user is told the money limit here, whatever the number was meant for.
    if (const auto* range = dynamic_cast<const DecimalRangeError*>(&failure)) {
        return {translate(QStringLiteral("error.number_too_large"),
                          {{QStringLiteral("digits"), QString::number(bounds::kMoneyDigits)}}),
                range->message()};
    }
    if (const auto* app = dynamic_cast<const AppException*>(&failure)) {
        const QString& message = app->message();
        // A key is translated for the user and logged as it stands. A blank message would show
        // nothing, so the general text replaces it, and other messages are shown unchanged.
        if (isTranslationKey(message)) return {translate(message), message};
        if (message.trimmed().isEmpty()) return {unexpected(), QStringLiteral("(no message)")};
        return {message, message};
    }
    // what() goes to the log only; the user gets the general text.
    const QString what = QString::fromUtf8(failure.what());
    return {unexpected(), what};
}

Presented present(const std::exception_ptr& failure) {
    // Checked first, because rethrowing a null exception_ptr is undefined. The rethrow below is
    // how the exception inside can be reached by its type.
    if (!failure) return {unexpected(), QStringLiteral("(no failure)")};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return present(error);
    } catch (...) {
        return {unexpected(), QStringLiteral("a failure that is not an exception")};
    }
}

// With an area's fallback: only what carries its own key keeps its text.
Presented presentWithFallback(const std::exception& failure, const QString& fallbackKey) {
    // The static_cast is reached only after the dynamic_cast beside it has succeeded, so the order
    // of the two operands must stay.
    const bool keyed = dynamic_cast<const CashException*>(&failure) ||
                       dynamic_cast<const CouponValidationException*>(&failure) ||
                       (dynamic_cast<const AppException*>(&failure) &&
                        isTranslationKey(static_cast<const AppException&>(failure).message()));
    if (keyed) return present(failure);
    return {translate(fallbackKey, {{QStringLiteral("error"), messageOf(failure)}}),
            detailOf(failure)};
}

Presented presentWithFallback(const std::exception_ptr& failure, const QString& fallbackKey) {
    // With no exception object there is no message to quote, so a question mark fills {error}.
    const auto unknown = [&fallbackKey] {
        return translate(fallbackKey, {{QStringLiteral("error"), QStringLiteral("?")}});
    };
    if (!failure) return {unknown(), QStringLiteral("(no failure)")};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return presentWithFallback(error, fallbackKey);
    } catch (...) {
        return {unknown(), QStringLiteral("a failure that is not an exception")};
    }
}

// Logging happens when the text is asked for, so asking twice for one failure logs it twice.
// Context "Saving" with detail "disk full" is logged as "Saving: disk full"; an empty context
// drops the colon as well.
QString shown(const Presented& presented, const QString& context,
              LogLevel level = LogLevel::error) {
    errorLog().log(level, context.isEmpty() ? presented.detail
                                            : context + QStringLiteral(": ") + presented.detail);
    return presented.text;
}

// Looks at the type alone. The empty catch-all keeps other failures from escaping and lets them
// end as false.
bool codedRefusal(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CashException&) {
        return true;
    } catch (const CouponValidationException&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

bool isTranslationKey(const QString& text) {
    // The shape test spares ordinary sentences the table lookup: "quote.not_open" passes, "disk
    // full" does not. A dot is required, so a key such as "generic_please_wait" is not recognised
    // here.
    static const QRegularExpression shape(QStringLiteral(R"(^[a-z][a-z0-9_]*(\.[A-Za-z0-9_]+)+$)"));
    if (!shape.match(text).hasMatch()) return false;
    const auto table = CodegenLoader::load(QString(), Localization::instance().language());
    // The fallback language is loaded only when the current one lacks the key; a table that fails
    // to load counts as lacking it.
    if (table && table->contains(text)) return true;
    const auto fallback =
        CodegenLoader::load(QString(), QString::fromLatin1(Localization::kFallbackLanguage));
    return fallback && fallback->contains(text);
}

QString errorText(const std::exception_ptr& failure, const QString& context) {
    return shown(present(failure), context);
}

QString errorText(const std::exception& failure, const QString& context) {
    return shown(present(failure), context);
}

QString errorText(const std::exception_ptr& failure, const QString& context,
                  const QString& fallbackKey) {
    return shown(presentWithFallback(failure, fallbackKey), context);
}

QString refusalText(const std::exception_ptr& failure, const QString& context,
                    const QString& fallbackKey) {
    // The failure is examined a second time for the level alone; the text is the one errorText
    // would give.
    return shown(presentWithFallback(failure, fallbackKey), context,
                 codedRefusal(failure) ? LogLevel::warning : LogLevel::error);
}

}  // namespace kordavel
