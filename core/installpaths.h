// Where the program finds its companions: the updater and the shared data
// (the user manual). In the build folder they lie beside the program; in an
// installed prefix the program is PREFIX/bin/zelvostudio, the updater
// PREFIX/libexec/zelvostudio/softupdate and the data PREFIX/share/zelvostudio.
// The installed places are taken relative to the program's own folder, so a
// package unpacked anywhere (or installed with another prefix) finds them.
#ifndef INSTALLPATHS_H
#define INSTALLPATHS_H

#include <QString>
#include <QStringList>

// The folders searched for the updater, in order: the program's folder, then
// the installed libexec folder.
QStringList UpdaterFolders(const QString &strProgramFolder);

// The folders searched for a data file, in order: the program's folder, the
// installed data folder, then "zelvostudio" in each of the desktop's data
// folders (XDG_DATA_HOME, XDG_DATA_DIRS).
QStringList DataFolders(const QString &strProgramFolder);

// The running program's folder.
QString ProgramFolder();

// The updater program as an absolute path: the first executable "softupdate"
// in UpdaterFolders(); empty when there is none.
QString UpdaterProgram(const QString &strProgramFolder = ProgramFolder());

// The data file NAME as an absolute path: the first one found in
// DataFolders(); when there is none, the place beside the program (so that a
// message can name where it was looked for).
QString DataFile(const QString &strName, const QString &strProgramFolder = ProgramFolder());

#endif
