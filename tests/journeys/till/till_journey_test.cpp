/*
 * Drives the cash till through its screens for one cashier's day and checks that screens, services
 * and exported files agree on the same figures. The fixture class holds helpers that plant
 * products, wait for a till state and make a sale; the single test chains them, so a step relies
 * on the state left by the one before. Amounts compared in code are in hundredths of a dinar,
 * while those typed into fields are in dinars: 200 typed is 20000. The seams' clock is moved by
 * hand, which makes the times in the export predictable.
 */
#include "apps/core/cash/till/till_page.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "core/components/basics/text_views.h"
#include "core/services/management/cash/cash_report_service.h"
#include "tests/journeys/till/journey_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The helpers act on whatever page is on show, so the test must have reached the right one before
// calling them. An ASSERT inside a void helper leaves only that helper: the test goes on with its
// next line.
class TillJourneyTest : public JourneyFixture {
  protected:
    // A featured catalogue of one variant without tax or options, sold by the unit; its id.
    qint64 product(const char* name, const char* price) {
        // The catalogue row goes in first because the product row stores its id.
        const qint64 catalogue = await(db().insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
            "\"WithoutOptions\", \"FeaturedInTill\") VALUES (?, 'storable', 'unit', 1, 1)",
            QString::fromUtf8(name)));
        (void)await(db().insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
            "\"ProductCatalog_ID\") VALUES (?, '1', ?, '100', ?)",
            QString::fromUtf8(name), QString::fromLatin1(price), catalogue));
        // The catalogue's id is returned, not the product's, since sell() builds the tile name
        // posTile_ from it.
        return catalogue;
    }
    // Null before there is a router and while the current page is not the till, so waitState()
    // just keeps polling during navigation.
    TillPage* till() const {
        return router ? qobject_cast<TillPage*>(router->currentPage()) : nullptr;
    }
    bool waitState(const QString& state) {
        return until([&] { return till() && till()->stateName() == state; });
    }
    void chooseTab(const QString& tabs, int index) {
        auto* widget = find<QTabWidget>(tabs);
        ASSERT_TRUE(widget) << tabs.toStdString();
        QTabBar* bar = widget->tabBar();
        // The click lands in the middle of the tab's own rectangle, so the tab must lie within the
        // visible part of the bar.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_TRUE(until([&] { return widget->currentIndex() == index; }));
    }
    // An entry of the till's menu: the side menu, or the drawer on a narrow screen (the till's
    // window is full screen).
    void menu(const char* entry) {
        // The presence of the menu button decides the layout. With it, the drawer is opened first
        // and the entry carries a suffix: tillNavReport becomes tillNavReportDrawer.
        if (find<QAbstractButton>(QStringLiteral("tillMenuButton"), 0)) {
            click(QStringLiteral("tillMenuButton"));
            click(QString::fromLatin1(entry) + QStringLiteral("Drawer"));
        } else {
            click(QString::fromLatin1(entry));
        }
    }
    // Creates a cashier through the cashiers' panel.
    void createCashier(const char* first, const char* last, const char* pinCode) {
        click(QStringLiteral("usersCreate"));
        type(QStringLiteral("userFirstName"), QString::fromLatin1(first));
        type(QStringLiteral("userLastName"), QString::fromLatin1(last));
        type(QStringLiteral("pinNew"), QString::fromLatin1(pinCode));
        type(QStringLiteral("pinConfirm"), QString::fromLatin1(pinCode));
        click(QStringLiteral("userDialogSave"));
        // The wait looks for the last name in the snack, so cashiers created one after the other
        // need different last names; otherwise the previous message could satisfy it at once.
        ASSERT_TRUE(until([&] { return snack().contains(QString::fromLatin1(last)); }))
            << snack().toStdString();
    }
    // Returns the first user with that first name. With no match it records a failure and gives
    // back an empty user, so the test carries on with an empty code.
    CashUser userNamed(const char* first) {
        for (const CashUser& user : await(cash().auth().allUsers(adminActor())))
            if (user.firstName == QLatin1String(first)) return user;
        ADD_FAILURE() << first;
        return {};
    }
    // One cash sale of one tile with stamp duty; the ticket's reference.
    QString sell(qint64 catalogue, qint64 price, qint64 stamp, const char* paid) {
        click(QStringLiteral("posTile_") + QString::number(catalogue));
        // The total must include the duty before anything is paid: 50000 + 500 shows as 50500.
        // EXPECT is used throughout because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(until([&] {
            auto* total = find<QLabel>(QStringLiteral("posTotal"), 0);
            return total && total->text() == money(price + stamp);
        })) << price;
        auto* stampBox = find<QCheckBox>(QStringLiteral("posStamp"));
        EXPECT_TRUE(stampBox && stampBox->isChecked());
        auto* stampAmount = find<MoneyText>(QStringLiteral("posStampAmount"));
        EXPECT_TRUE(stampAmount && stampAmount->amount() == stamp) << price;
        // The last reference is read before confirming. The label still shows the previous sale
        // for a while, so only a non-empty text different from this one proves that the new sale
        // is recorded.
        auto* lastSale = find<QLabel>(QStringLiteral("posLastSale"));
        const QString before = lastSale ? lastSale->text() : QString();
        type(QStringLiteral("posPaid"), QString::fromLatin1(paid));
        click(QStringLiteral("posConfirm"));
        QString reference;
        EXPECT_TRUE(until([&] {
            auto* last = find<QLabel>(QStringLiteral("posLastSale"), 0);
            reference = last ? last->text() : QString();
            return !reference.isEmpty() && reference != before;
        }));
        return reference;
    }
};

TEST_F(TillJourneyTest, ACashiersDayFromTheSettingsToTheExportedClosing) {
    const qint64 bread = product("Pain", "500");
    const qint64 cake = product("Gâteau", "1200");
    const qint64 juice = product("Jus", "300");
    (void)await(cash().registers().createRegister(adminActor(), QStringLiteral("Comptoir")));
    startApp();
    ASSERT_TRUE(waitPath(QStringLiteral("/dashboard")));

    // The administrator makes two cashiers and puts the station in till mode.
    click(QStringLiteral("nav_item_nav.settings"));
    click(QStringLiteral("settingsTab_cash"));
    ASSERT_TRUE(waitPath(QStringLiteral("/setting/cash")));
    chooseTab(QStringLiteral("cashSettingTabBar"), 2);
    ASSERT_TRUE(find(QStringLiteral("cashUsersPanel")));
    createCashier("Karim", "Saidi", "1357");
    createCashier("Nadia", "Ouali", "9630");
    // The code is not typed when a cashier is created, so it is read back here; the profile and
    // recipient buttons are named after it.
    const CashUser karim = userNamed("Karim");
    const CashUser nadia = userNamed("Nadia");
    chooseTab(QStringLiteral("cashSettingTabBar"), 0);
    ASSERT_TRUE(find<QComboBox>(QStringLiteral("tillModeRegister")));
    click(QStringLiteral("tillModeSwitch"));
    confirm();
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    ASSERT_TRUE(waitState(QStringLiteral("closed")));

    // Karim opens the register with a float of 200,00.
    click(QStringLiteral("tillOpen"));
    click(QStringLiteral("profile_") + karim.code);
    pin("1357");
    type(QStringLiteral("countTotalEdit"), QStringLiteral("200"));
    click(QStringLiteral("openingConfirm"));
    ASSERT_TRUE(waitState(QStringLiteral("operating")));

    // Three cash sales, each with its stamp duty of 1 %.
    const QString first = sell(bread, 50000, 500, "510");
    const QString second = sell(cake, 120000, 1200, "1212");
    const QString third = sell(juice, 30000, 300, "303");
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);

    // The cake is refunded whole.
    menu("tillNavReport");
    click(QStringLiteral("tillRefund"));
    click(QStringLiteral("refund_") + second);
    confirm();
    ASSERT_TRUE(until([] { return snack() == translate(QStringLiteral("cash.refund.done")); }));
    // 200 + 505 + 1212 + 303 - 1212.
    const qint64 balance = 20000 + 50500 + 121200 + 30300 - 121200;
    ASSERT_TRUE(until([&] {
        auto* shownBalance = find<MoneyText>(QStringLiteral("tillBalance"), 0);
        return shownBalance && shownBalance->amount() == balance;
    }));

    // Two minutes on, Karim hands the drawer over to Nadia, who counts it and takes it over.
    seams.clock.advanceSeconds(120);
    click(QStringLiteral("tillTransfer"));
    ASSERT_TRUE(waitPath(QStringLiteral("/till/transfer")));
    // The exact balance of 100800, so the handover leaves no gap.
    type(QStringLiteral("countTotalEdit"), QStringLiteral("1008"));
    click(QStringLiteral("transferValidate"));
    click(QStringLiteral("recipient_") + nadia.code);
    click(QStringLiteral("transferDeclare"));
    confirm();
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    ASSERT_TRUE(waitState(QStringLiteral("pending")));
    click(QStringLiteral("tillTakeOver"));
    // The PIN is asked for twice: here to reach the takeover page, and again once the count is
    // confirmed.
    pin("9630");
    ASSERT_TRUE(waitPath(QStringLiteral("/till/takeover")));
    type(QStringLiteral("countTotalEdit"), QStringLiteral("1008"));
    click(QStringLiteral("takeoverConfirm"));
    pin("9630");
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    ASSERT_TRUE(waitState(QStringLiteral("operating")));
    ASSERT_TRUE(services->cash.till());
    EXPECT_EQ(services->cash.till()->userId(), nadia.uuid);

    // Three minutes on, Nadia closes 10,00 short.
    seams.clock.advanceSeconds(180);
    menu("tillNavReport");
    click(QStringLiteral("tillClose"));
    ASSERT_TRUE(waitPath(QStringLiteral("/till/close")));
    // 99800 counted against 100800 expected gives a gap of -1000; a shortage is negative.
    type(QStringLiteral("countTotalEdit"), QStringLiteral("998"));
    typeText(QStringLiteral("closeComment"), QStringLiteral("Billet manquant"));
    click(QStringLiteral("closeConfirm"));
    confirm();
    ASSERT_TRUE(find(QStringLiteral("closingReportDialog")));
    click(QStringLiteral("closingOk"));
    ASSERT_TRUE(waitState(QStringLiteral("closed")));
    const QList<CashClosing> closings = await(cash().reports().closings(adminActor(), {}));
    // Only Nadia's close produces a closing. Karim's handover ends his session without one, though
    // that session still appears in the export.
    ASSERT_EQ(closings.size(), 1);
    const CashClosing closing = closings.first();
    EXPECT_EQ(closing.gap, -1000);

    // The administrator's PIN brings the station back to the administration.
    menu("tillNavSettings");
    ASSERT_TRUE(waitPath(QStringLiteral("/till/admin")));
    pin(kAdminPin);
    ASSERT_TRUE(waitPath(QStringLiteral("/dashboard")));

    // The closing in the cash journal.
    click(QStringLiteral("nav_group_tile_nav.accounting"));
    click(QStringLiteral("nav_item_nav.cash_journal"));
    ASSERT_TRUE(waitPath(QStringLiteral("/financials/cash_journal")));
    chooseTab(QStringLiteral("cashJournalTabs"), 3);
    auto* row = find(QStringLiteral("closingRow_") + closing.reference);
    ASSERT_TRUE(row);
    // The lookup gives no name, so it relies on the gap being the MoneyText found first in the
    // row.
    auto* gap = row->findChild<MoneyText*>();
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->amount(), -1000);
    // The row's texts are spread over two label types; the separator keeps neighbouring texts from
    // running together into a false match.
    QStringList texts;
    for (QLabel* label : row->findChildren<QLabel*>()) texts << label->text();
    for (ElidedLabel* label : row->findChildren<ElidedLabel*>()) texts << label->text();
    const QString rowText = texts.join(u'|');
    for (const QString& expected : {QStringLiteral("Nadia Ouali"), money(99800), money(100800),
                                    QStringLiteral("Billet manquant")})
        EXPECT_TRUE(rowText.contains(expected)) << rowText.toStdString();

    // Its sessions exported as CSV and PDF.
    click(QStringLiteral("nav_item_nav.cash_history"));
    ASSERT_TRUE(waitPath(QStringLiteral("/financials/cash_history")));
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("sessions.csv"));
    const QString pdf = folder.filePath(QStringLiteral("rapport.pdf"));
    // The answers are in the order of the exports, CSV then PDF. The files land at these paths,
    // while the suggestion and the snack carry the dated name.
    seams.files.answers = {csv, pdf};
    const auto saved = [&](const char* name) {
        return until([&] {
            return seams.files.suggested.contains(QString::fromLatin1(name)) &&
                   snack() == translate(QStringLiteral("cash.export.saved"),
                                        {{QStringLiteral("file"), QString::fromLatin1(name)}});
        });
    };
    click(QStringLiteral("reportsCsv"));
    // 09:00 plus the two advances of 120 and 180 seconds gives 0905 in the name.
    ASSERT_TRUE(saved("sessions-caisse-20261216-0905.csv")) << snack().toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Nadia's session, newest first, with the count and the gap, then Karim's, handed over.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_GE(lines.size(), 3) << bytes.toStdString();
    // The last literal is split before its final e because a hex escape takes every hex digit that
    // follows, and e is one.
    EXPECT_EQ(lines[1].trimmed(),
              "S-C01-000002;C01;Nadia Ouali;16/12/2026 09:02;16/12/2026 09:05;Reprise;1008,00;0,00;"
              "0,00;1008,00;998,00;-10,00;Billet manquant;T-C01-000001;;Cl\xC3\xB4tur\xC3\xA9"
              "e");
    // Money in is 505 + 1212 + 303 = 2020, money out is the refund of 1212, so 200 + 2020 - 1212 =
    // 1008 is expected and counted.
    EXPECT_EQ(
        lines[2].trimmed(),
        "S-C01-000001;C01;Karim Saidi;16/12/2026 09:00;16/12/2026 09:02;Fond de caisse;200,00;"
        "2020,00;1212,00;1008,00;1008,00;0,00;;;T-C01-000001;Transmise");
    // The heading and the two sessions, each ended by a carriage return and line feed, the last
    // one included.
    EXPECT_EQ(bytes.count("\r\n"), 3);
    click(QStringLiteral("reportsPdf"));
    ASSERT_TRUE(saved("rapport-caisse-20261216-0905.pdf")) << snack().toStdString();
    // Needs the pdftotext program on the machine; the dash sends the text to standard output.
    const QString text = runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QString printed = text;
    // Narrow and ordinary no-break spaces become plain ones, so that an amount such as 2 020,00 DA
    // can be matched with plain spaces.
    printed.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    for (const char* expected : {"Atlas", "S-C01-000001", "S-C01-000002", "T-C01-000001",
                                 "Nadia Ouali", "998,00 DA", "-10,00 DA", "2 020,00 DA"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(expected)))
            << expected << printed.toStdString();
}

}  // namespace
