#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

class AuthService;
class BusService;
class CurrentContextService;
class DatabaseService;
class PermissionService;

// What follows a sign-in: a device without a chosen company takes the one it is bound to (when
// the account still has it) or the account's only one, and a full sweep is asked for.
class SignInSync {
  public:
    SignInSync(CurrentContextService& context, AuthService& auth, DatabaseService& database,
               PermissionService& permissions, BusService& bus);

    // Never fails: a company list that cannot be had leaves the choice empty, and the sweep then
    // says that no company is chosen. Does nothing before the company context is set up.
    QCoro::Task<void> syncOnSignIn();

  private:
    QCoro::Task<void> chooseCompany();

    CurrentContextService& _context;
    AuthService& _auth;
    DatabaseService& _database;
    PermissionService& _permissions;
    BusService& _bus;
};

}  // namespace kordavel
