/*
 * Builds a searchable list of product catalogues, each row with a switch that says whether the
 * product is featured in the till. One LiveData loads the rows for the text in the search field
 * and hands them to a builder, which counts the featured ones, refreshes the header and draws a
 * new card. Typing changes LiveData's keys, while the chip sets a flag the builder reads and asks
 * for a redraw. A click on a switch starts a detached write through the catalog the panel owns,
 * and the switch keeps its stored value meanwhile.
 */
#include "apps/core/cash/pages/cash_products_panel.h"

#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/delivery/components/kept_looks.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_catalog.h"
#include "core/services/management/cash/cash_services.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace kordavel {

CashProductsPanel::CashProductsPanel(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _actor(std::move(actor)),
      _catalog(std::make_unique<CashCatalog>(services.database, services.products, services.files,
                                             services.cash.services().store())) {
    setObjectName(QStringLiteral("cashProductsPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(900);
    outer->addWidget(body);
    // The subtitle is a callback that reads _featured each time it runs, so the header has to be
    // refreshed whenever the count changes.
    _header = new AdminHeader(trText(QStringLiteral("cash.products.title")), [this] {
        return translate(QStringLiteral("cash.products.subtitle"),
                         {{QStringLiteral("count"), QString::number(_featured)}});
    });
    body->add(_header);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("productsSearch"));
    _search->setPlaceholderText(translate(QStringLiteral("cash.pos.search")));
    keepIcon(
        _search->addAction(QIcon(), QLineEdit::LeadingPosition), _search, AppIcon::search,
        [] { return AppColors::textMuted(); }, 18);
    _search->setAccessibleName(translate(QStringLiteral("cash.pos.search")));
    _search->setClearButtonEnabled(true);
    line->addWidget(_search, 1);
    _chip = new QPushButton(translate(QStringLiteral("cash.products.featured_only")));
    _chip->setObjectName(QStringLiteral("productsFeaturedOnly"));
    _chip->setCheckable(true);
    _chip->setProperty("variant", "chip");
    line->addWidget(_chip);
    body->add(row);

    CashCatalog& catalog = *_catalog;
    QLineEdit* search = _search;
    auto* live = new LiveData<QList<ProductCatalogData>>(
        services, [&catalog, search]() { return catalog.catalogs(search->text()); },
        [this](const QList<ProductCatalogData>& rows) -> QWidget* {
            // Counted over the loaded rows before the chip's filter: with 10 rows and 3 featured
            // the header gets 3 whether the chip is on or off. A missing flag counts as not
            // featured.
            _featured = int(std::count_if(rows.cbegin(), rows.cend(), [](const auto& c) {
                return c.featuredInTill.value_or(false);
            }));
            // Has to follow the assignment above, or the subtitle would show the count of the
            // previous load.
            _header->refresh();
            auto* card = new SectionCard(QString());
            card->setObjectName(QStringLiteral("productsCard"));
            int shown = 0;
            for (const ProductCatalogData& c : rows) {
                const bool featured = c.featuredInTill.value_or(false);
                if (_featuredOnly && !featured) continue;
                // Counts drawn rows, not loaded ones, so dividers fall between visible rows. With
                // the filter on, featured, plain, featured gives two rows and one divider.
                if (shown++ > 0) card->body()->addWidget(divider());
                QLabel* icon = glyph(AppIcon::package, [featured] {
                    return featured ? AppColors::primary() : AppColors::textMuted();
                });
                // An unset active flag gives no note; the row is marked inactive just when the
                // flag is present and false.
                const QString subtitle = c.active.has_value() && !*c.active
                                             ? translate(QStringLiteral("cash.products.inactive"))
                                             : QString();
                auto* toggle = new QCheckBox;
                toggle->setObjectName(QStringLiteral("featured_%1").arg(c.id));
                toggle->setAccessibleName(c.name.value_or(QStringLiteral("-")));
                toggle->setChecked(featured);
                const qint64 id = c.id;
                CashCatalog& cat = *_catalog;
                const CashActor actor = _actor;
                // Listens to clicked, not toggled: setChecked() below emits toggled but not
                // clicked, so putting the switch back does not start a second write. The id is
                // copied because c refers to a row of the loaded list.
                connect(toggle, &QCheckBox::clicked, toggle, [&cat, actor, id, toggle](bool on) {
                    // The switch shows the stored flag: the reload after the write moves it.
                    toggle->setChecked(!on);
                    startDetached(
                        [&cat, actor, id, on]() -> QCoro::Task<void> {
                            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                            const std::function<QCoro::Task<void>()> cashAction1 =
                                [&cat, actor, id, on]() -> QCoro::Task<void> {
                                (void)co_await cat.setFeatured(actor, id, on);
                            };
                            (void)co_await runCash(cashAction1);
                        },
                        QStringLiteral("Featuring a product in the till"));
                });
                auto* tile =
                    new DenseRow(icon, c.name.value_or(QStringLiteral("-")), subtitle, {toggle});
                tile->setObjectName(QStringLiteral("productRow_%1").arg(c.id));
                card->body()->addWidget(tile);
            }
            // Covers both an empty load and a filter that skipped every row.
            if (shown == 0) {
                QLabel* none = mutedLabel(translate(QStringLiteral("cash.common.none")), true, 14);
                none->setObjectName(QStringLiteral("productsNone"));
                card->body()->addWidget(none);
            }
            return card;
        },
        QVariantList{QString()});
    _live = live;
    body->add(live);
    // One key, like the list given at construction. The loader takes no argument and reads the
    // text from the field itself.
    connect(_search, &QLineEdit::textChanged, this,
            [live](const QString& text) { live->setKeys({text}); });
    connect(_chip, &QPushButton::toggled, this, [this, live](bool on) {
        _featuredOnly = on;
        // Filtered on screen: the list loaded is drawn again without a query.
        live->redraw();
    });
}

// Defined here because the header just forward-declares CashCatalog, and unique_ptr needs the
// complete type to delete it.
CashProductsPanel::~CashProductsPanel() = default;

}  // namespace kordavel
