/*
 * Exercises the layout engine on its own, without the business documents: blocks are added to a
 * Flow, layout() turns them into pages, and PdfFile reads the result back through poppler. The
 * cases cover tables broken over pages, blocks moved whole or refused, a roll page that grows with
 * its content, and the embedding and loading of the fonts. The font search folders are shared
 * state set through a static call, so the last test puts them back before it ends.
 */
#include "core/services/pdf/layout/pdf_layout.h"
#include "core/errors/app_exception.h"
#include "core/services/pdf/layout/pdf_fonts.h"
#include "core/services/pdf/pdf_common.h"
#include "tests/core/services/pdf/pdf_probe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kordavel;
using namespace kordavel::pdf;
using kordavel::test::PdfFile;

namespace {

// Both cells of a row carry the same number, counted from 1, so a reader of the printed text can
// check that the cells stayed together and in order.
TableSpec numberedTable(int rows) {
    TableSpec spec;
    spec.header = {{QStringLiteral("Numéro")}, {QStringLiteral("Libellé de la ligne")}};
    spec.headerStyle.bold = true;
    for (int i = 1; i <= rows; ++i)
        spec.rows.append({{QStringLiteral("R%1").arg(i)}, {QStringLiteral("ligne %1").arg(i)}});
    return spec;
}

TEST(PdfLayout, ALongTableBreaksBetweenRowsAndRepeatsItsHeaderUnderTheFooterOfEveryPage) {
    struct Case {
        int rows;
        bool repeatHeader;
        int pages;
    };
    // The two 90-row cases differ only in repeatHeader, and both must come to three pages.
    for (const Case c : {Case{3, true, 1}, Case{90, true, 3}, Case{90, false, 3}}) {
        Flow flow = PdfCommon::a4Flow();
        flow.add(text(QStringLiteral("EN-TÊTE DU DOCUMENT"), {14, true}));
        TableSpec spec = numberedTable(c.rows);
        spec.repeatHeader = c.repeatHeader;
        flow.add(table(spec));
        const PdfFile file(flow.layout());

        const QStringList pages = file.pages();
        ASSERT_EQ(file.pageCount(), c.pages) << c.rows;
        ASSERT_EQ(pages.size(), c.pages);
        // The count runs on across pages. If one page ended at R40, the next would have to start
        // at R41, so a lost, doubled or misplaced row shows up as a mismatch.
        int seen = 0;
        for (int p = 0; p < c.pages; ++p) {
            const QString& page = pages[p];
            EXPECT_EQ(page.contains(QStringLiteral("EN-TÊTE DU DOCUMENT")), p == 0) << p;
            EXPECT_EQ(page.contains(QStringLiteral("Libellé de la ligne")),
                      p == 0 || c.repeatHeader)
                << p;
            EXPECT_TRUE(page.contains(QStringLiteral("Page %1/%2").arg(p + 1).arg(c.pages))) << p;
            // Every row stands whole on exactly one page, in order.
            static const QRegularExpression rowText(QStringLiteral("R(\\d+)\\s+ligne (\\d+)"));
            // The pattern needs both cells in the text of one page, so a row split between two
            // pages would not match.
            auto it = rowText.globalMatch(page);
            while (it.hasNext()) {
                const auto m = it.next();
                // The increment happens here, and the next check compares against the raised
                // value, so these two lines must keep their order.
                EXPECT_EQ(m.captured(1).toInt(), ++seen);
                EXPECT_EQ(m.captured(2).toInt(), seen);
            }
        }
        // Catches rows missing at the end of the table, which the loop alone would not notice.
        EXPECT_EQ(seen, c.rows);
        for (const QSizeF& size : file.pageSizes()) {
            EXPECT_NEAR(size.width(), 595.28, 0.5);
            EXPECT_NEAR(size.height(), 841.89, 0.5);
        }
    }
}

TEST(PdfLayout, ABlockThatDoesNotFitMovesWholeToTheNextPage) {
    Flow flow = PdfCommon::a4Flow();
    flow.add(spacer(600));
    QList<BlockPtr> lines;
    for (int i = 1; i <= 12; ++i) lines << text(QStringLiteral("bloc ligne %1").arg(i));
    // column() makes one block of the twelve lines. Added one by one, they could fill the rest of
    // the first page instead of moving together.
    flow.add(column(lines));
    const PdfFile file(flow.layout());
    const QStringList pages = file.pages();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_FALSE(pages[0].contains(QStringLiteral("bloc ligne")));
    // The line break keeps "bloc ligne 1" from matching "bloc ligne 10", 11 or 12.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("bloc ligne 1\n")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("bloc ligne 12")));
}

TEST(PdfLayout, ABlockTallerThanAPageFailsTheLayout) {
    Flow flow = PdfCommon::a4Flow();
    // An A4 page is about 842 points tall, so a height of 900 fits on no page and moving the block
    // on cannot help.
    flow.add(spacer(900));
    EXPECT_THROW(flow.layout(), AppException);

    Flow rows = PdfCommon::a4Flow();
    TableSpec spec;
    spec.header = {{QStringLiteral("x")}};
    // A table breaks only between rows, so one cell of 6000 words makes a row that no page can
    // hold.
    spec.rows = {{{QString(QStringLiteral("mot ")).repeated(6000)}}};
    rows.add(table(spec));
    EXPECT_THROW(rows.layout(), AppException);
}

TEST(PdfLayout, TheRollPageIsAsTallAsItsContent) {
    qreal previous = 0;
    for (int lines : {1, 10, 200}) {
        Flow flow(PageFormat::roll80());
        for (int i = 0; i < lines; ++i) flow.add(text(QStringLiteral("ligne %1").arg(i), {8}));
        const PdfDocument document = flow.layout();
        ASSERT_EQ(document.pageCount(), 1);
        const PdfFile file(document);
        ASSERT_EQ(file.pageCount(), 1);
        const QSizeF size = file.pageSizes().front();
        // 80 mm in points: 80 / 25.4 * 72 = 226.77.
        EXPECT_NEAR(size.width(), 226.77, 0.6);
        // Top and bottom take 11.34 points (4 mm) each, and the texts are short enough for one
        // line apiece, so the first item's height stands for them all. Ten lines give 22.68 plus
        // ten times that height.
        const qreal expected =
            2 * 11.338582677165356 + lines * (document.pages().front().items.front().rect.height());
        EXPECT_NEAR(size.height(), expected, 1.0) << lines;
        EXPECT_GT(size.height(), previous);
        previous = size.height();
    }
}

TEST(PdfLayout, TheFourFacesAreEmbedded) {
    Flow flow = PdfCommon::a4Flow();
    // One text per face, because pdffonts lists only the fonts a document uses.
    flow.add(text(QStringLiteral("régulier")));
    flow.add(text(QStringLiteral("gras"), TextStyle().asBold()));
    flow.add(text(QStringLiteral("italique"), {10, false, true}));
    flow.add(text(QStringLiteral("gras italique"), {10, true, true}));
    const QString fonts = PdfFile(flow.layout()).fonts();
    for (const char* face : {"LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic",
                             "LiberationSans-BoldItalic"}) {
        // name (a subset may carry a "XXXXXX+" prefix), type, encoding, then "emb" = yes.
        const QRegularExpression line(
            QStringLiteral("^([A-Z]{6}\\+)?%1\\s+.*TrueType\\s+\\S+\\s+yes\\s")
                .arg(QString::fromLatin1(face)),
            QRegularExpression::MultilineOption);
        // White space must follow the face name, so "LiberationSans-Bold" cannot pass for
        // "LiberationSans". The multiline option lets ^ match at the start of each listed font.
        EXPECT_TRUE(line.match(fonts).hasMatch()) << face << "\n" << fonts.toStdString();
    }
}

TEST(PdfLayout, MissingFontsFailWithTheFoldersSearched) {
    QTemporaryDir empty;
    // The test relies on ensureLoaded() searching again after this call, even when earlier tests
    // have already loaded the fonts.
    PdfFonts::setSearchFoldersForTesting({empty.path()});
    try {
        PdfFonts::ensureLoaded();
        // ADD_FAILURE records the failure without leaving the test, so the folders are still reset
        // below.
        ADD_FAILURE() << "no failure";
    } catch (const AppException& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("LiberationSans-Regular.ttf")));
        EXPECT_TRUE(error.message().contains(empty.path()));
        EXPECT_TRUE(error.message().contains(QStringLiteral("fonts-liberation2")));
    }
    // Without this reset, later tests in the same process would be left with the empty temporary
    // folder. The call after it proves that the fonts load again.
    PdfFonts::setSearchFoldersForTesting({});
    EXPECT_NO_THROW(PdfFonts::ensureLoaded());
}

}  // namespace
