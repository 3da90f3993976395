#pragma once
// A small filesystem of the test's own that can be filled nearly to the brim: a size-limited
// tmpfs mounted in a mount namespace of the calling thread (the test's main thread, where the
// tool writes its files), so nothing of it is seen outside the test and it goes with the
// process. Mounting needs root; a test that cannot mount skips with the reason.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

class NearlyFullFolder
{
public:
    NearlyFullFolder() = default;
    NearlyFullFolder(const NearlyFullFolder&) = delete;
    NearlyFullFolder& operator=(const NearlyFullFolder&) = delete;
    ~NearlyFullFolder()
    {
        if (m_mounted) ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
    }

    // Mounts a tmpfs of `bytes` on a fresh folder; false, with the reason, when it cannot.
    bool Mount(qint64 bytes, std::string& why)
    {
        if (!m_mountPoint.isValid()) return Failed("no temporary folder", why);
        if (::unshare(CLONE_NEWNS) != 0) return Failed("unshare(CLONE_NEWNS)", why);
        // Mounts made here must not travel back to the system's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Failed("making the mounts private", why);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tervo-test", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            return Failed("mounting a tmpfs", why);
        m_mounted = true;
        return true;
    }

    QString Path() const { return m_mountPoint.path(); }
    QString FilePath(const QString& name) const { return QDir(Path()).filePath(name); }

    qint64 FreeBytes() const
    {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(Path()).constData(), &info) != 0) return -1;
        return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    }

    // Fills the filesystem with a file of its own (named "filler") until at most `bytes` are
    // left free. Only ever the test's own small filesystem: never the disk the folder would be
    // on without it.
    bool LeaveFree(qint64 bytes)
    {
        struct statfs info {};
        if (!m_mounted || ::statfs(QFile::encodeName(Path()).constData(), &info) != 0 ||
            info.f_type != TMPFS_MAGIC)
            return false;
        QFile filler(FilePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, '\0');
        while (FreeBytes() > bytes) {
            if (filler.write(page) != page.size()) break;
        }
        return FreeBytes() <= bytes;
    }

private:
    static bool Failed(const char* what, std::string& why)
    {
        why = std::string(what) + ": " + std::strerror(errno);
        return false;
    }

    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
};
