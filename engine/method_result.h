/*
 * Separates how a method is answered from how that answer travels. The public calls are plain
 * functions that pass to protected virtuals, so default arguments live in one place and subclasses
 * override only the delivery. MethodResultFunctions delivers to callbacks in the same process,
 * while ReplyResult turns the same calls into reply messages.
 */
#pragma once

#include "engine/engine_export.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace miranel {

// The answer to one method call: exactly one of the three is given.
class MIRANEL_ENGINE_EXPORT MethodResult {
  public:
    // Results are deleted through this base, and ReplyResult relies on its own destructor running
    // then to answer a call left open.
    virtual ~MethodResult() = default;
    void success(const QVariant& value = {}) { successInternal(value); }
    void error(const QString& code, const QString& message = {}, const QVariant& details = {}) {
        errorInternal(code, message, details);
    }
    void notImplemented() { notImplementedInternal(); }

  protected:
    virtual void successInternal(const QVariant& value) = 0;
    virtual void errorInternal(const QString& code, const QString& message,
                               const QVariant& details) = 0;
    virtual void notImplementedInternal() = 0;
};

// A result whose three outcomes are plain callbacks; a missing callback ignores that outcome.
class MIRANEL_ENGINE_EXPORT MethodResultFunctions : public MethodResult {
  public:
    using Success = std::function<void(const QVariant&)>;
    using Error = std::function<void(const QString&, const QString&, const QVariant&)>;
    using NotImplemented = std::function<void()>;

    MethodResultFunctions(Success onSuccess, Error onError, NotImplemented onNotImplemented)
        : _onSuccess(std::move(onSuccess)),
          _onError(std::move(onError)),
          _onNotImplemented(std::move(onNotImplemented)) {}

  protected:
    void successInternal(const QVariant& value) override {
        // Tests on each call and keeps no record of earlier ones; the callbacks are not cleared
        // after use.
        if (_onSuccess) _onSuccess(value);
    }
    void errorInternal(const QString& code, const QString& message,
                       const QVariant& details) override {
        if (_onError) _onError(code, message, details);
    }
    void notImplementedInternal() override {
        if (_onNotImplemented) _onNotImplemented();
    }

  private:
    Success _onSuccess;
    Error _onError;
    NotImplemented _onNotImplemented;
};

}  // namespace miranel
