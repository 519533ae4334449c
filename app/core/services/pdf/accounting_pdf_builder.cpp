/*
 * Lays out three accounting documents as PDF: the trial balance, the general journal and the
 * financial statements. Each build method first awaits the current company, then fills an A4 flow
 * with a header and its blocks, lays the flow out and sets the title on the result.
 * JournalEntry::of prepares ledger entries for the journal, and journalTitle words their headings.
 * The figures are printed as given; totals come from the models and are not added up here.
 */
#include "core/services/pdf/accounting_pdf_builder.h"

#include "core/services/pdf/pdf_common.h"

namespace kordavel {

using namespace pdf;

namespace {

// Upper case is applied after translation, so the key itself must be passed in its original
// spelling.
QString upperTitle(const char* key) {
    return pdfTr(QString::fromLatin1(key)).toUpper();
}

}  // namespace

// An empty reference and an invalid date are left unset rather than copied, so that journalTitle
// can leave them out.
JournalEntry JournalEntry::of(const AccountMoveModel& move) {
    JournalEntry entry;
    if (!move.reference().isEmpty()) entry.reference = move.reference();
    entry.journal = move.journal();
    if (move.createdAt().isValid()) entry.createdAt = move.createdAt();
    for (const AccountMoveLineModel& line : move.lines())
        entry.lines.append({line.account(), line.debit(), line.credit()});
    return entry;
}

// Joins the reference, the journal in parentheses and the time, each only when present. The time
// is converted first: an entry stored as 23:30 UTC on the 4th is headed 00:30 on the 5th on a
// machine at UTC+1.
QString AccountingPdfBuilder::journalTitle(const JournalEntry& move) {
    QString title = move.reference.value_or(QString());
    if (move.journal) title += QStringLiteral(" (") + enumName(*move.journal) + u')';
    // As the documents print a time: the local day and minute, whatever form the time was
    // stored in.
    if (move.createdAt) title += QStringLiteral(" - ") + pdfDateTime(move.createdAt->toLocalTime());
    return title;
}

// The rows are borrowed and read after the first suspension, so the caller must keep them alive
// until the task is done. The same holds for the arguments of the other two build methods.
QCoro::Task<PdfDocument> AccountingPdfBuilder::buildTrialBalance(
    const QList<TrialBalanceRowModel>& rows) {
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    Flow flow = PdfCommon::a4Flow();
    const QString title = upperTitle("fin.trial_balance");
    flow.add(PdfCommon::header(company, title));
    TableSpec spec;
    // The headings and the cells below are matched by position alone: a column added or moved here
    // must be changed in both places.
    for (const char* key :
         {"fin.account_no", "fin.label", "fin.debit", "fin.credit", "fin.balance"})
        spec.header.append({pdfTr(QString::fromLatin1(key))});
    spec.headerStyle.bold = true;
    for (const TrialBalanceRowModel& r : rows)
        spec.rows.append({{r.account()},
                          {r.label()},
                          {pdfDecimal(r.debit())},
                          {pdfDecimal(r.credit())},
                          {pdfDecimal(r.balance())}});
    flow.add(table(std::move(spec)));
    PdfDocument document = flow.layout();
    document.setTitle(title);
    co_return document;
}

QCoro::Task<PdfDocument> AccountingPdfBuilder::buildJournal(const QList<JournalEntry>& moves) {
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    Flow flow = PdfCommon::a4Flow();
    const QString title = upperTitle("fin.general_journal");
    flow.add(PdfCommon::header(company, title));
    // Each entry gets its own heading and table, in the order given. An empty list still yields a
    // document, with just the page header.
    for (const JournalEntry& move : moves) {
        flow.add(text(journalTitle(move), {10, true}));
        TableSpec spec;
        for (const char* key : {"fin.account", "fin.debit", "fin.credit"})
            spec.header.append({pdfTr(QString::fromLatin1(key))});
        spec.headerStyle = {9, true};
        spec.cellStyle = {9};
        // An unset side prints as a blank cell, which keeps it apart from a side set to zero.
        for (const JournalLine& line : move.lines)
            spec.rows.append({{line.account},
                              {line.debit ? pdfDecimal(*line.debit) : QString()},
                              {line.credit ? pdfDecimal(*line.credit) : QString()}});
        flow.add(table(std::move(spec)));
        flow.add(spacer(10));
    }
    PdfDocument document = flow.layout();
    document.setTitle(title);
    co_return document;
}

QCoro::Task<PdfDocument> AccountingPdfBuilder::buildFinancialStatements(
    const BalanceSheetModel& balanceSheet, const IncomeStatementModel& income) {
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    Flow flow = PdfCommon::a4Flow();
    const QString title = upperTitle("nav.financial_statements");
    flow.add(PdfCommon::header(company, title));
    // The statements are money, printed as their page shows them, with the company's symbol.
    const auto money = [](const Decimal& amount) { return pdfMoney(amount, QString()); };
    const TextStyle section{13, true};

    // The blocks are gathered in reading order, assets with their total and then liabilities with
    // theirs, and go into the flow as one column.
    QList<BlockPtr> sheet{text(upperTitle("fin.balance_sheet"), section), spacer(8),
                          text(pdfTr(QStringLiteral("fin.assets")), TextStyle().asBold())};
    for (const BalanceSheetLineModel& line : balanceSheet.actifLines())
        sheet << lineRow(line.label(), money(line.amount()));
    // The total is the model's own, not a sum of the rows printed above it.
    sheet << rule()
          << lineRow(pdfTr(QStringLiteral("fin.total_assets")), money(balanceSheet.totalActif()),
                     true)
          << spacer(12) << text(pdfTr(QStringLiteral("fin.liabilities")), TextStyle().asBold());
    for (const BalanceSheetLineModel& line : balanceSheet.passifLines())
        sheet << lineRow(line.label(), money(line.amount()));
    sheet << rule()
          << lineRow(pdfTr(QStringLiteral("fin.total_liabilities")),
                     money(balanceSheet.totalPassif()), true);
    flow.add(column(sheet));
    // The statement is printed even when it does not balance. The comparison has no tolerance:
    // assets of 1000.00 against liabilities of 999.99 bring up the note.
    if (balanceSheet.totalActif() != balanceSheet.totalPassif())
        flow.add(column({spacer(8), text(pdfTr(QStringLiteral("pdf.gap_note")), {8})}));

    // Net income is taken from the model as well, not worked out from the two rows above it.
    flow.add(column(
        {spacer(20), text(upperTitle("fin.income_statement"), section), spacer(8),
         lineRow(pdfTr(QStringLiteral("fin.expenses")), money(income.totalCharges())),
         lineRow(pdfTr(QStringLiteral("fin.revenues")), money(income.totalProduits())), rule(),
         lineRow(pdfTr(QStringLiteral("fin.net_income")), money(income.resultatNet()), true)}));
    // The layout comes last, once every block is in the flow; the title is then set on the
    // finished document.
    PdfDocument document = flow.layout();
    document.setTitle(title);
    co_return document;
}

}  // namespace kordavel
