#pragma once

#include <QString>

#include <memory>

namespace kordavel {

// The application folder belongs to one running program at a time, so that two programs never
// write one database file: a lock file in the folder, held as long as this object lives. A lock
// left behind by a program that is no longer running is taken over. Two objects of one process
// exclude each other as two programs do.
class AppFolderLock {
  public:
    static constexpr const char* kFileName = "kordavel.lock";

    // Takes the lock of `folder`. Throws AppException naming the folder (and the program that
    // holds it) when another running program holds it.
    explicit AppFolderLock(const QString& folder);
    ~AppFolderLock();
    AppFolderLock(const AppFolderLock&) = delete;
    AppFolderLock& operator=(const AppFolderLock&) = delete;

    const QString& folder() const { return _folder; }

    // Holds the lock of the application-support folder until the process ends; again for the
    // folder already held, nothing. Throws as the constructor does.
    static void holdForProcess();

  private:
    struct Held;
    QString _folder;
    std::unique_ptr<Held> _held;
};

}  // namespace kordavel
