#pragma once
// Files of the operating system. Paths are UTF-16 code units with an explicit
// length (no terminator needed); a path holding a zero unit is refused.
// Every operation returns the system's error number (GetLastError on
// Windows, errno elsewhere), 0 on success.
#include <cstdint>

namespace drl {

class CFile {
public:
    enum Mode {
        Read,    // an existing file, for reading
        Rewrite, // for writing; created when missing, truncated when present
        Append   // for writing; created when missing, content kept
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool isOpen() const { return handle_ != invalidHandle; }

    // Opens the file; an open file is closed first. Unless exclusive, other
    // openers may read, write, rename and delete it meanwhile (the
    // settings stores replace files that another instance may be reading).
    std::uint32_t open(const char16_t* path, std::int32_t length, Mode mode, bool exclusive);
    // Closes the file; the handle is invalid afterwards whatever the result.
    // Closing a closed file succeeds.
    std::uint32_t close();

    // Reads up to count bytes; done falls short of count only at the end of
    // the file (or when an error is returned).
    std::uint32_t read(void* buffer, std::uint32_t count, std::uint32_t& done);
    // Writes count bytes; done falls short of count only when an error is
    // returned or the system accepts no more.
    std::uint32_t write(const void* data, std::uint32_t count, std::uint32_t& done);

    std::uint32_t setPosition(std::uint64_t position);
    std::uint32_t movePosition(std::int64_t delta);
    std::uint32_t getPosition(std::uint64_t& position);
    std::uint32_t getSize(std::uint64_t& size);
    // Makes written data durable before, for instance, a replacing rename.
    std::uint32_t flushToDisk();

    static std::uint32_t remove(const char16_t* path, std::int32_t length);
    // Renames from over to, replacing an existing file at to in one step, so
    // that readers see either the old or the new file, never a partial one.
    static std::uint32_t renameOver(const char16_t* from, std::int32_t fromLength, const char16_t* to,
                                    std::int32_t toLength);
    // Renames from to to only when nothing exists at to; an existing file
    // there is left alone and reported (isAlreadyExists tells that error).
    static std::uint32_t renameNew(const char16_t* from, std::int32_t fromLength, const char16_t* to,
                                   std::int32_t toLength);
    static bool isAlreadyExists(std::uint32_t code);
    // True for the error of opening a file that does not exist (nor its
    // folder); any other error of an open means that something is there.
    static bool isNotFound(std::uint32_t code);
    // The system's words for an error number of these operations, as it
    // gives them (strerror_r; FormatMessage, which ends them in a line
    // break): at most capacity UTF-16 units into out, no terminator. Their
    // count; 0 when the system has none or they do not fit. Safe on any thread.
    static std::int32_t errorText(std::uint32_t code, char16_t* out, std::int32_t capacity);
    // True for a path that names a file independently of the current folder.
    static bool isAbsolutePath(const char16_t* path, std::int32_t length);
    // The separator of folders in paths as the system shows them to its
    // users: "\" on Windows, "/" elsewhere.
    static char16_t shownSeparator();

private:
    static constexpr std::intptr_t invalidHandle = -1;
    std::intptr_t handle_ = invalidHandle;
};

// An exclusive advisory lock on a lock file, shared by every process (and
// every holder within one) that locks the same file: flock on POSIX systems,
// LockFileEx on Windows. The system lets go of it when its process ends, so
// a crashed holder never leaves it taken. The file is made when missing and
// is never removed (a removed lock file would let two holders in at once).
class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    bool isLocked() const { return handle_ != invalidHandle; }

    // Takes the lock, waiting while another holder has it, but no longer
    // than waitMs (polled, on the system's own clock). Returns 0, the
    // system's error for a file that cannot be opened or locked, or a code
    // that isTimeout tells when the lock stayed taken for the whole wait.
    std::uint32_t lock(const char16_t* path, std::int32_t length, std::uint32_t waitMs);
    // Lets go of the lock (nothing happens when it is not held).
    void unlock();
    static bool isTimeout(std::uint32_t code);

private:
    static constexpr std::intptr_t invalidHandle = -1;
    std::intptr_t handle_ = invalidHandle;
};

} // namespace drl
