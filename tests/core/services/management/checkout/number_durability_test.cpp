// What a till killed in the middle of its sales leaves of its number series: every order,
// invoice, ticket and delivery number used once, and none skipped. A child process (this program
// again, running only the seller below) sells through the real checkouts on one database file and
// one secret store, as the application keeps them; it is killed with SIGKILL at a random moment,
// started again on the same files, and killed again.
#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/secure_storage/file_secure_storage.h"
#include "tests/core/services/management/checkout/checkout_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kordavel;
using namespace kordavel::test;

namespace {

const char* const kFolderVariable = "KORDAVEL_NUMBERS_FOLDER";

// The seller's fixture: the checkout services over the folder the parent names.
class NumberDurability : public CheckoutFixture {
  protected:
    void SetUp() override {
        const QByteArray folder = qgetenv(kFolderVariable);
        if (folder.isEmpty()) GTEST_SKIP() << "the seller the kill test starts in a process";
        qputenv("KORDAVEL_APP_SUPPORT_DIR", folder);
        CheckoutFixture::SetUp();
    }
};

TEST_F(NumberDurability, SellerForTheKillTest) {
    StatementLog::setEnabled(false);
    FileSecureStorage secrets;
    CurrentContextServiceImpl context{secrets, clock};
    await(context.init());
    InvoiceCheckoutImpl invoicing{service, sales, payments, context, journal, taxes, clock};
    TicketCheckoutImpl seller{{.database = service,
                               .invoices = sales,
                               .invoiceCheckout = invoicing,
                               .tickets = tickets,
                               .products = products,
                               .stock = stock,
                               .deliveries = deliveryService,
                               .companies = companies,
                               .context = context,
                               .accounting = journal,
                               .taxes = taxes,
                               .clock = clock}};
    const qint64 customer = await(db().insert(
        "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Sonatrach', "
        "'customer')"));
    const ProductModel oil = article({.name = "Olive oil", .price = "100", .available = "100000"});
    const QList<TicketCartLine> cart{TicketCartLine(oil, d("2"))};
    std::printf("ready\n");
    std::fflush(stdout);
    for (int sale = 0; sale < 100000; ++sale) {
        // The three roads of the till, each with its own documents.
        switch (sale % 3) {
            case 0:
                (void)await(seller.checkout(cart, PaymentMode::cash, true));
                break;
            case 1:
                (void)await(seller.checkoutForCustomer(cart, customer, PaymentMode::cash, true));
                break;
            default:
                (void)await(seller.checkoutForDelivery(cart, std::nullopt, customer, true));
                break;
        }
        std::printf("sold %d\n", sale);
        std::fflush(stdout);
    }
}

// The numbers of each series found in the file, by prefix: "CMD" -> 0, 1, 2...
QMap<QString, QList<qint64>> seriesIn(AppDatabase& db) {
    QMap<QString, QList<qint64>> found;
    const QRegularExpression form(QStringLiteral("^([A-Z]+)/(\\d+)/2026$"));
    for (const SqlRow& row : test::await(
             db.select("SELECT \"Order_ref\" FROM \"Order\" UNION ALL SELECT \"Invoice_ref\" FROM "
                       "\"Invoice\" UNION ALL SELECT \"Ticket_ref\" FROM \"Ticket\" UNION ALL "
                       "SELECT \"Delivery_ref\" FROM \"Delivery\""))) {
        const QString reference = row.at(0).toString();
        const QRegularExpressionMatch match = form.match(reference);
        EXPECT_TRUE(match.hasMatch()) << reference.toStdString();
        found[match.captured(1)].append(match.captured(2).toLongLong());
    }
    for (QList<qint64>& numbers : found) std::sort(numbers.begin(), numbers.end());
    return found;
}

TEST(NumberDurabilityTest, ASellerKilledAtRandomMomentsLeavesEverySeriesUnbrokenAndNeverRepeated) {
    QTemporaryDir folder;
    const QString scratch = QDir(folder.path()).filePath(QStringLiteral("scratch"));
    ASSERT_TRUE(QDir().mkpath(scratch));
    QRandomGenerator random(20261217);
    int sold = 0;
    for (int kill = 1; kill <= 32; ++kill) {
        SCOPED_TRACE(kill);
        QProcess seller;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kFolderVariable, folder.path());
        // A killed seller cannot remove its fixture's folders: they are made in ours.
        environment.insert(QStringLiteral("TMPDIR"), scratch);
        seller.setProcessEnvironment(environment);
        seller.setProgram(QCoreApplication::applicationFilePath());
        seller.setArguments({"--gtest_filter=NumberDurability.SellerForTheKillTest"});
        seller.start();
        ASSERT_TRUE(seller.waitForStarted(10000));
        // Killed after one to three sales, at a moment drawn anew each time: mostly inside the
        // next sale.
        const int sales = int(random.bounded(1, 4));
        QByteArray output;
        while (!output.contains("ready\n") || int(output.count("sold ")) < sales) {
            ASSERT_TRUE(seller.waitForReadyRead(30000)) << output.toStdString();
            output += seller.readAllStandardOutput();
        }
        QThread::usleep(random.bounded(20000));
        seller.kill();
        ASSERT_TRUE(seller.waitForFinished(10000));
        ASSERT_EQ(seller.exitStatus(), QProcess::CrashExit) << output.toStdString();
        output += seller.readAllStandardOutput();
        sold += int(output.count("sold "));
    }
    EXPECT_GE(sold, 32);

    auto db = std::make_unique<AppDatabase>(std::make_unique<LazyConnection>(
        [&folder] { return QDir(folder.path()).filePath(QStringLiteral("kordavel.sqlite")); }));
    const QMap<QString, QList<qint64>> series = seriesIn(*db);
    EXPECT_EQ(series.keys(), QStringList({"CMD", "DEL", "INV", "TCK"}));
    for (auto it = series.constBegin(); it != series.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QList<qint64> unbroken;
        for (qint64 n = 0; n < it.value().size(); ++n) unbroken.append(n);
        EXPECT_EQ(it.value(), unbroken);
    }
    test::await(db->close());
}

}  // namespace
