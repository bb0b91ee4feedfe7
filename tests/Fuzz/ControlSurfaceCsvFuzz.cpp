// The control surface's curve-file reader. Whatever the file holds, the
// curve it gives is ordered by x, keeps its end rows at 20 and 20000, holds
// only x inside the accepted range (within 0.01), no two rows closer than
// 0.01, and every row names one of the texts read.
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "UI/Controls/CControlSurfaceCsv.h"

using namespace drl;
using namespace drl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = scratchFolder() + "curve.csv";
    writeFile(path, data, size);
    CDualString pathText;
    pathText.assignUtf8(path.c_str());
    CControlSurfaceCsv csv;
    bool opened = false;
    DRL_FUZZ_CHECK(!failed(csv.readFile(pathText, opened)));
    DRL_FUZZ_CHECK(opened);
    csv.sortRows();
    const int count = csv.rows.count();
    DRL_FUZZ_CHECK(count >= 2 && static_cast<std::size_t>(count) <= size + 2);
    DRL_FUZZ_CHECK(csv.rows[0].x == CControlSurfaceCsv::lowestX);
    DRL_FUZZ_CHECK(csv.rows[count - 1].x == CControlSurfaceCsv::highestX);
    for (int i = 0; i < count; ++i) {
        const CControlSurfaceCsv::CRow& row = csv.rows[i];
        DRL_FUZZ_CHECK(row.x > CControlSurfaceCsv::lowestX - 0.01 && row.x < CControlSurfaceCsv::highestX + 0.01);
        DRL_FUZZ_CHECK(row.text >= 0 && row.text < csv.texts.count());
        DRL_FUZZ_CHECK(i == 0 || row.x - csv.rows[i - 1].x >= 0.01 - 1e-9);
    }
    return 0;
}
