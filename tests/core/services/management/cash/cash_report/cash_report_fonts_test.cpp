/*
 * Checks which fonts end up in the printed report for the Arabic and the English interface. For
 * each language it prints a small report to a temporary file, lists the fonts with pdffonts and
 * compares their families. It then reads the text back with pdftotext and looks for the Arabic
 * titles. Both tools must be installed.
 */
#include "tests/core/services/management/cash/cash_report/cash_report_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kordavel;
using kordavel::test::await;

namespace cash_report_fonts_tests {

// Failures are recorded but do not stop the test, since ASSERT cannot be used in a function that
// returns a value.
QString runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The Arabic letters of a text in their order, presentation forms folded back.
QString letters(const QString& text) {
    QString out;
    // Compatibility normalisation turns the shaped forms found in a PDF into the plain letters of
    // the source text, and ligatures into their single letters. Spaces, digits and Latin text are
    // dropped, so spacing does not affect the comparison.
    for (const QChar c : text.normalized(QString::NormalizationForm_KC))
        if (c.script() == QChar::Script_Arabic && c.isLetter()) out += c;
    return out;
}

class CashReportFontsTest : public kordavel::test::CashReportFixture {
  protected:
    // Done here and not at the end of the test, so that it also happens when an ASSERT leaves the
    // loop early.
    void TearDown() override {
        Localization::instance().setLanguage(QStringLiteral("en"));
        CashReportFixture::TearDown();
    }
};

// The report of the Arabic interface is printed in Arabic: its letters come from the bundled
// Tajawal face, embedded, never from a font of the machine's; its figures and Latin names stay
// in Liberation Sans. The English report needs no Arabic face at all.
TEST_F(CashReportFontsTest, ArabicPrintsInTheEmbeddedTajawalFace) {
    const CashRegister front = addRegister(QStringLiteral("C01"), QStringLiteral("Front"));
    addSession(front, cashier, QStringLiteral("S-C01-000001"), at(9, 0), SessionStatus::closed);
    struct Case {
        const char* language;
        const char* families;
        QStringList arabic;
    };
    // Families are written in sorted order with a space between them, the form built from the
    // pdffonts list below.
    const Case cases[] = {
        {"ar",
         "LiberationSans Tajawal",
         {QStringLiteral("تقرير الصندوق"), QStringLiteral("جلسات الصندوق")}},
        {"en", "LiberationSans", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        {
            // The inner block closes the file, which flushes it before pdffonts opens the path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(await(reports.reportPdf(
                *adminActor, {.heading = QStringLiteral("Atlas"), .currencySymbol = "DA"})));
        }
        const QString fonts = runTool(QStringLiteral("pdffonts"), {path});
        QStringList families;
        // An embedded subset carries a tag of six capitals and a plus before its name:
        // "ABCDEF+Tajawal-Bold" becomes "Tajawal-Bold", then "Tajawal" once the style is cut off.
        static const QRegularExpression subset(QStringLiteral("^[A-Z]{6}\\+"));
        const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts);
        // The first two lines are the column titles and the rule under them.
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split(u' ', Qt::SkipEmptyParts);
            ASSERT_GE(cells.size(), 7) << lines[i].toStdString();
            // Counted from the right, because the font type may itself contain spaces. The object
            // id takes the last two cells, then come "uni", "sub" and "emb", which makes the fifth
            // from the end the embedded flag.
            EXPECT_EQ(cells[cells.size() - 5], QStringLiteral("yes")) << lines[i].toStdString();
            families << QString(cells.front()).remove(subset).section(u'-', 0, 0);
        }
        // Several styles of one family count once, and sorting makes the result independent of the
        // order in the file.
        families.removeDuplicates();
        families.sort();
        EXPECT_EQ(families.join(u' '), QString::fromLatin1(c.families)) << fonts.toStdString();
        const QString text = letters(runTool(QStringLiteral("pdftotext"), {path, "-"}));
        for (const QString& words : c.arabic)
            EXPECT_TRUE(text.contains(letters(words))) << words.toStdString();
    }
}

}  // namespace cash_report_fonts_tests
