#pragma once
// The server's side of incoming network connections: the manager that would accept
// them and the interface through which it hands a new one to the server. No listener
// exists in this system, so the server's reference to a manager stays empty and
// nothing calls the interface; the server still implements it.
//
// Threading: none of its own.
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LNetworkConnection;

class LNetworkConnectionManager : public virtual LRefCountedObject {};

class LNetworkConnectionReceivedCallbackInterface : public virtual LRefCountedObject {
public:
    // A peer connected; the receiver takes `connectionRCPtr` as a new client.
    virtual void OnNetworkConnectionReceived(RCPtr<LNetworkConnection>& connectionRCPtr) = 0;
};

} // namespace QS
