#pragma once

#include "core/errors/app_exception.h"

namespace kordavel::socket_io {

// Why an emission of the Socket.IO client did not get its answer.
class SocketIoException : public AppException {
  public:
    enum class Kind {
        NotConnected,  // the namespace was not connected when the event was to be sent
        Timeout,       // no acknowledgement came within the call's time limit
        Disconnected,  // the connection ended while the acknowledgement was awaited
        TooLarge,      // the packet exceeds the largest payload the server accepts
    };

    SocketIoException(Kind kind, QString message) : AppException(std::move(message)), _kind(kind) {}
    Kind kind() const { return _kind; }

  private:
    Kind _kind;
};

}  // namespace kordavel::socket_io
