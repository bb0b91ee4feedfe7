#pragma once
// Stream helpers of the parameter data sets: doubles as their 8 bytes
// little-endian (IEEE 754 binary64), flags and counts as 32-bit integers.
#include <cstdint>

namespace drl {

class CErrorList;
class CInputStream;
class COutputStream;

CErrorList* writeDouble(COutputStream& out, double value);
CErrorList* readDouble(CInputStream& in, double& value);
// 1 or 0.
CErrorList* writeFlag(COutputStream& out, bool value);
// Any non-zero value reads as true.
CErrorList* readFlag(CInputStream& in, bool& value);
CErrorList* writeInt(COutputStream& out, std::int32_t value);
CErrorList* readInt(CInputStream& in, std::int32_t& value);
// A count: a negative value fails with an error naming it.
CErrorList* readCount(CInputStream& in, std::int32_t& value);

} // namespace drl
