#pragma once

#include "core/models/roles/role_models.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kordavel {

struct ScreenServices;

// A member's name as the section shows it: the username, else the e-mail, else the user id.
QString memberDisplayName(const MembershipModel& member);
// The first letters of the first and last words, upper-cased; "?" for a blank name.
QString memberInitials(const QString& name);

// How a role's pill looks: its icon glyph and its colour in the current theme.
struct RolePillStyle {
    QString icon;
    QColor colour;
};
RolePillStyle rolePillStyle(const QString& label, bool owner, bool noRole);

// The members of the company with their roles and what each allows; the owner also gives
// roles, removes members and edits the custom roles. Everything lives on the back end.
class RolesManagementSection : public QWidget {
    Q_OBJECT
  public:
    RolesManagementSection(ScreenServices& services, qint64 companyId, int reloadToken,
                           QWidget* parent = nullptr);

    // Reloads when either changes.
    void setParameters(qint64 companyId, int reloadToken);

    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    const QList<MembershipModel>& memberships() const { return _memberships; }
    const QList<RoleModel>& roles() const { return _roles; }
    // Whether the signed-in user's own membership is the owner's; unknown is not.
    bool isOwner() const;
    // How many loads have completed (a test waits for the next one).
    int loads() const { return _loads; }

  signals:
    void stateChanged();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void load();
    // Runs a change, then reloads; its failure becomes the error text.
    void run(std::function<QCoro::Task<void>()> action, QString context);
    void rebuild();
    QWidget* memberRow(const MembershipModel& member, bool owner);
    QWidget* roleTile(const RoleModel& role);
    std::optional<RoleModel> roleOf(const MembershipModel& member) const;
    void openMemberRoleEditor(MembershipModel member);
    void confirmAndRemove(MembershipModel member);
    void openRoleEditor(std::optional<RoleModel> existing);
    void confirmAndDeleteRole(RoleModel role);

    ScreenServices& _services;
    qint64 _companyId;
    int _reloadToken;
    int _generation = 0;
    int _loads = 0;
    bool _loading = true;
    bool _busy = false;
    std::optional<QString> _error;
    QList<MembershipModel> _memberships;
    QList<RoleModel> _roles;
    QVBoxLayout* _column;
    QPointer<QWidget> _content;
};

}  // namespace kordavel
