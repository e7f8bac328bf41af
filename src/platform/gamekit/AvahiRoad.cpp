// DNS-SD through the Avahi daemon. Everything Avahi calls back runs on the
// threaded poll's own thread; results go to the main run loop through a
// shared State whose `alive` flag the main thread clears before it stops the
// thread, so nothing reaches a session that is gone.
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gamekit/PeerDiscovery.h"
#include "platform/gamekit/PeerStream.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace gamekit {

namespace {

// The service type that publishSelf advertises and the browser in clientChanged looks for, so only
// peers that publish this same type are ever resolved.
constexpr char const* kServiceType = "_velmora._tcp";

// The value of "key=value" in a TXT record, or nothing.
std::optional<std::string> txtValue(AvahiStringList* txt, char const* key) {
    // avahi_string_list_find returns the item for the key, and get_pair splits it into a key and a
    // value that Avahi allocates, so both are freed with avahi_free on the success path. The value
    // is copied with its reported size. A bare "key" with no value gives a null v, so the result
    // stays empty, and the caller's value_or("") turns that into an empty string.
    AvahiStringList* item = avahi_string_list_find(txt, key);
    if (!item) return std::nullopt;
    char* k = nullptr;
    char* v = nullptr;
    std::size_t size = 0;
    if (avahi_string_list_get_pair(item, &k, &v, &size) != 0) return std::nullopt;
    std::optional<std::string> value;
    if (v) value = std::string(v, size);
    avahi_free(k);
    avahi_free(v);
    return value;
}

}  // namespace

// State is shared by the AvahiRoad that owns it, by tasks queued on the main loop (each holds a
// shared_ptr copy), and by the Avahi callbacks, which get only the raw pointer as userdata. The
// poll, client, group, browser and names members are used by the poll-thread callbacks; found and
// lost run only on the main thread, through post.
struct AvahiRoad::State {
    PeerAdvert self;
    Found found;
    Lost lost;
    std::atomic<bool> alive{true};  // cleared on the main thread before the poll stops
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    // (interface, protocol, service name) -> peer id, for removals (poll thread only)
    std::map<std::tuple<int, int, std::string>, std::string> names;

    // The queued lambda holds `keep`, so State outlives every task still waiting on the main loop.
    // It calls the task only while `alive` is set, so a result that was posted just before the
    // destructor ran is dropped instead of reaching a session that is gone.
    void post(std::function<void(State&)> task, std::shared_ptr<State> const& keep) {
        ns::performOnMainThread([keep, task = std::move(task)] {
            if (keep->alive.load()) task(*keep);
        });
    }
    // Set to the State itself in start, so a callback that has only the raw userdata pointer can
    // lock it to get the shared_ptr that post needs. The lock fails once the last owner has let
    // go.
    std::weak_ptr<State> weak;
};

namespace {

// Runs on each RUNNING state but publishes only while no entry group exists. clientChanged frees
// the group on a collision or re-registration, so the next RUNNING state advertises again. If add
// or commit fails, the group is kept and only a log line is written, so nothing retries until the
// group is freed.
void publishSelf(AvahiRoad::State& s) {
    if (s.group || !s.client) return;
    s.group = avahi_entry_group_new(s.client, nullptr, nullptr);
    if (!s.group) return;
    std::string session = "session=" + s.self.sessionID, peer = "peer=" + s.self.peerID,
                name = "name=" + s.self.displayName;
    // The service name is unique per peer; the display name travels in the TXT record.
    std::string serviceName = s.self.displayName.substr(0, 40) + " (" + s.self.peerID + ")";
    // Published on every interface but for IPv4 only, matching the browser and the resolver, which
    // also ask for AVAHI_PROTO_INET.
    int error = avahi_entry_group_add_service(s.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                              serviceName.c_str(), kServiceType, nullptr, nullptr, s.self.port,
                                              session.c_str(), peer.c_str(), name.c_str(), nullptr);
    if (error == 0) error = avahi_entry_group_commit(s.group);
    if (error != 0) ns::Log("Peer discovery could not advertise on the network: %s", avahi_strerror(error));
}

// The resolver callback. Every resolver is freed here whatever the event, including failures. A
// found IPv4 result becomes a PeerAdvert, and it is reported only if it carries this session's id,
// a valid peer id and display name, an id other than our own, and a non-zero port.
void resolved(AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol protocol, AvahiResolverEvent event,
              char const* name, char const*, char const*, char const* hostName, AvahiAddress const* address,
              std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    auto* s = static_cast<AvahiRoad::State*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
        PeerAdvert advert;
        advert.sessionID = txtValue(txt, "session").value_or("");
        advert.peerID = txtValue(txt, "peer").value_or("");
        advert.displayName = txtValue(txt, "name").value_or("");
        advert.port = port;
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        advert.host = text;
        // "desk.local": the computer's own name is the first label.
        std::string host = hostName ? hostName : "";
        // "desk.local" becomes "desk". A name with no dot is kept whole. An empty or invalid first
        // label leaves advert.hostName unset.
        host = host.substr(0, host.find('.'));
        if (isValidDisplayName(host)) advert.hostName = host;
        if (advert.sessionID == s->self.sessionID && isValidPeerID(advert.peerID) &&
            isValidDisplayName(advert.displayName) && advert.peerID != s->self.peerID && port != 0) {
            // A REMOVE event carries only the interface, protocol and service name, so this map is
            // how browsed later finds which peer id has gone.
            s->names[{interface, protocol, name}] = advert.peerID;
            if (auto keep = s->weak.lock()) s->post([advert](AvahiRoad::State& st) { st.found(advert); }, keep);
        }
    }
    avahi_service_resolver_free(r);
}

// Browser callback on the poll thread. NEW starts a resolver whose answer comes to resolved.
// REMOVE reports a peer as lost. Other events are ignored.
void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
             char const* name, char const* type, char const* domain, AvahiLookupResultFlags flags, void* userdata) {
    auto* s = static_cast<AvahiRoad::State*>(userdata);
    if (event == AVAHI_BROWSER_NEW) {
        avahi_service_resolver_new(s->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                   AvahiLookupFlags(0), resolved, s);
    } else if (event == AVAHI_BROWSER_REMOVE) {
        auto it = s->names.find({interface, protocol, name});
        if (it != s->names.end()) {
            std::string peer = it->second;
            s->names.erase(it);
            // One peer can be resolved on several interfaces. Lost is posted only when its last
            // entry goes: for a peer seen on two interfaces, removing one entry leaves the other,
            // and no lost is posted.
            bool elsewhere = false;
            for (auto const& [key, id] : s->names) elsewhere = elsewhere || id == peer;
            if (!elsewhere)
                if (auto keep = s->weak.lock()) s->post([peer](AvahiRoad::State& st) { st.lost(peer); }, keep);
        }
    }
}

// Avahi can call this from inside avahi_client_new, before start has stored the client, so the
// client pointer is taken from the argument every time.
void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* s = static_cast<AvahiRoad::State*>(userdata);
    s->client = client;
    if (state == AVAHI_CLIENT_S_RUNNING) {
        publishSelf(*s);
        if (!s->browser)
            s->browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, kServiceType, nullptr,
                                                   AvahiLookupFlags(0), browsed, s);
    } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
        // Dropping the group makes publishSelf build and commit a fresh one when the client is
        // running again.
        if (s->group) avahi_entry_group_reset(s->group);
        if (s->group) avahi_entry_group_free(s->group);
        s->group = nullptr;
    }
}

}  // namespace

// Network discovery is on unless VELMORA_PEER_DISCOVERY is exactly "local". An unset variable or
// any other value enables it.
bool AvahiRoad::enabledByEnvironment() {
    char const* mode = std::getenv("VELMORA_PEER_DISCOVERY");
    return !(mode && std::strcmp(mode, "local") == 0);
}

// Returns null on every failure, after freeing whatever it had made. The caller then uses only the
// rendezvous directory on this computer. `weak` is set before the client exists, so callbacks that
// arrive during avahi_client_new can already lock it.
std::unique_ptr<AvahiRoad> AvahiRoad::start(PeerAdvert const& self, Found found, Lost lost) {
    auto state = std::make_shared<State>();
    state->self = self;
    state->found = std::move(found);
    state->lost = std::move(lost);
    state->weak = state;
    state->poll = avahi_threaded_poll_new();
    if (!state->poll) return nullptr;
    int error = 0;
    AvahiClient* client =
        avahi_client_new(avahi_threaded_poll_get(state->poll), AvahiClientFlags(0), clientChanged, state.get(), &error);
    if (!client) {
        // The static flag means the missing-daemon message is logged once per process, however
        // many sessions try to start.
        static std::once_flag once;
        std::call_once(once, [error] {
            ns::Log("No Avahi daemon (%s): looking for players on this computer only", avahi_strerror(error));
        });
        avahi_threaded_poll_free(state->poll);
        return nullptr;
    }
    state->client = client;
    // The client is made before the poll thread starts, so callbacks during avahi_client_new run
    // on this thread. Later callbacks run on the poll thread.
    if (avahi_threaded_poll_start(state->poll) < 0) {
        avahi_client_free(client);
        avahi_threaded_poll_free(state->poll);
        return nullptr;
    }
    return std::unique_ptr<AvahiRoad>(new AvahiRoad(std::move(state)));
}

// `alive` is cleared first, so tasks already queued on the main loop skip their work. Stopping the
// poll joins its thread before the client is freed, so no callback runs while Avahi objects are
// being released. State itself lives on until the last queued task that holds it has run.
AvahiRoad::~AvahiRoad() {
    state_->alive.store(false);
    avahi_threaded_poll_stop(state_->poll);
    // Frees the entry group, the browser and any resolver still running.
    avahi_client_free(state_->client);
    avahi_threaded_poll_free(state_->poll);
}

}  // namespace gamekit
