#pragma once

#include "core/models/business/account_move_model.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

namespace kordavel {

// Journal entries with their lines, one entry a row, as the general journal and the ledger list
// them: the title line (reference, journal, date) and a row of cells (account, debit, credit)
// per line.
class MoveListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { ReferenceRole = Qt::UserRole + 1, JournalRole, DateRole, CellsRole, LineCountRole };

    MoveListModel(QString dateFormat, QObject* parent = nullptr);
    void setMoves(QList<AccountMoveModel> moves);
    // The chart's titles by account number: a line's account reads "<number> · <title>" when the
    // chart titles it.
    void setTitles(QHash<QString, QString> titles);
    const QList<AccountMoveModel>& moves() const { return _moves; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // What the row shows: the reference (empty when none), "(<journal>)", the date, and for each
    // line its account, debit and credit as money (an absent or zero amount shows nothing).
    QString reference(int row) const;
    QString journal(int row) const;
    QString date(int row) const;
    QList<QStringList> cells(int row) const;

  private:
    QList<AccountMoveModel> _moves;
    QHash<QString, QString> _titles;
    QString _dateFormat;
};

// Paints one entry. In the ledger the lines sit in three equal columns and the end holds the
// edit and delete buttons (when the member may use them); in the journal a column header row
// comes first and the account column is twice as wide.
class MoveDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    enum class Kind { journal, ledger };
    MoveDelegate(Kind kind, QObject* parent = nullptr);

    void setActions(bool shown) { _actions = shown; }
    bool actions() const { return _actions; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the buttons of a row sit, in the view's coordinates, for that row's rectangle and
    // direction.
    static QRect editRect(const QRect& row, Qt::LayoutDirection direction);
    static QRect deleteRect(const QRect& row, Qt::LayoutDirection direction);

  signals:
    void editRequested(int row);
    void deleteRequested(int row);

  private:
    Kind _kind;
    bool _actions = false;
};

// The list of entries: scrolls by pixel, rows of their own heights, the model's rows only
// painted when they show.
class MoveListView : public QListView {
    Q_OBJECT
  public:
    MoveListView(MoveListModel* model, MoveDelegate* delegate, QWidget* parent = nullptr);
    MoveDelegate* moveDelegate() const { return _delegate; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    MoveDelegate* _delegate;
};

}  // namespace kordavel
