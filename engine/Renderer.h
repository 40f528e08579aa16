// A renderer's baked-lighting data: which lightmap it samples and where.
#pragma once

#include "engine/Object.h"
#include "engine/Vector.h"

namespace Engine {

class Renderer : public Component {
public:
    // Index into the scene's lightmaps; -1 for none.
    int lightmapIndex = -1;
    // Scale (x, y) and offset (z, w) of the lightmap coordinates.
    Vector4 lightmapScaleOffset{1, 1, 0, 0};
    int realtimeLightmapIndex = -1;
    Vector4 realtimeLightmapScaleOffset{1, 1, 0, 0};
};

}  // namespace Engine
