// Writes one picture per page and state of the screens, at the default window of 1280x720 and at
// 1280x800, 900x700 and 400x800, in French with the light theme and in Arabic with the dark one,
// and at the default window in French with the dark one, for review. Each scene runs on a
// ground of its own. Run by scripts/screenshots: build/tests/bin/screenshots <folder>
// [scene,...]; the scenes are registered by the files beside this one. It fails when two states
// give the same picture at one look and size (one of them did not reach its own state).
// With "--check-texts" in place of the folder it takes no picture: it walks every scene in
// French, English and Arabic at the three sizes and fails on a shown text that is a translation
// key or a text of the language shown before, on a button without text or icon, on an Arabic
// page not laid out right to left, and on two states with one picture. With "--check-markup" it
// runs every scene with the names users type stored as markup, and fails on a label that
// renders one.
#include "core/components/design_system/busy_indicator.h"
#include "core/components/theme/theme_mode_notifier.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/fonts/bundled_fonts.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/models/labels/label_translator.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/text_search_schema.h"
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
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>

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
// The default window, a laptop's, a small window's and a phone's.
const Size kDefaultWindow = {1280, 720};
const Size kSizes[] = {{1280, 800}, {900, 700}, {400, 800}};

struct Look {
    const char* language;
    ThemeMode theme;
    const char* name;
    // At the default window only, or at every size too.
    bool everySize;
};
// The dark theme also left to right, so that what is the theme's and what is the direction's
// can be told apart.
const Look kLooks[] = {{"fr", ThemeMode::light, "fr-light", true},
                       {"ar", ThemeMode::dark, "ar-dark", true},
                       {"fr", ThemeMode::dark, "fr-dark", false}};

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

// Two states that give the same picture at one look and size show one state under two names: a
// scene that did not reach its state, or that shows what an earlier one left.
QStringList pictureFaults;
QHash<QString, QHash<QByteArray, QString>> pictureOwners;
QSet<QString> shotStates;

// The states that are one picture where the window is wide, and why.
const struct {
    const char* first;
    const char* second;
} kMeantEqual[] = {
    // The settings open on their first tab beside the menu; only a phone shows the menu alone.
    {"settings-area", "settings-profile"},
};

bool meantEqual(const QString& a, const QString& b) {
    for (const auto& pair : kMeantEqual)
        if ((a == QLatin1String(pair.first) && b == QLatin1String(pair.second)) ||
            (a == QLatin1String(pair.second) && b == QLatin1String(pair.first)))
            return true;
    return false;
}

void notePicture(const QString& page, const QString& state, const QString& look, const Size& size,
                 const QImage& picture) {
    const QString name = page + u'-' + state;
    const QString at = QStringLiteral("%1 %2x%3").arg(look).arg(size.width).arg(size.height);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)),
                                    pixels.width() * 4));
    const QString owner = pictureOwners[at].value(hash.result());
    if (!owner.isEmpty() && owner != name && !meantEqual(owner, name))
        pictureFaults << QStringLiteral("%1 %2: the same picture as %3").arg(name, at, owner);
    else
        pictureOwners[at].insert(hash.result(), name);
}

// A state shot again under its name would overwrite the first one's pictures.
void noteState(const QString& page, const QString& state) {
    const QString name = page + u'-' + state;
    if (shotStates.contains(name))
        pictureFaults << name + QStringLiteral(": shot twice under one name");
    shotStates.insert(name);
}

// The markup walk in place of the pictures: the names and free texts that come from users, other
// devices and the marketplace are written as markup wherever a scene stores them, and no label
// may render one as markup.
bool checkingMarkup = false;
const QString kMarkup = QStringLiteral("<b>RELPROBE</b> ");
QStringList markupFaults;
int markedLabels = 0;
int walkedStates = 0;

// The columns that hold what a user or another device typed (codes and states stay as they are:
// the program reads them back).
const struct {
    const char* table;
    const char* column;
} kTypedColumns[] = {{"Partner", "CompanyName"},
                     {"Partner", "FirstName"},
                     {"Partner", "LastName"},
                     {"Address", "Address1"},
                     {"Address", "City"},
                     {"ProductCatalog", "Name"},
                     {"ProductCatalog", "Description"},
                     {"Product", "Description"},
                     {"ProductCategory", "Name"},
                     {"Order_line", "Description"},
                     {"Invoice_line", "Description"},
                     {"Quote_line", "Description"},
                     {"Ticket_line", "Description"},
                     {"Quote", "Note"},
                     {"Coupon", "Name"},
                     {"Coupon", "Description"},
                     {"Warehouse", "Name"},
                     {"Company", "CompanyName"},
                     {"Delivery", "Driver_name"},
                     {"StockRecipe", "Name"},
                     {"StockTransformation", "RecipeName"},
                     {"StockAdjustment", "Note"},
                     {"cash_users", "first_name"},
                     {"cash_users", "last_name"},
                     {"cash_registers", "name"},
                     {"cash_sessions", "cashier_name"},
                     {"cash_movements", "reason"},
                     {"cash_closings", "comment"},
                     {"cash_transfers", "outgoing_comment"},
                     {"cash_transfers", "incoming_comment"}};

// Triggers of the scene's own file put the markup before every such text when it is stored.
void markTypedColumns(AppDatabase& db) {
    int n = 0;
    for (const auto& typed : kTypedColumns) {
        const QString table = QString::fromLatin1(typed.table);
        const QString column = QString::fromLatin1(typed.column);
        const QString mark =
            QStringLiteral(
                "UPDATE \"%1\" SET \"%2\" = '%3' || NEW.\"%2\" WHERE rowid = "
                "NEW.rowid AND NEW.\"%2\" <> '' AND substr(NEW.\"%2\", 1, %4) <> '%3';")
                .arg(table, column, kMarkup)
                .arg(kMarkup.size());
        for (const QString& event :
             {QStringLiteral("INSERT"), QStringLiteral("UPDATE OF \"%1\"").arg(column)})
            test::await(db.execute(
                QStringLiteral("CREATE TRIGGER markup_%1 AFTER %2 ON \"%3\" BEGIN %4 END")
                    .arg(++n)
                    .arg(event, table, mark)));
    }
    // SQLite runs the newest trigger first: the text indexes, told the old text when a row
    // changes, must have indexed a row before the marking above rewrites it.
    for (const SchemaStatement& index : text_search_schema::triggers()) {
        test::await(db.execute(QStringLiteral("DROP TRIGGER \"%1\"").arg(index.name)));
        test::await(db.execute(index.sql));
    }
}

void walkMarkup(const QString& page, const QString& state, const Size& size) {
    const QString where =
        QStringLiteral("%1-%2 %3x%4: ").arg(page, state).arg(size.width).arg(size.height);
    const QString raw = kMarkup.trimmed();
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || !label->isVisible() || !label->text().contains(raw)) continue;
        ++markedLabels;
        const bool rich =
            label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich)
            markupFaults << where + label->objectName() + QStringLiteral(" renders as markup: ") +
                                label->text();
    }
    ++walkedStates;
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
    const QImage picture = root.grab().toImage();
    notePicture(page, state, QString::fromLatin1(look.name), size, picture);
    if (!picture.save(QDir(folder).filePath(name))) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(name));
        return;
    }
    ++written;
}

}  // namespace

Ground::Ground() {
    // One moment for every run, so that a picture does not change with the hour it was taken.
    seams.clock.set(QDateTime(QDate(2026, 3, 16), QTime(9, 30), Qt::LocalTime));
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    test::await(locator<CurrentContextService>().init());
    locator<CurrentContextService>().setInitialized(true);
    services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    if (checkingMarkup) markTypedColumns(services->database.database());
}

Ground::~Ground() {
    test::settleDetached();
    test::await(services->database.close());
    services.reset();
    locator().reset();
    Localization::instance().setLanguage(QStringLiteral("fr"));
    ThemeModeNotifier::instance().setMode(ThemeMode::light);
}

SceneRegistration::SceneRegistration(const char* name, int order, SceneFunction scene) {
    registry().push_back({name, order, scene});
}

QString cashierCode(const char* first, const char* last) {
    return (QString::fromUtf8(first).left(3) + QString::fromUtf8(last).left(3)).toUpper();
}

void bringIntoView(QWidget& root, const QString& objectName) {
    auto* widget = root.findChild<QWidget*>(objectName);
    if (!widget || !widget->isVisible()) return;
    for (QWidget* up = widget->parentWidget(); up && up != &root; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(widget, 8, 8);
}

// A picture shows what the page loaded, not the bar or the spinner that says it is loading: a
// state waits for its page's reads, and one still loading after the bound is a fault of its own.
QStringList loadFaults;

void settleLoaded(QWidget& root, const QString& page, const QString& state) {
    settle();
    const bool loaded = test::waitUntil(
        [&root] {
            const QList<QProgressBar*> bars = root.findChildren<QProgressBar*>();
            const QList<BusyIndicator*> spinners = root.findChildren<BusyIndicator*>();
            return std::none_of(bars.begin(), bars.end(),
                                [](const QProgressBar* bar) {
                                    return bar->isVisible() && bar->minimum() == 0 &&
                                           bar->maximum() == 0;
                                }) &&
                   std::none_of(spinners.begin(), spinners.end(),
                                [](const BusyIndicator* spinner) { return spinner->isVisible(); });
        },
        10000);
    if (!loaded) loadFaults << page + u'-' + state + QStringLiteral(": still loading after 10 s");
    settle();
}

void settle() {
    for (int i = 0; i < 3; ++i) test::settleWidgets();
}

void settleTasks() {
    const QDeadlineTimer deadline(10000);
    settle();
    while (detachedTasksRunning() > 0) {
        if (deadline.hasExpired()) {
            loadFaults << QStringLiteral("background tasks still running after 10 s");
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle();
    }
}

void waitFor(const std::function<bool()>& done, const QString& what) {
    if (!test::waitUntil(done, 10000))
        loadFaults << what + QStringLiteral(": not there after 10 s");
    settle();
}

void shoot(KordavelApp& root, const Scene& scene, const QString& page, const QString& state,
           const std::function<void()>& arrange) {
    noteState(page, state);
    if (checkingMarkup) {
        for (const Size& size : kSizes) {
            root.resize(size.width, size.height);
            settleLoaded(root, page, state);
            arrange();
            settleLoaded(root, page, state);
            walkMarkup(page, state, size);
        }
        return;
    }
    if (checkingTexts) {
        for (const Checked& checked : kCheckedLanguages) {
            Localization::instance().setLanguage(QString::fromLatin1(checked.language));
            for (const Size& size : kSizes) {
                root.resize(size.width, size.height);
                settleLoaded(root, page, state);
                arrange();
                settleLoaded(root, page, state);
                checkTexts(root, page, state, checked, size);
                if (qstrcmp(checked.language, "fr") == 0)
                    notePicture(page, state, QStringLiteral("fr"), size, root.grab().toImage());
            }
        }
        Localization::instance().setLanguage(QStringLiteral("fr"));
        return;
    }
    for (const Look& look : kLooks) {
        Localization::instance().setLanguage(QString::fromLatin1(look.language));
        ThemeModeNotifier::instance().setMode(look.theme);
        std::vector<Size> sizes{kDefaultWindow};
        if (look.everySize) sizes.insert(sizes.end(), std::begin(kSizes), std::end(kSizes));
        for (const Size& size : sizes) {
            root.resize(size.width, size.height);
            settleLoaded(root, page, state);
            arrange();
            settleLoaded(root, page, state);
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
    shots::checkingMarkup = folder == QLatin1String("--check-markup");
    // An option it does not know is no folder to fill with pictures.
    if (folder.startsWith(u'-') && !shots::checkingTexts && !shots::checkingMarkup) {
        std::fprintf(stderr,
                     "usage: screenshots <folder>|--check-texts|--check-markup [scene,...]\n");
        return 2;
    }
    if (!shots::checkingTexts && !shots::checkingMarkup) QDir().mkpath(folder);
    StatementLog::setEnabled(false);
    fonts::ensureLoaded();
    QFont font = QApplication::font();
    font.setFamily(fonts::cairoFamily());
    QApplication::setFont(font);
    setLabelTranslator(
        [](const QString& key, const TranslationArgs& args) { return translate(key, args); });

    auto scenes = shots::registry();
    std::stable_sort(scenes.begin(), scenes.end(), [](const auto& a, const auto& b) {
        return a.order != b.order ? a.order < b.order : qstrcmp(a.name, b.name) < 0;
    });
    int run = 0;
    for (const auto& registered : scenes) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(registered.name))) continue;
        // Each scene on a ground of its own, so that what one leaves behind is never seen by
        // the next: its picture is the same run alone or after the others.
        shots::Ground ground;
        shots::Scene scene{*ground.services, ground.seams, folder};
        registered.scene(scene);
        ++run;
    }

    shots::pictureFaults << shots::loadFaults;
    for (const QString& fault : shots::pictureFaults)
        std::fprintf(stderr, "%s\n", qPrintable(fault));
    if (shots::checkingMarkup) {
        for (const QString& fault : shots::markupFaults)
            std::fprintf(stderr, "%s\n", qPrintable(fault));
        std::printf(
            "screenshots: %d states of %d scenes walked, %d labels held a name written as "
            "markup, %lld rendered it\n",
            shots::walkedStates, run, shots::markedLabels,
            static_cast<long long>(shots::markupFaults.size()));
        // A walk that met no such name proved nothing.
        return shots::markedLabels > 0 && shots::markupFaults.isEmpty() &&
                       shots::pictureFaults.isEmpty()
                   ? 0
                   : 1;
    }
    if (shots::checkingTexts) {
        for (const QString& fault : shots::textFaults)
            std::fprintf(stderr, "%s\n", qPrintable(fault));
        std::printf("screenshots: %d states of %d scenes checked in 3 languages, %lld faults\n",
                    shots::checkedStates, run, static_cast<long long>(shots::textFaults.size()));
        return shots::checkedStates > 0 && shots::textFaults.isEmpty() &&
                       shots::pictureFaults.isEmpty()
                   ? 0
                   : 1;
    }
    std::printf("screenshots: %d pictures of %d scenes in %s\n", shots::written, run,
                qPrintable(folder));
    if (!shots::pictureFaults.isEmpty())
        std::fprintf(stderr, "screenshots: %lld states give the picture of another\n",
                     static_cast<long long>(shots::pictureFaults.size()));
    return shots::written > 0 && shots::pictureFaults.isEmpty() ? 0 : 1;
}
