// The work folder's contents: where the WAV of a media file lies, clearing
// the cache, and removing what a killed conversion left behind.
#pragma once

#include <QString>

// The work-folder WAV of a media file: "<g_strWorkDir>/wav-<key>/<file
// name>.wav", the key made from the media's full path, size and modification
// time. So two media files of one name in different folders never share a
// WAV, and a media file that has changed gets a WAV of its own. Every caller
// that converts media for the work folder takes the path from here; empty
// when the work folder or the media path is unknown.
QString WorkWavFilePath(const QString &strMedia);

// Clear cache: removes every file directly in the work folder (not hidden
// files, not folders) and the WAVs of WorkWavFilePath with their folders. A
// conversion running meanwhile keeps its own hidden folder. Returns the
// number of files removed.
int ClearWorkFolder();

// Removes the hidden folders of conversions that never finished (the
// program was killed meanwhile) from the folder and its folders one level
// down; called at start, before any conversion runs.
void RemoveLeftoverConversions(const QString &strFolder);
