#include "QSFramework/SkinEditor/FileChooserDlg.h"

namespace QS {

Platform::FileDialogAnswer ShowFrameworkFileChooser(const Platform::FileDialogRequest&)
{
    return {};
}

} // namespace QS
