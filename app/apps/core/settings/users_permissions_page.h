#pragma once

#include "apps/core/settings/roles_management_section.h"
#include "core/components/responsive/device_size.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class RouterLocation;
class StatusBar;
struct ScreenServices;
template <typename T>
class RecordHolder;

// Whether a password may be sent to the configured back end: over https, or to this machine.
bool passwordsMayTravel();

// The users and permissions of the selected company: the members and roles section and the
// invitation of a delegate (an existing account by e-mail, or a new one with a temporary
// password). Everything lives on the back end.
class UsersPermissionsView : public QWidget {
    Q_OBJECT
  public:
    UsersPermissionsView(ScreenServices& services, DeviceSize size, QWidget* parent = nullptr);

    bool loading() const;
    bool busy() const;
    // The failure the status line shows (the invitation's).
    std::optional<QString> error() const;
    std::optional<QString> success() const { return _success; }
    int reloadCounter() const { return _reload; }
    RolesManagementSection* section() const { return _section; }
    // Opens the invitation dialog, as the "Add a user" button does.
    void openInviteDialog();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void invite(QString email, bool newAccount, QString username, QString password,
                QString firstName, QString lastName);

    ScreenServices& _services;
    DeviceSize _size;
    // The permissions' refresh, which decides who may write here, and the invitation.
    RecordHolder<bool>* _holder;
    StatusBar* _status;
    std::optional<QString> _success;
    int _reload = 0;
    QVBoxLayout* _column;
    QPointer<QWidget> _content;
    QPointer<RolesManagementSection> _section;
    QPointer<QPushButton> _add;
    QPointer<QLabel> _successLabel;
};

// "/users_permissions": the view in the phone, tablet or desktop layout.
class UsersPermissionsPage : public QWidget {
    Q_OBJECT
  public:
    UsersPermissionsPage(ScreenServices& services, RouterLocation& router,
                         QWidget* parent = nullptr);
    UsersPermissionsView* view() const;
};

}  // namespace kordavel
