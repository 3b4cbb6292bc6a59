// TreeList.txt as an operator might have edited it: any text gives a tree, and the
// tree written back reads as the same tree (written the same way again).
#include "monitor/organisation/DeviceTreeModel.h"
#include "monitor/organisation/TreeListFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    DeviceTreeModel model;
    const TreeListReadResult read = TreeListFile::parse(text, model);
    model.sortAll();
    const QString written = TreeListFile::format(model);

    DeviceTreeModel again;
    const TreeListReadResult reread = TreeListFile::parse(written, again);
    FUZZ_CHECK(reread.errors.isEmpty());
    FUZZ_CHECK(reread.nodes == read.nodes);
    FUZZ_CHECK(TreeListFile::format(again) == written);
    return 0;
}
