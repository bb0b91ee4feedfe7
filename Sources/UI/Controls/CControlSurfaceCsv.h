#pragma once
// The control surface's curve files: comma-separated text, one point a line
// as "x,y", x a plain number (the first component's plain value, 20 to
// 20000) and y the second component's display text.
//
// The reader drops everything from a "#" on, skips blank lines, lines with
// fewer than two fields and lines whose x is not a plain number ("-",
// digits, optionally "." and digits) inside [20, 20000] (within 0.01); rows
// closer than 0.01 in x merge into the first (later text wins). The curve
// always holds the two end rows at 20 and 20000 (text "0.0" unless a line
// gives one). A leading byte-order mark is skipped and an unterminated last
// line is read. The writer ends every line with CR LF.
//
// Rows are found by x through an ordered index, so a file of n rows reads in
// n log n; a merged row keeps one text. With a row limit, reading stops as
// soon as the rows pass it (isOverLimit).
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CDualStringList.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"

namespace drl {

class CControlSurfaceCsv {
public:
    struct CRow {
        double x = 0.0;
        // Index into texts.
        std::int32_t text = 0;
    };

    static constexpr double lowestX = 20.0;
    static constexpr double highestX = 20000.0;

    // maxRows: the most rows the curve may take (the two end rows count).
    explicit CControlSurfaceCsv(std::int32_t maxRows = INT32_MAX);

    // Reads one line (without its line feed) into the rows; nothing once over the limit.
    void addLine(const CDualString& line);
    // Reads every line of the UTF-8 file. Reading stops at the first error,
    // which is returned, and once the rows pass the limit; the rows read so
    // far stay. opened tells whether the file could be opened at all.
    CErrorList* readFile(const CDualString& path, bool& opened);
    // Orders the rows by ascending x (equal x never occur).
    void sortRows();

    // The plain-number rule for x; false when the field breaks it.
    static bool parseX(const CDualString& field, double& x);
    // Appends one "x,y" line ended by CR LF.
    static void appendLine(CDualString& out, const CDualString& x, const CDualString& y);

    CInlineArray<CRow, 8> rows;
    CDualStringList texts;
    std::int32_t maxRows = INT32_MAX;
    // A line gave a row beyond maxRows; the rows then hold maxRows + 1.
    bool isOverLimit = false;

private:
    // The row that a line with this x merges into (the first such row), or -1.
    std::int32_t findMergeRow(double x) const;
    void addRow(double x, std::int32_t text);

    // Row index by x.
    CTreeMap<double, std::int32_t> rowByX;
};

} // namespace drl
