/*
 * Puts up a bordered danger box whose button erases the company's data once a word has been typed.
 * A click starts confirmAndReset as a detached coroutine: it awaits confirmReset, which shows the
 * dialog and gives back a bool, and then awaits the reset service while setResetting keeps the
 * button locked. The section can be destroyed during either wait, so the coroutine holds it
 * through a QPointer and tests that before touching it again. Visibility is decided once, at the
 * end of the constructor, while the texts are fetched again on a language change.
 */
#include "apps/core/settings/reset_company_section.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/settings_parts.h"
#include "core/components/basics/app_icons.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/auth/auth_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/company_reset_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

// False needs all three: somebody signed in, a company selected and a user who is not its owner.
// The order matters, as the owner question is asked only once there is a user and a company to ask
// it about.
bool ResetCompanySection::offered(ScreenServices& services) {
    if (!services.auth.isLoggedIn()) return true;
    if (!services.context.selectedCompanyId()) return true;
    return services.permissions.isOwner();
}

// No name, an empty name and one of blanks only all end in the translated word; " Acme " gives
// "Acme". The name must be trimmed here because confirmReset trims what is typed: a word with
// outer spaces could never be matched.
QString ResetCompanySection::confirmationWord(const std::optional<QString>& companyName) {
    const QString name = companyName.value_or(QString()).trimmed();
    return name.isEmpty() ? translate(QStringLiteral("reset.word")) : name;
}

QCoro::Task<bool> confirmReset(QWidget* context, QString word) {
    // Shared by this coroutine and the button's callback. The dialog deletes itself on closing, so
    // the answer cannot be kept in it; every way of closing other than the erase button leaves it
    // false.
    auto confirmed = std::make_shared<bool>(false);
    auto* dialog = new AppDialog(
        context, trText(QStringLiteral("reset.confirm_title"), {{QStringLiteral("name"), word}}),
        true);
    dialog->setObjectName(QStringLiteral("resetDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    content->setFixedWidth(420);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(settingsLabel(
        translate(QStringLiteral("reset.confirm_body"), {{QStringLiteral("name"), word}})));
    auto* input = new QLineEdit;
    input->setObjectName(QStringLiteral("resetInput"));
    input->setPlaceholderText(word);
    input->setAccessibleName(word);
    column->addWidget(input);
    dialog->setContent(content);
    dialog->addButton(DialogButton{.objectName = QStringLiteral("resetCancel"),
                                   .label = trText(QStringLiteral("common.cancel")),
                                   .isCancel = true});
    QPushButton* erase =
        dialog->addButton(DialogButton{.objectName = QStringLiteral("resetConfirm"),
                                       .label = trText(QStringLiteral("reset.confirm_action")),
                                       .kind = DialogButton::Kind::filled,
                                       .onPressed = [confirmed, input, word](AppDialog& d) {
                                           // Compared once more at the press itself, so the answer
                                           // does not rest on the button's enabled state alone.
                                           if (input->text().trimmed() != word) return;
                                           *confirmed = true;
                                           d.finish(QDialog::Accepted);
                                       }});
    setTone(erase, Tone::danger);
    // An empty field sends no textChanged on opening, so the button has to start disabled; the
    // handler below takes over from the first edit.
    erase->setEnabled(false);
    // Exactly the word, same letters and case; spaces around it do not count.
    QObject::connect(input, &QLineEdit::textChanged, erase, [erase, word](const QString& text) {
        erase->setEnabled(text.trimmed() == word);
    });
    // Enter goes through the button's own click and so through the same check; with the wrong word
    // it does nothing.
    QObject::connect(input, &QLineEdit::returnPressed, erase, [erase] {
        if (erase->isEnabled()) erase->click();
    });
    dialog->open();
    input->setFocus();
    co_await closed(dialog);
    co_return *confirmed;
}

ResetCompanySection::ResetCompanySection(ScreenServices& services,
                                         std::optional<QString> companyName, QWidget* parent)
    : QWidget(parent), _services(services), _companyName(std::move(companyName)) {
    setObjectName(QStringLiteral("resetCompanySection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 32, 0, 0);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("resetBox"));
    // The application sheet's danger zone: a border of the theme's danger, half seen.
    box->setProperty("variant", QStringLiteral("danger-zone"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    _title = settingsLabel(QString(), 16, QFont::Bold, [] { return AppColors::danger(); });
    column->addWidget(_title);
    _intro = settingsLabel(QString());
    column->addWidget(_intro);
    _button = new QPushButton;
    _button->setObjectName(QStringLiteral("resetButton"));
    _button->setProperty("variant", QStringLiteral("outlined"));
    // Looks at _resetting, so restyling for a new theme in the middle of a reset does not bring
    // the icon back beside the spinner.
    auto restyleButton = [this] {
        _button->setIcon(_resetting ? QIcon() : appIcon(AppIcon::remove, AppColors::danger(), 16));
    };
    setTone(_button, Tone::danger);
    restyleButton();
    followThemeMode(_button, restyleButton);
    connect(_button, &QPushButton::clicked, this, [this] { confirmAndReset(); });
    auto* end = new QHBoxLayout;
    end->addStretch(1);
    _spinner = new BusyIndicator(16, [] { return AppColors::danger(); });
    _spinner->setObjectName(QStringLiteral("resetProgress"));
    _spinner->hide();
    end->addWidget(_spinner);
    end->addWidget(_button);
    column->addLayout(end);
    outer->addWidget(box);
    retranslate();
    setVisible(offered(_services));
}

// Stores the name only. The word is worked out when the button is pressed, so a dialog already
// open keeps the word it was opened with.
void ResetCompanySection::setCompanyName(std::optional<QString> companyName) {
    _companyName = std::move(companyName);
}

void ResetCompanySection::retranslate() {
    _title->setText(translate(QStringLiteral("reset.title")));
    _intro->setText(translate(QStringLiteral("reset.intro")));
    _button->setText(translate(QStringLiteral("reset.button")));
    _button->setAccessibleName(_button->text());
}

// The disabled button is what keeps a second reset from being started here. The icon follows the
// same rule as restyleButton in the constructor: change both together.
void ResetCompanySection::setResetting(bool resetting) {
    _resetting = resetting;
    _button->setEnabled(!resetting);
    _spinner->setVisible(resetting);
    _button->setIcon(resetting ? QIcon() : appIcon(AppIcon::remove, AppColors::danger(), 16));
}

// The word and the service are taken before the coroutine starts, so it needs the section only for
// display. The service is held by reference and must outlive the task.
void ResetCompanySection::confirmAndReset() {
    QPointer<ResetCompanySection> self(this);
    const QString word = confirmationWord(_companyName);
    CompanyResetService& reset = _services.companyReset;
    startDetached(
        [self, word, &reset]() -> QCoro::Task<void> {
            const bool confirmed = co_await confirmReset(self, word);
            if (!confirmed || !self) co_return;
            self->setResetting(true);
            // Kept outside the try so that success and failure both pass through the one
            // setResetting(false) below, and the message comes after the button is unlocked.
            std::exception_ptr failure;
            try {
                co_await reset.resetCompany();
            } catch (...) {
                failure = std::current_exception();
            }
            // With the section gone there is no button to unlock and no widget to show a message
            // on.
            if (!self) co_return;
            self->setResetting(false);
            // The account service's refusal carries its own text ("reset.failed" by default).
            if (failure)
                SnackBarWidget::show(self,
                                     errorText(failure, QStringLiteral("Resetting the company")),
                                     SnackBarType::error);
        },
        QStringLiteral("Resetting the company"));
}

void ResetCompanySection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
