#pragma once

#include "engine/binary_messenger.h"
#include "engine/engine_c_api.h"
#include "engine/engine_export.h"

#include <QString>

#include <memory>
#include <vector>

namespace miranel {

// A native plug-in: owned by its registrar once added, destroyed with it.
class MIRANEL_ENGINE_EXPORT Plugin {
  public:
    virtual ~Plugin() = default;
};

// What the engine gives one plug-in, by registration name: the messenger and a home for the
// plug-in object.
class MIRANEL_ENGINE_EXPORT PluginRegistrar {
  public:
    PluginRegistrar(QString name, BinaryMessenger* messenger);
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    const QString& name() const { return _name; }
    BinaryMessenger* messenger() const { return _messenger; }
    void addPlugin(std::unique_ptr<Plugin> plugin);
    std::size_t pluginCount() const { return _plugins.size(); }

    MiranelDesktopPluginRegistrarRef handle();
    static PluginRegistrar* fromHandle(MiranelDesktopPluginRegistrarRef handle);

  private:
    QString _name;
    BinaryMessenger* _messenger;
    std::vector<std::unique_ptr<Plugin>> _plugins;
};

}  // namespace miranel
