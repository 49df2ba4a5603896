// The engine's public face: the window and picture interfaces with their
// constants, the factories, the services, input and key codes, the data-file
// reader and sound samples.
#pragma once

#include "engine/DataFile.h"
#include "engine/Factories.h"
#include "engine/Input.h"
#include "engine/Services.h"
#include "engine/TarnGraphic.h"
#include "engine/TarnWindow.h"
#include "engine/sound/TarnSound.h"
