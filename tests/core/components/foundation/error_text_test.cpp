/*
 * An exception goes into errorText() and comes out as the text for the user, while its detail goes
 * to the log under a context. The fixture fixes the language and collects the log lines, and
 * thrown() turns a lambda that raises into the exception pointer errorText() takes. Expected texts
 * are mostly built with translate(), so they have to be made under the same language as the call
 * they are compared with. The tests cover the choice of text with and without a fallback key, the
 * log line, and what counts as a key.
 */
#include "core/components/errors/error_text.h"
#include "core/errors/app_exception.h"
#include "core/models/cash/cash_exception.h"
#include "core/models/errors/model_errors.h"
#include "core/services/api/api_exception.h"
#include "core/services/localization/localization.h"
#include "core/services/management/coupon/coupon_models.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/support/temp_app_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kordavel;

namespace {

class ErrorTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Localization::instance().setLanguage("en");
        ConsoleLogger::setSink([this](const QString& line) { logged << line; });
    }
    // The sink writes to this fixture's list, so it is removed before the list is destroyed. The
    // language sits in a shared instance and would otherwise carry over into later tests.
    void TearDown() override {
        ConsoleLogger::setSink(nullptr);
        Localization::instance().setLanguage("fr");
    }
    // Catching everything lets a case throw a value that is no exception, such as 42. The returned
    // pointer keeps the thrown object alive after the handler ends. If raise() returns normally,
    // the result is null.
    static std::exception_ptr thrown(const std::function<void()>& raise) {
        try {
            raise();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    test::TempAppSupport support;
    QStringList logged;
};

}  // namespace

TEST_F(ErrorTextTest, EveryKindOfFailureBecomesTheTextOfItsKeyOrItsOwnMessage) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        QString shown;
    };
    const QString unexpected = translate("error.unexpected");
    // An AppException message that the tables do not hold is shown as it stands, even when it
    // looks like a key. A cash code without a text gets the general text instead, as do a standard
    // exception and an empty message. Since most expected texts come from translate() too, the
    // table proves which key was chosen, not its wording.
    const Case cases[] = {
        {"a cash refusal with its arguments",
         [] {
             throw CashException("pin_locked", {{"minutes", "5"}});
         },
         translate("cash.err.pin_locked", {{"minutes", "5"}})},
        {"a coupon refusal", [] { throw CouponValidationException("COUPON_DATES"); },
         translate("coupon.err.COUPON_DATES")},
        {"a back-end error", [] { throw ApiException(500, std::nullopt, {}); },
         ApiException::userText(500, std::nullopt, {})},
        {"a state error whose message is a key", [] { throw StateError("quote.not_open"); },
         translate("quote.not_open")},
        {"a service's English message",
         [] { throw AppException("Failed to fetch orders: disk I/O error"); },
         "Failed to fetch orders: disk I/O error"},
        {"a key-shaped message the tables do not hold", [] { throw AppException("no.such.key"); },
         "no.such.key"},
        {"a cash code without a text", [] { throw CashException("no_such_code"); }, unexpected},
        {"a plain standard exception", [] { throw std::runtime_error("bad_alloc somewhere"); },
         unexpected},
        {"something that is not an exception", [] { throw 42; }, unexpected},
        {"an empty message", [] { throw AppException(""); }, unexpected},
    };
    for (const Case& c : cases) {
        const QString text = errorText(thrown(c.raise), "Saving");
        EXPECT_EQ(text, c.shown) << c.what;
        // Equality alone would also pass if both sides were empty.
        EXPECT_FALSE(text.isEmpty()) << c.what;
    }
    // The texts of keys that exist are never their keys.
    EXPECT_NE(translate("cash.err.pin_locked"), "cash.err.pin_locked");
    EXPECT_NE(translate("quote.not_open"), "quote.not_open");
    // A null pointer is accepted and gives the general text.
    EXPECT_EQ(errorText(nullptr), unexpected);
}

TEST_F(ErrorTextTest, TheEnglishDetailGoesToTheLogUnderTheContext) {
    // With Arabic as the language, the text shown follows it while the log line keeps the
    // exception's own English message.
    Localization::instance().setLanguage("ar");
    const QString text =
        errorText(thrown([] { throw std::runtime_error("socket closed"); }), "Loading catalogues");
    EXPECT_EQ(text, translate("error.unexpected"));
    EXPECT_TRUE(logged.join("\n").contains("Loading catalogues: socket closed"))
        << logged.join("\n").toStdString();
    // A coded refusal logs its code, not its translation.
    errorText(CashException("pin_locked"), "PIN");
    EXPECT_TRUE(logged.join("\n").contains("pin_locked"));
}

// The whole string has to be a key: a sentence that ends in an existing one does not count, nor
// does an empty string.
TEST_F(ErrorTextTest, OnlyKeysTheTablesHoldCountAsKeys) {
    EXPECT_TRUE(isTranslationKey("list.no_items"));
    EXPECT_TRUE(isTranslationKey("cash.err.pin_locked"));
    EXPECT_FALSE(isTranslationKey("list.not_there"));
    EXPECT_FALSE(isTranslationKey("Failed to save: list.no_items"));
    EXPECT_FALSE(isTranslationKey(""));
}

TEST_F(ErrorTextTest, AnAreasFallbackKeyTakesWhatCarriesNoKeyOfItsOwnWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        QString shown;
    };
    // Builds the expected text: the fallback key's translation with the failure's message put in
    // as its error argument.
    const auto fallback = [](const QString& message) {
        return translate("cash.err.unexpected", {{"error", message}});
    };
    // A failure with a key of its own ignores the fallback. The back-end error and the standard
    // exception, which get other texts without a fallback key, now show their message inside it. A
    // thrown 42 has no message, so a question mark stands in.
    const Case cases[] = {
        {"a cash refusal keeps its text",
         [] {
             throw CashException("pin_locked", {{"minutes", "5"}});
         },
         translate("cash.err.pin_locked", {{"minutes", "5"}})},
        {"a message that is a key keeps its text", [] { throw StateError("quote.not_open"); },
         translate("quote.not_open")},
        {"a service's message", [] { throw AppException("disk full"); }, fallback("disk full")},
        {"a back-end error", [] { throw ApiException(500, std::nullopt, {}); },
         fallback(messageOf(ApiException(500, std::nullopt, {})))},
        {"a plain standard exception", [] { throw std::runtime_error("socket closed"); },
         fallback("socket closed")},
        {"something that is not an exception", [] { throw 42; }, fallback("?")},
    };
    for (const Case& c : cases) {
        const QString text = errorText(thrown(c.raise), "Cash", "cash.err.unexpected");
        EXPECT_EQ(text, c.shown) << c.what;
        EXPECT_FALSE(text.isEmpty()) << c.what;
    }
    // Null has no message either and is treated like the thrown 42.
    EXPECT_EQ(errorText(nullptr, "Cash", "cash.err.unexpected"), fallback("?"));
    // The fallback changes only the text shown; the log still gets the context and the message.
    EXPECT_TRUE(logged.join("\n").contains("Cash: socket closed"))
        << logged.join("\n").toStdString();
}
