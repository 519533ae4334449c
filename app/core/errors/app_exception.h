#pragma once

#include <QString>

#include <exception>

namespace kordavel {

// A plain failure with its English message ("Failed to <verb> <thing>: <cause>"). Typed failures
// derive from it and add their code.
class AppException : public std::exception {
  public:
    explicit AppException(QString message)
        : _message(std::move(message)), _what(_message.toUtf8()) {}
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _what.constData(); }

  private:
    QString _message;
    QByteArray _what;
};

// The message of any failure, for logs and for "Failed to ...: <cause>" texts.
inline QString messageOf(const std::exception& error) {
    if (auto* app = dynamic_cast<const AppException*>(&error)) return app->message();
    return QString::fromUtf8(error.what());
}

}  // namespace kordavel
