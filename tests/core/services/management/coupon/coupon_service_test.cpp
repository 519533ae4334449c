/*
 * Pins the rules of discount coupons at two levels. Plain tests feed tables of cases to the pure
 * checks (draft validation, state at an instant, what is left of a usage limit), and fixture tests
 * drive the real service against a test database. In the latter, drafts go in through the service,
 * redemption rows and server ids are written by SQL, and the results are read back through the
 * service or from the raw column. Coupon and redemption are tied by the coupon's server id, so a
 * coupon needs one before its uses can count. Time comes from a clock set by hand, which keeps
 * boundary instants exact.
 */
#include "core/services/auth/current_user.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/coupon/coupon_service_impl.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"
#include "tests/support/test_clock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

// Always reports the same user id, so tests can compare the stored author with the literal
// "user-7".
class SignedInUser : public CurrentUser {
  public:
    std::optional<QString> currentUserId() const override { return QStringLiteral("user-7"); }
};

// In UTC, so that results do not depend on the time zone of the machine. It serves both as the
// starting time of the clock and as the exact boundary in the date cases.
const QDateTime kNoon(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC);

// Passes every rule as it stands, with the fields not set here left at their defaults. Each
// refusal case changes only what it needs, so the code it gets back can be put down to that
// change.
CouponDraft validDraft() {
    CouponDraft draft;
    draft.code = QStringLiteral("SUMMER");
    draft.name = QStringLiteral("Summer sale");
    draft.percent = d("10");
    return draft;
}

// Counts whole pieces, not UTF-16 units: an emoji repeated 40 times gives 40 characters in 80
// units. The QString(count, char) constructor used for plain letters repeats a single unit and
// can't do this.
QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Built in memory with only the fields that state and remaining uses are tested on; it has no code
// and is never saved.
CouponData couponRow(bool active, std::optional<qint64> limit, std::optional<QDateTime> starts,
                     std::optional<QDateTime> expires) {
    CouponData row;
    row.name = QStringLiteral("C");
    row.active = active;
    row.usageLimit = limit;
    row.startsAt = std::move(starts);
    row.expiresAt = std::move(expires);
    return row;
}

// Runs a table of edits to a valid draft. Limits are tested on both sides: 40 characters pass and
// 41 fail, 100 percent passes and 100.01 fails, a usage limit of 1 passes and 0 fails.
TEST(CouponValidation, EachRuleGivesItsCodeAndTheFirstBrokenRuleDecides) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\x81");  // two UTF-16 units, one character
    const QString alif = QString::fromUtf8("\xD8\xA7");
    struct Case {
        const char* name;
        std::function<void(CouponDraft&)> change;
        // Codes held by the other coupons, where a null stands for a coupon without one.
        QList<std::optional<QString>> others;
        // Null means the draft is accepted.
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"valid", [](CouponDraft&) {}, {}, std::nullopt},
        {"no code", [](CouponDraft& c) { c.code.reset(); }, {}, "COUPON_CODE_REQUIRED"},
        {"blank code", [](CouponDraft& c) { c.code = "   "; }, {}, "COUPON_CODE_REQUIRED"},
        {"automatic without code",
         [](CouponDraft& c) {
             // Being automatic lifts the need for a code; the same missing code is refused in the
             // "no code" case.
             c.code.reset();
             c.automatic = true;
         },
         {},
         std::nullopt},
        {"40 letters", [](CouponDraft& c) { c.code = QString(40, u'A'); }, {}, std::nullopt},
        {"41 letters",
         [](CouponDraft& c) { c.code = QString(41, u'A'); },
         {},
         "COUPON_CODE_REQUIRED"},
        {"40 arabic letters",
         [&](CouponDraft& c) { c.code = repeated(alif, 40); },
         {},
         std::nullopt},
        {"40 emoji (80 UTF-16 units)",
         [&](CouponDraft& c) { c.code = repeated(emoji, 40); },
         {},
         std::nullopt},
        {"41 emoji",
         [&](CouponDraft& c) { c.code = repeated(emoji, 41); },
         {},
         "COUPON_CODE_REQUIRED"},
        {"40 letters inside blanks",
         [](CouponDraft& c) { c.code = "  " + QString(40, u'B') + " "; },
         {},
         std::nullopt},
        {"code too long beats a missing name",
         [](CouponDraft& c) {
             // Breaks two rules at once. The answer must be the code error, which fixes the order
             // of the checks: code before name.
             c.code = QString(41, u'A');
             c.name = "";
         },
         {},
         "COUPON_CODE_REQUIRED"},
        {"blank name", [](CouponDraft& c) { c.name = "  "; }, {}, "COUPON_NAME_REQUIRED"},
        {"percent 0", [](CouponDraft& c) { c.percent = d("0"); }, {}, "COUPON_PERCENT_RANGE"},
        {"percent negative",
         [](CouponDraft& c) { c.percent = d("-5"); },
         {},
         "COUPON_PERCENT_RANGE"},
        {"percent 100.01",
         [](CouponDraft& c) { c.percent = d("100.01"); },
         {},
         "COUPON_PERCENT_RANGE"},
        {"percent 100", [](CouponDraft& c) { c.percent = d("100"); }, {}, std::nullopt},
        {"products without catalogue",
         [](CouponDraft& c) { c.allProducts = false; },
         {},
         "COUPON_SCOPE"},
        {"products with a catalogue",
         [](CouponDraft& c) {
             // Limiting a coupon to products needs at least one catalogue id; the case before this
             // one leaves the list out and is refused.
             c.allProducts = false;
             c.catalogIds = {3};
         },
         {},
         std::nullopt},
        {"limit 0", [](CouponDraft& c) { c.usageLimit = 0; }, {}, "COUPON_LIMIT"},
        {"limit 1", [](CouponDraft& c) { c.usageLimit = 1; }, {}, std::nullopt},
        {"minimum -1",
         [](CouponDraft& c) { c.minAmount = d("-1"); },
         {},
         "COUPON_MIN_AMOUNT_RANGE"},
        {"minimum 0", [](CouponDraft& c) { c.minAmount = d("0"); }, {}, std::nullopt},
        {"start equal to end",
         [](CouponDraft& c) {
             // The end must be strictly later than the start, so an equal pair, which would leave
             // no time at all, is refused.
             c.startsAt = kNoon;
             c.expiresAt = kNoon;
         },
         {},
         "COUPON_DATES"},
        {"end before start",
         [](CouponDraft& c) {
             c.startsAt = kNoon;
             c.expiresAt = kNoon.addSecs(-1);
         },
         {},
         "COUPON_DATES"},
        {"end one second after start",
         [](CouponDraft& c) {
             // One second is enough to be valid, the counterpart of the equal and reversed pairs
             // above.
             c.startsAt = kNoon;
             c.expiresAt = kNoon.addSecs(1);
         },
         {},
         std::nullopt},
        {"only an end", [](CouponDraft& c) { c.expiresAt = kNoon; }, {}, std::nullopt},
        {"same code in other case and blanks",
         [](CouponDraft&) {},
         {std::nullopt, QString(" summer  ")},
         "COUPON_CODE_DUPLICATE"},
        {"accented capitals lower-case as letters",
         [](CouponDraft& c) { c.code = "ÉTÉ"; },
         {QString("été")},
         "COUPON_CODE_DUPLICATE"},
        {"different code", [](CouponDraft&) {}, {QString("WINTER"), std::nullopt}, std::nullopt},
        {"automatic coupons without code do not clash",
         [](CouponDraft& c) {
             // Neither a null nor an empty code among the others may match a draft without a code;
             // otherwise a store could hold just one automatic coupon without a code.
             c.code.reset();
             c.automatic = true;
         },
         {QString(""), std::nullopt},
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that one case's edit can't leak into the next.
        CouponDraft draft = validDraft();
        c.change(draft);
        EXPECT_EQ(CouponService::validate(draft, c.others), c.expected) << c.name;
    }
}

// The texts the form shows for each refusal, in every language that ships.
TEST(CouponValidation, EveryCodeAndTheUsedCouponHaveTheirTextInEachLanguage) {
    // Each key is "coupon.err." followed by the code that validation returns, so a renamed code
    // needs its texts renamed too. The last entry is not a validation code: it is the text for a
    // refused deletion. English must match word for word, while the other languages only need some
    // text.
    const QList<QPair<QString, QString>> english = {
        {"coupon.err.COUPON_CODE_REQUIRED",
         "Enter a code (40 characters at most), or make the discount automatic."},
        {"coupon.err.COUPON_NAME_REQUIRED", "Give the coupon a name."},
        {"coupon.err.COUPON_PERCENT_RANGE", "The discount must be above 0 % and at most 100 %."},
        {"coupon.err.COUPON_SCOPE", "Pick at least one product."},
        {"coupon.err.COUPON_LIMIT", "The usage limit must be at least 1."},
        {"coupon.err.COUPON_MIN_AMOUNT_RANGE", "The minimum amount is invalid."},
        {"coupon.err.COUPON_DATES", "The end must be after the start."},
        {"coupon.err.COUPON_CODE_DUPLICATE", "This code already exists in your store."},
        {"coupon.delete_used", "A coupon already used can't be deleted: deactivate it."}};
    for (const QString language : {"en", "fr", "ar"}) {
        QFile file(QStringLiteral(":/i18n/%1/coupon.json").arg(language));
        // Stops the test at once, since with an unopened file every key below would fail as well
        // and hide the cause.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language.toStdString();
        const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
        for (const auto& [key, text] : english) {
            // The dotted key is looked up as one flat name at the top level, not as nested
            // objects. A missing key and a value that is not a string both come out as an empty
            // string, so the next check catches either.
            const QString shipped = texts.value(key).toString();
            EXPECT_FALSE(shipped.isEmpty()) << language.toStdString() << " " << key.toStdString();
            if (language == QLatin1String("en")) {
                EXPECT_EQ(shipped, text);
            }
        }
    }
}

// Checks Qt's own lower-casing of accented letters apart from the service. If the accented
// duplicate case fails, this tells whether the library or the validation is at fault.
TEST(CouponValidation, LowerCasingKnowsLettersBeyondAscii) {
    EXPECT_EQ(QStringLiteral("ÉTÉ").toLower(), QStringLiteral("été"));
}

// The order of precedence is inactive, then expired, then exhausted: a coupon switched off with 5
// of 5 uses and a past end still reads inactive. The start belongs to the active period and the
// end does not, so at the exact end the coupon is already expired.
TEST(CouponState, FirstMatchingRuleDecidesAtTheGivenInstant) {
    const QDateTime start = kNoon;
    const QDateTime end = kNoon.addDays(10);
    struct Case {
        const char* name;
        CouponData row;
        qint64 used;
        QDateTime at;
        CouponState expected;
    };
    // In the last case the end is 13:00 at one hour ahead of UTC, which is 12:00 UTC and so equal
    // to kNoon. It reads expired only if instants are compared, not clock faces.
    const QList<Case> cases = {
        {"inactive past its end", couponRow(false, 5, start, end), 5, end.addDays(3),
         CouponState::inactive},
        {"at the exact end", couponRow(true, std::nullopt, start, end), 0, end,
         CouponState::expired},
        {"a millisecond before the end", couponRow(true, std::nullopt, start, end), 0,
         end.addMSecs(-1), CouponState::active},
        {"before the start", couponRow(true, std::nullopt, start, end), 0, start.addMSecs(-1),
         CouponState::scheduled},
        {"at the exact start", couponRow(true, std::nullopt, start, end), 0, start,
         CouponState::active},
        {"expired and exhausted reads expired", couponRow(true, 1, std::nullopt, end), 1,
         end.addDays(1), CouponState::expired},
        {"below the limit", couponRow(true, 10, std::nullopt, std::nullopt), 9, kNoon,
         CouponState::active},
        {"at the limit", couponRow(true, 10, std::nullopt, std::nullopt), 10, kNoon,
         CouponState::exhausted},
        {"beyond the limit", couponRow(true, 10, std::nullopt, std::nullopt), 12, kNoon,
         CouponState::exhausted},
        {"an instant in another zone",
         couponRow(true, std::nullopt, std::nullopt,
                   QDateTime(QDate(2026, 6, 10), QTime(13, 0), Qt::OffsetFromUTC, 3600)),
         0, kNoon, CouponState::expired},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CouponService::stateOf(c.row, c.used, c.at), c.expected) << c.name;
}

// Remaining is the limit minus redeemed and pending uses, never below zero: 50 - (40 + 5) = 5, and
// 12 uses of 10 give 0. Near the limit means that something is left, but no more than a tenth: 5
// of 50 and 10 of 100 qualify, 6 of 50 and 11 of 100 do not. A limit of 1 with its single use left
// still counts as near, and a used-up coupon doesn't.
TEST(CouponUsage, RemainingAndNearLimitFollowTheLimit) {
    struct Case {
        std::optional<qint64> limit;
        int redeemed;
        int pending;
        // Null when there is no limit, which is different from 0, where nothing is left.
        std::optional<qint64> remaining;
        bool nearLimit;
    };
    const QList<Case> cases = {
        {10, 9, 0, 1, true},     {50, 40, 5, 5, true},
        {50, 44, 0, 6, false},   {10, 12, 0, 0, false},
        {1, 0, 0, 1, true},      {std::nullopt, 100, 0, std::nullopt, false},
        {100, 80, 10, 10, true}, {100, 89, 0, 11, false},
    };
    for (const Case& c : cases) {
        CouponModel::Usage usage;
        usage.redeemed = c.redeemed;
        usage.pending = c.pending;
        const CouponModel coupon(couponRow(true, c.limit, std::nullopt, std::nullopt), usage);
        // In the failure message, -1 stands for a coupon without a limit.
        EXPECT_EQ(coupon.remaining(), c.remaining) << c.limit.value_or(-1) << " " << c.redeemed;
        EXPECT_EQ(coupon.nearLimit(), c.nearLimit) << c.limit.value_or(-1) << " " << c.redeemed;
    }
}

// Adds the coupon service and its helpers to the database fixture. GoogleTest builds a new fixture
// object for each test, so clock changes and members do not carry over.
class CouponServiceTest : public kordavel::test::DatabaseFixture {
  protected:
    // The base must prepare its part first. The clock is set after the service has been
    // constructed, which works because the service reads the time when it is called.
    void SetUp() override {
        DatabaseFixture::SetUp();
        clock.set(kNoon);
    }
    // Waits for the save to finish; an exception from it comes out here, which failureCode and
    // EXPECT_THROW rely on.
    qint64 saved(CouponDraft draft) { return await(coupons.save(std::move(draft))); }
    // A draft is saved without a server id, so the column is filled by SQL afterwards. Without
    // this step, rows added by use() could not be linked to the coupon.
    qint64 synced(CouponDraft draft, const QString& remoteId) {
        const qint64 id = saved(std::move(draft));
        await(db().update("UPDATE \"Coupon\" SET \"Remote_ID\" = ? WHERE \"ID\" = ?", remoteId, id))
            .ignored();
        return id;
    }
    // Tests that save several coupons need distinct codes, or the duplicate rule would refuse the
    // second one.
    CouponDraft draftCoded(const QString& code, std::optional<qint64> limit = std::nullopt) {
        CouponDraft draft = validDraft();
        draft.code = code;
        draft.usageLimit = limit;
        return draft;
    }
    // Writes the redemption row directly, bypassing the service. The coupon is named by its server
    // id, not its local id, and nothing checks that such a coupon or status exists, which lets
    // tests add orphan rows and unknown statuses. Returns the local id of the new row.
    qint64 use(const QString& coupon, const QString& status, std::optional<QString> buyer = {},
               std::optional<QString> discount = {}, std::optional<QString> order = {},
               std::optional<QString> storeRef = {}, std::optional<QString> history = {},
               QString createdAt = QStringLiteral("2026-06-01T10:00:00.000Z")) {
        return await(db().insert(
            "INSERT INTO \"CouponRedemption\" (\"Coupon_remote_ID\", \"Status\", \"BuyerKey\", "
            "\"DiscountAmount\", \"Order_remote_ID\", \"StoreOrderRef\", \"History\", "
            "\"CreatedAt\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            coupon, status, buyer, discount, order, storeRef, history, createdAt));
    }
    // Reads the stored value without going through the model, so a null can be told from an empty
    // string. The column name is put into the text because SQL placeholders stand for values, not
    // identifiers.
    std::optional<QString> column(const char* name, qint64 id) {
        const SqlRows rows = await(db().select(
            QStringLiteral("SELECT \"%1\" AS v FROM \"Coupon\" WHERE \"ID\" = ?").arg(name), id));
        // A missing row and a null column give the same answer, so callers should pass the id of a
        // row they know exists.
        if (rows.isEmpty() || rows.first().value("v").isNull()) return std::nullopt;
        return rows.first().value("v").toString();
    }
    // An empty result means the draft was accepted, and then it has really been stored. Other
    // exception types are not caught and fail the test.
    QString failureCode(CouponDraft draft) {
        try {
            saved(std::move(draft));
        } catch (const CouponValidationException& error) {
            return error.code();
        }
        return {};
    }

    // Members are initialised in the order they are declared, so the clock and the user must stay
    // above the service that is built from them.
    test::ManualClock clock;
    SignedInUser user;
    CouponServiceImpl coupons{service, user, clock};
};

// Saves a draft full of optional values, then edits it so that most of them are cleared. The
// update must replace what the form holds but leave creation time, author and server id alone.
TEST_F(CouponServiceTest, SavingStoresTheTrimmedDraftAndAnUpdateKeepsAuthorTimeAndServerId) {
    CouponDraft draft = validDraft();
    draft.code = QStringLiteral("  Été2026 ");
    draft.name = QStringLiteral(" Summer ");
    // Only blanks, so it is expected back as null rather than as an empty text.
    draft.description = QStringLiteral("   ");
    draft.allProducts = false;
    draft.catalogIds = {4, 9};
    draft.usageLimit = 20;
    draft.startsAt = kNoon;
    draft.expiresAt = kNoon.addDays(30);
    draft.minAmount = d("1500.50");
    const qint64 id = saved(draft);

    const std::optional<CouponModel> stored = await(coupons.get(id));
    ASSERT_TRUE(stored.has_value());
    const CouponData& row = stored->coupon();
    EXPECT_EQ(row.code, QStringLiteral("Été2026"));
    EXPECT_EQ(row.name, QStringLiteral("Summer"));
    EXPECT_EQ(row.description, std::nullopt);
    EXPECT_EQ(row.scope, QStringLiteral("products"));
    EXPECT_EQ(row.productCatalogIDs, (QList<qint64>{4, 9}));
    EXPECT_EQ(row.usageLimit, 20);
    EXPECT_EQ(row.startsAt, kNoon);
    EXPECT_EQ(row.minAmount, d("1500.50"));
    EXPECT_EQ(row.createdAt, kNoon);
    EXPECT_EQ(row.createdByUserId, QStringLiteral("user-7"));
    EXPECT_TRUE(row.active);

    // Set behind the service's back, so that an update which overwrites the whole row would show
    // up as a lost server id.
    await(db().update("UPDATE \"Coupon\" SET \"Remote_ID\" = '88' WHERE \"ID\" = ?", id)).ignored();
    // With the clock two days on, a creation time rewritten by the update would no longer equal
    // kNoon.
    clock.set(kNoon.addDays(2));
    CouponDraft edit = draft;
    // An id turns the save into an update that returns the same id. The duplicate check has to
    // leave this row out, or no coupon could be saved again under its own code.
    edit.id = id;
    edit.code = QStringLiteral("été2026");  // its own code, in another case
    edit.allProducts = true;
    edit.usageLimit.reset();
    edit.expiresAt.reset();
    edit.minAmount.reset();
    edit.automatic = true;
    EXPECT_EQ(saved(edit), id);
    const CouponData updated = await(coupons.get(id))->coupon();
    EXPECT_EQ(updated.code, QStringLiteral("été2026"));
    EXPECT_EQ(updated.scope, QStringLiteral("all"));
    // The fallback list {-1} makes a null column fail the comparison: the catalogue list must be
    // stored as empty, not dropped.
    EXPECT_EQ(updated.productCatalogIDs.value_or(QList<qint64>{-1}), QList<qint64>());
    EXPECT_EQ(updated.usageLimit, std::nullopt);
    EXPECT_EQ(updated.expiresAt, std::nullopt);
    EXPECT_EQ(updated.minAmount, std::nullopt);
    EXPECT_TRUE(updated.automatic);
    EXPECT_EQ(updated.createdAt, kNoon);
    EXPECT_EQ(updated.remoteID, QStringLiteral("88"));
    EXPECT_EQ(updated.createdByUserId, QStringLiteral("user-7"));
}

TEST_F(CouponServiceTest, AnAutomaticCouponWithoutCodeIsStoredWithANullCode) {
    CouponDraft draft = validDraft();
    // Blanks instead of a missing code, to show that they end up as null in the column.
    draft.code = QStringLiteral("  ");
    draft.automatic = true;
    const qint64 first = saved(draft);
    const qint64 second = saved(draft);  // no code, so no clash between the two
    EXPECT_EQ(column("Code", first), std::nullopt);
    EXPECT_EQ(column("Code", second), std::nullopt);
}

// Each refusal is followed by a look at the table, since an error code alone would not prove that
// nothing was written.
TEST_F(CouponServiceTest, ARefusedDraftWritesNothing) {
    saved(draftCoded(QStringLiteral("PROMO")));
    EXPECT_EQ(failureCode(draftCoded(QStringLiteral(" promo "))),
              QStringLiteral("COUPON_CODE_DUPLICATE"));
    CouponDraft badPercent = draftCoded(QStringLiteral("OTHER"));
    badPercent.percent = d("0");
    EXPECT_EQ(failureCode(badPercent), QStringLiteral("COUPON_PERCENT_RANGE"));
    // Still only the first coupon: neither the duplicate nor the bad percentage left a row behind.
    EXPECT_EQ(await(coupons.list()).size(), 1);

    // Renaming the second coupon to the first one's code clashes too.
    const qint64 other = saved(draftCoded(QStringLiteral("OTHER")));
    CouponDraft rename = draftCoded(QStringLiteral("PROMO"));
    rename.id = other;
    EXPECT_EQ(failureCode(rename), QStringLiteral("COUPON_CODE_DUPLICATE"));
    EXPECT_EQ(column("Code", other), QStringLiteral("OTHER"));
}

// The table is empty, so id 404 matches nothing. The save must throw rather than return 404 as if
// it had worked, and must not insert a new row instead.
TEST_F(CouponServiceTest, SavingAMissingCouponFailsInsteadOfReportingItsId) {
    CouponDraft draft = validDraft();
    draft.id = 404;
    EXPECT_THROW(saved(draft), AppException);
    EXPECT_TRUE(await(coupons.list()).isEmpty());
}

// Only redeemed and pending uses count against the limit, while the money granted and the buyers
// come from redeemed ones alone.
TEST_F(CouponServiceTest, UsesCountByStatusAndOnlyThroughTheServerId) {
    const qint64 synced10 = synced(draftCoded(QStringLiteral("A"), 10), QStringLiteral("r1"));
    // Gives the second coupon a later creation time, so the newest-first order is well defined.
    clock.set(kNoon.addSecs(60));
    const qint64 local = saved(draftCoded(QStringLiteral("B")));
    use("r1", "redeemed", QString("buyer-1"), QString("100.5"));
    use("r1", "redeemed", QString("buyer-1"), std::nullopt);
    use("r1", "redeemed", std::nullopt, QString("20"));
    use("r1", "redeemed", QString("buyer-2"), QString("0.25"));
    use("r1", "pending", QString("buyer-3"), QString("999"));
    use("r1", "reversed", QString("buyer-4"), QString("999"));
    use("r1", "released", QString("buyer-5"), QString("999"));
    // A status the code doesn't know is left out of every count, as the totals below show.
    use("r1", "mystery", QString("buyer-6"), QString("999"));
    // Belongs to a server id that no coupon here has, so it must not show up under either coupon.
    use("someone-else", "redeemed", QString("buyer-9"), QString("1"));

    const QList<CouponModel> all = await(coupons.list());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0).coupon().id, local);  // newest first
    EXPECT_EQ(all.at(0).used(), 0);
    // Four redeemed and one pending make 5 used, which leaves 10 - 5 = 5. The discount is 100.5 +
    // 20 + 0.25 = 120.75: the missing amount adds nothing and the 999 amounts are all on other
    // statuses. There are two buyers, because buyer-1 counts once and the use without a buyer not
    // at all.
    const CouponModel& a = all.at(1);
    EXPECT_EQ(a.coupon().id, synced10);
    EXPECT_EQ(a.redeemed(), 4);
    EXPECT_EQ(a.pending(), 1);
    EXPECT_EQ(a.reversed(), 1);
    EXPECT_EQ(a.used(), 5);
    EXPECT_EQ(a.discountGranted(), d("120.75"));
    EXPECT_EQ(a.buyers(), 2);
    EXPECT_EQ(a.remaining(), 5);

    // Reading a single coupon must give the same totals as the list.
    const std::optional<CouponModel> viaGet = await(coupons.get(synced10));
    ASSERT_TRUE(viaGet.has_value());
    EXPECT_EQ(viaGet->used(), 5);
    EXPECT_EQ(viaGet->discountGranted(), d("120.75"));
    EXPECT_EQ(await(coupons.get(9999)), std::nullopt);
}

// Any redemption row blocks deletion, whatever its status: even a reversed or released use keeps
// the coupon. A refusal is reported as false, not thrown, and so is a coupon that no longer
// exists. Of five coupons two go, which leaves 3.
TEST_F(CouponServiceTest, OnlyACouponNeverUsedCanBeDeleted) {
    const qint64 neverSynced = saved(draftCoded(QStringLiteral("A")));
    const qint64 syncedUnused = synced(draftCoded(QStringLiteral("B")), QStringLiteral("rb"));
    const qint64 reversedOnly = synced(draftCoded(QStringLiteral("C")), QStringLiteral("rc"));
    const qint64 releasedOnly = synced(draftCoded(QStringLiteral("D")), QStringLiteral("rd"));
    const qint64 pendingOnly = synced(draftCoded(QStringLiteral("E")), QStringLiteral("re"));
    use("rc", "reversed");
    use("rd", "released");
    use("re", "pending");

    EXPECT_TRUE(await(coupons.deleteCoupon(neverSynced)));
    EXPECT_TRUE(await(coupons.deleteCoupon(syncedUnused)));
    EXPECT_FALSE(await(coupons.deleteCoupon(reversedOnly)));
    EXPECT_FALSE(await(coupons.deleteCoupon(releasedOnly)));
    EXPECT_FALSE(await(coupons.deleteCoupon(pendingOnly)));
    EXPECT_FALSE(await(coupons.deleteCoupon(neverSynced)));  // gone already
    EXPECT_EQ(await(coupons.list()).size(), 3);
}

TEST_F(CouponServiceTest, SetActiveSwitchesOneRowAndInactiveHidesOtherStates) {
    // With a limit of 1, the single use below is enough to exhaust it.
    const qint64 id = synced(draftCoded(QStringLiteral("A"), 1), QStringLiteral("r"));
    use("r", "redeemed");
    EXPECT_EQ(await(coupons.get(id))->stateAt(kNoon), CouponState::exhausted);
    EXPECT_EQ(await(coupons.setActive(id, false)), 1);
    EXPECT_EQ(await(coupons.get(id))->stateAt(kNoon), CouponState::inactive);
    EXPECT_EQ(await(coupons.setActive(id, true)), 1);
    // Switching back on brings the earlier state back, since the state is worked out from the uses
    // and not stored by the switch.
    EXPECT_EQ(await(coupons.get(id))->stateAt(kNoon), CouponState::exhausted);
    // The result is the number of rows changed, so an unknown id gives 0 and no error.
    EXPECT_EQ(await(coupons.setActive(4040, true)), 0);
}

// States are counted per coupon, but the redeemed totals cover all redemption rows, including
// those whose coupon is gone.
TEST_F(CouponServiceTest, SummaryCountsStatesAtTheClockAndRedeemedUsesOfTheWholeTable) {
    CouponDraft scheduled = draftCoded(QStringLiteral("LATER"));
    scheduled.startsAt = kNoon.addDays(1);
    saved(scheduled);
    CouponDraft expired = draftCoded(QStringLiteral("OLD"));
    expired.startsAt = kNoon.addDays(-10);
    expired.expiresAt = kNoon;  // ends exactly now
    saved(expired);
    synced(draftCoded(QStringLiteral("FULL"), 2), QStringLiteral("full"));
    synced(draftCoded(QStringLiteral("NEAR"), 10), QStringLiteral("near"));
    saved(draftCoded(QStringLiteral("OPEN")));
    // One redeemed and one pending use fill the limit of 2, so pending uses alone can tip a coupon
    // into exhausted.
    use("full", "redeemed", QString("b1"), QString("10"));
    use("full", "pending", QString("b2"), QString("10"));
    // One redeemed and eight pending uses make 9 of 10: still active, with one left, hence near
    // the limit.
    for (int i = 0; i < 9; ++i) use("near", i == 0 ? "redeemed" : "pending", QString("b1"));
    // No coupon has this server id, yet its redeemed use still adds to the totals; the reversed
    // one on the next line does not.
    use("deleted-coupon", "redeemed", QString("b3"), QString("5.5"));
    use("deleted-coupon", "reversed", QString("b4"), QString("100"));

    const CouponSummary summary = await(coupons.summary());
    EXPECT_EQ(summary.coupons, 5);
    // NEAR and OPEN are the active ones. A state without coupons is still present with 0, so a map
    // that left it out would not be equal.
    const QMap<CouponState, int> expected = {{CouponState::active, 2},
                                             {CouponState::inactive, 0},
                                             {CouponState::scheduled, 1},
                                             {CouponState::expired, 1},
                                             {CouponState::exhausted, 1}};
    EXPECT_EQ(summary.byState, expected);
    // One redeemed use each for full, near and the deleted coupon. The money is 10 + 5.5 = 15.5,
    // as the use of near has no amount, and the buyers are b1 and b3, since b2 is only pending and
    // b4 was reversed.
    EXPECT_EQ(summary.redeemed, 3);
    EXPECT_EQ(summary.discountGranted, d("15.5"));
    EXPECT_EQ(summary.buyers, 2);
    ASSERT_EQ(summary.nearLimit.size(), 1);
    EXPECT_EQ(summary.nearLimit.first().name(), QStringLiteral("Summer sale"));
    // All the drafts share one name, so the code is what tells which coupon was picked.
    EXPECT_EQ(summary.nearLimit.first().coupon().code, QStringLiteral("NEAR"));
    ASSERT_EQ(summary.exhausted.size(), 1);
    EXPECT_EQ(summary.exhausted.first().coupon().code, QStringLiteral("FULL"));
}

// Covers the three ways a use can relate to an order: a local order with a reference, one without,
// and none at all. The store's own reference stands in whenever the local one is unavailable.
TEST_F(CouponServiceTest, RedemptionsComeNewestFirstWithTheirLocalOrder) {
    const qint64 id = synced(draftCoded(QStringLiteral("A")), QStringLiteral("r"));
    const qint64 order = await(db().insert(
        "INSERT INTO \"Order\" (\"Remote_ID\", \"Order_ref\", \"Order_state\", \"OrderType\") "
        "VALUES ('o1', 'CMD/4/2026', 'confirmed', 'sell')"));
    const qint64 unnamed = await(db().insert(
        "INSERT INTO \"Order\" (\"Remote_ID\", \"Order_state\", \"OrderType\") VALUES ('o2', "
        "'confirmed', 'sell')"));
    const qint64 older = use("r", "redeemed", {}, QString("7"), QString("o1"), QString("T-1"),
                             QString("[{\"at\":\"x\",\"status\":\"pending\"},{\"status\":1}]"),
                             "2026-06-01T10:00:00.000Z");
    // Same instant written in another zone: the higher id comes first.
    const qint64 sameInstant = use("r", "bogus", {}, std::nullopt, QString("o2"), QString("T-2"),
                                   QString("{\"a\":1}"), "2026-06-01T11:00:00.000 +01:00");
    // Its order id matches no local order, and its history is not valid JSON, which must give an
    // empty history instead of an error.
    const qint64 newest = use("r", "reversed", {}, std::nullopt, QString("gone"), QString("T-3"),
                              QString("not json"), "2026-06-02T09:00:00.000Z");
    use("other", "redeemed");

    const QList<CouponRedemptionModel> uses = await(coupons.redemptions(id));
    ASSERT_EQ(uses.size(), 3);
    EXPECT_EQ(uses.at(0).row().id, newest);
    EXPECT_EQ(uses.at(0).orderId(), std::nullopt);
    EXPECT_EQ(uses.at(0).orderRef(), QStringLiteral("T-3"));
    EXPECT_EQ(uses.at(0).status(), CouponRedemptionStatus::reversed);
    EXPECT_TRUE(uses.at(0).history().isEmpty());
    EXPECT_EQ(uses.at(0).discount(), d("0"));

    EXPECT_EQ(uses.at(1).row().id, sameInstant);
    EXPECT_EQ(uses.at(1).orderId(), unnamed);
    EXPECT_EQ(uses.at(1).orderRef(), QStringLiteral("T-2"));  // the local order has no reference
    // An unknown status reads as pending here, although the usage counts leave such a row out.
    EXPECT_EQ(uses.at(1).status(), CouponRedemptionStatus::pending);
    EXPECT_TRUE(uses.at(1).history().isEmpty());  // an object, not a list

    EXPECT_EQ(uses.at(2).row().id, older);
    EXPECT_EQ(uses.at(2).orderId(), order);
    EXPECT_EQ(uses.at(2).orderRef(), QStringLiteral("CMD/4/2026"));
    EXPECT_EQ(uses.at(2).discount(), d("7"));
    // Both entries are kept, even the one whose status is a number instead of text.
    ASSERT_EQ(uses.at(2).history().size(), 2);
    EXPECT_EQ(uses.at(2).history().first().value("status").toString(), QStringLiteral("pending"));

    // Without a server id no use can be linked to the coupon, so the list is empty; an unknown id
    // gives the same result and does not throw.
    const qint64 neverSynced = saved(draftCoded(QStringLiteral("B")));
    EXPECT_TRUE(await(coupons.redemptions(neverSynced)).isEmpty());
    EXPECT_TRUE(await(coupons.redemptions(5555)).isEmpty());
}

// Alpha has a null archived flag and must still be listed, so a filter that only accepts 0 would
// lose it. The rows are inserted out of order to show that the names are sorted.
TEST_F(CouponServiceTest, CatalogsLeaveArchivedOnesOutAndSortByName) {
    await(db().execute(
        "INSERT INTO \"ProductCatalog\" (\"Name\", \"Archived\") VALUES ('Zeta', 0), ('Alpha', "
        "NULL), ('Old', 1), ('Mid', 0)"));
    QStringList names;
    for (const ProductCatalogData& row : await(coupons.catalogs()))
        names.append(row.name.value_or(QString()));
    EXPECT_EQ(names, (QStringList{"Alpha", "Mid", "Zeta"}));
}

}  // namespace
