#pragma once

#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/services/management/company/company_service.h"
#include "core/services/permissions/permission_service.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

namespace kordavel::test {

// The financial screens over the real services on a real database file: the router in a
// window, journal entries written straight into the tables, the clock on 15 March 2025.
class FinancialsFixture : public ScreenFixture {
  protected:
    using Line = std::tuple<QString, QString, QString>;

    void SetUp() override {
        ScreenFixture::SetUp();
        seams.clock.set(QDateTime(QDate(2025, 3, 15), QTime(10, 0), Qt::LocalTime));
        initializeCompany();
    }
    void TearDown() override {
        delete window.data();
        delete router.data();
        ScreenFixture::TearDown();
    }

    // One journal entry with its lines (account, debit, credit; an empty text is no amount).
    qint64 entry(const QDateTime& at, const QList<Line>& lines,
                 const QString& reference = QStringLiteral("E"),
                 const QString& journal = QStringLiteral("VTE"), const QString& source = {},
                 std::optional<qint64> sourceId = std::nullopt) {
        const qint64 id = await(db().insert(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
            "\"Source_type\", \"Source_id\") VALUES (?, ?, ?, ?, ?)",
            reference, journal, at, orNull(source), sourceId));
        for (const auto& [account, debit, credit] : lines)
            (void)await(db().insert(
                "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
                "\"Credit\") VALUES (?, ?, ?, ?)",
                account, id, orNull(debit), orNull(credit)));
        return id;
    }
    static std::optional<QString> orNull(const QString& text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    static QDateTime on(int year, int month, int day, int hour = 10) {
        return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::LocalTime);
    }
    void company(CompanyModel::Fields fields) {
        await(services->companies.addCompany(CompanyModel(std::move(fields))));
    }
    // The member's permission set as the last refresh left it (read before the router starts).
    void storePermissions(const QStringList& keys) {
        context().setSelectedCompanyId(7);
        QJsonObject stored{
            {"company", 7}, {"unrestricted", false}, {"keys", QJsonArray::fromStringList(keys)}};
        await(storage.write("permission_cache", QString::fromUtf8(QJsonDocument(stored).toJson(
                                                    QJsonDocument::Compact))));
        services->permissions.hasPermission(QStringLiteral("view_accounting"));
        settleWidgets();
    }

    // The router in a window of that width, at `location`.
    QWidget* open(const QString& location, int width = 1280) {
        if (!router) {
            router = makeAppRouter(*services, nullptr);
            window = new QWidget;
            auto* layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(router->view());
        }
        window->resize(width, 900);
        window->show();
        router->go(location);
        settleWidgets();
        return router->currentPage();
    }
    QString at() const { return router->location().toString(); }
    QWidget* page() const { return router->currentPage(); }

    // Lets the event loop run until `done` holds (at most two seconds of short waits).
    bool until(const std::function<bool()>& done) { return waitUntil(done, 2000); }
    template <typename T = QWidget>
    T* find(const QString& name) {
        return page() ? shown<T>(page(), name) : nullptr;
    }
    QString text(const QString& name) {
        QLabel* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
    }
    // The text of the last printed PDF, as pdftotext reads it.
    QString printedText() {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-layout"), seams.print.lastPdf, QStringLiteral("-")});
        pdftotext.waitForFinished(20000);
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
    // Breaks or mends the journal's lines table, for reads that must fail.
    void breakJournal(bool broken) {
        await(db().execute(
            broken ? "ALTER TABLE \"AccountMoveLine\" RENAME TO \"AccountMoveLine_x\""
                   : "ALTER TABLE \"AccountMoveLine_x\" RENAME TO \"AccountMoveLine\""));
    }

    QPointer<AppRouter> router;
    QPointer<QWidget> window;
};

}  // namespace kordavel::test
