/*
 * Wraps the Win32 file API behind a handle stored as an integer. CFile opens, reads, writes,
 * seeks, flushes and closes one file, and its static members delete, rename and classify paths and
 * error codes. Every call returns 0 or a Windows error code, and lastError turns a failure that
 * left no error into ERROR_GEN_FAILURE so it never reads as success. Paths arrive as UTF-16 units
 * with an explicit length and pass through toNativePath before any W call. CFileLock holds an
 * exclusive lock on a file's first byte, waiting up to a deadline, and releases it in unlock or
 * its destructor.
 */
#include "Platform/CFile.h"

#include <string>
#include <windows.h>

namespace drl {

namespace {

// The W calls need a terminated path; a zero unit inside makes it invalid.
bool toNativePath(const char16_t* path, std::int32_t length, std::wstring& out)
{
    if (!path || length <= 0)
        return false;
    // The string is sized to length exactly; its own terminator is what c_str hands to the W
    // calls.
    out.assign(length, L'\0');
    for (std::int32_t i = 0; i < length; ++i) {
        if (path[i] == 0)
            return false;
        out[i] = static_cast<wchar_t>(path[i]);
    }
    return true;
}

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::uint32_t lastError()
{
    DWORD error = GetLastError();
    return error == 0 ? ERROR_GEN_FAILURE : static_cast<std::uint32_t>(error);
}

} // namespace

CFile::~CFile()
{
    close();
}

std::uint32_t CFile::open(const char16_t* path, std::int32_t length, Mode mode, bool exclusive)
{
    // A previous handle is released first, so if this open fails handle_ stays invalid.
    close();
    std::wstring native;
    if (!toNativePath(path, length, native))
        return ERROR_INVALID_NAME;
    // Exclusive denies every other opener, this process's later opens included, until close.
    DWORD share = exclusive ? 0 : (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    DWORD access = mode == Read ? GENERIC_READ : GENERIC_WRITE;
    // Rewrite creates or truncates, any other write mode opens or creates without truncating, and
    // Read needs an existing file.
    DWORD disposition = mode == Read ? OPEN_EXISTING : (mode == Rewrite ? CREATE_ALWAYS : OPEN_ALWAYS);
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (mode == Read ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    HANDLE file = CreateFileW(native.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

std::uint32_t CFile::close()
{
    if (handle_ == invalidHandle)
        return 0;
    HANDLE file = handleOf(handle_);
    // Cleared before CloseHandle, so a failed close still leaves the object closed and a second
    // close returns 0.
    handle_ = invalidHandle;
    if (!CloseHandle(file))
        return lastError();
    return 0;
}

std::uint32_t CFile::read(void* buffer, std::uint32_t count, std::uint32_t& done)
{
    // done counts the bytes already transferred even when an error code is returned.
    done = 0;
    unsigned char* at = static_cast<unsigned char*>(buffer);
    while (done < count) {
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), at + done, count - done, &got, nullptr))
            return lastError();
        // A successful zero-byte read is end of file: done stays below count and 0 is returned,
        // e.g. asking for 100 with 40 left gives done 40.
        if (got == 0)
            break;
        done += got;
    }
    return 0;
}

std::uint32_t CFile::write(const void* data, std::uint32_t count, std::uint32_t& done)
{
    done = 0;
    const unsigned char* at = static_cast<const unsigned char*>(data);
    while (done < count) {
        DWORD put = 0;
        if (!WriteFile(handleOf(handle_), at + done, count - done, &put, nullptr))
            return lastError();
        // A write that succeeds with nothing written would loop forever, so it is reported as a
        // full disk.
        if (put == 0)
            return ERROR_DISK_FULL;
        done += put;
    }
    return 0;
}

std::uint32_t CFile::setPosition(std::uint64_t position)
{
    // Above INT64_MAX the cast to LONGLONG would turn the position negative.
    if (position > static_cast<std::uint64_t>(INT64_MAX))
        return ERROR_NEGATIVE_SEEK;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(handleOf(handle_), to, nullptr, FILE_BEGIN))
        return lastError();
    return 0;
}

std::uint32_t CFile::movePosition(std::int64_t delta)
{
    LARGE_INTEGER by;
    by.QuadPart = delta;
    if (!SetFilePointerEx(handleOf(handle_), by, nullptr, FILE_CURRENT))
        return lastError();
    return 0;
}

std::uint32_t CFile::getPosition(std::uint64_t& position)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER at;
    // A zero move from the current point leaves the pointer where it is and reports its place.
    if (!SetFilePointerEx(handleOf(handle_), zero, &at, FILE_CURRENT))
        return lastError();
    position = static_cast<std::uint64_t>(at.QuadPart);
    return 0;
}

std::uint32_t CFile::getSize(std::uint64_t& size)
{
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(handleOf(handle_), &bytes))
        return lastError();
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return 0;
}

std::uint32_t CFile::flushToDisk()
{
    // Pushes data written through this handle to the device; the call needs write access, so a
    // file opened for Read gets an error.
    if (!FlushFileBuffers(handleOf(handle_)))
        return lastError();
    return 0;
}

std::uint32_t CFile::remove(const char16_t* path, std::int32_t length)
{
    std::wstring native;
    if (!toNativePath(path, length, native))
        return ERROR_INVALID_NAME;
    if (!DeleteFileW(native.c_str()))
        return lastError();
    return 0;
}

std::uint32_t CFile::renameOver(const char16_t* from, std::int32_t fromLength, const char16_t* to,
                                std::int32_t toLength)
{
    std::wstring nativeFrom;
    std::wstring nativeTo;
    if (!toNativePath(from, fromLength, nativeFrom) || !toNativePath(to, toLength, nativeTo))
        return ERROR_INVALID_NAME;
    // An existing target is replaced; write-through makes the call return only once the move is
    // flushed.
    if (!MoveFileExW(nativeFrom.c_str(), nativeTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
    return 0;
}

std::uint32_t CFile::renameNew(const char16_t* from, std::int32_t fromLength, const char16_t* to,
                               std::int32_t toLength)
{
    std::wstring nativeFrom;
    std::wstring nativeTo;
    if (!toNativePath(from, fromLength, nativeFrom) || !toNativePath(to, toLength, nativeTo))
        return ERROR_INVALID_NAME;
    // Without the replace flag an existing target fails the move with a code that isAlreadyExists
    // accepts.
    if (!MoveFileExW(nativeFrom.c_str(), nativeTo.c_str(), MOVEFILE_WRITE_THROUGH))
        return lastError();
    return 0;
}

bool CFile::isAlreadyExists(std::uint32_t code)
{
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

bool CFile::isNotFound(std::uint32_t code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

std::int32_t CFile::errorText(std::uint32_t code, char16_t* out, std::int32_t capacity)
{
    wchar_t buffer[512];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                       static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    // Returns 0 when the system has no text for code or the text exceeds capacity; out gets no
    // terminator, and the count is its length.
    if (length == 0 || static_cast<std::int32_t>(length) > capacity)
        return 0;
    for (DWORD i = 0; i < length; ++i)
        out[i] = static_cast<char16_t>(buffer[i]);
    return static_cast<std::int32_t>(length);
}

bool CFile::isAbsolutePath(const char16_t* path, std::int32_t length)
{
    // "X:\..." or "X:/..." (drive and root), or "\\server\..." (UNC or device).
    // "\dir" and "X:dir" are relative to the current drive or folder.
    auto isSeparator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (!path || length < 2)
        return false;
    if (isSeparator(path[0]) && isSeparator(path[1]))
        return true;
    bool letter = (path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z');
    // E.g. "C:\x" passes, while "C:" and "C:x" fail.
    return length >= 3 && letter && path[1] == u':' && isSeparator(path[2]);
}

char16_t CFile::shownSeparator()
{
    return u'\\';
}

CFileLock::~CFileLock()
{
    unlock();
}

std::uint32_t CFileLock::lock(const char16_t* path, std::int32_t length, std::uint32_t waitMs)
{
    unlock();
    std::wstring native;
    if (!toNativePath(path, length, native))
        return ERROR_INVALID_NAME;
    // The lock file is opened or created with full sharing; exclusion comes only from the
    // byte-range lock below.
    HANDLE file = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    // Polls every 5 ms until the deadline; waitMs 0 makes one attempt and then reports
    // ERROR_TIMEOUT.
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    for (;;) {
        // The first byte stands for the whole file; it need not exist.
        OVERLAPPED at{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            break;
        const std::uint32_t code = lastError();
        // Only contention is retried; any other error closes the file and is returned at once.
        if (code != ERROR_LOCK_VIOLATION) {
            CloseHandle(file);
            return code;
        }
        if (GetTickCount64() >= deadline) {
            CloseHandle(file);
            return ERROR_TIMEOUT;
        }
        Sleep(5);
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

void CFileLock::unlock()
{
    if (handle_ == invalidHandle)
        return;
    HANDLE file = handleOf(handle_);
    // Cleared first so a repeated unlock does nothing; unlock and close failures are ignored.
    handle_ = invalidHandle;
    OVERLAPPED at{};
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
}

bool CFileLock::isTimeout(std::uint32_t code)
{
    return code == ERROR_TIMEOUT;
}

} // namespace drl
