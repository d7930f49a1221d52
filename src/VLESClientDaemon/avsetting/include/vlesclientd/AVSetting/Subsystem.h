#pragma once
// The settings the client daemon sends: the receiver that applies them, and the user's
// on/off choice turned into its enabling condition from the start on (also when a
// configuration file holds it and no client daemon has connected yet).
#include "vlesclientd/AVSetting/MessageReceiver.h"

#include <Poco/Util/Subsystem.h>

#include <memory>

namespace Veltra {
namespace AVSetting {

class Subsystem : public Poco::Util::Subsystem {
public:
    Subsystem();
    ~Subsystem() override;

    const char* name() const override { return "Subsystem"; }
    void initialize(Poco::Util::Application& app) override;
    void uninitialize() override;

private:
    std::unique_ptr<MessageReceiver> m_receiver;
};

} // namespace AVSetting
} // namespace Veltra
