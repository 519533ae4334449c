#pragma once

#include "core/models/accountant/accountant_models.h"
#include "core/services/api/kordavel_api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

namespace kordavel {

class BackendClient;

// The payment requests the maker addresses to the company, on the back end. A reference is one
// path segment of letters, digits, "-" and "_"; anything else is refused before a request is
// sent, so a reference taken from a route cannot lead the bearer token to another path.
class SellerPaymentService {
  public:
    explicit SellerPaymentService(BackendClient& backend) : _api(backend) {}

    QCoro::Task<QList<SellerPayment>> payments(qint64 companyId);
    QCoro::Task<SellerPayment> payment(qint64 companyId, QString ref);
    // The hosted card-payment form to open in the browser: an absolute https address (plain
    // http only to this machine); any other answer is refused.
    QCoro::Task<QUrl> checkout(qint64 companyId, QString ref, QString language);
    // The request as the back end sees it after asking the payment gateway again.
    QCoro::Task<SellerPayment> confirm(qint64 companyId, QString ref);

    // Throws AppException unless `ref` is a valid reference; the path segment it gives.
    static QString referenceSegment(const QString& ref);
    // Throws AppException unless `text` may be handed to the browser.
    static QUrl formAddress(const QString& text);

  private:
    static QString paymentPath(qint64 companyId, const QString& ref);

    KordavelApi _api;
};

}  // namespace kordavel
