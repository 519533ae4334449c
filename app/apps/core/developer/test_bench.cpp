/*
 * Runs a developers' bench: one object calls the services and holds their results in a TestState,
 * and one page shows that state with buttons that start the calls. A fetch puts its result into a
 * copy of the state and publishes it; the changed() signal then makes the page discard its
 * sections and build them again. The upload's title and picked image have to survive that, so they
 * live in the page itself. Deleting a product, file or company and adding a file end with a new
 * fetch, while context changes and the deletion of the database publish nothing.
 */
#include "apps/core/developer/test_bench.h"

#include "apps/core/developer/developer_screens.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/business/product_catalog_model.h"
#include "core/services/database/database_service.h"
#include "core/services/database/platform/platform_app.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/resources/resources_service.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace kordavel {

namespace {

// The bench's fixed product filter.
const QString kSampleName = QStringLiteral("Amina");
// No part of the filter: addCurrentContext() writes this number into the context.
const QString kSamplePhone = QStringLiteral("+213555000000");

// Throws a runtime_error whose text is the prefix followed by the cause, so "Failed to insert
// file: " and "disk full" give "Failed to insert file: disk full". The type of the original
// exception is lost. Being noreturn, it lets the callers' code after the catch count on the try
// block having finished.
[[noreturn]] void rethrowAs(const QString& prefix, const std::exception& cause) {
    throw std::runtime_error((prefix + QString::fromUtf8(cause.what())).toStdString());
}

}  // namespace

TestProvider::TestProvider(ScreenServices& services, QObject* parent)
    : QObject(parent), _services(services) {
    // No sample company is made: the company table holds one row, the stored company's.
    startDetached(this, fetchCompanies(), QStringLiteral("Fetching the companies"));
    // The three fetches run side by side and may finish in any order. Each changes only its own
    // part of the state as it stands at that moment, so none undoes another's list.
    startDetached(this, fetchCurrencies(), QStringLiteral("Fetching the currencies"));
    startDetached(this, fetchCountries(), QStringLiteral("Fetching the countries"));
}

// The state is stored before the signal goes out, because the page reads state() again inside its
// slot.
void TestProvider::publish(TestState next) {
    _state = std::move(next);
    emit changed();
}

// The filter and the page number are fixed, so a repeated call replaces the list with the same
// page rather than adding to it.
QCoro::Task<void> TestProvider::fetchProducts() {
    QPointer<TestProvider> self(this);
    const Pagination<ProductModel> page =
        co_await _services.products.listProducts(QStringLiteral("Red"), kSampleName, 1);
    if (!self) co_return;
    // Copied after the wait, not before: another fetch may have published in the meantime, and an
    // earlier copy would put its old values back.
    TestState next = _state;
    next.products = page.items();
    next.totalPages = page.total();
    publish(std::move(next));
}

// Takes the id of a catalogue, not of the variant shown in the row. If the deletion throws, the
// fetch is skipped and the list stays as it was; otherwise the fetch makes the entry disappear
// from the page.
QCoro::Task<void> TestProvider::deleteProduct(qint64 catalogId) {
    QPointer<TestProvider> self(this);
    co_await _services.products.deleteProductCatalog(catalogId);
    if (self) co_await fetchProducts();
}

// Each call moves on by one page and replaces the files shown; it doesn't append. With currentPage
// at 1 it asks for page 2 and stores 2 only once the answer is there, so a failed call asks for
// the same page next time.
QCoro::Task<void> TestProvider::fetchFiles() {
    QPointer<TestProvider> self(this);
    // Worked out before the wait, so the number stored below is the one that was requested, even
    // if another fetch changes currentPage meanwhile.
    const int pageNumber = _state.currentPage + 1;
    const Pagination<FileModel> page = co_await _services.files.fetchFiles(pageNumber);
    if (!self) co_return;
    TestState next = _state;
    next.files = page.items();
    next.totalPages = page.total();
    next.currentPage = pageNumber;
    publish(std::move(next));
}

// An insertion error is thrown on with a prefix and skips the fetch, so the caller sees the upload
// as failed. An error in the fetch that follows leaves without that prefix.
QCoro::Task<void> TestProvider::addFile(QByteArray image, QString title) {
    QPointer<TestProvider> self(this);
    try {
        co_await _services.files.addFile(std::move(image), QStringLiteral("image/jpeg"), title);
    } catch (const std::exception& cause) {
        rethrowAs(QStringLiteral("Failed to insert file: "), cause);
    }
    // fetchFiles() is a member, so it may run only while the object still exists.
    if (self) co_await fetchFiles();
}

// As with products, an error from the service leaves the shown list alone.
QCoro::Task<void> TestProvider::deleteFile(QString fileId) {
    QPointer<TestProvider> self(this);
    co_await _services.files.deleteFile(fileId);
    if (self) co_await fetchFiles();
}

QCoro::Task<void> TestProvider::fetchCompanies() {
    QPointer<TestProvider> self(this);
    // Optional because it is filled inside the try block and read after it. The catch block always
    // throws, so the value is set by the time it is read.
    std::optional<Pagination<CompanyModel>> page;
    try {
        page = co_await _services.companies.listCompanies();
    } catch (const std::exception& cause) {
        rethrowAs(QStringLiteral("Failed to fetch companies: "), cause);
    }
    if (!self) co_return;
    TestState next = _state;
    next.companies = page->items();
    publish(std::move(next));
}

// The list is read again from the service instead of having the row removed from the state.
QCoro::Task<void> TestProvider::deleteCompany(qint64 id) {
    QPointer<TestProvider> self(this);
    co_await _services.companies.deleteCompany(id);
    if (self) co_await fetchCompanies();
}

// Follows the pattern of fetchCompanies(): the wait sits in the try block, the check for a
// destroyed object comes after it, and only then is the state copied and published.
QCoro::Task<void> TestProvider::fetchCountries() {
    QPointer<TestProvider> self(this);
    std::optional<Pagination<CountryModel>> page;
    try {
        page = co_await _services.resources.listCountries();
    } catch (const std::exception& cause) {
        rethrowAs(QStringLiteral("Failed to fetch countries: "), cause);
    }
    if (!self) co_return;
    TestState next = _state;
    next.countrylist = page->items();
    next.totalPages = page->total();
    publish(std::move(next));
}

QCoro::Task<void> TestProvider::fetchCurrencies() {
    QPointer<TestProvider> self(this);
    std::optional<Pagination<CurrencyModel>> page;
    try {
        page = co_await _services.resources.listCurrencies(300);
    } catch (const std::exception& cause) {
        rethrowAs(QStringLiteral("Failed to fetch currencies: "), cause);
    }
    if (!self) co_return;
    TestState next = _state;
    next.currencyList = page->items();
    next.totalPages = page->total();
    publish(std::move(next));
}

// An empty argument leaves its setting untouched, so each combo box on the page can change its own
// value alone, with one save for either. Nothing is published, so the page's text for the country
// or currency stays as it is until the next rebuild().
QCoro::Task<void> TestProvider::updateCurrentContext(std::optional<QString> countryId,
                                                     std::optional<QString> preferredCurrency) {
    try {
        if (preferredCurrency) _services.context.setPreferredCurrency(preferredCurrency);
        if (countryId) _services.context.setCountryId(countryId);
        co_await _services.context.save();
    } catch (const std::exception& cause) {
        rethrowAs(QStringLiteral("Failed to update context: "), cause);
    }
}

// Fills the context with fixed sample values and the two typed ones, then saves it once at the
// end. Unlike updateCurrentContext(), it lets an error out without a prefix. It doesn't publish
// either.
QCoro::Task<void> TestProvider::addCurrentContext(QString email, QString fullName) {
    CurrentContextService& context = _services.context;
    context.setLanguage(QStringLiteral("arabic"));
    context.setTheme(QStringLiteral("light"));
    context.setPhoneNumber(kSamplePhone);
    context.setEmail(email);
    context.setFullName(fullName);
    context.setIsDarkModeEnabled(true);
    co_await context.save();
}

// The database is closed before it is deleted, and an error while closing keeps the deletion from
// running. It isn't opened again here.
QCoro::Task<void> TestProvider::deleteDatabase() {
    co_await _services.database.close();
    co_await PlatformInterface::deleteDatabase();
}

namespace {

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    return b;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Makes a read-only table whose minimum height grows with its rows up to five: 90 pixels with
// none, 90 + 56 * 2 = 202 with two, and 370 from five on, beyond which the rows may have to
// scroll. The cells are filled by the caller.
QTableWidget* table(const QStringList& headers, int rows, const QString& name, QWidget* parent) {
    auto* t = new QTableWidget(rows, int(headers.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    // The same 56 pixels as in the height below; they leave room for the 50-pixel carousels set
    // into the cells. Change both together.
    t->verticalHeader()->setDefaultSectionSize(56);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->setMinimumHeight(90 + 56 * qMin(rows, 5));
    // On a phone the columns share the width rather than push the page sideways.
    t->horizontalHeader()->setMinimumSectionSize(24);
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

// The table takes ownership of the item.
void text(QTableWidget* t, int row, int column, const QString& value) {
    t->setItem(row, column, new QTableWidgetItem(value));
}

// An empty text counts as missing, just like an absent one.
QString orNa(const std::optional<QString>& value) {
    return value && !value->isEmpty() ? *value : QStringLiteral("N/A");
}

}  // namespace

// `onboarding` is a factory, called for each user dialog that is opened; it may be empty. The
// bench and the services are held by reference and must outlive the page.
TestPage::TestPage(TestProvider& bench, ScreenServices& services,
                   std::function<QWidget*()> onboarding, QWidget* parent)
    : QWidget(parent), _bench(bench), _services(services), _onboarding(std::move(onboarding)) {
    setObjectName(QStringLiteral("test-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // The content follows the width of the scroll area and can't be scrolled sideways, so sections
    // have to fit a narrow page; the tables and combo boxes below are set up for that.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* inner = new QWidget(scroll);
    _column = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    // The first rebuild() below draws whatever state is there already; later states arrive through
    // this signal.
    connect(&bench, &TestProvider::changed, this, &TestPage::rebuild);
    rebuild();
}

// Builds the whole page below the scroll area from the bench's state, the context and the page's
// own members. It runs on each published state, and also after a pick or a finished upload, which
// change only the page. Pointers to widgets in _content are therefore good only until the next
// call.
void TestPage::rebuild() {
    // The sections are made again from the state; a press being handled keeps its old widget
    // alive until it returns.
    if (_content) {
        // Hidden at once, as the old content stays in the layout until deleteLater() takes effect,
        // and a hidden widget takes up no room there.
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(_column->parentWidget());
    _column->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    // A reference into the bench, replaced by the next publish(). Slots run later, so they copy
    // the ids they need instead of holding on to `s`.
    const TestState& s = _bench.state();
    TestProvider* bench = &_bench;
    // Captures only `this`, so the slots can keep copies of it after rebuild() returns. The text
    // names the task for startDetached().
    const auto start = [this](QCoro::Task<void> task, const char* what) {
        startDetached(this, std::move(task), QString::fromUtf8(what));
    };

    auto* fetchTop =
        button(QStringLiteral("Fetch products"), QStringLiteral("test-fetch-products"), _content);
    connect(fetchTop, &QPushButton::clicked, this,
            [=] { start(bench->fetchProducts(), "Fetching the products"); });
    column->addWidget(fetchTop, 0, Qt::AlignHCenter);

    // Called twice, for the products and for the catalogues; the suffix keeps the object names of
    // the two pairs apart. It captures locals by reference and so is used only during this call,
    // while its slots keep copies.
    const auto productButtons = [&](const QString& suffix) {
        auto* row = new QHBoxLayout();
        auto* add = button(QStringLiteral("Add New Product"),
                           QStringLiteral("test-add-product") + suffix, _content);
        // Opened without a catalogue, so the form starts empty. The dialog deletes itself on
        // closing and its result isn't read.
        connect(add, &QPushButton::clicked, this, [this] {
            auto* dialog = new AddProductDialogTest(std::nullopt, _services.seams.images, this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        });
        auto* fetch = button(QStringLiteral("Fetch Products"),
                             QStringLiteral("test-fetch-products") + suffix, _content);
        connect(fetch, &QPushButton::clicked, this,
                [=] { start(bench->fetchProducts(), "Fetching the products"); });
        row->addWidget(add);
        row->addWidget(fetch);
        row->addStretch();
        column->addLayout(row);
    };
    const QStringList productHeaders{QStringLiteral("ID"),       QStringLiteral("Name"),
                                     QStringLiteral("Price"),    QStringLiteral("Description"),
                                     QStringLiteral("Carousel"), QStringLiteral("Image"),
                                     QStringLiteral("Actions")};
    const auto pageLine = [&](const QString& name) {
        if (s.totalPages <= 0) return;
        auto* line = new PlainLabel(QStringLiteral("Page 1 of %1").arg(s.totalPages), _content);
        line->setObjectName(name);
        column->addWidget(line);
    };
    const auto noProducts = [&](const QString& name) {
        auto* none = new PlainLabel(QStringLiteral("No products available."), _content);
        none->setObjectName(name);
        column->addWidget(none);
    };

    // Products.
    column->addWidget(divider(_content));
    productButtons(QString());
    // The table is made only when there are products; otherwise a line of text takes its place.
    if (s.products.isEmpty()) {
        noProducts(QStringLiteral("test-no-products"));
    } else {
        auto* t = table(productHeaders, int(s.products.size()), QStringLiteral("test-products"),
                        _content);
        for (int r = 0; r < s.products.size(); ++r) {
            const ProductModel& p = s.products[r];
            text(t, r, 0, QString::number(p.id().value_or(0)));
            text(t, r, 1,
                 p.productCatalog() ? p.productCatalog()->name().value_or(QString()) : QString());
            text(t, r, 2, QStringLiteral("10  دج"));
            text(t, r, 3, p.description().value_or(QStringLiteral("null")));
            // A product without a gallery but with a single image shows that image in the carousel
            // column too. With neither, the carousel draws its icon.
            QList<QByteArray> gallery = p.gallery().value_or(QList<QByteArray>());
            if (gallery.isEmpty() && p.image()) gallery.append(*p.image());
            // Turns every two seconds when there are several pictures; the next column gets
            // interval 0 and stays still.
            t->setCellWidget(r, 4, new ImageCarousel(gallery, QSize(50, 50), 2000, t));
            t->setCellWidget(
                r, 5,
                new ImageCarousel(p.image() ? QList<QByteArray>{*p.image()} : QList<QByteArray>(),
                                  QSize(50, 50), 0, t));
            auto* actions = new QWidget(t);
            auto* row = new QHBoxLayout(actions);
            row->setContentsMargins(2, 2, 2, 2);
            auto* remove =
                button(QStringLiteral("Delete"),
                       QStringLiteral("test-delete-product-%1").arg(p.id().value_or(0)), actions);
            QPalette red = remove->palette();
            red.setColor(QPalette::ButtonText, AppColors::dangerText());
            remove->setPalette(red);
            // The row shows a variant; what the delete removes is its catalogue.
            const qint64 catalogId = p.productCatalogId().value_or(
                p.productCatalog() ? p.productCatalog()->id().value_or(0) : 0);
            // The variant's own reference to a catalogue comes first, then the id of the catalogue
            // it carries, and 0 when it has neither. The slot keeps a copy of the number, since
            // `p` belongs to a state that will be replaced.
            connect(remove, &QPushButton::clicked, this,
                    [=] { start(bench->deleteProduct(catalogId), "Deleting a catalogue"); });
            row->addWidget(remove);
            row->addWidget(
                button(QStringLiteral("Edit"), QStringLiteral("test-edit-product"), actions));
            t->setCellWidget(r, 6, actions);
        }
        column->addWidget(t);
    }
    pageLine(QStringLiteral("test-products-page"));

    // Accounts: nothing fills the list; the headers alone.
    column->addWidget(
        table({QStringLiteral("ID"), QStringLiteral("Number"), QStringLiteral("Label")}, 0,
              QStringLiteral("test-accounts"), _content));

    // Welcome.
    auto* welcome = new PlainLabel(QStringLiteral("Welcome to Our Test Home Page!"), _content);
    QFont big = welcome->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    welcome->setFont(big);
    column->addWidget(welcome);
    column->addWidget(
        new PlainLabel(QStringLiteral("Explore our latest features and news."), _content));
    {
        auto* row = new QHBoxLayout();
        auto* user =
            button(QStringLiteral("Add User Dialog"), QStringLiteral("test-add-user"), _content);
        connect(user, &QPushButton::clicked, this, [this] {
            // Without a factory the button does nothing.
            if (!_onboarding) return;
            auto* dialog = new QDialog(this);
            dialog->setObjectName(QStringLiteral("test-user-dialog"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            auto* layout = new QVBoxLayout(dialog);
            // Each press asks for a new widget; the layout makes it a child of the dialog, so it
            // is destroyed along with it on closing.
            layout->addWidget(_onboarding());
            dialog->resize(900, 700);
            dialog->open();
        });
        row->addWidget(user);
        row->addWidget(
            button(QStringLiteral("Fetch User"), QStringLiteral("test-fetch-user"), _content));
        row->addStretch();
        column->addLayout(row);
    }

    // Upload.
    auto* title = new QLineEdit(_title, _content);
    title->setObjectName(QStringLiteral("test-image-title"));
    title->setPlaceholderText(QStringLiteral("Image Title"));
    title->setAccessibleName(QStringLiteral("Image Title"));
    // Keeps the typed text in the page, so the field made by the next rebuild() starts with it.
    // The slot doesn't rebuild, so the field keeps its focus and cursor while typing goes on.
    connect(title, &QLineEdit::textChanged, this, [this](const QString& t) { _title = t; });
    column->addWidget(title);
    // The preview appears only while an image is waiting to be uploaded; submitUpload() clears it
    // after a success.
    if (_picked) {
        auto* preview = new ImageCarousel({*_picked}, QSize(150, 150), 0, _content);
        preview->setObjectName(QStringLiteral("test-upload-preview"));
        column->addWidget(preview);
    }
    {
        auto* row = new QHBoxLayout();
        auto* pick =
            button(QStringLiteral("Upload Image"), QStringLiteral("test-upload-image"), _content);
        connect(pick, &QPushButton::clicked, this, [this] {
            // The page may be destroyed while the picker is open, so the coroutine holds a
            // QPointer and checks it after the wait. A cancelled pick leaves an earlier image in
            // place.
            QPointer<TestPage> page(this);
            const auto picking = [page]() -> QCoro::Task<void> {
                ImagePicker& images = page->_services.seams.images;
                const std::optional<PickedImage> picked =
                    co_await images.pickImage(page, QStringLiteral("Upload Image"));
                if (!page || !picked) co_return;
                page->_picked = picked->bytes;
                // The picked image belongs to the page and not to the bench, so no changed()
                // signal follows and the page has to redraw itself.
                page->rebuild();
            };
            startDetached(this, picking, QStringLiteral("Picking an image"));
        });
        auto* submit =
            button(QStringLiteral("Submit Now"), QStringLiteral("test-submit-upload"), _content);
        connect(submit, &QPushButton::clicked, this, &TestPage::submitUpload);
        row->addWidget(pick);
        row->addWidget(submit);
        row->addStretch();
        column->addLayout(row);
    }

    // Files.
    auto* fetchFiles =
        button(QStringLiteral("Fetch Files"), QStringLiteral("test-fetch-files"), _content);
    // The same call as behind the button for more files below: each press asks for the page after
    // the current one.
    connect(fetchFiles, &QPushButton::clicked, this,
            [=] { start(bench->fetchFiles(), "Fetching the files"); });
    column->addWidget(fetchFiles, 0, Qt::AlignLeft);
    {
        auto* t =
            table({QStringLiteral("ID"), QStringLiteral("Guid"), QStringLiteral("Name"),
                   QStringLiteral("Mine"), QStringLiteral("Image"), QStringLiteral("Actions")},
                  int(s.files.size()), QStringLiteral("test-files"), _content);
        for (int r = 0; r < s.files.size(); ++r) {
            const FileModel& f = s.files[r];
            // A copy of the text, because the slot below outlives this pass over the list. It also
            // makes the name of the row's delete button distinct.
            const QString fileId = f.fileId().value_or(QString());
            text(t, r, 0, QString::number(f.id().value_or(0)));
            text(t, r, 1, fileId);
            text(t, r, 2, f.title());
            text(t, r, 3, f.mime());
            // A file without content gets an empty list, which the carousel shows as its icon.
            t->setCellWidget(
                r, 4,
                new ImageCarousel(
                    f.content().isEmpty() ? QList<QByteArray>() : QList<QByteArray>{f.content()},
                    QSize(50, 50), 0, t));
            auto* remove = button(QStringLiteral("Delete"),
                                  QStringLiteral("test-delete-file-%1").arg(fileId), t);
            connect(remove, &QPushButton::clicked, this,
                    [=] { start(bench->deleteFile(fileId), "Deleting a file"); });
            t->setCellWidget(r, 5, remove);
        }
        column->addWidget(t);
        // With currentPage 2 and a total of 25, 20 < 25 offers the button; on page 3, 30 < 25
        // fails and it is left out. An empty state, with a total of 0, doesn't offer it either.
        if (s.currentPage * 10 < s.totalPages) {
            auto* more =
                button(QStringLiteral("Load More"), QStringLiteral("test-load-more"), _content);
            connect(more, &QPushButton::clicked, this,
                    [=] { start(bench->fetchFiles(), "Fetching the files"); });
            column->addWidget(more, 0, Qt::AlignLeft);
        }
    }

    // Catalogues.
    column->addWidget(divider(_content));
    auto* wipe =
        button(QStringLiteral("Delete database"), QStringLiteral("test-delete-database"), _content);
    // Leads to a question first; the press alone deletes nothing.
    connect(wipe, &QPushButton::clicked, this, &TestPage::confirmDatabaseDeletion);
    column->addWidget(wipe, 0, Qt::AlignLeft);
    column->addWidget(divider(_content));
    productButtons(QStringLiteral("-catalogues"));
    if (s.products.isEmpty())
        noProducts(QStringLiteral("test-no-catalogues"));
    else
        column->addWidget(table(productHeaders, 0, QStringLiteral("test-catalogues"), _content));
    pageLine(QStringLiteral("test-catalogues-page"));

    // Context entry.
    const CompanyContext* context = _services.context.context();
    // The context can be null, which gives empty fields here and "N/A" further down. Unlike the
    // upload title, these two texts aren't kept in the page, so a rebuild() sets them back to the
    // context's values.
    auto* fullName =
        new QLineEdit(context ? context->fullName.value_or(QString()) : QString(), _content);
    fullName->setObjectName(QStringLiteral("test-full-name"));
    fullName->setPlaceholderText(QStringLiteral("Full Name"));
    auto* email = new QLineEdit(context ? context->email.value_or(QString()) : QString(), _content);
    email->setObjectName(QStringLiteral("test-email"));
    email->setPlaceholderText(QStringLiteral("Email"));
    column->addWidget(fullName);
    column->addWidget(email);
    auto* addContext =
        button(QStringLiteral("Add Context"), QStringLiteral("test-add-context"), _content);
    // The two field pointers are copied into the slot. The fields and the button are children of
    // the same _content and go together, so the pointers are good whenever the button can be
    // pressed. The texts are read at the press, not while building.
    connect(addContext, &QPushButton::clicked, this, [=] {
        start(bench->addCurrentContext(email->text(), fullName->text()), "Adding the context");
    });
    column->addWidget(addContext, 0, Qt::AlignLeft);
    column->addWidget(
        button(QStringLiteral("Get current context"), QStringLiteral("test-get-context"), _content),
        0, Qt::AlignLeft);

    // Context data.
    const auto line = [&](const QString& label, const QString& value) {
        auto* l = new PlainLabel(label + value, _content);
        column->addWidget(l);
        return l;
    };
    line(QStringLiteral("User ID: "), orNa(context ? context->userId : std::nullopt));
    line(QStringLiteral("Full Name: "), orNa(context ? context->fullName : std::nullopt));
    line(QStringLiteral("Language: "), orNa(context ? context->language : std::nullopt));
    {
        auto* row = new QHBoxLayout();
        row->addWidget(new PlainLabel(
            QStringLiteral("Country: ") + orNa(context ? context->countryId : std::nullopt),
            _content));
        auto* countries = new QComboBox(_content);
        countries->setObjectName(QStringLiteral("test-countries"));
        // The width follows the 14 characters set below instead of the longest entry, so a long
        // country name can't widen the page.
        countries->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        countries->setMinimumContentsLength(14);
        for (const CountryModel& c : s.countrylist) countries->addItem(c.label(), c.id());
        // Entries are matched by the id stored with them, not by their label. When the context's
        // country isn't in the list, for example before the countries have arrived, findData()
        // gives -1 and the box shows no selection.
        countries->setCurrentIndex(
            countries->findData(context ? context->countryId.value_or(QString()) : QString()));
        // activated() is sent only when the user chooses an entry. With currentIndexChanged(), the
        // selection made in code just above could write the context back on a rebuild.
        connect(countries, &QComboBox::activated, this, [=](int index) {
            const QString id =
                index < 0 ? QStringLiteral("-1") : countries->itemData(index).toString();
            start(bench->updateCurrentContext(id, std::nullopt), "Changing the country");
        });
        row->addWidget(countries);
        row->addStretch();
        column->addLayout(row);
    }
    line(QStringLiteral("Email: "), orNa(context ? context->email : std::nullopt));
    line(QStringLiteral("Phone: "), orNa(context ? context->phoneNumber : std::nullopt));
    line(QStringLiteral("Theme: "), orNa(context ? context->theme : std::nullopt));
    // A missing context reads as disabled.
    line(QStringLiteral("Dark Mode: "), context && context->isDarkModeEnabled
                                            ? QStringLiteral("Enabled")
                                            : QStringLiteral("Disabled"));
    {
        auto* row = new QHBoxLayout();
        row->addWidget(new PlainLabel(QStringLiteral("Preferred Currency: ") +
                                          orNa(context ? context->preferredCurrency : std::nullopt),
                                      _content));
        auto* currencies = new QComboBox(_content);
        currencies->setObjectName(QStringLiteral("test-currencies"));
        currencies->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        currencies->setMinimumContentsLength(14);
        for (const CurrencyModel& c : s.currencyList)
            currencies->addItem(c.label(), c.currencySymbol());
        // Works as for the countries, with the currency's symbol as the stored key; an unknown
        // symbol leaves the box without a selection.
        currencies->setCurrentIndex(currencies->findData(
            context ? context->preferredCurrency.value_or(QString()) : QString()));
        connect(currencies, &QComboBox::activated, this, [=](int index) {
            // No entry means no change here, whereas the country box passes on "-1" in that case.
            if (index < 0) return;
            start(bench->updateCurrentContext(std::nullopt, currencies->itemData(index).toString()),
                  "Changing the currency");
        });
        row->addWidget(currencies);
        row->addStretch();
        column->addLayout(row);
    }

    // Companies.
    auto* fetchCompanies = button(QStringLiteral("fetch all companies"),
                                  QStringLiteral("test-fetch-companies"), _content);
    connect(fetchCompanies, &QPushButton::clicked, this,
            [=] { start(bench->fetchCompanies(), "Fetching the companies"); });
    column->addWidget(fetchCompanies, 0, Qt::AlignLeft);
    {
        auto* t = table({QStringLiteral("ID"), QStringLiteral("Admin ID"), QStringLiteral("Name"),
                         QStringLiteral("Actions")},
                        int(s.companies.size()), QStringLiteral("test-companies"), _content);
        for (int r = 0; r < s.companies.size(); ++r) {
            const CompanyModel& c = s.companies[r];
            // A company without an id shows as 0. The number is copied into the slot and into the
            // button's name, so id 7 gives "test-delete-company-7".
            const qint64 id = c.id().value_or(0);
            text(t, r, 0, QString::number(id));
            text(t, r, 1, c.adminUser().value_or(QString()));
            text(t, r, 2, c.companyName().value_or(QString()));
            auto* actions = new QWidget(t);
            auto* row = new QHBoxLayout(actions);
            row->setContentsMargins(2, 2, 2, 2);
            auto* remove = button(QStringLiteral("Delete"),
                                  QStringLiteral("test-delete-company-%1").arg(id), actions);
            connect(remove, &QPushButton::clicked, this,
                    [=] { start(bench->deleteCompany(id), "Deleting a company"); });
            row->addWidget(remove);
            row->addWidget(
                button(QStringLiteral("★"), QStringLiteral("test-star-company"), actions));
            t->setCellWidget(r, 3, actions);
        }
        column->addWidget(t);
    }
    // Takes up the spare height, so the sections stay together at the top of a tall page.
    column->addStretch();
    // At once, not when the layout gets round to it: a state that follows finds it shown.
    _content->show();
}

// Needs both a picked image and a title with more than spaces in it; otherwise it shows the
// message and sends nothing.
void TestPage::submitUpload() {
    if (!_picked || _title.trimmed().isEmpty()) {
        SnackBarWidget::show(this, QStringLiteral("Please select an image and provide a title"),
                             SnackBarType::error);
        return;
    }
    QPointer<TestPage> page(this);
    // The bench gets its own image and title, so the upload doesn't depend on the page's members
    // while it runs.
    const QByteArray image = *_picked;
    const QString title = _title;
    startDetached(this, _bench.addFile(image, title), QStringLiteral("Uploading an image"),
                  [page](const Outcome<void>& outcome) {
                      // A failed upload keeps the image and the title for another try.
                      if (!page || !outcome.ok()) return;
                      SnackBarWidget::show(page, QStringLiteral("File uploaded successfully"),
                                           SnackBarType::success);
                      // addFile() ends with a fetch whose publish() has already rebuilt the page,
                      // with the old title and preview still in it. Once both are cleared, another
                      // rebuild() is needed to empty the field and remove the preview.
                      page->_picked.reset();
                      page->_title.clear();
                      page->rebuild();
                  });
}

// Asks before deleting. The deletion starts only when the dialog ends as Accepted, which is the
// result the delete button sets, and when the page still exists; a cancel ends the coroutine with
// the database untouched.
void TestPage::confirmDatabaseDeletion() {
    QPointer<TestPage> page(this);
    // A plain pointer to the bench, so the coroutine reaches it without going through the page;
    // the bench must still exist when the question is answered.
    TestProvider* bench = &_bench;
    const auto asking = [page, bench]() -> QCoro::Task<void> {
        auto* dialog = new AppDialog(page, plainText(QStringLiteral("Delete the database")));
        dialog->setObjectName(QStringLiteral("test-delete-database-dialog"));
        auto* question = new PlainLabel(
            QStringLiteral("Every record on this device is lost. Delete the database file?"));
        question->setWordWrap(true);
        dialog->setContent(question);
        dialog->addButton({.objectName = QStringLiteral("test-delete-database-cancel"),
                           .label = plainText(QStringLiteral("Cancel")),
                           .isCancel = true});
        dialog->addButton({.objectName = QStringLiteral("test-delete-database-confirm"),
                           .label = plainText(QStringLiteral("Delete")),
                           .kind = DialogButton::Kind::filled,
                           .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); }});
        dialog->open();
        const int answer = co_await closed(dialog);
        dialog->deleteLater();
        if (answer != QDialog::Accepted || !page) co_return;
        co_await bench->deleteDatabase();
    };
    startDetached(this, asking, QStringLiteral("Deleting the database"));
}

}  // namespace kordavel
