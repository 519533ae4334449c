/*
 * Checks the cash journal's tabs for movements, gaps, hand-overs and closings, together with the
 * CSV export they share. Data comes from seedHistory(), from the services or from rows inserted by
 * SQL. A tab is put in a window by showTab(), which does not wait for data, so the tests poll for
 * the live value or the visible rows before reading them. The date picker and the file dialog are
 * replaced by seams, whose answer has to be set before the button that asks for it is pressed.
 * Exports are compared byte for byte with what the report service returns.
 */
#include "apps/core/cash/pages/cash_exports.h"
#include "apps/core/cash/pages/cash_journal_page.h"
#include "apps/core/cash/widgets/live_data.h"
#include "tests/apps/core/cash_admin/cash_admin_fixture.h"
#include "tests/support/unlabelled_inputs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class CashJournalTest : public CashAdminFixture {
  protected:
    void SetUp() override {
        CashAdminFixture::SetUp();
        grant({"view_accounting"});
    }
    // Returns the tab with its own type, so that callers can go on to live(), period() or
    // filter(). The layout makes the tab a child of the window. Nothing is awaited here: read data
    // only after polling for it.
    template <typename W>
    W* showTab(W* tab) {
        auto* window = own(new QWidget);
        (new QVBoxLayout(window))->addWidget(tab);
        window->resize(1280, 900);
        window->show();
        return tab;
    }
    // Names come in child order, so comparing the lists also checks the order of the rows. Hidden
    // widgets are left out, among them those inside a hidden parent.
    static QStringList rowNames(QWidget* root, const QString& prefix) {
        QStringList names;
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->objectName().startsWith(prefix) && w->isVisible()) names << w->objectName();
        return names;
    }
    // Movements inserted straight into the table, one a minute from `start`.
    void insertMovements(const QString& sessionId, const QString& registerId, const QString& userId,
                         int count, const QDateTime& start) {
        // Going round the service lets the test choose created_at freely. Each row is a valid cash
        // sale of 100, numbered from M-X-000000, so both the totals and the references can be
        // worked out from the count.
        for (int i = 0; i < count; ++i)
            await(db().execute(
                QStringLiteral(
                    "INSERT INTO cash_movements (uuid, reference, register_id, session_id, "
                    "user_id, kind, direction, payment_mode, amount, status, created_at) "
                    "VALUES (?, ?, ?, ?, ?, 'cashSale', 'inflow', 'cash', 100, 'valid', ?)"),
                newCashUuid(), QStringLiteral("M-X-%1").arg(i, 6, 10, QLatin1Char('0')), registerId,
                sessionId, userId, start.addSecs(60 * i)));
    }
};

TEST_F(CashJournalTest, PeriodsIncludeTheirLastDayAndTheButtonSaysWhichDays) {
    // A period is half-open inside: it starts at midnight of the first day and ends at midnight
    // after the last. For 3 to 5 March the end is 6 March 00:00, which lets the whole of the 5th
    // in. Without a period there is no bound.
    const CashPeriod period = DateRange{QDate(2026, 3, 3), QDate(2026, 3, 5)};
    EXPECT_EQ(startOf(period), QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(endOf(period), QDateTime(QDate(2026, 3, 6), QTime(0, 0), Qt::LocalTime));
    EXPECT_FALSE(endOf(std::nullopt).has_value());
    EXPECT_EQ(FilterBar::periodLabel(period), QStringLiteral("03/03/2026 → 05/03/2026"));
    EXPECT_EQ(FilterBar::periodLabel(std::nullopt),
              translate(QStringLiteral("cash.filter.all_period")));

    const CashUser admin = linkedAdmin();
    const CashUser karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
    const CashRegister front =
        await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Comptoir")));
    services->cash.setTill(actorOf(karim));
    // Opening the session writes a movement of its own, even with an amount of 0. That is why the
    // journal counts three after two rows are inserted.
    const CashSession s = await(cash().registers().openSession(actorOf(karim), front.uuid, 0));
    // Two rows a minute apart fall on either side of the limit: 5 March 23:59 and 6 March 00:00.
    insertMovements(s.uuid, front.uuid, karim.uuid, 2,
                    QDateTime(QDate(2026, 3, 5), QTime(23, 59), Qt::LocalTime));
    auto* tab = showTab(new CashJournalMovementsTab(*services, actorOf(admin)));
    ASSERT_TRUE(until([tab] { return tab->live()->value().has_value(); }));
    EXPECT_EQ(tab->live()->value()->journal.count, 3);
    seams.dates.range = DateRange{QDate(2026, 3, 3), QDate(2026, 3, 5)};
    press(QStringLiteral("filterPeriod"));
    // Waits for both the period and the new result, because the count of 2 comes from a query that
    // runs after the choice. The two are the opening movement and the 23:59 sale.
    EXPECT_TRUE(until(
        [tab] { return tab->period().has_value() && tab->live()->value()->journal.count == 2; }));
    // 5 March 23:59 is in, 6 March 00:00 is out.
    EXPECT_EQ(tab->live()->value()->journal.newest.size(), 2);
    EXPECT_EQ(tab->live()->value()->journal.newest[0].reference, QStringLiteral("M-X-000000"));
    EXPECT_EQ(waitShown<QPushButton>(QStringLiteral("filterPeriod"))->text(),
              QStringLiteral("03/03/2026 → 05/03/2026"));
    // Closing the picker without a choice changes nothing; clearing goes back to every day.
    seams.dates.range.reset();
    press(QStringLiteral("filterPeriod"));
    // Nothing is expected to change, so there is no condition to poll for; pending events are
    // simply processed before the check.
    settleWidgets();
    EXPECT_TRUE(tab->period().has_value());
    press(QStringLiteral("filterPeriodClear"));
    EXPECT_TRUE(
        until([tab] { return !tab->period() && tab->live()->value()->journal.count == 3; }));
    EXPECT_EQ(waitShown<QPushButton>(QStringLiteral("filterPeriod"))->text(),
              translate(QStringLiteral("cash.filter.all_period")));
}

TEST_F(CashJournalTest, FiveHundredRowsAreShownTheFiguresAndTheExportHoldEveryMovement) {
    const CashHistory h = seedHistory();
    services->cash.setTill(actorOf(h.karim));
    // The opening adds one movement to the seeded ones, which makes nine besides the 501 inserted
    // below.
    const CashSession s =
        await(cash().registers().openSession(actorOf(h.karim), h.terrace.uuid, 0));
    // 501 rows are one more than the tab shows, so the limit is passed by these alone. At one a
    // minute from 08:00, the last falls at 16:20 on the same day.
    insertMovements(s.uuid, h.terrace.uuid, h.karim.uuid, 501,
                    QDateTime(QDate(2026, 3, 4), QTime(8, 0), Qt::LocalTime));
    auto* tab = showTab(new CashJournalMovementsTab(*services, actorOf(h.admin)));
    ASSERT_TRUE(until([tab] { return tab->live()->value().has_value(); }));
    const int all = tab->live()->value()->journal.count;
    EXPECT_EQ(all, 501 + 9);
    // Only the rows shown are read: the first 500 of the whole journal.
    QStringList newest, journal;
    for (const CashMovement& m : tab->live()->value()->journal.newest) newest << m.reference;
    for (const CashMovement& m : await(cash().reports().movements(actorOf(h.admin), {})))
        journal << m.reference;
    // Comparing with the start of the unfiltered report checks both the choice of rows and their
    // order.
    EXPECT_EQ(newest, journal.mid(0, 500));
    ASSERT_TRUE(until([&] { return tab->findChildren<MovementTile*>().size() == 500; }));
    auto* truncated = waitShown<QLabel>(QStringLiteral("journalTruncated"));
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->text(), translate(QStringLiteral("cash.journal.truncated")));
    // The label gives the full 510, not the 500 on screen.
    EXPECT_EQ(waitShown<QLabel>(QStringLiteral("journalCount"))->text(),
              translate(QStringLiteral("cash.journal.count"),
                        {{QStringLiteral("count"), QString::number(all)}}));
    // Every movement counts, the reversed one and its correction too; the floats and the
    // hand-over never.
    const MovementJournal& f = tab->live()->value()->journal;
    // 501 sales of 100 make 50100; with the seeded 5000, 1000 and 3000 the total is 59100. The sum
    // covers rows beyond the 500 shown, so it cannot come from the tiles.
    EXPECT_EQ(f.cashIn, 50100 + 5000 + 1000 + 3000);
    EXPECT_EQ(f.cashOut, 2000 + 1000);
    // The export holds every movement of the filter, not only those shown.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    // The answer is queued first, because the press leads to the file dialog, which takes it from
    // there.
    seams.files.answers = {path};
    press(QStringLiteral("journalExport"));
    EXPECT_TRUE(until([&] { return QFile::exists(path); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding, which matters
    // for accented text.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // One line for each movement and one for the header: 511 line ends for 510 movements.
    EXPECT_EQ(bytes.count("\r\n"), all + 1);
    EXPECT_EQ(bytes, await(cash().reports().movementsCsv(actorOf(h.admin), MovementFilter{})));
    EXPECT_EQ(seams.files.suggested.last(), QStringLiteral("mouvements-caisse-20260305-1000.csv"));
    EXPECT_EQ(snack(), translate(QStringLiteral("cash.export.saved"),
                                 {{QStringLiteral("file"),
                                   QStringLiteral("mouvements-caisse-20260305-1000.csv")}}));

    // The status filter set to valid leaves the reversed movement out.
    auto* status = waitShown<QComboBox>(QStringLiteral("filterStatus"));
    ASSERT_TRUE(status);
    // Changing the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the signal is emitted by hand on the next line.
    status->setCurrentIndex(status->findData(QStringLiteral("valid")));
    emit status->activated(status->currentIndex());
    // One movement fewer than before: 510 - 1 = 509, written as 501 + 8.
    EXPECT_TRUE(until([tab] {
        return tab->filter().status == MovementStatus::valid &&
               tab->live()->value()->journal.count == 501 + 8;
    }));
}

TEST_F(CashJournalTest, TheGapsTabGroupsByCashierAndDocumentsBothRowsOfAHandOver) {
    const CashHistory h = seedHistory();
    auto* tab = showTab(new CashJournalGapsTab(*services, actorOf(h.admin)));
    ASSERT_TRUE(until([&] { return rowNames(tab, QStringLiteral("gapRow_")).size() == 4; }));
    // Four rows from three records: each closing has one, while the accepted hand-over has two,
    // one for the gap found on receipt and one for the gap declared.
    EXPECT_EQ(
        rowNames(tab, QStringLiteral("gapRow_")),
        (QStringList{
            "gapRow_closing_" + h.forced.reference, "gapRow_closing_" + h.closing.reference,
            "gapRow_handover_" + h.accepted.reference, "gapRow_declared_" + h.accepted.reference}));
    auto* table = waitShown<QTableWidget>(QStringLiteral("gapsByCashier"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 3);
    // The largest net shortage first.
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Nadia Ouali"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("-15,00\u00a0DA"));
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("Karim Saidi"));
    // Selecting a cashier filters the tab, selecting it again clears the filter.
    emit table->cellClicked(0, 0);
    EXPECT_TRUE(until([&] {
        // The table is fetched again on each poll, since filtering may rebuild it and leave the
        // earlier pointer dangling. The short wait keeps one failed lookup from using up the time
        // of the outer poll. The selection must still be there on the row that remains.
        auto* t = waitShown<QTableWidget>(QStringLiteral("gapsByCashier"), 50);
        return tab->userId() == h.nadia.uuid && t && t->rowCount() == 1 &&
               t->item(0, 0)->isSelected();
    }));
    emit waitShown<QTableWidget>(QStringLiteral("gapsByCashier"))->cellClicked(0, 0);
    EXPECT_TRUE(until(
        [&] { return !tab->userId() && rowNames(tab, QStringLiteral("gapRow_")).size() == 4; }));

    // The sign choice: no surplus in this history.
    press(QStringLiteral("gapSign_positive"));
    EXPECT_TRUE(
        until([&] { return waitShown<QLabel>(QStringLiteral("journalNone"), 50) != nullptr; }));
    press(QStringLiteral("gapSign_nonZero"));
    ASSERT_TRUE(until([&] { return rowNames(tab, QStringLiteral("gapRow_")).size() == 4; }));

    // Documenting the declared gap documents the hand-over: both of its rows show the note.
    press(QStringLiteral("gapDocument_declared_") + h.accepted.reference);
    auto* message = waitShown<QWidget>(QStringLiteral("cashAskTextDialog"));
    ASSERT_TRUE(message);
    answer(QStringLiteral("Billet retrouvé"));
    const QString note = translate(QStringLiteral("cash.gap.resolved"),
                                   {{QStringLiteral("note"), QStringLiteral("Billet retrouvé")}});
    // Both rows are read from the same transfer, so one note has to appear at the end of each.
    EXPECT_TRUE(until([&] {
        auto* declared =
            waitShown<DenseRow>(QStringLiteral("gapRow_declared_") + h.accepted.reference, 50);
        auto* handover =
            waitShown<DenseRow>(QStringLiteral("gapRow_handover_") + h.accepted.reference, 50);
        return declared && handover && declared->subtitle().endsWith(note) &&
               handover->subtitle().endsWith(note);
    }));
    // The other row loses its button as well, since the hand-over can no longer be documented from
    // there.
    EXPECT_FALSE(
        waitShown<QPushButton>(QStringLiteral("gapDocument_handover_") + h.accepted.reference, 50));
    press(QStringLiteral("gapUndocumentedOnly"));
    // The two rows of the documented hand-over drop out, which leaves the two closings.
    EXPECT_TRUE(until([&] { return rowNames(tab, QStringLiteral("gapRow_")).size() == 2; }));
}

TEST_F(CashJournalTest, InArabicEachCashiersGapKeepsItsSignAndCurrencyInOrder) {
    // Set before the tab is built, so its texts and amounts are formatted for Arabic from the
    // start.
    Localization::instance().setLanguage(QStringLiteral("ar"));
    const CashHistory h = seedHistory();
    showTab(new CashJournalGapsTab(*services, actorOf(h.admin)));
    auto* table = waitShown<QTableWidget>(QStringLiteral("gapsByCashier"));
    ASSERT_TRUE(table);
    // A cell reads right to left: unless the amount is isolated, "-15,00 DA" shows as
    // "DA 15,00-".
    const QString net = table->item(0, 4)->text();
    // U+2068 opens a directional isolate and U+2069 closes it. Between them the amount is ordered
    // by itself, whatever the direction of the cell.
    EXPECT_EQ(net.front(), QChar(0x2068));
    EXPECT_EQ(net.back(), QChar(0x2069));
    EXPECT_TRUE(net.contains(QStringLiteral("-15,00"))) << net.toStdString();
}

TEST_F(CashJournalTest, AReaderSeesNoDocumentButton) {
    const CashHistory h = seedHistory();
    auto* tab = showTab(new CashJournalGapsTab(
        *services, cash().store().readOnlyActor(QStringLiteral("Comptable"))));
    // Waiting for the rows comes first: before they are loaded there would be no buttons for
    // anyone, and the check would pass for the wrong reason.
    ASSERT_TRUE(until([&] { return rowNames(tab, QStringLiteral("gapRow_")).size() == 4; }));
    EXPECT_TRUE(rowNames(tab, QStringLiteral("gapDocument_")).isEmpty());
}

TEST_F(CashJournalTest, HandOversExpandAndExportWithTheFormulaGuard) {
    const CashHistory h = seedHistory();
    // Gives one hand-over a comment that a spreadsheet would run as a formula, for the export
    // check at the end.
    await(db().execute(
        QStringLiteral("UPDATE cash_transfers SET outgoing_comment = '=SUM(A1)' WHERE uuid = ?"),
        h.refused.uuid));
    auto* tab = showTab(new CashJournalTransfersTab(*services, actorOf(h.admin)));
    ASSERT_TRUE(until([&] { return rowNames(tab, QStringLiteral("transferRow_")).size() == 3; }));
    auto* row = waitShown<QWidget>(QStringLiteral("transferRow_") + h.accepted.reference);
    // Found with findChild() because the details exist from the start but are hidden until the row
    // is expanded.
    auto* details = row->findChild<QWidget*>(QStringLiteral("transferDetails"));
    EXPECT_FALSE(details->isVisible());
    QTest::mouseClick(row->findChild<QToolButton*>(QStringLiteral("transferExpand")),
                      Qt::LeftButton);
    EXPECT_TRUE(details->isVisible());
    QStringList texts;
    for (QLabel* label : details->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pièce manquante | Manque un billet")));
    // The two amounts are expected as separate labels, so the gap of the sender and that of the
    // receiver are not added up.
    EXPECT_TRUE(texts.contains(QStringLiteral("-5,00\u00a0DA")));
    EXPECT_TRUE(texts.contains(QStringLiteral("-1,00\u00a0DA")));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("elsewhere.csv"));
    seams.files.answers = {path};
    press(QStringLiteral("transfersExport"));
    EXPECT_TRUE(until([&] { return QFile::exists(path); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // No value for any of the three filters, so this is the export of every hand-over.
    EXPECT_EQ(bytes, await(cash().reports().transfersCsv(actorOf(h.admin), std::nullopt,
                                                         std::nullopt, std::nullopt)));
    // The apostrophe makes a spreadsheet take the cell as text. A semicolon separates the cells,
    // so ";=SUM(A1)" would be a cell that still starts with the equals sign.
    EXPECT_TRUE(bytes.contains("'=SUM(A1)"));
    EXPECT_FALSE(bytes.contains(";=SUM(A1)"));
    // A negative amount also starts with a character that can open a formula, but it stays without
    // an apostrophe, so it can still be read as a number.
    EXPECT_TRUE(bytes.contains(";-5,00;"));
    // Saved under another name, the message still names the suggested one.
    EXPECT_EQ(snack(), translate(QStringLiteral("cash.export.saved"),
                                 {{QStringLiteral("file"),
                                   QStringLiteral("transferts-caisse-20260305-1000.csv")}}));
}

TEST_F(CashJournalTest, ClosingsShowTheirKindAndGapAndTheRegisterNarrowsThem) {
    const CashHistory h = seedHistory();
    auto* tab = showTab(new CashJournalClosingsTab(*services, actorOf(h.admin)));
    ASSERT_TRUE(until([&] { return rowNames(tab, QStringLiteral("closingRow_")).size() == 2; }));
    auto* forced = waitShown<DenseRow>(QStringLiteral("closingRow_") + h.forced.reference);
    EXPECT_TRUE(forced->title().endsWith(translate(QStringLiteral("cash.enum.closing.forced"))));
    EXPECT_TRUE(forced->subtitle().contains(QStringLiteral("« Fin de journée »")));
    // The archived register is still in the drop-down; choosing the terrace keeps its closing.
    auto* registers = waitShown<QComboBox>(QStringLiteral("filterRegister"));
    // Three registers, the archived one included, and the entry for all of them.
    EXPECT_EQ(registers->count(), 4);
    registers->setCurrentIndex(registers->findData(h.terrace.uuid));
    // Emitted by hand, as setCurrentIndex() alone does not count as the user's choice.
    emit registers->activated(registers->currentIndex());
    // Just the forced closing belongs to the terrace, so the other row has to disappear.
    EXPECT_TRUE(until([&] {
        return rowNames(tab, QStringLiteral("closingRow_")) ==
               QStringList{QStringLiteral("closingRow_") + h.forced.reference};
    }));
}

// Every filter keeps its name on screen: the drop-downs all read "All" until one is chosen.
TEST_F(CashJournalTest, EveryTabsFiltersAreNamedOnScreen) {
    const CashHistory h = seedHistory();
    const char* tabs[] = {"movements", "gaps", "transfers", "closings"};
    for (const char* name : tabs) {
        // Each tab is opened through its address, in a view of its own, so one tab's filters
        // cannot answer for another's.
        TestLocation location(QStringLiteral("/financials/cash_journal?tab=") +
                              QString::fromLatin1(name));
        auto* view = showTab(new CashJournalView(*services, location, actorOf(h.admin)));
        // The filter must be visible and not merely exist, because the labels are judged by what
        // is on screen.
        ASSERT_TRUE(until([&] {
            return view->findChild<QComboBox*>("filterRegister") &&
                   view->findChild<QComboBox*>("filterRegister")->isVisible();
        })) << name;
        const QStringList faults = unlabelledInputs(view);
        EXPECT_TRUE(faults.isEmpty()) << name << ": " << faults.join(u',').toStdString();
        auto* registerName = view->findChild<QLabel*>("filterRegisterLabel");
        ASSERT_NE(registerName, nullptr) << name;
        EXPECT_EQ(registerName->text(), translate(QStringLiteral("cash.filter.register")));
        view->window()->close();
    }
}

// Works both ways: the key "closings" in the address opens index 3, and choosing index 1 writes
// the key "gaps" back.
TEST_F(CashJournalTest, TheJournalViewKeepsItsTabInTheLocation) {
    const CashUser admin = linkedAdmin();
    TestLocation location(QStringLiteral("/financials/cash_journal?tab=closings"));
    auto* view = showTab(new CashJournalView(*services, location, actorOf(admin)));
    auto* tabs = view->tabs();
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_TRUE(waitShown<QWidget>(QStringLiteral("journalClosingsTab")));
    tabs->tabBar()->setCurrentIndex(1);
    settleWidgets();
    EXPECT_EQ(QUrlQuery(QUrl(location.replaced.last())).queryItemValue(QStringLiteral("tab")),
              QStringLiteral("gaps"));
}

TEST_F(CashJournalTest, ExportsNameTheirStampAndWriteNothingWhenCancelled) {
    // The stamp is year, month, day, a hyphen, then hours and minutes, each padded with zeros:
    // 9:05 on 3 March 2025 gives 20250303-0905, and midnight gives 0000.
    struct Case {
        QDateTime at;
        const char* stamp;
    } cases[] = {{QDateTime(QDate(2025, 3, 3), QTime(9, 5), Qt::LocalTime), "20250303-0905"},
                 {QDateTime(QDate(2025, 12, 31), QTime(0, 0), Qt::LocalTime), "20251231-0000"},
                 {QDateTime(QDate(2026, 1, 9), QTime(23, 59), Qt::LocalTime), "20260109-2359"}};
    for (const Case& c : cases) EXPECT_EQ(stamp(c.at), QString::fromLatin1(c.stamp));
    QTemporaryDir folder;
    int produced = 0;
    // Cancelled: nothing written, nothing said.
    UIHelper::showSnackBar(QStringLiteral("-"));
    await(saveExport(seams.files, host, QStringLiteral("x.csv"),
                     [&produced]() -> QCoro::Task<QByteArray> {
                         // Counts the runs, to show that the content is produced once even though
                         // the dialog is then cancelled.
                         ++produced;
                         co_return QByteArrayLiteral("a;b\r\n");
                     }));
    EXPECT_EQ(produced, 1);
    // The "-" put there beforehand is still the last message, so the cancelled export said
    // nothing.
    EXPECT_EQ(snack(), QStringLiteral("-"));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    // Nothing to write: no dialog.
    const qsizetype asked = seams.files.suggested.size();
    await(saveExport(seams.files, host, QStringLiteral("y.csv"),
                     []() -> QCoro::Task<QByteArray> { co_return QByteArray(); }));
    EXPECT_EQ(seams.files.suggested.size(), asked);
    // A refused producer never opens the dialog.
    await(saveExport(seams.files, host, QStringLiteral("z.csv"), []() -> QCoro::Task<QByteArray> {
        throw CashException(QStringLiteral("forbidden"));
        // Not reached, but needed: co_return is what makes this lambda a coroutine. Without it the
        // exception would leave the call itself instead of being raised when the task is awaited.
        co_return QByteArray();
    }));
    EXPECT_EQ(seams.files.suggested.size(), asked);
    // The refusal is not lost: its code "forbidden" is shown as the matching translated message.
    EXPECT_EQ(snack(), translate(QStringLiteral("cash.err.forbidden")));
}

}  // namespace
