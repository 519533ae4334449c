// The financial screens over two years of journal entries of an IFU company: the chart and its
// ledger, the entry dialog, the reports, the G50 and IFU declarations, the registers, working
// capital with the capital movement dialog, and the payments list.
#include "apps/core/app/kordavel_app.h"
#include "apps/core/financials/application/accounting_provider.h"
#include "apps/core/financials/presentation/components/capital_movement_dialog.h"
#include "apps/core/financials/presentation/components/move_form_dialog.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/treasury/owner_capital.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

using FinLine = std::tuple<const char*, const char*, const char*>;

// The rows the scene adds, taken away again by their ids: other scenes' documents stay.
struct FinRows {
    // Filled by fillBooks and read back by the clean-up at the end of the scene. An id missing
    // from these lists leaves its row in the database for the scenes that follow.
    QList<qint64> moves;
    QList<qint64> payments;
    qint64 invoice = 0;
    qint64 partner = 0;
};

// Writes one journal entry: the "AccountMove" row first, since each line stores its id, then one
// "AccountMoveLine" per tuple of account, debit and credit. The literals go through fromLatin1, so
// they must stay plain Latin-1. A null source is passed on as nullopt. Nothing here checks that
// debits equal credits; the caller has to give balanced lines.
qint64 finEntry(AppDatabase& db, const QDateTime& at, const QString& reference, const char* journal,
                const QList<FinLine>& lines, const char* source = nullptr) {
    const qint64 id = test::await(
        db.insert("INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
                  "\"Source_type\") VALUES (?, ?, ?, ?)",
                  reference, QString::fromLatin1(journal), at,
                  source ? std::optional<QString>(QString::fromLatin1(source)) : std::nullopt));
    // An empty string marks the side a line does not use and is turned into nullopt, not into a
    // zero or an empty text. For {"411", "5200000", ""} the debit is 5200000 and the credit is
    // absent. The ids of the lines are dropped because the clean-up finds them by their move.
    for (const auto& [account, debit, credit] : lines)
        (void)test::await(db.insert(
            "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
            "\"Credit\") VALUES (?, ?, ?, ?)",
            QString::fromLatin1(account), id,
            *debit ? std::optional<QString>(QString::fromLatin1(debit)) : std::nullopt,
            *credit ? std::optional<QString>(QString::fromLatin1(credit)) : std::nullopt));
    return id;
}

// A fixed 10:30 in local time, the same time spec as the clock the scene sets, so an entry's day
// and the scene's "today" are counted in one time zone.
QDateTime finDay(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(10, 30), Qt::LocalTime);
}

// Fills the books and returns the ids of what it added. The order follows the references: the
// partner comes before the invoice that names it, and both before the payments that name them.
FinRows fillBooks(AppDatabase& db) {
    FinRows rows;
    // Every entry goes through this lambda so that its id lands in rows.moves; calling finEntry
    // directly would leave the entry behind after the scene.
    const auto entry = [&db, &rows](const QDateTime& at, const QString& reference,
                                    const char* journal, const QList<FinLine>& lines,
                                    const char* source = nullptr) {
        rows.moves << finEntry(db, at, reference, journal, lines, source);
    };
    // The only entry of 2024. It gives the earlier year a sale of 5200000 to set against 2025.
    entry(finDay(2024, 5, 10), QStringLiteral("FAC/2024/031"), "VTE",
          {{"411", "5200000", ""}, {"700", "", "5200000"}}, "INVOICE_SALE");
    // Three months, each with a sale, a bank receipt and a purchase. Sales come to 2200000 +
    // 2200000 + 2415000 = 6815000 and receipts to 3 × 1850000 = 5550000, so customers still owe
    // 1265000 on 2025. Each purchase balances: 640000.50 + 121600 = 761600.50.
    for (int m = 1; m <= 3; ++m) {
        // The number is m × 7 padded with zeros to three digits: 007, 014 and 021. The last one,
        // dated 4 March, is the reference and the day of the invoice inserted below, so changing
        // this formula parts the two.
        const QString ref = QStringLiteral("FAC/2025/%1").arg(m * 7, 3, 10, QChar(u'0'));
        entry(finDay(2025, m, 4), ref, "VTE",
              {{"411", m == 3 ? "2415000" : "2200000", ""},
               {"700", "", m == 3 ? "2415000" : "2200000"}},
              "INVOICE_SALE");
        entry(finDay(2025, m, 12), QStringLiteral("ENC/%1").arg(m), "BAQ",
              {{"512", "1850000", ""}, {"411", "", "1850000"}});
        entry(finDay(2025, m, 18), QStringLiteral("ACH/%1").arg(m), "ACH",
              {{"607", "640000.50", ""}, {"4456", "121600", ""}, {"401", "", "761600.50"}});
    }
    entry(finDay(2025, 3, 20), QStringLiteral("TAP-03"), "TAX",
          {{"641", "38000", ""}, {"4471", "", "38000"}});
    entry(finDay(2025, 3, 21), QStringLiteral("APPORT"), "ESP",
          {{"53", "150000", ""}, {"108", "", "150000"}}, "CAPITAL_INJECTION");
    // An entry with no reference, and with its credit line first, so the screens also have to show
    // that case. With the 150000 paid in on 21 March it leaves 137500 in account 53.
    entry(finDay(2025, 3, 25), QString(), "DIV", {{"53", "", "12500"}, {"625", "12500", ""}});
    rows.partner = test::await(db.insert(
        "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Sarl Djurdjura', "
        "'customer')"));
    rows.invoice = test::await(
        db.insert("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Invoice_date\", \"Discount\", "
                  "\"Payment_term\", \"Payment_mode\", \"Invoice_state\", \"Partner_ID\") VALUES "
                  "('FAC/2025/021', '2025-03-04T09:00:00', '0', 'immediat', 'bank', 'paid', ?)",
                  rows.partner));
    // The two arrays are read by the same index, so they must keep four elements each, as many as
    // the loop has turns.
    const char* states[] = {"confirmed", "confirmed", "draft", "canceled"};
    const char* modes[] = {"bank", "cash", "check", "virement"};
    // Amounts fall by 312500 and dates by one day at each turn: 1850000 on 12 March, then 1537500,
    // 1225000 and 912500 on 9 March. The last one, the canceled payment, has neither partner nor
    // invoice, so the list also has a row without them.
    for (int i = 0; i < 4; ++i)
        rows.payments << test::await(db.insert(
            "INSERT INTO \"Payment\" (\"Partner_ID\", \"Invoice_ID\", \"amount_payment\", "
            "\"State\", \"Payment_date\", \"Payment_mode\") VALUES (?, ?, ?, ?, ?, ?)",
            i == 3 ? std::nullopt : std::optional<qint64>(rows.partner),
            i == 3 ? std::nullopt : std::optional<qint64>(rows.invoice),
            QString::number(1850000 - i * 312500), QString::fromLatin1(states[i]),
            finDay(2025, 3, 12 - i), QString::fromLatin1(modes[i])));
    return rows;
}

// A dialog shown inside the window, so that the window's picture holds it.
QWidget* framed(QDialog* dialog) {
    // The page has no parent yet; the layout that receives it takes it over. Through setParent the
    // page in turn owns the dialog, so deleting the page deletes both.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("dialog_frame"));
    auto* column = new QVBoxLayout(page);
    dialog->setParent(page);
    // Qt::Widget makes the dialog a plain child instead of a window of its own. Changing the
    // parent or the flags hides a widget, which is why show() is called after both.
    dialog->setWindowFlags(Qt::Widget);
    column->addStretch(1);
    column->addWidget(dialog, 0, Qt::AlignHCenter);
    column->addStretch(1);
    dialog->show();
    return page;
}

}  // namespace

// Works in three parts: the pages reached through a router, the two dialogs in a bare host window,
// then the removal of the added rows. The first two have their own blocks so that their windows
// are gone before the rows are deleted.
KORDAVEL_SCREENSHOT_SCENE("financials", 90) {
    ScreenServices& services = scene.services;
    AppDatabase& db = services.database.database();
    const QDateTime before = scene.seams.clock.now();
    // Three days after the last entry, so that all of them lie in the past and March 2025 is the
    // current month. The previous time is kept in `before` and put back at the end.
    scene.seams.clock.set(QDateTime(QDate(2025, 3, 28), QTime(10, 0), Qt::LocalTime));
    // Has to be read before addCompany, after which the answer would no longer tell whether the
    // scene found a company or brought its own.
    const bool hadCompany = test::await(services.companies.getCompany()).has_value();
    test::await(services.companies.addCompany(
        CompanyModel(CompanyModel::Fields{.companyName = QStringLiteral("Atlas Distribution"),
                                          .taxRegime = TaxRegime::ifu,
                                          .ifuActivity = IfuActivity::goods})));
    services.context.setFullName(QStringLiteral("Amina Benali"));
    const FinRows added = fillBooks(db);
    {
        std::unique_ptr<AppRouter> owned(makeAppRouter(services, nullptr));
        AppRouter* router = owned.get();
        KordavelApp root([router] { return router->view(); });
        root.show();
        // Navigates and then lets the pending tasks finish, so the page has its data before the
        // picture is prepared.
        const auto at = [router](const char* location) {
            router->go(QString::fromLatin1(location));
            shots::settleTasks();
        };
        const auto loaded = [] { shots::settleTasks(); };

        at("/financials/accounting");
        shoot(root, scene, QStringLiteral("accounting"), QStringLiteral("chart"), loaded);
        // This preparation can run more than once on the same page, once for each look, so it must
        // reach the ledger from a closed tree as well as from one already open.
        shoot(root, scene, QStringLiteral("accounting"), QStringLiteral("ledger"), [router] {
            QWidget* page = router->currentPage();
            if (!page) return;
            // Several widgets may carry the same object name, hidden ones among them; only the
            // first visible one is of use for a click or a wait.
            const auto visible = [page](const QString& name) -> QWidget* {
                for (QWidget* widget : page->findChildren<QWidget*>(name))
                    if (widget->isVisible()) return widget;
                return nullptr;
            };
            // Each level opens once the one above shows its accounts: 5, 51, then 512's row.
            const std::pair<QString, QString> levels[] = {{"5", "account_row_51"},
                                                          {"51", "account_row_512"}};
            for (const auto& level : levels) {
                // Named references instead of a structured binding, because the lambda below
                // captures `shows` and C++17 does not let a lambda capture a structured binding.
                const QString& number = level.first;
                const QString& shows = level.second;
                // The "▾" text marks a level that is already open. Clicking it again would close
                // it, and the wait for the row below would not be met. The first turn clicks
                // account_expand_5 and waits for account_row_51, the second clicks
                // account_expand_51 and waits for account_row_512.
                if (auto* b = qobject_cast<QToolButton*>(visible("account_expand_" + number));
                    b && b->text() != QStringLiteral("▾"))
                    b->click();
                shots::waitFor([&visible, &shows] { return visible(shows) != nullptr; },
                               QStringLiteral("accounting-ledger: ") + shows);
            }
            if (QWidget* row = visible(QStringLiteral("account_row_512")))
                QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
            // The ledger's new-entry button stands for the whole ledger: once it is visible, the
            // click on the row has taken effect, and settleTasks can let the rest load.
            shots::waitFor(
                [&visible] { return visible(QStringLiteral("ledger_new_entry")) != nullptr; },
                QStringLiteral("accounting-ledger: the ledger of 512"));
            shots::settleTasks();
        });
        at("/financials/journal_general");
        shoot(root, scene, QStringLiteral("journal-general"), QStringLiteral("entries"), loaded);
        at("/financials/balance_generale");
        shoot(root, scene, QStringLiteral("trial-balance"), QStringLiteral("rows"), loaded);
        at("/financials/financial_statements");
        shoot(root, scene, QStringLiteral("financial-statements"), QStringLiteral("gap"), loaded);
        at("/financials/g50");
        shoot(root, scene, QStringLiteral("g50"), QStringLiteral("march"), loaded);
        at("/financials/ifu");
        shoot(root, scene, QStringLiteral("ifu"), QStringLiteral("near-threshold"), loaded);
        at("/financials/ifu_register");
        shoot(root, scene, QStringLiteral("ifu-register"), QStringLiteral("sales"), loaded);
        at("/financials/working_capital");
        shoot(root, scene, QStringLiteral("working-capital"), QStringLiteral("figures"), loaded);
        at("/financials/payments");
        shoot(root, scene, QStringLiteral("payments"), QStringLiteral("list"), loaded);
        at("/dashboard");
        shoot(root, scene, QStringLiteral("dashboard"), QStringLiteral("ifu-banner"),
              [] { shots::settleTasks(); });
        // Destroys the router while the window still exists; left to the end of the block, the
        // window would go first, being declared later. `router` and `at` must not be used after
        // this.
        owned.reset();
    }
    {
        // The dialogs, each built again for every look so that its texts are the look's.
        AccountingProvider provider(services.accounting, services.permissions);
        OwnerCapital capital(services.workingCapital, services.permissions);
        // A QPointer turns null by itself when the host is destroyed, which is what `place` tests
        // before it touches the layout.
        QPointer<QWidget> shown;
        KordavelApp root([&shown] {
            auto* host = new QWidget;
            host->setObjectName(QStringLiteral("dialog_host"));
            new QVBoxLayout(host);
            shown = host;
            return host;
        });
        root.show();
        const auto place = [&shown](QWidget* content) {
            if (!shown) return;
            QLayout* layout = shown->layout();
            // Empties the host of the previous look's dialog. takeAt hands over the item, and
            // deleting a layout item does not delete its widget, so both are deleted, the widget
            // first because it is read from the item. The loop ends when takeAt returns null.
            while (QLayoutItem* item = layout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            layout->addWidget(content);
        };
        shoot(root, scene, QStringLiteral("entry-dialog"), QStringLiteral("out-of-balance"), [&] {
            auto* dialog = new MoveFormDialog(
                nullptr, provider, AccountingRecordModel(0, "512", "Banques"), std::nullopt);
            // The fields are found by object name and used without a null check, so these names
            // must match those the dialog gives its rows.
            dialog->findChild<QLineEdit*>("move_reference")->setText("OD/2025/004");
            dialog->findChild<QLineEdit*>("move_debit_0")->setText("12500");
            dialog->findChild<QLineEdit*>("move_credit_1")->setText("12000");
            dialog->addRow("627", "", "500");
            place(framed(dialog));
            shots::settleTasks();
        });
        shoot(root, scene, QStringLiteral("capital-dialog"), QStringLiteral("foreign-currency"),
              [&] {
                  auto* dialog =
                      new CapitalMovementDialog(nullptr, capital, scene.seams.dates,
                                                scene.seams.clock, CapitalMovementKind::injection);
                  dialog->findChild<QLineEdit*>("wc-description")->setText("Épargne personnelle");
                  auto* currency = dialog->findChild<QComboBox*>("wc-currency");
                  currency->setCurrentIndex(currency->findData("EUR"));
                  // Qt emits activated only when a user picks an entry, not on setCurrentIndex.
                  // Emitting it by hand lets the dialog react to the currency before the foreign
                  // amount and the rate are filled in.
                  emit currency->activated(currency->currentIndex());
                  dialog->findChild<QLineEdit*>("wc-foreign-amount")->setText("1000");
                  dialog->findChild<QLineEdit*>("wc-rate")->setText("245.5");
                  place(framed(dialog));
                  shots::settleTasks();
              });
    }
    // Rows go before the rows they refer to: payments, then the invoice, then each move after its
    // own lines, and the partner last, since payments and invoice both name it.
    for (qint64 id : added.payments)
        test::await(db.execute("DELETE FROM \"Payment\" WHERE \"ID\" = ?", id));
    test::await(db.execute("DELETE FROM \"Invoice\" WHERE \"ID\" = ?", added.invoice));
    for (qint64 id : added.moves) {
        test::await(db.execute("DELETE FROM \"AccountMoveLine\" WHERE \"AccountMove_ID\" = ?", id));
        test::await(db.execute("DELETE FROM \"AccountMove\" WHERE \"ID\" = ?", id));
    }
    test::await(db.execute("DELETE FROM \"Partner\" WHERE \"ID\" = ?", added.partner));
    // Empties the whole table, which is right only when there was no company at the start.
    if (!hadCompany) test::await(db.execute("DELETE FROM \"Company\""));
    scene.seams.clock.set(before);
}
