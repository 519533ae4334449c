#pragma once

#include <QList>
#include <QtGlobal>

#include <algorithm>

namespace kordavel {

// A list counts its rows exactly up to a bound and no further, so that its total costs the same
// however long the history: 1,000 rows, or deeper in the list the rows up to the page's end.
// A total above the bound reads as "more than" the bound, and the page after it is known to be
// there.
inline constexpr qint64 kExactCountRows = 1000;
inline qint64 countBound(qint64 offset, qint64 limit) {
    return std::max(kExactCountRows, std::max<qint64>(offset, 0) + std::max<qint64>(limit, 0));
}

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
