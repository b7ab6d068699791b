#pragma once
// Pictures of a window whose own renderer draws nothing (the editor kit's windows use the
// null renderer): the window's control tree painted through a frame-buffer renderer of
// its own, the way the root window paints, overlays (an open drop-down list) on top.
//
//   const TestSupport::Image shown = TestSupport::PaintTreeOffscreen(*host.Window(), {240, 200});
//
// Screenshots that a test keeps for people to look at go to the artifact folder:
//
//   TestSupport::WritePng(shown, TestSupport::ArtifactPath("color-selector.png"));
//
// Threading: the user-interface thread only.
#include <string>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "tests/Support/ImageCompare.h"

namespace TestSupport {

// The window's tree, from the client area's top-left, over a fully transparent
// background, `size` pixels large. Throws std::runtime_error when no offscreen frame can
// be made, or when the kit's fonts cannot be pinned (text would differ between machines).
Image PaintTreeOffscreen(QS::LRootWindow& window, const QS::IntPoint& size);

// Where a screenshot of that file name is kept: the folder TEST_ARTIFACT_DIR names, else
// the folder of the failed comparisons' pictures; made when missing.
std::string ArtifactPath(const std::string& name);

} // namespace TestSupport
