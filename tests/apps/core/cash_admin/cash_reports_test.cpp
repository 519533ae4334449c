/*
 * Checks the cash reports against a seeded history: session cards, audit entries, CSV and PDF
 * exports, and the tab chosen by the page location. Most tests mount one tab, wait for its rows,
 * press a filter or export button, then compare the visible widgets with service results or with
 * files in a temporary folder. The file dialog is replaced by a seam that hands out prepared paths
 * and records the suggested names. Reading the PDF back needs the programs pdftotext and pdffonts.
 * The language is shared by the whole process, so tests that change it put French back at the end.
 */
#include "apps/core/cash/pages/cash_exports.h"
#include "apps/core/cash/pages/cash_reports_page.h"
#include "apps/core/cash/widgets/live_data.h"
#include "tests/apps/core/cash_admin/cash_admin_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Runs the program without a shell and waits up to 30 seconds. If it is not installed or does not
// finish, the expectation fails with its name and the output read so far is returned. EXPECT is
// used because ASSERT cannot appear in a function that returns a value.
QString runProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class CashReportsTest : public CashAdminFixture {
  protected:
    void SetUp() override {
        CashAdminFixture::SetUp();
        grant({"view_accounting"});
    }
    // The window becomes the tab's parent through the layout, so it also takes care of deleting
    // it. The tab comes back with its own type for calls such as reportPdf.
    template <typename W>
    W* showTab(W* tab) {
        auto* window = own(new QWidget);
        (new QVBoxLayout(window))->addWidget(tab);
        window->resize(1280, 900);
        window->show();
        return tab;
    }
    // Hidden widgets are left out, so the result reflects what a user would see. The prefix finds
    // the cards without knowing their references.
    static QStringList names(QWidget* root, const QString& prefix) {
        QStringList found;
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->objectName().startsWith(prefix) && w->isVisible()) found << w->objectName();
        return found;
    }
    // The audit entries shown (the card that holds them is "auditRows").
    static qsizetype auditRows(QWidget* root) {
        qsizetype n = 0;
        for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("auditRow")))
            n += w->isVisible() ? 1 : 0;
        return n;
    }
    static QString cellText(QWidget* card, const char* cell) {
        auto* box = card->findChild<QWidget*>(QString::fromLatin1(cell));
        if (!box) return QStringLiteral("<none>");
        const QList<QLabel*> labels = box->findChildren<QLabel*>();
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
};

TEST_F(CashReportsTest, SessionCardsShowTheirCountsGapsAndHandOvers) {
    const CashHistory h = seedHistory();
    services->cash.setTill(actorOf(h.karim));
    // Opened on top of the seeded history so that a running session appears beside the ended ones.
    const CashSession open =
        await(cash().registers().openSession(actorOf(h.karim), h.terrace.uuid, 700));
    auto* tab =
        showTab(new CashReportsSessionsTab(*services, actorOf(h.admin), QStringLiteral("Atlas")));
    // Three seeded sessions plus the one just opened.
    ASSERT_TRUE(until([&] { return names(tab, QStringLiteral("sessionCard_")).size() == 4; }));
    // Ended by an accepted hand-over: its declaration is the count, its declared gap the gap.
    auto* first = waitShown<QWidget>(QStringLiteral("sessionCard_S-C01-000001"));
    // The amount and the currency are joined by a no-break space, so an ordinary space here would
    // not match.
    EXPECT_EQ(cellText(first, "cellCounted"), QStringLiteral("125,00\u00a0DA"));
    // The gap is the count minus the expected amount: 125,00 declared against 130,00 expected.
    EXPECT_EQ(cellText(first, "cellGap"), QStringLiteral("-5,00\u00a0DA"));
    EXPECT_EQ(cellText(first, "cellGapReason"), QStringLiteral("Pièce manquante"));
    EXPECT_EQ(cellText(first, "cellNext"), h.accepted.reference + QStringLiteral(" (Nadia Ouali)"));
    auto* second = waitShown<QWidget>(QStringLiteral("sessionCard_S-C01-000002"));
    // The same hand-over seen from the receiving side: the first session names the recipient, this
    // one names the giver.
    EXPECT_EQ(cellText(second, "cellPrevious"),
              h.accepted.reference + QStringLiteral(" (Karim Saidi)"));
    // Its last hand-over, cancelled before the closing, is its next one whatever its status.
    EXPECT_EQ(cellText(second, "cellNext"),
              h.cancelled.reference + QStringLiteral(" (Karim Saidi)"));
    EXPECT_EQ(cellText(second, "cellGap"), QStringLiteral("-14,00\u00a0DA"));
    // A running session: no end, count nor gap; the balance from its movements.
    auto* running = waitShown<QWidget>(QStringLiteral("sessionCard_") + open.reference);
    EXPECT_EQ(cellText(running, "cellEnd"), QStringLiteral("-"));
    EXPECT_EQ(cellText(running, "cellCounted"), QStringLiteral("-"));
    EXPECT_EQ(cellText(running, "cellGap"), QStringLiteral("-"));
    // The reason cell is not created at all here, unlike the gap cell, which exists and shows a
    // dash.
    EXPECT_EQ(cellText(running, "cellGapReason"), QStringLiteral("<none>"));
    // Nothing has moved since the opening with 700, so the expected balance is 7,00.
    EXPECT_EQ(cellText(running, "cellTheoretical"), QStringLiteral("7,00\u00a0DA"));
    EXPECT_EQ(running->findChild<Pill*>(QStringLiteral("sessionStatus"))->text(),
              translate(QStringLiteral("cash.enum.session.open")));

    // "Surplus" lists nothing here; "Shortage" leaves the running session out; "All" brings it
    // back.
    press(QStringLiteral("sessionSign_positive"));
    EXPECT_TRUE(
        until([&] { return waitShown<QLabel>(QStringLiteral("reportsNone"), 50) != nullptr; }));
    press(QStringLiteral("sessionSign_negative"));
    // The three seeded sessions all have a shortage, so only the running one, which has no gap
    // yet, drops out.
    EXPECT_TRUE(until([&] { return names(tab, QStringLiteral("sessionCard_")).size() == 3; }));
    press(QStringLiteral("sessionSign_any"));
    EXPECT_TRUE(until([&] { return names(tab, QStringLiteral("sessionCard_")).size() == 4; }));
}

// Uses Arabic for the interface and the register name, so the PDF needs a font that covers that
// script. The cashier filter is set before either export, which lets the two files show how
// differently they treat it.
TEST_F(CashReportsTest, TheCsvFollowsTheCashierWhileThePdfHoldsEveryCashierInTajawal) {
    Localization::instance().setLanguage(QStringLiteral("ar"));
    const CashHistory h = seedHistory();
    await(cash().registers().renameRegister(actorOf(h.admin), h.front.uuid,
                                            QStringLiteral("الصندوق الرئيسي")));
    auto* tab =
        showTab(new CashReportsSessionsTab(*services, actorOf(h.admin), QStringLiteral("أطلس")));
    ASSERT_TRUE(until([&] { return names(tab, QStringLiteral("sessionCard_")).size() == 3; }));
    auto* cashier = waitShown<QComboBox>(QStringLiteral("filterCashier"));
    cashier->setCurrentIndex(cashier->findData(h.nadia.uuid));
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the signal is
    // sent by hand to stand for that choice.
    emit cashier->activated(cashier->currentIndex());
    ASSERT_TRUE(until([&] { return names(tab, QStringLiteral("sessionCard_")).size() == 1; }));

    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("s.csv"));
    const QString pdf = folder.filePath(QStringLiteral("r.pdf"));
    // Answers are listed in the order of the exports, so the CSV button must be pressed before the
    // PDF one.
    seams.files.answers = {csv, pdf};
    press(QStringLiteral("reportsCsv"));
    EXPECT_TRUE(until([&] { return QFile::exists(csv); }));
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    const QByteArray sessions = csvFile.readAll();
    // One heading line and one line for Nadia's session, each ended by a carriage return and a
    // line feed.
    EXPECT_EQ(sessions.count("\r\n"), 2);
    EXPECT_TRUE(sessions.contains("Nadia Ouali"));
    // The name is the same although the interface is in Arabic, and its time stamp can be a
    // constant because the fixture supplies the clock.
    EXPECT_EQ(seams.files.suggested.last(), QStringLiteral("sessions-caisse-20260305-1000.csv"));

    press(QStringLiteral("reportsPdf"));
    // Building the PDF may take longer than writing the CSV, so this wait has a larger limit.
    EXPECT_TRUE(until([&] { return QFile::exists(pdf); }, 15000));
    EXPECT_EQ(seams.files.suggested.last(), QStringLiteral("rapport-caisse-20260305-1000.pdf"));
    // The dash makes pdftotext write to standard output, which is what runProgram returns.
    const QString text = runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Includes the two sessions that the cashier filter hides on screen.
    for (const char* reference : {"S-C01-000001", "S-C01-000002", "S-C02-000001"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(reference))) << reference;
    const QString fonts = runProgram(QStringLiteral("pdffonts"), {pdf});
    bool tajawal = false;
    for (const QString& line : fonts.split(u'\n'))
        if (line.contains(QStringLiteral("Tajawal"))) {
            tajawal = true;
            // pdffonts prints yes or no in columns after the font's name; the surrounding spaces
            // keep the match to such a column.
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
        }
    EXPECT_TRUE(tajawal) << fonts.toStdString();
    Localization::instance().setLanguage(QStringLiteral("fr"));
}

TEST_F(CashReportsTest, AMissingFontFailsThePdfExportBeforeAnyDialog) {
    const CashHistory h = seedHistory();
    auto* tab = showTab(new CashReportsSessionsTab(*services, actorOf(h.admin), QString()));
    ASSERT_TRUE(until([&] { return names(tab, QStringLiteral("sessionCard_")).size() == 3; }));
    // Taken before the export: if the count has not moved afterwards, no file dialog was opened.
    const qsizetype asked = seams.files.suggested.size();
    // saveExport receives a function and not a finished document, so a failure while building the
    // content can surface before a path is asked for.
    await(saveExport(seams.files, host, QStringLiteral("r.pdf"), [tab]() {
        // The second font file is a valid one, so a single missing file is enough to make the
        // export fail.
        return tab->reportPdf(
            {QStringLiteral(":/fonts/tajawal/missing.ttf"), cashPdfFontFiles()[1]});
    }));
    EXPECT_EQ(seams.files.suggested.size(), asked);
    // Compares the fixed start of the message, because the detail after it depends on the failure.
    EXPECT_TRUE(snack().startsWith(
        translate(QStringLiteral("cash.err.unexpected"), {{QStringLiteral("error"), QString()}})))
        << snack().toStdString();
    // A file that is no font is refused the same way.
    QTemporaryDir folder;
    const QString notFont = folder.filePath(QStringLiteral("x.ttf"));
    QFile file(notFont);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font");
    file.close();
    // The error raised while loading comes out of await as an exception. The file exists and can
    // be read, so it is its content that is refused.
    EXPECT_THROW(await(cashPdfTheme({notFont, notFont})), std::exception);
    // Called without files, it uses its default fonts; both weights must be loaded.
    const CashPdfTheme theme = await(cashPdfTheme());
    EXPECT_FALSE(theme.regular.isEmpty());
    EXPECT_FALSE(theme.bold.isEmpty());
}

// Compares the number of rows on screen with what the service returns for the same actor and
// severity, so the seeded history can change without changing the expected counts.
TEST_F(CashReportsTest, TheAuditLogFiltersBySeverityAndNamesEveryAction) {
    const CashHistory h = seedHistory();
    auto* tab = showTab(new CashReportsAuditTab(*services, actorOf(h.admin)));
    ASSERT_TRUE(until([&] { return auditRows(tab) > 0; }));
    const QList<CashAuditLog> all =
        await(cash().reports().auditLog(actorOf(h.admin), std::nullopt));
    EXPECT_EQ(auditRows(tab), all.size());
    press(QStringLiteral("audit_warning"));
    const QList<CashAuditLog> warnings =
        await(cash().reports().auditLog(actorOf(h.admin), AuditSeverity::warning));
    // With no warning in the history, an empty list would satisfy the next check without proving
    // that the filter works.
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(until([&] { return auditRows(tab) == warnings.size(); }));
    // The severity buttons exclude one another: choosing one releases "All".
    EXPECT_TRUE(waitShown<QPushButton>(QStringLiteral("audit_warning"))->isChecked());
    EXPECT_FALSE(waitShown<QPushButton>(QStringLiteral("auditAll"))->isChecked());
    press(QStringLiteral("auditAll"));
    EXPECT_TRUE(until([&] { return auditRows(tab) == all.size(); }));
    // The entry whose details are not JSON shows them as stored.
    bool raw = false;
    // The place of this entry in the list is not assumed, so the rows are scanned and one match is
    // enough.
    for (DenseRow* row : tab->findChildren<DenseRow*>())
        raw = raw ||
              row->subtitle().endsWith(QStringLiteral("Kordavel Cash · backup written to disk"));
    EXPECT_TRUE(raw);

    // In a JSON object, null members are dropped, strings lose their quotes and the rest is
    // written as key and value pairs.
    EXPECT_EQ(auditDetailsText(QStringLiteral("{\"a\":1,\"b\":null,\"c\":\"x\",\"d\":true}")),
              QStringLiteral("a: 1, c: x, d: true"));
    // Valid JSON that is not an object is shown as it is.
    EXPECT_EQ(auditDetailsText(QStringLiteral("[1,2]")), QStringLiteral("[1,2]"));
    // An action with no translation falls back to its key, so an entry is never left without a
    // text.
    EXPECT_EQ(auditActionText(QStringLiteral("something_new")), QStringLiteral("something_new"));
    // Action texts follow the current language at the time of the call, so it is switched before
    // the table is checked.
    Localization::instance().setLanguage(QStringLiteral("en"));
    const std::pair<const char*, const char*> texts[] = {
        {"admin_pin_recovered", "Administrator PIN recovered"},
        {"admin_profile_created", "Cash administrator profile created"},
        {"anomaly_flagged", "Anomaly flagged"},
        {"anomaly_resolved", "Anomaly resolved"},
        {"auth_failure", "Wrong PIN"},
        {"auth_inactive", "Deactivated profile refused"},
        {"auth_locked", "Attempt on a locked profile"},
        {"auth_lockout", "Profile locked (too many attempts)"},
        {"auth_success", "Successful sign-in"},
        {"backup_exported", "Backup exported"},
        {"backup_restored", "Backup restored"},
        {"consistency_anomaly", "Inconsistency found at start-up"},
        {"gap_documented", "Gap documented"},
        {"mode_admin", "Switched to administration"},
        {"mode_admin_refused", "Administration refused"},
        {"mode_till", "Switched to till mode"},
        {"movement_recorded", "Movement recorded"},
        {"movement_reversed", "Movement reversed"},
        {"permission_denied", "Access denied"},
        {"pin_changed", "PIN changed by its owner"},
        {"pin_reset", "PIN reset by the administrator"},
        {"register_archived", "Register archived"},
        {"register_created", "Register created"},
        {"register_released", "Register released from its device"},
        {"register_renamed", "Register renamed"},
        {"register_restored", "Register restored"},
        {"session_closed", "Register closed"},
        {"session_force_closed", "Forced closing by administrator"},
        {"session_opened", "Register opened"},
        {"settings_saved", "Settings changed"},
        {"station_bound", "Station bound to the account"},
        {"takeover_interrupted", "Take-over interrupted (restart)"},
        {"takeover_started", "Take-over started"},
        {"takeover_wrong_user", "Take-over by another cashier refused"},
        {"transfer_accepted", "Take-over confirmed"},
        {"transfer_cancelled", "Hand-over cancelled"},
        {"transfer_declared", "Hand-over declared"},
        {"transfer_reassigned", "Hand-over reassigned"},
        {"transfer_refused", "Hand-over refused"},
        {"user_activated", "Profile activated"},
        {"user_created", "Profile created"},
        {"user_deactivated", "Profile deactivated"},
        {"user_deleted", "Profile deleted"},
        {"user_updated", "Profile updated"},
    };
    // Guards the table itself: adding or removing a row means updating this number as well.
    EXPECT_EQ(std::size(texts), 44u);
    // The action is printed on failure, since the loop would otherwise not show which row is
    // wrong.
    for (const auto& [action, text] : texts)
        EXPECT_EQ(auditActionText(QString::fromLatin1(action)), QString::fromUtf8(text)) << action;
    Localization::instance().setLanguage(QStringLiteral("fr"));
}

TEST_F(CashReportsTest, TheReportsViewKeepsItsTabInTheLocation) {
    const CashUser admin = linkedAdmin();
    TestLocation location(QStringLiteral("/financials/cash_history?tab=audit"));
    auto* view = showTab(new CashReportsView(*services, location, actorOf(admin), QString()));
    // The location names the audit tab before the view is built, so the view must open on its
    // second tab without a click.
    EXPECT_EQ(view->tabs()->currentIndex(), 1);
    EXPECT_TRUE(waitShown<QWidget>(QStringLiteral("reportsAuditTab")));
}

}  // namespace
