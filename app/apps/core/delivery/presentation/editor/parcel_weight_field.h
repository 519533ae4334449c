#pragma once

#include "core/models/business/delivery_model.h"
#include "core/models/decimal/decimal.h"
#include "core/services/management/delivery/parcel_weight.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace kordavel {

class DatabaseService;
class ElidedLabel;

// A delivery's parcel weight in kilograms: the weight worked out from its lines (and how far
// it can be trusted) unless the user types another one, which then wins; one button returns to
// the worked-out weight. It reports a weight above 0, or none for the worked-out one.
class ParcelWeightField : public QWidget {
    Q_OBJECT
  public:
    using OnChanged = std::function<void(std::optional<Decimal>)>;

    ParcelWeightField(DatabaseService& database, QList<DeliveryLineModel> lines,
                      std::optional<Decimal> weight, OnChanged onChanged, bool enabled,
                      QWidget* parent = nullptr);
    ~ParcelWeightField() override;

    // The owner's new inputs: the weight is worked out again only when the lines changed.
    void setInputs(QList<DeliveryLineModel> lines, std::optional<Decimal> weight, bool enabled);

    bool manual() const { return _manual; }
    QString text() const;
    QString hint() const;
    // How many computations were started.
    int computations() const { return _computations; }
    const std::optional<ParcelWeight>& workedOut() const { return _workedOut; }

  private:
    void compute();
    void typed(const QString& text);
    void reset();
    void render();

    DatabaseService& _database;
    QList<DeliveryLineModel> _lines;
    std::optional<Decimal> _weight;
    OnChanged _onChanged;
    bool _enabled;
    bool _manual;
    std::optional<QString> _linesKey;
    int _computations = 0;
    std::optional<ParcelWeight> _workedOut;
    QLineEdit* _field;
    QToolButton* _reset;
    ElidedLabel* _hint;
};

}  // namespace kordavel
