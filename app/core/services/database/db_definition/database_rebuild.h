#pragma once

#include <QString>

namespace kordavel {

// A file that the opening could not use as it was (damaged, of an unknown version, or failing
// its repair) and rebuilt empty: why, which file, and where its copy was kept.
struct DatabaseRebuild {
    QString reason;
    QString path;
    QString copyPath;
};

}  // namespace kordavel
