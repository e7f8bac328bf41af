#include "game/link/BlueTooth.h"

BlueTooth* BlueTooth::network()
{
    // Function-local statics are initialised once, under the runtime's lock.
    static BlueTooth* const shared = new BlueTooth();
    return shared;
}

void BlueTooth::sendData(std::vector<std::uint8_t> const& data)
{
    // Keep the session alive for the call even if sending drops it.
    std::shared_ptr<PeerSession> session = session_;
    if (session)
        session->sendDataToAllPeers(data);
}
