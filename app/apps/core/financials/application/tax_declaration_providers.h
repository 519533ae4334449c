#pragma once

#include "core/models/accounting/ifu_declaration_model.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/helpers/async/detached.h"

#include <functional>
#include <memory>
#include <optional>

namespace kordavel {

class AccountingService;

// One asynchronous value of a family: loading, then its value or the text of its failure.
template <typename T>
struct AsyncValueState {
    bool loading = true;
    std::optional<T> value{};
    QString error{};
};

class AsyncValueBase : public QObject {
    Q_OBJECT
  signals:
    void changed();
};

template <typename T>
class AsyncValue : public AsyncValueBase {
  public:
    const AsyncValueState<T>& state() const { return _state; }
    void set(AsyncValueState<T> state) {
        _state = std::move(state);
        emit changed();
    }

  private:
    AsyncValueState<T> _state;
};

// A family of values keyed by value: screens that ask with the same key share one member, which
// is computed once and released when the last screen holding it lets it go (the next watcher
// computes it afresh).
template <typename Key, typename T>
class AsyncFamily {
  public:
    using Compute = std::function<QCoro::Task<T>(const Key& key)>;
    explicit AsyncFamily(Compute compute, QString context)
        : _compute(std::move(compute)), _context(std::move(context)) {}

    std::shared_ptr<AsyncValue<T>> watch(const Key& key);
    // The members alive now (for checks).
    int liveMembers() const {
        int count = 0;
        for (const auto& member : _members)
            if (!member.expired()) ++count;
        return count;
    }
    int computations() const { return _computations; }

  private:
    Compute _compute;
    QString _context;
    QHash<Key, std::weak_ptr<AsyncValue<T>>> _members;
    int _computations = 0;
};

// (estimate, year): the IFU declaration of a year for an estimated turnover (none: the previous
// year's turnover).
struct IfuDeclarationKey {
    std::optional<Decimal> estimate;
    int year = 0;
    bool operator==(const IfuDeclarationKey& other) const {
        return estimate == other.estimate && year == other.year;
    }
};
size_t qHash(const IfuDeclarationKey& key, size_t seed = 0);

// (sales, year): the sales register or the purchases register of a year.
struct IfuRegisterKey {
    bool sales = true;
    int year = 0;
    bool operator==(const IfuRegisterKey&) const = default;
};
size_t qHash(const IfuRegisterKey& key, size_t seed = 0);

using IfuDeclarationFamily = AsyncFamily<IfuDeclarationKey, IfuDeclarationModel>;
using IfuRegisterFamily = AsyncFamily<IfuRegisterKey, IfuRegisterModel>;

// The two families of the IFU screens and of the dashboard's banner, one for the whole run.
class TaxDeclarationProviders : public QObject {
    Q_OBJECT
  public:
    explicit TaxDeclarationProviders(AccountingService& accounting, QObject* parent = nullptr);
    IfuDeclarationFamily& declarations() { return _declarations; }
    IfuRegisterFamily& registers() { return _registers; }

  private:
    IfuDeclarationFamily _declarations;
    IfuRegisterFamily _registers;
};

// The text of a failure as the IFU screens show it: its message with the first "Exception: "
// taken out.
QString ifuFailureText(const std::exception_ptr& failure, const QString& context);

template <typename Key, typename T>
std::shared_ptr<AsyncValue<T>> AsyncFamily<Key, T>::watch(const Key& key) {
    if (auto alive = _members.value(key).lock()) return alive;
    auto member = std::shared_ptr<AsyncValue<T>>(
        new AsyncValue<T>, [](AsyncValue<T>* value) { value->deleteLater(); });
    _members.insert(key, member);
    ++_computations;
    const QString context = _context;
    startDetached(member.get(), _compute(key), context,
                  [raw = member.get(), context](Outcome<T> outcome) {
                      AsyncValueState<T> state;
                      state.loading = false;
                      if (outcome.ok())
                          state.value = std::move(outcome).value();
                      else
                          state.error = ifuFailureText(outcome.failure(), context);
                      raw->set(std::move(state));
                  });
    return member;
}

}  // namespace kordavel
