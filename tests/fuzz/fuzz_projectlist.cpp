// Fuzz target: the project list reader, read at every start of the program.
// What it reads, the writer writes and the reader reads back the same.
#include "core/xmloperate.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t iSize)
{
    static ZelvoFuzz::InputFile s_file;
    static const QString s_strOut = QStringLiteral("/dev/shm/zelvo-fuzz-%1.xml").arg(getpid());
    s_file.Set(pData, iSize);
    ProjectList list;
    if (!XmlOperate().ReadProjectList(s_file.Path(), list))
        return 0;
    ZelvoFuzz::Check(XmlOperate().WriteProjectList(s_strOut, list), "a list read can be written");
    ProjectList back;
    ZelvoFuzz::Check(XmlOperate().ReadProjectList(s_strOut, back), "a list written reads back");
    ZelvoFuzz::Check(back.size() == list.size(), "the entries come back");
    for (size_t i = 0; i < list.size(); ++i)
        ZelvoFuzz::Check(back[i].state == list[i].state, "the states come back");
    return 0;
}
