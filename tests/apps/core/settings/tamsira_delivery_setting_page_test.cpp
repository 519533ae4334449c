/*
 * Checks the marketplace delivery settings tab against a local peer that holds the company's state
 * and records the requests it gets. A test signs in, may change the peer's state or queue a
 * failure, and only then opens the page, which loads company 1. Edits are checked in the live
 * preview, and a save is checked twice: by the snack bar message and by the body of the PATCH the
 * peer received. The request record grows across steps, so it is cleared before a save whose
 * requests are counted.
 */
#include "apps/core/settings/tamsira_delivery_setting_page.h"
#include "core/models/format/display_format.h"
#include "tests/apps/core/settings/settings_area_fixture.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The marketplace tab against the local back end, whose company 1 starts with a fee of "0"
// (delivery included) and both payment methods.
class TamsiraDeliverySettingPageTest : public SettingsAreaFixture {
  protected:
    // Unlike a helper that signs in too, this expects start() to have run, which leaves room to
    // alter the company, queue a failure or unselect the company before the page loads.
    TamsiraDeliverySettingPage* open() {
        go("/setting/tamsira_delivery");
        auto* page = qobject_cast<TamsiraDeliverySettingPage*>(shownPage());
        EXPECT_TRUE(page);
        if (page) {
            EXPECT_TRUE(QTest::qWaitFor([page] { return !page->loading(); }, 5000));
        }
        settleWidgets();
        return page;
    }
    // Changes members of the peer's company 1.
    void setCompany(const QJsonObject& members) {
        // Qt's JSON values are copies, so each level is written back in turn: the company into the
        // array, the array into the state, the state into the peer. Members that are not named
        // keep their values.
        QJsonObject state = session.peer.state();
        QJsonArray companies = state["companies"].toArray();
        QJsonObject company = companies.at(0).toObject();
        for (auto it = members.begin(); it != members.end(); ++it) company[it.key()] = it.value();
        companies[0] = company;
        state["companies"] = companies;
        ASSERT_TRUE(session.peer.setState(state));
    }
    // The bodies come in the order sent, so a size of 1 after clearing the record means the save
    // went out exactly once.
    QJsonArray patches() {
        QJsonArray out;
        for (const QJsonValue& r : session.peer.requests())
            if (r["method"].toString() == "PATCH" && r["path"].toString() == "/companies/1")
                out.append(r["body"]);
        return out;
    }
    QString preview() const { return find<QLabel>("tamsiraPreview")->text(); }
    void saveAndSettle() {
        // A placeholder replaces the last message, so a message left by an earlier save cannot
        // pass for the answer to this one.
        UIHelper::showSnackBar("-");
        click("tamsiraSave");
        ASSERT_TRUE(settleDetached());
    }
};

TEST_F(TamsiraDeliverySettingPageTest, AFeeIsReadAsTypedForThePreviewAndTheSave) {
    start();
    ASSERT_TRUE(open());
    // A stored fee of 0: included, the field empty.
    EXPECT_TRUE(find<QRadioButton>("tamsiraIncluded")->isChecked());
    // The fee field is not on show while delivery is included; it appears with the choice below.
    EXPECT_FALSE(find("tamsiraFee"));
    EXPECT_EQ(preview(), translate("tmdelivery.preview_included"));
    EXPECT_FALSE(find("tamsira-store-disabled"));

    click("tamsiraCharged");
    EXPECT_EQ(find<QLineEdit>("tamsiraFee")->text(), "");
    EXPECT_EQ(preview(), translate("tmdelivery.preview_enter_fee"));
    session.peer.clearRequests();
    saveAndSettle();
    EXPECT_EQ(snack(), translate("tmdelivery.invalid_fee"));

    // A space in a figure is dropped and a comma is a decimal mark, so "1 500,50" is sent as
    // "1500.5". A charged fee of 0 is refused, yet free delivery from 0 is accepted and sent as
    // "0". With the box ticked but no readable amount, the preview falls back to the fee alone and
    // the save is refused.
    struct Case {
        const char* fee;
        bool freeAbove;
        const char* from;
        QString preview;
        const char* refusal;  // none: sent
        const char* sentFee;
        // Null is what the page sends when the box is not ticked. Refused cases leave the loop's
        // turn before this is compared.
        QJsonValue sentFrom;
    } cases[] = {
        {"abc",
         false,
         "",
         translate("tmdelivery.preview_enter_fee"),
         "tmdelivery.invalid_fee",
         "",
         {}},
        {"0",
         false,
         "",
         translate("tmdelivery.preview_enter_fee"),
         "tmdelivery.invalid_fee",
         "",
         {}},
        {"1 500,50", false, "",
         translate("tmdelivery.preview_fee", {{"fee", display::money(Decimal::parse(u"1500.5"))}}),
         nullptr, "1500.5", QJsonValue::Null},
        {"350",
         true,
         "",
         translate("tmdelivery.preview_fee", {{"fee", display::money(Decimal::parse(u"350"))}}),
         "tmdelivery.invalid_free_from",
         "",
         {}},
        {"350",
         true,
         "x",
         translate("tmdelivery.preview_fee", {{"fee", display::money(Decimal::parse(u"350"))}}),
         "tmdelivery.invalid_free_from",
         "",
         {}},
        {"350", true, "0",
         translate("tmdelivery.preview_free_from",
                   {{"fee", display::money(Decimal::parse(u"350"))},
                    {"from", display::money(Decimal::parse(u"0"))}}),
         nullptr, "350", "0"},
        {"350", true, "5 000",
         translate("tmdelivery.preview_free_from",
                   {{"fee", display::money(Decimal::parse(u"350"))},
                    {"from", display::money(Decimal::parse(u"5000"))}}),
         nullptr, "350", "5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fee) + " / " + c.from);
        type("tamsiraFee", QString::fromUtf8(c.fee));
        // The page stays open between cases and the box keeps its state, so it is clicked only on
        // a change: the fourth case ticks it and the later ones find it ticked.
        if (find<QCheckBox>("tamsiraFreeAbove")->isChecked() != c.freeAbove)
            click("tamsiraFreeAbove");
        if (c.freeAbove) type("tamsiraFreeFrom", QString::fromUtf8(c.from));
        EXPECT_EQ(preview(), c.preview);
        session.peer.clearRequests();
        saveAndSettle();
        if (c.refusal) {
            EXPECT_EQ(snack(), translate(c.refusal));
            // The refusal comes from the page itself; no request leaves for the peer.
            EXPECT_TRUE(patches().isEmpty());
            continue;
        }
        EXPECT_EQ(snack(), translate("tmdelivery.saved"));
        ASSERT_EQ(patches().size(), 1);
        const QJsonObject body = patches().at(0).toObject();
        // toString() gives an empty string for a JSON number, so this also demands that the fee
        // travels as text.
        EXPECT_EQ(body["tamsira_delivery_fee"].toString(), QString::fromLatin1(c.sentFee));
        // A missing member reads as undefined, which differs from null, so without a free-from
        // amount the body must still name the member with a null.
        EXPECT_EQ(body["tamsira_free_delivery_from"], c.sentFrom);
        // The page shows that a store is disabled but does not write that flag.
        EXPECT_FALSE(body.contains("tamsira_store_disabled"));
    }
    type("tamsiraFee", "1 500,50");
    // Unticks the box left on by the last case. The amount typed there, "5 000", must no longer
    // count in the preview.
    click("tamsiraFreeAbove");
    EXPECT_EQ(preview(), translate("tmdelivery.preview_fee",
                                   {{"fee", display::money(Decimal::parse(u"1500.5"))}}));

    // Included sends no fee and no free-from amount, whatever the hidden fields hold.
    click("tamsiraFreeAbove");
    type("tamsiraFreeFrom", "9000");
    click("tamsiraIncluded");
    EXPECT_EQ(preview(), translate("tmdelivery.preview_included"));
    session.peer.clearRequests();
    saveAndSettle();
    ASSERT_EQ(patches().size(), 1);
    // "0" is also the stored value from which the page opened as included, so this choice survives
    // a round trip.
    EXPECT_EQ(patches().at(0)["tamsira_delivery_fee"].toString(), "0");
    EXPECT_TRUE(patches().at(0)["tamsira_free_delivery_from"].isNull());
}

TEST_F(TamsiraDeliverySettingPageTest, TheLastPaymentMethodCannotBeUnticked) {
    start();
    ASSERT_TRUE(open());
    // Both pointers are kept across the clicks below, so the page has to update these boxes in
    // place and not build new ones.
    auto* card = find<QCheckBox>("tamsira-accepts-card");
    auto* cash = find<QCheckBox>("tamsira-accepts-cash");
    EXPECT_TRUE(card->isChecked() && cash->isChecked());
    click("tamsira-accepts-card");
    EXPECT_FALSE(card->isChecked());
    EXPECT_TRUE(cash->isChecked());
    EXPECT_FALSE(cash->isEnabled());
    // Sent straight to the locked box: a disabled widget ignores mouse events, so the tick must
    // survive.
    QTest::mouseClick(cash, Qt::LeftButton);
    EXPECT_TRUE(cash->isChecked());
    click("tamsira-accepts-card");
    EXPECT_TRUE(cash->isEnabled());
    // The same in the other direction: the lock follows whichever method is left and is not tied
    // to cash.
    click("tamsira-accepts-cash");
    EXPECT_FALSE(cash->isChecked());
    EXPECT_FALSE(card->isEnabled());
    session.peer.clearRequests();
    saveAndSettle();
    ASSERT_EQ(patches().size(), 1);
    // Compared as JSON booleans, so a missing member or a text value would fail. Both methods are
    // sent, the unticked one as false.
    EXPECT_EQ(patches().at(0)["tamsira_accepts_card"], QJsonValue(true));
    EXPECT_EQ(patches().at(0)["tamsira_accepts_cash_on_delivery"], QJsonValue(false));
}

TEST_F(TamsiraDeliverySettingPageTest, TheStoredSettingsAndADisabledStoreAreShown) {
    start();
    // Must come before open(), as the page reads the company while loading. The cash member is
    // left alone and keeps the peer's starting value, ticked.
    setCompany({{"tamsira_delivery_fee", "400"},
                {"tamsira_free_delivery_from", "8000"},
                {"tamsira_accepts_card", false},
                {"tamsira_store_disabled", true},
                {"tamsira_store_disabled_reason", QJsonValue::Null}});
    ASSERT_TRUE(open());
    EXPECT_TRUE(find<QRadioButton>("tamsiraCharged")->isChecked());
    EXPECT_EQ(find<QLineEdit>("tamsiraFee")->text(), "400");
    EXPECT_TRUE(find<QCheckBox>("tamsiraFreeAbove")->isChecked());
    EXPECT_EQ(find<QLineEdit>("tamsiraFreeFrom")->text(), "8000");
    EXPECT_FALSE(find<QCheckBox>("tamsira-accepts-card")->isChecked());
    // With card stored as off, cash is the last method and is locked right after the load, without
    // any click.
    EXPECT_FALSE(find<QCheckBox>("tamsira-accepts-cash")->isEnabled());
    EXPECT_EQ(preview(), translate("tmdelivery.preview_free_from",
                                   {{"fee", display::money(Decimal::parse(u"400"))},
                                    {"from", display::money(Decimal::parse(u"8000"))}}));
    ASSERT_TRUE(find("tamsira-store-disabled"));
    // The stored reason is null and goes into the sentence as an empty text.
    EXPECT_EQ(find<QLabel>("tamsiraStoreDisabledText")->text(),
              translate("tmdelivery.store_disabled", {{"reason", ""}}));
}

TEST_F(TamsiraDeliverySettingPageTest, FailuresAreShownAndTheFormStaysUsable) {
    start();
    // Queued before the page opens, so that its own read of the company is what fails.
    ASSERT_TRUE(
        session.peer.addFailure({{"method", "GET"}, {"path", "/companies/1"}, {"status", 503}}));
    ASSERT_TRUE(open());
    EXPECT_EQ(find<QLabel>("tamsiraLoad_error")->text(), translate("tmdelivery.load_failed"));
    // The start values: charged, no amounts, both methods.
    EXPECT_TRUE(find<QRadioButton>("tamsiraCharged")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("tamsira-accepts-card")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("tamsira-accepts-cash")->isChecked());

    // The message code in the body is translated under "auth.err." and placed inside the general
    // save error, so the user reads a sentence and not the code.
    ASSERT_TRUE(session.peer.addFailure(
        {{"method", "PATCH"},
         {"path", "/companies/1"},
         {"status", 422},
         {"json", QJsonObject{{"message", "TAMSIRA_PAYMENT_MODE_REQUIRED"}}}}));
    type("tamsiraFee", "300");
    saveAndSettle();
    EXPECT_EQ(snack(), translate("tmdelivery.save_failed",
                                 {{"error", translate("auth.err.TAMSIRA_PAYMENT_MODE_REQUIRED")}}));
    // A refused save leaves the typed fee in place and the button open, so the user can simply try
    // again.
    EXPECT_EQ(find<QLineEdit>("tamsiraFee")->text(), "300");
    EXPECT_TRUE(find<QPushButton>("tamsiraSave")->isEnabled());
}

TEST_F(TamsiraDeliverySettingPageTest, WithoutACompanyItAsksToConnectFirst) {
    start();
    services->context.setSelectedCompanyId(std::nullopt);
    // Signing in makes requests of its own; clearing them here lets the final check count only
    // what opening the page sends.
    session.peer.clearRequests();
    ASSERT_TRUE(open());
    EXPECT_EQ(find<QLabel>("tamsiraSignInFirst")->text(), translate("tmdelivery.sign_in_first"));
    EXPECT_FALSE(find("tamsiraSave"));
    EXPECT_TRUE(session.peer.requests().isEmpty());
}

// A member whose role lacks the right reaches the page only by other ways; its save stays shut.
TEST_F(TamsiraDeliverySettingPageTest, AMemberWithoutTheRightCannotSave) {
    start(BackendPeer::bob());
    // The page is created by hand and has no parent, so it is looked up through its own children
    // and deleted at the end.
    auto* page = new TamsiraDeliverySettingPage(*services, *router);
    page->resize(800, 900);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->loading(); }, 5000));
    settleWidgets();
    EXPECT_FALSE(page->findChild<QPushButton*>("tamsiraSave")->isEnabled());
    delete page;
}

}  // namespace
