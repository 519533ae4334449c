// The entry point of "data/app_network.so", the one symbol it shows.
#include "network/qt_network_library.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT kordavel::network::NetworkLibrary* kordavel_network_library(
    int interfaceVersion) {
    return kordavel::network::QtNetworkLibrary::entry(interfaceVersion);
}
