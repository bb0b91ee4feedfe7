/*
 * File access, file locks and path helpers over POSIX descriptors. UTF-16 paths become native
 * strings through toNativePath, and most calls return 0 on success or an errno value, which
 * isAlreadyExists, isNotFound, isTimeout and errorText interpret. read and write loop until the
 * whole count is moved, retrying calls that a signal interrupted. CFileLock holds an exclusive
 * flock on a descriptor it keeps open until unlock.
 */
#include "Platform/CFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "Platform/Posix/Utf8Text.h"

namespace drl {

namespace {

std::uint32_t lastError()
{
    // An errno of 0 would read as success to callers, so it becomes EIO.
    return errno == 0 ? EIO : static_cast<std::uint32_t>(errno);
}

int fdOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

// The GNU strerror_r returns its text, not always in the buffer; the XSI one
// fills the buffer and returns 0.
[[maybe_unused]] const char* strerrorText(const char* result, const char*)
{
    return result;
}

[[maybe_unused]] const char* strerrorText(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

CFile::~CFile()
{
    close();
}

std::uint32_t CFile::open(const char16_t* path, std::int32_t length, Mode mode, bool /*exclusive*/)
{
    // POSIX has no mandatory sharing modes; exclusive access is not enforced.
    close();
    std::string native;
    // A path that cannot be made native gives EINVAL before any file is touched.
    if (!toNativePath(path, length, native))
        return EINVAL;
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    int flags = O_CLOEXEC;
    // Write modes create a missing file. Only Rewrite truncates an existing one; the other write
    // mode writes from the start and keeps any bytes past what it writes.
    if (mode == Read)
        flags |= O_RDONLY;
    else
        flags |= O_WRONLY | O_CREAT | (mode == Rewrite ? O_TRUNC : 0);
    int fd;
    do {
        fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return lastError();
    // The sequential hint lets the kernel read further ahead for a file read front to back.
    if (mode == Read)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    handle_ = fd;
    return 0;
}

std::uint32_t CFile::close()
{
    if (handle_ == invalidHandle)
        return 0;
    int fd = fdOf(handle_);
    // The handle is cleared before close, so even a failed close leaves the object closed, and a
    // second close returns 0.
    handle_ = invalidHandle;
    // Linux releases the descriptor even when close is interrupted, so
    // EINTR is not retried (a retry could close a descriptor reused meanwhile).
    if (::close(fd) != 0 && errno != EINTR)
        return lastError();
    return 0;
}

std::uint32_t CFile::read(void* buffer, std::uint32_t count, std::uint32_t& done)
{
    done = 0;
    unsigned char* at = static_cast<unsigned char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(fdOf(handle_), at + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        // End of file ends the loop early with success, leaving done below count. For example,
        // asking for 100 bytes when 60 remain gives 0 with done at 60.
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    return 0;
}

std::uint32_t CFile::write(const void* data, std::uint32_t count, std::uint32_t& done)
{
    done = 0;
    const unsigned char* at = static_cast<const unsigned char*>(data);
    while (done < count) {
        ssize_t n = ::write(fdOf(handle_), at + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        // A write of zero bytes would repeat forever, so it is reported as a full disk.
        if (n == 0)
            return ENOSPC;
        done += static_cast<std::uint32_t>(n);
    }
    return 0;
}

std::uint32_t CFile::setPosition(std::uint64_t position)
{
    // off_t is signed, so positions above INT64_MAX are refused rather than turned negative.
    if (position > static_cast<std::uint64_t>(INT64_MAX))
        return EINVAL;
    if (lseek(fdOf(handle_), static_cast<off_t>(position), SEEK_SET) < 0)
        return lastError();
    return 0;
}

std::uint32_t CFile::movePosition(std::int64_t delta)
{
    if (lseek(fdOf(handle_), static_cast<off_t>(delta), SEEK_CUR) < 0)
        return lastError();
    return 0;
}

std::uint32_t CFile::getPosition(std::uint64_t& position)
{
    off_t at = lseek(fdOf(handle_), 0, SEEK_CUR);
    if (at < 0)
        return lastError();
    position = static_cast<std::uint64_t>(at);
    return 0;
}

std::uint32_t CFile::getSize(std::uint64_t& size)
{
    struct stat info {};
    if (fstat(fdOf(handle_), &info) != 0)
        return lastError();
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

std::uint32_t CFile::flushToDisk()
{
    if (fsync(fdOf(handle_)) != 0)
        return lastError();
    return 0;
}

std::uint32_t CFile::remove(const char16_t* path, std::int32_t length)
{
    std::string native;
    if (!toNativePath(path, length, native))
        return EINVAL;
    if (::unlink(native.c_str()) != 0)
        return lastError();
    return 0;
}

std::uint32_t CFile::renameOver(const char16_t* from, std::int32_t fromLength, const char16_t* to,
                                std::int32_t toLength)
{
    std::string nativeFrom;
    std::string nativeTo;
    if (!toNativePath(from, fromLength, nativeFrom) || !toNativePath(to, toLength, nativeTo))
        return EINVAL;
    // rename replaces an existing target in one step.
    if (std::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0)
        return lastError();
    return 0;
}

std::uint32_t CFile::renameNew(const char16_t* from, std::int32_t fromLength, const char16_t* to,
                               std::int32_t toLength)
{
    std::string nativeFrom;
    std::string nativeTo;
    if (!toNativePath(from, fromLength, nativeFrom) || !toNativePath(to, toLength, nativeTo))
        return EINVAL;
    // A hard link fails on an existing name, which rename would replace.
    if (::link(nativeFrom.c_str(), nativeTo.c_str()) != 0)
        return lastError();
    // If the source cannot be removed, the new link is undone so that the file does not stay under
    // both names. The errno is saved first, because the second unlink may change it.
    if (::unlink(nativeFrom.c_str()) != 0) {
        const std::uint32_t code = lastError();
        ::unlink(nativeTo.c_str());
        return code;
    }
    return 0;
}

bool CFile::isAlreadyExists(std::uint32_t code)
{
    return code == EEXIST;
}

bool CFile::isNotFound(std::uint32_t code)
{
    return code == ENOENT;
}

std::int32_t CFile::errorText(std::uint32_t code, char16_t* out, std::int32_t capacity)
{
    char buffer[256] = {};
    // Whichever strerror_r the C library declares, overload resolution on its return type picks
    // the matching strerrorText.
    const char* text = strerrorText(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
    return text != nullptr ? utf8ToUtf16(text, out, capacity) : 0;
}

bool CFile::isAbsolutePath(const char16_t* path, std::int32_t length)
{
    // Only a leading slash counts, so an empty or null path is relative.
    return path && length > 0 && path[0] == u'/';
}

char16_t CFile::shownSeparator()
{
    return u'/';
}

namespace {

std::uint64_t monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

} // namespace

CFileLock::~CFileLock()
{
    unlock();
}

std::uint32_t CFileLock::lock(const char16_t* path, std::int32_t length, std::uint32_t waitMs)
{
    unlock();
    std::string native;
    if (!toNativePath(path, length, native))
        return EINVAL;
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return lastError();
    // A waitMs of 0 still makes one attempt. Retries come every 5 ms, so a waitMs of 20 gives
    // about five tries before ETIMEDOUT.
    const std::uint64_t deadline = monotonicMilliseconds() + waitMs;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const std::uint32_t code = lastError();
        // Only contention and interruption are retried; any other flock error ends the wait and
        // closes the descriptor.
        if (code != EWOULDBLOCK && code != EINTR) {
            ::close(fd);
            return code;
        }
        if (monotonicMilliseconds() >= deadline) {
            ::close(fd);
            return ETIMEDOUT;
        }
        const timespec rest{0, 5 * 1000 * 1000};
        nanosleep(&rest, nullptr);
    }
    // The descriptor stays open while the lock is held, because the flock lock belongs to the open
    // file.
    handle_ = fd;
    return 0;
}

void CFileLock::unlock()
{
    if (handle_ == invalidHandle)
        return;
    // Closing the only descriptor of the lock also lets go of it.
    ::close(fdOf(handle_));
    handle_ = invalidHandle;
}

bool CFileLock::isTimeout(std::uint32_t code)
{
    return code == ETIMEDOUT;
}

} // namespace drl
