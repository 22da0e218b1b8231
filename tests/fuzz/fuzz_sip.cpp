// The whole SIP datagram handler: the first byte chooses the registration state, the rest is
// the datagram (decode, status code, dispatch, digest challenge, call offer with the duplicate
// memory). No settings file: the memory lives in memory.
#include "monitor/sip/sipclient.h"
#include "testkit/sipmessages.h"

#include <QCoreApplication>
#include <cstdint>
#include <memory>

namespace {
struct World {
    InMemoryOfferMemory memory;
    std::unique_ptr<SipClient> client;
};
World* world = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    world = new World;
    world->client = std::make_unique<SipClient>(world->memory);
    world->client->Transport().SetPorts(0, 9); // challenges are answered towards the discard port
    world->client->Registration().LogIn(sample::Account());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    world->client->Registration().Respo_Mode = data[0] % 7; // 6: a value outside the states
    world->client->Transport().SIP_UDPSVUDPRead(
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
