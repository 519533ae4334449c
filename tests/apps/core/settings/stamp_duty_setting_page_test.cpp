/*
 * Drives the stamp duty settings page as a user would and checks the form, its live example and
 * error, the version history and the stored rules. A test opens the page through the fixture,
 * types figures, saves, and then compares what the page shows with what the service reads back.
 * The rules in force are shared by the whole process, so every test starts from the legacy rules
 * and puts them back at the end. Saving and deleting finish asynchronously, so detached work and
 * queued widget updates must settle before the history is read.
 */
#include "apps/core/settings/stamp_duty_setting_page.h"
#include "core/models/format/display_format.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/tax_service/stamp_duty_service.h"
#include "tests/apps/core/settings/settings_area_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class StampDutySettingPageTest : public SettingsAreaFixture {
  protected:
    void SetUp() override { StampDuty::install(StampDutySettings::legacy()); }
    // The legacy rules go in after the base teardown, so nothing still running during it can leave
    // other rules to the next test.
    void TearDown() override {
        SettingsAreaFixture::TearDown();
        StampDuty::install(StampDutySettings::legacy());
    }
    // Signs in, routes to the page and waits up to five seconds for its first load. The checks are
    // EXPECT because ASSERT needs a void function; a page of another type gives null, so callers
    // assert the result themselves.
    StampDutySettingPage* open(const PeerAccount& account = BackendPeer::alice()) {
        start(account);
        go("/setting/stamp_duty");
        auto* page = qobject_cast<StampDutySettingPage*>(shownPage());
        EXPECT_TRUE(page);
        if (page) {
            EXPECT_TRUE(QTest::qWaitFor([page] { return !page->loading(); }, 5000));
        }
        settleWidgets();
        return page;
    }
    QString example() const { return find<QLabel>("stampExampleResult")->text(); }
    // Builds the expected label through the same translation key and money format as the page, so
    // a comparison holds in whatever language the test runs.
    QString duty(const char* amount) const {
        // A figure is written as money; "—" (no figure) as it is.
        const std::optional<Decimal> figure = Decimal::tryParse(QString::fromUtf8(amount));
        return translate("stamp.example_result", {{"amount", figure ? display::money(*figure)
                                                                    : QString::fromUtf8(amount)}});
    }
    // No line found means no error, so a valid form compares equal to an empty string.
    QString error() const {
        auto* line = find<QLabel>("stampError");
        return line ? line->text() : QString();
    }
    // The history's lines, latest first: the day and its summary.
    QStringList history() const {
        // findChildren follows the order of the child tree, not the position on screen, so the
        // result is latest first only while the page creates its lines in that order.
        QStringList out;
        for (QWidget* line : root->findChildren<QWidget*>()) {
            // The trailing underscore matters: without it the "stampVersionSummary" label inside a
            // line would match too. Hidden widgets are passed over.
            if (!line->isVisible() || !line->objectName().startsWith("stampVersion_")) continue;
            // The prefix "stampVersion_" has 13 characters, so "stampVersion_2025-03-01" leaves
            // "2025-03-01".
            out << line->objectName().mid(13) + " " +
                       line->findChild<QLabel*>("stampVersionSummary")->text();
        }
        return out;
    }
    StampDutySettings stored() { return await(services->stampDuty.refresh()); }
    // The day is set before the click because the date picker takes its answer from this seam. A
    // failed assertion here leaves only this helper, not the calling test.
    void pickDay(const QDate& day) {
        seams.dates.date = day;
        click("stampDate");
        ASSERT_TRUE(settleDetached());
    }
};

TEST_F(StampDutySettingPageTest, FirstUseShowsTheDefaultRule) {
    StampDutySettingPage* page = open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(find<QCheckBox>("stampEnabled")->isChecked());
    // One bracket from 0 at 1 % with a cap of 2500 and no minimum. The expected duty of 100
    // matches an example amount of 10000, well under the cap.
    EXPECT_EQ(page->bracketRows(), 1);
    EXPECT_EQ(find<QLineEdit>("stampFrom_0")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("stampRate_0")->text(), "1");
    EXPECT_EQ(find<QLineEdit>("stampCap")->text(), "2500");
    EXPECT_TRUE(find<QLineEdit>("stampMinimum")->text().isEmpty());
    EXPECT_EQ(find<QLabel>("stampDefaultRule")->text(), translate("stamp.default_rule"));
    EXPECT_EQ(example(), duty("100"));
    EXPECT_FALSE(find<QToolButton>("stampRemoveRate_0")->isEnabled()) << "the last rate stays";
    EXPECT_EQ(
        StampDutySettingPage::describe(StampDutyRules::legacy()),
        QString::fromUtf8("1 % \u00b7 ") +
            translate("stamp.summary_cap", {{"amount", display::money(Decimal::parse(u"2500"))}}));
}

// The example and the error follow every keystroke; the first broken rule is the one shown.
TEST_F(StampDutySettingPageTest, TheExampleAndTheErrorFollowTheTypedFigures) {
    ASSERT_TRUE(open());
    // The default rule has a single row; the cases below also need the fields numbered 1, which
    // this click creates.
    click("stampAddRate");
    // The rate of the bracket reached applies to the whole amount: 30000 at 1.5 % gives 450, while
    // 29999 stays in the first bracket and gives 299.99. A cap of 400 cuts 450 to 400, a minimum
    // of 50 lifts 1000 at 1 % from 10 to 50, and 4999 under an exemption of 5000 gives 0. Two
    // empty thresholds count as the same start, hence the duplicate error.
    struct Case {
        const char* from0;
        const char* rate0;
        const char* from1;
        const char* rate1;
        const char* minimum;
        const char* cap;
        const char* exempt;
        const char* example;
        const char* error;  // null: valid
        // A dash is expected both for an empty example amount, which is no error, and for any
        // broken rule.
        const char* duty;
    } cases[] = {
        {"0", "1", "30000", "1.5", "", "", "", "30000", nullptr, "450"},
        {"0", "1", "30000", "1.5", "", "", "", "29999", nullptr, "299.99"},
        {"0", "1", "30000", "1,5", "", "", "", "30000", nullptr, "450"},
        {"0", "1", "30000", "1.5", "", "400", "", "30000", nullptr, "400"},
        {"0", "1", "30000", "1.5", "50", "", "", "1000", nullptr, "50"},
        {"0", "1", "30000", "1.5", "", "", "5000", "4999", nullptr, "0"},
        {"0", "1", "30000", "1.5", "", "", "", "", nullptr, "\u2014"},
        {"", "1", "", "2", "", "", "", "10000", "stamp.err.duplicate", "\u2014"},
        {"0", "150", "1000", "1", "", "", "", "10000", "stamp.err.rate", "\u2014"},
        {"0", "1..5", "1000", "1", "", "", "", "10000", "stamp.err.rate", "\u2014"},
        {"0", "1", "1000", "", "", "", "", "10000", "stamp.err.rate", "\u2014"},
        {"0", "1", "1000", "2", "500", "100", "", "10000", "stamp.err.minimum_cap", "\u2014"},
        {"0", "1", "1000", "2", "1.2.3", "", "", "10000", "stamp.err.amount", "\u2014"},
    };
    // Each case types all eight fields, so nothing carries over from the one before, and the
    // checks wait until the last field is in, since half-typed states may be invalid.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rate0) + "/" + c.rate1 + "/" + c.minimum + "/" + c.cap + "/" +
                     c.example);
        type("stampFrom_0", c.from0);
        type("stampRate_0", c.rate0);
        type("stampFrom_1", c.from1);
        type("stampRate_1", c.rate1);
        type("stampMinimum", c.minimum);
        type("stampCap", c.cap);
        type("stampExemptBelow", c.exempt);
        type("stampExample", c.example);
        EXPECT_EQ(error(), c.error ? translate(c.error) : QString());
        EXPECT_EQ(example(), duty(c.duty));
    }
    // Letters cannot be typed in a figure.
    type("stampCap", "12a");
    EXPECT_EQ(find<QLineEdit>("stampCap")->text(), "12");

    // Invalid input never reaches the service.
    type("stampMinimum", "500");
    type("stampCap", "100");
    click("stampSave");
    ASSERT_TRUE(settleDetached());
    settleWidgets();  // the history's new lines are shown by a queued call
    EXPECT_EQ(error(), translate("stamp.err.minimum_cap"));
    EXPECT_EQ(stored(), StampDutySettings::legacy());
}

// The chosen day lies in the past, so the new version is in force as soon as it is saved.
TEST_F(StampDutySettingPageTest, SavedVersionsMakeTheHistoryWithTheOneInForce) {
    StampDutySettingPage* page = open();
    ASSERT_TRUE(page);
    pickDay(QDate(2025, 3, 1));
    EXPECT_EQ(find<QPushButton>("stampDate")->text(), "2025-03-01");
    type("stampCap", "3000");
    click("stampSave");
    ASSERT_TRUE(settleDetached());
    settleWidgets();  // the history's new lines are shown by a queued call
    EXPECT_EQ(snack(), translate("stamp.saved"));
    const QString cap = [](const char* a) {
        return translate("stamp.summary_cap",
                         {{"amount", display::money(Decimal::parse(QString::fromLatin1(a)))}});
    }("3000");
    const QString dot = QString::fromUtf8(" \u00b7 ");
    // The legacy rules count as the version of 2000-01-01, so a single save already gives two
    // lines.
    EXPECT_EQ(history(),
              QStringList({"2025-03-01 1 %" + dot + cap,
                           "2000-01-01 1 %" + dot +
                               translate("stamp.summary_cap",
                                         {{"amount", display::money(Decimal::parse(u"2500"))}})}));
    // The badge is looked up inside its own line, because a search from the window could not tell
    // which version carries it.
    auto* inForce =
        root->findChild<QWidget*>("stampVersion_2025-03-01")->findChild<QLabel*>("stampInForce");
    ASSERT_TRUE(inForce);
    EXPECT_EQ(inForce->text(), translate("stamp.in_force"));
    EXPECT_FALSE(
        root->findChild<QWidget*>("stampVersion_2000-01-01")->findChild<QLabel*>("stampInForce"));
    // Stored, and in force for the whole application.
    EXPECT_EQ(stored().versions().size(), 2);
    // This reads the process-wide rules rather than the stored ones: a moment in June 2025 falls
    // after 1 March, so the version with the cap of 3000 must answer.
    EXPECT_EQ(StampDuty::settings().rulesAt(QDateTime(QDate(2025, 6, 1), QTime(12, 0))).cap(),
              Decimal::parse(u"3000"));

    // The same day again replaces its version; the form kept what was typed.
    EXPECT_EQ(find<QLineEdit>("stampCap")->text(), "3000");
    type("stampCap", "3500");
    click("stampSave");
    ASSERT_TRUE(settleDetached());
    settleWidgets();  // the history's new lines are shown by a queued call
    EXPECT_EQ(stored().versions().size(), 2);
    EXPECT_EQ(history().size(), 2);
    // versions() keeps the latest day last, the reverse of the history on the page.
    EXPECT_EQ(stored().versions().last().cap(), Decimal::parse(u"3500"));
    // Versions that have started are never deleted.
    EXPECT_FALSE(find("stampDelete_2025-03-01"));
    EXPECT_FALSE(find("stampDelete_2000-01-01"));
}

TEST_F(StampDutySettingPageTest, AVersionNotStartedYetCanBeDeletedAndTheFormRefills) {
    StampDutySettingPage* page = open();
    ASSERT_TRUE(page);
    // Counted from today, so the version is still to come whenever the test runs.
    const QDate nextMonth = QDate::currentDate().addMonths(1);
    const QString day = nextMonth.toString("yyyy-MM-dd");
    pickDay(nextMonth);
    type("stampRate_0", "2");
    // An emptied cap is valid and means no cap. It also differs from the default, as the rate of 2
    // does, so the checks after the deletion can tell a refilled form from an untouched one.
    type("stampCap", "");
    click("stampSave");
    ASSERT_TRUE(settleDetached());
    settleWidgets();  // the history's new lines are shown by a queued call
    ASSERT_EQ(stored().versions().size(), 2);
    ASSERT_TRUE(find(QStringLiteral("stampDelete_") + day));
    // The new version waits for its day, so the badge stays on the old one.
    EXPECT_TRUE(
        root->findChild<QWidget*>("stampVersion_2000-01-01")->findChild<QLabel*>("stampInForce"));

    click(QStringLiteral("stampDelete_") + day);
    ASSERT_TRUE(settleDetached());
    settleWidgets();
    EXPECT_EQ(stored(), StampDutySettings({StampDutyRules::legacy()}));
    // Refilled with the version in force today.
    EXPECT_EQ(find<QLineEdit>("stampRate_0")->text(), "1");
    EXPECT_EQ(find<QLineEdit>("stampCap")->text(), "2500");
    // One stored version left: never deletable.
    for (QWidget* w : root->findChildren<QWidget*>())
        EXPECT_FALSE(w->isVisible() && w->objectName().startsWith("stampDelete_"));
}

TEST_F(StampDutySettingPageTest, ADisabledVersionKeepsItsRatesAndShowsAsNotApplied) {
    ASSERT_TRUE(open());
    pickDay(QDate(2024, 1, 1));
    // The box starts ticked, so this one click switches the duty off.
    click("stampEnabled");
    EXPECT_FALSE(find("stampRate_0")) << "the rates are hidden";
    click("stampSave");
    ASSERT_TRUE(settleDetached());
    settleWidgets();  // the history's new lines are shown by a queued call
    // Copied on purpose: stored() returns a temporary, and a reference into its list would dangle
    // after this statement.
    const StampDutyRules saved = stored().versions().last();
    EXPECT_FALSE(saved.enabled());
    // The cap and the bracket come from fields that were hidden at the time of saving; switching
    // the duty off does not drop them.
    EXPECT_EQ(saved.cap(), Decimal::parse(u"2500"));
    EXPECT_EQ(saved.brackets().size(), 1);
    EXPECT_TRUE(history().contains("2024-01-01 " + translate("stamp.summary_off")));
    EXPECT_TRUE(
        root->findChild<QWidget*>("stampVersion_2024-01-01")->findChild<QLabel*>("stampIconOff"));
}

TEST_F(StampDutySettingPageTest, AFailedSaveShowsItsMessage) {
    ASSERT_TRUE(open());
    // Removed only after the page has loaded, so the load succeeds and the save alone fails.
    await(db().execute("DELETE FROM \"Company\""));
    click("stampSave");
    ASSERT_TRUE(settleDetached());
    settleWidgets();  // the history's new lines are shown by a queued call
    EXPECT_TRUE(snack().contains("no company row")) << snack().toStdString();
    EXPECT_NE(snack(), translate("stamp.saved"));
    EXPECT_TRUE(find<QPushButton>("stampSave")->isEnabled()) << "can be tried again";
}

// The page's writes need the right even where the page is reached without the tab.
TEST_F(StampDutySettingPageTest, AMemberWithoutTheRightCannotSave) {
    start(BackendPeer::bob());
    // Built directly instead of through open(), which would go by the route. It is given no
    // parent, so the test deletes it, before the services and router it was built on are torn
    // down.
    auto* page = new StampDutySettingPage(*services, *router);
    page->resize(900, 800);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->loading(); }, 5000));
    settleWidgets();
    auto* save = page->findChild<QPushButton*>("stampSave");
    EXPECT_FALSE(save->isEnabled());
    // The shut button has to carry a tooltip and not just look grey.
    EXPECT_FALSE(save->toolTip().isEmpty());
    delete page;
}

}  // namespace
