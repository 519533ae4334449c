/*
 * Hands the command line to HostEntry and returns its exit code.
 */
#include "host/host_entry.h"

int main(int argc, char** argv) {
    return kordavel::host::HostEntry(argc, argv);
}
