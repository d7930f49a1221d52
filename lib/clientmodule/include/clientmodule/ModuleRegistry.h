#pragma once
// The process-wide, ordered list of module factories. The host creates one module per
// factory, in the order they were added.
#include "clientmodule/IClientModule.h"

#include <vector>

using module_factory_fn = IClientModule* (*)();

class module_registry {
public:
    static module_registry& get();

    // A factory added twice is held twice.
    void add(module_factory_fn factory);
    std::vector<module_factory_fn>::const_iterator begin() const;
    std::vector<module_factory_fn>::const_iterator end() const;
    std::vector<module_factory_fn> factories() const;

private:
    module_registry() = default;
    std::vector<module_factory_fn> m_factories;
};

// Registration by a static object: its constructor adds one factory.
class module_registration {
public:
    explicit module_registration(module_factory_fn factory) { module_registry::get().add(factory); }
};

template <typename Module>
IClientModule* module_factory()
{
    return new Module();
}
