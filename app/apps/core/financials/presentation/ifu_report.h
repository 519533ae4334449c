#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/accounting/ifu_declaration_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class Clock;
class CurrentCompanyHolder;
class ReportSlot;
class TaxDeclarationProviders;
struct ScreenServices;
template <typename T>
class AsyncValue;

namespace ifu_view {
// The share of the threshold reached, in percent with `places` decimals ("82.0", "82").
QString usagePercent(const IfuDeclarationModel& declaration, int places);
// The estimate a typed text spells: trimmed, every space removed, a point as separator; none
// for an empty text or one that is no number.
std::optional<Decimal> estimateOf(const QString& text);
// The five years of the drop-downs: this year first.
QList<int> yearChoices(int currentYear);
}  // namespace ifu_view

// The threshold gauge: the turnover against the threshold, a bar and the warning line.
class ThresholdGauge : public QWidget {
    Q_OBJECT
  public:
    explicit ThresholdGauge(const IfuDeclarationModel& declaration, QWidget* parent = nullptr);
    QColor colour() const;
    double fill() const { return _fill; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool _exceeded;
    bool _warning;
    double _fill;
    QWidget* _bar;
};

// The IFU filling aid of a year: activity and minimum, the threshold gauge, the G12 for an
// estimate the user may type with its instalments, and the G12 bis; exports "ifu_<year>.pdf".
class IfuReport : public QWidget {
    Q_OBJECT
  public:
    IfuReport(TaxDeclarationProviders& providers, ScreenServices& services, DeviceSize size,
              QWidget* parent = nullptr);
    int year() const { return _year; }
    const std::optional<Decimal>& estimate() const { return _estimate; }

  private:
    void watch();
    void render();
    void applyEstimate();
    void chooseYear(int year);
    void exportPdf();
    QWidget* topRows(const IfuDeclarationModel& d);
    QWidget* bottomRows(const IfuDeclarationModel& d);

    TaxDeclarationProviders& _providers;
    ScreenServices& _services;
    DeviceSize _size;
    int _year;
    std::optional<Decimal> _estimate;
    std::shared_ptr<AsyncValue<IfuDeclarationModel>> _value;
    QComboBox* _years;
    QPushButton* _export;
    ReportSlot* _body;
    QWidget* _declaration;
    ReportSlot* _top;
    ReportSlot* _bottom;
    QLineEdit* _field;
    QLabel* _fieldHelp;
    QPushButton* _compute;
};

// The dashboard's warning when this year's turnover reaches 80 % of the IFU threshold: nothing
// for a company outside the regime, while the declaration loads or fails, or below 80 %; a tap
// opens the IFU screen.
class IfuThresholdBanner : public QWidget {
    Q_OBJECT
  public:
    IfuThresholdBanner(CurrentCompanyHolder& company, TaxDeclarationProviders& providers,
                       Clock& clock, std::function<void()> openIfu, QWidget* parent = nullptr);
    bool shown() const { return _tile != nullptr; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();
    void render();

    CurrentCompanyHolder& _company;
    TaxDeclarationProviders& _providers;
    Clock& _clock;
    std::function<void()> _open;
    std::shared_ptr<AsyncValue<IfuDeclarationModel>> _value;
    QPointer<QWidget> _tile;
    QColor _colour;
};

// The routed page "ifu" (its desktop layout at least 800 wide).
QWidget* ifuPage(TaxDeclarationProviders& providers, ScreenServices& services);

}  // namespace kordavel
