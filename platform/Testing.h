// Test controls of the platform layer, one header per part. Used by tests only.
#pragma once

#include "platform/win32/Testing.h"
#include "platform/dsound/Testing.h"
#include "platform/directx/Testing.h"
#include "platform/opengl/Testing.h"
#include "platform/host/Testing.h"
#include "platform/imagekit/Testing.h"
