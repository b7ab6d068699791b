#include "Lissek/Network/NetworkSocket.h"

namespace QS {

WString NetworkErrorToString(int32_t error)
{
    switch (error) {
    case NETWORK_NO_ERROR: return WString(QSW("NETWORK_NO_ERROR"));
    case NETWORK_CONNECTION_FAILED: return WString(QSW("NETWORK_CONNECTION_FAILED"));
    case NETWORK_ALREADY_CONNECTED: return WString(QSW("NETWORK_ALREADY_CONNECTED"));
    case NETWORK_BIND_FAILED: return WString(QSW("NETWORK_BIND_FAILED"));
    case NETWORK_ALREADY_BINDED: return WString(QSW("NETWORK_ALREADY_BINDED"));
    case NETWORK_SOCKET_NOT_SET_CORRECTLY: return WString(QSW("NETWORK_SOCKET_NOT_SET_CORRECTLY"));
    case NETWORK_SEND_FAILED: return WString(QSW("NETWORK_SEND_FAILED"));
    case NETWORK_RECEIVE_FAILED: return WString(QSW("NETWORK_RECEIVE_FAILED"));
    case NETWORK_ALREADY_LISTENING: return WString(QSW("NETWORK_ALREADY_LISTENING"));
    case NETWORK_LISTEN_FAILED: return WString(QSW("NETWORK_LISTEN_FAILED"));
    case NETWORK_ACCEPT_FAILED: return WString(QSW("NETWORK_ACCEPT_FAILED"));
    case NETWORK_CONNECTION_CLOSED: return WString(QSW("NETWORK_CONNECTION_CLOSED"));
    case NETWORK_OBJECT_OUT_OF_MEMORY: return WString(QSW("NETWORK_OBJECT_OUT_OF_MEMORY"));
    case NETWORK_RECEIVE_TIMEOUT: return WString(QSW("NETWORK_RECEIVE_TIMEOUT"));
    default: return WString(QSW("Undefined Error"));
    }
}

} // namespace QS
