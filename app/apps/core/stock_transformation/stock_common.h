#pragma once

#include "core/models/business/product_catalog_model.h"

#include <QColor>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace kordavel {

class AuthService;
class CurrentContextService;
class PermissionService;
class ProductService;

// The stock screens offer the first 500 catalogues, with their variants.
inline constexpr int kStockCataloguePage = 500;
QCoro::Task<QList<ProductCatalogModel>> loadStockCatalogues(ProductService& products);

// The company's members by user id (user name, else e-mail, else the id). Without a selected
// company, or when the members cannot be read, the map is empty and ids show as they are.
QCoro::Task<QMap<QString, QString>> loadMemberNames(AuthService& auth,
                                                    CurrentContextService& context);
// A member's name, the id itself when unknown, "unknown" without an id.
QString memberName(const QMap<QString, QString>& names, const std::optional<QString>& userId);

// "2026-03-05 14:30", empty for no date.
QString stockDateTime(const QDateTime& at);

// Whether the member may change stock; a refused action says so in a snack bar.
bool mayManageStock(PermissionService& permissions, QWidget* context);

// Paints a widget's text in a colour of the theme, now and again on each change of mode.
void paintText(QWidget* widget, std::function<QColor()> colour);

}  // namespace kordavel
