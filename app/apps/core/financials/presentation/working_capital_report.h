#pragma once

#include "core/components/responsive/device_size.h"
#include "core/services/management/treasury/working_capital_service.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace kordavel {

class DataChangeListener;
class OwnerCapital;
class ReportSlot;
class StatusBar;
struct ScreenServices;

namespace wc_view {
// One movement's subtitle: date, kind, means and, for a foreign currency,
// "<amount with two decimals> <code> × <rate>", joined by " · ".
QString subtitle(const CapitalMovement& movement);
// "+ <money>" for an injection, "− <money>" (U+2212) for a withdrawal.
QString signedAmount(const CapitalMovement& movement);
}  // namespace wc_view

// Where the money stands (treasury by means, the owner's movements, customers and suppliers) and
// the owner's injections and withdrawals, recorded and deleted here by a member holding
// `manage_payments`. Reloads 400 ms after the journal changes, and at once after its own writes.
class WorkingCapitalReport : public QWidget {
    Q_OBJECT
  public:
    WorkingCapitalReport(ScreenServices& services, DeviceSize size, QWidget* parent = nullptr);
    ~WorkingCapitalReport() override;
    bool loading() const { return _loading; }
    const QList<CapitalMovement>& movements() const { return _movements; }
    void reload();

  private:
    void render();
    QWidget* content();
    StatusBar* failureLine(QWidget* parent);
    void record(CapitalMovementKind kind);
    void remove(const CapitalMovement& movement);

    ScreenServices& _services;
    DeviceSize _size;
    std::unique_ptr<OwnerCapital> _capital;
    bool _loading = true;
    std::optional<WorkingCapitalSummary> _summary;
    QList<CapitalMovement> _movements;
    QString _error;
    int _generation = 0;
    ReportSlot* _body;
    DataChangeListener* _changes;
};

QWidget* workingCapitalPage(ScreenServices& services);

}  // namespace kordavel
