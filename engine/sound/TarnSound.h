// One sound sample played through DirectSound voices (not built yet).
#pragma once
