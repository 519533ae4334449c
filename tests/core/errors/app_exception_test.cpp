/*
 * Checks that a failure leaving an operation through rethrowUnder gains the operation's prefix,
 * and keeps its own type if it has a translation key. underPrefix plays the operation and returns
 * the failure as an exception_ptr, which as reads back as a chosen type. Two tables drive failures
 * without a key, which all end as WrappedFailure, and failures with one, where the prefix goes
 * into the English detail alone. The remaining tests cover nested prefixes, the translated message
 * against the logged detail, and the status an AuthException shows. The translator and the log
 * sink outlive a test, so whoever sets them must reset them.
 */
#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"
#include "core/models/cash/cash_exception.h"
#include "core/models/errors/model_errors.h"
#include "core/services/api/api_exception.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/management/coupon/coupon_models.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <typeinfo>

namespace kordavel {
namespace {

// What an operation's caller receives when `raise` fails inside it.
std::exception_ptr underPrefix(const std::function<void()>& raise) {
    // rethrowUnder receives only the prefix and works on the exception being handled, so it has to
    // be called inside a catch block. The outer try receives what it throws.
    try {
        try {
            raise();
        } catch (...) {
            rethrowUnder(QStringLiteral("Failed to save: "));
        }
    } catch (...) {
        return std::current_exception();
    }
    // Reached only if nothing was thrown. Such a null must not go on to as, because
    // std::rethrow_exception requires a non-null pointer.
    return nullptr;
}

// Matches as a catch clause does, so a base type also finds derived objects: as<AppException>
// answers for a CashException too. A failure of another type gives null.
template <typename T>
const T* as(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const T& typed) {
        return &typed;  // the object lives as long as the caller's pointer to the failure
    } catch (...) {
    }
    return nullptr;
}

struct PlainCase {
    const char* name;
    std::function<void()> raise;
    // The whole expected text, prefix included.
    const char* message;
};

// A plain AppException gets "Exception: " before its text, while a FormatError goes in bare. A
// thrown int offers no text at all, so 42 reads "unknown failure".
TEST(FailureVocabularyTest, PlainFailuresBecomeOnePlainFailureUnderThePrefix) {
    const PlainCase cases[] = {
        {"the operation's own failure",
         [] { throw AppException(QStringLiteral("Order with ID 7 not found.")); },
         "Failed to save: Exception: Order with ID 7 not found."},
        {"the database's failure keeps its text",
         [] { throw SqliteException(1, QStringLiteral("no such table: Foo")); },
         "Failed to save: SqliteException(1): no such table: Foo"},
        {"a typed failure without a key keeps its text",
         [] { throw FormatError(QStringLiteral("Invalid decimal: x")); },
         "Failed to save: Invalid decimal: x"},
        {"a standard exception", [] { throw std::runtime_error("disk full"); },
         "Failed to save: disk full"},
        {"anything else", [] { throw 42; }, "Failed to save: unknown failure"},
    };
    for (const PlainCase& c : cases) {
        const std::exception_ptr failure = underPrefix(c.raise);
        const AppException* plain = as<AppException>(failure);
        // ASSERT rather than EXPECT, since the lines below dereference the pointer; a failure here
        // also ends the remaining rows.
        ASSERT_NE(plain, nullptr) << c.name;
        // as<AppException> would accept any subclass, so the exact dynamic type is compared as
        // well.
        EXPECT_EQ(typeid(*plain), typeid(WrappedFailure)) << c.name;
        EXPECT_FALSE(plain->hasKey()) << c.name;
        EXPECT_EQ(plain->message(), QString::fromUtf8(c.message)) << c.name;
        // Without a key there is nothing to translate, so the user and the log get the same text.
        EXPECT_EQ(plain->detail(), plain->message()) << c.name;
        EXPECT_STREQ(plain->what(), c.message) << c.name;
    }
}

struct KeyedCase {
    const char* name;
    std::function<void()> raise;
    // Looks for the concrete type and, where the row checks them, the code and status it was
    // thrown with.
    std::function<bool(const std::exception_ptr&)> ofItsType;
    const char* key;
    TranslationArgs args;
    // Expected from detail(), what() and the log alike; the prefix appears here and not in the key
    // or the arguments.
    const char* detail;
};

// The prefix must not cost the caller the typed catch. Each failure is therefore examined twice,
// once as its concrete type and once through AppException for key, arguments and detail.
TEST(FailureVocabularyTest, FailuresWithAKeyReachTheCallerAsTheyWereThrown) {
    const KeyedCase cases[] = {
        {"cash",
         [] {
             // The key is built from the code: "pin_locked" becomes "cash.err.pin_locked", whereas
             // the detail shows the bare code with its arguments.
             throw CashException(QStringLiteral("pin_locked"), {{"minutes", "5"}});
         },
         [](const std::exception_ptr& f) {
             const CashException* e = as<CashException>(f);
             return e && e->code() == "pin_locked";
         },
         "cash.err.pin_locked",
         {{"minutes", "5"}},
         "Failed to save: CashException(pin_locked, {minutes: 5})"},
        {"coupon",
         [] { throw CouponValidationException(QStringLiteral("COUPON_DATES")); },
         [](const std::exception_ptr& f) {
             const CouponValidationException* e = as<CouponValidationException>(f);
             return e && e->code() == "COUPON_DATES";
         },
         "coupon.err.COUPON_DATES",
         {},
         "Failed to save: CouponValidationException: COUPON_DATES"},
        {"state",
         [] {
             // Here the key is given whole and the detail separately, so neither is derived from
             // the other.
             throw StateError::refusal(QStringLiteral("quote.not_open"),
                                       QStringLiteral("Quote 3 is not open"));
         },
         [](const std::exception_ptr& f) { return as<StateError>(f) != nullptr; },
         "quote.not_open",
         {},
         "Failed to save: Quote 3 is not open"},
        {"back end",
         [] {
             // The listed fields turn into numbered arguments: "name", the first, arrives as v0.
             // The status shows in the detail only, not among the arguments.
             throw ApiException(422, QStringLiteral("DATA_FIELD_INVALID"),
                                {QStringLiteral("name")});
         },
         [](const std::exception_ptr& f) {
             const ApiException* e = as<ApiException>(f);
             return e && e->status() == 422 && e->code() == "DATA_FIELD_INVALID";
         },
         "api.err.DATA_FIELD_INVALID",
         {{"v0", "name"}},
         "Failed to save: The back end answered 422 DATA_FIELD_INVALID [name]"},
        {"identity",
         [] {
             throw AuthException(QStringLiteral("auth.fail.load_roles"), {},
                                 QStringLiteral("auth.fail.load_roles: the back end answered 500"),
                                 500);
         },
         [](const std::exception_ptr& f) { return as<AuthException>(f) != nullptr; },
         "auth.fail.load_roles",
         {},
         "Failed to save: auth.fail.load_roles: the back end answered 500"},
        {"a refusal of a service",
         [] {
             throw AppException(QStringLiteral("pay.exceeds"), {{"remaining", "10"}},
                                QStringLiteral("A payment of 12 exceeds the 10 still due"));
         },
         [](const std::exception_ptr& f) { return as<AppException>(f) != nullptr; },
         "pay.exceeds",
         {{"remaining", "10"}},
         "Failed to save: A payment of 12 exceeds the 10 still due"},
    };
    for (const KeyedCase& c : cases) {
        const std::exception_ptr failure = underPrefix(c.raise);
        EXPECT_TRUE(c.ofItsType(failure)) << c.name;
        const AppException* keyed = as<AppException>(failure);
        ASSERT_NE(keyed, nullptr) << c.name;
        EXPECT_EQ(keyed->key(), QString::fromUtf8(c.key)) << c.name;
        EXPECT_EQ(keyed->args(), c.args) << c.name;
        EXPECT_EQ(keyed->detail(), QString::fromUtf8(c.detail)) << c.name;
        // what() follows the detail, not the translatable message, so code that knows only
        // std::exception reads English.
        EXPECT_STREQ(keyed->what(), c.detail) << c.name;
        // The log takes the English detail, never the text in the user's language.
        EXPECT_EQ(failureDetail(failure), QString::fromUtf8(c.detail)) << c.name;
    }
}

// The prefix added last stands first: "Failed to save: " goes on inside underPrefix, then "Failed
// to close: " in front of it.
TEST(FailureVocabularyTest, NestedOperationsEachAddTheirPrefix) {
    const std::exception_ptr inner =
        underPrefix([] { throw CashException(QStringLiteral("forbidden")); });
    std::exception_ptr outer;
    try {
        try {
            // Raises the already prefixed failure again, so that the second rethrowUnder meets a
            // detail that has been extended once.
            std::rethrow_exception(inner);
        } catch (...) {
            rethrowUnder(QStringLiteral("Failed to close: "));
        }
    } catch (...) {
        outer = std::current_exception();
    }
    const CashException* cash = as<CashException>(outer);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->code(), "forbidden");
    EXPECT_EQ(cash->detail(), "Failed to close: Failed to save: CashException(forbidden)");

    // The first rethrowUnder makes this "Failed to get partner: Exception: Partner with ID 2 not
    // found."; the second adds its prefix without another "Exception: ".
    const std::exception_ptr plain = underPrefix([] {
        try {
            throw AppException(QStringLiteral("Partner with ID 2 not found."));
        } catch (...) {
            rethrowUnder(QStringLiteral("Failed to get partner: "));
        }
    });
    // The inner operation's own failure reads "Exception: ..."; the outer one keeps its text.
    EXPECT_EQ(failureMessage(plain),
              "Failed to save: Failed to get partner: Exception: Partner with ID 2 not found.");
}

TEST(FailureVocabularyTest, TheMessageIsTheKeysTextReadWhenAskedAndTheLogKeepsTheDetail) {
    const CashException refusal(QStringLiteral("pin_locked"), {{"minutes", "5"}});
    // Nothing installed: the key itself, arguments filled in.
    EXPECT_EQ(refusal.message(), "cash.err.pin_locked");
    // Answers an unknown key with the key itself, so only the cash text changes.
    setLabelTranslator([](const QString& key, const TranslationArgs& args) {
        return key == "cash.err.pin_locked" ? fillArguments("Locked for {minutes} min", args) : key;
    });
    // The same object, built before the translator was set, now reads differently: the text is
    // looked up on each call and not stored at construction.
    EXPECT_EQ(refusal.message(), "Locked for 5 min");
    EXPECT_EQ(messageOf(refusal), "Locked for 5 min");
    EXPECT_EQ(detailOf(refusal), "CashException(pin_locked, {minutes: 5})");

    QStringList lines;
    // The sink refers to the local list and must be removed before that list goes out of scope.
    ConsoleLogger::setSink([&lines](const QString& line) { lines << line; });
    logFailure(QStringLiteral("Close"), std::make_exception_ptr(refusal));
    // Both resets come before ASSERT_EQ, which returns from the test when it fails and would leave
    // the sink pointing at a dead list.
    ConsoleLogger::setSink(nullptr);
    setLabelTranslator({});
    ASSERT_EQ(lines.size(), 1);
    // A search instead of an equality leaves room for whatever the logger writes around the text.
    EXPECT_TRUE(lines.first().contains("Close: CashException(pin_locked, {minutes: 5})"));
    EXPECT_FALSE(lines.first().contains("Locked"));
}

TEST(FailureVocabularyTest, AnIdentityFailureShowsTheAnswersStatusAfterItsText) {
    const AuthException withStatus(QStringLiteral("auth.fail.load_roles"), {}, QStringLiteral("x"),
                                   500);
    EXPECT_TRUE(withStatus.message().endsWith(" (500)"));
    EXPECT_FALSE(withStatus.message().startsWith("auth.fail"));  // translated
    // Built from a code alone: it gets no key, the code serves as the message, and with no status
    // given there is no suffix such as " (500)".
    const AuthException asSent(QStringLiteral("SOME_NEW_CODE"));
    EXPECT_FALSE(asSent.hasKey());
    EXPECT_EQ(asSent.message(), "SOME_NEW_CODE");
}

}  // namespace
}  // namespace kordavel
