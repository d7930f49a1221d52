#pragma once
// The strong digest (SHA-256) that decides whether a local file is known clean: fed with
// the bytes an engine reads, in the order it reads them, and taken again over the whole
// file by a lookup. A short or non-cryptographic hash would let a crafted file borrow a
// clean file's verdict.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace VELTRA {

class ContentDigest {
public:
    static constexpr std::size_t Size = 32;

    ContentDigest();
    ~ContentDigest();
    ContentDigest(ContentDigest&&) noexcept;
    ContentDigest& operator=(ContentDigest&&) noexcept;
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    void update(const void* data, std::size_t length);
    // The digest of everything fed so far (Size bytes); the digest starts afresh after.
    std::string finish();
    // Forgets what was fed; the digest starts afresh.
    void reset();

    // The digest of the whole file behind `descriptor`, read from its start; `length`
    // receives the number of bytes read. Empty when the file cannot be read.
    static std::string OfFile(int descriptor, std::uint64_t& length);
    // As above; a file of at most `keepLimit` bytes also leaves the bytes read in
    // `content` (and `kept` true), a larger one leaves `content` empty. A `knownSize` of 0
    // or more is the caller's word that the descriptor is a regular file of about that
    // size (it is still read to its end): the descriptor is not asked again.
    static std::string OfFile(int descriptor, std::uint64_t& length, std::string& content, std::size_t keepLimit,
                              bool& kept, std::int64_t knownSize = -1);

private:
    void restartIfFinished();

    struct Free {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_context;
    bool m_finished = false; // finalised: initialised again before the next use
    bool m_fed = false;
};

} // namespace VELTRA
