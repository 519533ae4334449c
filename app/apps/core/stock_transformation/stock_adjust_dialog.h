#pragma once

#include "core/models/decimal/decimal.h"
#include "core/services/management/stock_adjustment/stock_adjustment_model.h"

#include <QDialog>

#include <QCoro/QCoroTask>

#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kordavel {

class StockAdjustmentService;

// What a typed quantity means: the quantity counted, or how much to add or remove.
enum class StockAdjustMode { counted, delta };

// The typed quantity, trimmed, "," read as "."; none when it does not read.
std::optional<Decimal> stockAdjustEntered(const QString& text);
// The quantity the correction leads to.
std::optional<Decimal> stockAdjustNewQuantity(StockAdjustMode mode, const QString& text,
                                              const Decimal& onHand);
// The first refusal of a correction, as a translation key; none when it may be sent.
std::optional<QString> stockAdjustRefusal(StockAdjustMode mode, const QString& text,
                                          const Decimal& onHand,
                                          std::optional<StockAdjustmentReason> reason);

// Corrects one variant's on-hand quantity by a count or by a change, with a reason and a note.
// The correction is refused by the service when the stored quantity is no longer the one shown.
class StockAdjustDialog : public QDialog {
    Q_OBJECT
  public:
    StockAdjustDialog(StockAdjustmentService& adjustments, QString productLabel, Decimal onHand,
                      qint64 productId, QWidget* parent = nullptr);

    // Opens the dialog over `parent`; true once a correction was recorded.
    static QCoro::Task<bool> show(StockAdjustmentService& adjustments, QWidget* parent,
                                  QString productLabel, Decimal onHand, qint64 productId);

    StockAdjustMode mode() const { return _mode; }
    QString errorText() const;
    QString previewText() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void setMode(StockAdjustMode mode);
    void submit();
    void refresh();
    void retranslate();

    StockAdjustmentService& _adjustments;
    QString _productLabel;
    Decimal _onHand;
    qint64 _productId;
    StockAdjustMode _mode = StockAdjustMode::counted;
    bool _busy = false;
    QString _error;
    QLabel* _title;
    QLabel* _product;
    QLabel* _onHandLabel;
    QRadioButton* _counted;
    QRadioButton* _delta;
    QLabel* _quantityLabel;
    QLineEdit* _quantity;
    QLabel* _deltaHelp;
    QLabel* _preview;
    QLabel* _reasonLabel;
    QLabel* _noteLabel;
    QComboBox* _reason;
    QPlainTextEdit* _note;
    QLabel* _errorLabel;
    QPushButton* _cancel;
    QPushButton* _confirm;
};

}  // namespace kordavel
