#pragma once
// One remote light-agent connection: a VELTRA::Socket whose messages travel inside
// a TLS session authenticated with a pre-shared key. A frame is the payload length
// as ten zero-padded decimal digits followed by the payload.
#include "vlsocket/Socket.h"

#include <Poco/Logger.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace VELTRA {

class TLSPSKSocket : public Socket {
public:
    // Waits that one read or write survives before the connection counts as lost.
    static constexpr int MaxWaits = 10;
    // Largest scratch area of one TLS read.
    static constexpr int ReadChunk = 10240;
    // Frames announcing more than this, or than the read limit (Socket::SetReadLimit), are
    // refused (the connection is then closed).
    static constexpr int MaxFrameLength = static_cast<int>(Socket::MaxMessageSize);

    TLSPSKSocket();
    // An accepted connection; starts closed (state 3) and without a session.
    TLSPSKSocket(Poco::Net::StreamSocket socket, Poco::Net::SocketAddress address, SSL_CTX* context);
    ~TLSPSKSocket() override;

    // A client connection to a remote scan server with the given identity and key;
    // null when connecting or the handshake fails (within `timeout`).
    static std::shared_ptr<TLSPSKSocket> ConnectClient(const std::string& address, const std::string& identity,
                                                       const std::string& key, const Poco::Timespan& timeout);

    void SSLConnection(SSL* session);
    void SSLBIO(BIO* bio);
    SSL* Session() const { return m_ssl; }

    int Send(const std::string& payload) override;
    int Read(std::string& out) override;
    int Read(std::string& out, unsigned int) override;
    int ReadLength(std::string& buffer);
    int ReadNBytes(std::string& buffer, unsigned int n);

    void SSLClose();
    void Close() override;
    void ForceClose() override;
    int Type() override { return 3; }
    std::string GetId() override;
    // A read tries again after each receive time-out (up to MaxWaits times): the peer is
    // silent once the read has waited a whole receive time-out since it began or since
    // the last bytes came.
    bool PeerSilent() override;

    static void ClearSSLError();
    // Text of the thread's last OpenSSL error (for log lines).
    static std::string ErrorText(unsigned long code);
    // Non-blocking mode of the descriptor (the handshake runs non-blocking).
    bool SetNonBlocking(bool on);

protected:
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    BIO* m_bio = nullptr;
    Poco::Logger& m_tlsLogger;
    // One TLS operation at a time on the session: a close from the pool never
    // runs while the worker still reads or writes.
    std::mutex m_io;
    bool m_fatal = false;

private:
    // Marks a read in progress for PeerSilent, from its start to its end.
    class SilenceWatch;
    int readNBytesLocked(std::string& buffer, unsigned int n);
    int readLengthLocked(std::string& buffer);
    void sslCloseLocked();
    // Client connections own their context and credentials.
    SSL_CTX* m_ownedContext = nullptr;
    std::string m_clientIdentity;
    std::string m_clientKey;
    // Since when the read in progress has had no byte (steady clock, nanoseconds; 0: no
    // read waits), and the receive time-out it waits under (microseconds).
    std::atomic<std::int64_t> m_silentSince{0};
    std::atomic<std::int64_t> m_silenceLimit{0};
    friend unsigned int psk_client_cb(SSL*, const char*, char*, unsigned int, unsigned char*, unsigned int);
};

unsigned int psk_client_cb(SSL* ssl, const char* hint, char* identity, unsigned int maxIdentityLen, unsigned char* psk,
                           unsigned int maxPskLen);

// SIGPIPE must not end the process when a peer vanishes during a TLS write.
void IgnoreSigPipe();

} // namespace VELTRA
