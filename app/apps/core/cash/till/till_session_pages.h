#pragma once

#include "core/services/database/db_definition/tables/cash_closings.g.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"
#include "core/services/management/cash/cash_register_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class CashAppState;
class CountInput;
class PrintDialog;
class RouterLocation;
struct ScreenServices;
namespace pdf {
class PdfDocument;
}

// The till actor's own open session at this station, with its figures as they were read.
struct OwnSession {
    CashRegister cashRegister;
    CashSession session;
    SessionTotals totals;
    qint64 theoretical = 0;
};

// None unless the station's register has an open session whose cashier is the till actor (a
// session pending hand-over, another cashier's or no session give none).
QCoro::Task<std::optional<OwnSession>> loadOwnSession(CashAppState& cash);

// What the session pages share: the title bar with its back arrow, the body in one column, the
// move back to the till, and a body made anew in another language.
class TillSessionPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kColumnWidth = 760;

    TillSessionPage(ScreenServices& services, RouterLocation& router, QString titleKey,
                    QString objectName, QWidget* parent = nullptr);

    QPushButton* backButton() const { return _back; }
    bool loaded() const { return _loaded; }

  protected:
    void changeEvent(QEvent* event) override;
    // The page's body for its state of now.
    virtual QWidget* buildBody() = 0;
    virtual void back();
    void rebuild();
    void finishLoading();
    // Once the page is drawn: the till's own page shows what the register's state calls for.
    void leaveForTill();
    // A comment field of up to three lines.
    static QPlainTextEdit* commentField(const QString& objectName);
    // The line under the comment field that says a comment is required: in the page, where it
    // covers no button, and hidden again once the comment changes. Named "<field>Error".
    QLabel* commentError(QPlainTextEdit* field);
    void showCommentRequired();

    ScreenServices& _services;
    RouterLocation& _router;

  private:
    QString _titleKey;
    QLabel* _title;
    QPushButton* _back;
    QVBoxLayout* _slot;
    QWidget* _body = nullptr;
    QPointer<QLabel> _commentError;
    bool _loaded = false;
};

// "/till/close": the final count of the own session, its gap and the closing report.
class ClosePage : public TillSessionPage {
    Q_OBJECT
  public:
    ClosePage(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);

    const std::optional<OwnSession>& own() const { return _own; }
    bool busy() const { return _busy; }

  protected:
    QWidget* buildBody() override;

  private:
    void confirm();
    void refreshButton();

    std::optional<OwnSession> _own;
    std::optional<qint64> _counted;
    std::optional<CashBreakdown> _breakdown;
    QString _typed;
    QString _comment;
    bool _busy = false;
    CountInput* _count = nullptr;
    QPlainTextEdit* _commentEdit = nullptr;
    QPushButton* _confirm = nullptr;
};

// The closing report of a closing: who closed, when, the amounts and the gap.
QWidget* closingReportView(const CashClosing& closing, const QString& cashierName,
                           const QString& currency);
// The report in a dialog with its Print and OK buttons; ends when the dialog closes, by OK or
// dismissed.
QCoro::Task<void> showClosingReport(QWidget* context, CashClosing closing, QString cashierName,
                                    QString currency, QString companyName, PrintDialog& print);
// The printed report on one receipt roll, and the name suggested for it ("closing_<ref>.pdf").
pdf::PdfDocument closingReportPdf(const CashClosing& closing, const QString& cashierName,
                                  const QString& currency, const QString& companyName);
QString closingReportFileName(const CashClosing& closing);

// "/till/transfer": the outgoing cashier counts, names the recipient and declares the hand-over.
class TransferPage : public TillSessionPage {
    Q_OBJECT
  public:
    TransferPage(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);

    const std::optional<OwnSession>& own() const { return _own; }
    bool validated() const { return _validated; }
    const QList<CashUser>& recipients() const { return _recipients; }
    std::optional<CashUser> chosen() const { return _chosen; }
    // "2 reversed movement(s) · negative theoretical balance", or "None".
    static QString anomaliesText(const SessionTotals& totals, qint64 theoretical);

  protected:
    QWidget* buildBody() override;

  private:
    void validate();
    void editCount();
    void declare();
    void refreshCount();
    void refreshRecipients();

    std::optional<OwnSession> _own;
    std::optional<qint64> _counted;
    std::optional<CashBreakdown> _breakdown;
    QString _typed;
    QString _comment;
    bool _validated = false;
    QList<CashUser> _recipients;
    std::optional<CashUser> _chosen;
    bool _busy = false;
    CountInput* _count = nullptr;
    QPlainTextEdit* _commentEdit = nullptr;
    QPushButton* _validate = nullptr;
    QPushButton* _edit = nullptr;
    QVBoxLayout* _recipientSlot = nullptr;
    QWidget* _recipientCard = nullptr;
    QPushButton* _declare = nullptr;
};

// "/till/takeover?id=<hand-over>": the recipient reviews, counts and confirms with the PIN,
// refuses with a reason, or steps back (the hand-over is pending again).
class TakeoverPage : public TillSessionPage {
    Q_OBJECT
  public:
    TakeoverPage(ScreenServices& services, RouterLocation& router,
                 std::optional<QString> transferUuid, QWidget* parent = nullptr);

    const std::optional<TransferReview>& review() const { return _review; }
    std::optional<QString> transferUuid() const { return _uuid; }
    bool busy() const { return _busy; }
    bool finished() const { return _finished; }

  protected:
    QWidget* buildBody() override;
    void back() override;

  private:
    void confirm();
    void refuse();
    void refreshButtons();

    std::optional<QString> _uuid;
    std::optional<TransferReview> _review;
    std::optional<qint64> _counted;
    std::optional<CashBreakdown> _breakdown;
    QString _typed;
    QString _comment;
    bool _busy = false;
    bool _finished = false;
    CountInput* _count = nullptr;
    QPlainTextEdit* _commentEdit = nullptr;
    QPushButton* _confirm = nullptr;
    QPushButton* _refuse = nullptr;
};

}  // namespace kordavel
