#pragma once

#include <QString>

namespace kordavel {

enum class SortingMode { Ascending, Descending };

// One sort request of a paged list: the field name the screen knows and its direction.
class SortingProperty {
  public:
    SortingProperty(QString field, SortingMode mode) : _field(std::move(field)), _mode(mode) {}
    const QString& field() const { return _field; }
    SortingMode mode() const { return _mode; }

  private:
    QString _field;
    SortingMode _mode;
};

}  // namespace kordavel
