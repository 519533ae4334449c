/*
 * Builds four report pages over one AccountingReportsProvider: the general journal, the trial
 * balance, the financial statements and the monthly G50 declaration. Each report sets up its
 * frame, renders once from the state as it is, and starts its load from a zero timer. The
 * provider's changed signal then runs render(), which picks a failure, busy, empty or content view
 * and puts it in a ReportSlot. The exports take a copy of the data from the state and hand
 * report::exportPdf a coroutine that builds the document from that copy.
 */
#include "apps/core/financials/presentation/accounting_reports.h"

#include "apps/core/dashboard/accounting_reports_provider.h"
#include "apps/core/financials/components/fin_format.h"
#include "apps/core/financials/components/move_list_view.h"
#include "apps/core/financials/components/report_frame.h"
#include "apps/core/financials/components/trial_balance_view.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/text_views.h"
#include "core/components/seams/date_picker.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/pdf/accounting_pdf_builder.h"
#include "core/services/pdf/g50_pdf_builder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The layout is cast without a check, so the frame must have a QVBoxLayout; the callers pass the
// ones report::card gives them.
QVBoxLayout* cardColumn(QFrame* card) {
    return static_cast<QVBoxLayout*>(card->layout());
}

// The key is translated once, here. A report that keeps the label through a change of language has
// to set its text again.
QLabel* titleLabel(const QString& key) {
    return report::label(translate(key), 18, QFont::Bold, QStringLiteral("report_title"));
}

// The cells of the trial balance's header and totals rows, by the shares of its columns.
QWidget* sharedRow(const QList<QWidget*>& cells, const QList<int>& shares) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(4);
    // There must be at least one share for each cell, as the index is not checked here. The
    // stretch factors divide the width, so rows built with the same shares line up.
    for (int i = 0; i < cells.size(); ++i) line->addWidget(cells[i], shares[i]);
    return row;
}

}  // namespace

ReportSlot::ReportSlot(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
}

// Swaps the view on show for another. Showing the current view again does nothing, which lets a
// render() pass its list each time. The old view goes through deleteLater(), so it stays valid
// until the event loop runs, even if one of its own handlers led here.
void ReportSlot::show(QWidget* content) {
    if (_current == content) return;
    if (_current) {
        _layout->removeWidget(_current);
        _current->hide();
        // The persistent views (lists) come back; the others were built for one state.
        if (!_current->property("persistent").toBool()) _current->deleteLater();
    }
    _current = content;
    // The slot becomes the owner of the content, so callers can pass a widget built without a
    // parent.
    content->setParent(this);
    _layout->addWidget(content, 1);
    // Needed for new and returning views alike: Qt hides a widget when it is given a new parent,
    // and a persistent view was hidden when it left the slot.
    content->show();
}

// ---- General journal -------------------------------------------------------------------------

JournalGeneralReport::JournalGeneralReport(AccountingReportsProvider& reports,
                                           ScreenServices& services, DeviceSize size,
                                           QWidget* parent)
    : QWidget(parent), _reports(reports), _services(services) {
    auto* outer = new QVBoxLayout(this);
    const int pad = reportPadding(size);
    outer->setContentsMargins(pad, pad, pad, pad);
    QFrame* card = report::card(16, this);
    outer->addWidget(card);
    _title = titleLabel(QStringLiteral("fin.general_journal"));
    _export = report::exportButton();
    connect(_export, &QPushButton::clicked, this, &JournalGeneralReport::exportPdf);
    cardColumn(card)->addWidget(new ReportHeader(_title, {_export}, size));
    cardColumn(card)->addWidget(report::divider(24));
    // The journal shows the time of an entry beside its date; the ledger of one account shows the
    // date alone.
    _model = new MoveListModel(QStringLiteral("dd/MM/yyyy HH:mm"), this);
    _list = new MoveListView(_model, new MoveDelegate(MoveDelegate::Kind::journal), this);
    _list->setObjectName(QStringLiteral("journal_list"));
    // The list is used again after each busy or empty view, so the slot must hide it and not
    // delete it.
    _list->setProperty("persistent", true);
    _list->hide();
    _body = new ReportSlot(card);
    cardColumn(card)->addWidget(_body, 1);
    connect(&_reports, &AccountingReportsProvider::changed, this, &JournalGeneralReport::render);
    followLanguage(this, [this] {
        _title->setText(translate(QStringLiteral("fin.general_journal")));
        _export->setText(translate(QStringLiteral("fin.export_pdf")));
        // The rows are drawn by a delegate and have no labels to set, so the viewport is asked to
        // paint them again.
        _list->viewport()->update();
        render();
    });
    render();
    // The zero timer puts the load off until the constructor has returned and the event loop runs.
    // With this report as its context, the call is dropped if the report is deleted first.
    QTimer::singleShot(0, this, [this] { _reports.loadJournal(); });
}

// Nothing waits for this: render() goes on to show the list, and the titles reach the model when
// the answer comes.
void JournalGeneralReport::loadTitles() {
    // The trial balance titles every account the journal's lines name, as the chart has them.
    startDetached(this, _services.accounting.fetchTrialBalance(std::nullopt),
                  QStringLiteral("Account titles"),
                  [this](Outcome<QList<TrialBalanceRowModel>> outcome) {
                      // Without them the lines keep their bare numbers.
                      if (!outcome.ok()) return;
                      // Rows without a label are left out, so that an empty title does not stand
                      // in for the number. If an account came twice, the later label would replace
                      // the earlier one.
                      QHash<QString, QString> titles;
                      for (const TrialBalanceRowModel& row : outcome.value())
                          if (!row.label().isEmpty()) titles.insert(row.account(), row.label());
                      _model->setTitles(std::move(titles));
                  });
}

// The first case that holds decides the view: a failure, then loading, then an empty journal, then
// the list. A failure therefore covers entries that are still held.
void JournalGeneralReport::render() {
    const AccountingReportsState& state = _reports.state();
    // Set before the view is chosen, so the button follows the entries held and not what is on
    // show.
    _export->setEnabled(!state.journalMoves.isEmpty());
    if (state.failure) return _body->show(report::centred(*state.failure, "fin_failure"));
    if (state.loadingJournal) return _body->show(report::busy(QStringLiteral("fin_loading")));
    if (state.journalMoves.isEmpty())
        return _body->show(report::centred(translate(QStringLiteral("fin.no_moves")), "fin_empty"));
    // The same data pointer and size mean the model already has this list. Since render() runs on
    // each changed signal, the test also keeps the titles from being fetched each time.
    if (_model->moves().constData() != state.journalMoves.constData() ||
        _model->moves().size() != state.journalMoves.size()) {
        _model->setMoves(state.journalMoves);
        // New entries may name accounts the titles held do not cover.
        loadTitles();
    }
    _body->show(_list);
}

// The entries are converted before the coroutine starts, so a reload during the build does not
// change the document.
void JournalGeneralReport::exportPdf() {
    QList<JournalEntry> entries;
    for (const AccountMoveModel& move : _reports.state().journalMoves)
        entries.append(JournalEntry::of(move));
    // A separate reference lets the coroutine reach the companies without holding this report,
    // which may be closed while the document is built.
    CompanyService& companies = _services.companies;
    report::exportPdf(this, _services.seams.print, AccountingPdfBuilder::journalFileName(),
                      [&companies, entries]() -> QCoro::Task<pdf::PdfDocument> {
                          AccountingPdfBuilder builder(companies);
                          co_return co_await builder.buildJournal(entries);
                      });
}

// ---- Trial balance ---------------------------------------------------------------------------

BalanceGeneraleReport::BalanceGeneraleReport(AccountingReportsProvider& reports,
                                             ScreenServices& services, DeviceSize size,
                                             QWidget* parent)
    : QWidget(parent), _reports(reports), _services(services), _size(size) {
    auto* outer = new QVBoxLayout(this);
    const int pad = reportPadding(size);
    outer->setContentsMargins(pad, pad, pad, pad);
    QFrame* card = report::card(16, this);
    outer->addWidget(card);
    QVBoxLayout* column = cardColumn(card);
    _export = report::exportButton();
    connect(_export, &QPushButton::clicked, this, &BalanceGeneraleReport::exportPdf);
    // Labels by key, set again at every change of language.
    QList<std::pair<QLabel*, QString>> keyed;
    QLabel* title = titleLabel(QStringLiteral("fin.trial_balance"));
    keyed.append({title, QStringLiteral("fin.trial_balance")});
    column->addWidget(new ReportHeader(title, {_export}, size));
    column->addWidget(report::divider(24));
    const QList<int> shares = trialBalanceShares();
    // The phone has no column titles, because the delegate stacks the cells of a row there and
    // nothing would line up under them.
    if (size != DeviceSize::mobile) {
        QList<QWidget*> titles;
        for (const char* key :
             {"fin.account_no", "fin.label", "fin.debit", "fin.credit", "fin.balance"}) {
            QLabel* heading =
                report::label(translate(QString::fromLatin1(key)), 13, QFont::DemiBold);
            keyed.append({heading, QString::fromLatin1(key)});
            titles.append(heading);
        }
        QWidget* header = sharedRow(titles, shares);
        header->setObjectName(QStringLiteral("trial_balance_columns"));
        column->addWidget(header);
    }
    column->addWidget(report::divider(1));
    _model = new TrialBalanceModel(this);
    auto* list = new QListView(this);
    list->setObjectName(QStringLiteral("trial_balance_list"));
    list->setModel(_model);
    list->setItemDelegate(new TrialBalanceDelegate(size, list));
    list->setFrameShape(QFrame::NoFrame);
    // Lets the view take the size of one row for all of them, so the delegate's size must not
    // depend on the content of a row.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Keeps _list alive while the slot shows a busy or failure view in its place.
    list->setProperty("persistent", true);
    list->hide();
    _list = list;
    _body = new ReportSlot(card);
    column->addWidget(_body, 1);
    column->addWidget(report::divider(1));
    _totalDebit = report::label({}, 14, QFont::Bold, QStringLiteral("trial_balance_total_debit"));
    _totalCredit = report::label({}, 14, QFont::Bold, QStringLiteral("trial_balance_total_credit"));
    QLabel* total = report::label(translate(QStringLiteral("common.total")), 14, QFont::Bold);
    keyed.append({total, QStringLiteral("common.total")});
    // The word for the total takes the room of the first two columns: with shares of 1, 2, 1, 1
    // and 1 its cell would get 3. The empty widget holds the place of the balance column, so the
    // two sums stay under debit and credit.
    QWidget* totals = sharedRow({total, _totalDebit, _totalCredit, new QWidget},
                                {shares[0] + shares[1], shares[2], shares[3], shares[4]});
    totals->setObjectName(QStringLiteral("trial_balance_totals"));
    column->addWidget(totals);
    _warning = report::label(translate(QStringLiteral("fin.unbalanced_warning")), 12, QFont::Normal,
                             QStringLiteral("trial_balance_warning"));
    _warning->setWordWrap(true);
    report::tint(_warning, AppColors::danger());
    column->addWidget(_warning);
    column->addSpacing(8);
    keyed.append({_warning, QStringLiteral("fin.unbalanced_warning")});
    connect(&_reports, &AccountingReportsProvider::changed, this, &BalanceGeneraleReport::render);
    // The list of labels is local to the constructor, so the callback takes its own copy. The
    // labels belong to this report.
    followLanguage(this, [this, keyed] {
        for (const auto& [label, key] : keyed) label->setText(translate(key));
        _export->setText(translate(QStringLiteral("fin.export_pdf")));
        _list->update();
        render();
    });
    render();
    QTimer::singleShot(0, this, [this] { _reports.loadTrialBalance(); });
}

// The sums come from the rows in the state and are set before the view is chosen, so the totals
// row stays in step with the data even under a busy or failure view.
void BalanceGeneraleReport::render() {
    const AccountingReportsState& state = _reports.state();
    _export->setEnabled(!state.trialBalance.isEmpty());
    Decimal debit;
    Decimal credit;
    for (const TrialBalanceRowModel& row : state.trialBalance) {
        debit += row.debit();
        credit += row.credit();
    }
    _totalDebit->setText(fin::frenchMoney(debit));
    _totalCredit->setText(fin::frenchMoney(credit));
    // The comparison is exact: a debit of 1500.00 against a credit of 1499.99 shows the warning.
    // Without rows both sums keep their starting value and the warning is hidden.
    _warning->setVisible(debit != credit);
    if (state.failure) return _body->show(report::centred(*state.failure, "fin_failure"));
    if (state.loadingTrialBalance) return _body->show(report::busy(QStringLiteral("fin_loading")));
    // The rows are set again only when the state holds another list than the model. An empty
    // balance has no view of its own: it shows an empty list over the totals.
    if (_model->rows().constData() != state.trialBalance.constData() ||
        _model->rows().size() != state.trialBalance.size())
        _model->setRows(state.trialBalance);
    _body->show(_list);
}

// The copy of the rows shares its data with the state until one of them changes, so it costs
// little and still fixes what goes into the document.
void BalanceGeneraleReport::exportPdf() {
    const QList<TrialBalanceRowModel> rows = _reports.state().trialBalance;
    CompanyService& companies = _services.companies;
    report::exportPdf(this, _services.seams.print, AccountingPdfBuilder::trialBalanceFileName(),
                      [&companies, rows]() -> QCoro::Task<pdf::PdfDocument> {
                          AccountingPdfBuilder builder(companies);
                          co_return co_await builder.buildTrialBalance(rows);
                      });
}

// ---- Financial statements --------------------------------------------------------------------

FinancialStatementsReport::FinancialStatementsReport(AccountingReportsProvider& reports,
                                                     ScreenServices& services, DeviceSize size,
                                                     QWidget* parent)
    : QWidget(parent), _reports(reports), _services(services), _size(size) {
    // The slot is the only lasting widget. Cards, labels and export button are built anew by each
    // render(), so a change of language needs no more than that call.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _body = new ReportSlot(this);
    outer->addWidget(_body);
    connect(&_reports, &AccountingReportsProvider::changed, this,
            &FinancialStatementsReport::render);
    followLanguage(this, [this] { render(); });
    render();
    QTimer::singleShot(0, this, [this] { _reports.loadFinancialStatements(); });
}

void FinancialStatementsReport::render() {
    const AccountingReportsState& state = _reports.state();
    if (state.failure) return _body->show(report::centred(*state.failure, "fin_failure"));
    // One missing statement counts as loading, because statements() reads both without a check.
    // This also covers the time before the first load has begun.
    if (state.loadingFinancialStatements || !state.balanceSheet || !state.incomeStatement)
        return _body->show(report::busy(QStringLiteral("fin_loading")));
    _body->show(statements());
}

// Builds the whole scrolling page for the current state; both statements must be present. The page
// is not marked persistent, so the slot deletes it at the next render(), and the scroll position
// goes with it.
QWidget* FinancialStatementsReport::statements() {
    const BalanceSheetModel& sheet = *_reports.state().balanceSheet;
    const IncomeStatementModel& income = *_reports.state().incomeStatement;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("statements_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    scroll->setWidget(page);
    auto* column = new QVBoxLayout(page);
    const int pad = reportPadding(_size);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);
    // Belongs to the page and not to the report, so it goes away with the page and a new one is
    // connected next time.
    QPushButton* exportButton = report::exportButton(page);
    connect(exportButton, &QPushButton::clicked, this, &FinancialStatementsReport::exportPdf);
    column->addWidget(exportButton, 0, Qt::AlignTrailing);
    column->addSpacing(12);

    const QColor secondary = AppColors::textSecondary();
    QFrame* sheetCard = report::card(16);
    sheetCard->setObjectName(QStringLiteral("balance_sheet_card"));
    QVBoxLayout* left = cardColumn(sheetCard);
    left->addWidget(titleLabel(QStringLiteral("fin.balance_sheet")));
    left->addSpacing(12);
    QLabel* assets = report::label(translate(QStringLiteral("fin.assets")), 14, QFont::Bold);
    report::tint(assets, secondary);
    left->addWidget(assets);
    // Numbers the names of the asset lines from bs_asset_0; the count starts again for the
    // liabilities.
    int i = 0;
    for (const BalanceSheetLineModel& line : sheet.actifLines())
        left->addWidget(report::figureRow(line.label(), fin::frenchMoney(line.amount()),
                                          QStringLiteral("bs_asset_%1").arg(i++), false));
    left->addWidget(report::divider(9));
    left->addWidget(report::figureRow(translate(QStringLiteral("fin.total_assets")),
                                      fin::frenchMoney(sheet.totalActif()),
                                      QStringLiteral("bs_total_assets"), true));
    left->addSpacing(20);
    QLabel* liabilities =
        report::label(translate(QStringLiteral("fin.liabilities")), 14, QFont::Bold);
    report::tint(liabilities, secondary);
    left->addWidget(liabilities);
    i = 0;
    for (const BalanceSheetLineModel& line : sheet.passifLines())
        left->addWidget(report::figureRow(line.label(), fin::frenchMoney(line.amount()),
                                          QStringLiteral("bs_liability_%1").arg(i++), false));
    left->addWidget(report::divider(9));
    left->addWidget(report::figureRow(translate(QStringLiteral("fin.total_liabilities")),
                                      fin::frenchMoney(sheet.totalPassif()),
                                      QStringLiteral("bs_total_liabilities"), true));
    // Worked out from the lines and not from the two totals. Assets of 1000 and liabilities of 940
    // leave a gap of 60 and show the note; the other way round the gap is -60.
    Decimal gap;
    for (const BalanceSheetLineModel& line : sheet.actifLines()) gap += line.amount();
    for (const BalanceSheetLineModel& line : sheet.passifLines()) gap -= line.amount();
    if (!gap.isZero()) {
        left->addSpacing(12);
        QLabel* note = report::label(
            translate(QStringLiteral("fin.gap_note"), {{"gap", fin::frenchMoney(gap)}}), 12,
            QFont::Normal, QStringLiteral("bs_gap_note"));
        note->setWordWrap(true);
        report::tint(note, AppColors::warningText());
        left->addWidget(note);
    }
    left->addStretch(1);

    QFrame* incomeCard = report::card(16);
    incomeCard->setObjectName(QStringLiteral("income_statement_card"));
    QVBoxLayout* right = cardColumn(incomeCard);
    right->addWidget(titleLabel(QStringLiteral("fin.income_statement")));
    right->addSpacing(12);
    right->addWidget(report::figureRow(translate(QStringLiteral("fin.expenses")),
                                       fin::frenchMoney(income.totalCharges()),
                                       QStringLiteral("is_expenses"), false));
    right->addSpacing(8);
    right->addWidget(report::figureRow(translate(QStringLiteral("fin.revenues")),
                                       fin::frenchMoney(income.totalProduits()),
                                       QStringLiteral("is_revenues"), false));
    right->addWidget(report::divider(9));
    const Decimal net = income.resultatNet();
    // Only a net result below zero is red; zero takes the same colour as a profit.
    right->addWidget(
        report::figureRow(translate(QStringLiteral("fin.net_income")), fin::frenchMoney(net),
                          QStringLiteral("is_net_income"), true,
                          net.sign() < 0 ? AppColors::danger() : AppColors::success()));
    right->addStretch(1);

    // On the desktop the cards share the width equally, and the top alignment lets the shorter one
    // keep its own height. On the other sizes they are stacked, the balance sheet first.
    if (_size == DeviceSize::desktop) {
        auto* row = new QHBoxLayout;
        row->setSpacing(18);
        row->addWidget(sheetCard, 1, Qt::AlignTop);
        row->addWidget(incomeCard, 1, Qt::AlignTop);
        column->addLayout(row);
    } else {
        column->addWidget(sheetCard);
        column->addSpacing(18);
        column->addWidget(incomeCard);
    }
    column->addStretch(1);
    return scroll;
}

// The state is read again at the click and may have changed since the button was built, hence the
// check. Both statements are copied, so the document does not depend on later loads.
void FinancialStatementsReport::exportPdf() {
    const AccountingReportsState& state = _reports.state();
    if (!state.balanceSheet || !state.incomeStatement) return;
    const BalanceSheetModel sheet = *state.balanceSheet;
    const IncomeStatementModel income = *state.incomeStatement;
    CompanyService& companies = _services.companies;
    report::exportPdf(this, _services.seams.print,
                      AccountingPdfBuilder::financialStatementsFileName(),
                      [&companies, sheet, income]() -> QCoro::Task<pdf::PdfDocument> {
                          AccountingPdfBuilder builder(companies);
                          co_return co_await builder.buildFinancialStatements(sheet, income);
                      });
}

// ---- G50 -------------------------------------------------------------------------------------

G50Report::G50Report(AccountingReportsProvider& reports, ScreenServices& services, DeviceSize size,
                     QWidget* parent)
    : QWidget(parent), _reports(reports), _services(services), _size(size) {
    const QDate today = services.seams.clock.now().toLocalTime().date();
    // _month holds the first day of a month here and after a pick, so 17 March is kept as 1 March.
    // The local date is used, so the month turns at local midnight.
    _month = QDate(today.year(), today.month(), 1);
    auto* outer = new QVBoxLayout(this);
    const int pad = reportPadding(size);
    outer->setContentsMargins(pad, pad, pad, pad);
    QFrame* card = report::card(16, this);
    outer->addWidget(card);
    QVBoxLayout* column = cardColumn(card);
    // The text of the button is left to render(), which sets it from _month.
    _monthButton = new QPushButton(this);
    _monthButton->setObjectName(QStringLiteral("g50_month"));
    _monthButton->setProperty("variant", "outlined");
    connect(_monthButton, &QPushButton::clicked, this, &G50Report::pickMonth);
    _export = report::exportButton();
    connect(_export, &QPushButton::clicked, this, &G50Report::exportPdf);
    column->addWidget(new ReportHeader(report::label(QStringLiteral("G50"), 18, QFont::Bold),
                                       {_monthButton, _export}, size));
    column->addSpacing(8);
    QLabel* help = report::helpLine(translate(QStringLiteral("fin.fill_help")));
    column->addWidget(help);
    column->addWidget(report::divider(16));
    _body = new ReportSlot(card);
    column->addWidget(_body, 1);
    connect(&_reports, &AccountingReportsProvider::changed, this, &G50Report::render);
    // The heading G50 is not a translated text, so it needs no update here.
    followLanguage(this, [this, help] {
        help->setText(translate(QStringLiteral("fin.fill_help")));
        _export->setText(translate(QStringLiteral("fin.export_pdf")));
        render();
    });
    render();
    QTimer::singleShot(0, this, [this] { load(); });
}

// Tells whether the stamp duty row belongs in a month: when there is an amount, or when the duty
// is enabled on the first or the last day. An amount shows the row whatever the dates say.
bool G50Report::showsStampDuty(QDate month, const Decimal& stampDuty) {
    if (!stampDuty.isZero()) return true;
    const QDate first(month.year(), month.month(), 1);
    // One month on and one day back gives the last day whatever the length of the month: February
    // 2024 goes to 1 March and back to the 29th. With both ends tested, a duty that starts on the
    // 15th still counts for its month.
    const QDate last = first.addMonths(1).addDays(-1);
    return StampDuty::enabledAt(QDateTime(first, QTime(0, 0), Qt::LocalTime)) ||
           StampDuty::enabledAt(QDateTime(last, QTime(0, 0), Qt::LocalTime));
}

// Gives nothing back; the declaration appears in the state, and render() picks it up on the
// changed signal.
void G50Report::load() {
    _reports.loadG50(_month);
}

// Asks for a date and keeps its month. The dialog is awaited in a coroutine, so the method returns
// before a choice is made and the rest happens in the callback.
void G50Report::pickMonth() {
    const QDate today = _services.seams.clock.now().toLocalTime().date();
    DatePicker& dates = _services.seams.dates;
    // Becomes null if the report is deleted, so the coroutine does not hand the picker a pointer
    // to a widget that is gone.
    QPointer<G50Report> self(this);
    const QDate initial = _month;
    startDetached(
        this,
        [&dates, self, initial, today]() -> QCoro::Task<std::optional<QDate>> {
            // The dates offered run from January 2015 to 1 January of next year: in 2025 the upper
            // limit is 1 January 2026.
            co_return co_await dates.pickDate(self.data(),
                                              translate(QStringLiteral("g50.pick_month")), initial,
                                              QDate(2015, 1, 1), QDate(today.year() + 1, 1, 1));
        },
        QStringLiteral("G50 month"),
        [this](Outcome<std::optional<QDate>> outcome) {
            // A failed dialog or one closed without a date leaves the month and its figures as
            // they were.
            if (!outcome.ok() || !outcome.value()) return;
            const QDate picked = *outcome.value();
            // Any day of the month will do; it is brought back to the first, so picking 23 May
            // stores 1 May.
            _month = QDate(picked.year(), picked.month(), 1);
            // Done before the load so that the button names the new month at once.
            render();
            load();
        });
}

// Sets the month and the export button first, whatever the view, and then shows the first case
// that holds: failure, loading, no declaration, or the rows. The rows are built anew each time, so
// their texts follow the language.
void G50Report::render() {
    const AccountingReportsState& state = _reports.state();
    _monthButton->setText(_month.toString(QStringLiteral("MM/yyyy")));
    _monthButton->setAccessibleName(translate(QStringLiteral("g50.pick_month")));
    _export->setEnabled(state.g50.has_value());
    if (state.failure)
        return _body->show(report::centred(*state.failure, "fin_failure", AppColors::danger()));
    if (state.loadingG50) return _body->show(report::busy(QStringLiteral("fin_loading")));
    if (!state.g50)
        return _body->show(report::centred(translate(QStringLiteral("fin.no_data")), "fin_empty"));
    const G50DeclarationModel& g50 = *state.g50;
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("g50_rows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The two helpers append to the column in the order they are called, so the order of the calls
    // below is the order on the page.
    const auto section = [column](const QString& key) {
        QLabel* title = report::label(translate(key), 14, QFont::Bold);
        report::tint(title, AppColors::primary());
        column->addWidget(title);
        column->addWidget(report::divider(9));
    };
    const auto row = [column](const QString& label, const Decimal& value, const QString& name,
                              bool bold = false) {
        column->addWidget(report::figureRow(label, fin::frenchMoney(value), name, bold));
    };
    section(QStringLiteral("g50.section_a"));
    // Nothing is added up on this page: the VAT due, the credit carried over and the total come
    // ready from the declaration.
    row(translate(QStringLiteral("g50.turnover")), g50.turnover(), QStringLiteral("g50_turnover"));
    row(translate(QStringLiteral("g50.vat_collected")), g50.vatCollected(),
        QStringLiteral("g50_vat_collected"));
    row(translate(QStringLiteral("g50.vat_deductible")), g50.vatDeductible(),
        QStringLiteral("g50_vat_deductible"));
    row(translate(QStringLiteral("g50.vat_credit_previous")), g50.vatCreditPrevious(),
        QStringLiteral("g50_vat_credit_previous"));
    column->addWidget(report::divider(9));
    row(translate(QStringLiteral("g50.vat_due")), g50.vatDue(), QStringLiteral("g50_vat_due"),
        true);
    row(translate(QStringLiteral("g50.vat_credit_carry")), g50.vatCreditCarry(),
        QStringLiteral("g50_vat_credit_carry"));
    column->addSpacing(16);
    section(QStringLiteral("g50.section_b"));
    row(translate(QStringLiteral("tax.tap")), g50.tap(), QStringLiteral("g50_tap"));
    row(translate(QStringLiteral("g50.irg")), g50.irg(), QStringLiteral("g50_irg"));
    row(translate(QStringLiteral("g50.ibs_ifu")), g50.ibs(), QStringLiteral("g50_ibs"));
    // In a month without stamp duty a zero would only be noise, so the row is left out; an amount
    // other than zero is shown in any month.
    if (showsStampDuty(_month, g50.stampDuty()))
        row(translate(QStringLiteral("g50.stamp")), g50.stampDuty(), QStringLiteral("g50_stamp"));
    column->addSpacing(16);
    column->addWidget(report::divider(3, 1.5));
    row(translate(QStringLiteral("g50.total_due")), g50.totalAPayer(), QStringLiteral("g50_total"),
        true);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the rows, so replacing it in the slot removes them too.
    scroll->setWidget(rows);
    _body->show(scroll);
}

// The declaration is copied and the file name is made from _month before the build starts, so
// picking another month meanwhile does not alter this export.
void G50Report::exportPdf() {
    if (!_reports.state().g50) return;
    const G50DeclarationModel g50 = *_reports.state().g50;
    CompanyService& companies = _services.companies;
    report::exportPdf(this, _services.seams.print,
                      G50PdfBuilder::fileName(_month.year(), _month.month()),
                      [&companies, g50]() -> QCoro::Task<pdf::PdfDocument> {
                          G50PdfBuilder builder(companies);
                          co_return co_await builder.build(g50);
                      });
}

// ---- Pages -----------------------------------------------------------------------------------

QWidget* journalGeneralPage(AccountingReportsProvider& reports, ScreenServices& services) {
    // The function given to the page builds the report for a device size. It captures references,
    // so the provider and the services have to live longer than the page.
    return new ReportPage(QStringLiteral("journal_general"), 900,
                          [&reports, &services](DeviceSize size) -> QWidget* {
                              return new JournalGeneralReport(reports, services, size);
                          });
}

QWidget* balanceGeneralePage(AccountingReportsProvider& reports, ScreenServices& services) {
    // Built like the journal page, with the same lifetime rule; the device size also decides
    // whether the report has column titles.
    return new ReportPage(QStringLiteral("balance_generale"), 900,
                          [&reports, &services](DeviceSize size) -> QWidget* {
                              return new BalanceGeneraleReport(reports, services, size);
                          });
}

QWidget* financialStatementsPage(AccountingReportsProvider& reports, ScreenServices& services) {
    // The device size passed on decides whether the two statements stand side by side.
    return new ReportPage(QStringLiteral("financial_statements"), 900,
                          [&reports, &services](DeviceSize size) -> QWidget* {
                              return new FinancialStatementsReport(reports, services, size);
                          });
}

QWidget* g50Page(AccountingReportsProvider& reports, ScreenServices& services) {
    // Each report built here starts at the current month, since _month belongs to the report and
    // not to the page or the provider.
    return new ReportPage(QStringLiteral("g50"), 900,
                          [&reports, &services](DeviceSize size) -> QWidget* {
                              return new G50Report(reports, services, size);
                          });
}

}  // namespace kordavel
