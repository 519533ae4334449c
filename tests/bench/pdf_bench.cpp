// A 200-line invoice to PDF bytes through the documents' layout layer, next to a bare QPdfWriter
// loop that paints the same document by hand: the same fonts (Liberation Sans, the bundled Cairo
// for the Arabic descriptions), the same header, rule, bordered table cells with a header row on
// every page, totals and page footers, on as many A4 pages. The two sides alternate which goes
// first; medians and interquartile ranges are printed, with the pages and the embedded fonts of
// each side's PDF, so that a difference in the work shows. Then a sheet of 15 QR labels. Run by
// hand, in a Release build:
//   build-rel/tests/bench/pdf_bench [rounds]
#include "core/models/business/invoice_model.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/management/company/company_service.h"
#include "core/services/pdf/invoice_pdf_builder.h"
#include "core/services/pdf/layout/pdf_fonts.h"
#include "core/services/pdf/pdf_common.h"
#include "core/services/pdf/qr_label_pdf_builder.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/support/fixed_company.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using namespace kordavel;
using kordavel::bench::seconds;

// Enough rows to spread the table over several pages, so page breaks and repeated header rows are
// part of what is timed.
constexpr int kLines = 200;

// Every other description is Arabic, so both sides draw Cairo next to Liberation Sans.
InvoiceModel invoice(int lines) {
    QList<InvoiceLineModel> rows;
    // Quantities run from 1 to 9 and start over, which varies the texts: row 3 has quantity 4 and
    // total 5000.
    for (int i = 0; i < lines; ++i)
        rows.append(
            InvoiceLineModel({.description = i % 2 ? QStringLiteral("مقال رقم %1").arg(i)
                                                   : QStringLiteral("Article numéro %1").arg(i),
                              .quantity = Decimal(1 + i % 9),
                              .unitOfMesure = UnitOfMesure::kg,
                              .unitPrice = Decimal::parse(QStringLiteral("1250.5")),
                              .totalAmount = Decimal(1250 * (1 + i % 9))}));
    // Paid by bank: the build reads nothing from the database.
    return InvoiceModel({.invoiceRef = QStringLiteral("FAC/1/2026"),
                         .invoiceDate = QDateTime::currentDateTime(),
                         .currencySymbol = QStringLiteral("DA"),
                         .paymentMode = PaymentMode::bank,
                         .invoiceLines = rows});
}

// Name, tax number and phone must all be set: BareInvoice::paint() reads them without checking
// that they are there.
CompanyModel company() {
    return CompanyModel(CompanyModel::Fields{.nif = QStringLiteral("000216001234567"),
                                             .companyName = QStringLiteral("Atlas Négoce"),
                                             .phone = QStringLiteral("021 00 00 00"),
                                             .taxRegime = TaxRegime::real});
}

// A font of the documents with its metrics in points, made once as the layout layer makes them.
struct Face {
    // Members are initialised in the order declared here, and each needs the ones before it: the
    // metrics come from the font, ascent and line height from the metrics. Moving them would read
    // values not yet set.
    QFont font;
    QFontMetricsF metrics;
    qreal ascent;
    qreal lineHeight;

    // Metrics arrive in the writer's units and are divided down to points, so page arithmetic
    // stays in points until something is drawn.
    Face(qreal size, bool bold)
        : font(pdf::PdfFonts::font(size, bold, false)),
          metrics(font),
          ascent(metrics.ascent() / pdf::kUnitsPerPoint),
          lineHeight(metrics.height() / pdf::kUnitsPerPoint) {}
    // Used to place text that ends at the right margin.
    qreal width(const QString& text) const {
        return metrics.horizontalAdvance(text) / pdf::kUnitsPerPoint;
    }
};

// The invoice painted by hand with QPdfWriter and QPainter at fixed column widths: what the
// layout layer does without measuring blocks, breaking tables or laying the footer in two passes.
class BareInvoice {
  public:
    // The six fonts and their metrics are made once per object, outside the timed calls; paint()
    // only reads them.
    BareInvoice()
        : _title(18, true),
          _name(14, true),
          _small(9, false),
          _body(10, false),
          _bold(10, true),
          _footer(8, false) {}

    // Works in two passes. The first only counts how many rows go on each page, the second draws
    // from those counts. The split is needed because every footer names the total number of pages,
    // which has to be known before the first one is painted.
    QByteArray paint(const InvoiceModel& model, const CompanyModel& firm) const {
        // Positions are computed in points and multiplied by k only where they reach the painter.
        // A value passed without it would be drawn far too small.
        constexpr qreal k = pdf::kUnitsPerPoint;
        const pdf::PageFormat format = pdf::PageFormat::a4();
        const QRectF content = format.contentRect();
        // The description takes what the four fixed columns leave: a content width of 500 points
        // would give it 160.
        const QList<qreal> widths = {content.width() - 4 * 85, 85, 85, 85, 85};
        const QStringList header = {
            pdfTr(QStringLiteral("common.description")), pdfTr(QStringLiteral("table.qty")),
            pdfTr(QStringLiteral("pdf.unit_price")), pdfTr(QStringLiteral("doc.discount")),
            pdfTr(QStringLiteral("common.total"))};
        const QString symbol = model.currencySymbol().value_or(QString());
        // The 10 points are 5 above and 5 below the text, matching the offset of 5 used in
        // tableRow.
        const qreal rowHeight = _body.lineHeight + 10;
        const qreal footerHeight = _footer.lineHeight + 8;
        // The taller of the two blocks counts: name and two small lines on the left, title and two
        // body lines on the right. Then come a gap of 16, the rule of 0.5 and a gap of 8; the rule
        // is later placed by going back 8.5 from the end, so these numbers must change together.
        const qreal headerHeight = std::max(_name.lineHeight + 2 * _small.lineHeight,
                                            _title.lineHeight + 2 * _body.lineHeight) +
                                   16 + 0.5 + 8;
        // Has to cover what the last page draws below the table: a gap of 16, two body lines, a
        // gap of 8 and the total.
        const qreal totalsHeight = 16 + 2 * _body.lineHeight + 8 + _title.lineHeight;
        const QList<InvoiceLineModel>& lines = *model.invoiceLines();
        // The pages: as many rows as fit under the table's header, the totals after the last.
        QList<int> perPage;
        {
            // Example with rows of 20, a header of 100, top 0 and bottom 200: the table's header
            // row ends at 120, so page 1 takes 4 rows; later pages start at 20 and take 9.
            // Fourteen rows give 4, 9, 1.
            qreal y = content.top() + headerHeight;
            int onPage = 0;
            const qreal bottom = content.bottom() - footerHeight;
            for (int i = 0; i < lines.size(); ++i) {
                // Makes room for the table's header row before the first row of the first page.
                // Later pages get theirs at the break below.
                if (onPage == 0) y += rowHeight;
                // A row that ends exactly at the bottom still fits.
                if (y + rowHeight > bottom) {
                    perPage << onPage;
                    onPage = 0;
                    // The next page has no document header, so only the table's header row comes
                    // before the row being placed.
                    y = content.top() + rowHeight;
                }
                y += rowHeight;
                ++onPage;
            }
            // If the totals do not fit, the rows' page is closed and a last page with 0 rows is
            // added for the totals alone.
            if (y + totalsHeight > bottom) {
                perPage << onPage;
                onPage = 0;
            }
            // The page in progress is always added, so the list is never empty: an invoice without
            // lines still gets one page.
            perPage << onPage;
        }

        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            // Writer and painter live in an inner block. Leaving it destroys the painter, then the
            // writer, which completes the PDF in `bytes` before it is returned.
            QPdfWriter writer(&buffer);
            // Must agree with kUnitsPerPoint, by which every coordinate and metric is scaled.
            writer.setResolution(pdf::kResolution);
            writer.setCreator(QStringLiteral("Kordavel"));
            // With no margins on the writer the origin is the paper's corner, and the margins come
            // from the content rectangle alone.
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setPageSize(QPageSize(QPageSize::A4));
            QPainter painter(&writer);
            // The direction is taken from each text, so the Arabic descriptions are laid out right
            // to left and the others left to right.
            painter.setLayoutDirection(Qt::LayoutDirectionAuto);
            // Callers give the top of the line, while drawText wants the baseline; the ascent
            // bridges the two.
            const auto text = [&](const Face& face, qreal x, qreal y, const QString& s) {
                painter.setFont(face.font);
                painter.setPen(Qt::black);
                painter.drawText(QPointF(x * k, (y + face.ascent) * k), s);
            };
            const auto right = [&](const Face& face, qreal y, const QString& s) {
                text(face, content.right() - face.width(s), y, s);
            };
            // Draws each cell's border, then its text 5 points inside. Text is neither wrapped nor
            // clipped, so row heights stay fixed, as the page count assumes. A missing cell is
            // drawn empty.
            const auto tableRow = [&](const QStringList& cells, qreal y, const Face& face) {
                qreal x = content.left();
                for (int c = 0; c < widths.size(); ++c) {
                    const QRectF cell(x, y, widths[c], rowHeight);
                    // Set again for every cell, because text() leaves its own pen on the painter.
                    painter.setPen(QPen(Qt::black, 1 * k));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(QRectF(cell.topLeft() * k, cell.size() * k));
                    text(face, x + 5, y + 5, cells.value(c));
                    x += widths[c];
                }
            };
            // Runs on across pages. The counts in perPage add up to the number of lines, so it
            // stops exactly at the end of the list.
            int line = 0;
            for (int page = 0; page < perPage.size(); ++page) {
                // The writer already starts on a first page, so a new one is begun only before the
                // later ones.
                if (page > 0) writer.newPage();
                // Covers the whole sheet, margins included.
                painter.fillRect(QRectF(QPointF(0, 0), format.size * k), Qt::white);
                qreal y = content.top();
                if (page == 0) {
                    text(_name, content.left(), y, *firm.companyName());
                    text(_small, content.left(), y + _name.lineHeight,
                         pdfTr(QStringLiteral("pdf.nif"), {{"value", *firm.nif()}}));
                    text(_small, content.left(), y + _name.lineHeight + _small.lineHeight,
                         pdfTr(QStringLiteral("pdf.phone"), {{"value", *firm.phone()}}));
                    right(_title, y, pdfTr(QStringLiteral("pdf.invoice")));
                    right(_body, y + _title.lineHeight,
                          pdfTr(QStringLiteral("pdf.ref"), {{"value", model.invoiceRef()}}));
                    right(_body, y + _title.lineHeight + _body.lineHeight,
                          pdfDate(*model.invoiceDate()));
                    y += headerHeight;
                    // y has already moved past the header, so the rule is found by going back over
                    // the gap of 8 and its own 0.5.
                    painter.fillRect(
                        QRectF(content.left() * k, (y - 8 - 0.5) * k, content.width() * k, 0.5 * k),
                        Qt::black);
                }
                // A page that holds only the totals gets no table header.
                if (perPage[page] > 0) {
                    tableRow(header, y, _bold);
                    y += rowHeight;
                }
                for (int r = 0; r < perPage[page]; ++r, ++line) {
                    const InvoiceLineModel& l = lines[line];
                    tableRow({l.description(), pdfQuantity(l.quantity(), l.unitOfMesure()),
                              pdfMoney(l.unitPrice(), symbol), pdfDecimal(l.discount()),
                              pdfMoney(l.totalAmount(), symbol)},
                             y, _body);
                    y += rowHeight;
                }
                // The totals follow the last row directly, in the space kept for them by
                // totalsHeight.
                if (page + 1 == perPage.size()) {
                    y += 16;
                    // Mode and term are fixed texts here: the mode matches the bank payment set by
                    // invoice(), so the model is not asked.
                    right(_body, y,
                          pdfTr(QStringLiteral("pdf.payment_mode"),
                                {{"mode", pdfTr(QStringLiteral("enum.payment_mode.bank"))}}));
                    right(_body, y + _body.lineHeight,
                          pdfTr(QStringLiteral("pdf.payment_term"),
                                {{"term", pdfTr(QStringLiteral("enum.payment_term.immediat"))}}));
                    right(_name, y + 2 * _body.lineHeight + 8,
                          pdfTr(QStringLiteral("pdf.total"),
                                {{"amount", pdfMoney(model.totalAmount(), symbol)}}));
                }
                // The footer's line ends at the bottom of the content; the 8 points kept above it
                // separate it from the table.
                const qreal footerTop = content.bottom() - _footer.lineHeight;
                text(_footer, content.left(), footerTop,
                     pdfTr(QStringLiteral("pdf.generated_on"),
                           {{"date", pdfDate(QDate::currentDate())}}));
                right(_footer, footerTop,
                      pdfTr(QStringLiteral("pdf.page"),
                            {{"page", QString::number(page + 1)},
                             {"pages", QString::number(perPage.size())}}));
            }
        }
        return bytes;
    }

  private:
    Face _title, _name, _small, _body, _bold, _footer;
};

// The pages and the embedded fonts of a PDF, from its objects.
QString describe(const QByteArray& pdf) {
    // The [^s] keeps the /Pages tree nodes from being counted as pages.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    // Drops the six-letter tag that marks a font subset, so ABCDEF+LiberationSans counts as
    // LiberationSans and several subsets of one font are listed once.
    static const QRegularExpression font(
        QStringLiteral("/BaseFont\\s*/(?:[A-Z]{6}\\+)?([^\\s/]+)"));
    // Latin-1 turns each byte into one character, so the binary streams between the objects cannot
    // upset the conversion.
    const QString text = QString::fromLatin1(pdf);
    int pages = 0;
    for (auto it = page.globalMatch(text); it.hasNext(); it.next()) ++pages;
    QStringList fonts;
    // The iterator advances inside the body, hence no step in the loop's head.
    for (auto it = font.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!fonts.contains(name)) fonts << name;
    }
    // Sorted, so the two sides' lists can be compared whatever order the fonts were written in.
    fonts.sort();
    return QStringLiteral("%1 pages, fonts %2, %3 KiB")
        .arg(pages)
        .arg(fonts.join(QStringLiteral(", ")))
        .arg(pdf.size() / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QGuiApplication, which chooses its platform when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 21);
    QTemporaryDir folder;
    // Set before the database service is made, so that it works in the temporary folder.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
    test::FixedCompany companies;
    companies.company = company();
    DatabaseServiceImpl database;
    InvoicePdfBuilder builder(companies, database);
    // Comes before BareInvoice, whose fonts would otherwise be looked up while the bundled files
    // are not yet loaded. It also keeps the loading out of the timed rounds.
    pdf::PdfFonts::ensureLoaded();
    const InvoiceModel model = invoice(kLines);
    const BareInvoice bare;

    // Both sides start from the same model and company and end in PDF bytes, so building the
    // document counts on ours as well as writing it.
    const auto ours = [&] { return QCoro::waitFor(builder.build(model)).toPdf(); };
    const auto limit = [&] { return bare.paint(model, *companies.company); };
    std::printf("A %d-line invoice to PDF bytes, %d rounds, the side that goes first alternating\n",
                kLines, rounds);
    // Each side runs once untimed for its description, which also leaves first-use work such as
    // filling font caches outside the rounds.
    std::printf("  layout layer: %s\n", qPrintable(describe(ours())));
    std::printf("  bare QPdfWriter: %s\n", qPrintable(describe(limit())));
    std::vector<double> layered, painted;
    // Takes any callable that returns the bytes. The time is recorded before the result is checked
    // and released; an empty PDF is reported but its time still counts.
    const auto time = [](const auto& side, std::vector<double>& into) {
        QElapsedTimer watch;
        watch.start();
        const QByteArray bytes = side();
        into.push_back(seconds(watch));
        if (bytes.isEmpty()) std::fprintf(stderr, "an empty PDF\n");
    };
    for (int r = 0; r < rounds; ++r) {
        // The order changes between rounds, so neither side always runs on caches the other has
        // just filled.
        if (bench::firstSideFirst(r)) {
            time(ours, layered);
            time(limit, painted);
        } else {
            time(limit, painted);
            time(ours, layered);
        }
    }
    const bench::Spread l = bench::spreadOf(layered), p = bench::spreadOf(painted);
    bench::printSpread("InvoicePdfBuilder, toPdf", l, "ms", 1e3);
    bench::printSpread("bare QPdfWriter, same document", p, "ms", 1e3);
    // Above 1 the layout layer takes longer than painting by hand.
    std::printf("  ratio of the medians: %.2fx\n", l.median / p.median);

    QList<QrLabelData> labels;
    // The codes differ from label to label, so each QR symbol has to be made for itself.
    for (int i = 1; i <= 15; ++i)
        labels.append({QStringLiteral("Produit %1").arg(i),
                       QStringLiteral("Rouge / M — %1").arg(i * 100),
                       QStringLiteral("kordavel:product:%1").arg(i)});
    std::vector<double> sheet;
    // Has no counterpart to alternate with, so the sheet is simply built and written once per
    // round.
    for (int r = 0; r < rounds; ++r)
        time([&] { return QrLabelPdfBuilder::build(labels).toPdf(); }, sheet);
    bench::printSpread("sheet of 15 QR labels", bench::spreadOf(sheet), "ms", 1e3);
    return 0;
}
