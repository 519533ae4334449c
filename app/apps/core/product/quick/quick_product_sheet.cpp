/*
 * Collects a simple product in a small dialog and stores it as a catalogue with one variant. Each
 * edit is copied as raw text into the form, which alone knows how to check that text and turn it
 * into amounts. Saving validates first, then runs the form's save on a copy and comes back with
 * either an id or an error. Whatever changes the sheet's state calls render afterwards to bring
 * the widgets in line. The function at the end opens the sheet, waits for it to close and hands
 * the id to the caller.
 */
#include "apps/core/product/quick/quick_product_sheet.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/errors/error_text.h"
#include "core/components/theme/tone.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/business/product_catalog_model.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/search/global_search_service.h"
#include "core/services/management/tax_service/tax_service.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Shared by the form, which throws it, and the sheet, which compares against it: the two must
// agree for a taken code to get its own message.
const QString kTakenKey = QStringLiteral("quickprod.err.code_taken");

// Unreadable text and negative amounts both fail; zero passes.
bool readsNonNegative(const QString& text) {
    const std::optional<Decimal> value = QuickProductForm::amount(text);
    return value && *value >= Decimal(0);
}

QLineEdit* amountField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    // The pattern admits no minus sign and no letters, but it does let "1.2.3" through, so the
    // form still has to parse the text. The field is the validator's parent because setValidator
    // takes no ownership.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 .,]*")), field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

}  // namespace

// "1 250,50" loses its blank, then its comma becomes a dot, and "1250.50" is parsed.
std::optional<Decimal> QuickProductForm::amount(const QString& text) {
    QString plain = text.trimmed();
    plain.remove(u' ');
    plain.replace(u',', u'.');
    return Decimal::tryParse(plain);
}

// Checks run from the name down to the stock and stop at the first problem, so the sheet shows one
// message at a time. Buying price and stock may be blank, since save stores those as zero.
std::optional<QString> QuickProductForm::validate() const {
    if (name.trimmed().isEmpty()) return QStringLiteral("quickprod.err.name");
    if (!readsNonNegative(sellPrice)) return QStringLiteral("quickprod.err.sell_price");
    if (!buyPrice.trimmed().isEmpty() && !readsNonNegative(buyPrice))
        return QStringLiteral("quickprod.err.buy_price");
    // A service's stock is not checked: its row is hidden but keeps what was typed, and the user
    // could not see the field to correct it.
    if (!isService && !stock.trimmed().isEmpty() && !readsNonNegative(stock))
        return QStringLiteral("quickprod.err.stock");
    return std::nullopt;
}

QCoro::Task<qint64> QuickProductForm::save(ScreenServices& services) const {
    // Taken before the first co_await, so the steps after a suspension never read through this,
    // which may be gone by then. The services are held by reference and must outlive the task.
    const QuickProductForm form = *this;
    const QString code = form.code.trimmed();
    std::optional<ScannedProduct> holder;
    // A blank code is not looked up and leaves the variant without a sku. The check comes before
    // the store, so a taken code ends the save with no product added.
    if (!code.isEmpty()) holder = co_await services.search.productForCode(code);
    if (holder) throw AppException(kTakenKey, {}, QStringLiteral("The code is taken: ") + code);
    const std::optional<CompanyModel> company = co_await services.companies.getCompany();
    // Without a company the regime counts as not IFU, so the chosen VAT is still applied.
    const bool ifu = company && company->taxRegime() == TaxRegime::ifu;
    QList<qint64> taxIds;
    if (!ifu && form.vat != QuickVat::none) {
        const QString wanted =
            form.vat == QuickVat::vat19 ? QStringLiteral("TVA_19") : QStringLiteral("TVA_9");
        // The VAT choice becomes tax ids by exact name: vat9 takes the id of each tax in this page
        // named "TVA_9". If none matches, the list stays empty.
        const Pagination<TaxModel> page = co_await services.taxes.listTaxes({.pageSize = 100});
        for (const TaxModel& tax : page.items())
            if (tax.name() == wanted) taxIds.append(tax.id());
    }
    const QString name = form.name.trimmed();
    // The amounts fall back to zero, so this also holds for a form that was not validated. A stock
    // of "12" typed before ticking service is stored as 0.
    ProductModel variant(ProductModel::Fields{
        .sku = code.isEmpty() ? std::nullopt : std::optional(code),
        .description = name,
        .buyPrice = form.buyPrice.trimmed().isEmpty() ? Decimal(0)
                                                      : amount(form.buyPrice).value_or(Decimal(0)),
        .sellPrice = amount(form.sellPrice).value_or(Decimal(0)),
        .quantity = form.isService || form.stock.trimmed().isEmpty()
                        ? Decimal(0)
                        : amount(form.stock).value_or(Decimal(0))});
    ProductCatalogModel catalog(ProductCatalogModel::Fields{
        .name = name,
        .productType = form.isService ? ProductType::service : ProductType::storable,
        .withoutOptions = true,
        .unitOfMesure = UnitOfMesure::unit,
        .taxIds = taxIds,
        .tags = QStringList{},
        .products = QList<ProductModel>{variant}});
    co_return co_await services.products.addProductCatalog(std::move(catalog));
}

QuickProductSheet::QuickProductSheet(ScreenServices& services, std::optional<QString> initialCode,
                                     QWidget* parent)
    : AppDialog(parent, trText(QStringLiteral("quick.product"))), _services(services) {
    setObjectName(QStringLiteral("quick_product_sheet"));
    // Must come before the code field is built: the field takes its starting text from the form,
    // and its textChanged is connected only afterwards.
    _form.code = initialCode.value_or(QString());
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(10);

    _name = new QLineEdit(body);
    _name->setObjectName(QStringLiteral("quickprod_name"));
    connect(_name, &QLineEdit::textChanged, this, [this](const QString& t) { _form.name = t; });
    column->addWidget(_name);

    _service = new QCheckBox(body);
    _service->setObjectName(QStringLiteral("quickprod_service"));
    // Unlike the text fields, this one needs a render, because the stock row depends on it.
    connect(_service, &QCheckBox::toggled, this, [this](bool on) {
        _form.isService = on;
        render();
    });
    column->addWidget(_service);
    auto* serviceHint = new PlainLabel(body);
    serviceHint->setObjectName(QStringLiteral("quickprod_service_hint"));
    AppFonts::apply(serviceHint, 12, QFont::Normal);
    column->addWidget(serviceHint);

    auto* prices = new QHBoxLayout;
    _sell = amountField(body, "quickprod_sell_price");
    _sell->setPlaceholderText(QStringLiteral("0"));
    _buy = amountField(body, "quickprod_buy_price");
    connect(_sell, &QLineEdit::textChanged, this,
            [this](const QString& t) { _form.sellPrice = t; });
    connect(_buy, &QLineEdit::textChanged, this, [this](const QString& t) { _form.buyPrice = t; });
    prices->addWidget(_sell);
    prices->addWidget(_buy);
    column->addLayout(prices);

    _stockRow = new QWidget(body);
    auto* stockLine = new QHBoxLayout(_stockRow);
    stockLine->setContentsMargins(0, 0, 0, 0);
    _stock = amountField(_stockRow, "quickprod_stock");
    _stock->setPlaceholderText(QStringLiteral("0"));
    connect(_stock, &QLineEdit::textChanged, this, [this](const QString& t) { _form.stock = t; });
    stockLine->addWidget(_stock);
    column->addWidget(_stockRow);

    _code = new QLineEdit(_form.code, body);
    _code->setObjectName(QStringLiteral("quickprod_code"));
    connect(_code, &QLineEdit::textChanged, this, [this](const QString& t) { _form.code = t; });
    column->addWidget(_code);

    _vatRow = new QWidget(body);
    auto* vatLine = new QHBoxLayout(_vatRow);
    vatLine->setContentsMargins(0, 0, 0, 0);
    _vat = new QButtonGroup(this);
    _vat->setExclusive(true);
    // Button ids follow the order of QuickVat, as the click handler casts the id straight to it:
    // the second button has id 1, which is vat9. Reorder both together.
    int index = 0;
    for (const char* name : {"quickprod_vat19", "quickprod_vat9", "quickprod_vat_none"}) {
        auto* button = new QPushButton(_vatRow);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setProperty("variant", "outlined");
        _vat->addButton(button, index++);
        vatLine->addWidget(button);
    }
    // Checking a button from code does not emit idClicked, so this must match the form's own
    // default, vat19.
    _vat->button(0)->setChecked(true);
    connect(_vat, &QButtonGroup::idClicked, this, [this](int id) { _form.vat = QuickVat(id); });
    column->addWidget(_vatRow);

    _errorLabel = new PlainLabel(body);
    _errorLabel->setObjectName(QStringLiteral("quickprod_error"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    setTone(_errorLabel, Tone::danger);
    column->addWidget(_errorLabel);

    _save = new QPushButton(body);
    _save->setObjectName(QStringLiteral("quickprod_save"));
    _save->setMinimumHeight(48);
    _save->setDefault(true);
    connect(_save, &QPushButton::clicked, this,
            [this] { startDetached(this, saveNow(), QStringLiteral("Quick product")); });
    column->addWidget(_save);

    auto* footer = new PlainLabel(body);
    footer->setObjectName(QStringLiteral("quickprod_more_later"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setWordWrap(true);
    AppFonts::apply(footer, 12, QFont::Normal);
    column->addWidget(footer);
    setContent(body);

    // Runs once now and again on a language change. The two labels are captured because they are
    // not members; render comes last as it writes the save button's text.
    const auto retranslate = [this, serviceHint, footer] {
        _name->setPlaceholderText(translate(QStringLiteral("quickprod.name")));
        _name->setAccessibleName(translate(QStringLiteral("quickprod.name")));
        _service->setText(translate(QStringLiteral("quickprod.service")));
        serviceHint->setText(translate(QStringLiteral("quickprod.service_hint")));
        _sell->setAccessibleName(translate(QStringLiteral("quickprod.sell_price")));
        _sell->setToolTip(translate(QStringLiteral("quickprod.sell_price")));
        _buy->setAccessibleName(translate(QStringLiteral("quickprod.buy_price")));
        _buy->setPlaceholderText(translate(QStringLiteral("quickprod.buy_price")) +
                                 QStringLiteral(" — ") +
                                 translate(QStringLiteral("quickprod.optional")));
        _sell->setPlaceholderText(translate(QStringLiteral("quickprod.sell_price")) +
                                  QStringLiteral(" (0)"));
        _stock->setAccessibleName(translate(QStringLiteral("quickprod.stock")));
        _stock->setPlaceholderText(translate(QStringLiteral("quickprod.stock")) +
                                   QStringLiteral(" (0)"));
        _code->setAccessibleName(translate(QStringLiteral("quickprod.code")));
        _code->setPlaceholderText(translate(QStringLiteral("quickprod.code")) +
                                  QStringLiteral(" — ") +
                                  translate(QStringLiteral("quickprod.optional")));
        _vat->button(0)->setText(translate(QStringLiteral("quickprod.vat19")));
        _vat->button(1)->setText(translate(QStringLiteral("quickprod.vat9")));
        _vat->button(2)->setText(translate(QStringLiteral("quickprod.vat_none")));
        footer->setText(translate(QStringLiteral("quickprod.more_later")));
        render();
    };
    followLanguage(this, retranslate);
    retranslate();
    _name->setFocus();
    render();

    // The regime decides whether the VAT choice is offered; a failed read leaves it offered.
    QPointer<QuickProductSheet> self(this);
    // The detached call captures the service, not the sheet, so it does not depend on the sheet
    // staying open. Only the display hangs on this read: save asks for the regime again.
    CompanyService& company = services.companies;
    startDetached(
        this, [&company]() { return company.getCompany(); }, QStringLiteral("Quick product"),
        [self](Outcome<std::optional<CompanyModel>>&& read) {
            if (!self || !read.ok()) return;
            const std::optional<CompanyModel>& c = read.value();
            self->_isIfu = c && c->taxRegime() == TaxRegime::ifu;
            self->render();
        });
}

// Hiding a row does not clear it, so unticking service brings the typed stock back. Call this
// after any change to the error, the saving flag, the regime or the service flag.
void QuickProductSheet::render() {
    _stockRow->setVisible(!_form.isService);
    _vatRow->setVisible(!_isIfu);
    _errorLabel->setVisible(!_error.isEmpty());
    _errorLabel->setText(_error);

    _save->setEnabled(!_saving);
    _save->setText(_saving ? QStringLiteral("…") : translate(QStringLiteral("quickprod.save")));
    _save->setAccessibleName(translate(QStringLiteral("quickprod.save")));
}

QCoro::Task<void> QuickProductSheet::saveNow() {
    // The disabled button already stops a second click, but this method is public; the flag keeps
    // two saves from overlapping.
    if (_saving) co_return;
    if (const std::optional<QString> problem = _form.validate()) {
        _error = translate(*problem);
        render();
        co_return;
    }
    // The sheet may be deleted while the save is awaited, so the pointer is tested before any
    // member is touched again.
    QPointer<QuickProductSheet> self(this);
    _saving = true;
    _error.clear();
    render();
    // The fields stay editable during the save; the copy fixes what is sent and lives in this
    // coroutine's frame, so it outlasts the sheet.
    const QuickProductForm form = _form;
    // A failure is captured as a value, which lets the code below reset the saving flag on both
    // outcomes.
    Outcome<qint64> saved = co_await capture(form.save(_services));
    if (!self) co_return;
    _saving = false;
    if (saved.ok()) {
        // Set before finish, because the handler of accepted reads the id.
        _created = saved.value();
        render();
        finish(QDialog::Accepted);
        co_return;
    }
    const std::exception_ptr failure = saved.failure();
    // Rethrown only to learn its type: an AppException carries a key, and the taken code is told
    // apart by it. Any other failure is put into the general message. The sheet stays open with
    // its text, ready for another try.
    try {
        std::rethrow_exception(failure);
    } catch (const AppException& e) {
        _error = e.key() == kTakenKey ? translate(kTakenKey)
                                      : translate(QStringLiteral("quickprod.err.save"),
                                                  {{QStringLiteral("error"), errorText(failure)}});
    } catch (...) {
        _error = translate(QStringLiteral("quickprod.err.save"),
                           {{QStringLiteral("error"), errorText(failure)}});
    }
    render();
}

QCoro::Task<std::optional<qint64>> showQuickProductSheet(QWidget* context, ScreenServices& services,
                                                         std::optional<QString> initialCode) {
    auto* sheet = new QuickProductSheet(services, std::move(initialCode), context);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet deletes itself on closing, so the id is copied out when it is accepted. The shared
    // value outlives the sheet and stays empty if it is dismissed.
    auto created = std::make_shared<std::optional<qint64>>();
    QObject::connect(sheet, &QDialog::accepted, sheet,
                     [sheet, created] { *created = sheet->createdId(); });
    // open returns at once, so the connection above must already be in place and the waiting is
    // done by the co_await.
    sheet->open();
    co_await closed(sheet);
    co_return *created;
}

}  // namespace kordavel
