/*
 * Builds a curve from CSV text as rows of an x value and an index into texts, which holds the y
 * strings; text 0 is the shared "0.0" of the two end rows. Each row is entered once in rows, in
 * the order it was added, and once in rowByX, keyed by its x. The nearness test and the merging go
 * through rowByX. Callers construct with the row limit, feed lines through readFile or addLine,
 * then call sortRows, which reorders rows by x and renumbers the index to match.
 */
#include "UI/Controls/CControlSurfaceCsv.h"

#include <cmath>

#include "Core/CTextReaderLine.h"

namespace drl {

namespace {

// Rows closer than this in x are one row.
constexpr double csvMergeDistance = 0.01;

} // namespace

// With maxRows below 2 the two end rows already pass the limit. For example, maxRows 1 gives 2 >
// 1, so isOverLimit starts true and addLine ignores every line.
CControlSurfaceCsv::CControlSurfaceCsv(std::int32_t maxRows) : maxRows(maxRows)
{
    texts.addCopy(CDualString("0.0"));
    addRow(lowestX, 0);
    addRow(highestX, 0);
    isOverLimit = rows.count() > maxRows;
}

void CControlSurfaceCsv::addRow(double x, std::int32_t text)
{
    // The index is taken before the append, so it is the new row's position in rows.
    rowByX[x] = rows.count();
    rows.append(CRow{x, text});
}

// Rows lie at least the merge distance apart, so only the few rows around x
// can be that close; among them the first one in row order wins.
std::int32_t CControlSurfaceCsv::findMergeRow(double x) const
{
    std::int32_t found = -1;
    // Only keys within twice the merge distance are visited. Each step asks for the floor of the
    // largest double below the current key, so the walk moves down one key at a time.
    const double bottom = x - 2.0 * csvMergeDistance;
    for (auto* node = rowByX.findFloor(x + 2.0 * csvMergeDistance); node != nullptr && node->key > bottom;
         node = rowByX.findFloor(std::nextafter(node->key, -HUGE_VAL))) {
        // Among keys within 0.01 of x, the lowest row index wins. Rows 0 and 1 are the end rows,
        // so for example 20.005 merges into row 0.
        if (std::fabs(node->key - x) < csvMergeDistance && (found < 0 || node->value < found))
            found = node->value;
    }
    return found;
}

// An empty field, "-" or "." also parses, as 0; addLine's range check then drops it.
bool CControlSurfaceCsv::parseX(const CDualString& field, double& x)
{
    const int length = field.length();
    int at = 0;
    const bool negative = length > 0 && field.unitAt(0) == '-';
    if (negative)
        ++at;
    double whole = 0.0;
    for (; at < length && field.unitAt(at) != '.'; ++at) {
        const unsigned unit = field.unitAt(at);
        if (unit < '0' || unit > '9')
            return false;
        whole = whole * 10.0 + (unit - '0');
    }
    double fraction = 0.0;
    double scale = 1.0;
    // The increment steps past the '.', or past the end when there is none. "12.34" gives whole
    // 12, fraction 34 and scale 100, so the result is 12.34. Too many digits overflow to infinity
    // or NaN, which isfinite rejects.
    for (++at; at < length; ++at) {
        const unsigned unit = field.unitAt(at);
        if (unit < '0' || unit > '9')
            return false;
        fraction = fraction * 10.0 + (unit - '0');
        scale *= 10.0;
    }
    x = whole + fraction / scale;
    if (negative)
        x = -x;
    return std::isfinite(x);
}

void CControlSurfaceCsv::addLine(const CDualString& line)
{
    CDualString text(line);
    const int comment = text.findChar('#', 0);
    if (comment >= 0)
        text = text.mid(0, comment);
    text = text.trim();
    if (text.isEmpty())
        return;
    CDualStringList fields;
    text.split(fields, ',', false);
    double x = 0.0;
    if (fields.count() < 2 || !parseX(*fields[0], x))
        return;
    // The accepted range is open: x must lie strictly between 19.99 and 20000.01.
    if (isOverLimit || !(x > lowestX - csvMergeDistance && x < highestX + csvMergeDistance))
        return;
    const std::int32_t merged = findMergeRow(x);
    // A row's own text is replaced; the end rows share their first one.
    if (merged >= 0 && rows[merged].text != 0) {
        *texts[rows[merged].text] = *fields[1];
        return;
    }
    // An end row still on the shared text 0 gets a text of its own, so the other end keeps "0.0".
    const auto index = static_cast<std::int32_t>(texts.count());
    texts.addCopy(*fields[1]);
    if (merged >= 0) {
        rows[merged].text = index;
        return;
    }
    addRow(x, index);
    // Only a new row can pass the limit; a merge never adds one.
    isOverLimit = rows.count() > maxRows;
}

CErrorList* CControlSurfaceCsv::readFile(const CDualString& path, bool& opened)
{
    CTextReaderLine reader;
    opened = false;
    if (CErrorList* errors = reader.open(path, CTextReaderLine::Utf8))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    opened = true;
    CDualString line;
    // end starts non-zero so the loop runs at least once. The line read in the step that sets end
    // to 0 is still added.
    std::int32_t end = 10;
    for (bool first = true; end != 0 && !isOverLimit; first = false) {
        if (CErrorList* errors = reader.readLine(line, end))
            return addError(errors, DRL_HERE, emptyString, emptyString);
        if (first && line.length() > 0 && line.unitAt(0) == 0xFEFF)
            line = line.mid(1, line.length() - 1);
        addLine(line);
    }
    return nullptr;
}

// The index holds the rows in x order.
void CControlSurfaceCsv::sortRows()
{
    CInlineArray<CRow, 8> sorted;
    sorted.reserve(rows.count());
    // The map is walked in key order. Each entry is renumbered to its row's new position, so
    // rowByX and rows stay consistent.
    for (auto& entry : rowByX) {
        const CRow row = rows[entry.value];
        entry.value = sorted.count();
        sorted.append(row);
    }
    rows = sorted;
}

void CControlSurfaceCsv::appendLine(CDualString& out, const CDualString& x, const CDualString& y)
{
    out.append(x);
    out.append(",");
    out.append(y);
    out.append("\r\n");
}

} // namespace drl
