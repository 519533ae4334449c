#pragma once

#include "apps/core/app/app_screens.h"
#include "apps/core/app/kordavel_app.h"
#include "apps/core/router/app_router.h"
#include "apps/core/sales_editor/search_select.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/fonts/bundled_fonts.h"
#include "tests/core/components/component_support.h"
#include "tests/support/row_actions.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <functional>
#include <optional>

namespace kordavel::test {

// A journey through the whole program: the application's root with the screens it builds (the
// router, the shell, every page) over every service on a fresh application folder and its real
// database file, the platform's dialogs and the clock doubled, driven by keys and clicks.
class JourneyFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UIHelper::setTimer(&timer);
    }
    void TearDown() override {
        closeDialogs();
        if (root) delete root.data();
        if (_font) QApplication::setFont(*_font);
        UIHelper::setFeedbackHost(nullptr);
        UIHelper::setTimer(nullptr);
        ScreenFixture::TearDown();
    }

    // The root as the program shows it once start-up is done, in a window of that size.
    void openApp(int width = 1280, int height = 860) {
        // The program's font, loaded after the first frame, as start-up does.
        fonts::ensureLoaded();
        _font = QApplication::font();
        QFont font = QApplication::font();
        font.setFamily(fonts::cairoFamily());
        QApplication::setFont(font);
        root = new KordavelApp([this] {
            screens = new AppScreens(seams.seams());
            return screens->view();
        });
        screens->setParent(root);
        root->resize(width, height);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        settleWidgets();
    }
    AppRouter& router() const { return screens->router(); }
    QString at() const { return router().location().toString(); }

    // Runs the event loop until `done` holds, for at most `ms`; the UI timer's time moves with
    // it, so that debounces and the shell's own delays fall due.
    bool until(const std::function<bool()>& done, int ms = 15000) {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            settleWidgets();
            if (done()) return true;
            timer.advance(50);
        }
        return true;
    }
    // The visible widget of that name, in the root's window or an open dialog.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        QList<QWidget*> tops = QApplication::topLevelWidgets();
        // Dialogs first: they stand over the page.
        std::stable_partition(tops.begin(), tops.end(),
                              [this](QWidget* w) { return w != root.data(); });
        for (QWidget* top : tops) {
            if (!top->isVisible()) continue;
            if (top->objectName() == name)
                if (auto* t = qobject_cast<T*>(top)) return t;
            if (T* w = shown<T>(top, name)) return w;
        }
        return nullptr;
    }
    // Waits until the widget is shown; null after the limit.
    template <typename T = QWidget>
    T* waitFor(const QString& name, int ms = 15000) {
        T* found = nullptr;
        (void)until([&] { return (found = find<T>(name)) != nullptr; }, ms);
        return found;
    }
    // Waits for an enabled widget of that name (a button, a card) and clicks its middle.
    void click(const QString& name) {
        QWidget* button = nullptr;
        (void)until(
            [&] {
                button = find<QWidget>(name);
                return button && button->isEnabled();
            },
            15000);
        ASSERT_NE(button, nullptr) << name.toStdString() << " at " << at().toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settleWidgets();
    }
    // Waits for a row's action shown and enabled, and clicks its middle.
    void clickAction(const QString& id, int row) {
        std::optional<ShownRowAction> action;
        (void)until(
            [&] {
                action = shownRowActionAnywhere(id, row);
                return action && action->isEnabled();
            },
            15000);
        ASSERT_TRUE(action) << id.toStdString() << ' ' << row << " at " << at().toStdString();
        ASSERT_TRUE(action->isEnabled()) << id.toStdString();
        action->click();
        settleWidgets();
    }
    // Clicks a tick box or radio button on its mark.
    void tick(const QString& name) {
        QAbstractButton* box = waitFor<QAbstractButton>(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        const int x = box->isRightToLeft() ? box->width() - 8 : 8;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x, box->height() / 2));
        settleWidgets();
    }
    // Types into a field after selecting what it holds; letters outside ASCII arrive as the text
    // of their key events, as an input method gives them.
    void type(const QString& name, const QString& text) {
        QLineEdit* edit = waitFor<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        ASSERT_TRUE(edit->isEnabled()) << name.toStdString();
        edit->setFocus();
        // The first key replaces what the field held.
        edit->selectAll();
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        settleWidgets();
    }
    // Goes to a page through the side bar, opening its group first when it is folded.
    void navigate(const QString& labelKey, const QString& group = {}) {
        const QString item = QStringLiteral("nav_item_") + labelKey;
        if (!group.isEmpty() && !find(item)) click(QStringLiteral("nav_group_tile_") + group);
        click(item);
    }
    // Chooses the item whose data is `value` by the keyboard, as a user steps through the list.
    // The box is looked up again before every key: a page may rebuild it meanwhile.
    void choose(const QString& name, const QVariant& value) {
        QPointer<QComboBox> box;
        const auto ready = [&] {
            box = find<QComboBox>(name);
            return box && box->findData(value) >= 0;
        };
        ASSERT_TRUE(until(ready)) << name.toStdString() << " has no "
                                  << value.toString().toStdString();
        for (int i = 0; i < 50 && ready() && box->currentData() != value; ++i) {
            box->setFocus();
            QTest::keyClick(box,
                            box->findData(value) > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
            settleWidgets();
        }
        ASSERT_TRUE(until([&] {
            box = find<QComboBox>(name);
            return box && box->currentData() == value;
        })) << name.toStdString();
    }
    // Opens a search field of the editor's grid, types and takes the one answer with Enter. The
    // grid rebuilds its rows when late answers come in (the taxes, on opening): a field that went
    // meanwhile is found again and the search typed again, as a user would.
    void pickProduct(const QString& field, const QString& typed) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QPointer<SearchSelect> select;
            if (!until([&] { return (select = find<SearchSelect>(field)) != nullptr; })) break;
            const auto open = [&] {
                return select && select->popup() && select->popup()->isVisible();
            };
            QTest::mouseClick(select, Qt::LeftButton);
            if (!until(open, 3000)) continue;
            for (const QChar c : typed)
                if (select)
                    QTest::sendKeyEvent(QTest::Click, select->searchBox(), Qt::Key_unknown,
                                        QString(c), Qt::NoModifier);
            if (!until([&] { return open() && select->choices()->count() == 1; }, 5000)) continue;
            select->choices()->setCurrentRow(0);
            QTest::keyClick(select->searchBox(), Qt::Key_Return);
            settleWidgets();
            return;
        }
        FAIL() << "no single answer for " << typed.toStdString() << " in " << field.toStdString();
    }
    // Every text shown below the widget of that name (labels, buttons, painted captions).
    QStringList textsIn(const QString& name) const {
        QStringList texts;
        QWidget* holder = find(name);
        if (!holder) return texts;
        QList<QWidget*> widgets = holder->findChildren<QWidget*>();
        widgets.prepend(holder);
        for (QWidget* w : widgets) {
            if (!w->isVisible()) continue;
            const QString text = w->property("text").toString();
            if (!text.isEmpty()) texts << text;
        }
        return texts;
    }
    QString textOf(const QString& name) const {
        QWidget* w = find(name);
        return w ? w->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    void closeDialogs() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->done(0);
        settleWidgets();
    }

    // A poppler tool's output over a file.
    static QString poppler(const QString& tool, const QString& path,
                           QStringList args = {QStringLiteral("-layout")}) {
        QProcess process;
        args << path;
        if (tool == QLatin1String("pdftotext")) args << QStringLiteral("-");
        process.start(tool, args);
        EXPECT_TRUE(process.waitForFinished(20000)) << tool.toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    QString printedText() const {
        return poppler(QStringLiteral("pdftotext"), seams.print.lastPdf);
    }

    ManualUiTimer timer;
    QPointer<KordavelApp> root;
    QPointer<AppScreens> screens;

  private:
    std::optional<QFont> _font;
};

}  // namespace kordavel::test
