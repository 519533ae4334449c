#pragma once

#include "apps/core/cash/till/till_sale_state.h"
#include "core/components/basics/app_icons.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTableView;
class QVBoxLayout;

namespace kordavel {

class AmountField;
class FlowLayout;
class MoneyText;
class RouterLocation;
struct ScreenServices;

// A bordered card of the till with an optional title and icon; with `expand` it fills the height
// it is given, otherwise it takes its content's.
class TillPanel : public QFrame {
    Q_OBJECT
  public:
    TillPanel(const QString& title, std::optional<AppIcon> icon = std::nullopt, bool expand = false,
              QWidget* parent = nullptr);
    QVBoxLayout* body() const { return _body; }
    // A panel made without a title or an icon has no title to set.
    void setTitle(const QString& title);

  private:
    QLabel* _title = nullptr;
    QVBoxLayout* _body;
};

// The cart's rows: the picture and description, the quantity, the unit price, the line's total
// ("…" until priced) and a delete mark.
class TillCartModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { product, quantity, price, total, remove, columnCount_ };
    static constexpr int kThumb = 40;

    explicit TillCartModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setLines(const QList<TillCartLine>& lines);
    const QList<TillCartLine>& lines() const { return _lines; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QPixmap thumbOf(const TillProduct& product) const;

    QList<TillCartLine> _lines;
    mutable QHash<qint64, QPixmap> _thumbs;
};

// The till's sale view: the products with their search, the cart with its quantity controls and
// totals, the payment, and beside them the shift, the till's operations and the printing. It
// draws a `TillSaleHolder`, which outlives it while the till is locked. Three columns from 1250
// pixels of width, two from 800, one scrolling list below.
class PosView : public QWidget {
    Q_OBJECT
  public:
    enum class Layout { oneColumn, twoColumns, threeColumns };
    static constexpr int kThreeColumns = 1250;
    static constexpr int kTwoColumns = 800;

    PosView(TillSaleHolder& holder, ScreenServices& services, RouterLocation& router,
            QWidget* parent = nullptr);

    TillSaleHolder& holder() const { return _holder; }
    Layout layoutMode() const { return _layout; }
    static Layout layoutFor(int width);
    // How many times the product tiles were made (a search answered) and the cart drawn.
    int tileBuilds() const { return _tileBuilds; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A change of language re-sets every text in place: the widgets stay, and with them the cart,
    // the amount typed and the search.
    void changeEvent(QEvent* event) override;

  private:
    // Sets a text now and again at every change of language.
    void keepText(std::function<void()> set);
    QLabel* keyed(QLabel* label, const QString& key);
    QPushButton* keyed(QPushButton* button, const QString& key);
    TillPanel* keyedPanel(const QString& key, std::optional<AppIcon> icon = std::nullopt,
                          bool expand = false);
    QWidget* buildProducts();
    QWidget* buildSale();
    QWidget* buildSide();
    void arrange();
    void redraw();
    void scrollToTop();
    void redrawProducts();
    void redrawCart();
    void fitCart();
    void fitColumns();
    void confirm();

    TillSaleHolder& _holder;
    ScreenServices& _services;
    RouterLocation& _router;
    QList<std::function<void()>> _texts;
    // The tiles' texts, made again with the tiles.
    QList<std::function<void()>> _tileTexts;
    Layout _layout = Layout::oneColumn;
    bool _arrangedOnce = false;
    int _productsVersion = -1;
    int _tileBuilds = 0;

    QVBoxLayout* _outer;
    QWidget* _arranged = nullptr;
    QList<QScrollArea*> _frameScrolls;
    // The last sale shown ("-" for none; null before the first drawing).
    QString _lastShown;
    QWidget* _productColumn;
    QWidget* _saleColumn;
    QWidget* _sideColumn;

    QLineEdit* _search;
    QProgressBar* _productsLoading;
    QLabel* _productsMessage;
    QScrollArea* _productsScroll;
    QWidget* _grid;
    FlowLayout* _gridLayout;
    QPushButton* _minus;
    QPushButton* _quantity;
    QPushButton* _plus;
    QPushButton* _delete;

    TillCartModel* _cartModel;
    QTableView* _cart;
    QLabel* _cartEmpty;
    MoneyText* _subtotal;
    QWidget* _stampRow;
    QCheckBox* _stamp;
    MoneyText* _stampAmount;

    QWidget* _walkInRow;
    QWidget* _invoiceRow;
    QLabel* _invoiceTo;
    QPushButton* _invoiceCustomer;
    QPushButton* _backToTicket;
    QWidget* _deliverRow;
    QCheckBox* _deliver;
    QWidget* _chips;
    QList<QPair<PaymentMode, QPushButton*>> _modes;
    QLabel* _total;
    QWidget* _paidBox;
    AmountField* _paid;
    QLabel* _change;
    QPushButton* _confirm;
    QProgressBar* _confirmBusy;
    QPushButton* _print;
    QPushButton* _reprint;

    QLabel* _cashierName;
    QLabel* _cashierRole;
    QLabel* _since;
    MoneyText* _balance;
    QLabel* _currentCashier;
    MoneyText* _toHand;
    QWidget* _deliveriesPanel;
    QLabel* _lastSale;
    QLabel* _printedAt;
    QPushButton* _printAgain;
};

}  // namespace kordavel
