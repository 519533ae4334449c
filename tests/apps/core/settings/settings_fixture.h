#pragma once

// The ground of the account settings' tests: the screen fixture's services on a real database,
// the column cipher, the carrier peer for the carriers' tab, and the pages shown in a window.
#include "core/components/routing/router_location.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "tests/core/components/component_support.h"
#include "tests/support/auth_session.h"
#include "tests/support/local_peer.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kordavel::test {

// A location that stays where it is and remembers where it was sent.
class StillLocation : public RouterLocation {
  public:
    QUrl location() const override { return _location; }
    void replaceLocation(const QUrl& location) override { _location = location; }
    bool goNamed(const QString& name, const QMap<QString, QString>& = {},
                 const QMap<QString, QString>& = {}) override {
        named << name;
        return true;
    }
    QStringList named;

  private:
    QUrl _location{QStringLiteral("/setting/account_sync")};
};

// Lets the event loop run until the condition holds (the peers answer on this machine, so
// this is a bound, not a wait).
inline bool settleUntil(const std::function<bool()>& done, int limitMs = 4000) {
    const bool held = waitUntil(done, limitMs);
    settleWidgets();
    return held || done();
}

// Clicks a visible, enabled button below the root.
inline void clickOn(QWidget* root, const QString& name) {
    auto* button = shown<QAbstractButton>(root, name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    ASSERT_TRUE(button->isEnabled()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    settleWidgets();
}

inline void typeInto(QWidget* root, const QString& name, const QString& text) {
    auto* edit = shown<QLineEdit>(root, name);
    ASSERT_NE(edit, nullptr) << name.toStdString();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// The open dialog of that name, or null.
template <typename T = QWidget>
T* openDialog(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == name && top->isVisible()) return qobject_cast<T*>(top);
    return nullptr;
}

class SettingsFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
        ScreenFixture::SetUp();
        initializeCompany();
        UIHelper::setTimer(&timer);
        _host = std::make_unique<QWidget>();
        UIHelper::setFeedbackHost(_host.get());
    }
    void TearDown() override {
        for (QWidget* window : owned) delete window;
        owned.clear();
        EXPECT_TRUE(settleDetached());
        UIHelper::setFeedbackHost(nullptr);
        _host.reset();
        ScreenFixture::TearDown();
        UIHelper::setTimer(nullptr);
        ColumnCipher::install(nullptr);
        DotEnv::loadFromText(QString());
        Config::forget();
    }

    // A window of that width holding the page.
    QWidget* window(QWidget* page, int width = 1100) {
        auto* frame = own(new QWidget);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        frame->resize(width, 900);
        frame->show();
        settleWidgets();
        return frame;
    }

    StillLocation location;
    ManualUiTimer timer;

  private:
    std::unique_ptr<QWidget> _host;
};

// The same ground against the local back end and its identity provider: the application's
// services registered as start-up registers them, pointed at the peer.
class BackendSettingsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
        ASSERT_TRUE(session.start());
        setLabelTranslator(
            [](const QString& key, const TranslationArgs& args) { return translate(key, args); });
        _statements = StatementLog::setSink([](const QString&) {});
        await(locator<CurrentContextService>().init());
        services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
        services->context.setInitialized(true);
        UIHelper::setTimer(&timer);
        _host = std::make_unique<QWidget>();
        UIHelper::setFeedbackHost(_host.get());
    }
    void TearDown() override {
        for (QWidget* window : owned) delete window;
        owned.clear();
        EXPECT_TRUE(settleDetached());
        UIHelper::setFeedbackHost(nullptr);
        _host.reset();
        if (services) await(services->database.close());
        services.reset();
        setLabelTranslator({});
        StatementLog::setSink(std::move(_statements));
        UIHelper::setTimer(nullptr);
        ColumnCipher::install(nullptr);
    }

    // Signs in with the account and selects the company, as the account page leaves it.
    void signInTo(const PeerAccount& account, std::optional<qint64> company) {
        session.signIn(account);
        select(company);
    }
    void select(std::optional<qint64> company) {
        session.company.id = company;
        services->context.setSelectedCompanyId(company);
        await(services->permissions.refresh());
    }
    QWidget* window(QWidget* page, int width = 1100) {
        auto* frame = new QWidget;
        owned.append(frame);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        frame->resize(width, 900);
        frame->show();
        settleWidgets();
        return frame;
    }
    // Closes the pages shown so far, as leaving the tab does.
    void closeWindows() {
        for (QWidget* window : owned) delete window;
        owned.clear();
        settleWidgets();
    }
    // "METHOD /path" of every request the back end received since the last call.
    QStringList takeRequests() {
        QStringList lines;
        for (const QJsonValue& entry : session.peer.requests())
            lines << entry[QStringLiteral("method")].toString() + QStringLiteral(" ") +
                         entry[QStringLiteral("path")].toString();
        session.peer.clearRequests();
        return lines;
    }

    AuthSession session;
    TestSeams seams;
    std::unique_ptr<ScreenServices> services;
    QList<QPointer<QWidget>> owned;
    StillLocation location;
    ManualUiTimer timer;

  private:
    StatementLog::Sink _statements;
    std::unique_ptr<QWidget> _host;
};

}  // namespace kordavel::test
