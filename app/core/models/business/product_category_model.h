#pragma once

#include <QString>

#include <optional>

namespace kordavel {

// A node of the category tree; two categories are the same when their ids are.
class ProductCategoryModel {
  public:
    ProductCategoryModel(qint64 id, QString name, QString path,
                         std::optional<qint64> parentId = std::nullopt)
        : _id(id), _name(std::move(name)), _path(std::move(path)), _parentId(parentId) {}

    qint64 id() const { return _id; }
    const QString& name() const { return _name; }
    const QString& path() const { return _path; }
    const std::optional<qint64>& parentId() const { return _parentId; }

    bool operator==(const ProductCategoryModel& other) const { return _id == other._id; }

  private:
    qint64 _id;
    QString _name;
    QString _path;
    std::optional<qint64> _parentId;
};

}  // namespace kordavel
