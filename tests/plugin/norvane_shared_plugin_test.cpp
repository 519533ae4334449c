/*
 * Exercises the plugin from its C registration function down to the version text it answers. The
 * first two tests send calls through a method channel and a messenger, so registration and name
 * matching are covered together. The last one hands the plugin a made-up version test and calls it
 * directly, which makes the answer independent of the machine running the tests.
 */
#include "norvane_shared_plugin.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "norvane_shared/norvane_shared_plugin_c_api.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// A kind still at None means that none of the three callbacks ran.
struct Reply {
    enum Kind { None, Success, Error, NotImplemented } kind = None;
    QVariant value;
};

// The callbacks write to a local variable by reference, so the result depends on the channel
// answering before invokeMethod returns.
Reply call(const miranel::MethodChannel& channel, const QString& method) {
    Reply reply;
    channel.invokeMethod(
        method, QVariantList{1, "ignored"},
        std::make_unique<miranel::MethodResultFunctions>(
            [&](const QVariant& v) {
                reply = {Reply::Success, v};
            },
            [&](const QString&, const QString&, const QVariant&) { reply.kind = Reply::Error; },
            [&] { reply.kind = Reply::NotImplemented; }));
    return reply;
}

// A Windows of the given version, as the kernel's version test would answer for it.
norvane_shared::VersionTest windows(int major, int minor, int servicePack = 0) {
    // Tuples compare from left to right, so the first differing number decides. For windows(6, 1,
    // 1), a wish for 6.1.0 holds because 1 >= 0 in the last place, while 6.2.0 fails at the minor
    // number. The values are captured by copy because the closure outlives this call.
    return [=](int wantMajor, int wantMinor, int wantServicePack) {
        return std::tie(major, minor, servicePack) >=
               std::tie(wantMajor, wantMinor, wantServicePack);
    };
}

}  // namespace

TEST(NorvaneSharedPlugin, RegistersTheChannelThroughItsCExport) {
    miranel::BinaryMessenger messenger;
    miranel::PluginRegistrar registrar("NorvaneSharedPluginCApi", &messenger);
    NorvaneSharedPluginCApiRegisterWithRegistrar(registrar.handle());
    EXPECT_EQ(registrar.pluginCount(), 1u);
    EXPECT_TRUE(messenger.hasHandler("norvane_shared"));

    miranel::MethodChannel channel(&messenger, "norvane_shared");
    const Reply reply = call(channel, "getPlatformVersion");
    ASSERT_EQ(reply.kind, Reply::Success);
    EXPECT_EQ(reply.value.typeId(), QMetaType::QString);
    EXPECT_FALSE(reply.value.toString().isEmpty());
}

TEST(NorvaneSharedPlugin, AnswersOnlyTheExactMethodName) {
    miranel::BinaryMessenger messenger;
    miranel::PluginRegistrar registrar("NorvaneSharedPluginCApi", &messenger);
    norvane_shared::NorvaneSharedPlugin::RegisterOn(&registrar);
    miranel::MethodChannel channel(&messenger, "norvane_shared");
    for (const char* name : {"getPlatformVersionX", "getplatformversion", "", "getPlatformVersio"})
        EXPECT_EQ(call(channel, QString::fromLatin1(name)).kind, Reply::NotImplemented) << name;
    // The exact name must succeed on the same channel, which shows that the refusals above come
    // from the names and not from an absent handler.
    EXPECT_EQ(call(channel, "getPlatformVersion").kind, Reply::Success);
}

TEST(NorvaneSharedPlugin, MapsTheWindowsVersionToItsFamily) {
    struct Case {
        norvane_shared::VersionTest version;
        const char* expected;
        const char* label;
    };
    // Versions below 6.1 match no family and leave the bare prefix with its trailing space,
    // whatever their service pack.
    const Case cases[] = {
        {windows(10, 0), "Windows 10+", "Windows 11 (reports 10.0)"},
        {windows(6, 3), "Windows 8", "Windows 8.1"},
        {windows(6, 2), "Windows 8", "Windows 8"},
        {windows(6, 1, 1), "Windows 7", "Windows 7 SP1"},
        {windows(6, 0, 2), "Windows ", "Vista"},
        {windows(5, 1, 3), "Windows ", "XP"},
    };
    for (const Case& c : cases) {
        norvane_shared::NorvaneSharedPlugin plugin(c.version);
        QVariant value;
        // With just a success callback given, any other outcome leaves the value unset and the
        // comparison fails.
        plugin.AnswerMethodCall({"getPlatformVersion", {}},
                                std::make_unique<miranel::MethodResultFunctions>(
                                    [&](const QVariant& v) { value = v; }, nullptr, nullptr));
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.expected)) << c.label;
    }
}
