#pragma once

#include "engine/method_result.h"
#include "engine/plugin_registrar.h"
#include "engine/standard_codec.h"
#include "windows_version.h"

#include <memory>
#include <optional>

namespace norvane_shared {

inline constexpr const char* kChannelName = "norvane_shared";

class NorvaneSharedPlugin : public miranel::Plugin {
  public:
    static void RegisterOn(miranel::PluginRegistrar* registrar);

    // Without a version test the plug-in answers for the system it runs on: the Windows family
    // on Windows, the system's product name elsewhere. A test given here is always read as
    // Windows, so that the mapping can be checked on any system.
    explicit NorvaneSharedPlugin(std::optional<VersionTest> versionTest = std::nullopt);
    ~NorvaneSharedPlugin() override;

    void AnswerMethodCall(const miranel::MethodCall& call,
                          std::unique_ptr<miranel::MethodResult> result) const;

  private:
    std::optional<VersionTest> _versionTest;
};

}  // namespace norvane_shared
