/*
 * One worker thread waits on the UDP socket, hands each datagram to the engine and sends the
 * replies that come back, while other threads read copies of the state. The engine and the count
 * of served requests share one mutex, which is released before replies are delayed or sent, so a
 * slow reply does not hold up a reader. A request passes through the engine, then the Modbus-TCP
 * servers, then the socket, and only then counts as served. start() has the socket and the
 * Modbus-TCP servers ready before the thread exists, and stop() joins the thread before it touches
 * either.
 */
#include "SimServer.h"

#include "SimState.h"

#include "TextParsers.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace velqor::sim {

namespace {

// Larger than any request; a datagram that does not fit is not a request.
constexpr size_t RECEIVE_BUFFER = 2048;
// The socket also receives every reply it broadcasts: room for a search of many
// modules keeps requests that arrive meanwhile from being lost.
constexpr int RECEIVE_BUFFER_BYTES = 8 * 1024 * 1024;

std::string EndpointText(const net::Endpoint& e) {
    return FormatDottedQuad(e.address) + ":" + std::to_string(e.port);
}

} // namespace

SimServer::SimServer(const SimOptions& options, LogSink log)
    : m_options(options), m_log(std::move(log)), m_engine(options) {}

// A std::thread destroyed while joinable terminates the process, and this one uses the object's
// members, so it is joined first.
SimServer::~SimServer() {
    stop();
}

bool SimServer::start(std::string* error) {
    // A second start must leave the running server's socket alone.
    if (running()) {
        if (error)
            *error = std::string("already running: ") + std::strerror(EBUSY);
        return false;
    }
    // The reason is taken from errno before close(), which may overwrite it.
    const auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        m_socket.close();
        return false;
    };
    if (!m_socket.open())
        return fail("cannot create the socket");
    if (!m_socket.setReuseAddress(true) || !m_socket.setBroadcast(true))
        return fail("cannot set the socket options");
    (void)m_socket.setReceiveBufferSize(RECEIVE_BUFFER_BYTES); // best effort
    const net::Endpoint local{m_options.bindAddress, m_options.port};
    if (!m_socket.bind(local))
        return fail("cannot bind " + EndpointText(local));

    if (!m_poll.valid())
        return fail("cannot create the wake-up event");
    // The Modbus-TCP start writes its own reason into error; going through fail() would replace it
    // with errno's text.
    if (m_options.modbus && !startModbus(error)) {
        m_socket.close();
        return false;
    }
    // The last run may have ended on m_stopping and left its wake pending. Both are reset before
    // the thread starts, or run() could return at once.
    m_poll.clear();
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

bool SimServer::startModbus(std::string* error) {
    std::vector<ModbusSide> sides;
    {
        std::lock_guard lock(m_mutex);
        for (const SimModule& module : m_engine.modules())
            sides.push_back(ModbusSideOf(module));
    }
    auto modbus =
        std::make_unique<ModbusServer>(m_options, [this](const std::string& line) { log(line); });
    if (!modbus->start(sides, error))
        return false;
    // Set only after a successful start and before the thread exists, so the thread can read the
    // pointer without the lock.
    m_modbus = std::move(modbus);
    return true;
}

// The flag is set before the wake, so the woken thread finds it. The Modbus-TCP servers stop after
// the join because serve() may still be calling follow(). A second call finds nothing to join.
void SimServer::stop() {
    if (m_thread.joinable()) {
        m_stopping = true;
        m_poll.wake();
        m_thread.join();
    }
    if (m_modbus)
        m_modbus->stop();
    m_socket.close();
}

std::optional<net::Endpoint> SimServer::localEndpoint() const {
    return m_socket.localEndpoint();
}

std::vector<SimModule> SimServer::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_engine.modules();
}

SimStats SimServer::stats() const {
    std::lock_guard lock(m_mutex);
    return m_engine.stats();
}

// The two parts are read one after the other, so the Modbus-TCP counts can be slightly newer than
// the modules beside them.
nlohmann::json SimServer::stateJson() const {
    nlohmann::json state;
    {
        std::lock_guard lock(m_mutex);
        state = StateJson(m_engine.modules(), m_engine.stats());
    }
    if (m_modbus)
        AddModbusState(state, m_modbus->status(), m_modbus->stats());
    return state;
}

// count is a running total, not a number of further requests: after 2 served, 2 returns at once
// and 3 waits for one more. A restart does not reset it.
bool SimServer::waitForRequests(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_handled.wait_for(lock, timeout, [&] { return m_served >= count; });
}

void SimServer::run() {
    std::array<uint8_t, RECEIVE_BUFFER> buffer{};
    const int fds[] = {m_socket.fd()};
    while (!m_stopping) {
        const auto ready = m_poll.wait(fds);
        if (ready.woken)
            return;
        if (!ready.readable)
            continue;
        // Drain the queue: the replies broadcast by this socket come back to it.
        while (!m_stopping) {
            net::Endpoint from;
            const auto size = m_socket.receiveFrom(buffer, &from);
            if (!size)
                break;
            // The reported size can exceed the buffer, and a span of that length would run past
            // the array.
            if (*size > buffer.size())
                continue;
            serve(std::span<const uint8_t>(buffer.data(), *size), from);
        }
    }
}

void SimServer::serve(std::span<const uint8_t> datagram, const net::Endpoint& from) {
    SimResponse response;
    std::vector<std::pair<size_t, ModbusSide>> modbusChanges;
    {
        std::lock_guard lock(m_mutex);
        response = m_engine.handle(datagram);
        if (m_modbus)
            for (size_t index : response.changed)
                modbusChanges.emplace_back(index, ModbusSideOf(m_engine.modules()[index]));
    }
    if (!response.handled)
        return;
    // Before the acknowledgement: whoever reads it finds the module at its new endpoint.
    if (!modbusChanges.empty())
        m_modbus->follow(modbusChanges);

    // A broadcast goes to the configured port, not to the port the request came from, so the
    // requester has to listen there; unicast answers the sender's own port.
    const net::Endpoint to =
        m_options.unicast ? from : net::Endpoint{net::LIMITED_BROADCAST, m_options.port};
    size_t sent = 0;
    size_t failed = 0;
    int lastError = 0;
    for (const auto& reply : response.replies) {
        // The delay applies to each reply in turn: 3 replies at 200 ms take at least 600 ms, and
        // no other request is read meanwhile.
        if (m_options.delayMs > 0 && !pause(m_options.delayMs))
            break;
        if (m_socket.sendTo(reply, to) < 0) {
            ++failed;
            lastError = errno;
        } else {
            ++sent;
        }
    }

    std::string line = EndpointText(from) + " " + response.description + "; " +
                       std::to_string(sent) + " replies sent to " + EndpointText(to);
    if (failed > 0)
        line += ", " + std::to_string(failed) + " failed (" + std::strerror(lastError) + ")";
    log(line);
    // Waiters learn of the request only once its replies are out.
    std::lock_guard lock(m_mutex);
    // Counted even when sends failed or stop() cut the replies short, so a waiter is not left to
    // time out.
    ++m_served;
    m_handled.notify_all();
}

// The deadline is fixed once, so a wait that ends early only goes round for the rest: after 30 of
// 100 ms, 70 remain. No socket is watched here; datagrams stay queued until run() reads again.
bool SimServer::pause(unsigned ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Rounded up: poll's milliseconds must not end the wait early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return !m_stopping;
        if (m_poll.wait({}, left).woken || m_stopping)
            return false;
    }
}

// Quiet silences only the fallback to stderr; a sink still gets its lines.
void SimServer::log(const std::string& line) const {
    if (m_log)
        m_log(line);
    else if (!m_options.quiet)
        std::cerr << "velqor-sim: " << line << '\n';
}

} // namespace velqor::sim
