#include "Core/Log.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/CCriticalSection.h"

namespace drl {

namespace {

DRL_STATIC_ORDER(staticOrder::strings) CStaticHolder<CDualString> logFilePathHolder;

} // namespace

constinit CDualString& logFilePath = logFilePathHolder.get();

bool logFileFresh = true;
bool showErrors = true;

namespace {

// Serialises the writers, so that lines of two threads do not interleave and
// the old file is deleted exactly once.
DRL_STATIC_ORDER(staticOrder::logLock) CStaticHolder<CCriticalSection> logLockHolder;

CCriticalSection& logLock()
{
    return *logLockHolder;
}

// Appends the text's units as bytes (low byte of 16-bit units) to target,
// which holds length bytes and has room for limit bytes and a terminator.
void appendLowBytes(char* target, int length, int limit, const CDualString& text)
{
    for (int i = 0; i < text.length() && length < limit; ++i)
        target[length++] = static_cast<char>(text.unitAt(i));
    target[length] = 0;
}

void writeLine(std::FILE* file, const CDualString& line)
{
    if (line.isWide()) {
        for (int i = 0; i < line.length(); ++i)
            std::fputc(static_cast<unsigned char>(line.unitAt(i)), file);
    } else {
        std::fwrite(line.narrowData(), 1, static_cast<std::size_t>(line.length()), file);
    }
    std::fputs("\r\n", file);
}

} // namespace

// 8-bit form of a text for log lines (low byte of each 16-bit unit).
CDualString narrowCopy(const CDualString& text)
{
    CDualString copy(text);
    if (copy.isWide())
        copy.narrow();
    return copy;
}

void logLine(const CDualString& line)
{
    if (logFilePath.isEmpty())
        return;
    CCriticalSectionLock hold(logLock());
    CDualString path(logFilePath);
    if (path.isWide())
        path.narrow();
    if (logFileFresh) {
        std::remove(path.narrowData());
        logFileFresh = false;
    }
    std::FILE* file = std::fopen(path.narrowData(), "ab");
    if (!file)
        return;
    writeLine(file, line);
    std::fclose(file);
}

void logMessage(const CDualString& context, const char* format, ...)
{
    if (logFilePath.isEmpty())
        return;
    // Buffers per call: threads may log at the same time.
    char line[logLineLimit + 1];
    std::va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (written < 0)
        line[0] = 0;
    if (context.isEmpty()) {
        logLine(CDualString(line));
        return;
    }
    char combined[logCombinedLimit + 1];
    const int length = std::snprintf(combined, sizeof combined, "%s // ", line);
    appendLowBytes(combined, length, logCombinedLimit, context);
    logLine(CDualString(combined));
}

} // namespace drl
