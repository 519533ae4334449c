/*
 * Drives the coupon form, list, detail and routes through their widgets and checks both what they
 * show and what the service has stored. `openForm` starts a detached coroutine that writes
 * `answer` and then `formClosed`, so tests wait for the flag before reading the answer. Views load
 * on their own: rows are stored before a view is built, and `loading()` is polled before its
 * widgets are read. `CouponRightsTest` adds stored permissions and a router in a window, for the
 * cases that depend on the member's rights or on a path.
 */
#include "apps/core/coupons/coupon_detail_view.h"
#include "apps/core/coupons/coupon_display.h"
#include "apps/core/coupons/coupons_view.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/database/db_definition/tables/product_catalog.g.h"
#include "core/services/permissions/permission_service.h"
#include "tests/apps/core/coupons/coupon_fixture.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class CouponScreensTest : public CouponFixture {
  protected:
    // Opens the form; `answer` is set once it closes.
    QDialog* openForm(std::optional<CouponModel> coupon = std::nullopt) {
        auto* host = own(new QWidget);
        host->show();
        // Reset before the coroutine starts, or the close of an earlier form would satisfy the
        // next wait. `answer` is not reset and keeps its old value until this form closes.
        formClosed = false;
        // A coroutine lambda reads its captures from the lambda object, which must therefore live
        // until the form closes. That is why the lambda itself is handed over instead of being
        // called on the spot.
        startDetached(
            [this, host, coupon]() -> QCoro::Task<void> {
                answer = co_await showCouponForm(host, screens(), coupon);
                formClosed = true;
            },
            QStringLiteral("test coupon form"));
        return waitDialog(QStringLiteral("coupon_form_dialog"));
    }
    // A hidden label counts as no error, whatever text it still holds.
    QString errorOf(QDialog* form) {
        auto* label = in<QLabel>(form, QStringLiteral("coupon_error"));
        return label && label->isVisible() ? label->text() : QString();
    }
    QString saveAndReadError(QDialog* form) {
        press(form, QStringLiteral("coupon_save"));
        // Either outcome ends the wait: an error on show or the form closing. The second keeps an
        // unexpected success from using up the whole timeout.
        until([&] { return !errorOf(form).isEmpty() || formClosed; });
        return errorOf(form);
    }
    // With both flags off, the catalogue is one the picker lists and marks as not published.
    qint64 catalogue(const QString& name, bool published = false, bool archived = false) {
        return await(
            db().insert(QStringLiteral("INSERT INTO \"ProductCatalog\" (\"Name\", "
                                       "\"PublishedOnTamsira\", \"Archived\") VALUES (?, ?, ?)"),
                        name, published, archived));
    }
    template <typename V>
    V* view(V* made) {
        auto* host = own(new QWidget);
        host->resize(1100, 900);
        // The parent is set before the host is shown. A child added to a parent already on show
        // stays hidden until it is shown itself, and the tests check `isVisible()`.
        made->setParent(host);
        made->resize(1100, 900);
        host->show();
        return made;
    }
    std::optional<qint64> answer;
    bool formClosed = false;
};

// The draft read from the texts: "," as ".", an unreadable percentage and limit as 0, an
// unreadable minimum as -1, a blank code left out of an automatic coupon, sorted catalogues.
TEST_F(CouponScreensTest, TheDraftIsReadFromTheTexts) {
    struct Case {
        CouponFormTexts texts;
        bool automatic;
        std::optional<QString> code;
        Decimal percent;
        std::optional<qint64> limit;
        std::optional<Decimal> minimum;
    };
    // A limit or minimum left out gives no value, whereas an unreadable one still gives a value: 0
    // for "x" and -1 for "1,5,0". The two situations therefore stay distinguishable in the draft.
    // "1.2.3" and "1,5,0" are unreadable because they hold two separators.
    const QList<Case> cases{
        {{.code = "ETE", .percent = "12,5"},
         false,
         QStringLiteral("ETE"),
         Decimal::parse(u"12.5"),
         std::nullopt,
         std::nullopt},
        {{.code = " ", .percent = "1.2.3", .limit = "x", .minAmount = "1,5,0"},
         true,
         std::nullopt,
         Decimal(),
         0,
         Decimal(-1)},
        {{.code = "", .percent = "", .limit = "25", .minAmount = "2500,50"},
         false,
         QString(),
         Decimal(),
         25,
         Decimal::parse(u"2500.5")},
        {{.code = "AUTO", .percent = "100"},
         true,
         QStringLiteral("AUTO"),
         Decimal(100),
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The catalogues go in as 9, 2, 5 and must come out as 2, 5, 9, while the id 4 passes
        // through unchanged.
        const CouponDraft d = couponDraftOf(c.texts, 4, c.automatic, false, {9, 2, 5}, std::nullopt,
                                            std::nullopt, true, false);
        EXPECT_EQ(d.code, c.code) << c.texts.percent.toStdString();
        EXPECT_EQ(d.percent, c.percent) << c.texts.percent.toStdString();
        EXPECT_EQ(d.usageLimit, c.limit) << c.texts.limit.toStdString();
        EXPECT_EQ(d.minAmount, c.minimum) << c.texts.minAmount.toStdString();
        EXPECT_EQ(d.catalogIds, (QList<qint64>{2, 5, 9}));
        EXPECT_EQ(d.id, 4);
    }
}

// The service's refusals come back as their texts, one at a time, and keep the input; a good
// draft closes the form with its id.
TEST_F(CouponScreensTest, TheFormShowsEachRefusalAndSavesAGoodCoupon) {
    // Stored up front so that the code typed further down has something to clash with.
    coupon({.code = QStringLiteral("ABC10")});
    QDialog* form = openForm();
    ASSERT_NE(form, nullptr);
    // The untouched form lacks code, name and percentage at once, so the first three refusals also
    // fix the order in which these are reported.
    EXPECT_EQ(saveAndReadError(form), translate(QStringLiteral("coupon.err.COUPON_CODE_REQUIRED")));
    // An automatic coupon needs no code, so the next refusal moves on to the name.
    press(form, QStringLiteral("coupon_automatic"));
    EXPECT_EQ(saveAndReadError(form), translate(QStringLiteral("coupon.err.COUPON_NAME_REQUIRED")));
    typeInto(form, QStringLiteral("coupon_name"), QStringLiteral("Soldes"));
    EXPECT_EQ(saveAndReadError(form), translate(QStringLiteral("coupon.err.COUPON_PERCENT_RANGE")));
    // The empty percentage was refused because it reads as 0; 100.01 is just past the other end of
    // the range.
    typeInto(form, QStringLiteral("coupon_percent"), QStringLiteral("100.01"));
    EXPECT_EQ(saveAndReadError(form), translate(QStringLiteral("coupon.err.COUPON_PERCENT_RANGE")));
    typeInto(form, QStringLiteral("coupon_percent"), QStringLiteral("12,5"));
    // The padded lower-case text must still clash with the stored ABC10, so neither the spaces nor
    // the letter case make it a different code.
    typeInto(form, QStringLiteral("coupon_code"), QStringLiteral(" abc10 "));
    EXPECT_EQ(saveAndReadError(form),
              translate(QStringLiteral("coupon.err.COUPON_CODE_DUPLICATE")));
    typeInto(form, QStringLiteral("coupon_code"), QStringLiteral("ETE26"));
    // Choosing the products scope without ticking a catalogue is what gets refused; going back to
    // all products afterwards removes the cause.
    press(form, QStringLiteral("coupon_scope_products"));
    EXPECT_EQ(saveAndReadError(form), translate(QStringLiteral("coupon.err.COUPON_SCOPE")));
    press(form, QStringLiteral("coupon_scope_all"));
    // This text reads as -1, which is how an unreadable amount reaches the service as one out of
    // range.
    typeInto(form, QStringLiteral("coupon_min_amount"), QStringLiteral("1,5,0"));
    EXPECT_EQ(saveAndReadError(form),
              translate(QStringLiteral("coupon.err.COUPON_MIN_AMOUNT_RANGE")));
    // Emptying the field is a valid correction, since a coupon may have no minimum.
    typeInto(form, QStringLiteral("coupon_min_amount"), QString());

    // An end day whose time dialog is dismissed ends at midnight.
    seams.dates.date = QDate(2026, 7, 1);
    press(form, QStringLiteral("coupon_expires_at"));
    auto* end = in<QPushButton>(form, QStringLiteral("coupon_expires_at"));
    ASSERT_TRUE(until([&] { return end->text() == QStringLiteral("01/07/2026 00:00"); }));
    // The dialog for an end proposes 23:59, but dismissing it gives 00:00: the proposed time is
    // not taken over without an answer.
    EXPECT_EQ(times.proposed, QList<QTime>{QTime(23, 59)});
    times.answer = QTime(8, 30);
    seams.dates.date = QDate(2026, 7, 1);
    press(form, QStringLiteral("coupon_starts_at"));
    ASSERT_TRUE(until([&] {
        return in<QPushButton>(form, QStringLiteral("coupon_starts_at"))->text() ==
               QStringLiteral("01/07/2026 08:30");
    }));
    // The end is still 1 July 00:00 and the start is now 1 July 08:30, so the coupon would end
    // eight and a half hours before it starts.
    EXPECT_EQ(saveAndReadError(form), translate(QStringLiteral("coupon.err.COUPON_DATES")));
    // Removing the end settles the conflict without touching the start, and the stored coupon must
    // then have no end at all.
    press(form, QStringLiteral("coupon_expires_at_clear"));

    // Success is seen by the form closing, so the wait is on the flag and not on an error text.
    press(form, QStringLiteral("coupon_save"));
    ASSERT_TRUE(until([&] { return formClosed; }));
    ASSERT_TRUE(answer);
    const CouponModel stored = await(coupons().get(*answer)).value();
    EXPECT_EQ(stored.coupon().code, "ETE26");
    EXPECT_EQ(stored.coupon().percent, Decimal::parse(u"12.5"));
    EXPECT_TRUE(stored.coupon().automatic);
    EXPECT_EQ(stored.coupon().scope, "all");
    EXPECT_FALSE(stored.coupon().expiresAt);
}

// A failure that is no refusal is shown too, and the buttons answer again.
TEST_F(CouponScreensTest, AFailureOfAnotherKindIsShownAndEndsTheSave) {
    const qint64 id = coupon({.code = QStringLiteral("GONE")});
    // The model is read before its row is deleted. The form then edits a coupon the database no
    // longer has, and the save fails with something other than a coupon refusal.
    const CouponModel gone = await(coupons().get(id)).value();
    await(db().execute(QStringLiteral("DELETE FROM \"Coupon\" WHERE \"ID\" = ?"), id));
    QDialog* form = openForm(gone);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(in<QLineEdit>(form, QStringLiteral("coupon_code"))->text(), "GONE");
    EXPECT_TRUE(saveAndReadError(form).contains(QStringLiteral("not found")));
    // Both buttons must be enabled again after the failure, or the member could neither retry nor
    // leave the form.
    EXPECT_TRUE(in<QPushButton>(form, QStringLiteral("coupon_save"))->isEnabled());
    EXPECT_TRUE(in<QPushButton>(form, QStringLiteral("coupon_cancel"))->isEnabled());
    // The same form is saved a second time. Just some message is required, because the missing row
    // and the huge amount could each be the one reported.
    typeInto(form, QStringLiteral("coupon_min_amount"), QStringLiteral("99999999999999999"));
    EXPECT_FALSE(saveAndReadError(form).isEmpty());
    press(form, QStringLiteral("coupon_cancel"));
    ASSERT_TRUE(until([&] { return formClosed; }));
    // No save went through and the form was cancelled, so there is no id to return.
    EXPECT_FALSE(answer);
}

// The catalogue picker lists the catalogues that are not archived; its count includes the
// ticked ones the search hides, and an archived one stays chosen and is saved again.
TEST_F(CouponScreensTest, TheCataloguePickerCountsWhatTheSearchHides) {
    // Three kinds of catalogue: Lait is published, Semoule is not, and Ancien is archived. The
    // coupon starts with Lait and Ancien.
    const qint64 milk = catalogue(QStringLiteral("Lait"), true);
    catalogue(QStringLiteral("Semoule"));
    const qint64 old = catalogue(QStringLiteral("Ancien"), false, true);
    const qint64 id =
        coupon({.code = QStringLiteral("LAIT"), .allProducts = false, .catalogIds = {milk, old}});
    QDialog* form = openForm(await(coupons().get(id)));
    auto* list = in<QListWidget>(form, QStringLiteral("coupon_products_list"));
    // The list holds Lait and Semoule. The label below also says 2, but for another pair: Lait and
    // Ancien, the chosen ones, of which the second has no row.
    ASSERT_TRUE(until([&] { return list->count() == 2; }));
    auto* count = in<QLabel>(form, QStringLiteral("coupon_products_selected"));
    EXPECT_EQ(count->text(), translate(QStringLiteral("coupon.products_selected"),
                                       {{QStringLiteral("n"), QStringLiteral("2")}}));
    // Row 1 is Semoule, the unpublished one of the two.
    EXPECT_TRUE(list->item(1)->text().contains(translate(QStringLiteral("coupon.not_on_tamsira"))));
    // The search leaves Semoule as the single row, so row 0 now means another catalogue than
    // before. Ticking it gives 3 with Lait, hidden by the search, and Ancien, which has no row.
    typeInto(form, QStringLiteral("coupon_products_search"), QStringLiteral("sem"));
    ASSERT_EQ(list->count(), 1);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(count->text(), translate(QStringLiteral("coupon.products_selected"),
                                       {{QStringLiteral("n"), QStringLiteral("3")}}));
    press(form, QStringLiteral("coupon_save"));
    ASSERT_TRUE(until([&] { return formClosed; }));
    // Had the save gathered the visible rows alone, one id would be stored in place of three.
    EXPECT_EQ(await(coupons().get(id))->coupon().productCatalogIDs.value_or(QList<qint64>()).size(),
              3);
}

// The list: its figures, the empty texts, the state chips, the attention filter and the search.
TEST_F(CouponScreensTest, TheListFiltersByStateAttentionAndSearch) {
    // This view is built while the table is still empty, to see the text for no coupon at all. The
    // list tested further down is a second view, built once the rows exist.
    auto* empty = view(new CouponsView(screens(), {}, DeviceSize::desktop));
    ASSERT_TRUE(until([&] { return !empty->loading(); }));
    EXPECT_EQ(in<QLabel>(empty, QStringLiteral("coupon_empty"))->text(),
              translate(QStringLiteral("coupon.empty")));

    // Nine uses out of ten, by nine buyers b0 to b8, at 50 each: close to the limit, and 450
    // granted.
    coupon({.code = QStringLiteral("NEAR"), .usageLimit = 10}, QStringLiteral("r-near"));
    for (int i = 0; i < 9; ++i)
        use(QStringLiteral("r-near"), QStringLiteral("redeemed"), "50",
            QStringLiteral("b%1").arg(i));
    // Ten uses out of ten, at 100 each, by the default buyer b1. That buyer is already among those
    // of NEAR, so the buyers of both coupons together remain nine, and the sum granted becomes 450
    // + 1000 = 1450.
    coupon({.code = QStringLiteral("FULL"), .usageLimit = 10}, QStringLiteral("r-full"));
    for (int i = 0; i < 10; ++i) use(QStringLiteral("r-full"), QStringLiteral("redeemed"));
    // The uses of OFF reach its limit too, but the coupon is inactive and they are pending. It
    // therefore stays out of the attention figure, and its uses out of the redeemed ones.
    coupon({.code = QStringLiteral("OFF"), .usageLimit = 10, .active = false},
           QStringLiteral("r-off"));
    for (int i = 0; i < 10; ++i) use(QStringLiteral("r-off"), QStringLiteral("pending"));
    coupon({.code = std::nullopt, .name = QStringLiteral("Abc sale"), .automatic = true});
    coupon({.code = QStringLiteral("ABC10"), .percent = Decimal::parse(u"12.5")});

    auto* list = view(new CouponsView(screens(), {}, DeviceSize::desktop));
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    // Settles first so that a filter just pressed has taken effect, skips hidden cards, and sorts
    // so that the comparisons do not depend on the display order.
    const auto cards = [list] {
        settleWidgets();
        QStringList codes;
        for (QWidget* card : list->findChildren<QWidget*>())
            if (card->objectName().startsWith(QStringLiteral("coupon_card_")) && card->isVisible())
                codes.append(card->accessibleName());
        codes.sort();
        return codes;
    };
    EXPECT_EQ(cards().size(), 5);
    // The values are compared in the order in which the figures sit in the widget tree, so moving
    // a figure changes the expected list.
    QStringList figures;
    for (CouponFigure* f : list->findChildren<CouponFigure*>())
        if (f->isVisible()) figures.append(f->value());
    // Active: NEAR, ABC10 and the automatic one; 19 redeemed uses by 9 buyers, 1450 DA granted;
    // the attention figure counts NEAR and FULL; OFF is inactive.
    EXPECT_EQ(figures, (QStringList{"3", "19", "1\u202F450,00\u00A0DA", "9", "2", "1"}));

    press(list, QStringLiteral("coupon_filter_attention"));
    EXPECT_EQ(cards(), (QStringList{"FULL", "NEAR"}));
    press(list, QStringLiteral("coupon_filter_exhausted"));
    EXPECT_EQ(cards(), QStringList{"FULL"});
    // The second press releases the attention filter. Were it still on, the search below would
    // find nothing, since neither NEAR nor FULL matches it.
    press(list, QStringLiteral("coupon_filter_attention"));
    press(list, QStringLiteral("coupon_filter_all"));
    // ABC10 matches by its code and the automatic coupon by its name, "Abc sale". Having no code,
    // the latter's card is named by the text for automatic coupons.
    typeInto(list, QStringLiteral("coupon_search"), QStringLiteral("abc"));
    EXPECT_EQ(cards(), (QStringList{"ABC10", translate(QStringLiteral("coupon.automatic"))}));
    // The badge shows whole percentages, and 12.5 is expected as 13.
    QLabel* badge = nullptr;
    for (QLabel* l : list->findChildren<QLabel*>(QStringLiteral("coupon_badge")))
        if (l->isVisible() && l->text() == QStringLiteral("13%")) badge = l;
    EXPECT_NE(badge, nullptr);
    // Coupons exist but none match, which has a text of its own, different from the one for an
    // empty table.
    typeInto(list, QStringLiteral("coupon_search"), QStringLiteral("zzz"));
    EXPECT_EQ(in<QLabel>(list, QStringLiteral("coupon_empty"))->text(),
              translate(QStringLiteral("coupon.none_match")));

    // A change that arrives from elsewhere shows about 400 ms later.
    typeInto(list, QStringLiteral("coupon_search"), QString());
    coupon({.code = QStringLiteral("LATE")});
    services->bus.fireEvent(DataChangedEvent(QSet<QString>{QStringLiteral("coupon")}));
    settleWidgets();
    // The manual timer moves when the test advances it. At 399 ms the list must still show the
    // five old cards, and one more millisecond makes the reload due.
    timer.advance(399);
    EXPECT_EQ(cards().size(), 5) << "still quiet";
    timer.advance(1);
    // The timer starts the reload but the read itself is asynchronous, so the sixth card is polled
    // for.
    ASSERT_TRUE(until([&] { return cards().size() == 6; }));
}

// The detail: settings, figures and uses with their filter; the delete button only for a coupon
// never used, whose deletion leaves the page; Deactivate turns into Activate.
TEST_F(CouponScreensTest, TheDetailShowsUsesAndItsActions) {
    // The server id given here is what ties the use inserted next to this coupon.
    const qint64 used = coupon({.code = QStringLiteral("USED")}, QStringLiteral("r-used"));
    use(QStringLiteral("r-used"), QStringLiteral("released"), "0", "b1",
        QStringLiteral(
            R"([{"at":"2026-06-10T09:00:00","status":"released","reason":"abandoned"}])"));
    CouponNavigation navigation;
    int backs = 0;
    navigation.back = [&backs] { ++backs; };
    auto* detail = view(new CouponDetailView(screens(), navigation, used));
    ASSERT_TRUE(until([&] { return !detail->loading(); }));
    // One released use that granted nothing is enough to take the delete button away.
    EXPECT_FALSE(in<QPushButton>(detail, QStringLiteral("coupon_delete"))->isVisible());
    EXPECT_TRUE(in<QPushButton>(detail, QStringLiteral("coupon_toggle"))
                    ->text()
                    .contains(translate(QStringLiteral("coupon.deactivate"))));
    // A coupon with a server id has no such notice at all; the one stored without an id further
    // down must have it.
    EXPECT_FALSE(in<QLabel>(detail, QStringLiteral("coupon_not_synced")));
    // The single use is released, so filtering on reversed leaves nothing and brings up the empty
    // text. Going back to all must bring the use and its history back.
    press(detail, QStringLiteral("coupon_status_reversed"));
    EXPECT_EQ(in<QLabel>(detail, QStringLiteral("coupon_no_redemptions"))->text(),
              translate(QStringLiteral("coupon.no_redemptions")));
    press(detail, QStringLiteral("coupon_status_all"));
    ASSERT_NE(in<QLabel>(detail, QStringLiteral("coupon_use_history")), nullptr);
    EXPECT_TRUE(in<QLabel>(detail, QStringLiteral("coupon_use_history"))
                    ->text()
                    .contains(translate(QStringLiteral("coupon.reason.abandoned"))));

    press(detail, QStringLiteral("coupon_toggle"));
    // Waits for the reloaded model and not for the click, because the write and the new read
    // finish later.
    ASSERT_TRUE(until([&] { return detail->coupon() && !detail->coupon()->coupon().active; }));
    EXPECT_TRUE(in<QPushButton>(detail, QStringLiteral("coupon_toggle"))
                    ->text()
                    .contains(translate(QStringLiteral("coupon.activate"))));

    // With neither a server id nor a use, this coupon is the case where the notice shows and
    // deletion is offered.
    const qint64 fresh = coupon({.code = QStringLiteral("NEW")});
    auto* other = view(new CouponDetailView(screens(), navigation, fresh));
    ASSERT_TRUE(until([&] { return !other->loading(); }));
    EXPECT_NE(in<QLabel>(other, QStringLiteral("coupon_not_synced")), nullptr);
    EXPECT_EQ(in<QLabel>(other, QStringLiteral("coupon_value_usage_limit"))->text(),
              translate(QStringLiteral("coupon.unlimited")));
    press(other, QStringLiteral("coupon_delete"));
    QDialog* confirm = waitDialog(QStringLiteral("coupon_deleteDialog"));
    ASSERT_NE(confirm, nullptr);
    press(confirm, QStringLiteral("coupon_deleteOk"));
    // The page is left once the deletion has gone through, after the click returns, so the counter
    // is polled. Its value of 1 also shows that switching the first coupon off did not leave the
    // page.
    ASSERT_TRUE(until([&] { return backs == 1; }));
    EXPECT_FALSE(await(coupons().get(fresh)));

    // No coupon has this id. Loading must still end, with the not-found text in place, and the
    // edit button exists but is hidden.
    auto* missing = view(new CouponDetailView(screens(), navigation, 999));
    ASSERT_TRUE(until([&] { return !missing->loading(); }));
    EXPECT_EQ(in<QLabel>(missing, QStringLiteral("coupon_not_found"))->text(),
              translate(QStringLiteral("coupon.not_found")));
    EXPECT_FALSE(in<QPushButton>(missing, QStringLiteral("coupon_edit"))->isVisible());
}

// A read that fails says why with a retry, never a spinner for ever; the retry that succeeds
// clears the message. The list and the detail alike.
TEST_F(CouponScreensTest, AReadThatFailsShowsItsMessageAndARetry) {
    const qint64 id = coupon({.code = QStringLiteral("BACK")});
    // Renaming the table makes reads of it fail while keeping its rows, so renaming it back lets a
    // retry find the same coupon under the same id.
    const auto breakCoupons = [this](bool broken) {
        await(db().execute(broken
                               ? QStringLiteral("ALTER TABLE \"Coupon\" RENAME TO \"Coupon_x\"")
                               : QStringLiteral("ALTER TABLE \"Coupon_x\" RENAME TO \"Coupon\"")));
    };
    breakCoupons(true);
    auto* list = view(new CouponsView(screens(), {}, DeviceSize::desktop));
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    // The pointer is kept, because the same label is checked again after the retry.
    auto* listError = in<QLabel>(list, QStringLiteral("coupon_list_error"));
    ASSERT_TRUE(until([&] { return listError->isVisible(); }));
    EXPECT_TRUE(listError->text().contains(QStringLiteral("Coupon")))
        << listError->text().toStdString();
    EXPECT_FALSE(in<QWidget>(list, QStringLiteral("coupon_loading"))->isVisible());

    auto* detail = view(new CouponDetailView(screens(), {}, id));
    ASSERT_TRUE(until([&] { return !detail->loading(); }));
    ASSERT_TRUE(until(
        [&] { return shown<QLabel>(detail, QStringLiteral("coupon_detail_error")) != nullptr; }));
    EXPECT_EQ(shown<QWidget>(detail, QStringLiteral("coupon_detail_busy")), nullptr);

    // Repaired before either retry is pressed. Both views still show their error at this point, so
    // what clears it is the retry.
    breakCoupons(false);
    press(list, QStringLiteral("coupon_list_retry"));
    ASSERT_TRUE(until([&] { return !list->loading() && !listError->isVisible(); }));
    EXPECT_TRUE(until([&] {
        return shown<QWidget>(list, QStringLiteral("coupon_card_") + QString::number(id)) !=
               nullptr;
    }));
    press(detail, QStringLiteral("coupon_detail_retry"));
    ASSERT_TRUE(until([&] { return !detail->loading() && detail->coupon().has_value(); }));
    EXPECT_TRUE(until(
        [&] { return shown<QLabel>(detail, QStringLiteral("coupon_detail_error")) == nullptr; }));
}

// The member's rights as the last refresh left them (company 7, the selected one).
class CouponRightsTest : public CouponScreensTest {
  protected:
    void TearDown() override {
        // The window holds the router's view as a child and takes it along, so it goes before the
        // router. Both go before the base teardown because the router was built on the fixture's
        // services. The QPointers turn null if something else has deleted the object already.
        if (window) delete window.data();
        if (router) delete router.data();
        CouponScreensTest::TearDown();
    }
    void storePermissions(const QStringList& keys) {
        // The stored entry names company 7, so that company has to be the selected one when the
        // entry is read.
        context().setSelectedCompanyId(7);
        const QJsonObject stored{
            {"company", 7}, {"unrestricted", false}, {"keys", QJsonArray::fromStringList(keys)}};
        await(storage.write("permission_cache", QString::fromUtf8(QJsonDocument(stored).toJson(
                                                    QJsonDocument::Compact))));
        // The answer is dropped: the call is made so that the service takes up the stored entry,
        // and settling lets that finish before the test relies on it.
        services->permissions.hasPermission(QStringLiteral("view_coupons"));
        settleWidgets();
    }
    void go(const QString& location) {
        // The router and its window are built on the first call and kept, so a second call
        // navigates within the same router, as the route test needs.
        if (!router) {
            initializeCompany();
            router = makeAppRouter(*services, nullptr);
            window = new QWidget;
            auto* layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(router->view());
            window->resize(1280, 800);
            window->show();
        }
        router->go(location);
        settleWidgets();
    }
    QPointer<AppRouter> router;
    QPointer<QWidget> window;
};

// The detail route opens the coupon of the path's id; another id builds a detail of its own.
TEST_F(CouponRightsTest, TheDetailRouteOpensTheCouponOfItsId) {
    const qint64 first = coupon({.code = QStringLiteral("ROUTE10")});
    const qint64 second = coupon({.code = QStringLiteral("ROUTE20")});
    // Polls the visible title, since the page exists before its coupon has been read.
    const auto titled = [this](const QString& code) {
        return until([&] {
            auto* title = shown<QLabel>(window, QStringLiteral("coupon_detail_title"));
            return title && title->text() == code;
        });
    };
    go(QStringLiteral("/coupons/") + QString::number(first));
    ASSERT_TRUE(titled(QStringLiteral("ROUTE10")));
    // The route is the same and the id alone differs, so a page kept without reading the new id
    // would still be titled ROUTE10.
    go(QStringLiteral("/coupons/") + QString::number(second));
    EXPECT_TRUE(titled(QStringLiteral("ROUTE20")));
}

// Without the right to manage coupons nothing offers to change one, and an action already on
// show when the right went is refused when it runs: nothing is written.
TEST_F(CouponRightsTest, ActionsAskTheRightWhenTheyRun) {
    const qint64 id = coupon({.code = QStringLiteral("KEEP")});
    auto* list = view(new CouponsView(screens(), {}, DeviceSize::desktop));
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    // The rights not read yet: the button shows.
    EXPECT_TRUE(in<QPushButton>(list, QStringLiteral("coupon_new"))->isVisible());

    // The detail and the form must be opened before the rights are stored. Their actions are then
    // already on show when the right to manage goes.
    auto* detail = view(new CouponDetailView(screens(), {}, id));
    ASSERT_TRUE(until([&] { return !detail->loading(); }));
    QDialog* form = openForm(await(coupons().get(id)));
    ASSERT_NE(form, nullptr);
    typeInto(form, QStringLiteral("coupon_name"), QStringLiteral("Changed"));

    storePermissions({QStringLiteral("view_coupons")});
    EXPECT_EQ(saveAndReadError(form), translate(QStringLiteral("coupon.no_permission")));
    // The refusal leaves the form open, so what was typed is not lost.
    EXPECT_FALSE(formClosed);
    press(detail, QStringLiteral("coupon_toggle"));
    // A refused action leaves no change to wait for, so the widgets are settled and the stored row
    // is read to show that it is untouched.
    settleWidgets();
    const std::optional<CouponModel> stored = await(coupons().get(id));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->coupon().active);
    // "Promo" is the default name from `TestCoupon`; "Changed", typed into the form, must not have
    // reached the database.
    EXPECT_EQ(stored->coupon().name, "Promo");

    // Drawn again, the list offers no new coupon and the detail no action.
    press(list, QStringLiteral("coupon_refresh"));
    ASSERT_TRUE(
        until([&] { return !in<QPushButton>(list, QStringLiteral("coupon_new"))->isVisible(); }));
    // The filter is pressed to have the detail drawn again, which is when its actions are hidden.
    press(detail, QStringLiteral("coupon_status_all"));
    EXPECT_FALSE(in<QPushButton>(detail, QStringLiteral("coupon_toggle"))->isVisible());
    EXPECT_FALSE(in<QPushButton>(detail, QStringLiteral("coupon_edit"))->isVisible());
}

}  // namespace
