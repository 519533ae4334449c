#pragma once

#include "core/models/business/product_model.h"
#include "core/models/company/company_model.h"
#include "core/models/file/file_model.h"
#include "core/models/resources/country_model.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLineEdit;
class QLabel;
class QVBoxLayout;

namespace kordavel {

struct ScreenServices;

// What the developers' bench shows: the lists its operations fetched. `totalPages` is the total
// of whichever list fetch answered last.
struct TestState {
    QList<ProductModel> products;
    int totalPages = 0;
    QList<FileModel> files;
    QList<CompanyModel> companies;
    QList<CountryModel> countrylist;
    QList<CurrencyModel> currencyList;
    int currentPage = 0;
};

// The bench's holder, one for the application's life: it calls the services directly. Every
// operation builds its state from the one current when its service answers, so lists fetched
// at once do not overwrite one another; a failed operation publishes nothing and throws.
class TestProvider : public QObject {
    Q_OBJECT

  public:
    // Fetches the companies, the currencies and the countries at once, without waiting.
    TestProvider(ScreenServices& services, QObject* parent = nullptr);

    const TestState& state() const { return _state; }

    QCoro::Task<void> fetchProducts();
    // Deletes the catalogue with this id.
    QCoro::Task<void> deleteProduct(qint64 catalogId);
    // One page further on each call: 1 to 10, then 11 to 20...
    QCoro::Task<void> fetchFiles();
    QCoro::Task<void> addFile(QByteArray image, QString title);
    QCoro::Task<void> deleteFile(QString fileId);
    QCoro::Task<void> fetchCompanies();
    QCoro::Task<void> deleteCompany(qint64 id);
    QCoro::Task<void> fetchCountries();
    QCoro::Task<void> fetchCurrencies();
    QCoro::Task<void> updateCurrentContext(std::optional<QString> countryId,
                                           std::optional<QString> preferredCurrency);
    QCoro::Task<void> addCurrentContext(QString email, QString fullName);
    // Closes the database and deletes its file; the next use opens a new one.
    QCoro::Task<void> deleteDatabase();

  signals:
    void changed();

  private:
    void publish(TestState next);

    ScreenServices& _services;
    TestState _state;
};

// The developers' bench: a column of sections that start the holder's operations. Its texts are
// fixed English literals. `onboarding` makes the onboarding form shown by "Add User Dialog".
class TestPage : public QWidget {
    Q_OBJECT

  public:
    TestPage(TestProvider& bench, ScreenServices& services,
             std::function<QWidget*()> onboarding = {}, QWidget* parent = nullptr);

  private:
    void rebuild();
    void submitUpload();
    void confirmDatabaseDeletion();

    TestProvider& _bench;
    ScreenServices& _services;
    std::function<QWidget*()> _onboarding;
    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
    std::optional<QByteArray> _picked;
    QString _title;
};

}  // namespace kordavel
