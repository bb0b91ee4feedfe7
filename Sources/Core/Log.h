#pragma once
// The log writer. Lines are appended to the file at logFilePath, CR LF
// terminated, only when that path is not empty; the first write of a process
// deletes an existing file first. Nothing in the system sets the path, so
// normally nothing is written.
#include "Core/CDualString.h"

namespace drl {

// Path of the log file (8-bit text); empty: no log.
extern CDualString& logFilePath;
// Set while the next write is the first of the process (deletes the old file).
extern bool logFileFresh;
// When off, showErrorWindow only logs and deletes the list.
extern bool showErrors;

// Longest line that logMessage and logErrors write; longer text is cut short.
constexpr int logLineLimit = 1023;
// Longest line of logMessage with its " // context" part.
constexpr int logCombinedLimit = 2047;

// 8-bit form of a text for log lines (low byte of each 16-bit unit).
CDualString narrowCopy(const CDualString& text);

// Appends the line (low bytes of 16-bit units) and CR LF to the log file.
void logLine(const CDualString& line);

// Formats a log line printf-style and appends " // " and context when context
// is not empty; hands the result to logLine.
void logMessage(const CDualString& context, const char* format, ...)
#if defined(__clang__)
    __attribute__((format(printf, 2, 3)))
#elif defined(__GNUC__)
    __attribute__((format(gnu_printf, 2, 3)))
#endif
    ;

} // namespace drl
