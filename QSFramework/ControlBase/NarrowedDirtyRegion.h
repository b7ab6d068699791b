#pragma once
// While a control draws, the dirty region it hands its looks, hooks and clipping
// children holds only the rectangles that overlap its clip: nothing of it can show
// anywhere else, and a frame of many controls over many small rectangles then walks
// each rectangle only where it can draw. The cut region is known by its address for
// as long as its control draws.
//
// Threading: painting runs on the user-interface thread.
#include "QSFramework/Utilities/Graphics/Region.h"

namespace QS {

// The region the painting was given whole, when `region` is one cut from it for a
// control that is drawing; else `region` itself. What depends on how the rectangles are
// laid out, not only on where they show, takes the whole one.
const LRegion& WholeDirtyRegion(const LRegion& region);

} // namespace QS
