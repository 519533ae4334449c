#pragma once

#include <QString>

namespace kordavel {

// The text shown to the user for a failure.
class FailureMessage {
  public:
    explicit FailureMessage(QString message) : _message(std::move(message)) {}
    const QString& message() const { return _message; }

  private:
    QString _message;
};

// A failure handed from a service to a screen.
class Failure {
  public:
    virtual ~Failure() = default;
    virtual FailureMessage message() const = 0;
};

// A failed database operation, carrying the error's text.
class SqlFailure : public Failure {
  public:
    explicit SqlFailure(QString error) : _error(std::move(error)) {}
    FailureMessage message() const override { return FailureMessage(_error); }

  private:
    QString _error;
};

}  // namespace kordavel
