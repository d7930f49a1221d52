/*
 * Carries out the profile commands of one peer: listing, creating, deleting, reloading, reading
 * and changing scan profiles. execute picks the action by the command word, and each action writes
 * its answer into the reply and marks the statistics element when it fails. Deleting and changing
 * first weigh the peer's identity against the profile's name and creator. Changes the engines must
 * know of are passed to the EngineManager after the profile itself has changed. Password values
 * are masked in the answers to get, set, unset and dump.
 */
#include "vlavserver/ProfileCommands.h"

#include "vlavserver/EngineManager.h"
#include "vlavserver/WorkerThread.h"

#include "remotescankey/ClientKeyMap.h"
#include "remotescankey/RemoteScanKeyFile.h"
#include "vlavcommon/AProfile.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/String.h>
#include <Poco/Util/PropertyFileConfiguration.h>

namespace VELTRA {

namespace {

const std::string InvalidCommand = "ERROR\nInvalid command:\n";
const std::string Masked = "********";
constexpr int32_t ErrorState = ObjectContainer::ScanResult::ERROR;

// Profiles root's programs depend on: never changed by another user.
const std::string DefaultName = "default";
const std::string OnAccessName = "SOA";
// The on-demand profile the GUI and the command-line client write as the user.
const std::string OnDemandName = "SOD";

// Both sides are lowered first, so a key written "proxypassword" is found by the word "Password"
// as well.
bool containsNoCase(const std::string& text, const std::string& word)
{
    return Poco::toLower(text).find(Poco::toLower(word)) != std::string::npos;
}

// Throws instead of writing a reply, so a request without a profile leaves execute by exception.
Poco::SharedPtr<ScanProfile> requireProfile(const CommandLine& request)
{
    auto profile = request.profile();
    if (profile.isNull())
        throw Poco::NullPointerException();
    return profile;
}

// A key whose change the engine manager is told about.
bool isNotifyingKey(const std::string& key)
{
    // The sections are looked for anywhere in the key. "common.ExcludePaths" notifies,
    // "Server.MaxProfilesPerUser" does not.
    return key.find("Update.") == std::string::npos && key.find("Server.") == std::string::npos;
}

// Counts the keys that hold a value in the profile's writeable configuration, walking the key tree
// with a stack instead of recursion. With "common.A" and "common.B" set, the root yields "common",
// which has no value itself, and the next round counts the two below it.
std::size_t ownKeyCount(const ScanProfile& profile)
{
    auto own = profile.writeable_configuration();
    if (!own)
        return 0;
    std::size_t count = 0;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string prefix = pending.back();
        pending.pop_back();
        Poco::Util::AbstractConfiguration::Keys keys;
        own->keys(prefix, keys);
        for (const auto& key : keys) {
            const std::string full = prefix.empty() ? key : prefix + "." + key;
            if (own->hasProperty(full))
                ++count;
            // Pushed even when it was counted, since a key may have both a value and keys below
            // it.
            pending.push_back(full);
        }
    }
    return count;
}

} // namespace

const std::string ProfileCommands::MaxProfilesKey = "Server.MaxProfilesPerUser";
const std::string ProfileCommands::PathListKey = "common.ExcludePaths";

ProfileCommands::ProfileCommands(PeerIdentity peer) : m_peer(std::move(peer)) {}

// The order of the tests carries the rule: root may change anything, the two reserved names are
// refused to others whoever created them, and the on-demand profile is open to all. Any other
// profile belongs to its creator: one created by uid 1000 is refused to uid 1001.
bool ProfileCommands::mayChange(const std::string& name, const ScanProfile& profile) const
{
    if (m_peer.isRoot())
        return true;
    if (name == DefaultName || name == OnAccessName)
        return false;
    if (name == OnDemandName)
        return true;
    // The known test comes first, because the uid of an unknown peer says nothing about who it is.
    return m_peer.known && profile.CreatorUid() == m_peer.uid;
}

// Stricter than mayChange for one name: users share the on-demand profile, so none but root may
// take it away from the others.
bool ProfileCommands::mayDelete(const std::string& name, const ScanProfile& profile) const
{
    if (m_peer.isRoot())
        return true;
    return name != OnDemandName && mayChange(name, profile);
}

void ProfileCommands::execute(CommandLine& request, std::string& reply, StatisticsElement& element)
{
    ProfileManager& profiles = ProfileManager::instance();
    EngineManager& engines = EngineManager::instance();
    const std::string argument = request.argument();
    // Appends to the reply, whereas several cases below replace it.
    auto fail = [&](const std::string& text) {
        reply += text;
        element.resultState = ErrorState;
    };

    switch (request.command()) {
    case CommandLine::PROFILES:
        for (const auto& name : profiles.profiles())
            reply += name + "\n";
        break;
    case CommandLine::NEW:
        create(argument, reply, element);
        break;
    case CommandLine::DELETE:
        remove(argument, reply, element);
        break;
    case CommandLine::RELOAD:
        profiles.reset(argument);
        // The second argument tells a change from a removal: it is false here and after set or
        // unset, and true in remove.
        engines.slot_profileChanged(request.profile(), false);
        reply = "OK\nConfiguration reloaded. Default profile set. Use 'dump' for more information.\n";
        break;
    case CommandLine::GET: {
        if (argument.empty()) {
            fail("ERROR\nMissing parameter to get (get:<section>.<key>)\n");
            break;
        }
        auto profile = requireProfile(request);
        // A missing key keeps its KeyNotFound answer; masking that too would make it look like a
        // password that is set.
        reply = profile->value(argument);
        // Password values never leave the server, whichever word asks for them.
        if (reply != AProfile::KeyNotFound && containsNoCase(argument, "Password"))
            reply = Masked;
        break;
    }
    case CommandLine::SET:
        set(request, reply, element);
        break;
    case CommandLine::UNSET:
        unset(request, reply, element);
        break;
    case CommandLine::DUMP:
        reply = PasswordProtection(requireProfile(request)->toString());
        break;
    default:
        fail(InvalidCommand);
        break;
    }
}

// Root may create any name and no limit is handed on. Other peers get a limit, except for the
// shared on-demand profile. Reserved names and unknown peers match no branch, so created stays
// false and they get the general failure reply.
void ProfileCommands::create(const std::string& name, std::string& reply, StatisticsElement& element)
{
    ProfileManager& profiles = ProfileManager::instance();
    bool created = false;
    if (m_peer.isRoot()) {
        created = profiles.create(name);
    } else if (name == OnDemandName) {
        // Shared by every user, held by none.
        created = profiles.create(name);
    } else if (m_peer.known && name != OnAccessName && name != DefaultName) {
        // The limit is read from the default profile, which mayChange reserves for root, so users
        // cannot raise it for themselves with set. Without a default profile, or without the key
        // in it, the built-in constant applies.
        auto defaults = profiles.defaultProfile();
        const unsigned limit =
            defaults ? defaults->getUInt(MaxProfilesKey, DefaultMaxProfilesPerUser) : DefaultMaxProfilesPerUser;
        created = profiles.create(name, m_peer.uid, limit);
    }
    if (created) {
        reply = "OK\nProfile created: " + name + "\n";
    } else {
        reply = "ERROR\nProfile creation failed: " + name + "\n";
        element.resultState = ErrorState;
    }
}

void ProfileCommands::remove(const std::string& name, std::string& reply, StatisticsElement& element)
{
    ProfileManager& profiles = ProfileManager::instance();
    if (name.empty()) {
        reply = "ERROR\nMissing profile to delete (delete:<profile>)\n";
        element.resultState = ErrorState;
        return;
    }
    // Rights are checked only for a profile that exists; an unknown name falls through to take,
    // which leads to the "does not exist" reply.
    if (auto existing = profiles.profile(name); existing && !mayDelete(name, *existing)) {
        reply = WorkerThread::PermissionDenied;
        element.resultState = ErrorState;
        return;
    }
    // take hands over the removed profile, which is still needed for the notice to the engines.
    // Its answer also settles the case of a profile that went away after the check above.
    auto removed = profiles.take(name);
    if (!removed) {
        reply = "ERROR\nProfile does not exist!\n";
        element.resultState = ErrorState;
        return;
    }
    // The engines and the filters let go of what they keep for the profile that went.
    EngineManager::instance().slot_profileChanged(removed, true);
    reply = "OK\nProfile deleted: " + name + "\n";
}

// Returns the request's profile if the peer may change it. A null result means that the refusal is
// already in the reply and the element, so the caller just returns. The name comes from the
// ProfileManager and is filled in even on refusal.
Poco::SharedPtr<ScanProfile> ProfileCommands::changeable(const CommandLine& request, std::string& name,
                                                         std::string& reply, StatisticsElement& element) const
{
    auto profile = requireProfile(request);
    name = ProfileManager::instance().name(profile);
    if (mayChange(name, *profile))
        return profile;
    reply = WorkerThread::PermissionDenied;
    element.resultState = ErrorState;
    return {};
}

// Handles each argument on its own and appends one answer for each. A refused argument does not
// undo earlier ones or stop later ones, but the error state it leaves stays for the whole request.
void ProfileCommands::set(CommandLine& request, std::string& reply, StatisticsElement& element)
{
    std::string profileName;
    auto profile = changeable(request, profileName, reply, element);
    if (!profile)
        return;
    bool notify = false;
    for (const auto& [key, value] : request.arguments()) {
        // Must come before the profile is touched: the pass phrase goes to its own file, not into
        // the profile.
        if (RemoteScanKeyFile::IsSettingKey(key)) {
            storePassPhrase(profileName, key, value, reply, element);
            continue;
        }
        // Standing before the limits, this lets a value that is already in place be repeated,
        // whatever its length.
        if (profile->value(key) == value) {
            reply += "OK\nNo changes made!\n";
            continue;
        }
        // The limit counts bytes, binds everyone but root, and a value of exactly that length
        // still passes.
        const std::size_t longest = key == PathListKey ? MaxPathListLength : MaxValueLength;
        if (!m_peer.isRoot() && value.size() > longest) {
            reply += Poco::format("ERROR\nValue too long (at most %z bytes)\n", longest);
            element.resultState = ErrorState;
            continue;
        }
        // Only a key new to the profile's own configuration is refused here. With MaxOwnKeys keys
        // present, an existing one can still be overwritten. The count is taken again for each
        // argument, so keys added earlier in the same request count too.
        if (!m_peer.isRoot() && ownKeyCount(*profile) >= MaxOwnKeys && !profile->writeable_configuration().isNull() &&
            !profile->writeable_configuration()->hasProperty(key)) {
            reply += Poco::format("ERROR\nToo many keys in the profile (at most %z)\n", MaxOwnKeys);
            element.resultState = ErrorState;
            continue;
        }
        if (!profile->setValue(key, value)) {
            reply += "ERROR\nMissing parameter to set (set:<section>.<key>=<value>)\n";
            element.resultState = ErrorState;
            continue;
        }
        // Once set, the flag stays set, and the engines are told once after the loop, however many
        // keys changed.
        notify = notify || isNotifyingKey(key);
        reply += Poco::format("OK\n(%s) parameter changed: %s = %s\n", profileName, key,
                              containsNoCase(key, "Password") ? Masked : value);
    }
    if (notify)
        EngineManager::instance().slot_profileChanged(profile, false);
}

// Follows the same pattern as set, but without the length and count limits, since it only takes
// keys away.
void ProfileCommands::unset(CommandLine& request, std::string& reply, StatisticsElement& element)
{
    std::string profileName;
    auto profile = changeable(request, profileName, reply, element);
    if (!profile)
        return;
    bool notify = false;
    for (const auto& [key, ignored] : request.arguments()) {
        // The empty value is what makes storePassPhrase remove the stored file instead of writing
        // it.
        if (RemoteScanKeyFile::IsSettingKey(key)) {
            storePassPhrase(profileName, key, std::string(), reply, element);
            continue;
        }
        // A key with an empty value is skipped without a line in the reply.
        if (profile->value(key).empty())
            continue;
        profile->deleteKey(key);
        notify = notify || isNotifyingKey(key);
        reply += Poco::format("OK\n(%s) parameter changed: %s = %s\n", profileName, key,
                              containsNoCase(key, "Password") ? Masked : std::string());
    }
    if (notify)
        EngineManager::instance().slot_profileChanged(profile, false);
}

void ProfileCommands::storePassPhrase(const std::string& profileName, const std::string& key, const std::string& value,
                                      std::string& reply, StatisticsElement& element)
{
    // The key is root's alone (the interpreter refuses it to others before it gets here).
    if (!m_peer.isRoot()) {
        reply += WorkerThread::PermissionDenied;
        element.resultState = ErrorState;
        return;
    }
    // The file comes first. If this step fails, the function returns with the profiles and the
    // pass phrase in use as they were.
    const bool stored = value.empty() ? RemoteScanKeyFile::Remove() : RemoteScanKeyFile::Write(value);
    if (!stored) {
        reply += "ERROR\nThe pass phrase could not be stored in " + RemoteScanKeyFile::Path() + "\n";
        element.resultState = ErrorState;
        return;
    }
    // Not in the profile files, which every user may read: a value left there goes.
    ProfileManager& profiles = ProfileManager::instance();
    // Both the default profile and the one addressed are cleared. Either pointer may be null,
    // hence the test.
    for (auto profile : {profiles.defaultProfile(), profiles.profile(profileName)}) {
        if (profile && profile->value(key) != AProfile::KeyNotFound)
            profile->deleteKey(key);
    }
    // Puts the new pass phrase into use in the running server; after a removal the built-in one
    // takes over.
    ClientKeyMap::SetDefaultPassPhrase(value.empty() ? ClientKeyMap::BuiltInPassPhrase : value);
    reply += Poco::format("OK\n(%s) parameter changed: %s = %s\n", profileName, key, Masked);
}

// Masks a dump line by line. In "DB.Password = abc" the word starts at 3, so the first 14
// characters stay and the rest becomes a mask of fixed length, which does not show how long the
// value was. An empty value after "= " is masked as well.
std::string ProfileCommands::PasswordProtection(const std::string& dump)
{
    // A value line reads "<key> = <value>"; a key ending in "Password" puts the value
    // 11 characters after the start of that word.
    static const std::string Word = "password";
    static const std::string::size_type ValueOffset = Word.size() + 3;
    std::string result;
    std::string::size_type start = 0;
    while (start < dump.size()) {
        auto end = dump.find('\n', start);
        std::string line = dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A final newline ends the loop instead of yielding an extra empty line, while a last line
        // without one gains it in the result.
        start = end == std::string::npos ? dump.size() : end + 1;
        if (line.size() >= Word.size()) {
            const auto position = Poco::toLower(line).find(Word);
            // A line where the word ends too close to the line's end holds no value to
            // hide (a block header, a value ending in the word): it stays as it is.
            if (position != std::string::npos && position + ValueOffset <= line.size())
                line = line.substr(0, position + ValueOffset) + "XXXXXXXX";
        }
        result += line + "\n";
    }
    return result;
}

} // namespace VELTRA
