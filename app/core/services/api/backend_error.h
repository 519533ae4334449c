#pragma once

#include "core/services/api/http_client.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

// A back-end answer that is not the one a request expects, read once for every client: its
// status and text, and the machine code ("message") and "values" of a JSON error body. A body
// that is not UTF-8, not a JSON object, or whose "message" is not text or "values" not a list
// has no code and no values.
struct BackendError {
    int status = 0;
    QString text;
    // The body, when it is a JSON object.
    std::optional<QJsonObject> object;
    std::optional<QString> code;
    // Each element in its text form; numbers as the back end wrote them (99.99 stays "99.99").
    QStringList values;

    static BackendError of(const HttpResponse& response);
    // 409 with {"message": "COMPANY_RESET"}: the company's data was reset on the back end.
    bool isCompanyReset() const;
};

}  // namespace kordavel
