#pragma once

#include "apps/core/root/navigation.h"

#include <QCoro/QCoroTask>
#include <QPushButton>

#include <functional>
#include <optional>

namespace kordavel {

class AppRouter;
class PermissionService;

// The forms of other areas that two quick actions open in place (the quick customer form and
// the quick product sheet). Until an area gives its form, the action goes to its route.
struct QuickActionForms {
    // Stores a new customer; true when one was stored.
    std::function<QCoro::Task<bool>(QWidget* page)> newCustomer;
    // Creates a catalogue; its id, or none when the user leaves the sheet.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget* page)> newProduct;

    static QuickActionForms& instance();
};

// Fills the router's catalogue of quick actions for the pages that offer them (the phone's
// dashboard): the actions the permissions allow, each run from its page.
void installQuickActionCatalog(AppRouter& router, const PermissionService& permissions);

// Runs one action from the page that offered it: its form, or its route with its query.
QCoro::Task<void> runQuickAction(QWidget* page, AppRouter& router, QuickAction action);
// The sheet of the allowed actions; a chosen one runs once the sheet has closed. Completes when
// the sheet and the chosen action are done.
QCoro::Task<void> showQuickActions(QWidget* page, AppRouter& router,
                                   const PermissionService& permissions, bool goods);

// The raised "+" button of the phone's bottom bar.
class QuickAddButton : public QPushButton {
    Q_OBJECT
  public:
    explicit QuickAddButton(std::function<void()> onTap, QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;
};

}  // namespace kordavel
