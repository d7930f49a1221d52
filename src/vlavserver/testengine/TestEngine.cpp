// A scriptable engine plug-in for the scan server's own tests. It is loaded through
// the class loader exactly like the real plug-ins. Its behaviour comes from the shared
// profile file, read when the engine starts ("<Section>.TestInit", ".TestName",
// ".TestClean", ".TestUpdate", ".TestLastUpdate", ".DBPath", ".TestBoot" = clean, infected
// or throw for the boot sector), and from the scanned file:
// the EICAR test string is a detection, "VLTEST-THROW-<Section>" or "VLTEST-THROW-ALL"
// makes the scan throw, and "VLTEST-HOLD-<Section>:<path>" (at the end of the file) makes
// the scan wait until the FIFO at <path> has been opened and closed by a writer; a scan
// that finds the archive-scan abort flag set after that wait reports "Aborted".
#include "vlengine/AScanEngine.h"

#include "vlavcommon/ObjectContainer.h"
#include "vlutil/SystemPath.h"

#include <Poco/AutoPtr.h>
#include <Poco/ClassLibrary.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace VELTRA {

class TestEngine : public AScanEngine {
public:
    std::string name() const override { return m_name; }

    bool initCore(ScanProfile::EngineSection section) override
    {
        m_section = ScanProfile::sectionToString(section);
        try {
            Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config(
                new Poco::Util::PropertyFileConfiguration(Veltra::SystemPath("/etc/veltra/vlav.ini")));
            m_name = config->getString(m_section + ".TestName", "TestEngine");
            m_clean = config->getBool(m_section + ".TestClean", true);
            m_update = config->getBool(m_section + ".TestUpdate", true);
            m_lastUpdate = config->getString(m_section + ".TestLastUpdate", "");
            m_database = config->getString(m_section + ".DBPath", "/test/db");
            m_initialized = config->getBool(m_section + ".TestInit", true);
            m_boot = config->getString(m_section + ".TestBoot", "clean");
        } catch (const Poco::Exception&) {
            m_initialized = false;
        }
        return m_initialized;
    }
    bool isInitialized() const override { return m_initialized; }
    void uninitCore() override { m_initialized = false; }
    bool updateCore() override { return m_update; }
    bool cleanEngineMemory() override { return m_clean; }
    InfoMap coreInfo() override
    {
        InfoMap info;
        info["Engine"] = m_name;
        info["LastUpdate"] = m_lastUpdate;
        return info;
    }
    InfoMap baseInfo() override
    {
        InfoMap info;
        info["Base"] = m_section;
        return info;
    }
    std::string database() const override { return m_database; }
    ObjectPtr scanBootSector(const ProfilePtr&) override
    {
        if (m_boot == "throw")
            throw std::runtime_error("scripted boot-sector failure");
        auto object = std::make_shared<ObjectContainer>("#BootSector");
        if (m_boot == "infected")
            object->addScanResult(ObjectContainer::ScanResult::INFECTED, "#BootSector", m_section,
                                  "Boot-Test-" + m_section, 0);
        object->setEngineResult(object->state(), m_section, m_name);
        return object;
    }
    void scanFilePath(ObjectPtr& object, const ProfilePtr&) override { scan(object); }
    void scanFileLocalIO(ObjectPtr& object, const ProfilePtr&, CacheKey&) override { scan(object); }
    void scanFileNetworkIO(ObjectPtr& object, const ProfilePtr&, std::shared_ptr<Socket>, CacheKey&) override
    {
        scan(object);
    }
    void resetProfileHandles(const ProfilePtr&) override {}
    std::string libName() const override { return "testengine"; }

private:
    void scan(ObjectPtr& object)
    {
        std::ifstream in(object->filePath(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find("VLTEST-THROW-" + m_section) != std::string::npos ||
            content.find("VLTEST-THROW-ALL") != std::string::npos)
            throw std::runtime_error("scripted failure");
        const std::string hold = "VLTEST-HOLD-" + m_section + ":";
        if (const auto at = content.find(hold); at != std::string::npos) {
            std::ifstream fifo(content.substr(at + hold.size()));
            std::string ignored((std::istreambuf_iterator<char>(fifo)), std::istreambuf_iterator<char>());
            if (isSODArchiveScanAborted())
                object->addScanResult(ObjectContainer::ScanResult::SUSPICIOUS, object->filePath(), m_section,
                                      "Aborted", 0);
        }
        if (content.find(std::string("EICAR-STANDARD-") + "ANTIVIRUS-TEST-FILE") != std::string::npos)
            object->addScanResult(ObjectContainer::ScanResult::INFECTED, object->filePath(), m_section,
                                  "EICAR-Test-File", 0);
        object->setEngineResult(object->state(), m_section, m_name);
    }

    std::string m_section = "INVALID";
    std::string m_name = "TestEngine";
    std::string m_lastUpdate;
    std::string m_database;
    std::string m_boot = "clean";
    bool m_clean = true;
    bool m_update = true;
    bool m_initialized = false;
};

} // namespace VELTRA

POCO_BEGIN_MANIFEST(VELTRA::AScanEngine)
    POCO_EXPORT_CLASS(VELTRA::TestEngine)
POCO_END_MANIFEST
