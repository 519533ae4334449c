#pragma once

#include "core/components/basics/text_views.h"
#include "core/models/accountant/accountant_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace kordavel {

class RouterLocation;
struct ScreenServices;

// "/payments/" followed by the request's id.
QString sellerPaymentPath(qint64 id);

// A request's status as a pill: green when paid, amber while due, grey otherwise.
class SellerPaymentStatusChip : public Pill {
    Q_OBJECT
  public:
    explicit SellerPaymentStatusChip(const QString& status, QWidget* parent = nullptr);
};

// The settings tab "payments": the maker's payment requests to the company. Owner only.
class SellerPaymentsPage : public QWidget {
    Q_OBJECT
  public:
    SellerPaymentsPage(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);

    const std::optional<QList<SellerPayment>>& payments() const { return _payments; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void load();
    void rebuild();
    QWidget* card(const SellerPayment& payment);

    ScreenServices& _services;
    RouterLocation& _router;
    std::optional<QList<SellerPayment>> _payments;
    std::optional<QString> _loadError;
    QVBoxLayout* _body;
};

// One request: its amount, dates and status, the card payment in the browser and the check of
// its result with the back end. `result`: the route came back from the card form.
class SellerPaymentView : public QWidget {
    Q_OBJECT
  public:
    SellerPaymentView(ScreenServices& services, RouterLocation& router, QString paymentRef,
                      bool result, QWidget* parent = nullptr);

    const std::optional<SellerPayment>& payment() const { return _payment; }
    bool busy() const { return _busy; }
    bool checkoutOpened() const { return _checkoutOpened; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void load(bool result);
    void rebuild();
    void setBusy(bool busy);
    void pay();
    void check();

    ScreenServices& _services;
    RouterLocation& _router;
    QString _ref;
    std::optional<SellerPayment> _payment;
    std::optional<QString> _loadError;
    bool _busy = false;
    bool _checkoutOpened = false;
    QVBoxLayout* _body;
    QList<QPointer<QAbstractButton>> _busyButtons;
};

// The routed page of "/payments/:paymentRef": the view at every width.
class SellerPaymentPage : public QWidget {
    Q_OBJECT
  public:
    SellerPaymentPage(ScreenServices& services, RouterLocation& router, QString paymentRef,
                      bool result, QWidget* parent = nullptr);
};

}  // namespace kordavel
