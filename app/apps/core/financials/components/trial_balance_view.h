#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/accounting/financial_statement_models.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace kordavel {

// The rows of the trial balance: account, label, debit total, credit total and balance, as
// plain decimal texts.
class TrialBalanceModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { CellsRole = Qt::UserRole + 1, NegativeRole };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<TrialBalanceRowModel> rows);
    const QList<TrialBalanceRowModel>& rows() const { return _rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QStringList cells(int row) const;

  private:
    QList<TrialBalanceRowModel> _rows;
};

// Tablet and desktop: five columns (the label twice as wide); phone: the account and label over
// the debit and credit, the balance at the end. The balance is bold, red when negative.
class TrialBalanceDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    TrialBalanceDelegate(DeviceSize size, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    DeviceSize _size;
};

// The five shares of the columns (tablet and desktop), shared by the header and totals rows.
QList<int> trialBalanceShares();

}  // namespace kordavel
