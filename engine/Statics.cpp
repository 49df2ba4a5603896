// The engine's static objects, in one unit so that their order is fixed: the
// log first, then the provider list; they are destroyed in reverse at exit.
#include "engine/DataFile.h"
#include "engine/Services.h"

TarnLog EngineLog(2);
TarnDataFileList DataFileProviders;
