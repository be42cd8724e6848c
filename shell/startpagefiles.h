// What the two start pages share: the first state of their file tiles and
// the checks Start makes before it hands the files on.
#pragma once

#include <QString>

class FileSelectWidget;

namespace StartPageFiles {

// The media tile, and the transcript tile when there is one, back to
// "nothing chosen".
void ResetTiles(FileSelectWidget *pMedia, FileSelectWidget *pText = nullptr);

// True when somebody is logged in and every tile given holds a file, which
// then go to *pstrMedia and *pstrText. Otherwise false, with the login asked
// for or the first missing file named in a notice.
bool Chosen(const FileSelectWidget *pMedia, const FileSelectWidget *pText, QString *pstrMedia,
            QString *pstrText = nullptr);

} // namespace StartPageFiles
