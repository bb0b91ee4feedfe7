#pragma once
// Helpers of the stream classes for building their error lists.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl {

// Decimal text of a number quoted in a message.
CDualString decimalText(std::int64_t value);
CDualString unsignedText(std::uint64_t value);
// A file operation's error number followed by the system's words for it
// ("30: Read-only file system"); the number alone when the system has none.
CDualString fileErrorText(std::uint32_t code);
// A path as messages show it: its folders separated as the system shows
// them to its users ("\\" on Windows; the code keeps "/" inside).
CDualString shownPath(const CDualString& path);

} // namespace drl

// Appends the calling stream's location line to an error of a called stream.
#define DRL_STREAM_PASS(error) ::drl::addError((error), DRL_HERE, ::drl::emptyString, ::drl::emptyString)
