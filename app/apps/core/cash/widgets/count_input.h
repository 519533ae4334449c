#pragma once

#include "core/services/management/cash/cash_register_service.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class AmountField;

// The notes and coins of a count, in minor units.
const QList<qint64>& cashDenominations();

// One field per denomination and one for the other coins; reports the total and the breakdown
// (the nine denominations, zeros included, and 1 -> the other coins when above 0) at every
// change. A count has at most 6 digits; sums are checked, so no figure overflows.
class DenominationCounter : public QWidget {
    Q_OBJECT
  public:
    using Report = std::function<void(qint64 total, CashBreakdown breakdown)>;
    DenominationCounter(QString currency, Report report, QWidget* parent = nullptr);
    QLineEdit* field(qint64 denomination) const;
    QLineEdit* otherField() const { return _other; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void changed();
    Report _report;
    QList<QLineEdit*> _fields;
    QLineEdit* _other;
};

// The count block of a screen: the typed total or the count by notes, the counted total and its
// gap against the expected amount. Reports (total or none, breakdown or none) at every change;
// a switch of mode reports (none, none).
class CountInput : public QWidget {
    Q_OBJECT
  public:
    using Report =
        std::function<void(std::optional<qint64> total, std::optional<CashBreakdown> breakdown)>;
    CountInput(QString title, std::optional<qint64> expected, QString hint, QString currency,
               Report report, QWidget* parent = nullptr);
    bool byNotes() const { return _byNotes; }
    std::optional<qint64> total() const { return _total; }
    void switchMode();
    AmountField* totalField() const { return _typed; }
    DenominationCounter* counter() const { return _counter; }

  private:
    void redraw();
    QString _currency;
    std::optional<qint64> _expected;
    QString _hint;
    Report _report;
    bool _byNotes = false;
    std::optional<qint64> _total;
    QPushButton* _switch;
    QVBoxLayout* _slot;
    AmountField* _typed = nullptr;
    DenominationCounter* _counter = nullptr;
    QWidget* _counted;
};

}  // namespace kordavel
