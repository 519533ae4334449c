#pragma once

#include "core/components/screen/record_holder.h"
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

class StatusBar;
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

// What the section reads: the company's members and its custom roles.
struct RolesData {
    QList<MembershipModel> memberships;
    QList<RoleModel> roles;
};

// The members of the company with their roles and what each allows; the owner also gives
// roles, removes members and edits the custom roles. Everything lives on the back end.
class RolesManagementSection : public QWidget {
    Q_OBJECT
  public:
    RolesManagementSection(ScreenServices& services, qint64 companyId, int reloadToken,
                           QWidget* parent = nullptr);

    // Reloads when either changes.
    void setParameters(qint64 companyId, int reloadToken);

    // A read runs.
    bool loading() const;
    // A change runs.
    bool busy() const;
    // What the status line says failed: the last read, or the last change.
    std::optional<QString> error() const;
    const QList<MembershipModel>& memberships() const;
    const QList<RoleModel>& roles() const;
    // Whether the signed-in user's own membership is the owner's; unknown is not.
    bool isOwner() const;
    // How many loads have completed (a test waits for the next one).
    int loads() const;

  signals:
    void stateChanged();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    RecordHolder<RolesData>::Fetch fetchFor(qint64 companyId);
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
    RecordHolder<RolesData>* _holder = nullptr;
    StatusBar* _status = nullptr;
    QVBoxLayout* _column;
    QPointer<QWidget> _content;
};

}  // namespace kordavel
