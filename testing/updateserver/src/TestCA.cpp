/*
 * Makes a CA and server certificates by running `openssl` on files in a temporary folder, and
 * points SSL_CERT_FILE at the CA for as long as a TrustScope lives. The constructor creates the CA
 * first, since issue() signs with its key and certificate files. Each issued certificate gets its
 * own file names from m_serial, which is not locked, so issue() calls on one object must not
 * overlap.
 */
#include "testing/TestCA.h"

#include <Poco/FileStream.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace VeltraTesting {

void RunOpenSsl(const std::vector<std::string>& arguments)
{
    Poco::Pipe errors;
    Poco::ProcessHandle process = Poco::Process::launch("openssl", arguments, nullptr, nullptr, &errors);
    Poco::PipeInputStream errorStream(errors);
    std::string text;
    // Reads the error output to its end before waiting: a child blocked on a full pipe would never
    // exit.
    Poco::StreamCopier::copyToString(errorStream, text);
    if (process.wait() != 0) {
        std::string command = "openssl";
        for (const auto& argument : arguments)
            command += " " + argument;
        throw std::runtime_error(command + " failed: " + text);
    }
}

TestCA::TestCA() : m_caFile(m_dir / "ca.pem"), m_caKey(m_dir / "ca.key")
{
    // Elliptic-curve keys: quick to make, accepted by every cipher list the clients use.
    RunOpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                m_caKey, "-out", m_caFile, "-days", "2", "-subj", "/CN=Veltra Test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    m_server = issue("localhost", {"DNS:localhost", "IP:127.0.0.1"});
}

TestCA::Certificate TestCA::issue(const std::string& commonName, const std::vector<std::string>& altNames) const
{
    const std::string base = m_dir / ("server" + std::to_string(m_serial));
    Certificate result{base + ".pem", base + ".key"};
    std::string names;
    for (const auto& name : altNames)
        names += (names.empty() ? "" : ",") + name;
    {
        // The block closes the file, so that its text is on disk before `openssl` reads it.
        Poco::FileOutputStream ext(base + ".ext");
        ext << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
        if (!names.empty())
            ext << "subjectAltName=" << names << "\n";
    }
    RunOpenSsl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                result.keyFile, "-out", base + ".csr", "-subj", "/CN=" + commonName});
    RunOpenSsl({"x509", "-req", "-in", base + ".csr", "-CA", m_caFile, "-CAkey", m_caKey, "-set_serial",
                std::to_string(1000 * ::getpid() + m_serial), "-days", "2", "-extfile", base + ".ext", "-out",
                result.certFile});
    ++m_serial;
    return result;
}

TestCA::TrustScope::TrustScope(const TestCA& ca)
{
    if (const char* previous = std::getenv("SSL_CERT_FILE")) {
        m_hadPrevious = true;
        // Copied, because the setenv below may invalidate the pointer from getenv.
        m_previous = previous;
    }
    ::setenv("SSL_CERT_FILE", ca.caFile().c_str(), 1);
}

TestCA::TrustScope::~TrustScope()
{
    // A variable that was set but empty is restored as empty, not removed. Nested scopes must end
    // in reverse order to get back to the first setting.
    if (m_hadPrevious)
        ::setenv("SSL_CERT_FILE", m_previous.c_str(), 1);
    else
        ::unsetenv("SSL_CERT_FILE");
}

} // namespace VeltraTesting
