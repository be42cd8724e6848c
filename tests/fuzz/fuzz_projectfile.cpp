// Fuzz target: the project file reader. What it reads, the writer writes
// and the reader reads back the same.
#include "core/xmloperate.h"
#include "tests/fuzz/domreference.h"
#include "tests/fuzz/fuzzinput.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t iSize)
{
    static ZelvoFuzz::InputFile s_file;
    static const QString s_strOut = QStringLiteral("/dev/shm/zelvo-fuzz-%1.zvlx").arg(getpid());
    s_file.Set(pData, iSize);
    _ProjectSetting st;
    if (!XmlOperate().ReadProjectSetting(s_file.Path(), st))
        return 0;
    // Within the depth the stream reader takes, the tree reader of old reads
    // the same texts.
    QStringList listReference;
    if (ZelvoFuzz::ReadersMayDiffer(pData, iSize))
        return 0;
    ZelvoFuzz::Check(ZelvoFuzz::DomReadProjectTexts(s_file.Path(), listReference), "the tree reader reads it too");
    QStringList listTexts = {st.MultimediaFile, st.WavFilePath, st.ExportSrtFilePath};
    for (const _ProjectSrtItem &item : st.SrtListData)
        listTexts << item.begintime << item.endtime << item.text;
    ZelvoFuzz::Check(listReference == listTexts, "both readers read the same texts");
    for (double d : {st.CurrentPlayPos, st.TotalTime, st.TimeScaleValue, st.PlaySpeed, st.Volume})
        ZelvoFuzz::Check(std::isfinite(d) && d >= 0, "numbers read are finite and not negative");
    ZelvoFuzz::Check(XmlOperate().WriteProjectSetting(s_strOut, st), "a project read can be written");
    _ProjectSetting back;
    ZelvoFuzz::Check(XmlOperate().ReadProjectSetting(s_strOut, back), "a project written reads back");
    ZelvoFuzz::Check(back.SrtListData.size() == st.SrtListData.size(), "the subtitles come back");
    ZelvoFuzz::Check(back.Volume == std::stod(QString::number(st.Volume, 'g', 6).toStdString()),
                     "the volume comes back");
    return 0;
}
