/*
 * Holds the exported forms of the cash report to exact values: the three CSV files, the cells and
 * amounts they are made of, and the printed PDF. Most tests first write one fixed history of
 * sessions, movements and hand-overs through the fixture, then ask the report service for bytes.
 * CSV bytes are compared with stored files or cut back into rows. PDF bytes go to a temporary file
 * that pdfinfo and pdftotext read, so those tools must be installed. The formatting helpers are
 * called directly, without a history.
 */
#include "core/services/management/cash/cash_report_format.h"
#include "tests/core/services/management/cash/cash_report/cash_report_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>

#include <limits>

using namespace kordavel;
using kordavel::test::await;

namespace cash_report_export_tests {

// The text of a PDF as poppler's tools read it.
struct PrintedReport {
    // The path is built from the temporary directory, which works because dir is declared before
    // it. The local QFile closes when the constructor ends, so the bytes are on disk before a tool
    // opens them.
    explicit PrintedReport(const QByteArray& bytes) : path(dir.filePath("report.pdf")) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Runs one tool to its end, waiting 30 seconds at most, and returns its standard output. A
    // failure is recorded with EXPECT, because ASSERT cannot leave a function that returns a
    // value; the caller then goes on with whatever text came out.
    static QString run(const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    QStringList pages() const {
        // The "-" sends the text to standard output. pdftotext ends a page with a form feed, so
        // splitting two pages gives three pieces; the blank last one is dropped below to keep one
        // entry per page.
        QStringList pages = run("pdftotext", {"-layout", path, "-"}).split(QChar(u'\f'));
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }
    int pageCount() const {
        static const QRegularExpression re("Pages:\\s+(\\d+)");
        // Without a match the captured text is empty and the count comes out as 0, which the
        // tests' expectations then reject.
        return re.match(run("pdfinfo", {path})).captured(1).toInt();
    }
    // The PDF writer stores whole points, so a size is only exact to half a point.
    QSizeF pageSize() const {
        static const QRegularExpression re("Page size:\\s+([\\d.]+) x ([\\d.]+) pts");
        const QRegularExpressionMatch m = re.match(run("pdfinfo", {path}));
        return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    // Deletes the directory and the report in it when the object goes, so the object must outlive
    // its reads. It has to stay above path, which is initialised from it.
    QTemporaryDir dir;
    QString path;
};

// Turns each run of spaces and line breaks into one space. The column padding of pdftotext's
// layout mode would otherwise break up phrases that the tests look for.
QString simplified(const QString& text) {
    return text.simplified();
}

class CashReportExportTest : public kordavel::test::CashReportFixture {
  protected:
    // Two registers (the second archived since), three sessions, their movements and
    // hand-overs: a session closed with a shortage after a refused hand-over, one handed over
    // with a surplus, and the session that took it over.
    void addHistory() {
        // Kept in members because the tests filter on the registers' ids and the sessions below
        // refer to them.
        front = addRegister("C01", "Front");
        side = addRegister("C02", "Side", RegisterStatus::open, {.archived = true});
        const CashSession s1 = addSession(front, cashier, "S-C01-000001", at(8, 0),
                                          SessionStatus::closed, 5000, {.endedAt = at(9, 0)});
        addMovement(s1, "M-C01-000001", MovementKind::openingFloat, MovementDirection::none, 5000,
                    at(8, 0));
        addMovement(s1, "M-C01-000002", MovementKind::cashSale, MovementDirection::inflow, 2500,
                    at(8, 10), {.externalRef = "TK/1/2024"});
        // The reason holds the separator of the CSV files, so its cell has to be quoted. The
        // status given here replaces the "valid" that addMovement starts from.
        const CashMovement out = addMovement(
            s1, "M-C01-000003", MovementKind::manualOut, MovementDirection::outflow, 700, at(8, 20),
            {.reason = "Taxi; airport", .status = MovementStatus::reversed});
        // Undoes the 700 above and names it as its origin. The reason starts with a minus sign,
        // one of the beginnings that a text cell guards with an apostrophe.
        addMovement(s1, "M-C01-000004", MovementKind::correction, MovementDirection::inflow, 700,
                    at(8, 30), {.reason = "-reverse taxi", .originMovementId = out.uuid});
        addMovement(s1, "M-C01-000005", MovementKind::cashSale, MovementDirection::inflow, 900,
                    at(8, 40), {}, CashPaymentMode::card);
        // A movement whose register, session, user and origin this device does not know.
        CashSession elsewhere = s1;
        // These three ids are what addMovement takes from a session, so changing them in the copy
        // is enough to detach the movement from s1.
        elsewhere.uuid = newCashUuid();
        elsewhere.registerId = newCashUuid();
        elsewhere.cashierId = newCashUuid();
        addMovement(elsewhere, "M-X-000001", MovementKind::manualIn, MovementDirection::inflow, 100,
                    at(8, 50), {.originMovementId = newCashUuid()});
        // Declared 6700 against 6800 gives a stored gap of -100. It must not be taken for the
        // session's gap, since the hand-over was refused.
        const CashTransfer refused =
            addTransfer(s1, admin, "T-C01-000001", TransferStatus::refused, at(8, 55), 6800, 6700,
                        {.outgoingComment = "Short by one",
                         .decidedAt = at(8, 58),
                         .decisionReason = "Recount"});
        linkTransfers(s1, std::nullopt, refused.uuid);
        // Counted 5566 against 6800 gives -1234, the "-12.34 DA" looked for in the printed report.
        // The comment has a separator, quotes and a line break, the three reasons for quoting a
        // cell in one text.
        addClosing(s1, "CL-C01-000001", at(9, 0), 6800, 5566, {.comment = "Short; \"bad\"\nday"});

        const CashSession s2 = addSession(
            side, cashier, "S-C02-000001", at(9, 30), SessionStatus::transferred, 123456789,
            {.endedAt = at(10, 0), .finalTheoretical = std::optional<qint64>(123456789)});
        // Declared 123457289 against 123456789 gives +500, printed as "+5.00 DA". The incoming
        // cashier counts the same sum, so the take-over gap is a real 0 and not a missing value.
        // One comment starts like a formula and the other is present but empty.
        const CashTransfer accepted = addTransfer(
            s2, admin, "T-C02-000001", TransferStatus::accepted, at(9, 58), 123456789, 123457289,
            {.outgoingComment = "=HYPERLINK(\"x\")",
             .countedAmount = std::optional<qint64>(123457289),
             .handoverGap = std::optional<qint64>(0),
             .incomingComment = QString(""),
             .decidedAt = at(10, 0),
             .gapResolution = "Checked"});
        linkTransfers(s2, std::nullopt, accepted.uuid);
        // A closing row beside the hand-over does not take its place.
        addClosing(s2, "CL-C02-000001", at(10, 0), 123456789, 0, {.comment = "ignored"});
        // Opens at the instant s2 ends, with the amount that was declared and counted at the
        // hand-over.
        const CashSession s3 =
            addSession(side, admin, "S-C02-000002", at(10, 0), SessionStatus::open, 123457289,
                       {.openingKind = OpeningKind::handover});
        linkTransfers(s3, accepted.uuid, std::nullopt);
    }

    CashRegister front;
    CashRegister side;
};

// Compares whole files, so a change of column order, line ends, number form or row order shows up
// here and needs new expected files. The empty filters let the full history through.
TEST_F(CashReportExportTest, CsvFilesMatchTheirExpectedBytes) {
    addHistory();
    EXPECT_EQ(await(reports.sessionsCsv(*adminActor, {})), expectedFile("sessions.csv"));
    EXPECT_EQ(await(reports.movementsCsv(*adminActor, {})), expectedFile("movements.csv"));
    EXPECT_EQ(await(reports.transfersCsv(*adminActor, std::nullopt, std::nullopt, std::nullopt)),
              expectedFile("transfers.csv"));
}

TEST_F(CashReportExportTest, CsvFilesFollowTheReportFiltersAndTheLanguage) {
    addHistory();
    const QByteArray bom("\xEF\xBB\xBF");
    // Only s2 has a surplus (+500): s1 is short and s3 is still open without a gap. Both sales are
    // kept although one was paid by card, the newer first, and the last file is limited to the
    // front register.
    const QList<QByteArray> files = {
        await(reports.sessionsCsv(*adminActor, {.sign = GapSign::positive})),
        await(reports.movementsCsv(*adminActor, {.kind = MovementKind::cashSale})),
        await(reports.transfersCsv(*adminActor, std::nullopt, front.uuid, std::nullopt)),
    };
    const QList<QStringList> firstCells = {
        {"S-C02-000001"}, {"M-C01-000005", "M-C01-000002"}, {"T-C01-000001"}};
    for (int i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(files[i].startsWith(bom));
        // Skips the three bytes of the mark. Each row ends with "\r\n", so the split leaves an
        // empty last piece, which is checked and taken off before the header is removed.
        QStringList lines = QString::fromUtf8(files[i].mid(3)).split("\r\n");
        EXPECT_EQ(lines.takeLast(), "");
        lines.removeFirst();
        QStringList cells;
        // Cutting at the first separator is enough here, because the references in the first
        // column contain none and are not quoted.
        for (const QString& line : lines) cells.append(line.section(u';', 0, 0));
        EXPECT_EQ(cells, firstCells[i]) << i;
    }

    // An export without rows: the mark, the header and one line end. Headers follow the
    // language; the French ones come from the same keys.
    Localization::instance().setLanguage("fr");
    // 20 May lies after the whole history, so the filter leaves no row.
    const QByteArray empty = await(reports.sessionsCsv(
        *adminActor, {.from = at(0, 0, 20), .to = std::nullopt, .userId = std::nullopt}));
    EXPECT_EQ(empty, bom + QStringLiteral("Session;Caisse;Caissier;Début;Fin;Origine du fond;Fond "
                                          "de départ;Entrées;Sorties;Solde théorique;Montant "
                                          "compté;Écart;Motif de l'écart;Transfert "
                                          "précédent;Transfert suivant;Statut\r\n")
                               .toUtf8());
    const QByteArray noMoves = await(reports.movementsCsv(*adminActor, {.from = at(0, 0, 20)}));
    EXPECT_EQ(noMoves, bom + QStringLiteral("Identifiant;Date;Caisse;Session;Caissier;Type;Sens;"
                                            "Montant;Mode de paiement;Motif;Référence;Statut;"
                                            "Mouvement d'origine\r\n")
                                 .toUtf8());
    const QByteArray noTransfers =
        await(reports.transfersCsv(*adminActor, at(0, 0, 20), std::nullopt, std::nullopt));
    EXPECT_EQ(noTransfers,
              bom + QStringLiteral("Identifiant;Caisse;Caissier sortant;Caissier entrant;Demandé "
                                   "le;Solde théorique;Déclaré par le sortant;Écart déclaré;Compté "
                                   "par l'entrant;Écart de prise;Décidé le;Statut;Commentaires;"
                                   "Documentation de l'écart\r\n")
                        .toUtf8());
    // The language is a setting of the whole process; it is put back for tests that do not choose
    // one themselves.
    Localization::instance().setLanguage("en");
}

TEST_F(CashReportExportTest, CellsAndAmountsHaveTheirExportedForms) {
    struct Amount {
        std::optional<qint64> minor;
        QString csv;
        QString pdf;
        QString pdfSigned;
    };
    // In the CSV form an amount has a decimal comma, no grouping and no currency. -5 checks that
    // the sign survives when the whole part is 0. With the sign asked for, 500 gains a plus but 0
    // does not. A missing amount is an empty cell in the CSV and a dash in print.
    const QList<Amount> amounts = {
        // The report is printed in English here: its figures are in the English form.
        {-5, "-0,05", "-0.05 DA", "-0.05 DA"},
        {0, "0,00", "0.00 DA", "0.00 DA"},
        {500, "5,00", "5.00 DA", "+5.00 DA"},
        {-1234, "-12,34", "-12.34 DA", "-12.34 DA"},
        {123456789, "1234567,89", "1,234,567.89 DA", "+1,234,567.89 DA"},
        {std::nullopt, "", "-", "-"},
    };
    for (const Amount& a : amounts) {
        // A missing amount gives no text at all, which is compared here as an empty string.
        EXPECT_EQ(cash_report::csvMoney(a.minor).value_or(QString()), a.csv) << a.csv.toStdString();
        EXPECT_EQ(cash_report::pdfMoney(a.minor, "DA", false), a.pdf);
        EXPECT_EQ(cash_report::pdfMoney(a.minor, "DA", true), a.pdfSigned);
    }

    // The smallest 64-bit value has no positive counterpart, so code that negates the amount
    // before splitting it would overflow here.
    EXPECT_EQ(cash_report::csvMoney(std::numeric_limits<qint64>::min()), "-92233720368547758,08");

    struct Cell {
        std::optional<QString> value;
        QString written;
    };
    // A separator, a quote or a line break puts the cell in quotes, with inner quotes doubled. A
    // text that starts with =, +, -, @, a tab or a carriage return gets an apostrophe first, which
    // keeps a spreadsheet from reading it as a formula. "\rx" needs both, and the apostrophe goes
    // inside the quotes. "a=b" stays as it is, since its first character is harmless.
    const QList<Cell> cells = {
        {std::nullopt, ""},
        {"", ""},
        {"plain text", "plain text"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+2", "'=1+2"},
        {"+33 6", "'+33 6"},
        {"-x", "'-x"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
    };
    for (const Cell& c : cells) {
        cash_report::CsvFile file;
        // The second cell goes through plain(), which adds no apostrophe: "-1,00" has to stay a
        // number, while the same start in text() is guarded.
        file.text(c.value).plain(QString("-1,00"));
        file.endRow();
        EXPECT_EQ(file.bytes(), QByteArray("\xEF\xBB\xBF") + (c.written + ";-1,00\r\n").toUtf8())
            << c.value.value_or("<none>").toStdString();
    }

    struct Heading {
        QString heading;
        std::optional<QString> cashRegister;
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
        QString line;
    };
    // Each part that is present brings its own " - " before it, and absent parts leave no trace.
    // That is why a lone end date after an empty heading gives a line that starts with the
    // separator.
    const QList<Heading> headings = {
        {"Atlas", std::nullopt, std::nullopt, std::nullopt, "Atlas"},
        {"", std::nullopt, std::nullopt, std::nullopt, ""},
        {"Atlas", "C01 Front", std::nullopt, std::nullopt, "Atlas - C01 Front"},
        {"Atlas", "C01 Front", at(0, 0), at(0, 0, 3),
         "Atlas - C01 Front - 02/05/2024 00:00 - 03/05/2024 00:00"},
        {"", std::nullopt, std::nullopt, at(9, 30), " - 02/05/2024 09:30"},
    };
    for (const Heading& h : headings)
        EXPECT_EQ(cash_report::headingLine(h.heading, h.cashRegister, h.from, h.to), h.line);
}

TEST_F(CashReportExportTest, PrintedReportHasBothTablesAndANumberedFooterOnEveryPage) {
    addHistory();
    // No register and no period are given, so the line under the title is the bare heading, as
    // checked further down by the absence of "Atlas Négoce - ".
    const QByteArray small =
        await(reports.reportPdf(*adminActor, {.heading = "Atlas Négoce", .currencySymbol = "DA"}));
    const PrintedReport one(small);
    EXPECT_EQ(one.pageCount(), 1);
    // 841.89 by 595.28 points is A4 in landscape.
    EXPECT_NEAR(one.pageSize().width(), 841.89, 0.5);
    EXPECT_NEAR(one.pageSize().height(), 595.28, 0.5);
    const QString text = simplified(one.pages().join("\n"));
    // The parts cover the title, column headers of both tables, rows from each and the footer. The
    // time printed there is the fixture's clock, set to 12:00.
    for (const QString part :
         {"Cash report", "Atlas Négoce", "Cash sessions", "Hand-overs between cashiers",
          "Opening amount", "Theoretical balance", "Incoming cashier", "Take-over gap",
          "S-C01-000001", "T-C02-000001", "-12.34 DA", "1,234,567.89 DA", "+5.00 DA",
          "Printed on 02/05/2024 12:00 · page 1/1"})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Atlas Négoce - ")) << text.toStdString();

    // Enough sessions for several pages: the header and the footer repeat on each.
    for (int i = 0; i < 90; ++i)
        addSession(front, cashier, QStringLiteral("S-C01-1%1").arg(i, 5, 10, QChar(u'0')),
                   at(0, 0, 3).addSecs(60 * i), SessionStatus::closed);
    // The 90 sessions start a minute apart from midnight on 3 May, inside a period that ends
    // before 4 May. S-C01-000001 of 2 May falls in it too.
    const QByteArray large = await(reports.reportPdf(
        *adminActor,
        {.heading = "Atlas", .from = at(0, 0), .registerId = front.uuid, .to = at(0, 0, 4)}));
    const PrintedReport many(large);
    const QStringList pages = many.pages();
    const int count = many.pageCount();
    // With fewer pages the repetition of header and footer would hardly be tested. The next check
    // must stop the test as well, because the loop indexes the page texts up to this count.
    ASSERT_GE(count, 3);
    ASSERT_EQ(pages.size(), count);
    for (int page = 1; page <= count; ++page) {
        const QString onPage = simplified(pages[page - 1]);
        EXPECT_TRUE(onPage.startsWith("Cash report")) << page;
        EXPECT_TRUE(onPage.contains("Atlas - C01 Front - 02/05/2024 00:00 - 04/05/2024 00:00"))
            << page;
        EXPECT_TRUE(onPage.contains(QStringLiteral("page %1/%2").arg(page).arg(count))) << page;
    }
    const QString all = simplified(pages.join("\n"));
    // The last and the first of the added sessions, so no row was lost at a page break at either
    // end.
    EXPECT_TRUE(all.contains("S-C01-100089") && all.contains("S-C01-100000"));
    // The register filter holds for both tables: neither the session nor the hand-over of the side
    // register is printed.
    EXPECT_FALSE(all.contains("S-C02-000001"));
    EXPECT_TRUE(all.contains("T-C01-000001"));
    EXPECT_FALSE(all.contains("T-C02-000001"));
}

}  // namespace cash_report_export_tests
