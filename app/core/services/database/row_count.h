#pragma once

#include <QtGlobal>

namespace kordavel {

// The number of rows an UPDATE or a DELETE changed. It is not to be dropped unseen: a statement
// that found no row would pass for a success. A caller compares it, checks it with `expectOne`,
// or says with `ignored()` that any number of rows, 0 included, is what it wants.
class [[nodiscard]] RowCount {
  public:
    constexpr RowCount(qint64 rows = 0) noexcept : _rows(rows) {}
    constexpr operator qint64() const noexcept { return _rows; }

    // Any number of rows will do (a clean-up, a bulk change).
    constexpr void ignored() const noexcept {}
    // Throws `failure` unless exactly one row was changed (the row a key names is gone).
    template <typename Failure>
    void expectOne(const Failure& failure) const {
        if (_rows != 1) throw failure;
    }

  private:
    qint64 _rows;
};

}  // namespace kordavel
