/*
 * Checks the shared vocabulary of the cash module: amounts as text, enum names, permissions and
 * transitions, and the texts of errors and audit entries. Money is a whole number of hundredths in
 * a qint64, so formatting and parsing are tested up to the limits of that type. The rule tests
 * walk through complete enums, so a new value is covered or reported without a change to the
 * loops. The text tests read the translation files from the application resources, and one of them
 * installs a label translator that it has to remove again.
 */
#include "core/models/cash/cash_exception.h"
#include "core/models/cash/cash_rules.h"
#include "core/models/cash/money.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace kordavel;

namespace cash_vocabulary {

// The narrow no-break space separates groups of three digits. The wider one below stands before
// the currency symbol. Both look like a plain space when a test fails.
const QString kNarrow = QString(QChar(0x202F));
const QString kNoBreak = QString(QChar(0x00A0));

// Returns an empty object when the resource can't be opened. Lookups then give empty strings, so
// the tests fail on the missing texts instead of stopping here.
QJsonObject cashTexts(const QString& language) {
    QFile file(QStringLiteral(":/i18n/%1/cash.json").arg(language));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(CashMoney, FormatsGroupsCentsSignAndSymbol) {
    struct Case {
        qint64 minor;
        bool withSign;
        QString symbol;
        QString expected;
    };
    // withSign adds a plus to positive amounts; zero gets no sign, and a minus is shown either
    // way. An empty symbol also drops the space before it. Amounts under one unit keep their
    // leading zero, so 5 reads 0,05. The last row is the lowest qint64, whose positive counterpart
    // doesn't fit in the type, so formatting can't simply negate the amount first.
    const QList<Case> cases = {
        {0, false, "DA", "0,00" + kNoBreak + "DA"},
        {0, true, "DA", "0,00" + kNoBreak + "DA"},
        {150000, false, "", "1" + kNarrow + "500,00"},
        {-123456, true, "DA", "-1" + kNarrow + "234,56" + kNoBreak + "DA"},
        {5, true, "DA", "+0,05" + kNoBreak + "DA"},
        {-5, false, "DA", "-0,05" + kNoBreak + "DA"},
        {99999, false, "DA", "999,99" + kNoBreak + "DA"},
        {100000, false, "DA", "1" + kNarrow + "000,00" + kNoBreak + "DA"},
        {123456789, false, "DA", "1" + kNarrow + "234" + kNarrow + "567,89" + kNoBreak + "DA"},
        {std::numeric_limits<qint64>::min(), false, "",
         "-92" + kNarrow + "233" + kNarrow + "720" + kNarrow + "368" + kNarrow + "547" + kNarrow +
             "758,08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor);
        EXPECT_EQ(Money::format(c.minor, c.withSign, c.symbol), c.expected);
    }
}

TEST(CashMoney, ParsesTypedAmountsAndRefusesTheRest) {
    struct Case {
        QString text;
        std::optional<qint64> expected;
    };
    // A missing decimal is filled up, so "12,5" is 1250, and spaces of each kind are dropped. The
    // largest amount fits exactly and one hundredth more gives nothing instead of wrapping around.
    // Also refused are a minus sign, a third decimal, a comma together with a point, a separator
    // without a digit before it, and digits outside ASCII.
    const QList<Case> cases = {
        {"12", 1200},
        {"12,5", 1250},
        {"12.", 1200},
        {"0,05", 5},
        {"1 234,56", 123456},
        {"1" + kNoBreak + "234" + kNarrow + "567,8", 123456780},
        {" 7 ", 700},
        {"92233720368547758.07", std::numeric_limits<qint64>::max()},
        {"92233720368547758.08", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-3", std::nullopt},
        {"1.234,56", std::nullopt},
        {"1,234.5", std::nullopt},
        {",5", std::nullopt},
        {"1,999", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {QString::fromUtf8("\u0661\u0662"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Money::parse(c.text), c.expected);
    }
}

// Checks the names in their order, then takes each value to its name and back. The last check
// builds a name that doesn't exist, such as "ADMINx", which has to give no value instead of a
// default.
template <typename E>
void expectRoundTrips(const QStringList& names) {
    EXPECT_EQ(enumNames<E>(), names);
    for (const E value : enumValues<E>()) EXPECT_EQ(enumFromName<E>(enumName(value)), value);
    EXPECT_FALSE(enumFromName<E>(names.first().toUpper() + "x").has_value());
}

// The names are spelled out here so that renaming, reordering or adding an enum value fails the
// test. Names already stored could otherwise stop being readable without notice.
TEST(CashEnums, StoredNamesRoundTripInDeclarationOrder) {
    expectRoundTrips<CashRole>({"admin", "cashier"});
    expectRoundTrips<StationMode>({"admin", "till"});
    expectRoundTrips<RegisterStatus>(
        {"closed", "open", "transferPending", "awaitingConfirmation", "anomaly"});
    expectRoundTrips<SessionStatus>(
        {"open", "transferPending", "transferred", "closed", "forceClosed"});
    // float is a C++ keyword, so the enumerator can't be spelled like its stored name and needs a
    // mapping of its own.
    expectRoundTrips<OpeningKind>({"float", "handover"});
    expectRoundTrips<TransferStatus>({"pending", "inReview", "accepted", "refused", "cancelled"});
    expectRoundTrips<MovementKind>({"openingFloat", "cashSale", "manualIn", "manualOut",
                                    "cashRefund", "withdrawal", "adjustment",
                                    "responsibilityTransfer", "correction"});
    expectRoundTrips<MovementDirection>({"inflow", "outflow", "none"});
    expectRoundTrips<CashPaymentMode>({"cash", "card", "cheque", "transfer"});
    expectRoundTrips<CashCounterpart>({"owner", "bank", "safe", "expense", "otherIncome"});
    expectRoundTrips<MovementStatus>({"valid", "reversed"});
    expectRoundTrips<CountPurpose>({"opening", "handoverOut", "handoverIn", "closing"});
    expectRoundTrips<ClosingKind>({"normal", "forced"});
    expectRoundTrips<AuditSeverity>({"info", "warning", "security"});
    expectRoundTrips<CashPermission>(
        {"operateTill", "administration", "manageUsers", "manageRegisters", "manageSettings",
         "intervene", "correctMovements", "viewAccounting", "exportData", "backupRestore"});
    expectRoundTrips<CapitalMovementKind>({"injection", "withdrawal"});
}

TEST(CashRules, AdministratorsHoldEveryPermissionCashiersOnlyTheTill) {
    // Runs over the enum itself: a permission added later is expected to be granted to
    // administrators and denied to cashiers.
    for (const CashPermission permission : enumValues<CashPermission>()) {
        SCOPED_TRACE(enumName(permission).toStdString());
        EXPECT_TRUE(CashPermissions::has(CashRole::admin, permission));
        EXPECT_EQ(CashPermissions::has(CashRole::cashier, permission),
                  permission == CashPermission::operateTill);
    }
}

TEST(CashRules, RegisterTransitionsFollowTheTableAndStayingIsNoChange) {
    using S = RegisterStatus;
    // Lists the targets allowed from each state; a pair that isn't listed has to be refused. No
    // state lists itself, so staying put is not a transition. Each other state can move to
    // anomaly, which leads back to closed or open but not into a transfer.
    const QMap<S, QList<S>> allowed = {
        {S::closed, {S::open, S::anomaly}},
        {S::open, {S::transferPending, S::closed, S::anomaly}},
        {S::transferPending, {S::awaitingConfirmation, S::open, S::closed, S::anomaly}},
        {S::awaitingConfirmation, {S::open, S::transferPending, S::closed, S::anomaly}},
        {S::anomaly, {S::closed, S::open}},
    };
    for (const S from : enumValues<S>()) {
        // Tries each pair of states, so a transition allowed by mistake fails just like a missing
        // one.
        for (const S to : enumValues<S>()) {
            SCOPED_TRACE((enumName(from) + " -> " + enumName(to)).toStdString());
            EXPECT_EQ(RegisterTransitions::can(from, to), allowed.value(from).contains(to));
        }
    }
}

TEST(CashRules, MovementKindsHaveTheirFixedDirection) {
    using K = MovementKind;
    using D = MovementDirection;
    // D::none and an absent direction differ. An opening float or a handover of responsibility is
    // fixed as neither inflow nor outflow, while an adjustment or a correction has no direction
    // fixed by its kind.
    const QList<std::pair<K, std::optional<D>>> cases = {
        {K::cashSale, D::inflow},
        {K::manualIn, D::inflow},
        {K::manualOut, D::outflow},
        {K::cashRefund, D::outflow},
        {K::withdrawal, D::outflow},
        {K::openingFloat, D::none},
        {K::responsibilityTransfer, D::none},
        {K::adjustment, std::nullopt},
        {K::correction, std::nullopt},
    };
    // A kind added to the enum fails here until it gets a row in the table.
    ASSERT_EQ(cases.size(), enumValues<K>().size());
    for (const auto& [kind, direction] : cases) EXPECT_EQ(fixedDirection(kind), direction);
}

TEST(CashException, TextFormAndTranslatedMessage) {
    const QJsonObject english = cashTexts("en");
    // The lambda holds its own copy of the texts. An unknown key comes back as the key itself, so
    // a missing translation shows up in the comparison.
    setLabelTranslator([english](const QString& key, const TranslationArgs& args) {
        return fillArguments(english.value(key).toString(key), args);
    });
    const CashException plain("forbidden");
    // toString() gives the code and the raw arguments in any language. message() looks up the
    // translated text and puts 4 in place of {left}.
    const CashException withArgs("wrong_pin", {{"left", "4"}});
    EXPECT_EQ(plain.toString(), "CashException(forbidden)");
    EXPECT_EQ(withArgs.toString(), "CashException(wrong_pin, {left: 4})");
    EXPECT_EQ(plain.message(), "You are not allowed to do this.");
    EXPECT_EQ(withArgs.message(), "Wrong PIN. Attempts left: 4.");
    EXPECT_EQ(CashException("pin_locked", {{"minutes", "5"}}).message(),
              "Profile locked after too many attempts. Try again in 5 min.");
    // The translator outlasts the test that sets it, so it is cleared to keep English texts out of
    // later tests.
    setLabelTranslator({});
}

TEST(CashException, EveryCodeAndAuditActionHasItsTextInEachLanguage) {
    // Kept by hand, not derived from the code that raises the errors: a new code has to be added
    // here to have its translations checked.
    const QStringList codes = {"user_not_found",
                               "register_not_found",
                               "session_not_found",
                               "transfer_not_found",
                               "closing_not_found",
                               "movement_not_found",
                               "forbidden",
                               "user_inactive",
                               "bad_transition",
                               "pin_format",
                               "pin_trivial",
                               "wrong_pin",
                               "pin_locked",
                               "name_required",
                               "admin_profile_exists",
                               "cannot_deactivate_self",
                               "last_admin",
                               "user_has_history",
                               "user_has_active_session",
                               "not_admin",
                               "register_archived",
                               "register_other_device",
                               "register_not_closed",
                               "setting_attempts",
                               "setting_lock",
                               "setting_overdue",
                               "amount_invalid",
                               "pin_mismatch",
                               "unexpected"};
    // The audit actions are listed by hand in the same way and looked up under their own key
    // prefix.
    const QStringList actions = {"permission_denied",
                                 "auth_success",
                                 "auth_failure",
                                 "auth_lockout",
                                 "auth_locked",
                                 "auth_inactive",
                                 "admin_profile_created",
                                 "user_created",
                                 "user_updated",
                                 "user_deleted",
                                 "user_activated",
                                 "user_deactivated",
                                 "pin_changed",
                                 "pin_reset",
                                 "mode_till",
                                 "mode_admin",
                                 "mode_admin_refused",
                                 "settings_saved",
                                 "register_released"};
    // A text missing in one language is reported with the language and the code, and the loop goes
    // on to the rest.
    for (const QString language : {"en", "fr", "ar"}) {
        const QJsonObject texts = cashTexts(language);
        for (const QString& code : codes)
            EXPECT_FALSE(texts.value("cash.err." + code).toString().isEmpty())
                << language.toStdString() << " " << code.toStdString();
        for (const QString& action : actions)
            EXPECT_FALSE(texts.value("cash.audit." + action).toString().isEmpty())
                << language.toStdString() << " " << action.toStdString();
        // The system's own anomaly reasons are shown through their translation.
        for (const QString reason : {"inconsistent_state", "theoretical_changed_after_declaration"})
            EXPECT_FALSE(texts.value("cash.anomaly." + reason).toString().isEmpty())
                << language.toStdString() << " " << reason.toStdString();
        // A translation can be present and still lose its placeholder. The user would then not see
        // how many attempts or minutes are left, so the placeholders are checked in each language.
        EXPECT_TRUE(texts.value("cash.err.wrong_pin").toString().contains("{left}"));
        EXPECT_TRUE(texts.value("cash.err.pin_locked").toString().contains("{minutes}"));
    }
}

}  // namespace cash_vocabulary
