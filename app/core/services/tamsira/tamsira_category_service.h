#pragma once

#include "core/models/tamsira/tamsira_category.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace kordavel {

// The marketplace's two-level category tree: fetched from the back end, kept in the local
// category table for offline use, and the readiness of a catalogue for publication.
class TamsiraCategoryService {
  public:
    virtual ~TamsiraCategoryService() = default;

    // The tree after a refresh was tried; a refresh that fails (offline, signed out, refused)
    // serves the last stored tree, possibly empty.
    virtual QCoro::Task<QList<TamsiraCategory>> categories() = 0;
    // The stored tree: top categories with their children, ordered by position, then French name.
    virtual QCoro::Task<QList<TamsiraCategory>> cached() = 0;
    // Fetches the tree and replaces the stored one; signed out, or an answer other than 200,
    // changes nothing. An answer that cannot be read fails before anything is replaced.
    virtual QCoro::Task<void> refresh() = 0;
    // Replaces the stored tree in one transaction: top categories and their children (nothing
    // deeper).
    virtual QCoro::Task<void> replaceCache(QList<TamsiraCategory> tree) = 0;
    // Whether the catalogue's category is known, and its required attributes still empty.
    virtual QCoro::Task<TamsiraReadiness> readinessOf(qint64 catalogId) = 0;
};

}  // namespace kordavel
