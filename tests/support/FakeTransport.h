#pragma once
// A transport without sockets: it records every frame broadcast and lets a test
// hand datagrams to the exchange as the receiver thread would.

#include "FrameTransport.h"

#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace velqor::test {

class FakeTransport : public net::FrameTransport {
public:
    [[nodiscard]] bool start(net::DatagramBatchHandler onBatch) override;
    void refreshAdapterSlots(std::span<const net::HostAddress> addresses) override;
    void broadcastFrame(std::span<const uint8_t> frame) override;
    void shutdown() override;
    void resumeReceiving() override;
    std::vector<std::string> boundInterfaceNames() const override;
    bool receiving() const override;
    uint64_t kernelDrops() const override;
    int receiveQueueBytes() const override { return 0; }

    // What a full kernel queue would have dropped by now.
    void setKernelDrops(uint64_t drops);
    // Times the taker said it had no room, and times reading was resumed.
    int pausesAsked() const;
    int resumes() const;

    // As the receiver thread hands over one wake-up's datagrams (any thread).
    // Ignored once shut down. Returns what the taker answered: false when full.
    bool receive(std::vector<net::ReceivedDatagram> batch);
    bool receive(std::vector<uint8_t> datagram, net::Endpoint sender = {0x7F000001, 1901});

    // Every frame broadcast so far, in order. Before the first refresh nothing is
    // sent, as no slot is bound yet.
    std::vector<std::vector<uint8_t>> sent() const;
    void clearSent();

private:
    mutable std::mutex m_mutex;
    net::DatagramBatchHandler m_onBatch;
    bool m_started = false;
    bool m_stopped = false;
    std::vector<std::string> m_interfaces;
    std::vector<std::vector<uint8_t>> m_sent;
    uint64_t m_kernelDrops = 0;
    int m_pausesAsked = 0;
    int m_resumes = 0;
};

} // namespace velqor::test
