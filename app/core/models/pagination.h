#pragma once

#include <QList>

namespace kordavel {

// One page of a list query; `total` counts the items over all pages.
template <typename T>
class Pagination {
  public:
    Pagination(QList<T> items, int page, int pageSize, int total)
        : _items(std::move(items)), _page(page), _pageSize(pageSize), _total(total) {}

    const QList<T>& items() const { return _items; }
    int page() const { return _page; }
    int pageSize() const { return _pageSize; }
    int total() const { return _total; }

  private:
    QList<T> _items;
    int _page;
    int _pageSize;
    int _total;
};

}  // namespace kordavel
