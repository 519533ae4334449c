#pragma once

#include "core/components/data_change/data_change_listener.h"
#include "core/components/timing/ui_timer.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/labels/label_translator.h"
#include "core/services/localization/localization.h"
#include "tests/support/temp_app_support.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

// Failures print texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kordavel::test {

// Lets the pages follow the last writes when the test's clock is a ManualUiTimer (see
// ManualUiTimer::settleDataChanges); nothing otherwise.
class ManualUiTimer;
void settleDataChanges();

// A clock the test moves: what waits on it runs only when the test advances it past its time.
class ManualUiTimer : public UiTimer {
  public:
    void after(std::chrono::milliseconds delay, QObject* context,
               std::function<void()> action) override {
        _entries.push_back({_now + delay.count(), _serial++, QPointer<QObject>(context),
                            context != nullptr, std::move(action)});
    }
    // Moves the time on and runs, in time order, what falls due.
    void advance(qint64 ms) {
        const qint64 until = _now + ms;
        while (true) {
            auto due = std::min_element(_entries.begin(), _entries.end(),
                                        [](const Entry& a, const Entry& b) {
                                            return a.at != b.at ? a.at < b.at : a.serial < b.serial;
                                        });
            if (due == _entries.end() || due->at > until) break;
            Entry entry = std::move(*due);
            _entries.erase(due);
            _now = entry.at;
            if (!entry.hadContext || entry.context) entry.action();
        }
        _now = until;
    }
    // Runs, without moving the time, the reloads that data-change listeners wait to run after
    // their quiet time: what a user sees once a page has followed the last write.
    void settleDataChanges() {
        while (true) {
            auto due = std::find_if(_entries.begin(), _entries.end(), [](const Entry& e) {
                return e.context && qobject_cast<DataChangeListener*>(e.context.data());
            });
            if (due == _entries.end()) break;
            Entry entry = std::move(*due);
            _entries.erase(due);
            entry.action();
        }
    }
    qint64 now() const { return _now; }
    int pending() const { return int(_entries.size()); }

  private:
    struct Entry {
        qint64 at;
        qint64 serial;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> action;
    };
    std::vector<Entry> _entries;
    qint64 _now = 0;
    qint64 _serial = 0;
};

inline void settleDataChanges() {
    if (auto* manual = dynamic_cast<ManualUiTimer*>(&UIHelper::timer()))
        manual->settleDataChanges();
}

// Tells every window the language changed, as the application root does.
inline void switchLanguage(const QString& language) {
    Localization::instance().setLanguage(language);
    QGuiApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft
                                                                        : Qt::LeftToRight);
    QEvent change(QEvent::LanguageChange);
    for (QWidget* window : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(window, &change);
}

// The texts a user can see or hear under `root`: labels, buttons, fields, tips and names.
inline QStringList textsUnder(QWidget* root) {
    QStringList texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w != root && !w->isVisibleTo(root)) continue;
        const QVariant text = w->property("text");
        if (text.isValid() && text.canConvert<QString>()) texts << text.toString();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) texts << edit->placeholderText();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) texts << plain->placeholderText();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        texts << w->toolTip() << w->accessibleName();
        if (w->isWindow()) texts << w->windowTitle();
    }
    texts.removeAll(QString());
    return texts;
}

// Texts that are translation keys left untranslated ("ac.no_results").
inline QStringList rawKeys(QWidget* root) {
    static const QRegularExpression key(QStringLiteral("^[a-z][a-z0-9_]*(\\.[a-z0-9_]+)+$"));
    QStringList found;
    for (const QString& text : textsUnder(root))
        if (key.match(text).hasMatch()) found << text;
    return found;
}

// Controls a user reaches without an object name (tests find them by it) or an accessible name.
inline QStringList unnamedControls(QWidget* root) {
    QStringList found;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) && w != root) continue;
        const bool control =
            qobject_cast<QAbstractButton*>(w) ||
            (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parent())) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) ||
            (w->focusPolicy() == Qt::StrongFocus &&
             w->metaObject()->className() != QByteArray("QWidget"));
        if (!control || qobject_cast<QAbstractScrollArea*>(w)) continue;
        if (w->objectName().isEmpty() || w->accessibleName().isEmpty())
            found << QStringLiteral("%1 '%2' '%3'")
                         .arg(QLatin1String(w->metaObject()->className()), w->objectName(),
                              w->accessibleName());
    }
    return found;
}

// The object names of the controls Tab reaches in `window`, in the order it reaches them,
// starting from the one that has the focus.
inline QStringList tabOrder(QWidget* window) {
    QStringList names;
    QWidget* start = window->focusWidget() ? window->focusWidget() : window;
    QWidget* w = start;
    do {
        if (w != window && w->isVisibleTo(window) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != start && names.size() < 50);
    return names;
}

// French and light, Qt's timers replaced by a manual clock; put back at the end.
class ComponentScope {
  public:
    void start() {
        // The business model's labels in the interface language, as the application has them.
        setLabelTranslator(
            [](const QString& key, const TranslationArgs& args) { return translate(key, args); });
        switchLanguage(QStringLiteral("fr"));
        AppThemeData::apply(false);
        UIHelper::setTimer(&timer);
    }
    void stop() {
        setLabelTranslator({});
        UIHelper::setTimer(nullptr);
        // Dialogs a test left open; deleting one deletes the windows it owns, so each is
        // watched until its turn.
        QList<QPointer<QDialog>> left;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(window)) left << dialog;
        for (const QPointer<QDialog>& dialog : left)
            if (dialog) delete dialog.data();
        switchLanguage(QStringLiteral("fr"));
        AppThemeData::apply(false);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The dialog of that name open now, if any.
    template <typename D = QDialog>
    static D* openDialog(const QString& name) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == name && window->isVisible())
                return qobject_cast<D*>(window);
        return nullptr;
    }
    // Saves a picture of the widget in `folder`, and in $KORDAVEL_COMPONENT_GRABS when set.
    static void grab(QWidget* widget, const QString& folder, const QString& name) {
        QCoreApplication::processEvents();  // layouts asked for by the last changes
        const QPixmap picture = widget->grab();
        picture.save(folder + u'/' + name + QStringLiteral(".png"));
        if (qEnvironmentVariableIsSet("KORDAVEL_COMPONENT_GRABS"))
            picture.save(qEnvironmentVariable("KORDAVEL_COMPONENT_GRABS") + u'/' + name +
                         QStringLiteral(".png"));
    }

    ManualUiTimer timer;
};

// A component test on a fresh application folder.
class ComponentTest : public ::testing::Test {
  protected:
    void SetUp() override { scope.start(); }
    void TearDown() override { scope.stop(); }

    template <typename D = QDialog>
    static D* openDialog(const QString& name) {
        return ComponentScope::openDialog<D>(name);
    }
    void grab(QWidget* widget, const QString& name) {
        ComponentScope::grab(widget, support.path(), name);
    }

    TempAppSupport support;
    ComponentScope scope;
    ManualUiTimer& timer = scope.timer;
};

}  // namespace kordavel::test
