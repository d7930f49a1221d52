/*
 * Applies the Amavis entry of a configuration answer to the mail filter's files and restarts its
 * service when something changed. update_setting() is the entry point: it parses the entry, lets
 * IsUpdateNeeded() decide by file times and a checksum, writes the disclaimers, sender lists and
 * property file, restarts Amavis and finally records the new file times. That order matters,
 * because the recorded times tell the handler's own writes from later edits. m_config, m_blackList
 * and m_whiteList are working data for one update and are emptied by UnloadAmavisConifg().
 * Separately, a checker thread started by init() keeps the installed flag current until stop().
 */
#include "vlb2bclientd/AmavisConfigHandler.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/BoundedCommand.h"
#include "vlb2bclientd/ModuleEntry.h"

#include "vlavclientintf/FileSetting.h"
#include "vlutil/SystemPath.h"

#include <Poco/Checksum.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <google/protobuf/text_format.h>

#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>

namespace VELTRA {

namespace Proto = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

// Amavis and its helpers run as their own user and read these files.
constexpr mode_t NewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

std::string TextFormat(const google::protobuf::Message& message)
{
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    return text;
}

} // namespace

AmavisConfigHandler::AmavisConfigHandler() : AmavisConfigHandler(Options()) {}

// m_watched holds full paths, resolved once here. The Update methods are given the bare constants
// instead and add the installation root themselves, so an entry of m_watched must not be passed to
// them.
AmavisConfigHandler::AmavisConfigHandler(Options options)
    : m_options(options),
      m_watched{Veltra::SystemPath(Amavis::CFG_FILE_PATH),
                Veltra::SystemPath(Amavis::BL_CFG_FILE_PATH),
                Veltra::SystemPath(Amavis::WL_CFG_FILE_PATH),
                Veltra::SystemPath(Amavis::AV_DISCLAIMER_FILE_PATH),
                Veltra::SystemPath(Amavis::AV_DISCLAIMER_HTML_FILE_PATH),
                Veltra::SystemPath(Amavis::DISCLAIMER_FILE_PATH),
                Veltra::SystemPath(Amavis::DISCLAIMER_HTML_FILE_PATH)},
      m_logger(Poco::Logger::get("AmavisCfgHandler")),
      m_checkerLogger(Poco::Logger::get("AmavisInstallationChecker"))
{
}

// The checker's pass captures `this`, so the thread has to be joined before any member goes away.
AmavisConfigHandler::~AmavisConfigHandler()
{
    stop();
}

// Can be called again: a checker that is still running is stopped first, since m_thread runs the
// object m_checker owns, and replacing it under a live thread would leave that thread with a
// destroyed object. m_host also opens the gate in IsUpdateNeeded(), which refuses every update
// while it is null.
void AmavisConfigHandler::init(IHost* host)
{
    UnloadAmavisConifg();
    m_host = host;
    stop();
    m_checker = std::make_unique<B2B::PluginChecker>(
        [this] {
            const bool found = !B2B::PluginChecker::FirstExisting({Amavis::AMAVIS_PLUGIN_SRC_PATH}).empty();
            Installed(found);
            m_checkerLogger.information(
                Poco::format("Amavis plugin is %s", std::string(found ? "installed." : "not installed.")));
        },
        m_options.checkMilliseconds);
    m_thread.start(*m_checker);
}

// Does nothing when no checker exists, so init(), the destructor and the host may each call it.
// The cancel comes before the join because it wakes the waiting thread; otherwise the join could
// last a whole check interval. The checker is freed only once its thread has ended.
void AmavisConfigHandler::stop()
{
    if (!m_checker)
        return;
    m_checker->cancel();
    m_thread.join();
    m_checker.reset();
}

unsigned int AmavisConfigHandler::get_type_id()
{
    return B2B::ModuleId::AMVS;
}

// Returns false when the answer has no Amavis entry or the entry does not parse; in both cases no
// file is touched. An entry that parses gives true, also when nothing had to be changed.
bool AmavisConfigHandler::update_setting(const B2B::ConfRespMsg& answer)
{
    const auto* entry = B2B::FirstModuleEntry(answer, Proto::amavis);
    if (!entry)
        return false;
    ConfModuleAmavisMsg message;
    if (!message.ParseFromString(entry->conf())) {
        m_logger.error("Failed setting configuration from HQS");
        return false;
    }
    if (IsUpdateNeeded(message)) {
        UpdateDisclaimer(message, Amavis::DISCLAIMER_FILE_PATH, Amavis::DISCLAIMER_HTML_FILE_PATH);
        UpdateAVDisclaimer(message, Amavis::AV_DISCLAIMER_FILE_PATH, Amavis::AV_DISCLAIMER_HTML_FILE_PATH);
        UpdateBlackList(message, Amavis::BL_CFG_FILE_PATH);
        UpdateWhiteList(message, Amavis::WL_CFG_FILE_PATH);
        // Comes after the two sender lists: its closing unload empties m_blackList and
        // m_whiteList, which would otherwise still hold this answer's senders when the next answer
        // appends to them.
        UpdateAmavisConfig(message, Amavis::CFG_FILE_PATH);
        // A watched file the answer does not fill (a disclaimer the server leaves out) would
        // count as removed by someone else at every answer, and Amavis would be restarted
        // every minute: it is created empty instead.
        createMissingWatchedFiles();
        RestartAmavisServer();
        // Has to follow the writes above, or the handler's own files would look newer than
        // m_lastApplied at the next answer and be taken for somebody's edit.
        UpdateLastModifiedTimeStamp();
    }
    return true;
}

// An update is due when a watched file was changed or removed locally, or when the message differs
// from the last one remembered. The message is compared by the CRC-32 of its serialized bytes, so
// no copy of it is kept. A message that serializes to nothing carries no settings and is not
// applied.
bool AmavisConfigHandler::IsUpdateNeeded(const ConfModuleAmavisMsg& message)
{
    if (!m_host)
        return false;
    // Asked before the checksum, so that a local edit leads to a rewrite even though the server
    // keeps sending the same message.
    if (WasConfigModifiedByUser())
        return true;
    std::string wire;
    if (!message.SerializeToString(&wire) || wire.empty())
        return false;
    Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
    crc.update(wire.data(), static_cast<unsigned int>(wire.size()));
    if (crc.checksum() == m_checksum)
        return false;
    m_logger.information(Poco::format("updated config from hqs received. %s", TextFormat(message)));
    m_checksum = crc.checksum();
    return true;
}

// A file counts as modified when its time is strictly later than m_lastApplied, the newest time
// seen after the last update. With files written at 100 and 102, m_lastApplied is 102 and neither
// counts, while an edit at 150 does. The first hit ends the search.
bool AmavisConfigHandler::WasConfigModifiedByUser()
{
    for (const std::string& path : m_watched) {
        try {
            Poco::File file(path);
            // A missing file is routed into the handler below, so that it gives the same result as
            // one that vanishes between this test and the reading of its time: both mean an
            // update.
            if (!file.exists())
                throw Poco::FileNotFoundException(path);
            if (file.getLastModified() > m_lastApplied)
                return true;
        } catch (const Poco::FileNotFoundException& e) {
            m_logger.error(Poco::format("file not found %s", e.displayText()));
            return true;
        } catch (const Poco::FileAccessDeniedException& e) {
            m_logger.error(Poco::format("File Access denied: %s", e.displayText()));
            // A file that cannot be looked at is not proof of an edit; answering true would bring
            // a rewrite and a restart at every answer for as long as access is denied.
            return false;
        } catch (const Poco::Exception&) {
            m_logger.error("Failed with unknown exception: ");
            return false;
        }
    }
    return false;
}

// Raises m_lastApplied to the newest time among the watched files and never lowers it. Errors are
// handled per file, so one unreadable file does not keep the others from being counted.
void AmavisConfigHandler::UpdateLastModifiedTimeStamp()
{
    for (const std::string& path : m_watched) {
        try {
            const Poco::Timestamp modified = Poco::File(path).getLastModified();
            if (modified > m_lastApplied)
                m_lastApplied = modified;
        } catch (const Poco::FileNotFoundException& e) {
            m_logger.error(Poco::format("FileNotFoundException %s", e.displayText()));
        } catch (const Poco::FileAccessDeniedException& e) {
            m_logger.error(Poco::format("File Access denied: %s", e.displayText()));
        } catch (const Poco::Exception&) {
            m_logger.error(Poco::format("Failed for %s unknown exception ", path));
        }
    }
}

// Existing files are left alone, whatever they hold. An exception is swallowed per file, so the
// remaining paths still get their turn.
void AmavisConfigHandler::createMissingWatchedFiles()
{
    for (const std::string& path : m_watched) {
        try {
            if (!Poco::File(path).exists())
                WriteDataIntoFile(path, std::string());
        } catch (const Poco::Exception&) {
        }
    }
}

// Ends a non-empty text with a line break: "Hi" becomes "Hi\r\n", while "Hi\n" stays as it is.
// Empty text stays empty, so clearing a disclaimer gives an empty file rather than a blank line.
std::string AmavisConfigHandler::AppendNewLine(const std::string& text)
{
    if (!text.empty() && text.back() != '\n')
        return text + "\r\n";
    return text;
}

// Puts the same text into the plain and the HTML file. The line break is added before the
// comparison because the files hold the text in that form; comparing the raw source would find a
// difference every time.
bool AmavisConfigHandler::updateDisclaimerFiles(const std::string& source, const std::string& txtPath,
                                               const std::string& htmlPath)
{
    const std::string text = AppendNewLine(source);
    // Each of the two files is compared on its own: a removed or edited ".html" file beside
    // an unchanged ".txt" file is restored too.
    for (const std::string& path : {Veltra::SystemPath(txtPath), Veltra::SystemPath(htmlPath)}) {
        bool exists = false;
        try {
            exists = Poco::File(path).exists();
        } catch (const Poco::Exception&) {
        }
        // A file that already holds the text is not rewritten, which also leaves its modification
        // time alone. The existence test comes first because ReadFromFile() gives an empty string
        // for a missing file, which would equal an empty disclaimer.
        if (!exists || ReadFromFile(path) != text)
            WriteDataIntoFile(path, text);
    }
    return true;
}

bool AmavisConfigHandler::UpdateDisclaimer(const ConfModuleAmavisMsg& message, const std::string& txtPath,
                                           const std::string& htmlPath)
{
    // A field the server left out keeps the current files. A field that is present but empty is
    // different: it empties them.
    if (!message.has_disclaimer_text())
        return true;
    return updateDisclaimerFiles(message.disclaimer_text(), txtPath, htmlPath);
}

bool AmavisConfigHandler::UpdateAVDisclaimer(const ConfModuleAmavisMsg& message, const std::string& txtPath,
                                             const std::string& htmlPath)
{
    if (!message.has_av_handling_options() || !message.av_handling_options().has_disclaimer_text())
        return true;
    return updateDisclaimerFiles(message.av_handling_options().disclaimer_text(), txtPath, htmlPath);
}

// The list file is replaced as a whole by the senders collected in m_blackList, so senders the
// server has dropped disappear from it. Blank entries are skipped, as they would become blank
// lines in the file.
void AmavisConfigHandler::UpdateBlackList(const ConfModuleAmavisMsg& message, const std::string& path)
{
    for (const std::string& sender : message.blacklist_senders()) {
        if (!sender.empty())
            m_blackList.push_back(sender);
    }
    writeVecToFile(m_blackList, Veltra::SystemPath(path));
}

void AmavisConfigHandler::UpdateWhiteList(const ConfModuleAmavisMsg& message, const std::string& path)
{
    for (const std::string& sender : message.whitelist_senders()) {
        if (!sender.empty())
            m_whiteList.push_back(sender);
    }
    writeVecToFile(m_whiteList, Veltra::SystemPath(path));
}

// Fills m_config from the file at `path`, taken below the installation root. A missing file counts
// as success and gives an empty configuration, so the first update can create it. After an
// exception m_config is null and the result is false, and the caller must not use m_config then.
bool AmavisConfigHandler::LoadAmavisConfigFromFile(const std::string& path)
{
    m_logger.information(Poco::format(": Load configuration from File.: %s", std::string(Amavis::CFG_FILE_PATH)));
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config(new Poco::Util::PropertyFileConfiguration);
        const std::string full = Veltra::SystemPath(path);
        if (Poco::File(full).exists()) {
            // Read whole first: the property parser given a stream that fails (a folder at
            // the path) would never reach its end.
            std::ifstream file(full, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            std::istringstream in(text);
            config->load(in);
        }
        m_config = config;
        return true;
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Exception in Loading Cfg file from disk with %s ", e.displayText()));
        m_config.reset();
        return false;
    }
}

void AmavisConfigHandler::UnloadAmavisConifg()
{
    m_config.reset();
    m_blackList.clear();
    m_whiteList.clear();
}

// Loads the existing file, overwrites just the properties the message carries and writes the whole
// set back, so properties the server does not mention keep their values. The text is built in
// memory before the file is touched: an exception while setting a property leaves the old file in
// place.
bool AmavisConfigHandler::UpdateAmavisConfig(const ConfModuleAmavisMsg& message, const std::string& path)
{
    if (!LoadAmavisConfigFromFile(path))
        return false;
    m_logger.information(Poco::format("configuration received from HQS: >%s<", TextFormat(message)));
    bool ok = true;
    try {
        if (message.has_max_mail_scan_size())
            m_config->setUInt(Amavis::AMAVIS_MAX_SPAM_SCAN_SIZE, message.max_mail_scan_size());
        if (message.has_add_spam_hdr_all_mail())
            m_config->setString(Amavis::AMAVIS_SPAM_HDR_ALL_MAIL, message.add_spam_hdr_all_mail());
        if (message.has_enable_vir_scan())
            m_config->setBool(Amavis::AMAVIS_ENABLE_AV, message.enable_vir_scan());
        // The spam scan is always on once the server speaks of it; only the levels decide.
        if (message.has_enable_spam_scan())
            m_config->setBool(Amavis::AMAVIS_ENABLE_SPAM_SCAN, true);
        UpdateSpamLvlInfo(message);
        if (message.has_av_handling_options()) {
            const auto& av = message.av_handling_options();
            if (av.has_prepend_subject_mail())
                m_config->setString(Amavis::AMAVIS_PREPEND_SUB_INFECTED, av.prepend_subject_mail());
            // Any action other than quarantine writes false; a message without an action keeps the
            // stored value.
            if (av.has_action())
                m_config->setBool(Amavis::AMAVIS_QUARANTINE_VIRUS_EMAIL, av.action() == ConfModuleAmavisMsg::quarantine);
        }
        if (message.has_local_domains())
            m_config->setString(Amavis::AMAVIS_LOCAL_DOMAINS, message.local_domains());
        std::ostringstream out;
        m_config->save(out);
        ok = WriteDataIntoFile(Veltra::SystemPath(path), out.str());
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Exception: %s", e.displayText()));
        ok = false;
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("Exception: %s", std::string(e.what())));
        ok = false;
    }
    UnloadAmavisConifg();
    return ok;
}

// Writes a subject property and a disclaimer file for each level that has handling, then two
// values gathered over all levels. If levels 5 and 3 quarantine and 8 does not, the minimum level
// becomes 3; if 5 and 8 ask for reports, in that order, the reports property is "5,8". Needs a
// loaded m_config.
void AmavisConfigHandler::UpdateSpamLvlInfo(const ConfModuleAmavisMsg& message)
{
    std::string reports;
    // 100 stands for "no level quarantines": the test below accepts smaller levels only, so the
    // value can remain only when none was found.
    int lowestQuarantine = 100;
    for (const auto& option : message.spam_handling_options()) {
        if (!option.has_handling())
            continue;
        const auto& handling = option.handling();
        const std::string level = std::to_string(option.level());
        m_config->setString(std::string(Amavis::AMAVIS_SPAMHANDLING_LVL) + level, handling.prepend_subject_mail());
        WriteDataIntoFile(Veltra::SystemPath(std::string(Amavis::SPAM_DISCLAIMER_FILE_BASE_PATH) + level + ".txt"),
                          AppendNewLine(handling.disclaimer_text()));
        if (handling.enable_reports()) {
            if (!reports.empty())
                reports += ",";
            reports += level;
        }
        if (handling.has_action() && handling.action() == ConfModuleAmavisMsg::quarantine &&
            static_cast<int>(option.level()) < lowestQuarantine && option.level() < 100)
            lowestQuarantine = static_cast<int>(option.level());
    }
    m_config->setString(Amavis::AMAVIS_ENABLE_REPORTS_LVL, reports);
    // The property is removed rather than left, because the loaded file may still carry a
    // threshold from an earlier update.
    if (lowestQuarantine == 100)
        m_config->remove(Amavis::AMAVIS_MIN_SPAM_LEVEL);
    else
        m_config->setInt(Amavis::AMAVIS_MIN_SPAM_LEVEL, lowestQuarantine);
}

// The service is registered as "amavis" on some systems and as "amavisd" on others, so the second
// name is tried once the first fails. Each attempt has the full restart time-out.
bool AmavisConfigHandler::RestartAmavisServer()
{
    if (ExecuteCmd(Amavis::AMAVIS_RESTART_CMD, {"restart", "amavis"}))
        return true;
    m_logger.information("Failed executing command \"restart amavis\"; Trying with amavisd");
    if (ExecuteCmd(Amavis::AMAVIS_RESTART_CMD, {"restart", "amavisd"}))
        return true;
    m_logger.information("Failed executing command \"restart amavisd\"; user intervention required.");
    return false;
}

bool AmavisConfigHandler::ExecuteCmd(const std::string& command, const std::vector<std::string>& arguments)
{
    B2B::BoundedCommand::Command line{Veltra::SystemPath(command)};
    line.insert(line.end(), arguments.begin(), arguments.end());
    const int code = B2B::BoundedCommand::Run(line, m_options.restartTimeout);
    if (code == 0)
        return true;
    m_logger.error(Poco::format("restarting AMAVIS process failed. Error code -->%d {%s}", code,
                                std::string(std::strerror(code))));
    return false;
}

// Reads a bounded piece of the file for comparison with a disclaimer; a file that cannot be opened
// gives an empty string.
std::string AmavisConfigHandler::ReadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // One byte more than the limit, so that a longer file never equals a text of the limit.
    std::string content(Amavis::MAX_DISCLAIMER_READ + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file shorter than the buffer makes read() set the fail state, although its bytes did
    // arrive: for a 10-byte file gcount() is 10, and the padding after it is cut off.
    content.resize(in ? content.size() : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return content;
}

bool AmavisConfigHandler::WriteDataIntoFile(const std::string& path, const std::string& data)
{
    // The plug-in's folder may not be there yet (the answer came before the package):
    // without it no file could be written and every answer would count as a change.
    try {
        Poco::File(Poco::Path(path).parent()).createDirectories();
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("file %s Exception %s.", path, e.displayText()));
        return false;
    }
    if (VELTRA::WriteFileAtomically(path, data, NewFileMode))
        return true;
    m_logger.error(Poco::format("file %s Exception %s.", path, std::string(std::strerror(errno))));
    return false;
}

// Every line gets its own "\n", the last one included. An empty list still writes an empty file,
// which clears the old entries and keeps the watched path in existence.
void AmavisConfigHandler::writeVecToFile(const std::vector<std::string>& lines, const std::string& path)
{
    std::string content;
    for (const std::string& line : lines)
        content += line + "\n";
    WriteDataIntoFile(path, content);
}

} // namespace VELTRA
