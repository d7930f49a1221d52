/*
 * Evaluates the user's condition at construction and again in initialize, which then creates the
 * receiver unless one exists; uninitialize destroys it, which waits for its worker.
 */
#include "vlesclientd/AVSetting/Subsystem.h"

#include "vlesclientd/AVSetting/User.h"

namespace Veltra {
namespace AVSetting {

Subsystem::Subsystem()
{
    User::UpdateEnabledCondition();
}

Subsystem::~Subsystem() = default;

void Subsystem::initialize(Poco::Util::Application&)
{
    User::UpdateEnabledCondition();
    if (!m_receiver)
        m_receiver = std::make_unique<MessageReceiver>();
}

void Subsystem::uninitialize()
{
    m_receiver.reset();
}

} // namespace AVSetting
} // namespace Veltra
