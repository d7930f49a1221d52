#include "scancache/ContentDigest.h"

#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace VELTRA {

namespace {

constexpr std::size_t ReadBlock = 64 * 1024;
// A file that tells no size (as many in /proc) is not read a byte at a time.
constexpr off_t MinBlock = 4096;

// Fetched once for the process: an init with a fetched digest skips the provider look-up
// (and its lock) that an init with EVP_sha256() makes every time.
const EVP_MD* sha256()
{
    static const EVP_MD* const digest = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return digest;
}

} // namespace

void ContentDigest::Free::operator()(EVP_MD_CTX* context) const
{
    EVP_MD_CTX_free(context);
}

ContentDigest::ContentDigest() : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context.get(), sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

ContentDigest::~ContentDigest() = default;
ContentDigest::ContentDigest(ContentDigest&&) noexcept = default;
ContentDigest& ContentDigest::operator=(ContentDigest&&) noexcept = default;

void ContentDigest::restartIfFinished()
{
    if (m_finished) {
        EVP_DigestInit_ex(m_context.get(), sha256(), nullptr);
        m_finished = false;
    }
}

void ContentDigest::update(const void* data, std::size_t length)
{
    restartIfFinished();
    if (length > 0) {
        EVP_DigestUpdate(m_context.get(), data, length);
        m_fed = true;
    }
}

void ContentDigest::reset()
{
    if (!m_finished && m_fed) {
        m_finished = true; // started afresh at the next use
    }
    m_fed = false;
}

std::string ContentDigest::finish()
{
    restartIfFinished();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_context.get(), out, &size);
    m_finished = true;
    m_fed = false;
    return std::string(reinterpret_cast<const char*>(out), size);
}

std::string ContentDigest::OfFile(int descriptor, std::uint64_t& length)
{
    std::string content;
    bool kept = false;
    return OfFile(descriptor, length, content, 0, kept);
}

std::string ContentDigest::OfFile(int descriptor, std::uint64_t& length, std::string& content, std::size_t keepLimit,
                                  bool& kept, std::int64_t knownSize)
{
    length = 0;
    content.clear();
    kept = false;
    struct stat st {};
    if (descriptor < 0)
        return {};
    if (knownSize >= 0)
        st.st_size = static_cast<off_t>(knownSize);
    else if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // A small file needs no full-sized block; one that grows while it is read is still
    // read to its end, block by block. The block and the digest are the thread's own,
    // kept from file to file: making them anew costs more than reading a small file.
    const auto blockSize =
        static_cast<std::size_t>(std::clamp<off_t>(st.st_size + 1, MinBlock, static_cast<off_t>(ReadBlock)));
    thread_local std::vector<unsigned char> block;
    if (block.size() < blockSize)
        block.resize(blockSize);
    thread_local ContentDigest digest;
    digest.reset(); // nothing of a file whose reading failed
    bool keeping = static_cast<std::uint64_t>(st.st_size) <= keepLimit;
    if (keeping)
        content.reserve(static_cast<std::size_t>(st.st_size));
    for (;;) {
        const ssize_t n = ::pread(descriptor, block.data(), blockSize, static_cast<off_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            content.clear();
            digest.reset();
            return {};
        }
        if (n == 0)
            break;
        digest.update(block.data(), static_cast<std::size_t>(n));
        length += static_cast<std::uint64_t>(n);
        if (keeping && length > keepLimit) {
            keeping = false; // it grew: not kept after all
            std::string().swap(content);
        }
        if (keeping)
            content.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(n));
        // A regular file gives fewer bytes than asked for only at its end: the read that
        // would say so once more is saved.
        if (static_cast<std::size_t>(n) < blockSize)
            break;
    }
    kept = keeping;
    return digest.finish();
}

} // namespace VELTRA
