/*
 * Lets the user edit their name, phone, email, address and photo, and writes them to the company
 * context in one save. The fields are filled from the context once, at construction. A picked
 * photo is held by the page and previewed on the avatar until a save stores it. Saving validates,
 * copies what was typed, then works detached while a flag holds back a second save; the completion
 * step clears that flag, and reports either the failure or the success.
 */
#include "apps/core/settings/profile_information_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/settings_widgets.h"
#include "core/components/errors/error_text.h"
#include "core/components/images/avatar_widgets.h"
#include "core/components/images/profile_photo_helper.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/context_photo.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace kordavel {

namespace {

// \A and \z: "$" would also match before a final line break.
bool matchesWhole(const QString& text, const QRegularExpression& pattern) {
    // An empty text passes, so no field is mandatory. The match itself may fall anywhere in the
    // text: it is the anchors in each pattern that make it cover the whole, and a new pattern
    // needs them too.
    return text.isEmpty() || pattern.match(text).hasMatch();
}

// A copy of the fields as they stood when the save began, so typing during the save does not
// change what is stored.
struct Typed {
    QString fullName;
    QString phone;
    QString email;
    QString address;
};

}  // namespace

bool ProfileInformationPage::validFullName(const QString& text) {
    // Static, so the pattern is built once and shared by all calls. Combining marks are accepted
    // next to letters, which names written with separate accents or vowel signs need. A slash or a
    // comma makes the whole name invalid.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[\\p{L}\\p{M}\\p{Nd}_.\\x{2019}\\x{2018} -]+\\z"),
        QRegularExpression::UseUnicodePropertiesOption);
    return matchesWhole(text, pattern);
}

bool ProfileInformationPage::validPhone(const QString& text) {
    // Checks the characters, not the shape or length of a number: "+213 555-12" passes, "(0)555"
    // fails on its brackets. The hyphen comes last in the set so that it stands for itself and
    // forms no range.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9+ -]+\\z"));
    return matchesWhole(text, pattern);
}

bool ProfileInformationPage::validEmail(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}\\z"));
    return matchesWhole(text, pattern);
}

ProfileInformationPage::ProfileInformationPage(ScreenServices& services, RouterLocation&,
                                               QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("profileInformationPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    _caption = settingsMuted();
    column->addWidget(_caption);
    auto* photoRow = new QHBoxLayout;
    photoRow->addStretch(1);
    _avatar = new UserAvatar(60, &services.context);
    _avatar->setObjectName(QStringLiteral("profileAvatar"));
    photoRow->addWidget(_avatar);
    _changePhoto = new QPushButton;
    _changePhoto->setObjectName(QStringLiteral("profileChangePhoto"));
    _changePhoto->setProperty("variant", QStringLiteral("outlined"));
    connect(_changePhoto, &QPushButton::clicked, this, [this] { pickPhoto(); });
    photoRow->addWidget(_changePhoto);
    photoRow->addStretch(1);
    column->addLayout(photoRow);

    const CompanyContext* stored = services.context.context();
    // Takes a pointer to a member, so one lambda reads all four optional fields. Without a
    // context, or with a field not set, the input starts empty.
    auto initial = [stored](std::optional<QString> CompanyContext::*field) {
        return stored ? (stored->*field).value_or(QString()) : QString();
    };
    _fullName = new SettingsField(QStringLiteral("profileFullName"),
                                  {.label = QStringLiteral("profile.full_name")});
    _fullName->setText(initial(&CompanyContext::fullName));
    column->addWidget(_fullName);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    _phone = new SettingsField(QStringLiteral("profilePhone"),
                               {.label = QStringLiteral("profile.phone")});
    _phone->setText(initial(&CompanyContext::phoneNumber));
    _phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    pair->addWidget(_phone, 1);
    _email = new SettingsField(QStringLiteral("profileEmail"),
                               {.label = QStringLiteral("profile.email")});
    _email->setText(initial(&CompanyContext::email));
    _email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    pair->addWidget(_email, 1);
    column->addLayout(pair);
    _address = new SettingsField(QStringLiteral("profileAddress"),
                                 {.label = QStringLiteral("profile.address")});
    _address->setText(initial(&CompanyContext::personalAddress));
    column->addWidget(_address);
    // Return in a field saves just as the button does. This path does not depend on the button
    // being enabled, which is why save() tests the flag itself.
    for (SettingsField* field : {_fullName, _phone, _email, _address})
        connect(field->edit(), &QLineEdit::returnPressed, this, [this] { save(); });

    _save = new QPushButton;
    _save->setObjectName(QStringLiteral("profileSave"));
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(_save, 0, Qt::AlignTrailing);
    column->addStretch(1);
    retranslate();
}

// Nothing is stored here: the picture waits in the page until save() writes it.
void ProfileInformationPage::pickPhoto() {
    ImagePicker* images = &_services.seams.images;
    const QString title = translate(QStringLiteral("profile.change_photo"));
    startDetached(
        this,
        [images, title, self = QPointer<QWidget>(this)] { return images->pickImage(self, title); },
        QStringLiteral("Picking the profile photo"),
        [this](Outcome<std::optional<PickedImage>> picked) {
            if (!picked.ok()) {
                UIHelper::showErrorSnackBar(translate(QStringLiteral("common.error"),
                                                      {{"error", errorText(picked.failure())}}));
                return;
            }
            // Success without a picture means none was chosen; an earlier pick stays as it was.
            if (!picked.value()) return;
            _pickedPath = picked.value()->path;
            _pickedBytes = picked.value()->bytes;
            _avatar->setPhoto(_pickedBytes);
        });
}

// Marks each checked field and clears the mark of one that has become valid. The address takes any
// text and is not checked.
bool ProfileInformationPage::validate() {
    const QString error = QStringLiteral("invalid_characters_error");
    auto check = [&error](SettingsField* field, bool valid) {
        field->setError(valid ? std::nullopt : std::optional<QString>(error));
        return valid;
    };
    bool ok = check(_fullName, validFullName(_fullName->text()));
    // The check stands before "&& ok" on purpose: the other way round, a bad name would skip the
    // later fields and leave their error marks out of date.
    ok = check(_phone, validPhone(_phone->text())) && ok;
    ok = check(_email, validEmail(_email->text())) && ok;
    return ok;
}

void ProfileInformationPage::save() {
    // The flag comes first, so Return pressed during a save neither starts another nor touches the
    // error marks.
    if (_saving || !validate()) return;
    const Typed typed{_fullName->text(), _phone->text(), _email->text(), _address->text()};
    // Copied for two uses: the detached work stores it, and the completion compares it with the
    // pick the page holds by then.
    const std::optional<QByteArray> photo = _pickedBytes;
    setSaving(true);
    CurrentContextService* context = &_services.context;
    startDetached(
        this,
        [context, typed, photo]() -> QCoro::Task<void> {
            CompanyContext* stored = context->context();
            // Throws rather than returns, because a plain return would count as a finished save.
            if (!stored) throw std::runtime_error("No company context");
            // Read before anything changes: a picture that cannot be used changes nothing.
            std::optional<QString> encoded;
            if (photo) encoded = contextPhoto(*photo);
            // An emptied field is stored as an empty string, not as none.
            stored->fullName = typed.fullName;
            stored->phoneNumber = typed.phone;
            stored->email = typed.email;
            stored->personalAddress = typed.address;
            // Without a new pick the stored photo stays untouched.
            if (encoded) stored->photoId = *encoded;
            // One save for every field, awaited, so that a failure is the user's to see.
            co_await context->save();
        },
        QStringLiteral("Saving the profile"),
        [this, photo](Outcome<void> done) {
            // Before the outcome is looked at, so the button comes back after a failure too and
            // the user can try again.
            setSaving(false);
            if (!done.ok()) {
                UIHelper::showErrorSnackBar(translate(QStringLiteral("common.error"),
                                                      {{"error", errorText(done.failure())}}));
                return;
            }
            // Drops the pick only if it is still the one just saved. If picture A was being saved
            // while the user picked B, the two differ, and B stays on the avatar waiting for the
            // next save.
            if (photo && _pickedBytes == photo) {
                _pickedPath.reset();
                _pickedBytes.reset();
                _avatar->setPhoto(std::nullopt);
            }
            // Raised only after a successful save, and also when just the text fields changed.
            ProfilePhotoHelper::changes().increment();
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("profile.saved")));
        });
}

void ProfileInformationPage::setSaving(bool saving) {
    _saving = saving;
    _save->setEnabled(!saving);
    // The button's text depends on the flag, so it is set again here, after the flag has changed.
    retranslate();
}

void ProfileInformationPage::retranslate() {
    _caption->setText(translate(QStringLiteral("profile.photo")));
    _changePhoto->setText(translate(QStringLiteral("profile.change_photo")));
    _changePhoto->setAccessibleName(_changePhoto->text());
    _save->setText(
        translate(_saving ? QStringLiteral("common.saving") : QStringLiteral("common.save")));
    // Taken from the text just set, so the accessible name also switches between saving and save.
    _save->setAccessibleName(_save->text());
}

void ProfileInformationPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
