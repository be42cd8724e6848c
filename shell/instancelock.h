// The single-instance guard: a kernel lock (flock) on the lock file, held for
// the whole life of the process. The kernel lets it go when the process ends,
// however it ends, so a dead owner never blocks a start and a live one always
// does, whatever host name or machine the file's text names. The file itself
// stays; its text (process id, program, host, as QLockFile writes it) only
// tells a person who holds it.
#pragma once

#include <QString>

class InstanceLock
{
public:
    enum Result {
        Taken,        // this process holds the lock now
        HeldByOther,  // a live process holds it
        Unavailable,  // the lock file cannot be made or opened
    };

    explicit InstanceLock(const QString &strPath);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Never waits for the holder.
    Result TryLock();
    bool IsHeld() const { return m_fd >= 0; }
    QString Path() const { return m_strPath; }
    // Why the lock file could not be used (after Unavailable).
    QString ErrorText() const { return m_strError; }

private:
    QString m_strPath;
    QString m_strError;
    int m_fd = -1;
};
