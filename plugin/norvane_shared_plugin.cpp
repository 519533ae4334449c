/*
 * Answers the platform version request on the plug-in's method channel. RegisterOn connects the
 * channel's handler to a new plug-in object and hands that object to the registrar; each call then
 * goes to AnswerMethodCall, which replies through the result it was given.
 */
#include "norvane_shared_plugin.h"

#include "engine/method_channel.h"

#include <QSysInfo>

namespace norvane_shared {

void NorvaneSharedPlugin::RegisterOn(miranel::PluginRegistrar* registrar) {
    miranel::MethodChannel channel(registrar->messenger(), QString::fromLatin1(kChannelName),
                                   &miranel::StandardMethodCodec::instance());
    auto plugin = std::make_unique<NorvaneSharedPlugin>();
    // Taken before the move below empties plugin. The object itself stays where it is on the heap,
    // so the handler's pointer holds for as long as the registrar keeps the plug-in.
    const NorvaneSharedPlugin* answering = plugin.get();
    channel.setMethodCallHandler([answering](const miranel::MethodCall& call,
                                             std::unique_ptr<miranel::MethodResult> result) {
        answering->AnswerMethodCall(call, std::move(result));
    });
    registrar->addPlugin(std::move(plugin));
}

NorvaneSharedPlugin::NorvaneSharedPlugin(std::optional<VersionTest> versionTest)
    : _versionTest(std::move(versionTest)) {}

NorvaneSharedPlugin::~NorvaneSharedPlugin() = default;

void NorvaneSharedPlugin::AnswerMethodCall(const miranel::MethodCall& call,
                                           std::unique_ptr<miranel::MethodResult> result) const {
    // Byte for byte: the method name as UTF-8 against the 18 bytes of the name.
    static const QByteArray kMethod = QByteArrayLiteral("getPlatformVersion");
    if (call.method.toUtf8() != kMethod) {
        result->notImplemented();
        return;
    }
    // A given test wins over the real system, so a test that accepts 6.1 but nothing newer gives
    // "Windows 7" even on Linux.
    if (_versionTest) {
        result->success(WindowsVersionText(*_versionTest));
        return;
    }
#ifdef _WIN32
    result->success(WindowsVersionText(&IsWindowsAtLeast));
#else
    result->success(QSysInfo::prettyProductName());
#endif
}

}  // namespace norvane_shared
