// The engine's vector types live in MathTypes.h; this header is kept for its includers.
#pragma once

#include "engine/MathTypes.h"
