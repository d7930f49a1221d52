/*
 * Builds the one registry on first use, so static registrations work whatever order source files
 * are initialised in.
 */
#include "clientmodule/ModuleRegistry.h"

module_registry& module_registry::get()
{
    static module_registry registry;
    return registry;
}

void module_registry::add(module_factory_fn factory) { m_factories.push_back(factory); }

// An add may invalidate these iterators; factories() returns a copy instead.
std::vector<module_factory_fn>::const_iterator module_registry::begin() const { return m_factories.begin(); }

std::vector<module_factory_fn>::const_iterator module_registry::end() const { return m_factories.end(); }

std::vector<module_factory_fn> module_registry::factories() const { return m_factories; }
