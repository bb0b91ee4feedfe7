#include "UI/Controls/CControlSurfaceCsv.h"

#include <cmath>

#include "Core/CTextReaderLine.h"

namespace drl {

CControlSurfaceCsv::CControlSurfaceCsv()
{
    texts.addCopy(CDualString("0.0"));
    rows.append(CRow{lowestX, 0});
    rows.append(CRow{highestX, 0});
}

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
    if (!(x > lowestX - 0.01 && x < highestX + 0.01))
        return;
    const auto index = static_cast<std::int32_t>(texts.count());
    texts.addCopy(*fields[1]);
    for (CRow& row : rows) {
        if (std::fabs(row.x - x) < 0.01) {
            row.text = index;
            return;
        }
    }
    rows.append(CRow{x, index});
}

CErrorList* CControlSurfaceCsv::readFile(const CDualString& path, bool& opened)
{
    CTextReaderLine reader;
    opened = false;
    if (CErrorList* errors = reader.open(path, CTextReaderLine::Utf8))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    opened = true;
    CDualString line;
    std::int32_t end = 10;
    for (bool first = true; end != 0; first = false) {
        if (CErrorList* errors = reader.readLine(line, end))
            return addError(errors, DRL_HERE, emptyString, emptyString);
        if (first && line.length() > 0 && line.unitAt(0) == 0xFEFF)
            line = line.mid(1, line.length() - 1);
        addLine(line);
    }
    return nullptr;
}

// Insertion sort: files hold few rows and stay ordered when written by us.
void CControlSurfaceCsv::sortRows()
{
    for (int i = 1; i < rows.count(); ++i) {
        const CRow row = rows[i];
        int j = i;
        for (; j > 0 && rows[j - 1].x > row.x; --j)
            rows[j] = rows[j - 1];
        rows[j] = row;
    }
}

void CControlSurfaceCsv::appendLine(CDualString& out, const CDualString& x, const CDualString& y)
{
    out.append(x);
    out.append(",");
    out.append(y);
    out.append("\r\n");
}

} // namespace drl
