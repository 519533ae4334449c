#pragma once

#include <QWidget>

#include <functional>

namespace kordavel {

struct ScreenServices;
class StockAdjustmentsHolder;
class StockRecipesHolder;
class StockStatusHolder;
class StockTransformationForm;
class StockTransformationsHolder;

// The moves the stock pages make, through the router.
struct StockNavigation {
    std::function<void(const QString& routeName)> goNamed{};
    // Opens the new-transformation form over the current page.
    std::function<void()> openForm{};
    // Closes the current page (back to the one under it).
    std::function<void()> back{};
};

// Each page picks the phone, tablet or desktop variant of its view by the window's width; the
// holders come from the page entry, so a switch of variant loses nothing.
QWidget* stockTransformationsListPage(StockTransformationsHolder& holder, ScreenServices& services,
                                      StockNavigation navigation);
QWidget* stockTransformationFormPage(StockTransformationForm& form, ScreenServices& services,
                                     StockNavigation navigation);
QWidget* stockStatusPage(StockStatusHolder& holder, ScreenServices& services,
                         StockNavigation navigation);
QWidget* stockRecipesPage(StockRecipesHolder& holder, ScreenServices& services,
                          StockNavigation navigation);
QWidget* stockAdjustmentsPage(StockAdjustmentsHolder& holder, ScreenServices& services,
                              StockNavigation navigation);

}  // namespace kordavel
