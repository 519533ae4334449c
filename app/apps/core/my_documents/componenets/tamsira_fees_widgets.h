#pragma once

#include "core/models/decimal/decimal.h"
#include "core/services/management/marketplace_fees/tamsira_fees.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace kordavel {

class AppDatabase;
class AppCard;
class FlowLayout;

// "{amount} DA" with the amount written with exactly 2 decimals (1250 gives "1250.00 DA").
QString formatDa(const Decimal& amount);

// The marketplace's fees as the screens show them: the totals (the dashboard's card) and the
// fees of each invoice (the invoice list's column). Each figure is computed when a view first
// watches it and again after `invalidate`, kept while some view watches it (the earlier value
// stays on show during a new computation and after a failed one) and released once no view
// does. A computation overtaken by a newer one, or finished after its figure was released, is
// dropped.
class TamsiraFeesProvider : public QObject {
    Q_OBJECT
  public:
    explicit TamsiraFeesProvider(AppDatabase& db, QObject* parent = nullptr);

    // The view watches the figure for as long as it lives.
    void watchTotals(QObject* view);
    void watchByInvoice(QObject* view);
    const std::optional<TamsiraFeeTotals>& totals() const { return _totals; }
    const std::optional<QHash<qint64, TamsiraInvoiceFees>>& byInvoice() const { return _byInvoice; }
    // Both figures are computed again (when watched).
    void invalidate();

  signals:
    void totalsChanged();
    void byInvoiceChanged();

  private:
    struct Watch {
        QList<QPointer<QObject>> views;
        int generation = 0;
        bool running = false;
    };
    // Adds the view; true when the figure is to be computed now.
    bool watch(Watch& watch, bool known, QObject* view);
    void forget(QObject* view);
    void computeTotals();
    void computeByInvoice();

    AppDatabase& _db;
    Watch _totalsWatch;
    Watch _byInvoiceWatch;
    std::optional<TamsiraFeeTotals> _totals;
    std::optional<QHash<qint64, TamsiraInvoiceFees>> _byInvoice;
};

// The invoice list's marketplace cell of one invoice: "-" in grey while the fees are not known
// or when the invoice has none; otherwise the commission in bold accent, with the commission and
// the delivery fee on two lines as its tooltip.
struct TamsiraCellText {
    QString text;
    QString tooltip;
    bool known = false;
};
TamsiraCellText tamsiraInvoiceFeesCell(const std::optional<QHash<qint64, TamsiraInvoiceFees>>& fees,
                                       qint64 invoiceId);

// The dashboard's card of the marketplace's totals: the invoice count, the commission
// (emphasized), what the marketplace invoiced, deducted and still owed (the owed amount in the
// warning colour above 0) and the delivery fees. Takes no space while the totals are not known
// or are empty.
class TamsiraFeesSummary : public QWidget {
    Q_OBJECT
  public:
    explicit TamsiraFeesSummary(TamsiraFeesProvider& fees, QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    QWidget* figure(const QString& name, const QString& labelKey, const Decimal& amount,
                    bool emphasized, std::optional<QColor> colour);

    TamsiraFeesProvider& _fees;
    AppCard* _card = nullptr;
    QWidget* _items = nullptr;
};

}  // namespace kordavel
