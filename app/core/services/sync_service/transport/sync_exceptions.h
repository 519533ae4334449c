#pragma once

#include "core/errors/app_exception.h"

namespace kordavel {

// A replication request was answered with a failure, or no account is signed in.
class SyncException : public AppException {
  public:
    using AppException::AppException;

    static QString notLoggedInText() {
        return QStringLiteral(
            "Not logged in \u2014 sync requires an account (see Settings > Account).");
    }
};

// The back end reset the company's data: the device must wipe and bootstrap again.
class CompanyResetException : public AppException {
  public:
    CompanyResetException() : AppException(QStringLiteral("company reset")) {}
};

// The realtime channel could not carry a request ("not connected", "<event> timed out"). It is
// turned into the REST fallback by the transport and never reaches the engines.
class SocketUnavailable : public AppException {
  public:
    explicit SocketUnavailable(QString reason)
        : AppException(QStringLiteral("socket unavailable: ") + reason),
          _reason(std::move(reason)) {}
    const QString& reason() const { return _reason; }

  private:
    QString _reason;
};

}  // namespace kordavel
