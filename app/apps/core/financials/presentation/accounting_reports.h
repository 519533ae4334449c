#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/decimal/decimal.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class AccountingReportsProvider;
class MoveListModel;
class MoveListView;
class TrialBalanceModel;
struct ScreenServices;

// The body slot of a report: shows one widget at a time, the old one retired.
class ReportSlot : public QWidget {
    Q_OBJECT
  public:
    explicit ReportSlot(QWidget* parent = nullptr);
    void show(QWidget* content);
    QWidget* current() const { return _current; }

  private:
    QVBoxLayout* _layout;
    QPointer<QWidget> _current;
};

// The general journal: every entry newest first with its lines, their accounts titled as the
// trial balance titles them; exports "journal_general.pdf".
class JournalGeneralReport : public QWidget {
    Q_OBJECT
  public:
    JournalGeneralReport(AccountingReportsProvider& reports, ScreenServices& services,
                         DeviceSize size, QWidget* parent = nullptr);
    MoveListModel* model() const { return _model; }

  private:
    void render();
    void exportPdf();
    void loadTitles();

    AccountingReportsProvider& _reports;
    ScreenServices& _services;
    MoveListModel* _model;
    MoveListView* _list;
    ReportSlot* _body;
    QPushButton* _export;
    QLabel* _title;
};

// The trial balance: one row an account with its totals and balance, the grand totals and a
// warning when they differ; exports "balance_generale.pdf".
class BalanceGeneraleReport : public QWidget {
    Q_OBJECT
  public:
    BalanceGeneraleReport(AccountingReportsProvider& reports, ScreenServices& services,
                          DeviceSize size, QWidget* parent = nullptr);
    TrialBalanceModel* model() const { return _model; }

  private:
    void render();
    void exportPdf();

    AccountingReportsProvider& _reports;
    ScreenServices& _services;
    DeviceSize _size;
    TrialBalanceModel* _model;
    QWidget* _list;
    ReportSlot* _body;
    QPushButton* _export;
    QLabel* _totalDebit;
    QLabel* _totalCredit;
    QLabel* _warning;
};

// The balance sheet and the income statement side by side (stacked below desktop widths);
// exports "etats_financiers.pdf".
class FinancialStatementsReport : public QWidget {
    Q_OBJECT
  public:
    FinancialStatementsReport(AccountingReportsProvider& reports, ScreenServices& services,
                              DeviceSize size, QWidget* parent = nullptr);

  private:
    void render();
    QWidget* statements();
    void exportPdf();

    AccountingReportsProvider& _reports;
    ScreenServices& _services;
    DeviceSize _size;
    ReportSlot* _body;
};

// The G50 filling aid of one month (the current month when it opens); exports
// "g50_<year>_<month>.pdf".
class G50Report : public QWidget {
    Q_OBJECT
  public:
    G50Report(AccountingReportsProvider& reports, ScreenServices& services, DeviceSize size,
              QWidget* parent = nullptr);
    QDate month() const { return _month; }
    // Whether the stamp-duty row shows for the month and its figure.
    static bool showsStampDuty(QDate month, const Decimal& stampDuty);

  private:
    void render();
    void load();
    void pickMonth();
    void exportPdf();

    AccountingReportsProvider& _reports;
    ScreenServices& _services;
    DeviceSize _size;
    QDate _month;
    ReportSlot* _body;
    QPushButton* _monthButton;
    QPushButton* _export;
};

// The routed pages: each report in its three layouts.
QWidget* journalGeneralPage(AccountingReportsProvider& reports, ScreenServices& services);
QWidget* balanceGeneralePage(AccountingReportsProvider& reports, ScreenServices& services);
QWidget* financialStatementsPage(AccountingReportsProvider& reports, ScreenServices& services);
QWidget* g50Page(AccountingReportsProvider& reports, ScreenServices& services);

}  // namespace kordavel
