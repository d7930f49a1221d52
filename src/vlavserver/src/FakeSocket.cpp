/*
 * Keeps the last text given to Send and lets Read hand it back, answering its length.
 */
#include "vlavserver/FakeSocket.h"

namespace VELTRA {

FakeSocket::~FakeSocket() = default;

int FakeSocket::Send(const std::string& text)
{
    m_reply = text;
    return 0;
}

int FakeSocket::Read(std::string& text)
{
    text = m_reply;
    return static_cast<int>(text.size());
}

} // namespace VELTRA
