#pragma once

#include "core/models/cash/cash_actor.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;

namespace kordavel {

class AdminHeader;
class CashCatalog;
struct ScreenServices;

// The till's featured products: every catalogue that is not archived, searched by name, each
// with its switch; the featured ones are the till's tiles.
class CashProductsPanel : public QWidget {
    Q_OBJECT
  public:
    CashProductsPanel(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);
    ~CashProductsPanel() override;
    int featuredCount() const { return _featured; }

  private:
    ScreenServices& _services;
    CashActor _actor;
    std::unique_ptr<CashCatalog> _catalog;
    bool _featuredOnly = false;
    int _featured = 0;
    AdminHeader* _header;
    QLineEdit* _search;
    QPushButton* _chip;
    QWidget* _live;
};

}  // namespace kordavel
