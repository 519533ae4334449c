#pragma once

#include "core/models/json/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kordavel {

// A named set of permission keys of one company.
class RoleModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        qint64 companyId = 0;
        QString name{};
        QStringList permissions{};
    };

    explicit RoleModel(Fields fields) : _f(std::move(fields)) {}
    static RoleModel fromRemoteJson(const QJsonObject& json);
    // {"name", "permissions"}: the ids travel in the request path.
    OrderedJson toRemoteJson() const;

    const std::optional<qint64>& id() const { return _f.id; }
    qint64 companyId() const { return _f.companyId; }
    const QString& name() const { return _f.name; }
    const QStringList& permissions() const { return _f.permissions; }

  private:
    Fields _f;
};

class MembershipModel {
  public:
    struct Fields {
        qint64 id = 0;
        QString userId{};
        QString role{};
        std::optional<qint64> roleId{};
        std::optional<QString> username{};
        std::optional<QString> email{};
    };

    explicit MembershipModel(Fields fields) : _f(std::move(fields)) {}
    static MembershipModel fromRemoteJson(const QJsonObject& json);

    qint64 id() const { return _f.id; }
    const QString& userId() const { return _f.userId; }
    const QString& role() const { return _f.role; }
    const std::optional<qint64>& roleId() const { return _f.roleId; }
    const std::optional<QString>& username() const { return _f.username; }
    const std::optional<QString>& email() const { return _f.email; }
    bool isOwner() const { return _f.role == u"owner"; }

  private:
    Fields _f;
};

class Permission {
  public:
    Permission(QString key, QString title, QString category)
        : _key(std::move(key)), _title(std::move(title)), _category(std::move(category)) {}
    const QString& key() const { return _key; }
    // The catalogue's English title; screens show `label`.
    const QString& title() const { return _title; }
    const QString& category() const { return _category; }
    QString label() const;
    bool operator==(const Permission& other) const = default;

  private:
    QString _key;
    QString _title;
    QString _category;
};

// The fixed list of the permissions that exist; any other key grants nothing.
class PermissionCatalog {
  public:
    static const QList<Permission>& all();
    static const QSet<QString>& validKeys();
    // Categories in order of first appearance, each with its permissions in catalogue order.
    static QList<std::pair<QString, QList<Permission>>> byCategory();
    static QString categoryLabel(const QString& category);
    // The permission's label, or the key itself when the catalogue does not hold it.
    static QString labelFor(const QString& key);
};

}  // namespace kordavel
