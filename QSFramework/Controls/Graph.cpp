#include "QSFramework/Controls/Graph.h"

namespace QS {

LGraph::LGraph(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LGraph::~LGraph() = default;

} // namespace QS
