#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/company/company_model.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class Clock;
class CompanyService;
class DatePicker;
class OrderProvider;

// The user's own company at the head of the document sheet; a click opens the settings.
class InvoiceHeader : public QWidget {
    Q_OBJECT

  public:
    InvoiceHeader(CompanyService& companies, DeviceSize size, std::function<void()> openSettings,
                  QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void show(const std::optional<CompanyModel>& company);

    std::function<void()> _openSettings;
    std::optional<CompanyModel> _company;
    QVBoxLayout* _lines;
};

// The document's own data: number, quote or order it relates to, validity, marketplace lock,
// date and payment method.
class InvoiceDetail : public QWidget {
    Q_OBJECT

  public:
    InvoiceDetail(OrderProvider& editor, DatePicker& dates, Clock& clock, DeviceSize size,
                  QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void sync();
    void changeValidity();

    OrderProvider& _editor;
    DatePicker& _dates;
    Clock& _clock;
    QVBoxLayout* _lines;
};

}  // namespace kordavel
