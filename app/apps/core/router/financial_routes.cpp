#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

// The accounting and tax pages under "/financials", after the cash pages.
QList<Route> financialRoutes() {
    Route financials = plain(QStringLiteral("/financials"), QStringLiteral("financials"));
    financials.redirect =
        exactly(QStringLiteral("/financials"), QStringLiteral("/financials/accounting"));
    financials.children = cashFinancialRoutes();
    for (const char* name :
         {"payments", "accounting", "journal_general", "balance_generale", "financial_statements",
          "g50", "ifu", "ifu_register", "working_capital"})
        financials.children.append(named(QString::fromLatin1(name)));
    return {financials};
}

}  // namespace kordavel
