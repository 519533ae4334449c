// Linked whole into a program that links the application statically: its network objects are
// then the program's own, and nothing is loaded.
#include "network/qt_network_library.h"

namespace {

const bool installed = [] {
    kordavel::network::useBuiltIn(&kordavel::network::QtNetworkLibrary::entry);
    return true;
}();

}  // namespace
