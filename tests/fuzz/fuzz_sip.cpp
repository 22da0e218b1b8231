// The whole SIP datagram handler: the first byte chooses the registration state, the rest is
// the datagram (decode, status code, dispatch, digest challenge, call offer with the duplicate
// memory in a throw-away profile).
#include "monitor/shell/settings.h"
#include "monitor/sip/sipclient.h"
#include "tests/support/fakesiphost.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>

namespace {
struct World {
    QTemporaryDir profile;
    TDM dm;
    FakeSipHost host;
    std::unique_ptr<SipClient> client;
};
World* world = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    world = new World;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(world->profile.path()));
    world->dm.DataModuleCreate();
    world->dm.rDOMAIN = "127.0.0.1";
    world->client = std::make_unique<SipClient>(world->dm, world->host, "RingWatch/fuzz");
    world->client->SetPorts(0, 9); // challenges are answered towards the discard port
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    world->client->Respo_Mode = data[0] % 7; // 6: a value outside the states
    world->client->SIP_UDPSVUDPRead(
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    world->host.calls.clear();
    world->host.relays.clear();
    world->host.messages.clear();
    return 0;
}
