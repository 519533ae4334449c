// Writes one picture per page and state of the screens, at 1280x800, 900x700 and 400x800, in
// French with the light theme and in Arabic with the dark one, for review (nothing compares
// them). Run by scripts/screenshots: build/tests/bin/screenshots <folder> [scene,...]; the
// scenes are registered by the files beside this one. With "--check-texts" in place of the folder
// it takes no picture: it walks every scene in French, English and Arabic at every size and fails
// on a shown text that is a translation key or a text of the language shown before, on a button
// without text or icon, and on an Arabic page not laid out right to left.
#include "core/components/theme/theme_mode_notifier.h"
#include "core/helpers/fonts/bundled_fonts.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/models/labels/label_translator.h"
#include "core/services/database/database_service.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"
#include "tests/support/missing_glyphs.h"
#include "tests/support/temp_app_support.h"
#include "tests/support/visible_texts.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace kordavel::shots {

namespace {

struct Size {
    int width;
    int height;
};
const Size kSizes[] = {{1280, 800}, {900, 700}, {400, 800}};

struct Look {
    const char* language;
    ThemeMode theme;
    const char* name;
};
const Look kLooks[] = {{"fr", ThemeMode::light, "fr-light"}, {"ar", ThemeMode::dark, "ar-dark"}};

int written = 0;

// The text check in place of the pictures: every language, the one before it being the language
// whose texts must not stay on screen.
bool checkingTexts = false;
QStringList textFaults;
int checkedStates = 0;
struct Checked {
    const char* language;
    const char* before;
};
const Checked kCheckedLanguages[] = {{"fr", "ar"}, {"en", "fr"}, {"ar", "en"}};

void checkTexts(KordavelApp& root, const QString& page, const QString& state,
                const Checked& checked, const Size& size) {
    const QString where = QStringLiteral("%1-%2 %3 %4x%5: ")
                              .arg(page, state, QString::fromLatin1(checked.language))
                              .arg(size.width)
                              .arg(size.height);
    QList<test::ShownText> shown = test::visibleTexts(&root);
    const QList<QWidget*> widgets = root.findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                if (!combo->itemText(i).trimmed().isEmpty())
                    shown.append(
                        {combo->objectName() + QStringLiteral(".item"), combo->itemText(i)});
        // A button must say what it does: by its text, its icon or, for a bare tick box, the
        // name that assistive tools read.
        if (auto* button = qobject_cast<QAbstractButton*>(w);
            button && button->text().trimmed().isEmpty() && button->icon().isNull() &&
            button->accessibleName().trimmed().isEmpty() && button->toolTip().trimmed().isEmpty())
            textFaults << where + button->objectName() + QStringLiteral(": a button without text");
    }
    // A character no font draws shows as an empty box.
    for (const QString& fault : test::missingGlyphs(&root)) textFaults << where + fault;
    for (const QString& fault : test::untranslated(shown, QString::fromLatin1(checked.language),
                                                   QString::fromLatin1(checked.before)))
        textFaults << where + fault;
    const bool arabic = qstrcmp(checked.language, "ar") == 0;
    if (arabic != (root.layoutDirection() == Qt::RightToLeft))
        textFaults << where + QStringLiteral("laid out in the wrong direction");
    ++checkedStates;
}

struct Registered {
    const char* name;
    int order;
    SceneFunction scene;
};

std::vector<Registered>& registry() {
    static std::vector<Registered> scenes;
    return scenes;
}

void save(KordavelApp& root, const QString& folder, const QString& page, const QString& state,
          const Look& look, const Size& size) {
    const QString name = QStringLiteral("%1-%2-%3-%4x%5.png")
                             .arg(page, state, QString::fromLatin1(look.name))
                             .arg(size.width)
                             .arg(size.height);
    if (!root.grab().save(QDir(folder).filePath(name))) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(name));
        return;
    }
    ++written;
}

}  // namespace

SceneRegistration::SceneRegistration(const char* name, int order, SceneFunction scene) {
    registry().push_back({name, order, scene});
}

void settle() {
    for (int i = 0; i < 3; ++i) test::settleWidgets();
}

void shoot(KordavelApp& root, const Scene& scene, const QString& page, const QString& state,
           const std::function<void()>& arrange) {
    if (checkingTexts) {
        for (const Checked& checked : kCheckedLanguages) {
            Localization::instance().setLanguage(QString::fromLatin1(checked.language));
            for (const Size& size : kSizes) {
                root.resize(size.width, size.height);
                settle();
                arrange();
                settle();
                checkTexts(root, page, state, checked, size);
            }
        }
        Localization::instance().setLanguage(QStringLiteral("fr"));
        return;
    }
    for (const Look& look : kLooks) {
        Localization::instance().setLanguage(QString::fromLatin1(look.language));
        ThemeModeNotifier::instance().setMode(look.theme);
        for (const Size& size : kSizes) {
            root.resize(size.width, size.height);
            settle();
            arrange();
            settle();
            save(root, scene.folder, page, state, look, size);
        }
    }
    Localization::instance().setLanguage(QStringLiteral("fr"));
    ThemeModeNotifier::instance().setMode(ThemeMode::light);
}

}  // namespace kordavel::shots

using namespace kordavel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    // Only the named scenes, when some are named (a page's author looks at their own).
    const QStringList only =
        argc > 2 ? QString::fromLocal8Bit(argv[2]).split(u',', Qt::SkipEmptyParts) : QStringList();
    shots::checkingTexts = folder == QLatin1String("--check-texts");
    if (!shots::checkingTexts) QDir().mkpath(folder);
    test::TempAppSupport support;
    StatementLog::setEnabled(false);
    fonts::ensureLoaded();
    QFont font = QApplication::font();
    font.setFamily(fonts::cairoFamily());
    QApplication::setFont(font);
    setLabelTranslator(
        [](const QString& key, const TranslationArgs& args) { return translate(key, args); });

    MemorySecureStorage storage;
    test::TestSeams seams;
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    test::await(locator<CurrentContextService>().init());
    locator<CurrentContextService>().setInitialized(true);
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));

    auto scenes = shots::registry();
    std::stable_sort(scenes.begin(), scenes.end(), [](const auto& a, const auto& b) {
        return a.order != b.order ? a.order < b.order : qstrcmp(a.name, b.name) < 0;
    });
    shots::Scene scene{*services, seams, folder};
    int run = 0;
    for (const auto& registered : scenes) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(registered.name))) continue;
        registered.scene(scene);
        ++run;
    }

    test::settleDetached();
    test::await(services->database.close());
    services.reset();
    locator().reset();
    if (shots::checkingTexts) {
        for (const QString& fault : shots::textFaults)
            std::fprintf(stderr, "%s\n", qPrintable(fault));
        std::printf("screenshots: %d states of %d scenes checked in 3 languages, %lld faults\n",
                    shots::checkedStates, run, static_cast<long long>(shots::textFaults.size()));
        return shots::checkedStates > 0 && shots::textFaults.isEmpty() ? 0 : 1;
    }
    std::printf("screenshots: %d pictures of %d scenes in %s\n", shots::written, run,
                qPrintable(folder));
    return shots::written > 0 ? 0 : 1;
}
