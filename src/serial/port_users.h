#pragma once
#include <QString>
#include <optional>
#include <vector>

namespace rt {

// Another process that uses a device: it has the device open, or holds the device's lock file.
struct PortHolder {
    qint64 pid = 0;
    QString program;  // its name as /proc gives it, empty when that cannot be read
};

// The name of a device's UUCP lock file: "LCK.." and the device's path below /dev with '/' made '_'
// (LCK..ttyUSB0, LCK..pts_3), or its file name when it lies elsewhere.
QString lockFileName(const QString& devicePath);

// The UUCP lock file of one device, kept while this object lives: the file holds this process's id
// as ten right-aligned digits and a newline, the form other serial programs write and read.
class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the lock of `devicePath` in lockDir. A lock of a live process (other than this one) is
    // that process's: returned as the holder, nothing taken. A lock whose process is gone, or that
    // names none, is removed first. Where the directory cannot be written the device is used without
    // a lock; so it is when this process holds the lock already (through another port).
    std::optional<PortHolder> take(const QString& lockDir, const QString& devicePath, const QString& procDir);
    // Removes the lock file, if this object made it.
    void release();
    // The file this object made, empty when none.
    const QString& file() const { return file_; }

private:
    QString file_;
};

// The processes other than this one that have `devicePath` open, as procDir/<pid>/fd shows them, in
// order of their ids. What cannot be read (processes of other users, processes that end meanwhile)
// is skipped.
std::vector<PortHolder> findHolders(const QString& procDir, const QString& devicePath);

} // namespace rt
