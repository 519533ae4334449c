#include "engine/method_channel.h"
#include "host/host_entry.h"
#include "host/miranel_window.h"
#include "host/plugins/host_plugins.h"
#include "tests/support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using kordavel::host::MiranelWindow;

namespace {

miranel::Project stubProject() {
    return miranel::Project::forDataDirectory(QStringLiteral(STUB_DATA_DIR));
}

}  // namespace

TEST(HostWindow, OpensTitledAtOriginAndShowsOnlyAfterTheFirstFrame) {
    MiranelWindow window(stubProject());
    ASSERT_TRUE(window.Open(QStringLiteral("Kordavel"), QPoint(10, 10), QSize(1280, 720)));
    QWidget* handle = window.GetHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->windowTitle(), QStringLiteral("Kordavel"));
    EXPECT_EQ(handle->frameGeometry(), QRect(10, 10, 1280, 720));
    // The stand-in application holds its first frame back for a moment.
    EXPECT_FALSE(handle->isVisible());
    // Being hidden until now and visible only after events have run shows that Open does not show
    // the window itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle->isVisible(); }, 5000));
    EXPECT_TRUE(window.engine()->firstFrameRendered());
    // The engine's view fills the window.
    ASSERT_NE(window.GetContent(), nullptr);
    EXPECT_EQ(window.GetContent()->parentWidget(), handle);
    // The program's icon, from the host's own resources.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, 5000));
}

TEST(HostWindow, RegistersThePluginsInTheirFixedOrder) {
    MiranelWindow window(stubProject());
    ASSERT_TRUE(window.Open(QStringLiteral("Kordavel"), QPoint(10, 10), QSize(1280, 720)));
    // The lists are compared item by item, so adding, removing or moving a plug-in has to be
    // repeated here.
    const QStringList expected = {
        "ConnectivityPlugin",  "NorvaneSharedPluginCApi", "FileSaverPlugin",
        "FileSelectorPlugin",  "FirebaseCorePlugin",      "SecureStoragePlugin",
        "GeolocationPlugin",   "LocalAuthPlugin",         "VideoPlayerNativePlugin",
        "VideoPlayerPlugin",   "OidcBrowserPlugin",       "PrintingPlugin",
        "ScreenInfoPlugin",    "SqliteNativePlugin",      "UrlLauncherPlugin",
        "WindowManagerPlugin", "WindowToFrontPlugin"};
    EXPECT_EQ(window.engine()->registrationOrder(), expected);

    // The maker's plug-in answers on its channel once registered.
    QVariant answer;
    miranel::MethodChannel channel(window.engine()->messenger(), "norvane_shared");
    // Only a success writes answer. After any other outcome it stays empty and the expectation
    // below fails.
    channel.invokeMethod("getPlatformVersion", {},
                         std::make_unique<miranel::MethodResultFunctions>(
                             [&](const QVariant& value) { answer = value; }, nullptr, nullptr));
    EXPECT_FALSE(answer.toString().isEmpty());
}

TEST(HostWindow, FailsToOpenWithoutTheApplicationLibrary) {
    QTemporaryDir empty;
    // The temporary folder exists but holds no "data", so there is no library to load. A failed
    // Open must leave no engine behind.
    MiranelWindow window(miranel::Project::forDataDirectory(empty.path() + "/data"));
    EXPECT_FALSE(window.Open(QStringLiteral("Kordavel"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_EQ(window.engine(), nullptr);
}

TEST(HostWindow, StartsTheRealApplicationLibrary) {
    const miranel::Project project =
        miranel::Project::forDataDirectory(kordavel::test::runtimeDir() + "/data");
    MiranelWindow window(project);
    ASSERT_TRUE(window.Open(QStringLiteral("Kordavel"), QPoint(10, 10), QSize(1280, 720)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.GetHandle()->isVisible(); }, 10000));
    // The start settles: every task it left running ends. An answer of the database still on its
    // way when the window goes would never reach the one waiting for it.
    QLibrary library(project.applicationLibraryPath);
    auto tasksRunning =
        reinterpret_cast<int (*)()>(library.resolve("_ZN8kordavel20detachedTasksRunningEv"));
    // The symbol is the C++ mangled name of kordavel::detachedTasksRunning(), so renaming the
    // function, moving it to another namespace or giving it parameters breaks the lookup. The
    // return type is not part of the name: the cast to int has to be kept in step by hand.
    ASSERT_NE(tasksRunning, nullptr) << library.errorString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tasksRunning() == 0; }, 10000));
}

TEST(HostWindow, ClosingTheWindowEndsTheEngineAndTheWindowClass) {
    // Compared with the count at the start rather than with 0, since other windows may be alive in
    // the same process.
    const int before = kordavel::host::Win32Window::LiveWindowCount();
    {
        MiranelWindow window(stubProject());
        ASSERT_TRUE(window.Open(QStringLiteral("Kordavel"), QPoint(10, 10), QSize(1280, 720)));
        EXPECT_TRUE(kordavel::host::Win32Window::WindowClassRegistered());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.GetHandle()->isVisible(); }, 5000));
        window.GetHandle()->close();
        // Asked for again after the close: the pointer from before must not be used any more.
        EXPECT_EQ(window.GetHandle(), nullptr);
        EXPECT_EQ(window.engine(), nullptr);
    }
    EXPECT_EQ(kordavel::host::Win32Window::LiveWindowCount(), before);
    // The window class can only be expected to go with the last window, so this is checked when no
    // other was alive at the start.
    if (before == 0) {
        EXPECT_FALSE(kordavel::host::Win32Window::WindowClassRegistered());
    }
}

TEST(HostWindow, TheOuterFrameIsPlacedWhereAsked) {
    MiranelWindow window(stubProject());
    ASSERT_TRUE(window.Open(QStringLiteral("Kordavel"), QPoint(10, 10), QSize(1280, 720)));
    QWidget* handle = window.GetHandle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle->isVisible(); }, 5000));
    EXPECT_EQ(handle->frameGeometry(), QRect(10, 10, 1280, 720));
    EXPECT_EQ(handle->pos(), QPoint(10, 10));
    // The offscreen platform draws a border of 2 pixels: the client area sits inside it.
    const QMargins margins = handle->windowHandle()->frameMargins();
    EXPECT_EQ(handle->geometry(), QRect(10, 10, 1280, 720).marginsRemoved(margins));

    struct Case {
        QRect frame;
        QMargins margins;
        QRect client;
    };
    // The client area is the frame less its margins. In the second case left is 10 + 8 = 18, top
    // 10 + 31 = 41, width 1280 - 16 = 1264 and height 720 - 39 = 681.
    const Case cases[] = {
        {QRect(10, 10, 1280, 720), QMargins(), QRect(10, 10, 1280, 720)},
        {QRect(10, 10, 1280, 720), QMargins(8, 31, 8, 8), QRect(18, 41, 1264, 681)},
        {QRect(15, 15, 1920, 1080), QMargins(12, 46, 12, 12), QRect(27, 61, 1896, 1022)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kordavel::host::ClientRectInFrame(c.frame, c.margins), c.client)
            << c.margins.top();
}

TEST(HostWindow, ScalesOriginAndSizeByTheMonitorDpi) {
    struct Case {
        int dpi;
        QRect expected;
    };
    // Everything is scaled by dpi / 96. At 120 that is 1.25: 1280 becomes 1600, and the origin 10
    // becomes 12.5, which is cut to 12 and not rounded up.
    const Case cases[] = {
        {96, QRect(10, 10, 1280, 720)},
        {120, QRect(12, 12, 1600, 900)},
        {144, QRect(15, 15, 1920, 1080)},
        {192, QRect(20, 20, 2560, 1440)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kordavel::host::ScaledWindowRect(QPoint(10, 10), QSize(1280, 720), c.dpi),
                  c.expected)
            << c.dpi;
}

// The host program itself, copied beside a data folder that holds the stand-in application.
class HostProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _program = _dir.path() + "/kordavel";
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORDAVEL_EXECUTABLE), _program));
        QFile::setPermissions(_program, QFile::permissions(_program) | QFile::ExeOwner);
    }

    // A failed assertion ends only this helper, not the test that called it; the test is still
    // marked as failed.
    void installStubApplication() {
        ASSERT_TRUE(QDir(_dir.path()).mkpath("data"));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(STUB_DATA_DIR) + "/app.so", _dir.path() + "/data/app.so"));
    }

    // Returns the exit code, or -1 with a failure recorded when the program has not ended after 20
    // seconds. out is filled only if the program ended in time.
    int run(const QByteArray& mode, const QStringList& arguments = {}, QByteArray* out = nullptr) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The mode travels in the environment, which leaves the command line free for the
        // arguments under test.
        env.insert("KORDAVEL_STUB_MODE", QString::fromLatin1(mode));
        // An exception unwound through Qt's delivery of a click leaves that event's copies to
        // Qt, which is not written for it: under the leak checker that is Qt's leak, not ours.
        if (mode == "throw" && env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.start(_program, arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            // Waits for the killed process to be gone before the QProcess object is destroyed.
            process.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return -1;
        }
        if (out) *out = process.readAllStandardOutput();
        // The exit code means something only after a normal exit, so a crash is reported here
        // along with the program's error output.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit)
            << process.readAllStandardError().constData();
        return process.exitCode();
    }

    QTemporaryDir _dir;
    QString _program;
};

TEST_F(HostProgram, ExitsWithZeroAfterTheWindowIsClosed) {
    installStubApplication();
    EXPECT_EQ(run("close"), 0);
}

TEST_F(HostProgram, ExitsWithOneWhenTheWindowCannotStartTheApplication) {
    EXPECT_EQ(run("close"), 1);  // no application library at all
    // Installed only now, because the first run needs the data folder to be missing.
    installStubApplication();
    EXPECT_EQ(run("refuse"), 1);  // the application refuses to start
}

TEST_F(HostProgram, PassesArgumentsOneToNAsUtf8InOrder) {
    installStubApplication();
    QByteArray out;
    const QStringList arguments = {QStringLiteral("--مرحبا"), QStringLiteral("Béjaïa"),
                                   QStringLiteral("plain")};
    ASSERT_EQ(run("args", arguments, &out), 0);
    QStringList printed;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("arg:")) printed << QString::fromUtf8(QByteArray::fromHex(line.mid(4)));
    EXPECT_EQ(printed, arguments);
}

TEST_F(HostProgram, AnExceptionOutOfASlotIsShownAndTheProgramGoesOn) {
    installStubApplication();
    QByteArray out;
    ASSERT_EQ(run("throw", {}, &out), 0) << out.constData();
    const QList<QByteArray> lines = out.split('\n');
    // Whole lines are counted. A second presentation and the "alive:1" line can only be printed by
    // a program that went on after the first exception, and run() has already required exit code
    // 0.
    EXPECT_EQ(lines.count("presented:planted in a slot"), 2) << out.constData();
    EXPECT_TRUE(lines.contains("alive:1")) << out.constData();
}
