/*
 * Shows the sales journal through a ResponsiveLayoutBuilder, with one function making the view for
 * whichever device size is asked for, and starts the holder's loading.
 */
#include "apps/core/my_documents/presentation/sales_journal_page.h"

#include "apps/core/my_documents/application/sales_journal_state.h"
#include "apps/core/my_documents/componenets/sales_journal_view.h"
#include "apps/core/screen_services/screen_services.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QVBoxLayout>

namespace kordavel {

SalesJournalPage::SalesJournalPage(SalesJournalHolder& holder, ScreenServices& services,
                                   std::function<void(qint64)> openOrder, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sales_journal_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Holder and services are held by reference and must outlive the page, as views may be built
    // later; openOrder is copied.
    auto view = [&holder, &services, openOrder](DeviceSize size) -> QWidget* {
        return new SalesJournalView(holder, size, services.seams.dates, services.context,
                                    openOrder);
    };
    column->addWidget(new ResponsiveLayoutBuilder(view, view, view, this));
    // Called once per page, not per view, so a view built for another width shares the same
    // holder.
    holder.load();
}

}  // namespace kordavel
