#pragma once
// An observer for the default notification centre that, unlike Poco's NObserver, holds
// no lock while its handler runs and looks at nothing but the notification's class
// before calling it. Every post reaches every observer of the centre; with NObserver a
// handler that waits for another thread (stopping protection waits for the threads that
// post file events) blocks every post of that thread on its observer: a deadlock.
//
// Removing the observer (NotificationCenter::removeObserver) waits for handler calls
// still running on other threads; it must not be done from within the same observer's
// own handler.
#include <Poco/AbstractObserver.h>
#include <Poco/AutoPtr.h>
#include <Poco/Notification.h>

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace Veltra {
namespace Notification {

template <class C, class N>
class Observer : public Poco::AbstractObserver {
public:
    using Callback = void (C::*)(const Poco::AutoPtr<N>&);

    Observer(C& object, Callback method) : m_object(&object), m_method(method), m_state(std::make_shared<State>()) {}
    Observer(const Observer& other)
        : Poco::AbstractObserver(other)
        , m_object(other.m_object)
        , m_method(other.m_method)
        , m_state(std::make_shared<State>())
    {
    }
    Observer& operator=(const Observer&) = delete;

    void notify(Poco::Notification* notification) const override
    {
        N* typed = dynamic_cast<N*>(notification);
        if (!typed)
            return;
        std::shared_lock<std::shared_mutex> lock(m_state->mutex);
        if (!m_state->enabled)
            return;
        Poco::AutoPtr<N> pointer(typed, true);
        (m_object->*m_method)(pointer);
    }
    bool equals(const Poco::AbstractObserver& other) const override
    {
        const auto* same = dynamic_cast<const Observer*>(&other);
        return same && same->m_object == m_object && same->m_method == m_method;
    }
    bool accepts(Poco::Notification* notification, const char* = nullptr) const override
    {
        return dynamic_cast<N*>(notification) != nullptr;
    }
    Poco::AbstractObserver* clone() const override { return new Observer(*this); }
    void disable() override
    {
        std::unique_lock<std::shared_mutex> lock(m_state->mutex);
        m_state->enabled = false;
    }

private:
    struct State {
        std::shared_mutex mutex;
        bool enabled = true;
    };
    C* m_object;
    Callback m_method;
    std::shared_ptr<State> m_state; // each copy its own: the centre keeps a clone
};

} // namespace Notification
} // namespace Veltra
