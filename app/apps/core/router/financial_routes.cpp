/*
 * Builds "/financials" with the cash pages first and the accounting and tax pages after them. Most
 * state is kept by the router, one holder for each type, so pages that ask for the same type show
 * the same data; the payment list keeps its holder in its own page entry. The two lookup functions
 * at the top are open to other route builders, and the dashboard uses both.
 */
#include "apps/core/dashboard/accounting_reports_provider.h"
#include "apps/core/financials/application/accounting_provider.h"
#include "apps/core/financials/application/tax_declaration_providers.h"
#include "apps/core/financials/presentation/accounting_page.h"
#include "apps/core/financials/presentation/accounting_reports.h"
#include "apps/core/financials/presentation/ifu_register_report.h"
#include "apps/core/financials/presentation/ifu_report.h"
#include "apps/core/financials/presentation/payment_list_page.h"
#include "apps/core/financials/presentation/working_capital_report.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"

namespace kordavel {

using namespace routes;

// The dashboard, the general journal, the balance, the financial statements and the G50 page all
// come through here, so they share one provider and what it has loaded. The context is needed only
// to reach the router and the services.
AccountingReportsProvider& accountingReportsOf(PageContext& context) {
    ScreenServices& services = context.services();
    return context.router().appHolder<AccountingReportsProvider>(
        [&services] { return new AccountingReportsProvider(services.accounting, services.bus); });
}

// Shared by the two IFU pages and the dashboard's threshold banner, which therefore read the same
// declarations.
TaxDeclarationProviders& taxDeclarationsOf(PageContext& context) {
    ScreenServices& services = context.services();
    return context.router().appHolder<TaxDeclarationProviders>(
        [&services] { return new TaxDeclarationProviders(services.accounting); });
}

namespace {

// Only a name and a builder are set; the pages here are all addressed under "/financials", as the
// cash pages are.
Route page(const QString& name, Route::PageBuilder build) {
    Route route = named(name);
    route.page = std::move(build);
    return route;
}

}  // namespace

// The accounting and tax pages under "/financials", after the cash pages.
QList<Route> financialRoutes() {
    Route financials = plain(QStringLiteral("/financials"), QStringLiteral("financials"));
    // The bare path has no page set here, so it leads on to the accounting page. The match has to
    // be exact: a child such as "/financials/ifu" must not be sent away to accounting as well.
    financials.redirect =
        exactly(QStringLiteral("/financials"), QStringLiteral("/financials/accounting"));
    // This assignment replaces the whole list, so it has to stay ahead of the appends below.
    financials.children = cashFinancialRoutes();
    financials.children.append(page(QStringLiteral("payments"), [](PageContext& context) {
        ScreenServices& services = context.services();
        // The holder lives with the page entry: a page built again finds its list, but leaving the
        // page for good drops it.
        auto& holder = context.holder<PaymentListHolder>(
            [&services] { return new PaymentListHolder(services.payments); });
        return new PaymentListPage(holder, services);
    }));
    financials.children.append(page(QStringLiteral("accounting"), [](PageContext& context) {
        ScreenServices& services = context.services();
        // Kept by the router, so the accounting state is still there when the user comes back to
        // the page.
        auto& provider = context.router().appHolder<AccountingProvider>([&services] {
            return new AccountingProvider(services.accounting, services.permissions);
        });
        return accountingPage(provider, services);
    }));
    financials.children.append(page(QStringLiteral("journal_general"), [](PageContext& context) {
        return journalGeneralPage(accountingReportsOf(context), context.services());
    }));
    financials.children.append(page(QStringLiteral("balance_generale"), [](PageContext& context) {
        return balanceGeneralePage(accountingReportsOf(context), context.services());
    }));
    financials.children.append(
        page(QStringLiteral("financial_statements"), [](PageContext& context) {
            return financialStatementsPage(accountingReportsOf(context), context.services());
        }));
    financials.children.append(page(QStringLiteral("g50"), [](PageContext& context) {
        return g50Page(accountingReportsOf(context), context.services());
    }));
    financials.children.append(page(QStringLiteral("ifu"), [](PageContext& context) {
        return ifuPage(taxDeclarationsOf(context), context.services());
    }));
    financials.children.append(page(QStringLiteral("ifu_register"), [](PageContext& context) {
        return ifuRegisterPage(taxDeclarationsOf(context), context.services());
    }));
    financials.children.append(page(QStringLiteral("working_capital"), [](PageContext& context) {
        // The one report here that takes no shared holder, just the services.
        return workingCapitalPage(context.services());
    }));
    return {financials};
}

}  // namespace kordavel
