/*
 * Builds three settings pages: a choice of language, a choice of theme, and a read-only view of
 * the business profile. In the two choice pages a click only asks the shared service for the
 * change; the service's change signal then moves the check mark, so a change made elsewhere shows
 * here too. Texts are set apart from the check mark, at construction and on a language change, and
 * both steps need the rows to exist already.
 */
#include "apps/core/settings/preference_pages.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/company_profile/company_profile_pickers.h"
#include "core/components/errors/error_text.h"
#include "core/components/theme/theme_mode_notifier.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/business_profile_provider.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// A page's column inside a vertical scroll.
QVBoxLayout* scrollingColumn(QWidget* page) {
    // Needs a page that has no layout yet. The page ends up owning the whole chain of scroll area,
    // body and column, so callers only add widgets to the returned column and delete nothing.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Lets the body take the width of the viewport, so wrapped labels break at the page's edge and
    // the closing stretch of the column has room to fill.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    return column;
}

// The size of 12 is only a start: a caller may apply another font afterwards, as the business
// profile page does with 14.
QLabel* mutedText() {
    auto* label = new PlainLabel;
    label->setWordWrap(true);
    AppFonts::apply(label, 12);
    setTone(label, Tone::muted);
    followThemeMode(label, [label] { setTone(label, Tone::muted); });
    return label;
}

// One row of the theme choice. Both pointers refer to string literals, so the table owns nothing;
// the key is read as Latin-1 and must stay plain ASCII, while the glyph is read as UTF-8.
struct ThemeRow {
    ThemeMode mode;
    const char* labelKey;
    const char* glyph;
};

// The order here is the order on the page. A row added here gets its button and its label without
// other changes, since both loops walk this table.
constexpr ThemeRow kThemeRows[] = {{ThemeMode::system, "settings.theme_system", "\u25D0"},
                                   {ThemeMode::light, "settings.theme_light", "\u2600"},
                                   {ThemeMode::dark, "settings.theme_dark", "\u263E"}};

}  // namespace

// ---- LanguageSettingPage ----

LanguageSettingPage::LanguageSettingPage(ScreenServices&, RouterLocation&, QWidget* parent)
    : QWidget(parent), _title(new PlainLabel), _hint(mutedText()), _group(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("languageSettingPage"));
    QVBoxLayout* column = scrollingColumn(this);
    AppFonts::apply(_title, 16, QFont::DemiBold);
    column->addWidget(_title);
    column->addWidget(_hint);
    // Each language under its own name, the same text in every language's table.
    for (const QString& code : {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("ar")}) {
        auto* radio = new QRadioButton;
        radio->setObjectName(QStringLiteral("language-") + code);
        radio->setProperty("language", code);
        // The group makes the buttons exclusive, and its click signal serves them all through one
        // handler.
        _group->addButton(radio);
        // As wide as its text: a press beside it is no choice.
        column->addWidget(radio, 0, Qt::AlignLeading);
    }
    column->addStretch(1);
    // The group reports clicks only, not checks set from code, so showCurrent() can move the mark
    // without setting the language again.
    connect(_group, &QButtonGroup::buttonClicked, this, [](QAbstractButton* button) {
        Localization::instance().setLanguage(button->property("language").toString());
    });
    connect(&Localization::instance(), &Localization::localeChanged, this,
            [this] { showCurrent(); });
    // Last, because showCurrent() finds its button by object name among the page's descendants,
    // and retranslate() walks the buttons of the group.
    retranslate();
    showCurrent();
}

// Searches the whole tree under the page, so the button is found inside the scroll area: "ar"
// looks for "language-ar". Null for a code that has no row.
QRadioButton* LanguageSettingPage::row(const QString& language) const {
    return findChild<QRadioButton*>(QStringLiteral("language-") + language);
}

void LanguageSettingPage::showCurrent() {
    // A language without a row here leaves the mark where it was.
    if (QRadioButton* current = row(Localization::instance().language())) current->setChecked(true);
}

void LanguageSettingPage::retranslate() {
    _title->setText(translate(QStringLiteral("common.language")));
    _hint->setText(translate(QStringLiteral("settings.language_hint")));
    for (QAbstractButton* radio : _group->buttons()) {
        // The code kept on the button completes the key: "fr" reads settings.language_name.fr.
        radio->setText(translate(QStringLiteral("settings.language_name.") +
                                 radio->property("language").toString()));
        radio->setAccessibleName(radio->text());
    }
}

void LanguageSettingPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// ---- AppearanceSettingPage ----

AppearanceSettingPage::AppearanceSettingPage(ScreenServices& services, RouterLocation&,
                                             QWidget* parent)
    : QWidget(parent),
      _services(services),
      _title(new PlainLabel),
      _hint(mutedText()),
      _group(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("appearanceSettingPage"));
    QVBoxLayout* column = scrollingColumn(this);
    AppFonts::apply(_title, 16, QFont::DemiBold);
    column->addWidget(_title);
    column->addWidget(_hint);
    for (const ThemeRow& row : kThemeRows) {
        // Each button sits in its own line widget, with the glyph pushed to the far end. Qt's
        // automatic exclusivity works only among buttons of one parent, so here it is the group
        // that keeps a single theme checked.
        auto* line = new QWidget;
        auto* inLine = new QHBoxLayout(line);
        inLine->setContentsMargins(0, 0, 0, 0);
        auto* radio = new QRadioButton;
        radio->setObjectName(QStringLiteral("theme-") + ThemeModeNotifier::nameOf(row.mode));
        // The mode travels as its name: the click handler turns this text back into a mode with
        // fromText(), so the two conversions must agree.
        radio->setProperty("mode", ThemeModeNotifier::nameOf(row.mode));
        _group->addButton(radio);
        inLine->addWidget(radio);
        inLine->addStretch(1);
        inLine->addWidget(new PlainLabel(QString::fromUtf8(row.glyph)));
        column->addWidget(line);
    }
    column->addStretch(1);
    connect(_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        const ThemeMode mode = ThemeModeNotifier::fromText(button->property("mode").toString());
        // The address of the context service is taken out first, so that the detached work
        // captures it and the mode, and does not reach through the page.
        CurrentContextService* context = &_services.context;
        startDetached(
            this, [mode, context] { return ThemeModeNotifier::instance().set(mode, *context); },
            QStringLiteral("Keeping the theme"),
            [](Outcome<void> done) {
                // Success needs no message here: the check mark follows the notifier's signal.
                if (!done.ok()) UIHelper::showErrorSnackBar(errorText(done.failure()));
            });
    });
    connect(&ThemeModeNotifier::instance(), &ThemeModeNotifier::modeChanged, this,
            [this] { showCurrent(); });
    retranslate();
    showCurrent();
}

QRadioButton* AppearanceSettingPage::row(const QString& mode) const {
    return findChild<QRadioButton*>(QStringLiteral("theme-") + mode);
}

// Reads the mode from the notifier, not from the last click, so the mark shows what is in force.
// Checking a button from code raises no click and so starts no new save.
void AppearanceSettingPage::showCurrent() {
    if (QRadioButton* current =
            row(ThemeModeNotifier::nameOf(ThemeModeNotifier::instance().mode())))
        current->setChecked(true);
}

void AppearanceSettingPage::retranslate() {
    _title->setText(translate(QStringLiteral("settings.tab.appearance")));
    _hint->setText(translate(QStringLiteral("settings.theme_hint")));
    // Walks the table rather than the group because the label keys are kept only there. The result
    // of row() is used without a null test, which holds as long as the constructor names its
    // buttons from the same table and runs before this.
    for (const ThemeRow& row : kThemeRows) {
        QRadioButton* radio = this->row(ThemeModeNotifier::nameOf(row.mode));
        radio->setText(translate(QString::fromLatin1(row.labelKey)));
        radio->setAccessibleName(radio->text());
    }
}

void AppearanceSettingPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// ---- BusinessProfileSettingPage ----

BusinessProfileSettingPage::BusinessProfileSettingPage(ScreenServices& services, RouterLocation&,
                                                       QWidget* parent)
    : QWidget(parent), _title(new PlainLabel), _locked(mutedText()) {
    setObjectName(QStringLiteral("businessProfileSettingPage"));
    QVBoxLayout* column = scrollingColumn(this);
    AppFonts::apply(_title, 22, QFont::Bold);
    // Replaces the size of 12 that mutedText() applied.
    AppFonts::apply(_locked, 14);
    column->addWidget(_title);
    column->addWidget(_locked);
    BusinessProfileProvider& profile = services.businessProfile;
    // Shown only: a tap, a click or a key reaches no card.
    _picker = new BusinessProfilePicker(profile.value(), [](BusinessProfile) {});
    // In Qt this attribute covers the widget's children as well, so one call keeps the mouse from
    // every card. Focus has no such reach.
    _picker->setAttribute(Qt::WA_TransparentForMouseEvents);
    _picker->setFocusPolicy(Qt::NoFocus);
    // A focus policy is not inherited, so each descendant needs its own. The loop reaches those
    // that exist now, so it must come after the picker is built.
    for (QWidget* child : _picker->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
    column->addWidget(_picker);
    column->addStretch(1);
    // The picker's own callback does nothing; after construction the selection moves only through
    // this signal. Capturing the provider by reference is sound because the provider is also the
    // sender, so the lambda cannot run once it is gone.
    connect(&profile, &BusinessProfileProvider::changed, this,
            [this, &profile] { _picker->setSelected(profile.value()); });
    retranslate();
}

void BusinessProfileSettingPage::retranslate() {
    _title->setText(translate(QStringLiteral("settings.tab.activity")));
    _locked->setText(translate(QStringLiteral("activity.locked")));
}

void BusinessProfileSettingPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
