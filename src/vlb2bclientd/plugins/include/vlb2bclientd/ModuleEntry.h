#pragma once
// The first entry of a configuration answer's module list that has the given type, or
// null: a module reads only the first entry of its kind.
#include "vlb2bclientd/IB2BModule.h"

namespace B2B {

inline const ConfRespMsg::ModuleConfMsg*
FirstModuleEntry(const ConfRespMsg& answer, Veltra::ZizaDedud::Business::Server::Service::Protobuf::ModuleType type)
{
    for (const auto& module : answer.modules()) {
        if (module.type() == type)
            return &module;
    }
    return nullptr;
}

} // namespace B2B
