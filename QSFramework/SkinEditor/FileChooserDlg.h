#pragma once
// The framework's own file chooser, for systems that have no common file dialog: a modal
// window of the editor's skin ("dialogFileChooser") made of standard controls, run for
// one request of the platform's file-dialog facility.
//
// Threading: the user-interface thread only.
#include "Platform/FileDialog.h"

namespace QS {

// Runs the chooser for the request; Chosen with the full paths, or Cancelled (also when
// the chooser cannot be made).
Platform::FileDialogAnswer ShowFrameworkFileChooser(const Platform::FileDialogRequest& request);

} // namespace QS
