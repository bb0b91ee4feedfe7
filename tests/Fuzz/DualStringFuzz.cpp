// UTF-8 decoding and number parsing of CDualString, and the typing of texts
// into attribute values. The input is a zero-ended text; its first 8 bytes
// are also taken as a real for the real-to-integer conversion. A decoded text
// holds no zero unit, is wide when it holds a unit above 255, and encodes back to the same
// text (less surrogate units, which have no UTF-8 form); a parsed integer prints and parses back to itself; a value typed from
// text gives that text back.
#include <cmath>
#include <cstring>
#include <string>

#include "Core/CAttrValue.h"
#include "Core/CInlineBuffer.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

bool hasWideUnit(const CDualString& text)
{
    for (int i = 0; i < text.length(); ++i) {
        if (text.unitAt(i) > 0xFF)
            return true;
    }
    return false;
}

void checkUtf8(const char* bytes)
{
    CDualString text;
    text.assignUtf8(bytes);
    DRL_FUZZ_CHECK(static_cast<std::size_t>(text.length()) <= std::strlen(bytes));
    // A code point above U+FFFF widens the text although its stored low 16
    // bits may be below 256.
    DRL_FUZZ_CHECK(text.isWide() || !hasWideUnit(text));
    DRL_FUZZ_CHECK(hasNoZeroUnit(text));

    CMemoryWriteBuffer buffer(2048);
    DRL_FUZZ_CHECK(!failed(buffer.writeText(text, true)));
    CByteBlock encoded;
    DRL_FUZZ_CHECK(!failed(buffer.takeData(encoded, true)));
    CDualString back;
    back.assignUtf8(reinterpret_cast<const char*>(encoded.data()));
    DRL_FUZZ_CHECK(unitsOf(back) == encodableUnitsOf(text));
}

void checkInteger(const CDualString& text)
{
    bool ok = false;
    const int value = text.toInt(-7, &ok);
    if (!ok) {
        DRL_FUZZ_CHECK(value == -7);
        return;
    }
    bool again = false;
    DRL_FUZZ_CHECK(CDualString::fromInt(value, 0, 10).toInt(0, &again) == value && again);
    // Both widths parse alike.
    CDualString wide(text);
    wide.widen();
    bool wideOk = false;
    DRL_FUZZ_CHECK(wide.toInt(0, &wideOk) == value && wideOk);
}

void checkTyping(const CDualString& text)
{
    CAttrValue value;
    value.setFromText(text);
    bool isInteger = false;
    text.toInt(0, &isInteger);
    if (isInteger) {
        DRL_FUZZ_CHECK(value.type == CAttrValue::typeInt);
        CAttrValue again;
        again.setFromText(value.toString());
        DRL_FUZZ_CHECK(again.type == CAttrValue::typeInt && again.getInt(1) == value.getInt(2));
    } else {
        DRL_FUZZ_CHECK(unitsOf(value.toString()) == unitsOf(text));
    }
    value.getReal(0.0);
    value.getBool(false);
    value.getInt(0);
}

void checkRealToInt(double real)
{
    CAttrValue value;
    value.setReal(real);
    const int got = value.getInt(5);
    const double rounded = roundHalfAway(real);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        DRL_FUZZ_CHECK(got == INT32_MIN);
    else
        DRL_FUZZ_CHECK(static_cast<double>(got) == rounded && std::fabs(rounded - real) <= 0.5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkUtf8(bytes.c_str());

    CDualString text;
    text.assignUtf8(bytes.c_str());
    checkInteger(text);
    checkTyping(text);
    std::uint8_t guid[16];
    text.toGuid(guid);

    if (size >= 8) {
        double real = 0.0;
        std::memcpy(&real, data, 8);
        checkRealToInt(real);
    }
    return 0;
}
