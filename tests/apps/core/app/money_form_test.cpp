// One figure of money on every page that shows money, in each language: the company's sales,
// payment and entries all come to 1 234 567,89, and every text on screen that holds that figure
// must write it in the language's one form with the company's symbol.
#include "apps/core/app/kordavel_app.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/models/decimal/decimal.h"
#include "core/models/format/display_format.h"
#include "tests/apps/core/cash/till_sale_fixture.h"
#include "tests/apps/core/cash_admin/cash_admin_fixture.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/visible_texts.h"
#include "tests/support/widget_lookup.h"

#include <QRegularExpression>
#include <QTest>

using namespace kordavel;
using namespace kordavel::test;

namespace {

const Decimal kFigure = Decimal::parse(QStringLiteral("1234567.89"));
const char* const kAmount = "1234567.89";

// A page to open, whether the figure is on it, what a user does there first, and the views that
// write it bare (a table whose column header names the currency, a cart whose total carries the
// symbol below it): there the figure may stand in the language's form without the symbol.
struct MoneyPage {
    QString location;
    bool shows = true;
    std::function<void(QWidget*)> then = {};
    QStringList bare = {};
};

// Opens every page of a list through the application's router, in each language, and checks the
// texts that hold the figure.
class MoneySweep {
  public:
    explicit MoneySweep(ScreenServices& services) : services(services) {}
    ~MoneySweep() { closeApp(); }

    // The pages in each language: every text that holds the figure holds it in the language's
    // form, with the company's symbol (another symbol than the fallbacks' in one pass, so that a
    // symbol written by hand shows). Each page is paired with whether the figure is on it.
    void run(const QList<MoneyPage>& pages) {
        struct Pass {
            const char* language;
            const char* symbol;
        };
        const Pass passes[] = {{"fr", "DA"}, {"en", "DA"}, {"ar", "DA"}, {"fr", "DZD"}};
        for (const Pass& pass : passes) {
            const QString language = QString::fromLatin1(pass.language);
            const QString symbol = QString::fromLatin1(pass.symbol);
            SCOPED_TRACE(pass.language + std::string(" ") + pass.symbol);
            await(db().execute("UPDATE \"Company\" SET \"CurrencySymbol\" = ? WHERE \"ID\" = 1",
                               symbol));
            services.context.context()->preferredCurrency = symbol;
            Localization::instance().setLanguage(language);
            QGuiApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft
                                                                 : Qt::LeftToRight);
            openApp();
            const QString positive =
                display::money(kFigure, symbol, display::Sign::plain, language);
            const QString negative =
                display::money(-kFigure, symbol, display::Sign::plain, language);
            const QString bareMoney =
                display::money(kFigure, QString(), display::Sign::plain, language);
            const QString bareNumber = display::fixed(kFigure, 2, language);
            for (const auto& [page, shows, then, bare] : pages) {
                const QStringList found = figuresOn(page, then);
                if (shows) {
                    EXPECT_FALSE(found.isEmpty())
                        << page.toStdString() << ": the figure is not shown";
                }
                // Once every figure in the one form is taken out, no other writing of it is left.
                for (const QString& text : found) {
                    QString rest = text;
                    rest.remove(negative).remove(positive);
                    if (bare.contains(text.section(u'.', 0, 0)))
                        rest.remove(bareMoney).remove(bareNumber);
                    EXPECT_FALSE(writtenFigure().match(rest).hasMatch())
                        << page.toStdString() << ": " << text.toStdString() << "\n  wanted "
                        << positive.toStdString();
                }
            }
            closeApp();
        }
    }

  private:
    AppDatabase& db() { return services.database.database(); }
    void openApp() {
        router = makeAppRouter(services, nullptr);
        root = new KordavelApp([this] { return router->view(); });
        root->resize(1400, 900);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    void closeApp() {
        if (root) delete root.data();
        if (router) delete router.data();
    }

    // The texts on screen that hold the figure, once the page's loads answered.
    QStringList figuresOn(const QString& location, const std::function<void(QWidget*)>& then) {
        router->go(location);
        settleWidgets();
        EXPECT_TRUE(settleDetached(5000)) << location.toStdString();
        settleWidgets();
        if (then) {
            then(root);
            EXPECT_TRUE(settleDetached(5000)) << location.toStdString();
            settleWidgets();
        }
        QStringList found;
        for (const ShownText& shown : visibleTexts(root))
            if (writtenFigure().match(shown.text).hasMatch())
                found << shown.where + u'=' + shown.text;
        return found;
    }
    // The figure written in any grouping, with or without its cents.
    static const QRegularExpression& writtenFigure() {
        static const QRegularExpression figure(QStringLiteral(R"(1\D{0,3}234\D{0,3}567)"));
        return figure;
    }

    ScreenServices& services;
    QPointer<KordavelApp> root;
    QPointer<AppRouter> router;
};

class MoneyFormTest : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        seams.clock.set(QDateTime(QDate(2025, 3, 15), QTime(10, 0), Qt::LocalTime));
        initializeCompany();
        plant();
    }
    void TearDown() override {
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
        ScreenFixture::TearDown();
    }

    // A company that sold, invoiced, was paid and posted one amount, in March 2025.
    void plant() {
        AppDatabase& d = db();
        await(d.execute("DELETE FROM \"Company\""));
        await(
            d.execute("INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Tax_regime\", "
                      "\"CurrencySymbol\") VALUES (1, 'Atlas', 'real', 'DA')"));
        const qint64 partner = await(d.insert(
            "INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\") VALUES ('customer', "
            "'Sarl Tassili')"));
        const qint64 catalog = await(d.insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
            "\"WithoutOptions\") VALUES ('Groupe électrogène', 'storable', 'unit', 1)"));
        product = await(d.insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
            "\"ProductCatalog_ID\") VALUES ('Groupe électrogène', '1000000', ?, '3', ?)",
            QString::fromLatin1(kAmount), catalog));
        const QString day = QStringLiteral("2025-03-10T09:00:00.000");
        order = await(d.insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\", \"OrderType\", \"Partner_ID\", "
            "\"Order_date\", \"Total_amount\", \"Total_HT\", \"Total_tax\", \"Discount\", "
            "\"Payment_mode\", \"Payment_term\", \"CurrencySymbol\") VALUES ('CMD/1/2025', "
            "'confirmed', 'sell', ?, ?, ?, ?, '0', '0', 'cash', 'immediat', 'DA')",
            partner, day, QString::fromLatin1(kAmount), QString::fromLatin1(kAmount)));
        (void)await(d.insert(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\", \"Total_amount\", "
            "\"Total_tax\", \"Total_HT\") VALUES (?, ?, 'Groupe électrogène', '1', '0', 'unit', ?, "
            "?, '0', ?)",
            order, product, QString::fromLatin1(kAmount), QString::fromLatin1(kAmount),
            QString::fromLatin1(kAmount)));
        const qint64 invoice = await(d.insert(
            "INSERT INTO \"Invoice\" (\"Order_ID\", \"Invoice_ref\", \"Invoice_state\", \"Kind\", "
            "\"Invoice_date\", \"Discount\", \"Payment_term\", \"Payment_mode\", "
            "\"CurrencySymbol\") VALUES (?, 'INV/1/2025', 'paid', 'invoice', ?, '0', 'immediat', "
            "'cash', 'DA')",
            order, day));
        (void)await(d.insert(
            "INSERT INTO \"Invoice_line\" (\"invoice_ID\", \"Product_ID\", \"Description\", "
            "\"Total_amount\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\") "
            "VALUES (?, ?, 'Groupe électrogène', ?, '1', '0', 'unit', ?)",
            invoice, product, QString::fromLatin1(kAmount), QString::fromLatin1(kAmount)));
        (void)await(d.insert(
            "INSERT INTO \"Payment\" (\"amount_payment\", \"transaction_ref\", \"State\", "
            "\"Partner_ID\", \"Invoice_ID\", \"Payment_date\", \"Payment_mode\") VALUES (?, "
            "'PAY-1', 'confirmed', ?, ?, ?, 'cash')",
            QString::fromLatin1(kAmount), partner, invoice, day));
        // A till sale of the same amount, on an order of its own.
        const qint64 tillOrder = await(d.insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\", \"OrderType\", "
            "\"Order_date\", \"Total_amount\", \"Total_HT\", \"Total_tax\", \"Discount\", "
            "\"Payment_mode\", \"Payment_term\", \"CurrencySymbol\") VALUES ('CMD/2/2025', "
            "'blocked', 'sell', ?, ?, ?, '0', '0', 'cash', 'immediat', 'DA')",
            day, QString::fromLatin1(kAmount), QString::fromLatin1(kAmount)));
        const qint64 ticket = await(d.insert(
            "INSERT INTO \"Ticket\" (\"Order_ID\", \"Ticket_ref\", \"Ticket_date\", "
            "\"Ticket_state\", \"Payment_mode\", \"CurrencySymbol\") VALUES (?, 'TCK/1/2025', ?, "
            "'confirmed', 'cash', 'DA')",
            tillOrder, day));
        (void)await(d.insert(
            "INSERT INTO \"Ticket_line\" (\"ticket_ID\", \"Product_ID\", \"Description\", "
            "\"Total_amount\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\") "
            "VALUES (?, ?, 'Groupe électrogène', ?, '1', '0', 'unit', ?)",
            ticket, product, QString::fromLatin1(kAmount), QString::fromLatin1(kAmount)));
        (void)await(d.insert(
            "INSERT INTO \"Quote\" (\"Quote_ref\", \"Partner_ID\", \"Quote_date\", "
            "\"Valid_until\", \"CurrencySymbol\", \"Discount\", \"Total_amount\", \"Total_tax\", "
            "\"Total_HT\", \"Payment_term\", \"Payment_mode\", \"Quote_state\") VALUES "
            "('DV/1/2025', ?, ?, '2025-04-10T09:00:00.000', 'DA', '0', ?, '0', ?, 'immediat', "
            "'cash', 'open')",
            partner, day, QString::fromLatin1(kAmount), QString::fromLatin1(kAmount)));
        (void)await(d.insert(
            "INSERT INTO \"Coupon\" (\"Remote_ID\", \"Code\", \"Name\", \"Percent\", "
            "\"Scope\", \"Active\", \"Automatic\", \"AllowReuse\", \"MinAmount\", "
            "\"CreatedAt\") VALUES ('cp-1', 'GROS', 'Gros acheteurs', '5', 'all', 1, 0, 1, ?, ?)",
            QString::fromLatin1(kAmount), day));
        // What the coupon granted on the marketplace.
        (void)await(d.insert(
            "INSERT INTO \"CouponRedemption\" (\"Remote_ID\", \"Coupon_remote_ID\", \"Code\", "
            "\"Percent\", \"BuyerKey\", \"DiscountAmount\", \"Status\", \"CreatedAt\", "
            "\"RedeemedAt\") VALUES ('r-1', 'cp-1', 'GROS', '5', 'buyer-1', ?, 'redeemed', ?, ?)",
            QString::fromLatin1(kAmount), day, day));
        // The sale and its payment as posted.
        const QDateTime at(QDate(2025, 3, 10), QTime(9, 0), Qt::LocalTime);
        entry(at, "INV/1/2025", "VTE", {{"411", kAmount, ""}, {"700", "", kAmount}});
        entry(at, "PAY-1", "ESP", {{"53", kAmount, ""}, {"411", "", kAmount}});
    }
    void entry(const QDateTime& at, const char* reference, const char* journal,
               const QList<std::tuple<QString, QString, QString>>& lines) {
        const qint64 id = await(db().insert(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\") VALUES "
            "(?, ?, ?)",
            QString::fromLatin1(reference), QString::fromLatin1(journal), at));
        for (const auto& [account, debit, credit] : lines)
            (void)await(db().insert(
                "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
                "\"Credit\") VALUES (?, ?, ?, ?)",
                account, id, debit.isEmpty() ? QVariant() : QVariant(debit),
                credit.isEmpty() ? QVariant() : QVariant(credit)));
    }

    void sweep(const QList<MoneyPage>& pages) { MoneySweep{*services}.run(pages); }

    qint64 product = 0;
    qint64 order = 0;
};

TEST_F(MoneyFormTest, TheSalesAndAccountingPagesWriteTheFigureInOneForm) {
    // The ticket and invoice lists show no amount: only what they show is checked.
    sweep({
        {QStringLiteral("/dashboard"), true},
        {QStringLiteral("/mydocuments/ventes"), true},
        {QStringLiteral("/mydocuments/invoices"), false},
        {QStringLiteral("/mydocuments/tickets"), false},
        {QStringLiteral("/mydocuments/quotes"), true},
        {QStringLiteral("/mydocuments/sales_journal"), true},
        {QStringLiteral("/mydocuments/order_edit/%1").arg(order), true},
        {QStringLiteral("/financials/payments"), true},
        {QStringLiteral("/financials/journal_general"), true},
        {QStringLiteral("/financials/balance_generale"), true},
        {QStringLiteral("/financials/financial_statements"), true},
        {QStringLiteral("/financials/g50"), true},
        {QStringLiteral("/financials/working_capital"), true},
        {QStringLiteral("/coupons"), true},
        {QStringLiteral("/products"), true},
        {QStringLiteral("/reports"), true},
    });
}

// A flat-rate company: its declaration and its registers.
TEST_F(MoneyFormTest, TheFlatRatePagesWriteTheFigureInOneForm) {
    await(
        db().execute("UPDATE \"Company\" SET \"Tax_regime\" = 'ifu', \"Ifu_activity\" = "
                     "'goods' WHERE \"ID\" = 1"));
    sweep({
        {QStringLiteral("/dashboard"), true},
        {QStringLiteral("/financials/ifu"), true},
        {QStringLiteral("/financials/ifu_register"), true, {}, {"ifu_register_view"}},
    });
}

// The cash pages over a drawer opened with the figure, for an administrator linked to the
// account.
class MoneyFormCashTest : public CashAdminFixture {};

TEST_F(MoneyFormCashTest, TheCashPagesWriteTheFigureInOneForm) {
    grant({"view_accounting", "manage_company_settings"});
    initializeCompany();
    await(
        db().execute("INSERT OR REPLACE INTO \"Company\" (\"ID\", \"CompanyName\", "
                     "\"Tax_regime\", \"CurrencySymbol\") VALUES (1, 'Atlas', 'real', 'DA')"));
    const CashUser admin = linkedAdmin();
    const CashUser karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
    const CashRegister front =
        await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Comptoir")));
    services->cash.setTill(actorOf(karim));
    (void)await(cash().registers().openSession(actorOf(karim), front.uuid, 123456789));
    services->cash.setTill(std::nullopt);
    MoneySweep{*services}.run({
        {QStringLiteral("/financials/cash_dashboard"), true},
        {QStringLiteral("/financials/cash_journal"), true},
        {QStringLiteral("/financials/cash_history"), true},
    });
}

// The till of a drawer in till mode, its cashier signed in, a product at the figure on its tiles.
class MoneyFormTillTest : public TillSaleFixture {};

TEST_F(MoneyFormTillTest, TheTillWritesTheFigureInOneForm) {
    const Catalogue generator = catalogue("Groupe électrogène", "unit", true, nullptr,
                                          {{"Groupe électrogène", kAmount, nullptr}});
    // One in the cart: its line, the total and the payment.
    const auto sell = [generator](QWidget* root) {
        QAbstractButton* tile = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (tile = shown<QAbstractButton>(
                            root, "posTile_" + QString::number(generator.id))) != nullptr;
            },
            5000));
        QTest::mouseClick(tile, Qt::LeftButton);
    };
    MoneySweep{*services}.run({{QStringLiteral("/till"), true, sell, {"posCart"}}});
}

}  // namespace
