/*
 * Tells whether the process has a network namespace apart from process 1's, and adds a /32 address
 * to the loopback interface through one rtnetlink exchange. The request is built in a fixed
 * buffer, attributes after the fixed part and the header last, then sent to the kernel, whose
 * single answer is read back and turned into an errno. The socket lives only for that one call.
 * The two functions share no state, and adding an address does not itself check the namespace, so
 * that is up to the caller.
 */
#include "LoopbackAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace velqor::net {

namespace {

// Closes the netlink socket on every way out.
class NetlinkSocket {
public:
    NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Writes one attribute at offset used and advances used by the padded size, so the next one starts
// aligned. The caller must leave room in message: a 4-byte address takes 8 bytes.
void AppendAttribute(std::array<uint8_t, 64>& message, size_t& used, uint16_t type,
                     const void* data, uint16_t size) {
    rtattr attribute{};
    attribute.rta_type = type;
    attribute.rta_len = static_cast<uint16_t>(RTA_LENGTH(size));
    std::memcpy(message.data() + used, &attribute, sizeof attribute);
    std::memcpy(message.data() + used + RTA_LENGTH(0), data, size);
    used += RTA_SPACE(size);
}

} // namespace

bool InOwnNetworkNamespace() {
    struct stat own {};
    struct stat first {};
    if (::stat("/proc/self/ns/net", &own) != 0)
        return false;
    if (::stat("/proc/1/ns/net", &first) != 0)
        return true;
    // A namespace is identified by device and inode together, so a difference in either means
    // another namespace.
    return own.st_dev != first.st_dev || own.st_ino != first.st_ino;
}

int AddLoopbackAddress(uint32_t address) {
    const unsigned loopback = ::if_nametoindex("lo");
    if (loopback == 0)
        return errno;
    NetlinkSocket netlink;
    // Here and below, the errno to return is read before the destructor closes the socket, so
    // close cannot change it.
    if (netlink.fd() < 0)
        return errno;

    std::array<uint8_t, 64> message{};
    // Starts after the header and ifaddrmsg, at 24 bytes; the two attributes below bring it to 40
    // of the 64.
    size_t used = NLMSG_LENGTH(sizeof(ifaddrmsg));
    ifaddrmsg request{};
    request.ifa_family = AF_INET;
    request.ifa_prefixlen = 32;
    request.ifa_scope = RT_SCOPE_HOST;
    request.ifa_index = loopback;
    std::memcpy(message.data() + NLMSG_HDRLEN, &request, sizeof request);
    const uint32_t networkOrder = htonl(address);
    AppendAttribute(message, used, IFA_LOCAL, &networkOrder, sizeof networkOrder);
    AppendAttribute(message, used, IFA_ADDRESS, &networkOrder, sizeof networkOrder);
    // Filled in last because nlmsg_len must cover the attributes too.
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(used);
    header.nlmsg_type = RTM_NEWADDR;
    // NLM_F_ACK makes the kernel answer on success as well; without it the recv below would block.
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL;
    header.nlmsg_seq = 1;
    std::memcpy(message.data(), &header, sizeof header);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.fd(), message.data(), used, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return errno;

    // The kernel's answer is an error message; error 0 is the acknowledgement.
    std::array<uint8_t, 512> answer{};
    const long size = ::recv(netlink.fd(), answer.data(), answer.size(), 0);
    if (size < 0)
        return errno;
    if (static_cast<size_t>(size) < NLMSG_LENGTH(sizeof(nlmsgerr)))
        return EPROTO;
    nlmsghdr reply{};
    std::memcpy(&reply, answer.data(), sizeof reply);
    if (reply.nlmsg_type != NLMSG_ERROR)
        return EPROTO;
    nlmsgerr result{};
    std::memcpy(&result, answer.data() + NLMSG_HDRLEN, sizeof result);
    // The kernel sends errno negated: -EEXIST becomes EEXIST, which counts as success because the
    // address is there.
    const int error = -result.error;
    return error == EEXIST ? 0 : error;
}

} // namespace velqor::net
