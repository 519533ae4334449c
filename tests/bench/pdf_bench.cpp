// A 200-line invoice to PDF bytes through the documents' layout layer, next to a bare QPdfWriter
// loop that draws the same texts at fixed places; and a sheet of 15 QR labels.
#include "core/models/business/invoice_model.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/management/company/company_service.h"
#include "core/services/pdf/invoice_pdf_builder.h"
#include "core/services/pdf/layout/pdf_fonts.h"
#include "core/services/pdf/qr_label_pdf_builder.h"
#include "tests/support/fixed_company.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

using namespace kordavel;

InvoiceModel invoice(int lines) {
    QList<InvoiceLineModel> rows;
    for (int i = 0; i < lines; ++i)
        rows.append(InvoiceLineModel({.description = QStringLiteral("Article numéro %1").arg(i),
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

void BM_InvoicePdf(benchmark::State& state) {
    QTemporaryDir folder;
    qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
    test::FixedCompany companies;
    companies.company =
        CompanyModel(CompanyModel::Fields{.nif = QStringLiteral("000216001234567"),
                                          .companyName = QStringLiteral("Atlas Négoce"),
                                          .phone = QStringLiteral("021 00 00 00"),
                                          .taxRegime = TaxRegime::real});
    DatabaseServiceImpl database;
    InvoicePdfBuilder builder(companies, database);
    const InvoiceModel model = invoice(int(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = QCoro::waitFor(builder.build(model)).toPdf();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(size);
}

// The same texts with QPdfWriter and QPainter alone: one line a row, a new page every 38 rows.
void BM_BareQPdfWriter(benchmark::State& state) {
    pdf::PdfFonts::ensureLoaded();
    const InvoiceModel model = invoice(int(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setResolution(pdf::kResolution);
            writer.setPageSize(QPageSize(QPageSize::A4));
            QPainter painter(&writer);
            painter.setFont(pdf::PdfFonts::font(10, false, false));
            int row = 0;
            for (const InvoiceLineModel& line : *model.invoiceLines()) {
                if (row == 38) {
                    writer.newPage();
                    row = 0;
                }
                const qreal y = (80 + row * 18) * pdf::kUnitsPerPoint;
                const QStringList cells{line.description(), line.quantity().toString() + " kg",
                                        line.unitPrice().toString() + " DA", "0",
                                        line.totalAmount().toString() + " DA"};
                for (int c = 0; c < cells.size(); ++c)
                    painter.drawText(QPointF((57 + c * 96) * pdf::kUnitsPerPoint, y), cells[c]);
                ++row;
            }
        }
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(size);
}

void BM_QrSheet(benchmark::State& state) {
    QList<QrLabelData> labels;
    for (int i = 1; i <= 15; ++i)
        labels.append({QStringLiteral("Produit %1").arg(i),
                       QStringLiteral("Rouge / M — %1").arg(i * 100),
                       QStringLiteral("kordavel:product:%1").arg(i)});
    for (auto _ : state) {
        const QByteArray bytes = QrLabelPdfBuilder::build(labels).toPdf();
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(BM_InvoicePdf)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQPdfWriter)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QrSheet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
