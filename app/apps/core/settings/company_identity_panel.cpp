/*
 * Shows a company's identity file and lets its owner add, open and delete documents and send the
 * file for checking. A successful load and a successful submission both end in setRecord(), which
 * stores the record, redraws and tells the host through a callback. Adding and deleting ask in a
 * dialog first and then pass through busyRun(), which locks the buttons, runs the request and
 * loads the file again. The redraw works only from the members: blocker, load error, record and
 * busy flag. The company is taken from the current context when a request is prepared.
 */
#include "apps/core/settings/company_identity_panel.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/owner_only_notice.h"
#include "apps/core/settings/settings_parts.h"
#include "core/components/accountant/accountant_components.h"
#include "core/components/basics/app_icons.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/accountant/company_accountant_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/sync_service/company_sync/company_sync.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

QColor muted() {
    return AppColors::textMuted();
}

}  // namespace

// These strings do several jobs: they are sent as the document's kind, complete the translation
// key "kyc.kind." and name the buttons of the dialog. A new entry therefore needs a translation
// too. The order here is the order on screen, and the static list keeps the returned reference
// valid.
const QStringList& CompanyIdentityPanel::documentKinds() {
    static const QStringList kinds = {
        QStringLiteral("rc"),   QStringLiteral("nif"),     QStringLiteral("nis"),
        QStringLiteral("art"),  QStringLiteral("id_card"), QStringLiteral("auto_entrepreneur_card"),
        QStringLiteral("other")};
    return kinds;
}

std::optional<QString> CompanyIdentityPanel::mimeOf(const QString& fileName) {
    // Takes what follows the last dot, in lower case: "scan.final.JPG" gives "jpg" and so
    // image/jpeg. A name without a dot gives an empty extension and ends in no type.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == u"pdf") return QStringLiteral("application/pdf");
    if (extension == u"jpg" || extension == u"jpeg") return QStringLiteral("image/jpeg");
    if (extension == u"png") return QStringLiteral("image/png");
    if (extension == u"webp") return QStringLiteral("image/webp");
    return std::nullopt;
}

// Asks for one of the known kinds and waits until the dialog has closed. The result is empty when
// it closes without a choice.
QCoro::Task<std::optional<QString>> chooseDocumentKind(QWidget* context) {
    // Shared between the click handlers and this coroutine. The dialog deletes itself on closing,
    // so the answer cannot be kept in it and read afterwards.
    auto chosen = std::make_shared<std::optional<QString>>();
    auto* dialog = new AppDialog(context, trText(QStringLiteral("kyc.choose_kind")), true);
    dialog->setObjectName(QStringLiteral("kycKindDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (const QString& kind : CompanyIdentityPanel::documentKinds()) {
        auto* option = new QPushButton(translate(QStringLiteral("kyc.kind.") + kind));
        option->setObjectName(QStringLiteral("kycKind_") + kind);
        option->setFlat(true);
        option->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, chosen, kind] {
            *chosen = kind;
            // The choice is stored before the dialog ends, because its end is what lets the
            // waiting coroutine go on and read it.
            dialog->finish(QDialog::Accepted);
        });
        column->addWidget(option);
    }
    dialog->setContent(content);
    // Unlike exec(), open() returns at once; the wait happens in the co_await below, without a
    // nested event loop.
    dialog->open();
    co_await closed(dialog);
    co_return *chosen;
}

CompanyIdentityPanel::CompanyIdentityPanel(ScreenServices& services, Options options,
                                           QWidget* parent)
    : QWidget(parent), _services(services), _options(std::move(options)) {
    setObjectName(QStringLiteral("companyIdentityPanel"));
    _body = new QVBoxLayout(this);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(8);
    // There is no record yet, so this draws the waiting text, or the notice when something blocks
    // the panel. In the blocked case no load is started.
    rebuild();
    if (!OwnerOnlyNotice::blocker(_services)) load();
}

// Zero means that no company is selected. Each caller copies the id before its request starts, so
// a change of selection during the request does not redirect it.
qint64 CompanyIdentityPanel::companyId() const {
    return _services.context.selectedCompanyId().value_or(0);
}

void CompanyIdentityPanel::load() {
    CompanyAccountantService& service = _services.accountant;
    const qint64 company = companyId();
    startDetached(
        this, [&service, company] { return service.kyc(company); },
        QStringLiteral("Loading the identity file"),
        [this](Outcome<Kyc> outcome) {
            if (outcome.failure()) {
                // Returns without touching _record. The redraw shows the error alone, even when a
                // record from an earlier load is still held.
                _loadError = errorText(outcome.failure());
                rebuild();
                return;
            }
            // Has to come before setRecord(), which redraws: an old error still set there would
            // cover the new record.
            _loadError.reset();
            setRecord(std::move(outcome.value()));
        });
}

// The single place where the record changes. The host is told after the redraw, and also after a
// plain load, so it must not take the callback as a sign that something was submitted.
void CompanyIdentityPanel::setRecord(Kyc record) {
    _record = std::move(record);
    rebuild();
    if (_options.onChanged) _options.onChanged(*_record);
}

// Affects only registered buttons; those that open a document stay usable. Guarded pointers make
// it harmless to meet a button that a redraw has deleted.
void CompanyIdentityPanel::setBusy(bool busy) {
    _busy = busy;
    for (const QPointer<QAbstractButton>& button : _busyButtons)
        if (button) button->setEnabled(!busy);
}

// Common path for requests that change the documents. On success the file is read again instead of
// being patched here; on failure the shown record stays. The action runs after the caller has
// returned, so it must own its values and may refer only to things that live longer than the
// request.
void CompanyIdentityPanel::busyRun(std::function<QCoro::Task<void>()> action, QString context) {
    setBusy(true);
    startDetached(this, std::move(action), context, [this](Outcome<void> outcome) {
        // Released before the reload, so the buttons work again while the fresh record is on its
        // way.
        setBusy(false);
        if (outcome.failure()) {
            UIHelper::showErrorSnackBar(errorText(outcome.failure()));
            return;
        }
        load();
    });
}

// Asks for the kind, then for the file, and only then starts the upload. Leaving either dialog
// ends the chain with nothing sent. The panel can disappear during both waits, so it is tested
// after each.
void CompanyIdentityPanel::addDocument() {
    QPointer<CompanyIdentityPanel> self(this);
    startDetached(
        [self]() -> QCoro::Task<void> {
            const std::optional<QString> kind = co_await chooseDocumentKind(self);
            if (!kind || !self) co_return;
            // The patterns are listed in lower and upper case for file dialogs that match names by
            // case.
            const std::optional<QString> path = co_await self->_services.seams.files.openFile(
                self, translate(QStringLiteral("kyc.add_document")),
                QStringLiteral("PDF, JPEG, PNG, WebP (*.pdf *.jpg *.jpeg *.png *.webp *.PDF "
                               "*.JPG *.JPEG *.PNG *.WEBP)"));
            if (!path || !self) co_return;
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly)) co_return;
            const QByteArray bytes = file.readAll();
            if (bytes.isEmpty()) co_return;
            const QString fileName = QFileInfo(*path).fileName();
            // The dialog's filter only steers the choice, so the type is worked out again from the
            // name. "scan.gif" yields no type: the user sees the message and nothing is uploaded.
            const std::optional<QString> mime = mimeOf(fileName);
            if (!mime) {
                UIHelper::showErrorSnackBar(translate(QStringLiteral("api.err.KYC_INVALID_FILE")));
                co_return;
            }
            CompanyAccountantService& service = self->_services.accountant;
            const qint64 company = self->companyId();
            // Copied out of the optional so the upload's lambda has its own value. busyRun()
            // starts a separate task, and this coroutine ends without waiting for it.
            const QString chosen = *kind;
            self->busyRun(
                [&service, company, bytes, fileName, chosen, mime]() -> QCoro::Task<void> {
                    co_await service.addDocument(company, bytes, fileName, chosen, *mime);
                },
                QStringLiteral("Adding an identity document"));
        },
        QStringLiteral("Choosing an identity document"));
}

// Asks first and deletes only after an explicit yes. The request then goes through busyRun(), so
// the line disappears with the reload and is not removed by hand.
void CompanyIdentityPanel::deleteDocument(const KycDocument& document) {
    QPointer<CompanyIdentityPanel> self(this);
    // Id and name are copied now: the document belongs to a button's click handler and may be gone
    // by the time the dialog closes.
    const qint64 id = document.id();
    const QString name = document.fileName();
    startDetached(
        [self, id, name]() -> QCoro::Task<void> {
            // Deleting cannot be undone: the file is gone from the back end.
            auto confirmed = std::make_shared<bool>(false);
            auto* dialog = new AppDialog(self, trText(QStringLiteral("common.delete")), true);
            dialog->setObjectName(QStringLiteral("kycDeleteDialog"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setContent(settingsLabel(
                translate(QStringLiteral("kyc.delete_confirm"), {{QStringLiteral("name"), name}})));
            // Sets nothing: the flag starts as false, so cancelling and closing the dialog in
            // another way both count as no.
            dialog->addButton(DialogButton{.objectName = QStringLiteral("kycDeleteCancel"),
                                           .label = trText(QStringLiteral("common.cancel")),
                                           .isCancel = true});
            dialog->addButton(DialogButton{.objectName = QStringLiteral("kycDeleteConfirm"),
                                           .label = trText(QStringLiteral("common.delete")),
                                           .kind = DialogButton::Kind::filled,
                                           .colour = [] { return AppColors::danger(); },
                                           .onPressed =
                                               [confirmed](AppDialog& d) {
                                                   *confirmed = true;
                                                   // The flag is set before this call, since closing
                                                   // the dialog resumes the coroutine that reads it.
                                                   d.finish(QDialog::Accepted);
                                               },
                                           .isDefault = true});
            dialog->open();
            co_await closed(dialog);
            if (!*confirmed || !self) co_return;
            CompanyAccountantService& service = self->_services.accountant;
            const qint64 company = self->companyId();
            self->busyRun(
                [&service, company, id]() -> QCoro::Task<void> {
                    co_await service.deleteDocument(company, id);
                },
                QStringLiteral("Deleting an identity document"));
        },
        QStringLiteral("Deleting an identity document"));
}

// Gives the viewer two functions, one that fetches the bytes and one that saves a PDF, and reports
// a failure in a snack bar. Nothing is changed by it, so there is no busy lock and no reload.
void CompanyIdentityPanel::openDocument(const KycDocument& document) {
    CompanyAccountantService& service = _services.accountant;
    FileDialogs& files = _services.seams.files;
    const qint64 company = companyId();
    const qint64 id = document.id();
    QPointer<CompanyIdentityPanel> self(this);
    // Holds the ids by value and the service by reference, so it does not depend on the panel
    // while it runs.
    auto loader = [&service, company, id]() { return service.document(company, id); };
    // No PDF renderer ships with the application: a PDF is handed over as the file it is.
    PdfPrinter save = [self, &files](QByteArray bytes, QString fileName) -> QCoro::Task<void> {
        const std::optional<QString> path =
            co_await files.saveFile(self, fileName, fileName, QStringLiteral("PDF (*.pdf)"));
        // No path means that the user gave up saving, which ends quietly and is not an error.
        if (!path) co_return;
        QFile out(*path);
        // A short write counts as a failure: if write() reports 900 for 1000 bytes, the exception
        // is thrown just as for a file that cannot be opened.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw AppException(QStringLiteral("Failed to write %1").arg(*path));
    };
    startDetached(
        this,
        [self, document, loader, save] { return showKycDocument(self, document, loader, save); },
        QStringLiteral("Opening an identity document"),
        [](Outcome<void> outcome) {
            if (outcome.failure()) UIHelper::showErrorSnackBar(errorText(outcome.failure()));
        });
}

// Sends the local company data first and the identity file second. The answer is the new record
// itself, so no load follows.
void CompanyIdentityPanel::submit() {
    setBusy(true);
    CompanyAccountantService& service = _services.accountant;
    CompanySync& sync = _services.companySync;
    const qint64 company = companyId();
    startDetached(
        this,
        [&service, &sync, company]() -> QCoro::Task<Kyc> {
            // The back end checks the identifiers as they are now.
            co_await sync.push(company);
            // Reached only when the push went through. If the push throws, the task ends there as
            // a failure and nothing is submitted.
            co_return co_await service.submitKyc(company);
        },
        QStringLiteral("Sending the identity file"),
        [this](Outcome<Kyc> outcome) {
            setBusy(false);
            if (outcome.failure()) {
                UIHelper::showErrorSnackBar(errorText(outcome.failure()));
                return;
            }
            // A copy of its own, which stays valid for the last callback whatever happens to
            // _record. The order is: redraw and onChanged through setRecord(), then the message,
            // then onSubmitted, after which the panel is not touched any more.
            const Kyc record = outcome.value();
            setRecord(record);
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("kyc.sent")));
            if (_options.onSubmitted) _options.onSubmitted(record);
        });
}

QWidget* CompanyIdentityPanel::documentLine(const KycDocument& document) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("kycDocument_%1").arg(document.id()));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    // Only two icons are told apart: a PDF, and anything else, which is shown as a picture.
    const bool pdf = document.mime() == QStringLiteral("application/pdf");
    row->addWidget(new IconView(pdf ? AppIcon::receipt : AppIcon::addPhoto, 22,
                                [] { return AppColors::primary(); }));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(settingsLabel(translate(QStringLiteral("kyc.kind.") + document.kind()), 14,
                                   QFont::DemiBold));
    texts->addWidget(settingsLabel(document.fileName(), 12, QFont::Normal, muted));
    row->addLayout(texts, 1);
    auto* open = new QPushButton(translate(QStringLiteral("kyc.open")));
    open->setObjectName(QStringLiteral("kycOpen_%1").arg(document.id()));
    open->setProperty("variant", QStringLiteral("text"));
    // The document is captured by value because the record that holds it is replaced at the next
    // load.
    connect(open, &QPushButton::clicked, this, [this, document] { openDocument(document); });
    row->addWidget(open);
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("kycDelete_%1").arg(document.id()));
    remove->setIcon(appIcon(AppIcon::close, AppColors::danger(), 18));
    remove->setToolTip(translate(QStringLiteral("common.delete")));
    remove->setAccessibleName(remove->toolTip());
    connect(remove, &QToolButton::clicked, this, [this, document] { deleteDocument(document); });
    // Registered so that it is locked while a request runs. The open button is left out on purpose
    // of the lock, as opening changes nothing.
    _busyButtons << remove;
    row->addWidget(remove);
    return line;
}

// Draws the first state that applies: blocked, failed, waiting, or the full file. The first three
// return early and create no action buttons, so they need no busy state.
void CompanyIdentityPanel::rebuild() {
    clearLayout(_body);
    _busyButtons.clear();
    if (OwnerOnlyNotice::blocker(_services)) {
        _body->addWidget(new OwnerOnlyNotice(_services));
        return;
    }
    if (_loadError) {
        QLabel* error = settingsLabel(
            translate(QStringLiteral("kyc.load_failed"), {{QStringLiteral("error"), *_loadError}}),
            14, QFont::Normal, [] { return AppColors::danger(); });
        error->setObjectName(QStringLiteral("kycLoadError"));
        _body->addWidget(error);
        return;
    }
    if (!_record) {
        QLabel* wait = settingsLabel(translate(QStringLiteral("generic_please_wait")), 14,
                                     QFont::Normal, muted);
        wait->setObjectName(QStringLiteral("kycLoading"));
        wait->setAlignment(Qt::AlignCenter);
        _body->addWidget(wait);
        return;
    }
    const Kyc& kyc = *_record;
    auto* title = new QHBoxLayout;
    title->addWidget(settingsLabel(translate(QStringLiteral("kyc.title")), 20, QFont::Bold), 1);
    auto* chip = new LinkStatusChip(kyc.status(), true);
    chip->setObjectName(QStringLiteral("kycStatus"));
    title->addWidget(chip, 0, Qt::AlignVCenter);
    _body->addLayout(title);
    _body->addWidget(
        settingsLabel(translate(QStringLiteral("kyc.intro")), 14, QFont::Normal, muted));
    // The reason box needs both the status and a text. A note on a file with another status is not
    // shown, and a rejection without a note brings no empty box.
    if (kyc.status() == u"rejected" && kyc.note() && !kyc.note()->isEmpty()) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("kycRejected"));
        // The application sheet's alert: a tint of the theme's danger.
        box->setProperty("variant", QStringLiteral("alert"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 10);
        inner->addWidget(settingsLabel(translate(QStringLiteral("kyc.rejected_reason"),
                                                 {{QStringLiteral("note"), *kyc.note()}}),
                                       14, QFont::Normal, [] { return AppColors::danger(); }));
        _body->addWidget(box);
    }
    // Optional for hosts that do not show these fields themselves. They are read-only here; the
    // line below them points to where they are edited.
    if (_options.showDetails) {
        auto* details = new QWidget;
        details->setObjectName(QStringLiteral("kycDetails"));
        auto* lines = new QVBoxLayout(details);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        lines->addWidget(
            new DetailLine(translate(QStringLiteral("kyc.field.company_name")), kyc.companyName()));
        lines->addWidget(new DetailLine(translate(QStringLiteral("kyc.field.nif")), kyc.nif()));
        lines->addWidget(new DetailLine(translate(QStringLiteral("kyc.field.nis")), kyc.nis()));
        lines->addWidget(new DetailLine(translate(QStringLiteral("kyc.field.rc")), kyc.rc()));
        lines->addWidget(new DetailLine(translate(QStringLiteral("kyc.field.art")), kyc.art()));
        lines->addWidget(settingsLabel(translate(QStringLiteral("kyc.edit_in_company")), 12,
                                       QFont::Normal, muted));
        _body->addWidget(details);
    }
    auto* heading = new QHBoxLayout;
    heading->addWidget(settingsLabel(translate(QStringLiteral("kyc.documents")), 16, QFont::Bold),
                       1);
    auto* add = new QPushButton(translate(QStringLiteral("kyc.add_document")));
    add->setObjectName(QStringLiteral("kycAddDocument"));
    add->setProperty("variant", QStringLiteral("outlined"));
    add->setIcon(appIcon(AppIcon::add, AppColors::primary(), 18));
    connect(add, &QPushButton::clicked, this, [this] { addDocument(); });
    _busyButtons << add;
    heading->addWidget(add);
    _body->addLayout(heading);
    if (kyc.documents().isEmpty())
        _body->addWidget(settingsLabel(translate(QStringLiteral("kyc.no_documents_hint")), 14,
                                       QFont::Normal, muted));
    for (const KycDocument& document : kyc.documents()) _body->addWidget(documentLine(document));
    // The status decides how the panel ends. Only "none" and "rejected" offer the submit button,
    // so a rejected file shows its reason above and can be sent again. A status outside these four
    // adds neither a hint nor a button.
    if (kyc.status() == u"verified") {
        QLabel* hint = settingsLabel(translate(QStringLiteral("kyc.verified_hint")), 14,
                                     QFont::Normal, [] { return AppColors::successText(); });
        hint->setObjectName(QStringLiteral("kycVerifiedHint"));
        _body->addWidget(hint);
    } else if (kyc.status() == u"submitted") {
        QLabel* hint = settingsLabel(translate(QStringLiteral("kyc.submitted_hint")), 14,
                                     QFont::Normal, muted);
        hint->setObjectName(QStringLiteral("kycSubmittedHint"));
        _body->addWidget(hint);
    } else if (kyc.status() == u"none" || kyc.status() == u"rejected") {
        auto* send = new QPushButton(translate(QStringLiteral("kyc.submit")));
        send->setObjectName(QStringLiteral("kycSubmit"));
        send->setDefault(true);
        connect(send, &QPushButton::clicked, this, [this] { submit(); });
        _busyButtons << send;
        auto* end = new QHBoxLayout;
        end->addStretch(1);
        end->addWidget(send);
        _body->addLayout(end);
    }
    // The buttons were just created enabled. This locks them again if the redraw happened during a
    // request.
    setBusy(_busy);
}

void CompanyIdentityPanel::changeEvent(QEvent* event) {
    // Redraws from the stored record, since the texts were translated when the widgets were made.
    // Nothing is fetched and the host is not called.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
