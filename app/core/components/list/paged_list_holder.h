#pragma once

#include "core/components/errors/error_text.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/paged_table_model.h"
#include "core/components/screen/load_state.h"
#include "core/helpers/async/detached.h"
#include "core/models/pagination.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kordavel {

// What every list holder shares, apart from its item type: the load state and its signal.
class ListHolderBase : public LoadingHolder {
    Q_OBJECT
  public:
    using LoadingHolder::LoadingHolder;
};

// The state holder of a paged list page: the model of the page on screen, the list's controller
// and the loads. A load runs as a detached task owned by the holder, so nothing runs after the
// holder is gone; a newer load overtakes an older one (its answer is dropped, whatever order they
// end in); a failure becomes the text the page shows, and the loading flag is cleared whatever
// happened. `fetch` turns the list's query into the service's call (filters as bound values, the
// sort through the service's allowed keys, the page in the service's base) and must not reach
// the holder once it has started.
template <typename T>
class PagedListHolder : public ListHolderBase {
  public:
    using Fetch = std::function<QCoro::Task<Pagination<T>>(ListQuery query)>;

    PagedListHolder(QList<ListColumn<T>> columns, typename PagedTableModel<T>::KeyOf keyOf,
                    ListOptions options, Fetch fetch, QString context, QObject* parent = nullptr)
        : ListHolderBase(parent),
          _model(std::move(columns), std::move(keyOf), this),
          _list(
              _model, std::move(options), [this](const ListQuery& query) { load(query); }, this),
          _fetch(std::move(fetch)),
          _context(std::move(context)) {}

    PagedTableModel<T>& model() { return _model; }
    ListController& list() { return _list; }
    // The query of the last load; none before the first.
    const std::optional<ListQuery>& lastQuery() const { return _lastQuery; }
    // How many loads were started; the answer of any but the last is dropped.
    int generation() const { return _generation; }

    void load(const ListQuery& query) {
        const int generation = ++_generation;
        _lastQuery = query;
        replaceLoadState({true, QString()});
        // The failure is kept in the outcome: it is shown (and logged) once, by errorText.
        startDetached(
            this,
            [fetch = _fetch, query]() -> QCoro::Task<Outcome<Pagination<T>>> {
                co_return co_await capture(fetch(query));
            },
            _context,
            [this, generation](Outcome<Outcome<Pagination<T>>>&& ended) {
                if (generation != _generation) return;
                if (!ended.ok()) {
                    replaceLoadState({false, errorText(ended.failure(), _context)});
                    return;
                }
                Outcome<Pagination<T>> outcome = std::move(ended).value();
                if (!outcome.ok()) {
                    replaceLoadState({false, errorText(outcome.failure(), _context)});
                    return;
                }
                Pagination<T> page = std::move(outcome).value();
                _model.setPage(page.items(), page.total());
                replaceLoadState({false, QString()});
            });
    }
    // The last load again (after a change of the data it shows).
    void reload() {
        if (_lastQuery) load(*_lastQuery);
    }
    // The last load again, or the first one when none ran yet.
    void retry() override {
        if (_lastQuery)
            load(*_lastQuery);
        else
            _list.start();
    }

  private:
    PagedTableModel<T> _model;
    ListController _list;
    Fetch _fetch;
    QString _context;
    std::optional<ListQuery> _lastQuery;
    int _generation = 0;
};

}  // namespace kordavel
