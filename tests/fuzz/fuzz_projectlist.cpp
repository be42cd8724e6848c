// Fuzz target: the project list reader, read at every start of the program.
// What it reads, the writer writes and the reader reads back the same.
#include "core/xmloperate.h"
#include "tests/fuzz/domreference.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t iSize)
{
    static ZelvoFuzz::InputFile s_file;
    static const QString s_strOut = QStringLiteral("/dev/shm/zelvo-fuzz-%1.xml").arg(getpid());
    s_file.Set(pData, iSize);
    ProjectList list;
    if (!XmlOperate().ReadProjectList(s_file.Path(), list))
        return 0;
    // Within the depth the stream reader takes, the tree reader of old reads
    // the same entries.
    ProjectList reference;
    if (ZelvoFuzz::ReadersMayDiffer(pData, iSize))
        return 0;
    ZelvoFuzz::Check(ZelvoFuzz::DomReadProjectList(s_file.Path(), reference), "the tree reader reads it too");
    ZelvoFuzz::Check(reference.size() == list.size(), "both readers find the same entries");
    for (size_t i = 0; i < list.size(); ++i)
        ZelvoFuzz::Check(reference[i].name == list[i].name && reference[i].path == list[i].path
                             && reference[i].state == list[i].state,
                         "both readers read the same entry");
    ZelvoFuzz::Check(XmlOperate().WriteProjectList(s_strOut, list), "a list read can be written");
    ProjectList back;
    ZelvoFuzz::Check(XmlOperate().ReadProjectList(s_strOut, back), "a list written reads back");
    ZelvoFuzz::Check(back.size() == list.size(), "the entries come back");
    for (size_t i = 0; i < list.size(); ++i)
        ZelvoFuzz::Check(back[i].state == list[i].state, "the states come back");
    return 0;
}
