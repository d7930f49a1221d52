#pragma once
// Management-server session of the BD engine (update kind 18). Local files its list does
// not name are removed before the list is evaluated.
#include "vlavupdate/AUpdateSslSocketSession.h"

namespace VELTRA {

class BDUpdateSslSocketSession : public AUpdateSslSocketSession {
public:
    std::string component() const override { return "18"; }
};

} // namespace VELTRA
