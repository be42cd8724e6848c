// The steps of program start-up that come before the start window: the work
// folder, the single-instance guard, the settings folder, fonts and style.
#pragma once

#include <QString>

namespace Startup {

// The per-user work folder ".../ZelvoStudio" in the cache location, mode 0700.
// Sets g_strWorkDir; false when it neither exists nor can be made.
bool PrepareWorkFolder();

// The path of the single-instance guard "ZelvoClient.lock" (InstanceLock):
// in the runtime folder, the config folder when there is none.
QString InstanceGuardPath();

// g_strAppDataDir: APPDATA when set, else the per-user config folder.
void ReadAppDataFolder();

// Maps the fonts the forms name to the installed CJK font and applies the
// style sheet from the resources (UTF-8); without it the program runs
// unstyled.
void ApplyFontsAndStyle();

} // namespace Startup
