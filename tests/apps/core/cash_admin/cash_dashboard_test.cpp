/*
 * Builds the cash dashboard on the test database and checks its figures, alerts, register tiles
 * and lists, then its layout and what it does for a read-only or deactivated actor. The tests of
 * the full page grant a permission, write data through the cash services or by SQL, and then
 * create the view, mostly through open(), which waits for the first live value. Writes made after
 * that are followed by no refresh call, so their effect is polled with until(). The clock is set
 * before a write wherever its age counts.
 */
#include "apps/core/cash/pages/cash_dashboard_page.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "tests/apps/core/cash_admin/cash_admin_fixture.h"

#include <QPointer>
#include <QScrollBar>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class CashDashboardTest : public CashAdminFixture {
  protected:
    // Returns once the first live value has arrived, so callers can read figures at once. The wait
    // uses EXPECT because gtest's ASSERT macros need a function returning void; on a time-out the
    // failure is recorded and the test goes on with a view that has no value.
    CashDashboardView* open(const CashActor& actor, int width = 1280,
                            DeviceSize size = DeviceSize::desktop) {
        auto* window = own(new QWidget);
        auto* view = new CashDashboardView(*services, actor);
        (new QVBoxLayout(window))->addWidget(new DeviceSizeScope(size, view));
        window->resize(width, 900);
        window->show();
        EXPECT_TRUE(until([view] { return view->live()->value().has_value(); }));
        settleWidgets();
        return view;
    }
    // A missing card or label gives an empty string, so the comparison with a number fails in the
    // test instead of dereferencing null.
    static QString kpi(QWidget* view, const char* name) {
        auto* card = shownIn<QWidget>(view, QString::fromLatin1(name));
        auto* value = card ? card->findChild<QLabel*>(QStringLiteral("kpiValue")) : nullptr;
        return value ? value->text() : QString();
    }
    // Counts descendants at any depth whose object name starts with the prefix. A card that is not
    // found gives -1, which keeps it apart from an empty card with 0. findChildren() leaves out
    // the box itself, so "dashGap" does not count the card "dashGaps".
    static int rowsIn(QWidget* view, const char* card, const char* prefix) {
        auto* box = shownIn<QWidget>(view, QString::fromLatin1(card));
        if (!box) return -1;
        int n = 0;
        for (QWidget* w : box->findChildren<QWidget*>())
            if (w->objectName().startsWith(QString::fromLatin1(prefix))) ++n;
        return n;
    }
};

TEST_F(CashDashboardTest, TheFiguresAlertsTilesAndListsFollowTheHistory) {
    grant({"view_accounting"});
    const CashHistory h = seedHistory();
    // A pending hand-over to a deactivated cashier, requested 30 minutes ago exactly.
    const CashUser lina = addUser("Lina", "Mansouri", CashRole::cashier, "7391");
    seams.clock.set(QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::LocalTime));
    services->cash.setTill(actorOf(h.karim));
    (void)await(cash().registers().openSession(actorOf(h.karim), h.front.uuid, 4000));
    (void)await(
        cash().registers().recordMovement(actorOf(h.karim), h.front.uuid, MovementKind::manualIn,
                                          500, CashCounterpart::owner, QStringLiteral("Monnaie")));
    seams.clock.set(QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::LocalTime));
    (void)await(cash().registers().declareTransfer(actorOf(h.karim), h.front.uuid, 4500, lina.uuid,
                                                   QString()));
    // Lina is deactivated after the hand-over names her, so one pending transfer raises two
    // alerts: overdue and inactive recipient.
    await(cash().auth().setActive(actorOf(h.admin), lina.uuid, false));
    // The page is opened at 10:00, exactly 30 minutes after the 9:30 request. The overdue alert is
    // expected below, so the limit itself already counts as overdue.
    seams.clock.set(QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime));
    await(cash().registers().flagAnomaly(actorOf(h.admin), h.terrace.uuid,
                                         QStringLiteral("Tiroir forcé")));

    CashDashboardView* view = open(actorOf(h.admin));
    EXPECT_EQ(kpi(view, "kpiRegisters"), QStringLiteral("2"));
    EXPECT_EQ(kpi(view, "kpiOpen"), QStringLiteral("0"));  // pending and anomaly count in neither
    EXPECT_EQ(kpi(view, "kpiTransfers"), QStringLiteral("1"));
    EXPECT_EQ(kpi(view, "kpiGaps"), QStringLiteral("4"));
    // The names are collected in child order, so the comparison checks the order as well as the
    // content: the hand-over's alerts, then the anomaly, then one line for each of the four gaps.
    QStringList alerts;
    for (DenseRow* row :
         shownIn<QWidget>(view, QStringLiteral("dashAlerts"))->findChildren<DenseRow*>())
        alerts << row->objectName();
    EXPECT_EQ(alerts, (QStringList{"dashAlert_transfer_overdue", "dashAlert_recipient_inactive",
                                   "dashAlert_anomaly", "dashAlert_unresolved_gap",
                                   "dashAlert_unresolved_gap", "dashAlert_unresolved_gap",
                                   "dashAlert_unresolved_gap"}));
    EXPECT_TRUE(shownIn<QWidget>(view, QStringLiteral("dashRegister_C01")));
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("dashRegister_C03")));  // archived
    // 4000 at opening plus 500 paid in gives 4500. The whole 4500 is declared for hand-over, but
    // it stays in the balance while the transfer is pending.
    EXPECT_EQ(shownIn<QWidget>(view, QStringLiteral("dashRegister_C01"))
                  ->findChild<MoneyText*>(QStringLiteral("dashBalance"))
                  ->amount(),
              4500);
    // Three transfers come from the seeded history and one from the declaration above.
    EXPECT_EQ(rowsIn(view, "dashTransfers", "dashTransfer_"), 4);
    EXPECT_EQ(rowsIn(view, "dashGaps", "dashGap"), 4);
    EXPECT_EQ(shownIn<QWidget>(view, QStringLiteral("dashMovements"))
                  ->findChildren<MovementTile*>()
                  .size(),
              10);

    // Live: a movement written elsewhere is on the page without any action.
    const int before = view->live()->runs();
    await(cash().registers().resolveClosingGap(actorOf(h.admin), h.closing.uuid,
                                               QStringLiteral("Vu")));
    EXPECT_TRUE(
        until([&] { return view->live()->runs() > before && kpi(view, "kpiGaps") == "3"; }));
}

TEST_F(CashDashboardTest, AMovementMakesItsRegistersTileAgainAndKeepsTheOthers) {
    grant({"view_accounting"});
    const CashHistory h = seedHistory();
    services->cash.setTill(actorOf(h.karim));
    (void)await(cash().registers().openSession(actorOf(h.karim), h.front.uuid, 4000));
    CashDashboardView* view = open(actorOf(h.admin));
    // A QPointer turns null when its widget is deleted. With a raw pointer, a new tile allocated
    // at the same address could pass for the old one.
    QPointer<QWidget> terrace = shownIn<QWidget>(view, QStringLiteral("dashRegister_C02"));
    ASSERT_TRUE(terrace);
    (void)await(
        cash().registers().recordMovement(actorOf(h.karim), h.front.uuid, MovementKind::manualIn,
                                          250, CashCounterpart::owner, QStringLiteral("Monnaie")));
    // The tile is looked up again on each poll because the refresh may replace it, and a pointer
    // kept from before could dangle. The expected balance is 4000 + 250 = 4250.
    EXPECT_TRUE(until([&] {
        auto* tile = shownIn<QWidget>(view, QStringLiteral("dashRegister_C01"));
        auto* balance = tile ? tile->findChild<MoneyText*>(QStringLiteral("dashBalance")) : nullptr;
        return balance && balance->amount() == 4250;
    }));
    // Compared after the other tile shows its new balance; before that refresh the check would
    // pass without proving anything.
    EXPECT_EQ(shownIn<QWidget>(view, QStringLiteral("dashRegister_C02")), terrace.data());
}

TEST_F(CashDashboardTest, MoreThanTenGapsAreAllCountedButTenListed) {
    grant({"view_accounting"});
    const CashUser admin = linkedAdmin();
    // Twelve closings, one to twelve hours old, each with a gap of 900 - 1000 = -100. Their
    // register 'gone' has no row of its own, so the page counts no register and still counts the
    // gaps. The gaps card stops at ten rows while the figure and the alerts go up to twelve.
    for (int i = 0; i < 12; ++i)
        await(db().execute(
            QStringLiteral(
                "INSERT INTO cash_closings (uuid, reference, session_id, register_id, "
                "user_id, kind, theoretical_amount, counted_amount, gap, closed_at) VALUES "
                "(?, ?, ?, 'gone', ?, 'normal', 1000, 900, -100, ?)"),
            newCashUuid(), QStringLiteral("CL-X-%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("s%1").arg(i), admin.uuid, seams.clock.now().addSecs(-3600 * (i + 1))));
    CashDashboardView* view = open(actorOf(admin));
    EXPECT_EQ(kpi(view, "kpiRegisters"), QStringLiteral("0"));
    EXPECT_EQ(kpi(view, "kpiGaps"), QStringLiteral("12"));
    EXPECT_EQ(rowsIn(view, "dashGaps", "dashGap"), 10);
    EXPECT_EQ(rowsIn(view, "dashAlerts", "dashAlert_unresolved_gap"), 12);
    EXPECT_TRUE(shownIn<QLabel>(view, QStringLiteral("dashNoRegister")));
}

// Tests the container alone, with plain labels, on both sides of its limit. At 899 pixels the
// three stand one under another; at 900 the first two share the left column and the third starts
// the right one, level with the first.
TEST_F(CashDashboardTest, TheLowerCardsStandInTwoColumnsFrom900Pixels) {
    auto* a = new QLabel(QStringLiteral("a"));
    auto* b = new QLabel(QStringLiteral("b"));
    auto* c = new QLabel(QStringLiteral("c"));
    auto* lists = own(new CashDashboardLists(a, b, c));
    lists->resize(899, 400);
    lists->show();
    settleWidgets();
    EXPECT_FALSE(lists->twoColumns());
    EXPECT_LT(a->y(), b->y());
    EXPECT_LT(b->y(), c->y());
    lists->resize(900, 400);
    // The new geometry has to be laid out before positions are read, or the checks would see the
    // old single column.
    settleWidgets();
    EXPECT_TRUE(lists->twoColumns());
    EXPECT_EQ(a->y(), c->y());
    EXPECT_LT(a->x(), c->x());
    EXPECT_LT(a->y(), b->y());
}

TEST_F(CashDashboardTest, AtPhoneWidthThePageFitsTheWindow) {
    grant({"view_accounting"});
    const CashHistory h = seedHistory();
    services->cash.setTill(actorOf(h.karim));
    (void)await(cash().registers().openSession(actorOf(h.karim), h.front.uuid, 4000));
    CashDashboardView* view = open(actorOf(h.admin), 400, DeviceSize::mobile);
    auto* body = shownIn<PageBody>(view, QStringLiteral("pageBody"));
    ASSERT_TRUE(body);
    QWidget* viewport = body->viewport();
    // The page scrolls down only: its content is exactly as wide as what the window shows.
    ASSERT_EQ(body->widget()->width(), viewport->width());
    EXPECT_FALSE(body->horizontalScrollBar()->isVisible());
    // The minimum hint shows whether some child asks for more width than the window has.
    EXPECT_LE(body->widget()->minimumSizeHint().width(), viewport->width());
    // The figures two a row, the alerts and the latest operations, each inside the width.
    QList<QWidget*> parts{shownIn<QWidget>(view, QStringLiteral("kpiOpen")),
                          shownIn<QWidget>(view, QStringLiteral("kpiGaps"))};
    for (DenseRow* row :
         shownIn<QWidget>(view, QStringLiteral("dashAlerts"))->findChildren<DenseRow*>())
        parts << row;
    for (MovementTile* tile :
         shownIn<QWidget>(view, QStringLiteral("dashMovements"))->findChildren<MovementTile*>())
        parts << tile;
    // Keeps the loop below from passing on a nearly empty page: two figures alone would not be
    // enough.
    ASSERT_GT(parts.size(), 10);
    for (QWidget* part : parts) {
        ASSERT_TRUE(part);
        // Parts sit at different depths, and their own x() is relative to their parent, so each
        // origin is first mapped to the viewport.
        const QRect inViewport(part->mapTo(viewport, QPoint(0, 0)), part->size());
        EXPECT_GE(inViewport.left(), 0) << part->objectName().toStdString();
        EXPECT_LE(inViewport.right(), viewport->width()) << part->objectName().toStdString();
    }
    EXPECT_LT(shownIn<QWidget>(view, QStringLiteral("kpiRegisters"))->x(),
              shownIn<QWidget>(view, QStringLiteral("kpiOpen"))->x());
}

TEST_F(CashDashboardTest, AReadOnlyReaderSeesTheDashboardAndADeactivatedProfileIsRefused) {
    grant({"view_accounting"});
    const CashUser gone = addUser("Karim", "Saidi", CashRole::admin, kKarimPin);
    // The row is switched off by SQL after the user was read, so the actor built from it further
    // down is refused on the state in the database.
    await(
        db().execute(QStringLiteral("UPDATE cash_users SET active = 0 WHERE uuid = ?"), gone.uuid));
    CashDashboardView* read =
        open(cash().store().readOnlyActor(QStringLiteral("Amina")), 400, DeviceSize::mobile);
    EXPECT_EQ(kpi(read, "kpiGaps"), QStringLiteral("0"));
    EXPECT_EQ(shownIn<PageBody>(read, QStringLiteral("pageBody"))->margin(), 12);
    // open() expects a first value, whereas the outcome wanted here is the error label, so this
    // window is built by hand.
    auto* window = own(new QWidget);
    auto* refused = new CashDashboardView(*services, actorOf(gone));
    (new QVBoxLayout(window))->addWidget(refused);
    window->show();
    EXPECT_TRUE(until([&] {
        auto* error = refused->findChild<QLabel*>(QStringLiteral("liveView_error"));
        return error && error->text() == translate(QStringLiteral("cash.err.user_inactive"));
    }));
}

}  // namespace
