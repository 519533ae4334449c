/*
 * Drives the till's interface with simulated keys and mouse clicks, then checks what is shown,
 * what the cash services hold and what the database rows say. A shared fixture seeds users and a
 * register, puts the station in till mode and can open the till page through a router. Some tests
 * build a single widget on its own, such as the PIN pad or the count input; others walk the whole
 * page between its closed, operating, locked and anomaly states. Much of the work runs in
 * coroutines and detached tasks, so tests await service calls directly and poll until the
 * interface has caught up. Interface delays are driven by a manual timer that a test advances
 * itself.
 */
#include "apps/core/cash/till/till_page.h"
#include "apps/core/cash/till/till_parts.h"
#include "apps/core/cash/till/till_window_control.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/count_input.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/basics/text_views.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/cash/cash_exception.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The three PINs differ, so a typed one can match a single seeded user. Four digits is the
// shortest length the pad lets through.
constexpr const char* kAdminPin = "2580";
constexpr const char* kCashierPin = "1357";
constexpr const char* kOtherPin = "9630";

// A top-level widget of that name, once it is shown (dialogs open from detached tasks).
template <typename T = QWidget>
T* waitForWindow(const QString& name, int ms = 5000) {
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // The window list is read again at each poll, because a dialog opened by a detached
            // task may not exist yet at the first one.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible()) {
                    // The window itself is tried first. Failing that, a visible descendant of that
                    // name will do, which is how a button or a field inside a dialog is found.
                    if (window->objectName() == name)
                        if (auto* typed = qobject_cast<T*>(window)) found = typed;
                    if (!found)
                        if (auto* child = window->findChild<T*>(name); child && child->isVisible())
                            found = child;
                }
            return found != nullptr;
        },
        ms);
    // Null after a time-out, so callers assert the pointer before they use it.
    return found;
}

// Sends the digits and the confirming Return to the pad itself, so no key button has to be found
// or focused. The string must end with a zero character.
void typePin(QWidget* pad, const char* pin) {
    for (const char* c = pin; *c; ++c) QTest::keyClick(pad, *c);
    QTest::keyClick(pad, Qt::Key_Return);
}

// The till over the real cash services: an administrator and two cashiers with known PINs, a
// register of this station; the station in till mode on it.
class TillScreenTest : public ScreenFixture {
  protected:
    // The order counts: the clock is set before anything is stored, the administrator must exist
    // to create the register, and the register must exist before the station can switch to it.
    void SetUp() override {
        ScreenFixture::SetUp();
        UIHelper::setTimer(&timer);
        // Given in local time so that the header's clock reads 09:30 whatever time zone the
        // machine is in.
        seams.clock.set(QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::LocalTime));
        await(services->cash.init());
        admin = addUser("Amina", "Belkacem", CashRole::admin, kAdminPin);
        cashier = addUser("Karim", "Saidi", CashRole::cashier, kCashierPin);
        other = addUser("Nadia", "Ouali", CashRole::cashier, kOtherPin);
        front = await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Front")));
        await(cash().station().switchToTill(actorOf(admin), front.uuid));
        waitForStation();
    }
    void TearDown() override {
        // The helper holds both pointers as static state. They are dropped here because the timer
        // is a member of this fixture and the host a widget of one test, and neither outlives it.
        UIHelper::setFeedbackHost(nullptr);
        UIHelper::setTimer(nullptr);
        ScreenFixture::TearDown();
    }

    CashServices& cash() { return services->cash.services(); }
    // Inserts the row straight into the table, which needs no acting user, so even the first
    // administrator can be made this way. The code is ADM- or CAI- plus the first six characters
    // of the uuid in capitals; tests later find a cashier's profile button by it. The user
    // returned is read back from the store, not built from the arguments.
    CashUser addUser(const char* first, const char* last, CashRole role, const char* pin) {
        const QString uuid = newCashUuid();
        CashUsersCompanion row = CashUsersCompanion::insert(
            (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
                uuid.left(6).toUpper(),
            QString::fromLatin1(first), QString::fromLatin1(last), role, hasher.hashHere(pin),
            seams.clock.now(), seams.clock.now());
        // The uuid is set by hand so that the row, the code cut from it above and the read-back
        // below all agree.
        row.uuid = uuid;
        await(db().insertInto(db().cashUsers(), row));
        return await(cash().store().user(uuid));
    }
    // Makes a signed-in actor without any PIN check, for tests that need to act as a user rather
    // than test the sign-in.
    static CashActor actorOf(const CashUser& user) {
        return CashActor::signedIn(user.uuid, user.firstName + u' ' + user.lastName, user.role);
    }
    // Polls the application's cash state rather than the store, since the till page works from
    // that state and a test must not start before it says till mode.
    void waitForStation() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto station = services->cash.station();
                return station && station->mode == StationMode::till;
            },
            5000));
    }
    // The till page in a window of that width, routed like the application's.
    TillPage* openTill(int width = 1280) {
        window = own(new QWidget);
        UIHelper::setFeedbackHost(window);
        router = new AppRouter(appRoutes(), *services, {}, {}, window);
        auto* layout = new QVBoxLayout(window);
        // Without margins the router's view is as wide as the window, so the width passed in is
        // the width the page lays itself out in. The folding test at 999, 1000, 1099 and 1100
        // pixels depends on this.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        window->resize(width, 800);
        window->show();
        // The route is entered once the window is shown and sized, so the page is laid out at its
        // final width from the start.
        router->go(QStringLiteral("/till"));
        settleWidgets();
        return page();
    }
    // Null while the router shows a page of another type, as after a move to /till/admin. It needs
    // openTill() first, because the router is null until then.
    TillPage* page() { return qobject_cast<TillPage*>(router->currentPage()); }
    // The message of the till's body.
    QString bodyText() {
        // Looked up by name at each call instead of being kept, so a body rebuilt for another
        // state is read afresh. An empty string means the body has no such label.
        auto* label =
            page()->frame()->body()->findChild<QLabel*>(QStringLiteral("tillMessageText"));
        return label ? label->text() : QString();
    }
    // The state name follows stored rows through asynchronous work, so a check right after a click
    // could still read the former state. The page is fetched anew and tested for null at each
    // poll.
    bool waitState(const QString& state) {
        return QTest::qWaitFor([&] { return page() && page()->stateName() == state; }, 5000);
    }
    // Waits for the button to be shown, then clicks it. A failed ASSERT returns from the function
    // it stands in, which is why this helper returns void; it ends the click, not the calling
    // test.
    void click(const QString& name) {
        QPushButton* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (button = shown<QPushButton>(window, name)) != nullptr; }, 5000))
            << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Opens the register as the cashier with a typed float.
    void openAsCashier(const char* amount) {
        // The steps form a chain: choosing the profile brings the pad, the right PIN brings the
        // amount, and the amount enables the confirmation. Each window is waited for because it
        // opens only after the former answer has been handled. The helper returns after the last
        // click, so callers still have to wait for the operating state.
        click(QStringLiteral("tillOpen"));
        QPushButton* profile =
            waitForWindow<QPushButton>(QStringLiteral("profile_") + cashier.code);
        ASSERT_TRUE(profile);
        QTest::mouseClick(profile, Qt::LeftButton);
        PinPad* pad = waitForWindow<PinPad>(QStringLiteral("pinPad"));
        ASSERT_TRUE(pad);
        typePin(pad, kCashierPin);
        QLineEdit* total = waitForWindow<QLineEdit>(QStringLiteral("countTotalEdit"));
        ASSERT_TRUE(total);
        QTest::keyClicks(total, QString::fromLatin1(amount));
        QPushButton* confirm = waitForWindow<QPushButton>(QStringLiteral("openingConfirm"));
        ASSERT_TRUE(confirm && confirm->isEnabled());
        QTest::mouseClick(confirm, Qt::LeftButton);
    }

    // Interface delays elapse only when a test calls advance() on this timer, while the QTest
    // waits run on real time.
    ManualUiTimer timer;
    PinHasher hasher;
    CashUser admin;
    CashUser cashier;
    CashUser other;
    CashRegister front;
    // The window and the router are set by openTill() and stay null in tests that build a widget
    // alone, so click() and page() must not be used there.
    QWidget* window = nullptr;
    AppRouter* router = nullptr;
};

// A CashException is shown as the text under cash.err. plus its code, filled with its parameters.
// A plain AppException falls back to cash.err.unexpected, which carries its message. Both make
// runCash answer false.
TEST_F(TillScreenTest, RunCashShowsTheCashTextOrTheUnexpectedErrorAndAnswersFalse) {
    QWidget host;
    UIHelper::setFeedbackHost(&host);
    const bool refused = await(runCash([]() -> QCoro::Task<void> {
        throw CashException(QStringLiteral("wrong_pin"),
                            {{QStringLiteral("left"), QStringLiteral("2")}});
        // Never reached, yet needed: without a co_ keyword the lambda would be an ordinary
        // function and would throw at the call, before there was a task to await.
        co_return;
    }));
    EXPECT_FALSE(refused);
    EXPECT_EQ(UIHelper::currentSnackBar(),
              translate(QStringLiteral("cash.err.wrong_pin"),
                        {{QStringLiteral("left"), QStringLiteral("2")}}));
    // The comparison above would also hold if the translation dropped its parameter on both sides,
    // so the number itself is looked for.
    EXPECT_TRUE(UIHelper::currentSnackBar().contains(QLatin1Char('2')));
    const bool failed = await(runCash([]() -> QCoro::Task<void> {
        throw AppException(QStringLiteral("disk full"));
        co_return;
    }));
    EXPECT_FALSE(failed);
    EXPECT_EQ(UIHelper::currentSnackBar(),
              translate(QStringLiteral("cash.err.unexpected"),
                        {{QStringLiteral("error"), QStringLiteral("disk full")}}));
    // An action that ends without throwing answers true.
    EXPECT_TRUE(await(runCash([]() -> QCoro::Task<void> { co_return; })));
}

TEST_F(TillScreenTest, MoneyAmountsAndGapsReadAndShowAsTheTillWritesThem) {
    // Amounts are whole hundredths, so -150 reads -1,50. A no-break space ties the symbol to the
    // digits and a narrow one separates the thousands. Zero takes neither a sign nor the danger
    // colour, even when signed amounts are asked for.
    MoneyText zero(0, QStringLiteral("DA"), {.signedAmount = true});
    EXPECT_EQ(zero.text(), QStringLiteral("0,00\u00a0DA"));
    EXPECT_EQ(zero.colour(), AppColors::textPrimary());
    MoneyText negative(-150, QStringLiteral("DA"), {.signedAmount = true});
    EXPECT_EQ(negative.text(), QStringLiteral("-1,50\u00a0DA"));
    EXPECT_EQ(negative.colour(), AppColors::danger());
    MoneyText million(100000000, QStringLiteral("DA"));
    EXPECT_EQ(million.text(), QStringLiteral("1\u202f000\u202f000,00\u00a0DA"));

    AmountField field(QStringLiteral("Amount"), QStringLiteral("DA"));
    // The comma is the decimal mark and a single decimal stands for tenths: "1 234,5" gives 1234 *
    // 100 + 50 = 123450. A third decimal, or a dot between thousands, gives no amount at all,
    // while spaces are ignored.
    const struct {
        const char* typed;
        std::optional<qint64> amount;
    } cases[] = {{"0", 0},
                 {"0,001", std::nullopt},
                 {" 7 ", 700},
                 {"1 234,5", 123450},
                 {"1.234,56", std::nullopt},
                 // The sixteenth whole digit is not taken: the amount keeps fifteen.
                 {"1234567890123456", 12345678901234500},
                 {"123456789012345", 12345678901234500}};
    for (const auto& c : cases) {
        // Typed key by key, so the test covers what the field refuses while typing as well as how
        // it reads the result.
        field.edit()->clear();
        QTest::keyClicks(field.edit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(field.amount(), c.amount) << c.typed;
    }
    // The text is checked too: the sixteenth digit is dropped from the field itself, not merely
    // left out of the amount.
    field.edit()->clear();
    QTest::keyClicks(field.edit(), QStringLiteral("1234567890123456"));
    EXPECT_EQ(field.edit()->text(), QStringLiteral("123456789012345"));
    field.edit()->clear();
    QTest::keyClicks(field.edit(), QStringLiteral("12a-5"));
    EXPECT_EQ(field.edit()->text(), QStringLiteral("125"));  // letters and signs are not taken
    field.edit()->clear();
    // An empty field does not validate, whereas a typed 0 is a proper amount.
    EXPECT_FALSE(field.validate());

    // The sign of the gap picks the tone: none is a success, a shortage is a danger and a surplus
    // only a warning. A surplus also shows its plus sign.
    EXPECT_EQ(GapBadge(0, QStringLiteral("DA")).tone(), AppColors::success());
    EXPECT_EQ(GapBadge(-1200, QStringLiteral("DA")).tone(), AppColors::danger());
    GapBadge surplus(1200, QStringLiteral("DA"));
    EXPECT_EQ(surplus.tone(), AppColors::warning());
    EXPECT_TRUE(surplus.text().endsWith(QStringLiteral("+12,00\u00a0DA")));
}

// In a right-to-left line a gap keeps its sign before its digits and its symbol after them, and
// a zero gap carries no sign: the amount sits in a left-to-right isolate.
TEST_F(TillScreenTest, GapsReadInOrderInArabic) {
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the text inside keeps its own
    // order within a right-to-left line.
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    QWidget host;
    // The badges are built before the language changes, so the checks below also prove that
    // existing badges set their text again. A gap of -3283 must read -32,83.
    auto* shortage = new GapBadge(-3283, QStringLiteral("DA"), 14, &host);
    auto* none = new GapBadge(0, QStringLiteral("DA"), 14, &host);
    auto* surplus = new GapBadge(1200, QStringLiteral("DA"), 14, &host);
    switchLanguage(QStringLiteral("ar"));
    EXPECT_TRUE(shortage->text().endsWith(lri + "-32,83\u00a0DA" + pdi))
        << shortage->text().toStdString();
    EXPECT_TRUE(surplus->text().endsWith(lri + "+12,00\u00a0DA" + pdi))
        << surplus->text().toStdString();
    EXPECT_TRUE(none->text().endsWith(lri + "0,00\u00a0DA" + pdi)) << none->text().toStdString();
    EXPECT_FALSE(none->text().contains(u'-') || none->text().contains(u'+'));
    // Back in a left-to-right language the isolate marks must go, leaving the plain amount.
    switchLanguage(QStringLiteral("fr"));
    EXPECT_TRUE(shortage->text().endsWith(QStringLiteral("-32,83\u00a0DA")));
    EXPECT_FALSE(shortage->text().contains(lri));
}

TEST_F(TillScreenTest, LiveDataShowsOnlyTheLatestRunAndRecoversFromAFailure) {
    int calls = 0;
    bool fail = true;
    LiveData<int> view(
        *services,
        [&]() -> QCoro::Task<int> {
            // Each run takes its number before it may fail, so failed runs count as well. The
            // number is also the value returned, so the value shown tells which run produced it.
            const int mine = ++calls;
            if (fail) throw CashException(QStringLiteral("forbidden"));
            co_return mine;
        },
        [](const int& value) { return new QLabel(QString::number(value)); });
    // A failed load counts as loaded too: the first run throws, and the view then shows the error
    // label instead of a value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, 5000));
    auto* error = view.findChild<QLabel*>(QStringLiteral("liveView_error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), translate(QStringLiteral("cash.err.forbidden")));
    fail = false;
    // A burst of writes loads once, after the listener's quiet time, not at every write.
    const int before = calls;
    // Setting the column to itself leaves the row as it was, but it is still a write to the table,
    // and that is enough to make the view load again.
    await(db().execute(QStringLiteral("UPDATE cash_station SET mode = mode")));
    await(db().execute(QStringLiteral("UPDATE cash_station SET mode = mode")));
    settleWidgets();
    EXPECT_EQ(calls, before);
    // One millisecond short of the quiet time nothing has run. The last millisecond starts a
    // single load for both writes.
    timer.advance(DataChangeListener::kQuiet.count() - 1);
    EXPECT_EQ(calls, before);
    timer.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.value().has_value(); }, 5000));
    EXPECT_EQ(calls, before + 1);
    // The value equals the number of the last run, so the result shown is the latest one.
    EXPECT_EQ(*view.value(), calls);
    EXPECT_FALSE(error->isVisibleTo(&view));
    // Setting equal keys again starts no run, while a different list starts one at once. runs()
    // rises as soon as a run starts, so there is no result to wait for here.
    view.setKeys({1, 2});
    const int runs = view.runs();
    view.setKeys({1, 2});
    EXPECT_EQ(view.runs(), runs);
    view.setKeys({1});
    EXPECT_EQ(view.runs(), runs + 1);
}

TEST_F(TillScreenTest, ThePadTakesFourToEightDigitsOnceEachAndClearsThemAfterTheCheck) {
    QStringList checked;
    // The string the check answers becomes the pad's error. This check refuses whatever it is
    // given and keeps it, so the test can see which digits were handed over and how often.
    PinPad pad(QStringLiteral("Karim"), {},
               [&](QString pin) -> QCoro::Task<std::optional<QString>> {
                   checked << pin;
                   co_return QStringLiteral("wrong");
               });
    pad.show();
    // Three digits are below the minimum, so Return must not reach the check and the confirm key
    // stays disabled.
    QTest::keyClicks(&pad, QStringLiteral("123"));
    QTest::keyClick(&pad, Qt::Key_Return);
    EXPECT_TRUE(checked.isEmpty());
    EXPECT_FALSE(pad.findChild<QPushButton*>(QStringLiteral("pinKeyConfirm"))->isEnabled());
    // Built by hand because the last argument marks the event as an auto-repeat, which keyClick
    // cannot send.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), true);
    QApplication::sendEvent(&pad, &held);
    EXPECT_EQ(pad.digitCount(), 3);  // a held key does not repeat
    // After 123, the mouse adds the 4 and the keyboard 5 to 8, which fills the eight places. The 9
    // is dropped, so the check receives 12345678.
    QTest::mouseClick(pad.findChild<QPushButton*>(QStringLiteral("pinKey4")), Qt::LeftButton);
    QTest::keyClicks(&pad, QStringLiteral("56789"));
    EXPECT_EQ(pad.digitCount(), 8);  // the ninth is ignored
    EXPECT_EQ(pad.dotsLabel(), translate(QStringLiteral("cash.pin.entered"), {{"count", "8"}}));
    // Enter on the keypad must confirm just as Return does. The pad is busy while the check runs,
    // and its digits are cleared by the time it is free again.
    QTest::keyClick(&pad, Qt::Key_Enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pad.busy(); }, 5000));
    EXPECT_EQ(checked, QStringList{QStringLiteral("12345678")});
    EXPECT_EQ(pad.digitCount(), 0);
    EXPECT_EQ(pad.errorText(), QStringLiteral("wrong"));
    QTest::keyClick(&pad, Qt::Key_Backspace);
    EXPECT_EQ(pad.errorText(), QStringLiteral("wrong"));  // erase keeps the message
    // The first digit of a new attempt removes the message of the last one.
    QTest::keyClick(&pad, '1');
    EXPECT_TRUE(pad.errorText().isEmpty());
}

TEST_F(TillScreenTest, ThePadKeepsItsKeyOrderInEitherDirectionAndItsErrorFollowsTheTheme) {
    const auto at = [](PinPad& pad, const char* key) {
        // A missing key answers (-1, -1), which the ASSERT_GE below turns into a failure.
        // Positions are mapped to the pad so that keys can be compared whatever widget holds them.
        auto* button = pad.findChild<QPushButton*>(QStringLiteral("pinKey") + QLatin1String(key));
        return button ? button->mapTo(&pad, QPoint(0, 0)) : QPoint(-1, -1);
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        // Set before the pad is built, so that the pad takes the direction from the application.
        QGuiApplication::setLayoutDirection(direction);
        PinPad pad(QStringLiteral("Karim"), {},
                   [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        pad.resize(360, 520);
        pad.show();
        settleWidgets();
        // The pad itself does follow the direction, so the key order below is held by the pad and
        // not by a layout that was never mirrored.
        EXPECT_EQ(pad.layoutDirection(), direction);
        // Rows read 1 2 3, 4 5 6, 7 8 9, erase 0 confirm, from left to right, top to bottom.
        const char* rows[4][3] = {
            {"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"Erase", "0", "Confirm"}};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                const QPoint here = at(pad, rows[r][c]);
                ASSERT_GE(here.x(), 0) << rows[r][c];
                // Comparing each key with its left neighbour and with the one above it is enough
                // to fix the whole grid.
                if (c > 0) {
                    EXPECT_LT(at(pad, rows[r][c - 1]).x(), here.x()) << rows[r][c];
                    EXPECT_EQ(at(pad, rows[r][c - 1]).y(), here.y()) << rows[r][c];
                }
                if (r > 0) {
                    EXPECT_LT(at(pad, rows[r - 1][c]).y(), here.y()) << rows[r][c];
                }
            }
        }
    }
    // The direction belongs to the whole application, so it is put back for the rest of this test
    // and for those that follow.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);

    // The error reads in the danger colour of the theme in force, switched while it shows.
    PinPad pad(QStringLiteral("Karim"), {}, [](QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("wrong");
    });
    pad.show();
    QTest::keyClicks(&pad, QStringLiteral("1234"));
    QTest::keyClick(&pad, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pad.errorText().isEmpty(); }, 5000));
    auto* error = pad.findChild<QLabel*>(QStringLiteral("pinPadError"));
    ASSERT_TRUE(error);
    // Reads the colour from the label's own palette. Pending events are handled and the style is
    // applied first, otherwise the palette could still hold the former theme's colour.
    const auto shownColour = [&] {
        settleWidgets();
        error->ensurePolished();
        return error->palette().color(QPalette::WindowText).name();
    };
    AppThemeData::apply(false);
    const QString light = AppColors::danger().name();
    EXPECT_EQ(shownColour(), light);
    AppThemeData::apply(true);
    const QString dark = AppColors::danger().name();
    // If both themes had the same danger colour, the checks around this one would prove nothing.
    EXPECT_NE(dark, light);
    EXPECT_EQ(shownColour(), dark);
    // Going back to the light theme checks the other direction and leaves it in force for later
    // tests.
    AppThemeData::apply(false);
    EXPECT_EQ(shownColour(), light);
}

TEST_F(TillScreenTest, AskPinCountsAWrongPinAndClosesOnTheRightOne) {
    QWidget host;
    host.show();
    CashServices& cs = cash();
    std::function<QCoro::Task<CashActor>(QString)> check = [&cs, this](QString pin) {
        return cs.auth().authenticate(cashier.uuid, pin, QStringLiteral("sign_in"));
    };
    // The outer optional tells whether askPin has returned at all, the inner one whether it
    // brought an actor.
    std::optional<std::optional<CashActor>> answer;
    // The detached task holds references to this test's locals, so the test goes on until the
    // answer has arrived.
    startDetached(
        [&]() -> QCoro::Task<void> { answer = co_await askPin<CashActor>(&host, cashier, check); },
        QStringLiteral("test"));
    PinPad* pad = waitForWindow<PinPad>(QStringLiteral("pinPad"));
    ASSERT_TRUE(pad);
    // A wrong PIN is the user's mistake: logged as a warning, never as a program error.
    QStringList logged;
    // The sink refers to a local list. It is removed right after the wrong attempt, so only the
    // records of that attempt are judged.
    ConsoleLogger::setSink([&logged](const QString& record) { logged << record; });
    typePin(pad, "0000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pad->errorText().isEmpty(); }, 5000));
    ConsoleLogger::setSink(nullptr);
    // One wrong PIN leaves 4 attempts, and the stored count of failures rises to 1 at the same
    // time.
    EXPECT_EQ(pad->errorText(), translate(QStringLiteral("cash.err.wrong_pin"),
                                          {{QStringLiteral("left"), QStringLiteral("4")}}));
    EXPECT_EQ(pad->digitCount(), 0);
    EXPECT_EQ(await(cash().store().user(cashier.uuid)).failedAttempts, 1);
    // The level is matched with its brackets, so the same word inside a message does not count.
    const QString errorWord = u'[' + ConsoleLogger::levelWord(LogLevel::error) + u']';
    const QString warningWord = u'[' + ConsoleLogger::levelWord(LogLevel::warning) + u']';
    EXPECT_FALSE(std::any_of(logged.cbegin(), logged.cend(), [&](const QString& r) {
        return r.contains(errorWord);
    })) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(std::any_of(logged.cbegin(), logged.cend(), [&](const QString& r) {
        return r.contains(warningWord) && r.contains(QStringLiteral("wrong_pin"));
    })) << logged.join(QLatin1Char('\n')).toStdString();
    // The same pad is used again: a wrong PIN leaves it open, and only the right one brings the
    // answer.
    typePin(pad, kCashierPin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->userId(), cashier.uuid);
}

TEST_F(TillScreenTest, CountingByNotesGivesTheTotalAndTheBreakdown) {
    std::optional<qint64> total;
    std::optional<CashBreakdown> breakdown;
    CountInput input(QStringLiteral("Count"), 600000, QStringLiteral("hint"), QStringLiteral("DA"),
                     [&](std::optional<qint64> t, std::optional<CashBreakdown> b) {
                         total = t;
                         breakdown = b;
                     });
    input.show();
    // A total typed as one figure comes without a breakdown, since nothing was counted by note.
    QTest::keyClicks(input.totalField()->edit(), QStringLiteral("1 234,5"));
    EXPECT_EQ(total, 123450);
    EXPECT_FALSE(breakdown);
    QTest::mouseClick(input.findChild<QPushButton*>(QStringLiteral("countSwitch")), Qt::LeftButton);
    EXPECT_FALSE(total);  // a switch reports nothing first
    settleWidgets();
    DenominationCounter* counter = input.counter();
    ASSERT_TRUE(counter);
    // Fields are keyed by denomination in hundredths: 3 * 200000 + 7 * 1000 + 1250 for the other
    // coins makes 608250.
    QTest::keyClicks(counter->field(200000), QStringLiteral("3"));
    QTest::keyClicks(counter->field(1000), QStringLiteral("7"));
    QTest::keyClicks(counter->otherField(), QStringLiteral("12,5"));
    EXPECT_EQ(total, 608250);
    ASSERT_TRUE(breakdown);
    EXPECT_EQ(breakdown->value(200000), 3);
    EXPECT_EQ(breakdown->value(1000), 7);
    // The other coins are kept under key 1, as 1250 pieces of one hundredth, so the breakdown
    // still adds up to the total.
    EXPECT_EQ(breakdown->value(1), 1250);
    // Nine denominations and the other coins: the ones left uncounted have an entry too.
    EXPECT_EQ(breakdown->size(), 10);
    QTest::keyClicks(counter->field(500), QStringLiteral("12345678"));
    EXPECT_EQ(counter->field(500)->text(), QStringLiteral("123456"));  // six digits at most
    counter->field(200000)->clear();
    // A cleared field counts as none, so the 600000 goes while the rest stays: 7000 + 1250 +
    // 61728000 = 61736250.
    EXPECT_EQ(total, 7000 + 1250 + 500 * 123456);
}

TEST_F(TillScreenTest, ACashierOpensWithAFloatOfZeroLocksAndUnlocks) {
    openTill();
    ASSERT_TRUE(waitState(QStringLiteral("closed")));
    // A float of zero is a valid opening amount, so the confirmation must be enabled for it.
    openAsCashier("0");
    ASSERT_TRUE(waitState(QStringLiteral("operating")));
    EXPECT_EQ(await(cash().registers().activeSession(front.uuid))->openingAmount, 0);
    EXPECT_EQ(services->cash.till()->userId(), cashier.uuid);

    click(QStringLiteral("tillLock"));
    ASSERT_TRUE(waitState(QStringLiteral("locked")));
    EXPECT_FALSE(shown<QPushButton>(window, QStringLiteral("tillLock")));
    click(QStringLiteral("tillUnlock"));
    PinPad* pad = waitForWindow<PinPad>(QStringLiteral("pinPad"));
    ASSERT_TRUE(pad);
    // Unlocking goes straight to the pad of the cashier whose session is open, with no profile to
    // choose.
    EXPECT_EQ(pad->findChild<QLabel*>(QStringLiteral("pinPadTitle"))->text(),
              QStringLiteral("Karim Saidi"));
    typePin(pad, kCashierPin);
    ASSERT_TRUE(waitState(QStringLiteral("operating")));

    // Another cashier signed in finds the register locked on its own cashier.
    services->cash.setTill(actorOf(other));
    ASSERT_TRUE(waitState(QStringLiteral("locked")));
}

// Counted by notes, the opening float offers the nine denominations and the other coins, each
// field whole inside its dialog, and opens on the sum of what was counted.
TEST_F(TillScreenTest, TheOpeningFloatCountedByNotesOffersEveryDenominationInsideTheDialog) {
    openTill();
    ASSERT_TRUE(waitState(QStringLiteral("closed")));
    click(QStringLiteral("tillOpen"));
    QPushButton* profile = waitForWindow<QPushButton>(QStringLiteral("profile_") + cashier.code);
    ASSERT_TRUE(profile);
    QTest::mouseClick(profile, Qt::LeftButton);
    PinPad* pad = waitForWindow<PinPad>(QStringLiteral("pinPad"));
    ASSERT_TRUE(pad);
    typePin(pad, kCashierPin);
    QPushButton* byNotes = waitForWindow<QPushButton>(QStringLiteral("countSwitch"));
    ASSERT_TRUE(byNotes);
    QTest::mouseClick(byNotes, Qt::LeftButton);
    settleWidgets();
    DenominationCounter* counter = nullptr;
    // The counter is found by its type in whichever visible window holds it, and its window() is
    // then the dialog to measure against.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto* found = top->findChild<DenominationCounter*>()) counter = found;
    ASSERT_TRUE(counter);
    QWidget* dialog = counter->window();
    // Fixes both the set of denominations and their order, from the largest to the smallest, in
    // hundredths.
    const QList<qint64> minor{200000, 100000, 50000, 20000, 10000, 5000, 2000, 1000, 500};
    ASSERT_EQ(cashDenominations(), minor);
    QList<QLineEdit*> fields;
    for (qint64 denomination : minor) fields << counter->field(denomination);
    fields << counter->otherField();
    // A field is whole when it is visible, lies within the dialog and has no part clipped or
    // covered: its visible region must then be as large as the field itself.
    const auto whole = [&](QLineEdit* field) {
        const QRect inDialog(field->mapTo(dialog, QPoint(0, 0)), field->size());
        return field->isVisible() && dialog->rect().contains(inDialog) &&
               field->visibleRegion().boundingRect() == field->rect();
    };
    // The rows the notes wrap into make the dialog grow once its layout has settled.
    (void)QTest::qWaitFor(
        [&] {
            settleWidgets();
            return std::all_of(fields.begin(), fields.end(), whole);
        },
        3000);
    // The wait above ignores its result. Each condition is checked again by itself, so a failure
    // names the field and what is wrong with it.
    for (QLineEdit* field : fields) {
        ASSERT_TRUE(field);
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_TRUE(field->isVisible());
        const QRect inDialog(field->mapTo(dialog, QPoint(0, 0)), field->size());
        EXPECT_TRUE(dialog->rect().contains(inDialog));
        EXPECT_EQ(field->visibleRegion().boundingRect(), field->rect());
    }
    // Two of 500, one of 200000 and 3,5 in other coins make 1000 + 200000 + 350 = 201350, which
    // must be the stored opening amount.
    QTest::keyClicks(counter->field(500), QStringLiteral("2"));
    QTest::keyClicks(counter->field(200000), QStringLiteral("1"));
    QTest::keyClicks(counter->otherField(), QStringLiteral("3,5"));
    QPushButton* confirm = waitForWindow<QPushButton>(QStringLiteral("openingConfirm"));
    ASSERT_TRUE(confirm && confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitState(QStringLiteral("operating")));
    EXPECT_EQ(await(cash().registers().activeSession(front.uuid))->openingAmount,
              200000 + 1000 + 350);
}

TEST_F(TillScreenTest, TheStatesOfTheRegisterFollowTheStoredRows) {
    openTill();
    ASSERT_TRUE(waitState(QStringLiteral("closed")));
    // The rows are changed with plain SQL, past the services, so the page has only the stored data
    // to learn the new state from.
    await(db().execute(QStringLiteral("UPDATE cash_registers SET status = 'anomaly', "
                                      "anomaly_reason = 'inconsistent_state' WHERE uuid = ?"),
                       front.uuid));
    ASSERT_TRUE(waitState(QStringLiteral("anomaly")));
    EXPECT_TRUE(bodyText().contains(translate(QStringLiteral("cash.anomaly.inconsistent_state"))));
    // Another device's register: its message wins over every status.
    await(db().execute(
        QStringLiteral("UPDATE cash_registers SET device_id = 'elsewhere' WHERE uuid = ?"),
        front.uuid));
    ASSERT_TRUE(waitState(QStringLiteral("other_device")));
    // A reason without a translation of its own is shown as it was written, and a missing one as a
    // dash.
    EXPECT_EQ(anomalyReasonText(QStringLiteral("a free text")), QStringLiteral("a free text"));
    EXPECT_EQ(anomalyReasonText(std::nullopt), QStringLiteral("-"));
    // The station loses its register.
    await(db().execute(QStringLiteral("UPDATE cash_station SET till_register_id = NULL")));
    ASSERT_TRUE(waitState(QStringLiteral("no_register")));
    // Without a register the menu must not lead anywhere: the page stays in the same state after
    // the click.
    click(QStringLiteral("tillNavSales"));
    EXPECT_EQ(page()->stateName(), QStringLiteral("no_register"));
}

TEST_F(TillScreenTest, TheFrameFoldsItsMenuBelow1000AndItsBlocksBelow1100) {
    openTill(999);
    ASSERT_TRUE(waitState(QStringLiteral("closed")));
    TillFrame* frame = page()->frame();
    EXPECT_TRUE(frame->menuInDrawer());
    EXPECT_TRUE(shown<QPushButton>(window, QStringLiteral("tillMenuButton")));
    EXPECT_FALSE(shown<QWidget>(window, QStringLiteral("tillHeaderBlocks")));
    // Each limit is tried one pixel below and at its exact value. At 1000 the menu leaves its
    // drawer, and at 1100 the header blocks appear, so both limits belong to the wider layout.
    window->resize(1000, 800);
    settleWidgets();
    EXPECT_FALSE(frame->menuInDrawer());
    EXPECT_FALSE(shown<QPushButton>(window, QStringLiteral("tillMenuButton")));
    window->resize(1099, 800);
    settleWidgets();
    EXPECT_FALSE(shown<QWidget>(window, QStringLiteral("tillHeaderBlocks")));
    window->resize(1100, 800);
    settleWidgets();
    EXPECT_TRUE(shown<QWidget>(window, QStringLiteral("tillHeaderBlocks")));
    EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("tillHeaderRegister"))->text(), front.code);

    // The clock moves only with its 15 s tick.
    seams.clock.set(seams.clock.now().addSecs(60));
    // The clock already says 09:31, but 14 s is short of a tick and the header keeps its old time.
    // The next second completes the 15 s and refreshes it.
    timer.advance(14000);
    EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("tillTime"))->text(),
              QStringLiteral("09:30"));
    timer.advance(1000);
    EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("tillTime"))->text(),
              QStringLiteral("09:31"));

    // Another language: the same frame, its texts re-set in place, no key left raw.
    const QPointer<TillFrame> before = frame;
    // The QPointer becomes null if the frame is destroyed, so the equality below proves the same
    // frame survived, not a new one at the same address.
    switchLanguage(QStringLiteral("ar"));
    settleWidgets();
    EXPECT_EQ(before.data(), page()->frame());
    for (const auto& [name, key] : {std::pair{"tillNavHome", "cash.frame.nav_home"},
                                    std::pair{"tillNavReport", "cash.frame.nav_report"},
                                    std::pair{"tillLock", "cash.till.lock"}}) {
        auto* button = frame->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->text(), translate(QString::fromLatin1(key))) << name;
        // The name given to assistive tools must change language together with the visible text.
        EXPECT_EQ(button->accessibleName(), button->text()) << name;
    }
    const QStringList faults = rawKeys(window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(page()->frame()->findChild<ElidedLabel*>(QStringLiteral("tillCompany"))->text(),
              translate(QStringLiteral("cash.app_name")).toUpper());
    switchLanguage(QStringLiteral("fr"));
}

TEST_F(TillScreenTest, TheAdministratorsPinLeavesTillModeForTheDashboard) {
    openTill();
    ASSERT_TRUE(waitState(QStringLiteral("closed")));
    click(QStringLiteral("tillNavSettings"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location().path() == "/till/admin"; }, 5000));
    // The one administrator: straight to the pad.
    PinPad* pad = nullptr;
    // Here the pad is part of the routed page and not a dialog, so it is looked up inside the
    // till's window.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (pad = shown<PinPad>(window, "pinPad")) != nullptr; }, 5000));
    typePin(pad, "0000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pad->errorText().isEmpty(); }, 5000));
    // A wrong PIN must leave the station in till mode.
    EXPECT_EQ(services->cash.station()->mode, StationMode::till);
    typePin(pad, kAdminPin);
    // The right PIN signs the administrator in and leaves no till user. The mode is then read from
    // the store, to show that the change was saved and not only held in memory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->cash.admin().has_value(); }, 5000));
    EXPECT_FALSE(services->cash.till());
    EXPECT_EQ(await(cash().store().station()).mode, StationMode::admin);
}

// A window that records the states it is asked for.
TEST_F(TillScreenTest, TheMainWindowIsFullScreenExactlyWhileTheStationIsATill) {
    // Only a child view is handed over, yet the window around it is the one whose state must
    // change.
    QWidget main;
    auto* view = new QWidget(&main);
    main.show();
    // Declared after the window and so destroyed before it, which ends whatever is tied to this
    // owner while the window still exists.
    QObject owner;
    followStationWindow(view, services->cash, &owner);
    // The fixture has already put the station in till mode, so the window must go full screen
    // without any further change. The stored switch to admin below must then undo it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return main.windowState().testFlag(Qt::WindowFullScreen); }, 5000));
    await(db().execute(QStringLiteral("UPDATE cash_station SET mode = 'admin'")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !main.windowState().testFlag(Qt::WindowFullScreen); }, 5000));
}

}  // namespace
