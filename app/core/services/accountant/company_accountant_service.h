#pragma once

#include "core/models/accountant/accountant_models.h"
#include "core/services/api/kordavel_api.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class BackendClient;

// The canonical accountant code ("ABCD-EFGH") of a typed code or of a pasted share link that
// holds "link-accountant/<code>"; none unless exactly eight letters and digits remain.
std::optional<QString> extractAccountantCode(const QString& input);

// The company's links to outside accountants and its identity file, on the back end. Every call
// is one exchange; failures are ApiException (a status outside 2xx) or TypeError (an answer of
// another shape).
class CompanyAccountantService {
  public:
    explicit CompanyAccountantService(BackendClient& backend) : _api(backend) {}

    QCoro::Task<QList<AccountantLink>> links(qint64 companyId);
    QCoro::Task<AccountantLink> request(qint64 companyId, QString code);
    QCoro::Task<AccountantCard> preview(QString code);
    QCoro::Task<AccountantLink> answer(qint64 companyId, qint64 linkId, bool accept);
    // The note is sent as null when there is none.
    QCoro::Task<AccountantLink> end(qint64 companyId, qint64 linkId, std::optional<QString> note);

    QCoro::Task<Kyc> kyc(qint64 companyId);
    QCoro::Task<Kyc> submitKyc(qint64 companyId);
    QCoro::Task<KycDocument> addDocument(qint64 companyId, QByteArray bytes, QString fileName,
                                         QString kind, QString mime);
    QCoro::Task<QJsonValue> deleteDocument(qint64 companyId, qint64 documentId);
    // The document's bytes; any status but 200 is an ApiException.
    QCoro::Task<QByteArray> document(qint64 companyId, qint64 documentId);

  private:
    KordavelApi _api;
};

}  // namespace kordavel
