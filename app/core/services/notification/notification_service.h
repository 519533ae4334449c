#pragma once

#include "core/models/notification/app_notification.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// The company's notification feed at the back end, page by page.
class NotificationService {
  public:
    static constexpr int kPageSize = 30;

    virtual ~NotificationService() = default;
    // One page of 30; the empty page when signed out or without a company.
    virtual QCoro::Task<NotificationPage> fetch(int page = 0) = 0;
    // The given notifications read, or all of the company's when none are given.
    virtual QCoro::Task<void> markRead(std::optional<QList<qint64>> ids = std::nullopt) = 0;
    virtual QCoro::Task<void> onSignedIn() = 0;
    virtual QCoro::Task<void> onSignedOut() = 0;
};

}  // namespace kordavel
