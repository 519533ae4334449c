#pragma once

namespace kordavel {

// The users of the device; no operation yet reaches them.
class UserService {
  public:
    virtual ~UserService() = default;
};

class UserServiceImpl : public UserService {};

}  // namespace kordavel
