/*
 * Answers Modbus-TCP for the simulator's modules from one background thread: an epoll loop accepts
 * connections, gathers bytes until a request is whole, decides the answer with the register map
 * and has libmodbus send it. ModbusServer is a thin shell around Loop, which exists between a
 * successful start and stop; after that, status and stats come from copies taken at the end.
 * Callers hand changed sides to follow, which queues them, wakes the loop through an eventfd and
 * blocks until they are applied. Epoll events carry numeric tags instead of pointers, so an event
 * for something already closed finds nothing. The loop's results cross back to callers through
 * publish and the counters, under one mutex.
 */
#include "ModbusServer.h"

#include "ModbusMap.h"

#include "LoopbackAddress.h"
#include "NetParamRecord.h"
#include "TcpSocket.h"
#include "TextParsers.h"

#include <modbus.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace velqor::sim {

namespace {

constexpr int LISTEN_BACKLOG = 16;
// Descriptors ready beyond this number are not lost: epoll is used level-triggered here, so the
// next wait reports them.
constexpr int EVENTS_PER_WAIT = 256;
// Descriptors beyond the listeners and their connections: the simulator's UDP
// socket, a test's own sockets.
constexpr rlim_t SPARE_DESCRIPTORS = 256;
// A listener whose accept found no free descriptor rests this long, instead of
// waking the loop again at once.
constexpr int ACCEPT_REST_MS = 100;
// Tag of the wake-up event; listeners and connections count up from 1.
constexpr uint64_t WAKE_TAG = 0;

using SteadyClock = std::chrono::steady_clock;

// Milliseconds for epoll_wait until the time, rounded up so that a wake-up
// never comes before it; -1 (no time-out) for the far future.
int WaitMs(SteadyClock::time_point until, SteadyClock::time_point now) {
    if (until == SteadyClock::time_point::max())
        return -1;
    if (until <= now)
        return 0;
    // With 1.2 ms left this gives 2. Rounded down to 1, the wait would end early and the loop
    // would then spin with time-outs of 0 until the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    // The cap, under 17 minutes, keeps the value within an int. A wait cut short by it finds
    // nothing expired and simply starts again.
    return static_cast<int>(std::min<long long>(ms, 1'000'000));
}

std::string EndpointText(const net::Endpoint& e) {
    return FormatDottedQuad(e.address) + ":" + std::to_string(e.port);
}

// Addresses a host can have: not 0.0.0.0/8 (binding 0.0.0.0 would answer for every
// module), not multicast, reserved or broadcast.
bool IsHostAddress(uint32_t address) {
    const uint32_t first = address >> 24;
    return first != 0 && first < 224;
}

// Raises the soft limit of open files to needed where the hard limit allows it.
bool EnsureDescriptors(rlim_t needed, std::string* error) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true; // nothing known: let the sockets fail one by one
    // An unlimited or sufficient soft limit is left as it is, so the process limit changes only
    // when the modules need more.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
            if (error)
                *error = "the modules need " + std::to_string(needed) +
                         " open files, the hard limit is " + std::to_string(limit.rlim_max) +
                         " (ulimit -Hn)";
            return false;
        }
        // Only the soft limit goes up. The hard limit is written back unchanged, which needs no
        // privilege.
        limit.rlim_cur = needed;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            if (error)
                *error = std::string("cannot raise the open files limit: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Modules are counted from 0 in the code and from 1 in messages: index 0 reads "module 1".
std::string ModuleText(size_t index) {
    return "module " + std::to_string(index + 1);
}

} // namespace

// Reduces a module to what the server needs to know, so a change in its stored settings reaches
// the loop as a plain value that can be compared with the one before.
ModbusSide ModbusSideOf(const SimModule& module) {
    ModbusSide side;
    side.endpoint = {module.address, module.record.connection(0).localPort};
    side.unit = module.params.modbusAddress;
    side.listens = module.record.workMode() != WORK_MODE_CLIENT;
    // A stored 0 still allows one connection, and nothing exceeds MAX_MODBUS_CONNECTIONS, the
    // number start uses to work out how many descriptors are needed.
    side.maxConnections =
        std::clamp<unsigned>(module.record.maxConnections(), 1u, MAX_MODBUS_CONNECTIONS);
    side.tempCalib = module.params.tempCalib;
    side.humCalib = module.params.humCalib;
    return side;
}

// The thread and everything it owns. Only the thread touches the sockets, the
// modules' sides and the libmodbus context once it runs; the status, the stats
// and the changes waiting go through m_mutex.
class ModbusServer::Loop {
public:
    Loop(const SimOptions& options, const LogSink& log) : m_options(options), m_log(log) {}

    // The thread must end first, as it uses everything released below. Each handle is checked
    // because a start that failed halfway leaves the later ones unset.
    ~Loop() {
        stop();
        if (m_context) {
            modbus_set_socket(m_context, -1); // the connection's descriptor is not its own
            modbus_free(m_context);
        }
        if (m_mapping)
            modbus_mapping_free(m_mapping);
        if (m_wake >= 0)
            ::close(m_wake);
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    // Sets up all that the thread reads before launching it, then applies the sides through
    // follow. A module that cannot listen does not make this fail: the reason stands in its
    // status. After a failure the destructor releases what was already created.
    bool start(const std::vector<ModbusSide>& sides, std::string* error) {
        // Reports errno as the failing call left it, so nothing that could change errno may come
        // between the two.
        const auto fail = [&](const std::string& what) {
            if (error)
                *error = what + ": " + std::strerror(errno);
            return false;
        };
        // One listener and a full set of connections for each module: 3 modules need 3 x (1 +
        // MAX_MODBUS_CONNECTIONS) descriptors plus the spare ones.
        const rlim_t needed = sides.size() * (1 + MAX_MODBUS_CONNECTIONS) + SPARE_DESCRIPTORS;
        if (!EnsureDescriptors(needed, error))
            return false;
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll < 0)
            return fail("cannot create the Modbus-TCP event queue");
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0)
            return fail("cannot create the Modbus-TCP wake-up event");
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.u64 = WAKE_TAG;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake) != 0)
            return fail("cannot watch the Modbus-TCP wake-up event");
        // The context only builds and sends replies on the socket it is given:
        // requests are framed here, as libmodbus's own receive waits in select(),
        // which neither takes descriptors past 1023 nor may block this thread.
        m_context = modbus_new_tcp(nullptr, 0);
        // No coils, no discrete inputs, and two registers of each kind from address 0. A read
        // reaching past them, such as 3 registers from address 0, makes libmodbus reply with an
        // illegal data address by itself.
        m_mapping = modbus_mapping_new_start_address(0, 0, 0, 0, 0, MODBUS_REGISTER_COUNT, 0,
                                                     MODBUS_REGISTER_COUNT);
        if (!m_context || !m_mapping)
            return fail("cannot set up libmodbus");

        // Sized before the thread starts and not resized later, so references to a Module stay
        // valid while the loop runs.
        m_modules.resize(sides.size());
        for (size_t i = 0; i < sides.size(); ++i) {
            m_modules[i].behaviour = ModbusBehaviourOf(m_options, i);
            m_modules[i].fault = SensorFaultOf(m_options, i);
        }
        {
            // Must have one entry per module before the first publish, which writes to it by
            // index.
            std::lock_guard lock(m_mutex);
            m_status.assign(sides.size(), {});
            m_started = std::chrono::steady_clock::now();
        }
        // Set before the thread exists, as the thread reads it without a lock. Addresses are put
        // on lo only in a network namespace of the simulator's own, so the host's interfaces stay
        // untouched.
        m_addAddresses = net::InOwnNetworkNamespace();
        m_thread = std::thread([this] { run(); });

        std::vector<std::pair<size_t, ModbusSide>> all;
        all.reserve(sides.size());
        for (size_t i = 0; i < sides.size(); ++i)
            all.emplace_back(i, sides[i]);
        // The first sides take the same path as later changes, so when this returns each listener
        // has been tried, unless the loop has already ended.
        follow(all);
        return true;
    }

    // A second call finds no joinable thread and returns. The flag is set before the wake-up, so
    // the loop sees it as soon as its wait ends.
    void stop() {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        // With the thread joined, its data may be touched from here. Nothing is published any
        // more, so the status stays as the thread last wrote it.
        m_connections.clear();
        m_listenerTags.clear();
        for (Module& module : m_modules)
            module.listener.close();
        m_applied.notify_all();
    }

    // Blocks until the loop has applied the changes or is stopping. It must not be called on the
    // loop's own thread, for instance from the log sink: that thread would wait for itself.
    void follow(const std::vector<std::pair<size_t, ModbusSide>>& changes) {
        std::unique_lock lock(m_mutex);
        if (m_stopping)
            return;
        m_pending.insert(m_pending.end(), changes.begin(), changes.end());
        // Numbers this call's changes. If tickets 4 and 5 are posted before the loop wakes, it
        // applies both at once and sets the applied ticket to 5, which releases both callers.
        const uint64_t ticket = ++m_posted;
        lock.unlock();
        wake();
        lock.lock();
        // The condition is tested before sleeping, so changes applied while the lock was released
        // are not missed.
        m_applied.wait(lock, [&] { return m_appliedTicket >= ticket || m_stopping; });
    }

    std::vector<ModbusModuleStatus> status() const {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    ModbusStats stats() const {
        std::lock_guard lock(m_mutex);
        return m_stats;
    }
    std::chrono::steady_clock::time_point readingsStart() const {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    // What the loop keeps for one module. Its position in m_modules is the index used throughout,
    // in the status and in the options too.
    struct Module {
        ModbusSide side;
        ModbusBehaviour behaviour = ModbusBehaviour::Serve;
        SensorFault fault = SensorFault::None;
        std::optional<ModbusReading> stuck; // SensorFault::Stuck: what it was first asked
        // While false, side holds only defaults, so the first side given counts as a move even if
        // it equals them.
        bool known = false;                 // given a side yet
        net::TcpSocket listener;
        uint64_t listenerTag = 0;
        net::Endpoint listening;
        std::string notListening;
        // Kept equal to the size of connectionTags: accepting, dropping and closing change both
        // together.
        unsigned connections = 0;
        std::vector<uint64_t> connectionTags; // at most its maximum
    };
    // Between events, received holds at the front only the start of a request that is not yet
    // whole, size bytes long; size 0 means the connection is idle.
    struct Connection {
        size_t module = 0;
        net::TcpSocket socket;
        net::Endpoint peer;
        std::array<uint8_t, MAX_ADU_SIZE> received{};
        size_t size = 0;
        SteadyClock::time_point heard;    // accepted, or the last bytes came
        SteadyClock::time_point deadline; // closed then unless more comes
    };

    // The eventfd adds up what is written, so several wake-ups before the loop reads become one. A
    // failed write can be ignored when the counter is full: a wake-up is then already pending.
    void wake() {
        const uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    void run() {
        std::array<epoll_event, EVENTS_PER_WAIT> events{};
        while (!stopping()) {
            const auto now = SteadyClock::now();
            const auto nearest =
                m_deadlines.empty() ? SteadyClock::time_point::max() : m_deadlines.begin()->first;
            int timeout = WaitMs(nearest, now);
            // A resting listener cannot wake the loop, so the wait must end in time to put it
            // back: a deadline 5000 ms away is cut to 100 ms, one 40 ms away stays.
            if (!m_resting.empty() && (timeout < 0 || timeout > ACCEPT_REST_MS))
                timeout = ACCEPT_REST_MS;
            const int count = ::epoll_wait(m_epoll, events.data(), EVENTS_PER_WAIT, timeout);
            // A signal gives -1 with EINTR: the event loop below then runs zero times, and the
            // resting listeners and deadlines are still looked after.
            if (count < 0 && errno != EINTR) {
                log(std::string("Modbus-TCP: waiting failed: ") + std::strerror(errno));
                break;
            }
            if (!m_resting.empty() && std::chrono::steady_clock::now() >= m_restUntil)
                wakeResting();
            for (int i = 0; i < count; ++i) {
                const uint64_t tag = events[static_cast<size_t>(i)].data.u64;
                if (tag == WAKE_TAG) {
                    // Reading sets the counter back to 0. Left unread, the event would stay
                    // readable and end each wait at once.
                    uint64_t value = 0;
                    (void)!::read(m_wake, &value, sizeof value);
                    applyPending();
                } else if (const auto listener = m_listenerTags.find(tag);
                           listener != m_listenerTags.end()) {
                    acceptAll(listener->second, tag);
                } else {
                    serve(tag); // a tag closed earlier in this batch finds nothing
                }
            }
            // Comes after the events, so a connection whose request was completed in this batch
            // has its new deadline before the old one could close it.
            expire();
        }
        // Whoever waits for a change must not wait for a loop that has ended.
        std::lock_guard lock(m_mutex);
        // Set here as well for a loop that broke off by itself, so that later calls of follow
        // return at once.
        m_stopping = true;
        m_applied.notify_all();
    }

    bool stopping() const {
        std::lock_guard lock(m_mutex);
        return m_stopping;
    }

    // Runs on the loop's thread. The mutex is held only to take the changes and to report them
    // done, as applying them opens sockets, logs and publishes, and publish takes the mutex
    // itself.
    void applyPending() {
        std::vector<std::pair<size_t, ModbusSide>> changes;
        uint64_t ticket = 0;
        {
            std::lock_guard lock(m_mutex);
            changes.swap(m_pending);
            // Read under the same lock as the swap, so the ticket covers exactly the changes
            // taken. One posted later waits for the next round.
            ticket = m_posted;
        }
        for (const auto& [index, side] : changes)
            if (index < m_modules.size())
                apply(index, side);
        // A module that left an endpoint may have freed it for one waiting there.
        const std::set<size_t> waiting = m_waiting;
        // Walks a copy, as listen takes the index out of m_waiting and may put it back. If module
        // 1 moves to the endpoint module 2 is about to leave, its first try finds it in use; once
        // module 2 has moved, this second try succeeds.
        for (size_t index : waiting)
            if (!m_modules[index].listener.isOpen())
                listen(index);
        std::lock_guard lock(m_mutex);
        m_appliedTicket = ticket;
        m_applied.notify_all();
    }

    // Listener and connections survive a change of unit id, calibration or maximum, which count
    // from the next request or accept. A lowered maximum closes nothing by itself.
    void apply(size_t index, const ModbusSide& side) {
        Module& module = m_modules[index];
        // Compared before the old side is overwritten. A listener that is not open also counts, so
        // any change to such a module tries it again.
        const bool moves = !module.known || module.side.endpoint != side.endpoint ||
                           module.side.listens != side.listens || !module.listener.isOpen();
        const bool newUnit = module.known && module.side.unit != side.unit;
        module.side = side;
        module.known = true;
        if (moves) {
            close(index);
            listen(index);
        } else if (newUnit) {
            log(ModuleText(index) + " Modbus-TCP: unit id now " + std::to_string(side.unit));
        }
        publish(index);
    }

    // Expects the listener to be closed. The first reason that applies is kept in notListening;
    // when the listener opens, that text stays empty.
    void listen(size_t index) {
        Module& module = m_modules[index];
        const net::Endpoint endpoint = module.side.endpoint;
        module.notListening.clear();
        m_waiting.erase(index);
        // A module that listens on nothing is still at its address: connecting is refused.
        const bool present = IsHostAddress(endpoint.address);
        if (module.behaviour == ModbusBehaviour::Refuse) {
            module.notListening = "refuses connections";
        } else if (!module.side.listens) {
            module.notListening = "work mode TCP client: listens on nothing";
        } else if (!present) {
            module.notListening = FormatDottedQuad(endpoint.address) + " is no host address";
        } else if (endpoint.port == 0) {
            module.notListening = "local port 0";
        } else if (!module.listener.listen(endpoint, LISTEN_BACKLOG)) {
            // Saved at once, since the calls that follow may change errno.
            int error = errno;
            // In the simulator's own namespace a missing address is put on lo and the listener
            // tried once more. Whatever failed last is the error reported.
            if (error == EADDRNOTAVAIL && m_addAddresses) {
                error = addAddress(endpoint.address);
                if (error == 0 && !module.listener.listen(endpoint, LISTEN_BACKLOG))
                    error = errno;
            }
            if (!module.listener.isOpen()) {
                module.notListening =
                    "cannot listen on " + EndpointText(endpoint) + ": " + std::strerror(error);
                // Only an endpoint in use is worth another try after later changes, as another
                // module of this simulator may be the one holding it.
                if (error == EADDRINUSE)
                    m_waiting.insert(index);
            }
        }
        if (present && !module.listener.isOpen() && m_addAddresses)
            (void)addAddress(endpoint.address);
        if (module.listener.isOpen() && !watch(module, index)) {
            module.notListening = std::string("cannot watch the listener: ") + std::strerror(errno);
            module.listener.close();
        }
        module.listening = module.listener.isOpen() ? endpoint : net::Endpoint{};
        if (module.listener.isOpen())
            log(ModuleText(index) + " Modbus-TCP: listening on " + EndpointText(endpoint) +
                ", unit id " + std::to_string(module.side.unit));
        else
            log(ModuleText(index) + " Modbus-TCP: not listening, " + module.notListening);
        publish(index);
    }

    // 0 once the address is on lo (or was), else the errno.
    int addAddress(uint32_t address) {
        // Remembers what was added, so modules sharing an address and later retries ask the system
        // once. Nothing here takes an address off lo again.
        if (m_added.count(address))
            return 0;
        const int error = net::AddLoopbackAddress(address);
        if (error == 0)
            m_added.insert(address);
        else
            log("Modbus-TCP: cannot add " + FormatDottedQuad(address) +
                " to lo: " + std::strerror(error));
        return error;
    }

    // Each opening gets a fresh tag, so an event still queued for the previous listener cannot be
    // taken for the new one. The tag is recorded only after epoll accepted it, which leaves
    // nothing to undo on failure.
    bool watch(Module& module, size_t index) {
        const uint64_t tag = ++m_lastTag;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = tag;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, module.listener.fd(), &event) != 0)
            return false;
        m_listenerTags[tag] = index;
        module.listenerTag = tag;
        return true;
    }

    // Closes the module's listener and its connections.
    void close(size_t index) {
        Module& module = m_modules[index];
        if (module.listener.isOpen()) {
            m_listenerTags.erase(module.listenerTag);
            // Otherwise wakeResting would later put the old tag on whatever listener the module
            // has by then, and its events would lead nowhere.
            m_resting.erase(index);
            module.listener.close(); // leaves the epoll set with its descriptor
        }
        // Does not go through drop, which removes tags from the very list walked here and would
        // publish once per connection.
        for (const uint64_t tag : module.connectionTags) {
            const auto found = m_connections.find(tag);
            if (found != m_connections.end()) {
                // The deadline is half of the key in m_deadlines, so it must be removed while the
                // connection still holds it.
                m_deadlines.erase({found->second.deadline, tag});
                m_connections.erase(found);
            }
        }
        module.connectionTags.clear();
        module.connections = 0;
        module.listening = {};
    }

    void acceptAll(size_t index, uint64_t tag) {
        Module& module = m_modules[index];
        while (module.listener.isOpen()) {
            auto accepted = module.listener.accept();
            // An interrupted call or a peer that gave up says nothing about the next connection in
            // the queue, so accepting goes on. Any other error ends this round.
            if (!accepted) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE)
                    rest(index, tag);
                return;
            }
            // With a maximum of 2 and both idle, displaceIdle closes the quieter one, the count
            // falls to 1 and the new connection makes it 2 again.
            if (module.connections >= module.side.maxConnections && !displaceIdle(index)) {
                log(ModuleText(index) + " Modbus-TCP: connection from " +
                    EndpointText(accepted->peer) + " closed, " +
                    std::to_string(module.side.maxConnections) +
                    " already open, each in the middle of a request");
                std::lock_guard lock(m_mutex);
                ++m_stats.turnedAway;
                continue; // closed as it goes out of scope
            }
            // Listeners and connections share one counter, so a tag belongs to only one of them
            // and the loop can tell which by looking it up.
            const uint64_t connectionTag = ++m_lastTag;
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = connectionTag;
            // On failure nothing has been recorded yet, and the accepted socket closes as it goes
            // out of scope.
            if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, accepted->socket.fd(), &event) != 0)
                continue;
            Connection& connection = m_connections[connectionTag];
            connection.module = index;
            connection.socket = std::move(accepted->socket);
            connection.peer = accepted->peer;
            connection.heard = SteadyClock::now();
            arm(connectionTag, connection, connection.heard + m_options.modbusIdleTimeout);
            module.connectionTags.push_back(connectionTag);
            ++module.connections;
            {
                std::lock_guard lock(m_mutex);
                ++m_stats.connections;
            }
            publish(index);
        }
    }

    // Without a free descriptor the listener stays readable: it leaves the set
    // for a while rather than wake the loop again at once.
    void rest(size_t index, uint64_t tag) {
        // The event mask stays empty: the listener remains registered under its tag but no longer
        // reports waiting connections.
        epoll_event event{};
        event.data.u64 = tag;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_modules[index].listener.fd(), &event) == 0) {
            m_resting[index] = tag;
            // One time for all resting listeners: when another one starts to rest, those already
            // resting wait with it.
            m_restUntil =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(ACCEPT_REST_MS);
        }
        log(ModuleText(index) + " Modbus-TCP: no descriptor free for a connection");
    }

    // Connections that queued up meanwhile raise an event as soon as EPOLLIN is back, so none
    // needs to be looked for here.
    void wakeResting() {
        for (const auto& [index, tag] : m_resting) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = tag;
            (void)::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_modules[index].listener.fd(), &event);
        }
        m_resting.clear();
    }

    void serve(uint64_t tag) {
        const auto found = m_connections.find(tag);
        if (found == m_connections.end())
            return;
        Connection& connection = found->second;
        // Fills only the room behind the bytes kept. What does not fit stays in the socket, and
        // epoll reports it again on the next wait.
        const long size =
            connection.socket.receive(std::span(connection.received).subspan(connection.size));
        if (size < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // 0 means the peer has closed its side; any other negative result is a broken connection.
        if (size <= 0) {
            drop(found);
            return;
        }
        // Taken before size grows, to tell a request begun earlier from one these bytes begin. If
        // 3 bytes were kept and 4 more complete nothing, used stays 0 and the deadline set at the
        // first byte stands.
        const bool wasPartial = connection.size > 0;
        connection.size += static_cast<size_t>(size);
        connection.heard = SteadyClock::now();
        size_t used = 0;
        // One read may bring several requests. With two of 12 bytes and 5 bytes of a third, used
        // goes to 12, then 24, and the 5 bytes left are moved to the front for the next read.
        for (;;) {
            const auto rest = std::span(connection.received.data() + used, connection.size - used);
            const ModbusFrame frame = FrameAtFront(rest);
            if (frame.state == ModbusFrame::State::Incomplete)
                break;
            if (frame.state == ModbusFrame::State::Malformed) {
                log(ModuleText(connection.module) + " Modbus-TCP: no Modbus-TCP frame from " +
                    EndpointText(connection.peer) + ", connection closed");
                drop(found);
                return;
            }
            if (!answer(connection, rest.first(frame.size), frame)) {
                // Dropping destroys the connection that the references here point to, so nothing
                // may use them afterwards.
                drop(found);
                return;
            }
            used += frame.size;
        }
        std::memmove(connection.received.data(), connection.received.data() + used,
                     connection.size - used);
        connection.size -= used;
        // A request must come whole within its time from its first byte: one
        // trickled in a byte at a time does not hold the connection longer.
        if (connection.size == 0)
            arm(tag, connection, connection.heard + m_options.modbusIdleTimeout);
        else if (!wasPartial || used > 0)
            arm(tag, connection, connection.heard + m_options.modbusRequestTimeout);
    }

    // The old deadline is needed to find the entry to erase, so it goes before the new one is
    // stored. A new connection has no entry yet, and the erase then does nothing.
    void arm(uint64_t tag, Connection& connection, SteadyClock::time_point deadline) {
        m_deadlines.erase({connection.deadline, tag});
        connection.deadline = deadline;
        // The tag in the key lets two connections have the same deadline without one replacing the
        // other.
        m_deadlines.insert({deadline, tag});
    }

    // Closes the connections whose time has run out.
    void expire() {
        const auto now = SteadyClock::now();
        // Stops at the first deadline still ahead, as the set is in order of time. Each pass
        // removes the front entry, through drop or directly, so the loop ends.
        while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
            const auto found = m_connections.find(m_deadlines.begin()->second);
            if (found == m_connections.end()) {
                m_deadlines.erase(m_deadlines.begin());
                continue;
            }
            const Connection& connection = found->second;
            log(ModuleText(connection.module) + " Modbus-TCP: connection from " +
                EndpointText(connection.peer) + " closed, " +
                (connection.size > 0 ? "its request did not come whole in time"
                                     : "nothing came in time"));
            {
                std::lock_guard lock(m_mutex);
                ++m_stats.timedOut;
            }
            drop(found);
        }
    }

    // At its maximum, a module makes room for a new connection by closing the
    // one that has been quiet longest, as long as it is not in the middle of
    // a request. False when every connection is.
    bool displaceIdle(size_t index) {
        const Module& module = m_modules[index];
        auto oldest = m_connections.end();
        for (const uint64_t tag : module.connectionTags) {
            const auto found = m_connections.find(tag);
            // Bytes kept mean a request has begun, and such a connection is not given up for a new
            // one.
            if (found == m_connections.end() || found->second.size > 0)
                continue;
            // Connections heard at the same moment keep their order, so the one accepted first is
            // chosen.
            if (oldest == m_connections.end() || found->second.heard < oldest->second.heard)
                oldest = found;
        }
        if (oldest == m_connections.end())
            return false;
        // Logged before the drop, which destroys the peer's address along with the connection.
        log(ModuleText(index) + " Modbus-TCP: connection from " +
            EndpointText(oldest->second.peer) + " closed for a new one, quiet the longest of " +
            std::to_string(module.side.maxConnections));
        {
            std::lock_guard lock(m_mutex);
            ++m_stats.displaced;
        }
        drop(oldest);
        return true;
    }

    // False when the reply could not be sent: the connection is closed then.
    bool answer(const Connection& connection, std::span<const uint8_t> request,
                const ModbusFrame& frame) {
        const size_t index = connection.module;
        Module& module = m_modules[index];
        const ModbusAnswer answer = WithSensorFault(
            AnswerTo(request, module.side.unit, module.behaviour, m_options.modbusExceptionCode),
            module.fault);
        std::string line = ModuleText(index) + " Modbus-TCP from " + EndpointText(connection.peer) +
                           ": unit id " + std::to_string(frame.unit) + ", function " +
                           std::to_string(frame.function) + ": ";
        if (answer.kind == ModbusAnswer::Kind::None) {
            line += module.behaviour == ModbusBehaviour::Silent ? "not answered (silent)"
                                                                : "another unit id, not answered";
            log(line);
            std::lock_guard lock(m_mutex);
            ++m_stats.requests;
            ++m_stats.unanswered;
            return true;
        }
        // libmodbus copies the unit id of the request into its reply.
        std::array<uint8_t, MAX_ADU_SIZE> copy{};
        std::copy(request.begin(), request.end(), copy.begin());
        // The unit id is the last byte of the header, at index 6. Only the copy is changed, as the
        // received bytes belong to the connection.
        copy[MBAP_HEADER_SIZE - 1] = answer.unit;
        modbus_set_socket(m_context, connection.socket.fd());
        int sent = -1;
        if (answer.kind == ModbusAnswer::Kind::Exception) {
            sent = modbus_reply_exception(m_context, copy.data(), answer.exceptionCode);
            line += "exception " + std::to_string(answer.exceptionCode);
        } else {
            const ModbusReading reading = measure(index);
            // The register carries the bits of the signed value: -0.5 degrees is -5 tenths and
            // goes out as 65531.
            m_mapping->tab_registers[MODBUS_REGISTER_TEMPERATURE] =
                static_cast<uint16_t>(reading.temperatureTenths);
            m_mapping->tab_registers[MODBUS_REGISTER_HUMIDITY] = reading.humidityTenths;
            // Functions 3 and 4 read different tables in libmodbus, so both get the same values
            // before each reply.
            std::copy_n(m_mapping->tab_registers, MODBUS_REGISTER_COUNT,
                        m_mapping->tab_input_registers);
            sent =
                modbus_reply(m_context, copy.data(), static_cast<int>(request.size()), m_mapping);
            line += "answered";
        }
        // The context is shared by all connections, so it must not keep a descriptor that may soon
        // be closed and given to another socket.
        modbus_set_socket(m_context, -1);
        if (answer.unit != frame.unit)
            line += " as unit id " + std::to_string(answer.unit);
        if (sent < 0)
            line += std::string(", not sent: ") + std::strerror(errno) + ", connection closed";
        log(line);
        // A reply that failed to go out counts as a request but neither as an answer nor as
        // unanswered.
        std::lock_guard lock(m_mutex);
        ++m_stats.requests;
        if (sent >= 0)
            ++m_stats.answers;
        return sent >= 0;
    }

    // What the module shows now: its true values plus its calibration values.
    ModbusReading measure(size_t index) {
        Module& module = m_modules[index];
        // A stuck reading includes the calibration of its first reply, so calibrating the module
        // later no longer moves it.
        if (module.stuck)
            return *module.stuck;
        // Values fixed in the options win for their module; the others follow the time since the
        // start, so their readings keep moving.
        const auto fixed = m_options.trueValues.find(index);
        const TrueValues truth =
            fixed != m_options.trueValues.end()
                ? fixed->second
                : TrueValuesAt(index, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - readingsStart()));
        const ModbusReading reading = Measured(truth, module.side.tempCalib, module.side.humCalib);
        // Frozen at the first reply from the register map rather than at start; requests answered
        // with an exception or not at all do not get here.
        if (module.fault == SensorFault::Stuck)
            module.stuck = reading;
        return reading;
    }

    // Index and tag are copied first, as erasing the connection makes the iterator invalid.
    // Erasing it also closes its socket, which takes it out of the epoll set.
    void drop(std::unordered_map<uint64_t, Connection>::iterator connection) {
        const size_t index = connection->second.module;
        const uint64_t tag = connection->first;
        m_deadlines.erase({connection->second.deadline, tag});
        m_connections.erase(connection);
        std::erase(m_modules[index].connectionTags, tag);
        --m_modules[index].connections;
        publish(index);
    }

    // Copies the loop's view of one module to where callers can read it. It has to follow each
    // change to the listener, the unit id or the number of connections, or the status falls
    // behind.
    void publish(size_t index) {
        const Module& module = m_modules[index];
        ModbusModuleStatus status;
        if (module.listener.isOpen())
            status.listening = module.listening;
        status.notListening = module.notListening;
        status.unit = module.side.unit;
        status.connections = module.connections;
        std::lock_guard lock(m_mutex);
        m_status[index] = std::move(status);
    }

    // Called with m_mutex free, so a sink asking for status or stats does not block itself. A sink
    // takes all lines even when quiet is set; quiet silences only the standard error output.
    void log(const std::string& line) const {
        if (m_log)
            m_log(line);
        else if (!m_options.quiet)
            std::cerr << "velqor-sim: " << line << '\n';
    }

    // Options and sink are held by reference and must outlive the loop.
    const SimOptions& m_options;
    const LogSink& m_log;
    int m_epoll = -1;
    int m_wake = -1;
    modbus_t* m_context = nullptr;
    modbus_mapping_t* m_mapping = nullptr;
    bool m_addAddresses = false;
    std::thread m_thread;

    // The thread's own.
    std::vector<Module> m_modules;
    std::unordered_map<uint64_t, size_t> m_listenerTags;
    std::unordered_map<uint64_t, Connection> m_connections;
    // Each connection's deadline, soonest first.
    std::set<std::pair<SteadyClock::time_point, uint64_t>> m_deadlines;
    std::set<size_t> m_waiting;                     // their endpoint was in use
    std::set<uint32_t> m_added;                     // addresses put on lo
    std::unordered_map<size_t, uint64_t> m_resting; // listeners out of the set for a while
    std::chrono::steady_clock::time_point m_restUntil;
    // Starts at the wake-up tag and is raised before each use, so the first tag given out is 1 and
    // WAKE_TAG is not handed out.
    uint64_t m_lastTag = WAKE_TAG;

    mutable std::mutex m_mutex;
    std::condition_variable m_applied;
    bool m_stopping = false;
    std::vector<std::pair<size_t, ModbusSide>> m_pending;
    // Counts calls of follow; m_appliedTicket trails it and catches up each time the loop has
    // applied what was waiting.
    uint64_t m_posted = 0;
    uint64_t m_appliedTicket = 0;
    std::vector<ModbusModuleStatus> m_status;
    ModbusStats m_stats;
    std::chrono::steady_clock::time_point m_started;
};

ModbusServer::ModbusServer(const SimOptions& options, LogSink log)
    : m_options(options), m_log(std::move(log)) {}

ModbusServer::~ModbusServer() {
    stop();
}

// The loop is kept only once it has started; a failed one is destroyed here, and the server can be
// started again. After stop, a new start begins with fresh counters.
bool ModbusServer::start(const std::vector<ModbusSide>& sides, std::string* error) {
    if (m_loop) {
        if (error)
            *error = std::string("Modbus-TCP already running: ") + std::strerror(EBUSY);
        return false;
    }
    auto loop = std::make_unique<Loop>(m_options, m_log);
    if (!loop->start(sides, error))
        return false;
    m_loop = std::move(loop);
    return true;
}

void ModbusServer::stop() {
    if (!m_loop)
        return;
    // The thread ends before the copies are taken, so they hold its final state and counters.
    m_loop->stop();
    m_lastStatus = m_loop->status();
    m_lastStats = m_loop->stats();
    m_loop.reset();
}

// Without a running loop the changes are dropped, as start is given the full set of sides anyway.
void ModbusServer::follow(const std::vector<std::pair<size_t, ModbusSide>>& changes) {
    if (m_loop)
        m_loop->follow(changes);
}

std::vector<ModbusModuleStatus> ModbusServer::status() const {
    return m_loop ? m_loop->status() : m_lastStatus;
}

ModbusStats ModbusServer::stats() const {
    return m_loop ? m_loop->stats() : m_lastStats;
}

// Gives the clock's epoch when nothing runs: unlike status and stats, no last value is kept.
std::chrono::steady_clock::time_point ModbusServer::readingsStart() const {
    return m_loop ? m_loop->readingsStart() : std::chrono::steady_clock::time_point{};
}

} // namespace velqor::sim
